// The atom-class library reader.
//
// File: "ATMGRP name" lines start a class (name from columns 7-30, leading
// blanks removed, cut to 5 characters); "ATOM  residue atom" lines add a
// member to the class started last (key "RES:ATOM", 9 characters).  Only the
// first 30 characters of a line count; every other line is ignored.
#pragma once

#include <string_view>

#include "data/restraint_groups.h"

namespace trv {

// Counting pass (`count_only`): sets `ngrpatm` and `nattmod` only.  Storing
// pass: fills the class and member arrays up to the capacities `mgrpatm` and
// `mattmod` (223 "MGRPATM"/"MATTMOD" under "rdatmcls" beyond them).
void read_atom_classes(int unit, std::string_view file_name, bool count_only, AtomClassLibrary& lib, int mgrpatm,
                       int mattmod);

}  // namespace trv
