/*
 * Program entry: passes the command-line arguments to trv::main_program.
 */
#include "shell/top_main.h"

int main(int argc, char** argv) { trv::main_program(argc, argv); }
