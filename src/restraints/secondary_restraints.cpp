/*
 * Appends user-requested secondary-structure restraints to the shared restraint set. Small helpers
 * find an atom by name within a model residue, add one Gaussian distance when both atoms exist, or
 * add a binormal phi/psi restraint built from the main-chain class library for the residue's type.
 * r_alpha combines helix-class binormals, i to i+4 O–N hydrogen bonds and the three distance
 * tables. r_strand adds only binormals. r_sheet walks a hydrogen-bond ladder outwards from two
 * atom specifications. Every helper reserves room with ensure_restraint_room before it calls
 * addone.
 */
#include "restraints/secondary_restraints.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "data/atom_lookups.h"
#include "data/model_groups.h"
#include "data/residue_types.h"
#include "data/restraint_groups.h"
#include "data/specs.h"
#include "libfiles/mainchain.h"
#include "restraints/restraint_set.h"
#include "restraints/template_restraints.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Positions of phi and psi in the second index of idihres.
constexpr int DIH_PHI = 2, DIH_PSI = 3;

// Mean and standard deviation of the distance between an atom of residue i and an atom of residue
// i + sep.
struct HelixDistance {
  int sep;
  float mean, sd;
};
constexpr HelixDistance CA_CA[] = {{2, 5.4f, 0.1f},  {3, 5.2f, 0.1f},   {4, 6.25f, 0.1f}, {5, 8.7f, 0.15f},
                                   {6, 10.1f, 0.15f}, {7, 10.7f, 0.2f}, {8, 12.5f, 0.2f}, {9, 14.5f, 0.2f}};
constexpr HelixDistance O_O[] = {{2, 5.0f, 0.1f},  {3, 5.0f, 0.15f},  {4, 6.3f, 0.15f},  {5, 8.6f, 0.2f},
                                 {6, 9.9f, 0.2f},  {7, 10.6f, 0.2f},  {8, 12.5f, 0.2f},  {9, 14.4f, 0.2f}};
constexpr HelixDistance O_CA[] = {{2, 4.45f, 0.15f}, {3, 3.75f, 0.15f}, {4, 4.0f, 0.15f}, {5, 6.5f, 0.2f},
                                  {6, 8.2f, 0.2f}};
constexpr float HBOND_MEAN = 2.96f, HBOND_SD = 0.11f;
constexpr float SHEET_PARALLEL = 2.92f, SHEET_ANTIPARALLEL = 2.91f, SHEET_SD = 0.14f;

// Returns the 1-based position of the letter among the class letters, or 0 when it is absent. For
// example, letters "ABP" give 2 for 'B'. Callers only report a 0; add_binormal then drops every
// restraint because c < 1.
int class_index(char letter) {
  const std::string& s = mainchain_class_maps.letters;
  const size_t p = s.find(letter);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

// The trimmed letters are used only in the messages that report a missing class.
std::string class_letters() { return std::string(trim(mainchain_class_maps.letters)); }

// An out-of-range residue gives 0, and add_distance then skips the pair, so the ends of a range
// simply lose their longer-range partners.
int atom_of(std::string_view name, int r) {
  const ModelResidues& R = model_residues;
  if (r < 1 || r > R.nres) return 0;
  return atom_index_in_residue(name, r, cspan(model_atoms.atmnam), cspan(R.iatmr1), R.nres, model_atoms.natm);
}

// An index below 1 means the atom is missing, and the restraint is dropped without a message.
void add_distance(int a, int b, float mean, float sd, int group) {
  if (a < 1 || b < 1) return;
  const int atoms[2] = {a, b};
  const float p[2] = {mean, sd};
  ensure_restraint_room(restraint_set, 1, 2, 2);
  addone(restraint_set, atoms, p, FORM_GAUSSIAN, 1, FEAT_DISTANCE, group);
}

// The binormal restraint of residue r in main-chain class c.
void add_binormal(int r, int c) {
  const ModelResidues& R = model_residues;
  if (r < 1 || r > R.nres || c < 1) return;
  // Residues that lack a phi or psi dihedral (typically chain ends) get no binormal restraint.
  const int a_phi = R.idihres(1, DIH_PHI, r), a_psi = R.idihres(1, DIH_PSI, r);
  if (a_phi < 1 || a_psi < 1) return;
  const MainchainClassLibrary& L = mainchain_class_library;
  const int t = R.irestyp(r);
  // The class and the residue type must lie inside the library's mean table; otherwise nothing is
  // added.
  if (!L.mean.allocated || c > L.mean.ubound(2) || t < 1 || t > L.mean.ubound(3)) return;
  // The atom list holds the four phi atoms followed by the four psi atoms, in the order that
  // FEAT_DIHEDRAL_PAIR reads them.
  int atoms[8];
  for (int k = 1; k <= 4; ++k) {
    atoms[k - 1] = R.idihres(k, DIH_PHI, r);
    atoms[k + 3] = R.idihres(k, DIH_PSI, r);
  }
  // The parameter layout is 1.0, then the phi and psi means, the phi and psi standard deviations,
  // and their correlation.
  const float p[6] = {1.0f, L.mean(1, c, t), L.mean(2, c, t), L.sd(1, c, t), L.sd(2, c, t), L.corr(c, t)};
  ensure_restraint_room(restraint_set, 1, 8, 6);
  addone(restraint_set, atoms, p, FORM_BINORMAL, 1, FEAT_DIHEDRAL_PAIR, GRP_PHI_PSI_BINORMAL);
}

// For each table row, pairs every i with i + sep where both lie in first..last. For example,
// first=10, last=20, sep=4 gives i = 10..16.
void helix_distances(int first, int last, const HelixDistance* table, size_t n, const char* from, const char* to) {
  for (size_t k = 0; k < n; ++k)
    for (int i = first; i <= last - table[k].sep; ++i)
      add_distance(atom_of(from, i), atom_of(to, i + table[k].sep), table[k].mean, table[k].sd, GRP_HELIX_DISTANCE);
}

}  // namespace

