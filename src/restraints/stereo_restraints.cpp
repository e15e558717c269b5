/*
 * Derives stereochemical restraints from the model topology's bonds, angles, dihedrals and
 * impropers, using the parameter library's table for each kind. r_stereo walks each enabled term
 * list, keeps a term when enough of its atoms are selected, and passes it to addcsr_with.
 * addcsr_with maps the atoms to type names and looks up the matching table entries, caching the
 * result per type combination. When nothing matches, addprm adds an entry guessed from the current
 * geometry. One restraint is appended for each usable entry, and each one is then taken back out
 * of the selection count. idisulfide moves cysteine SG terms into the disulfide groups.
 */
#include "restraints/stereo_restraints.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/atom_lookups.h"
#include "data/checks.h"
#include "data/model_groups.h"
#include "data/residue_types.h"
#include "data/restraint_file_groups.h"
#include "data/restraint_groups.h"
#include "data/scalars.h"
#include "restraints/features.h"
#include "libfiles/read_parameters.h"
#include "restraints/restraint_set.h"
#include "restraints/template_restraints.h"
#include "shell/alloc.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Entries whose force constant is below this in magnitude (or NaN) produce no restraint.
constexpr float MIN_FORCE = 1.0e-6f;
// Parameter room reserved for each appended restraint.
constexpr int STEREO_PARAMS = 10;

// One kind's parameter table in the parameter library.
struct KindTable {
  // The pointers refer to parameter_library arrays; a KindTable owns none of them.
  Array2<std::string>* types;
  Array<float>* mean;
  Array<float>* force;
  Array<int>* period;  // nullptr for bonds and angles (periodicity 1)
  int* count;
  int natoms;
  int feature;
};

KindTable table_of(int kind) {
  ParameterLibrary& P = parameter_library;
  switch (kind) {
    // Any kind other than these three falls to the improper table; addcsr_with rejects
    // out-of-range kinds before it gets here.
    case TERM_BOND: return {&P.bond_types, &P.bond_b0, &P.bond_kb, nullptr, &P.bond_count, 2, FEAT_DISTANCE};
    case TERM_ANGLE:
      return {&P.angle_types, &P.angle_theta0, &P.angle_ktheta, nullptr, &P.angle_count, 3, FEAT_ANGLE};
    case TERM_DIHEDRAL:
      return {&P.dihedral_types, &P.dihedral_delta, &P.dihedral_kchi, &P.dihedral_n, &P.dihedral_count, 4,
              FEAT_DIHEDRAL};
    default:
      return {&P.improper_types, &P.improper_psi0, &P.improper_kpsi, &P.improper_n, &P.improper_count, 4,
              FEAT_DIHEDRAL};
  }
}

int capacity_of(const KindTable& t) {
  // Capacity is the smallest upper bound among the table's arrays, and 0 when any of them is
  // unallocated.
  int c = t.mean->allocated ? t.mean->ubound() : 0;
  c = std::min(c, t.force->allocated ? t.force->ubound() : 0);
  c = std::min(c, t.types->allocated ? t.types->ubound(2) : 0);
  if (t.period) c = std::min(c, t.period->allocated ? t.period->ubound() : 0);
  return c;
}

// Room for one more entry: the table doubles when full.
bool grow_for_one(const KindTable& t) {
  const int cap = capacity_of(t);
  if (*t.count + 1 <= cap) return true;
  // For example, a capacity of 0 grows to 16 and a full capacity of 16 grows to 32. The types keep
  // their first dimension, or natoms when unallocated.
  const int want = std::max({2 * cap, *t.count + 1, 16});
  realloc2(*t.types, 1, t.types->allocated ? t.types->ubound(1) : t.natoms, 1, want, 1, "addprm", "parameter types");
  set_text_length(*t.types, PARAM_TYPE_LEN);
  realloc1(*t.mean, 1, want, 1, "addprm", "parameter means");
  realloc1(*t.force, 1, want, 1, "addprm", "force constants");
  if (t.period) realloc1(*t.period, 1, want, 1, "addprm", "periodicities");
  // Reports success only when every array actually reached the new size.
  return capacity_of(t) >= *t.count + 1;
}

// Bond and angle tables have no periodicity array, so they read as 1.
int period_of(const KindTable& t, int e) { return t.period ? (*t.period)(e) : 1; }

