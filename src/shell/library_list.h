// The library list: the paths of the library files and directories, read at
// start-up from the file that LIBS_LIB and the release tag name; and the
// program's version text.
#pragma once

#include <string>
#include <string_view>

namespace trv {

constexpr int LIBRARY_PATH_LEN = 256;

// One path per key of the library-list file, each blank-padded to 256
// characters; blank until a line of the file sets it.
namespace library_list {
extern std::string MESSAGES_LIB, RESDIH_LIB, RESGRP_LIB, KDT_INI, RR_MAT, MNCHDEF_LIB, FEATS_LIB,
    RADII_LIB, RADII14_LIB, MNCH_LIB, MNCH1_LIB, MNCH2_LIB, MNCH3_LIB, MNCH4_LIB, TRVPRM_LIB,
    MODELS_LIB, ATMEQV_LIB, SCHED_LIB, SSTRUC_LIB, KDT_LIB, PDBENT_LIB, BIN_TREVANIX;
// LIB_TREVANIX sets both: the library directory and the value of ${LIB}/$(LIB).
extern std::string LIB_TREVANIX, LIB_MACRO;
}  // namespace library_list

// The name of the environment variable that names the library list:
// "LIBS_LIB" and the release tag.
std::string libs_lib_variable();
// The library list to read: the value of that variable, or, when it is unset
// or blank, the list of this build or installation.
std::string libs_lib_file();

// Reads the library-list file into `library_list` (every field blank first).
// A list that cannot be opened ends the run (exit status 1): nothing can be
// found without it.
void inienv();
// Reads the library list from `file_name`; the same rules.
void inienv_file(const std::string& file_name);

// The version text: "TREVANIX", the release tag, the release date and time
// (34 characters).
std::string version_text();

}  // namespace trv
