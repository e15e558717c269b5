#include "program/main_program.h"

int main(int argc, char** argv) { trv::main_program(argc, argv); }
