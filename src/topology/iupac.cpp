// IUPAC naming of the equivalent side-chain atoms of the model.
#include "topology/iupac.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "data/algebra.h"
#include "data/atom_lookups.h"
#include "data/model_groups.h"
#include "data/scalars.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "structure/dihedrals.h"

namespace trv {

namespace {

// Routine name under which every message of this file is written.
constexpr const char* ROUTINE = "iupac_model";

struct Rule {
  const char* residue;
  // One residue's naming rule; dihedral_type 6 is reported as CHI2 and any other positive column
  // as CHI3 when the dihedral is missing.
  int dihedral_type;  // column of idihres; 0: the ARG atoms by name
  int message;
  std::vector<std::pair<const char*, const char*>> always;
  std::vector<std::pair<const char*, const char*>> hydrogens;  // atom models 1 and 2
  bool oxygens;  // carboxylate: exchanged in hydrogen models unless a hydrogen sits on them
};

// Built once on first use; residues are matched by exact trimmed name.
const std::vector<Rule>& rules() {
  static const std::vector<Rule> r = {
      {"TYR", 6, 483, {{"CD1", "CD2"}, {"CE1", "CE2"}}, {{"HD1", "HD2"}, {"HE1", "HE2"}}, false},
      {"PHE", 6, 483, {{"CD1", "CD2"}, {"CE1", "CE2"}}, {{"HD1", "HD2"}, {"HE1", "HE2"}}, false},
      {"ASP", 6, 485, {{"OD1", "OD2"}}, {}, true},
      {"GLU", 7, 486, {{"OE1", "OE2"}}, {}, true},
      {"ARG", 0, 487, {{"NH1", "NH2"}}, {{"HH11", "HH21"}, {"HH12", "HH22"}}, false},
  };
  return r;
}

// Older spellings of the ARG hydrogens.
const char* other_spelling(std::string_view name) {
  if (name == "HH11") return "1HH1";
  if (name == "HH12") return "2HH1";
  if (name == "HH21") return "1HH2";
  if (name == "HH22") return "2HH2";
  return nullptr;
}

// Returns the atom index in residue i, or 0 when absent; only the four ARG hydrogen names get a
// second lookup under their other spelling.
int find_atom(std::string_view name, int i) {
  const ModelAtoms& A = model_atoms;
  const ModelResidues& R = model_residues;
  int a = atom_index_in_residue(name, i, cspan(A.atmnam), cspan(R.iatmr1), R.nres, A.natm);
  if (a == 0)
    if (const char* alt = other_spelling(name)) a = atom_index_in_residue(alt, i, cspan(A.atmnam), cspan(R.iatmr1), R.nres, A.natm);
  return a;
}

void missing(int i, std::string_view what) {
  wrtmsg(489, ROUTINE, Msg().I(1, i).S(1, trim(model_residues.resnum(i))).S(2, what));
}

// The atom names are not swapped, so the two positions keep their names while their data trade
// places, which amounts to renaming the atoms.
void exchange(int a, int b) {
  ModelAtoms& A = model_atoms;
  for (Array<float>* v : {&A.x, &A.y, &A.z, &A.vx, &A.vy, &A.vz, &A.biso, &A.radii, &A.charge})
    swap_reals((*v)(a), (*v)(b));
}

// The governing angle (degrees), or false when it cannot be measured.
bool angle_of(const int (&g)[4], float& deg) {
  const ModelAtoms& A = model_atoms;
  for (const int a : g)
    if (is_undefined_real(A.x(a))) return false;
  int status = 0;
  const float rad = dihedral_of_atoms(cspan(A.x), cspan(A.y), cspan(A.z), g[0], g[1], g[2], g[3], status);
  if (status != 0) return false;
  deg = rad_to_deg_wrapped(rad);
  return true;
}

}  // namespace

void iupac_model(int atom_model) {
  const ModelAtoms& A = model_atoms;
  const ModelResidues& R = model_residues;
  const bool with_h = atom_model == 1 || atom_model == 2;
  for (int i = 1; i <= R.nres; ++i) {
    const std::string_view name = trim(R.resnam(i));
    const Rule* rule = nullptr;
    for (const Rule& r : rules())
      if (name == r.residue) rule = &r;
    if (rule == nullptr) continue;

    int g[4] = {0, 0, 0, 0};
    bool ok = true;
    if (rule->dihedral_type > 0) {
      // -999 in the first row marks a dihedral left undefined by the dihedral table.
      if (!R.idihres.allocated || i > R.idihres.ubound(3) || R.idihres(1, rule->dihedral_type, i) == -999) {
        missing(i, rule->dihedral_type == 6 ? "CHI2" : "CHI3");
        continue;
      }
      for (int k = 0; k < 4; ++k) {
        g[k] = R.idihres(k + 1, rule->dihedral_type, i);
        ok = ok && g[k] >= 1 && g[k] <= A.natm;
      }
      if (!ok) {
        missing(i, rule->dihedral_type == 6 ? "CHI2" : "CHI3");
        continue;
      }
    } else {
      // ARG has no table column; its dihedral atoms are looked up by name, and the first missing
      // one ends the residue.
      const char* names[4] = {"CD", "NE", "CZ", "NH1"};
      for (int k = 0; k < 4 && ok; ++k) {
        g[k] = find_atom(names[k], i);
        if (g[k] == 0) {
          missing(i, names[k]);
          ok = false;
        }
      }
      if (!ok) continue;
    }

    // The pairs this atom model exchanges, all present, or the residue stays.
    bool skipped_by_model = false;
    std::vector<std::pair<const char*, const char*>> wanted = rule->always;
    // A protonated carboxylate (either HD1/HD2 of ASP or HE1/HE2 of GLU present) drops the oxygen
    // pair and flags message 397 for later.
    if (rule->oxygens && with_h) {
      const char* h1 = name == "ASP" ? "HD1" : "HE1";
      const char* h2 = name == "ASP" ? "HD2" : "HE2";
      if (find_atom(h1, i) != 0 || find_atom(h2, i) != 0) {
        wanted.clear();
        skipped_by_model = true;
      }
    }
    if (with_h) wanted.insert(wanted.end(), rule->hydrogens.begin(), rule->hydrogens.end());
    else if (!rule->hydrogens.empty() && rule->dihedral_type > 0) skipped_by_model = true;
    std::vector<std::pair<int, int>> atoms;
    // The first absent pair atom abandons the whole residue, so either all wanted pairs are
    // exchanged or none are.
    for (const auto& [p, q] : wanted) {
      const int a = find_atom(p, i), b = find_atom(q, i);
      if (a == 0 || b == 0) {
        missing(i, a == 0 ? p : q);
        ok = false;
        break;
      }
      atoms.push_back({a, b});
    }
    if (!ok) continue;

    float deg = 0.0f;
    // The negated test also skips a NaN angle; exchange only happens strictly beyond 90, so -120
    // exchanges while exactly 90 does not.
    if (!angle_of(g, deg) || !(std::fabs(deg) > 90.0f)) continue;
    wrtmsg(rule->message, ROUTINE, Msg().I(1, i).R(1, deg).S(1, R.resnum(i)));
    for (const auto& [a, b] : atoms) exchange(a, b);
    if (skipped_by_model) wrtmsg(397, ROUTINE);
    // The dihedral is measured again after the exchange; message 484 reports one still beyond 90
    // degrees.
    if (angle_of(g, deg) && std::fabs(deg) > 90.0f) wrtmsg(484, ROUTINE, Msg().R(1, deg));
  }
}

}  // namespace trv
