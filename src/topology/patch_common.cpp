// Name resolution, capacities and new-atom defaults of the topology routines.
#include <algorithm>
#include <vector>

#include "data/allocators.h"
#include "data/atom_lookups.h"
#include "data/atom_types.h"
#include "data/residue_types.h"
#include "data/restraint_groups.h"
#include "shell/formatter.h"
#include "structure/dihedrals.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "topology/patch_internal.h"

namespace trv::topo {

namespace {

// Compares a name with its blanks stripped against a word the caller has already stripped, so a
// search strips its word once and each candidate atom name once per comparison.
bool same_name(std::string_view a, std::string_view stripped) { return strip(a) == stripped; }

// Any negative value means no override, and contig_atoms then gives the model's atom count; a
// ContigGuard sets it for its lifetime.
int contig_override = -1;

}  // namespace

// Example: with natm 110 inside a ContigGuard(100), this gives 100, so atoms 101..110 are searched
// by residue index rather than by residue range.
int contig_atoms() { return contig_override >= 0 ? contig_override : model_atoms.natm; }

// The previous value is saved before it is overwritten and restored by the destructor, so guards
// nest correctly as long as they are destroyed in reverse order of creation, which scoped objects
// ensure.
ContigGuard::ContigGuard(int n) : saved(contig_override) { contig_override = n; }
ContigGuard::~ContigGuard() { contig_override = saved; }

// Kind 1 is bonds, 2 angles, 3 dihedrals; any other value, 4 included, falls to impropers.
// list_count, list_room, list_capacity_name and list_tuple use the same mapping and must stay in
// step with it.
Array2<int>& list_array(int kind) {
  ModelTopology& T = model_topology;
  switch (kind) {
    case 1: return T.iatb;
    case 2: return T.iata;
    case 3: return T.iatd;
    default: return T.iati;
  }
}

int& list_count(int kind) {
  ModelTopology& T = model_topology;
  switch (kind) {
    case 1: return T.nbnd;
    case 2: return T.nang;
    case 3: return T.ndih;
    default: return T.nimp;
  }
}

// The capacity is the array's second extent, the number of items it can hold; list_tuple gives how
// many atom indices each item uses.
int list_capacity(int kind) { return list_array(kind).extent(2); }

bool list_room(int kind, int n) {
  switch (kind) {
    case 1: return ensure_bond_room(n);
    case 2: return ensure_angle_room(n);
    case 3: return ensure_dihedral_room(n);
    default: return ensure_improper_room(n);
  }
}

const char* list_capacity_name(int kind) {
  switch (kind) {
    case 1: return "MAXBND";
    case 2: return "MAXANG";
    case 3: return "MAXDIH";
    default: return "MAXIMP";
  }
}

// The number of atoms per item: 2 for a bond, 3 for an angle, 4 for a dihedral or any other kind.
int list_tuple(int kind) { return kind == 1 ? 2 : kind == 2 ? 3 : 4; }

// The loop is capped by the segment arrays' capacity as well as nsegm, so a count larger than the
// arrays cannot read past them; the first segment whose residue range holds r is returned.
int segment_of(int r) {
  const ModelSegments& S = model_segments;
  for (int s = 1; s <= std::min(S.nsegm, S.capacity()); ++s)
    if (r >= S.first_residue[static_cast<size_t>(s)] && r <= S.last_residue[static_cast<size_t>(s)]) return s;
  return 0;
}

bool chain_neighbour(int base, int r) {
  // The range check comes first so that segment_of and irestyp only ever see a valid residue
  // index.
  return r >= 1 && r <= model_residues.nres && segment_of(r) == segment_of(base) &&
         is_amino_acid_type(model_residues.irestyp(r));
}

// The search runs in two passes: the residue's contiguous range iatmr1(r) up to the atom before
// the next residue's first atom, capped at the contiguous count, then the atoms behind it whose
// residue index is r. Example: contig 100, natm 104, and residue r holding 95..100 plus new atom
// 103; 103 is found by the second pass.
int atom_in_residue(int r, std::string_view name, int natm_contig) {
  const ModelAtoms& A = model_atoms;
  const ModelResidues& R = model_residues;
  if (r < 1 || r > R.nres) return 0;
  const std::string_view word = strip(name);
  if (word.empty()) return 0;
  const int cap = atom_capacity();
  // Capping at atom_capacity keeps every index used below within the atom arrays.
  const int natm = std::min(A.natm, cap);
  const int contig = std::min(natm_contig, natm);
  const int first = R.iatmr1(r);
  const int last = r < R.nres ? std::min(R.iatmr1(r + 1) - 1, contig) : contig;
  for (int a = std::max(first, 1); a <= last; ++a)
    if (same_name(A.atmnam(a), word)) return a;
  for (int a = contig + 1; a <= natm; ++a)
    if (A.iresatm(a) == r && same_name(A.atmnam(a), word)) return a;
  return 0;
}

// atmparse2 splits the spec into a list number (0 when there is no "N:"), a residue shift and the
// bare name. Example: base {10, 40}; "2:SG" picks residue 40 with no step, while "+N" takes k 1, b
// 10 and shift 1, giving r 11, which must also pass chain_neighbour.
int resolve_name(std::string_view spec, std::span<const int> base, int natm_contig, int& residue,
                 std::string& bare) {
  residue = 0;
  int num = 0, shift = 0;
  atmparse2(spec, num, shift, bare);
  const int k = std::max(num, 1);
  if (static_cast<size_t>(k) > base.size()) {
    wrtmsg(283, "iresinda", Msg().I(1, static_cast<int>(base.size())).I(2, base.empty() ? 0 : base[0]));
    return 0;
  }
  const int b = base[static_cast<size_t>(k - 1)];
  // The sum is taken in long so that a large shift cannot overflow before the range test.
  const long r = static_cast<long>(b) + shift;
  if (r < 1 || r > model_residues.nres) return 0;
  if (shift != 0 && !chain_neighbour(b, static_cast<int>(r))) return 0;
  // residue is set only after every check has passed, so a return of 0 with a nonzero residue
  // means the residue exists but holds no atom of that name.
  residue = static_cast<int>(r);
  return atom_in_residue(residue, bare, natm_contig);
}

void init_new_atom(int a) {
  ModelAtoms& A = model_atoms;
  A.x(a) = A.y(a) = A.z(a) = -999.0f;
  A.xmin(a) = A.ymin(a) = A.zmin(a) = -999.0f;
  A.biso(a) = 0.0f;
  A.atmacc(a) = 0.0f;
  A.vx(a) = A.vy(a) = A.vz(a) = 0.0f;
  A.dvx(a) = A.dvy(a) = A.dvz(a) = 0.0f;
  A.natngh(a) = 0;
  A.natc(a) = 0;
  for (int k = 1; k <= MAX_BONDED_NEIGHBOURS; ++k) A.iatc(k, a) = 0;
  AtomSelectionSets& S = atom_selection_sets;
  // Selection flags are cleared only when the selection array is allocated and already covers atom
  // a; otherwise the new atom gets no flags here.
  if (S.picatm.allocated && a <= S.picatm.ubound(1))
    for (int s = 1; s <= N_SELECTION_SETS; ++s) S.picatm(a, s) = false;
}

float type_radius(int t, int atom_model) {
  const RadiiLibrary& R = radii_library;
  // A type outside the list takes the undefined type's row; if that row or the atom model lies
  // outside the radius table, the result is 0.
  if (t < 1 || t > R.ntypes) t = undefined_atom_type;
  if (!R.radii.allocated || t < 1 || t > R.radii.ubound(1) || atom_model < 1 || atom_model > R.radii.ubound(2))
    return 0.0f;
  return R.radii(t, atom_model);
}

int atom_type_index(std::string_view type) {
  const RadiiLibrary& R = radii_library;
  const std::string_view word = strip(type);
  // Capping by the allocated bound keeps the scan within the names array; the first match wins.
  const int n = std::min(R.ntypes, R.names.allocated ? R.names.ubound() : 0);
  for (int t = 1; t <= n; ++t)
    if (strip(R.names(t)) == word) return t;
  return 0;
}

}  // namespace trv::topo

