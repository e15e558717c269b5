// Shared set-up of the coordinate-building and editing tests: the shared data
// sized small, and a model put into the shared groups residue by residue.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/allocators.h"
#include "data/capacities.h"
#include "data/model_groups.h"
#include "data/model_segments.h"
#include "data/residue_types.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "test_support.h"

namespace model_test {

// A fresh run: messages loaded, status variables (errors go on), residue
// types read, every group allocated at the given capacities.
inline void fresh_data(int maxatm = 400, int maxres = 60, int maxseq = 6) {
  trv_test::fresh_status(99);
  trv::ivar(trv::var::OUTPUT_CONTROL, 5) = 0;
  trv_test::read_residue_types();
  trv::reset_capacities();
  trv::cap::MAXATM = maxatm;
  trv::cap::MAXRES = maxres;
  trv::cap::MAXSEQ = maxseq;
  trv::allocate_all_data(0);
  trv::model_atoms.natm = 0;
  trv::model_residues.nres = 0;
  trv::model_segments = trv::ModelSegments{};
}

// Appends residue `name` (a 3-letter name) with its atoms at undefined
// coordinates; returns the residue index.  The model is one segment.
inline int add_residue(const std::string& name, const std::vector<std::string>& atoms, const std::string& number = "",
                       char chain = 'A') {
  trv::ModelAtoms& A = trv::model_atoms;
  trv::ModelResidues& R = trv::model_residues;
  const int i = ++R.nres;
  R.resnam(i) = trv::fixed_len(name, 4);
  char num[16];
  std::snprintf(num, sizeof num, "%4d ", i);
  R.resnum(i) = number.empty() ? std::string(num) : trv::fixed_len(number, 5);
  R.chain(i) = std::string(1, chain);
  R.irestyp(i) = trv::restyp_from_alt_name(name);
  R.iatmr1(i) = A.natm + 1;
  for (const std::string& a : atoms) {
    const int k = ++A.natm;
    A.atmnam(k) = trv::fixed_len(a, 4);
    A.iresatm(k) = i;
    A.x(k) = A.y(k) = A.z(k) = -999.0f;
    A.biso(k) = 0.0f;
  }
  trv::model_segments.nsegm = 1;
  trv::model_segments.first_residue[1] = 1;
  trv::model_segments.last_residue[1] = i;
  trv::model_segments.last_atom[1] = A.natm;
  return i;
}

// The atom of residue i named `name` (0 when none).
inline int atom_of(int i, const std::string& name) {
  const trv::ModelAtoms& A = trv::model_atoms;
  const trv::ModelResidues& R = trv::model_residues;
  const int last = i < R.nres ? R.iatmr1(i + 1) - 1 : A.natm;
  for (int k = R.iatmr1(i); k <= last; ++k)
    if (trv::trim(A.atmnam(k)) == name) return k;
  return 0;
}

}  // namespace model_test