// Entry e's types against the term's, forwards or backwards; `wild` lets an
// entry name "X" stand for any type.
bool entry_matches(const KindTable& t, int e, const std::vector<std::string>& types, bool wild) {
  // Types A B C D match an entry D C B A backwards. The loop stops once both directions have
  // failed.
  const int n = t.natoms;
  auto eq = [&](std::string_view entry, std::string_view type) {
    return wild ? id_matches_or_wildcard(entry, type) : text_equal(entry, type);
  };
  bool fwd = true, bwd = true;
  for (int i = 1; i <= n && (fwd || bwd); ++i) {
    const std::string& name = (*t.types)(i, e);
    if (fwd && !eq(name, types[static_cast<size_t>(i - 1)])) fwd = false;
    if (bwd && !eq(name, types[static_cast<size_t>(n - i)])) bwd = false;
  }
  return fwd || bwd;
}

AtomView model_view() {
  const ModelAtoms& M = model_atoms;
  AtomView v;
  // Without coordinates the view is empty, and addprm then gives value 0.
  if (!M.x.allocated) return v;
  v.x = &M.x(1);
  v.y = &M.y(1);
  v.z = &M.z(1);
  v.atmacc = M.atmacc.allocated ? &M.atmacc(1) : nullptr;
  v.natngh = M.natngh.allocated ? &M.natngh(1) : nullptr;
  // Pseudo atoms are included, but never past the end of the coordinate arrays.
  v.nall = std::min(std::max(M.natm, pseudo_atom_list.natm_with_pseudo), M.x.ubound());
  return v;
}

// A new entry for the term from its current geometry; returns its index (0
// when the table could not grow).
int addprm(std::span<const int> atoms, int kind, const KindTable& t, const std::vector<std::string>& types) {
  // The value comes from the term's current geometry, in degrees for angular features. The
  // defaults are force 300 for bonds; 60 for angles and impropers (period 0); and 10 with period 3
  // for dihedrals.
  if (!grow_for_one(t)) return 0;
  const int e = ++*t.count;
  const int nall = std::max(model_atoms.natm, pseudo_atom_list.natm_with_pseudo);
  // An empty model is only reported; the entry is still added, with value 0.
  if (nall < 1) wrtmsg(439, "addprm");
  float value = 0.0f;
  const AtomView v = model_view();
  bool inside = v.x != nullptr;
  for (int a : atoms) inside = inside && a >= 1 && a <= v.nall;
  if (inside) feature(v, atoms.data(), static_cast<int>(atoms.size()), t.feature, &value);
  if (is_angular_feature(t.feature)) value = rad_to_deg_wrapped(value);
  float force = 0.0f;
  int period = 0;
  switch (t.feature) {
    case FEAT_DISTANCE: force = 300.0f; period = 1; break;
    case FEAT_ANGLE: force = 60.0f; period = 1; break;
    case FEAT_DIHEDRAL:
      if (kind == TERM_IMPROPER) {
        force = 60.0f;
        period = 0;
      } else {
        force = 10.0f;
        period = 3;
      }
      break;
    default: wrtmsg(235, "addprm", Msg().I(1, t.feature)); break;
  }
  (*t.mean)(e) = value;
  (*t.force)(e) = force;
  if (t.period) (*t.period)(e) = period;
  // Type names are stored padded or cut to PARAM_TYPE_LEN.
  for (int i = 1; i <= t.natoms; ++i) (*t.types)(i, e) = fixed_len(types[static_cast<size_t>(i - 1)], PARAM_TYPE_LEN);
  wrtmsg(440, "addprm", Msg().I(1, period).R(1, value).R(2, force).Sa(1, types));
  return e;
}

// The entries found for the types of a term, kept for one derivation: the
// search depends only on the kind, the types and the table, and a model has
// few distinct type combinations, so the table is scanned once per
// combination rather than once per term.  Emptied when the table grows.
struct EntryMatches {
  std::vector<int> entries;
  bool overflow = false;  // more than MAXICN entries matched a dihedral
};
using EntryMemo = std::unordered_map<std::string, EntryMatches>;

std::string memo_key(int kind, const std::vector<std::string>& types) {
  // The key is the kind as one character, then each type preceded by the unit separator, so
  // {"AB","C"} and {"A","BC"} get different keys.
  std::string k(1, static_cast<char>('0' + kind));
  for (const std::string& t : types) {
    k += '\x1f';
    k += t;
  }
  return k;
}

