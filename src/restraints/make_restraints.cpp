/*
 * Derives one kind of restraint from a type keyword and adds the result to the shared restraint
 * set and its selection. make_restraints looks the keyword up in RESTRAINT_TYPE_WORDS and may
 * clear the set first. It then passes the settings to the generator for that type's range, and the
 * helpers here copy MakeRestraintsArgs into each generator's own settings. Every generator appends
 * to restraint_set, so the restraints past the count read before the call are the new ones. Those
 * are appended to the selection and reported, both in total and per group.
 */
#include "restraints/make_restraints.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "data/atom_types.h"
#include "data/capacities.h"
#include "data/model_groups.h"
#include "data/restraint_file_groups.h"
#include "data/restraint_groups.h"
#include "data/specs.h"
#include "libfiles/restraint_libs.h"
#include "restraints/dihedral_restraints.h"
#include "restraints/distance_restraints.h"
#include "restraints/exclusion_hash.h"
#include "restraints/nonbonded_restraints.h"
#include "restraints/restraint_set.h"
#include "restraints/secondary_restraints.h"
#include "restraints/stereo_restraints.h"
#include "restraints/template_restraints.h"
#include "restraints/user_restraints.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/top_vocabulary.h"

namespace trv {

const char* const RESTRAINT_TYPE_WORDS[30] = {
    "PHI_DIHEDRAL", "PSI_DIHEDRAL", "OMEGA_DIHEDRAL", "CHI1_DIHEDRAL", "CHI2_DIHEDRAL", "CHI3_DIHEDRAL",
    "CHI4_DIHEDRAL", "CHI5_DIHEDRAL", "PHI-PSI_BINORMAL", "DISTANCE", "STEREO", "BOND", "ANGLE", "IMPROPER",
    "DIHEDRAL", "MRFP_STEREO", "MRFP_BOND", "MRFP_ANGLE", "MRFP_DIHEDRAL", "SPHERE", "SPHERE14", "LJ", "LJ14",
    "COULOMB", "COULOMB14", "ALPHA", "STRAND", "SHEET", "USER_DISTANCE", "ONE_ATOM"};

namespace {

// These are keyword positions in RESTRAINT_TYPE_WORDS counted from 1. Entries 1..9 go to the table
// generator, 11..15 are the stereochemical types, 16..19 derive nothing and 20..25 are the
// non-bonded pairs. The single entries follow, up to 30. The dispatch in make_restraints depends
// on these ranges being contiguous.
enum : int {
  IDX_LAST_TABLE = 9,
  IDX_DISTANCE = 10,
  IDX_STEREO_FIRST = 11,
  IDX_STEREO_LAST = 15,
  IDX_MRFP_LAST = 19,
  IDX_SPHERE = 20,
  IDX_COULOMB14 = 25,
  IDX_ALPHA = 26,
  IDX_STRAND = 27,
  IDX_SHEET = 28,
  IDX_USER = 29,
  IDX_ONE_ATOM = 30
};

// True when a statement of the command has run (the stereochemical types
// need the topology and the parameters).
bool used(const MakeRestraintsArgs& a, Command command) {
  // code_of gives a 1-based code, and its mark is stored at element code - 1. A code outside the
  // mark list counts as not used instead of being read past the end.
  const int code = code_of(command);
  return code >= 1 && static_cast<size_t>(code) <= a.used.size() && a.used[static_cast<size_t>(code - 1)] != 0;
}

bool equals_nocase(std::string_view value, std::string_view word) {
  // Only the value is stripped, so the word must be passed without blanks. For example, " local "
  // matches "LOCAL".
  const std::string_view v = strip(value);
  if (v.size() != word.size()) return false;
  for (size_t i = 0; i < v.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(v[i])) != std::toupper(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

// The new restraints of each group, one message per group that got any.
void report_groups(int from, int to) {
  const RestraintSet& rs = restraint_set;
  // Bucket 0 collects groups outside 1..MPHYCNS. New groups 3, 3 and 9 give count[3] = 2 and
  // count[9] = 1, which produces two 929 messages. When from exceeds to, nothing is printed.
  std::vector<int> count(MPHYCNS + 2, 0);
  for (int k = from; k <= to; ++k) {
    const int g = rs.itcsr(REC_GROUP, k);
    ++count[static_cast<size_t>(g >= 1 && g <= MPHYCNS ? g : 0)];
  }
  const FeatureLibrary& F = feature_library;
  for (int g = 0; g <= MPHYCNS; ++g) {
    if (count[static_cast<size_t>(g)] == 0) continue;
    // A group takes its library name only when it is within the library count and the name array
    // is allocated and long enough. Every other bucket, including 0, prints as "other".
    const std::string name = g >= 1 && g <= F.nphycns && F.phycns_names.allocated && g <= F.phycns_names.ubound()
                                 ? std::string(trim(F.phycns_names(g)))
                                 : std::string("other");
    wrtmsg(929, "make_restraints", Msg().I(1, g).I(2, count[static_cast<size_t>(g)]).S(1, name));
  }
}

void stereo(const MakeRestraintsArgs& a, std::string_view type) {
  // Each flag is set by its own keyword and also by STEREO, so STEREO asks for all four term kinds
  // at once.
  const bool bonds = has_keyword(type, "STEREO") || has_keyword(type, "BOND");
  const bool angles = has_keyword(type, "STEREO") || has_keyword(type, "ANGLE");
  const bool dihedrals = has_keyword(type, "STEREO") || has_keyword(type, "DIHEDRAL");
  const bool impropers = has_keyword(type, "STEREO") || has_keyword(type, "IMPROPER");
  if (bonds || angles || dihedrals || impropers) {
    if (!used(a, Command::READ_TOPOLOGY)) wrtmsg(419, "make_restraints");
    if (!used(a, Command::READ_PARAMETERS)) wrtmsg(420, "make_restraints");
    if (!used(a, Command::GENERATE_TOPOLOGY)) wrtmsg(421, "make_restraints");
  }
  r_stereo(bonds, angles, dihedrals, impropers, a.min_selected);
}

void distance(const MakeRestraintsArgs& a) {
  if (a.t < 2) wrtmsg(477, "make_restraints", Msg().I(1, a.t));
  const ModelAtoms& M = model_atoms;
  build_exclusion_hash(excluded_pairs, model_topology, a.excluded_sources[0], a.excluded_sources[1],
                       a.excluded_sources[2], a.excluded_sources[3], exclusion_hash, cspan(M.iattyp),
                       cspan(M.iresatm), undefined_atom_type, cap::MAXATM);
  // The atom file of each entry: its atom-file value when one is given,
  // otherwise its code.
  std::vector<std::string> files(static_cast<size_t>(std::max(a.t, 0)));
  // Example: codes {"1abc", "tgt"} with atom files {"", "tgt.atm"} give files {"1abc", "tgt.atm"}.
  // An entry with neither a file nor a code gets an empty name.
  for (size_t i = 0; i < files.size(); ++i) {
    const bool given = i < a.atom_files.size() && !strip(a.atom_files[i]).empty();
    files[i] = given ? a.atom_files[i] : (i < a.codes.size() ? a.codes[i] : std::string());
  }
  DistanceDerivation d;
  d.group = a.distance_group;
  d.local = equals_nocase(a.weighting, "LOCAL");
  d.sd_model = a.sd_model;
  d.max_distance = a.max_distance;
  d.cutoff = a.cutoff;
  d.span_signed = a.span_signed;
  d.span_lo = a.span_lo;
  d.span_hi = a.span_hi;
  d.t = a.t;
  d.sd_offset = a.sd_coef[0];
  d.sd_scale = a.sd_coef[1];
  d.gap1 = a.gap_coef[0];
  d.gap2 = a.gap_coef[1];
  d.gap3 = a.gap_coef[2];
  d.files = files;
  d.dirs = a.dirs;
  d.water = a.water;
  d.hetero = a.hetero;
  d.hydrogen = a.hydrogen;
  d.acc_column = a.acc_column;
  d.atom_model = a.atom_model;
  d.spline = a.spline;
  d.spline_grid.dx = a.spline_step;
  d.spline_grid.width = a.spline_width;
  d.spline_grid.min_points = a.spline_min_points;
  r_distance(d);
}

void nonbonded(const MakeRestraintsArgs& a, int index) {
  NonbondedDerivation d;
  // Indices 20/21 are soft spheres, 22/23 Lennard-Jones and 24/25 Coulomb. The odd member of each
  // pair restricts the derivation to 1-4 pairs.
  d.sphere = index == 20 || index == 21;
  d.lennard_jones = index == 22 || index == 23;
  d.coulomb = index == 24 || index == 25;
  d.only14 = index == 21 || index == 23 || index == 25;
  d.intersegment = a.intersegment;
  d.radii_factor = a.radii_factor;
  d.atom_model = a.atom_model;
  d.sel_atoms = a.nonbonded_sel_atoms;
  d.shell = a.contact_shell;
  d.span_signed = a.span_signed;
  d.span_lo = a.span_lo;
  d.span_hi = a.span_hi;
  r_nonb_pair(d);
}

void residue_range(const MakeRestraintsArgs& a, int index) {
  if (a.residues.size() < 2) {
    wrtmsg(928, "make_restraints", Msg().I(1, static_cast<int>(a.residues.size())));
    return;
  }
  const ModelResidues& R = model_residues;
  int r[2] = {0, 0};
  // Only the first two specifications are resolved into residue indices.
  iresinda(a.residues, 2, r, cspan(R.resnum), cspan(R.chain), R.nres);
  // An unknown residue (message 277) leaves no range to restrain.
  if (r[0] < 1 || r[1] < 1) return;
  if (index == IDX_ALPHA)
    r_alpha(r[0], r[1]);
  else
    r_strand(r[0], r[1]);
}

}  // namespace

int restraint_type_index(std::string_view type) {
  static const std::vector<std::string> words(std::begin(RESTRAINT_TYPE_WORDS), std::end(RESTRAINT_TYPE_WORDS));
  return find_string_nocase(type, words);
}

void make_restraints(const MakeRestraintsArgs& a) {
  wrtmsg(417, "make_restraints", Msg().S(1, strip(a.type)));
  const int index = restraint_type_index(a.type);
  RestraintSet& rs = restraint_set;
  const int ncsr_before = rs.ncsr, nsel_before = rs.nselcsr;
  if (index < 1 || index > IDX_ONE_ATOM) {
    // An unknown type changes nothing, also with the add switch off.
    wrtmsg(235, "make_restraints", Msg().I(1, index));
    // The counts are still reported, with before and after values equal.
    wrtmsg(422, "make_restraints", Msg().I(1, ncsr_before).I(2, rs.ncsr));
    wrtmsg(423, "make_restraints", Msg().I(1, nsel_before).I(2, rs.nselcsr));
    return;
  }
  // With add off, all four counters drop to zero, so the new restraints replace the old ones and
  // the selection starts empty. base and base_sel are read after this reset.
  if (!a.add) rs.ncsr = rs.natmcsr = rs.nprmcsr = rs.nselcsr = 0;
  const int base = rs.ncsr;
  int base_sel = rs.nselcsr;

  if (index <= IDX_LAST_TABLE) {
    if (a.t < 1) wrtmsg(584, "make_restraints", Msg().I(1, a.t));
    // The table generator can move where the selection continues, so its return value replaces
    // base_sel.
    base_sel = table_restraints(a, index, base_sel);
  } else if (index == IDX_DISTANCE) {
    distance(a);
  } else if (index <= IDX_STEREO_LAST) {
    stereo(a, RESTRAINT_TYPE_WORDS[index - 1]);
  } else if (index <= IDX_MRFP_LAST) {
    // Nothing to derive.
  } else if (index <= IDX_COULOMB14) {
    nonbonded(a, index);
  } else if (index == IDX_ALPHA || index == IDX_STRAND) {
    residue_range(a, index);
  } else if (index == IDX_SHEET) {
    const int n = static_cast<int>(a.atom_specs.size());
    // SHEET expects exactly two atom specifications. Any other count gives message 426, and a
    // missing specification is passed as an empty string.
    if (n != 2) wrtmsg(426, "make_restraints", Msg().I(1, n));
    r_sheet(n >= 1 ? a.atom_specs[0] : std::string(), n >= 2 ? a.atom_specs[1] : std::string(), a.sheet_pairing);
  } else if (index == IDX_USER) {
    r_user_distance(a.user, a.span_signed, a.span_lo, a.span_hi);
  } else {
    r_one_atom();
  }

  // The new restraints join the selection.
  const int added = rs.ncsr - base;
  if (added > 0) ensure_restraint_room(rs, 0, 0, 0);
  // Example: with add on, ncsr 100 and nselcsr 40 before the call, and 25 new restraints, the
  // selection becomes 65 long and positions 41..65 hold restraints 101..125.
  rs.nselcsr = base_sel;
  for (int k = base + 1; k <= rs.ncsr; ++k) rs.indcsr(++rs.nselcsr) = k;
  wrtmsg(422, "make_restraints", Msg().I(1, ncsr_before).I(2, rs.ncsr));
  wrtmsg(423, "make_restraints", Msg().I(1, nsel_before).I(2, rs.nselcsr));
  report_groups(base + 1, rs.ncsr);
}

}  // namespace trv