namespace trv {

void refresh_dihedral_table() {
  ModelResidues& R = model_residues;
  const ModelAtoms& A = model_atoms;
  std::vector<int> pairs;
  // The bridge atom pairs are flattened into consecutive pairs and the count is capped at MAXSSB;
  // half the vector's size is passed as the bridge count.
  for (int k = 1; k <= std::min(disulfide_list.nssb, MAXSSB); ++k) {
    pairs.push_back(disulfide_list.pair[static_cast<size_t>(k)][0]);
    pairs.push_back(disulfide_list.pair[static_cast<size_t>(k)][1]);
  }
  // Without an allocated table nothing is computed, so the pairs gathered above go unused.
  if (!R.idihres.allocated) return;
  dihedral_atom_indices(R.nres, cspan(R.irestyp), cspan(A.atmnam), cspan(A.iresatm), cspan(R.iatmr1), A.natm,
                        library_dihedral_atoms(), static_cast<int>(pairs.size() / 2), pairs, R.idihres,
                        segment_breaks(model_segments, R.nres));
}

}  // namespace trv

namespace trv::topo {

void write_counts(std::string_view title) {
  const ModelTopology& T = model_topology;
  const std::string_view heading = "segments residues atoms bonds angles dihedrals impropers:";
  const int nseg = model_segments.nsegm, nres = model_residues.nres, natm = model_atoms.natm;
  // Both formats write to unit 6; the titled one starts with a "/" that gives an empty line before
  // the title.
  if (!title.empty())
    fmt_write(6, "(/a/14x,a/14x,2(i8,1x),2(i5,1x),i6,2(1x,i9))",
              {It(title), It(heading), It(nseg), It(nres), It(natm), It(T.nbnd), It(T.nang), It(T.ndih),
               It(T.nimp)});
  else
    fmt_write(6, "(14x,a/14x,2(i8,1x),2(i5,1x),i6,2(1x,i9))",
              {It(heading), It(nseg), It(nres), It(natm), It(T.nbnd), It(T.nang), It(T.ndih), It(T.nimp)});
}

ClassLookup::ClassLookup() {
  const AtomClassLibrary& L = atom_class_library;
  // m is bounded by nattmod and by both arrays' upper bounds, so an unallocated array gives an
  // empty table.
  const int m = std::min(L.nattmod, std::min(L.attmod.allocated ? L.attmod.ubound() : 0,
                                             L.iatmgrp.allocated ? L.iatmgrp.ubound() : 0));
  classes_.reserve(static_cast<size_t>(std::max(m, 0)) * 2);
  // The keys are the trimmed attmod entries; emplace keeps the first entry when two share a key.
  for (int k = 1; k <= m; ++k) classes_.emplace(std::string(trim(L.attmod(k))), L.iatmgrp(k));
}

int ClassLookup::operator()(std::string_view resnam, std::string_view atmnam) {
  // The key is built as the trimmed residue name, a colon and the stripped atom name, so only
  // table entries written in that form can match.
  std::string key(trim(resnam));
  key += ':';
  key += strip(atmnam);
  const auto it = classes_.find(key);
  if (it != classes_.end()) return it->second;
  // On a miss the untrimmed names go to iatmcls.
  return iatmcls(resnam, atmnam);
}

}  // namespace trv::topo
