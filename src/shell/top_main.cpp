// Interim entry point; the start-up sequence replaces it.
#include "shell/top_main.h"

#include "shell/run.h"

namespace trv {

[[noreturn]] void main_program(int, char**) { finish(0); }

}  // namespace trv
