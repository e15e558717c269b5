// sanitizer_options.h — what a sanitizer build does when it finds a fault.
//
// Include this header in exactly one source file of each program (its main
// file): under AddressSanitizer it defines the run-time's default options, so
// that a sanitizer report ends the process with its own exit status, 86,
// never 1, which is the status of a clean refusal of bad input.  Without this,
// a test that expects a refusal (status 1) passes a memory fault unseen.
// Options given in ASAN_OPTIONS or UBSAN_OPTIONS still override these.
// Outside sanitizer builds the header defines nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "exitcode=86"; }
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:exitcode=86:print_stacktrace=1"; }
#endif
