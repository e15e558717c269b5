# Runs trevanix on one TOP script and compares its log with the expected log.
#
#   cmake -DTRV=<trevanix> -DSCRIPT=<dir>/<name>.top -DWORK=<scratch dir>
#         -DLIBS=<library list> -P run_script.cmake
#
# A driver runs its settings file the same way (-DTRV=<driver>
# -DSCRIPT=<dir>/<name>.<ext>; its log is <name>.<ext>.log).
#
# The script (and a directory <dir>/<name>/ beside it, when there is one) is
# copied into WORK, the program runs there with LIBS_LIB100=LIBS, and the log
# <name>.log is compared with <dir>/<name>.exp after the lines that change from
# run to run (host description, build stamp, time stamps, CPU times) are
# masked in both.
# The exit status must be the number in <dir>/<name>.status (default 0).
foreach(v TRV SCRIPT WORK LIBS)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "run_script.cmake: -D${v}=... is required")
  endif()
endforeach()

get_filename_component(name "${SCRIPT}" NAME_WE)
get_filename_component(dir "${SCRIPT}" DIRECTORY)
get_filename_component(file_name "${SCRIPT}" NAME)
if(file_name MATCHES "\\.top$")
  set(log_name "${name}.log")
else()
  set(log_name "${file_name}.log")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${SCRIPT}" DESTINATION "${WORK}")
if(IS_DIRECTORY "${dir}/${name}")
  file(COPY "${dir}/${name}" DESTINATION "${WORK}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "LIBS_LIB100=${LIBS}" "${TRV}" "${file_name}"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

set(expected_status 0)
if(EXISTS "${dir}/${name}.status")
  file(READ "${dir}/${name}.status" expected_status)
  string(STRIP "${expected_status}" expected_status)
endif()

# The library directory of the list, written "<lib>" in the expected logs
# (library files are opened by their full paths).
file(STRINGS "${LIBS}" lib_line REGEX "^LIB_TREVANIX[ \t]")
string(REGEX REPLACE "^LIB_TREVANIX[ \t]+([^ \t]*).*" "\\1" lib_dir "${lib_line}")

function(mask_log text result)
  # Anchor every line at a line feed so that a pattern can start a line.
  set(t "\n${text}")
  if(NOT "${lib_dir}" STREQUAL "")
    string(REPLACE "${lib_dir}" "<lib>" t "${t}")
  endif()
  foreach(label
      "Kind, OS, HostName, Kernel, Processor: 4, "
      "Date and time of compilation         : "
      "Job starting time \\(YY/MM/DD HH:MM:SS\\): "
      "Starting time  +: "
      "Closing time  +: "
      "Total CPU time \\[seconds\\]  +: "
      "time_mark___> Total, incremental CPU time \\[sec\\]: "
      "time_mark___> Starting, current date and time  : "
      "Dynamically allocated memory at [^\n]*\\[B,kB,MB\\]: "
      "profile_iteration_> processing sequence: "
      "profile_iteration__> [^:\n]*: ")
    string(REGEX REPLACE "\n(${label})[^\n]*" "\n\\1<masked>" t "${t}")
  endforeach()
  set(${result} "${t}" PARENT_SCOPE)
endfunction()

set(failed "")
if(NOT "${status}" STREQUAL "${expected_status}")
  string(APPEND failed "exit status ${status}, expected ${expected_status}\n")
endif()
if(file_name MATCHES "\\.top$")
  string(APPEND out "${err}")
  set(err "")
endif()
if(NOT "${out}" STREQUAL "")
  string(APPEND failed "unexpected output on the terminal:\n${out}\n")
endif()
# A driver writes its error messages on standard error as well: each line
# there is a line of its log, and a run that fails says why there.
if(NOT file_name MATCHES "\\.top$" AND (NOT "${err}" STREQUAL "" OR NOT "${status}" STREQUAL "0"))
  if("${err}" STREQUAL "")
    string(APPEND failed "exit status ${status} and nothing on standard error\n")
  elseif(EXISTS "${WORK}/${log_name}")
    file(READ "${WORK}/${log_name}" driver_log)
    string(REPLACE "\n" ";" err_lines "${err}")
    foreach(l IN LISTS err_lines)
      string(FIND "${driver_log}" "${l}" at)
      if(NOT "${l}" STREQUAL "" AND at EQUAL -1)
        string(APPEND failed "on standard error but not in the log: ${l}\n")
      endif()
    endforeach()
  endif()
endif()
if(NOT EXISTS "${WORK}/${log_name}")
  string(APPEND failed "no log file ${log_name} was written\n")
elseif(NOT EXISTS "${dir}/${name}.exp")
  string(APPEND failed "no expected log ${dir}/${name}.exp\n")
else()
  file(READ "${WORK}/${log_name}" got)
  file(READ "${dir}/${name}.exp" want)
  mask_log("${got}" got_masked)
  mask_log("${want}" want_masked)
  if(NOT got_masked STREQUAL want_masked AND "$ENV{TRV_UPDATE_EXPECTED}" STREQUAL "1")
    # Regeneration after a reviewed change: TRV_UPDATE_EXPECTED=1 ctest -R script_
    string(SUBSTRING "${got_masked}" 1 -1 new_expected)
    file(WRITE "${dir}/${name}.exp" "${new_expected}")
    message(STATUS "script ${name}: expected log rewritten")
  elseif(NOT got_masked STREQUAL want_masked)
    file(WRITE "${WORK}/${name}.log.masked" "${got_masked}")
    file(WRITE "${WORK}/${name}.exp.masked" "${want_masked}")
    execute_process(COMMAND diff "${WORK}/${name}.exp.masked" "${WORK}/${name}.log.masked"
                    OUTPUT_VARIABLE difference)
    string(APPEND failed "the log differs from ${name}.exp (masked; < expected, > got):\n${difference}\n")
  endif()
endif()

if(failed)
  message(FATAL_ERROR "script ${name}: ${failed}")
endif()
message(STATUS "script ${name}: log and exit status as expected")
