/*
 * Program entry: passes the command line to main_program, which never returns.
 */
#include "program/main_program.h"
#include "program/sanitizer_options.h"

int main(int argc, char** argv) { trv::main_program(argc, argv); }
