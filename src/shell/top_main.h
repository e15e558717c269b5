// Program entry, start-up and the statement driver.
#pragma once

namespace trv {

// The process entry; never returns.
[[noreturn]] void main_program(int argc, char** argv);

}  // namespace trv
