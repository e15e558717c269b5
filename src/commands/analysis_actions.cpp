// Action of code 85: the structure analyses of the model (accessibility,
// neighbours, dihedral angles, secondary structure, curvature), their files
// and the temperature factors.

#include <algorithm>
#include <string>
#include <vector>

#include "commands/actions.h"
#include "commands/atom_type_radii.h"
#include "data/capacities.h"
#include "data/groups.h"
#include "data/residue_topology.h"
#include "data/scalars.h"
#include "data/specs.h"
#include "libfiles/radii.h"
#include "libfiles/sstruc.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "structure/accessibility.h"
#include "structure/curvature_neighbours.h"
#include "structure/dihedral_classes.h"
#include "structure/dihedrals.h"
#include "structure/sstruc.h"

namespace trv {

namespace {

// One unit serves every analysis file; they are written one after another.
constexpr int ANALYSIS_UNIT = 14;

// True when OUTPUT holds the word, or holds ALL.
bool asked(std::string_view word) {
  const std::string& words = svar(var::OUTPUT);
  return has_keyword(words, word) || has_keyword(words, "ALL");
}

// The entry of the secondary-structure library with the given code; 0 when none.
int sstruc_entry(const SstrucLibrary& lib, int code) {
  // Entries are numbered from 1. The first entry whose code matches wins.
  for (int e = 1; e <= lib.nentries; ++e)
    if (lib.code(e) == code) return e;
  return 0;
}

}  // namespace

// Each of the five analyses runs only when OUTPUT asks for it, in this order. PSA and CRV both
// overwrite the temperature factors, so when both are asked the curvature values are the ones
// kept.
void analyse_structure_action() {
  ModelAtoms& A = model_atoms;
  ModelResidues& R = model_residues;
  const int natm = A.natm, nres = R.nres;
  const std::string root(trim(svar(var::FILE_NAME)));
  const std::span<const float> x = cspan(A.x), y = cspan(A.y), z = cspan(A.z);

  // Accessibility, its two files and the temperature factors.
  auto accessibility = [&]() {
    warn_empty_topology_library("act85");
    std::vector<int> types;
    atom_type_work_list(types);
    std::vector<float> type_radii;
    int ntypes = 0;
    // An atom model outside the radii library ends the accessibility step here: no .sol or .psa
    // file is written and biso is unchanged.
    if (!atom_type_radius_column(ivar(var::ATOM_MODEL), rvar(var::RADII_FACTOR), type_radii, ntypes, "act85")) return;
    std::vector<float> radius(static_cast<size_t>(std::max(natm, 0)));
    // records holds N_ACCESSIBILITY_VALUES values per residue, one residue after another. Value c
    // of residue r sits at (c-1) + N_ACCESSIBILITY_VALUES*(r-1).
    std::vector<float> records(static_cast<size_t>(N_ACCESSIBILITY_VALUES) * static_cast<size_t>(std::max(nres, 0)));
    const int acctype = ivar(var::ACCESSIBILITY_TYPE);
    // probe and step refer to the variables themselves, and the same values go to the computation
    // and to both writers.
    float& probe = rvar(var::PROBE_RADIUS);
    float& step = rvar(var::INTEGRATION_STEP);
    const StructureView model = structure_ref(A, R).view();
    compute_psa(acctype, probe, step, model, types, type_radii, radius, span_of(A.atmacc), records);
    wrsol(ANALYSIS_UNIT, root + ".sol", model, cspan(A.atmacc), radius, probe, step, acctype);
    wrpsa(ANALYSIS_UNIT, root + ".psa", records, nres, cspan(R.resnum), cspan(R.resnam), probe, step, acctype,
          cspan(R.chain));
    // With ATOMIC_SOL each atom gets its own accessibility. Otherwise each atom gets one column of
    // its residue's record.
    if (has_keyword(svar(var::OUTPUT), "ATOMIC_SOL")) {
      for (int i = 1; i <= natm; ++i) A.biso(i) = A.atmacc(i);
    } else {
      // The column is held inside 1..N_ACCESSIBILITY_VALUES, so 0 gives column 1. Atoms whose
      // residue index lies outside 1..nres keep their old biso.
      const int c = std::clamp(ivar(var::ACCESSIBILITY_COLUMN), 1, N_ACCESSIBILITY_VALUES);
      for (int i = 1; i <= natm; ++i) {
        const int r = A.iresatm(i);
        if (r >= 1 && r <= nres)
          A.biso(i) = records[static_cast<size_t>(c - 1) + static_cast<size_t>(N_ACCESSIBILITY_VALUES) * (r - 1)];
      }
    }
  };
  if (asked("PSA")) accessibility();

  if (asked("NGH")) {
    const float cutoff = rvar(var::NEIGHBOUR_CUTOFF);
    std::vector<int> counts(static_cast<size_t>(std::max(nres, 0)));
    // Each residue has NEIGHBOUR_CAPACITY slots in lists.
    std::vector<int> lists(static_cast<size_t>(NEIGHBOUR_CAPACITY) * counts.size());
    neighs(x, y, z, nres, natm, cspan(R.iatmr1), cspan(A.atmnam), cutoff, counts, lists, NEIGHBOUR_CAPACITY, 0);
    wrngh(ANALYSIS_UNIT, root + ".ngh", counts, lists, cspan(R.resnum), cspan(R.resnam), nres, NEIGHBOUR_CAPACITY,
          false, cutoff);
  }

  if (asked("DIH")) {
    // The leading dimension is at least 1, so the arrays are never empty when there are no
    // residues. Angles start as UNDEFINED_REAL, and any the computation does not set stay
    // undefined.
    const int ld = std::max(nres, 1);
    std::vector<float> angles(static_cast<size_t>(ld) * N_DIHEDRAL_TYPES, UNDEFINED_REAL);
    compute_dihedrals(structure_ref(A, R).view(), 0, 1, 0, N_DIHEDRAL_TYPES, angles, ld, library_dihedral_atoms());
    wrdih(ANALYSIS_UNIT, root + ".dih", angles, cspan(R.resnam), ld, nres, N_DIHEDRAL_TYPES);
  }

  if (asked("SSM")) {
    const SstrucLibrary& L = sstruc_library;
    const int ld = std::max(nres, 1);
    std::vector<int> codes(static_cast<size_t>(ld)), pos(static_cast<size_t>(ld));
    // Scores for N_SS_SCORES values, per residue and per library entry, with at least one entry.
    std::vector<float> scores(static_cast<size_t>(N_SS_SCORES) * static_cast<size_t>(ld) *
                              static_cast<size_t>(std::max(L.nentries, 1)));
    compute_sstruc(structure_ref(A, R).view(), L, codes, scores, ld, SS_STRAND, pos);
    wrss(ANALYSIS_UNIT, root + ".ssm", codes, nres, cspan(R.resnum), cspan(R.resnam), scores, L.nentries, pos,
         sstruc_entry(L, SS_STRAND), sstruc_entry(L, SS_HELIX), ld);
  }

  if (asked("CRV")) {
    std::vector<float> curvature(static_cast<size_t>(std::max(nres, 0)));
    compute_curvature(curvature, nres, x, y, z, cspan(R.iatmr1), cspan(A.atmnam), natm);
    for (int i = 1; i <= natm; ++i) {
      const int r = A.iresatm(i);
      // Each atom gets one tenth of its residue's curvature. For example, 25 gives 2.5.
      if (r >= 1 && r <= nres) A.biso(i) = 0.1f * curvature[static_cast<size_t>(r - 1)];
    }
  }
}

}  // namespace trv