void r_alpha(int first, int last) {
  wrtmsg(427, "r_alpha", Msg().I(1, first).I(2, last));
  const int helix = class_index('A');
  if (helix == 0) wrtmsg(428, "r_alpha", Msg().S(1, class_letters()));
  for (int i = first; i <= last; ++i) add_binormal(i, helix);
  // Helix hydrogen bond from O of residue i to N of residue i + 4.
  for (int i = first; i <= last - 4; ++i) add_distance(atom_of("O", i), atom_of("N", i + 4), HBOND_MEAN, HBOND_SD, GRP_HBOND);
  helix_distances(first, last, CA_CA, std::size(CA_CA), "CA", "CA");
  helix_distances(first, last, O_O, std::size(O_O), "O", "O");
  helix_distances(first, last, O_CA, std::size(O_CA), "O", "CA");
}

void r_strand(int first, int last) {
  wrtmsg(429, "r_strand", Msg().I(1, first).I(2, last));
  const int strand = class_index('B'), poly = class_index('P');
  if (strand == 0) wrtmsg(430, "r_strand", Msg().S(1, class_letters()));
  if (poly == 0) wrtmsg(431, "r_strand", Msg().S(1, class_letters()));
  // The walk includes both ends in either direction; first=5, last=3 visits 5, 4, 3. Residues
  // outside 1..nres are skipped, but the walk goes on.
  const int step = last < first ? -1 : 1;
  const int pro = residue_type_library.proline_type;
  for (int i = first;; i += step) {
    // Prolines take the polyproline class instead of the strand class.
    if (i >= 1 && i <= model_residues.nres) add_binormal(i, model_residues.irestyp(i) == pro ? poly : strand);
    if (i == last) break;
  }
}

void r_sheet(std::string_view spec1, std::string_view spec2, int pairing) {
  const ModelResidues& R = model_residues;
  const ModelAtoms& M = model_atoms;
  int r1 = 0, r2 = 0;
  // indxatm2 returns the atom index and sets r1 (and r2 below) to that atom's residue, which the
  // ladder steps from.
  const int a1 = indxatm2(spec1, cspan(R.resnum), cspan(R.chain), R.nres, cspan(M.atmnam), cspan(R.iatmr1), M.natm, r1);
  const int a2 = indxatm2(spec2, cspan(R.resnum), cspan(R.chain), R.nres, cspan(M.atmnam), cspan(R.iatmr1), M.natm, r2);
  if (a1 < 1 || a2 < 1) {
    wrtmsg(432, "r_sheet", Msg().I(1, a1).I(2, a2).I(3, r1).I(4, r2).S(1, spec1).S(2, spec2));
    return;  // nothing to pair
  }
  // Records whether the ladder starts from an N in the first strand. This decides which side moves
  // first in the loop below.
  const bool n_first = find_word(M.atmnam(a1), "N") > 0;
  const bool pair_ok = (n_first && find_word(M.atmnam(a2), "O") > 0) ||
                       (find_word(M.atmnam(a2), "N") > 0 && find_word(M.atmnam(a1), "O") > 0);
  // A pair that is not one N and one O is only reported; the restraints are still added.
  if (!pair_ok) wrtmsg(433, "r_sheet", Msg().S(1, spec1).S(2, spec2));
  const bool parallel = pairing > 0;
  // A pairing of 0 behaves like an antiparallel ladder of a single hydrogen bond.
  const int n = std::max(std::abs(pairing), 1);
  if (parallel)
    wrtmsg(434, "r_sheet", Msg().I(1, pairing).S(1, spec1).S(2, spec2));
  else
    wrtmsg(435, "r_sheet", Msg().I(1, std::abs(pairing)).S(1, spec1).S(2, spec2));
  const float mean = parallel ? SHEET_PARALLEL : SHEET_ANTIPARALLEL;
  add_distance(a1, a2, mean, SHEET_SD, GRP_HBOND);
  // f tracks which strand currently holds the N. Parallel, N first: bond 2 is O(r1) to N(r2+2),
  // and bond 3 is N(r1+2) to O(r2+2). Antiparallel, N first: bond 2 is O(r1) to N(r2), and bond 3
  // is N(r1+2) to O(r2-2).
  bool f = n_first;
  for (int k = 2; k <= n; ++k) {
    if (parallel) {
      if (f)
        r2 += 2;
      else
        r1 += 2;
    } else if (!f) {
      r1 += 2;
      r2 -= 2;
    }
    f = !f;
    // Atoms that fall outside the model give 0, so add_distance skips those bonds rather than
    // stopping the ladder.
    const int b1 = atom_of(f ? "N" : "O", r1), b2 = atom_of(f ? "O" : "N", r2);
    add_distance(b1, b2, mean, SHEET_SD, GRP_HBOND);
  }
}

}  // namespace trv