// The entries serving a term of these types: bonds and angles the first
// exact match; dihedrals every exact match in table order (at most MAXICN),
// else every match with "X" standing for any type; impropers the first
// exact match, else the first with "X".
EntryMatches search_entries(int kind, const KindTable& t, const std::vector<std::string>& types) {
  EntryMatches m;
  // Searches only entries that lie inside every array of the table.
  const int n = std::min(*t.count, capacity_of(t));
  auto search = [&](bool wild, bool all) {
    for (int e = 1; e <= n; ++e) {
      if (!entry_matches(t, e, types, wild)) continue;
      // A dihedral keeps at most MAXICN entries; one more match sets overflow and stops the
      // search.
      if (kind == TERM_DIHEDRAL && static_cast<int>(m.entries.size()) >= MAXICN) {
        // Only the first MAXICN entries serve the dihedral.
        m.overflow = true;
        return;
      }
      m.entries.push_back(e);
      if (!all) return;
    }
  };
  switch (kind) {
    case TERM_BOND: case TERM_ANGLE: search(false, false); break;
    case TERM_DIHEDRAL:
      search(false, true);
      // The wildcard search runs only when no exact match exists.
      if (m.entries.empty()) search(true, true);
      break;
    default:
      search(false, false);
      if (m.entries.empty()) search(true, false);
      break;
  }
  return m;
}

}  // namespace

int idisulfide(std::span<const int> atoms) {
  const ModelAtoms& M = model_atoms;
  const ModelResidues& R = model_residues;
  const int cys = residue_type_library.cysteine_type;
  // The result is 1 (no disulfide term) as soon as any atom is outside the model or not in a
  // cysteine.
  for (int a : atoms) {
    if (a < 1 || a > M.natm) return 1;
    const int r = M.iresatm(a);
    if (r < 1 || r > R.nres || R.irestyp(r) != cys) return 1;
  }
  auto is = [&](size_t i, std::string_view w) { return find_word(M.atmnam(atoms[i]), w) > 0; };
  switch (atoms.size()) {
    // Returns 2, 3 or 4 only for SG–SG, CB–SG–SG (either order) and CB–SG–SG–CB. Any other name
    // pattern gives 1.
    case 2: return is(0, "SG") && is(1, "SG") ? 2 : 1;
    case 3:
      return ((is(0, "CB") && is(1, "SG") && is(2, "SG")) || (is(0, "SG") && is(1, "SG") && is(2, "CB"))) ? 3 : 1;
    case 4: return is(0, "CB") && is(1, "SG") && is(2, "SG") && is(3, "CB") ? 4 : 1;
    default: wrtmsg(235, "idisulfide", Msg().I(1, static_cast<int>(atoms.size()))); return 1;
  }
}

namespace {

int addcsr_with(std::span<const int> atoms, int kind, EntryMemo* memo) {
  if (kind < TERM_BOND || kind > TERM_IMPROPER) {
    wrtmsg(602, "addcsr", Msg().I(1, kind));
    return 0;
  }
  const KindTable t = table_of(kind);
  const ModelAtoms& M = model_atoms;
  std::vector<std::string> types;
  for (int a : atoms) types.push_back(atom_type_name(a, M.natm, cspan(M.iattyp)));
  EntryMatches match;
  // Only non-empty results are cached. An unmatched combination reaches addprm, which adds an
  // entry and clears the cache.
  if (memo) {
    std::string key = memo_key(kind, types);
    auto it = memo->find(key);
    if (it != memo->end()) {
      // The cached entry is copied, because found may be extended below.
      match = it->second;
    } else {
      match = search_entries(kind, t, types);
      if (!match.entries.empty()) memo->emplace(std::move(key), match);
    }
  } else {
    match = search_entries(kind, t, types);
  }
  // The overflow is reported on every term that uses that combination, including cached ones.
  if (match.overflow) wrtmsg(223, "addcsr", Msg().I(1, MAXICN + 1).I(2, MAXICN).S(1, "MAXICN"));
  std::vector<int>& found = match.entries;
  if (found.empty()) {
    std::vector<std::string> names, resnames;
    for (int a : atoms) {
      const bool in = a >= 1 && a <= M.natm;
      names.push_back(in ? M.atmnam(a) : std::string(4, ' '));
      const int r = in ? M.iresatm(a) : 0;
      resnames.push_back(r >= 1 && r <= model_residues.nres ? model_residues.resnam(r) : std::string(4, ' '));
    }
    wrtmsg(607, "addcsr", Msg().Ia(1, atoms).Sa(1, types).Sa(2, names).Sa(3, resnames));
    const int e = addprm(atoms, kind, t, types);
    if (e > 0) found.push_back(e);
    if (memo) memo->clear();  // the table has grown
  }
  RestraintSet& rs = restraint_set;
  int added = 0;
  for (int e : found) {
    const float k = (*t.force)(e);
    // !(>=) also skips a NaN force constant.
    if (!(std::fabs(k) >= MIN_FORCE)) continue;
    const int period = period_of(t, e);
    if (kind == TERM_IMPROPER && period != 0) wrtmsg(603, "addcsr", Msg().I(1, period));
    if (kind == TERM_DIHEDRAL && (period < 1 || period > 6)) wrtmsg(604, "addcsr", Msg().I(1, period));
    // Dihedrals keep a negative constant as their cosine amplitude.
    if (kind != TERM_DIHEDRAL && k < 0.0f) {
      // A negative force constant has no standard deviation.
      wrtmsg(604, "addcsr");
      continue;
    }
    const float mean = (*t.mean)(e);
    float p[2];
    int form = FORM_GAUSSIAN, modality = 1;
    switch (kind) {
      // Bonds keep their mean as stored. Angles and impropers convert degrees to radians. The
      // second parameter comes from for2st(k).
      case TERM_BOND: p[0] = mean; p[1] = for2st(k); break;
      case TERM_ANGLE: case TERM_IMPROPER: p[0] = deg_to_rad_wrapped(mean); p[1] = for2st(k); break;
      default:
        form = FORM_COSINE;
        modality = period;
        // A dihedral becomes a cosine term with modality equal to its period, and its phase is the
        // mean plus 180° in radians. For example, mean 0 gives pi.
        p[0] = deg_to_rad_wrapped(mean + 180.0f);
        p[1] = k;
        break;
    }
    const int ss = idisulfide(atoms);
    // Non-disulfide terms use the kind number itself as their group.
    const int group = ss == 2 ? GRP_SS_BOND : ss == 3 ? GRP_SS_ANGLE : ss == 4 ? GRP_SS_DIHEDRAL : kind;
    ensure_restraint_room(rs, 1, static_cast<int>(atoms.size()), STEREO_PARAMS);
    const int64_t before = rs.ncsr;
    check_restraint_capacity(rs.ncsr, 1, rs.itcsr.allocated ? rs.itcsr.ubound(2) : 0, rs.nprmcsr, STEREO_PARAMS,
                             rs.pcsr.allocated ? rs.pcsr.ubound() : 0, rs.natmcsr, static_cast<int>(atoms.size()),
                             rs.indatm.allocated ? rs.indatm.ubound() : 0, "r_stereo");
    // Appended and then taken out of the selection again: the derivation
    // command selects the new restraints itself.
    const int r = addone(rs, atoms, p, form, modality, t.feature, group);
    // A count above before means addone really appended, so only then is the selection count
    // lowered and the restraint counted.
    if (r > before) {
      --rs.nselcsr;
      ++added;
    }
  }
  return added;
}

}  // namespace

// The public entry point does not cache, so each call rescans the table.
int addcsr(std::span<const int> atoms, int kind) { return addcsr_with(atoms, kind, nullptr); }

void r_stereo(bool bonds, bool angles, bool dihedrals, bool impropers, int min_selected) {
  RestraintSet& rs = restraint_set;
  const int before = rs.ncsr;
  const ModelTopology& T = model_topology;
  const ModelAtoms& M = model_atoms;
  const AtomSelectionSets& S = atom_selection_sets;
  // Selection flags come from the first column of picatm, limited to natm atoms.
  const int nflags = S.picatm.allocated ? std::min(S.picatm.ubound(1), M.natm) : 0;
  const std::span<const bool> flags(S.picatm.allocated ? S.picatm.column(1) : nullptr, static_cast<size_t>(nflags));
  int counts[4] = {0, 0, 0, 0};
  EntryMemo memo;
  auto run = [&](const Array2<int>& list, int n, int natoms, int kind) {
    const int start = rs.ncsr;
    int term[4];
    for (int i = 1; i <= n; ++i) {
      for (int a = 0; a < natoms; ++a) term[a] = list(a + 1, i);
      const std::span<const int> atoms(term, static_cast<size_t>(natoms));
      const int sel = nselat(atoms, flags, nflags);
      // A term is kept when all its atoms are selected or when at least min_selected are. For
      // example, min_selected 1 keeps any term that touches the selection.
      if (sel == natoms || sel >= min_selected) addcsr_with(atoms, kind, &memo);
    }
    // counts is indexed by kind - 1 and holds the number of restraints added for that kind.
    counts[kind - 1] = rs.ncsr - start;
  };
  if (bonds) run(T.iatb, T.nbnd, 2, TERM_BOND);
  if (angles) run(T.iata, T.nang, 3, TERM_ANGLE);
  if (dihedrals) run(T.iatd, T.ndih, 4, TERM_DIHEDRAL);
  if (impropers) run(T.iati, T.nimp, 4, TERM_IMPROPER);
  // Reports the restraint counts before and after, with the count for each kind.
  wrtmsg(606, "r_stereo", Msg().I(1, before).I(2, rs.ncsr).Ia(1, std::span<const int>(counts, 4)));
}

}  // namespace trv
