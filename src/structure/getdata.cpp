// Structure data of the alignment's entries and its cache.
#include "data/allocators.h"
#include "structure/getdata.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "data/atom_lookups.h"
#include "data/checks.h"
#include "data/residue_types.h"
#include "data/specs.h"
#include "data/stats.h"
#include "libfiles/pdb_reader.h"
#include "libfiles/pdb_writer.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "structure/accessibility.h"
#include "structure/atom_files.h"
#include "structure/curvature_neighbours.h"
#include "structure/sstruc.h"

namespace trv {

namespace {

// Returns the fixed-width marker that `getdata_memorise` writes into an invalidated range record:
// the second marker only for part 2 with `invalid` set, the first marker in every other case.
const std::string& range_marker(int part, bool invalid) {
  static const std::string first = fixed_len("12@", RESIDUE_NUMBER_LEN), second = fixed_len("23@", RESIDUE_NUMBER_LEN);
  return (invalid && part == 2) ? second : first;
}

// The entries 1..n that both groups have room for.
int entries_in_reach(int n) {
  // Every bound below is read from the two shared groups. The call before them is made first, so
  // those bounds are current when they are read.
  use_structure_data(0);
  const AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  // The result is 0 when the accept flags, the ranges or the remembered ranges are not allocated,
  // and also when `xn` is not. Otherwise n is clipped to the smallest entry bound: with n = 10 and
  // `accepts` reaching 8, only entries 1..8 are handled.
  if (!S.accepts.allocated || !A.range.allocated || !S.memrange.allocated) return 0;
  return std::max(0, std::min({n, S.accepts.ubound(), S.xn.allocated ? S.xn.ubound(2) : 0, A.nresn.ubound(),
                               A.range.ubound(2), S.memrange.ubound(3)}));
}

// Gives a span over column j of a 2-D array, one element per row of its first dimension, so that
// one entry's slice can be passed to routines that take flat arrays.
template <class T>
std::span<T> column(Array2<T>& a, int j) {
  return std::span<T>(a.column(j), static_cast<size_t>(a.extent(1)));
}

// An entry is worked on only when it was accepted by the structure loader and its record of kind k
// no longer matches its current key.
bool wanted(int k, int i) { return aligned_structures.accepts(i) && getdata_changed(k, i); }

}  // namespace

// The key has five parts: the two range ids, the two chain ids and the atom file. The record of
// kind k is stale as soon as any one of them differs.
bool getdata_changed(int k, int e) {
  const AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  return !same_string(A.range(1, e), S.memrange(1, k, e)) || !same_string(A.range(2, e), S.memrange(2, k, e)) ||
         !same_string(A.alnchn(1, e), S.memalnchn(1, k, e)) || !same_string(A.alnchn(2, e), S.memalnchn(2, k, e)) ||
         !same_string(A.atmfull(e), S.mematmfull(k, e));
}

// Each kind k keeps its own record for each entry e, so the atoms of an entry can be current while
// its dihedrals are not.
void getdata_memorise(int k, int e, bool on) {
  AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  if (on) {
    S.memrange(1, k, e) = A.range(1, e);
    S.memrange(2, k, e) = A.range(2, e);
    S.memalnchn(1, k, e) = A.alnchn(1, e);
    S.memalnchn(2, k, e) = A.alnchn(2, e);
    S.mematmfull(k, e) = A.atmfull(e);
  } else {
    // When `on` is false, markers are written instead of the key in the range, chain and file
    // fields. A normal key compares different from them, so the next request works the entry
    // again.
    S.memrange(1, k, e) = range_marker(1, true);
    S.memrange(2, k, e) = range_marker(2, true);
    S.memalnchn(1, k, e) = "#";
    S.memalnchn(2, k, e) = "=";
    S.mematmfull(k, e) = fixed_len("56@", FILE_PATH_LEN);
  }
}

namespace {

// After an atom file whose residue count differs from its alignment entry's:
// for each of the water and HETATM switches that is off, the file is counted
// again with it on, and residues it would add are reported with the switch
// that reads them (the usual cause when a template row lists the file's
// waters or ligands).
void name_switches_left_out(int unit, const std::string& file, const ModelReadOptions& o, int nres, int entry) {
  // Each pair holds a pointer to the switch's member of `ModelReadOptions` and the two texts that
  // message 880 names for it.
  struct Switch {
    bool ModelReadOptions::*on;
    std::string_view records, name;
  };
  for (const Switch& s : {Switch{&ModelReadOptions::water, "water", "WATER_IO"},
                          Switch{&ModelReadOptions::hetero, "HETATM", "HETATM_IO"}}) {
    // Only switches that are off are tried, because a switch that is already on cannot explain
    // missing residues.
    if (o.*s.on) continue;
    ModelReadOptions counting = o;
    counting.*s.on = true;
    // Capacities of 0, empty arrays and the final `true` are used for a counting pass. Only
    // `count_atm` and `count_res` are kept from it.
    counting.maxatm = 0;
    counting.maxres = 0;
    int count_atm = 0, count_res = 0;
    SegmentOut none{{}, {}, 0, 0};
    if (rdpdb(unit, file, counting, CoordArrays{}, count_atm, count_res, nullptr, none, true) != PDB_OK) continue;
    // A warning is given only when turning the switch on adds residues. For example, 120 residues
    // read and 126 counted reports 6.
    if (count_res > nres) wrtmsg(880, "rdabrk", Msg().I(1, entry).I(2, count_res - nres).S(1, s.records).S(2, s.name));
  }
}

}  // namespace

// The bounds are checked before `prottyp(i)` is read, so an index outside the type list gives
// false instead of reaching the array.
bool is_structure_entry(int i) {
  const AlignmentData& A = alignment_data;
  return i >= 1 && A.prottyp.allocated && i <= A.prottyp.ubound() &&
         has_keyword("structure structureX structureN structureM", strip(A.prottyp(i)));
}

void rdabrk(int unit, int severity, bool alignment_empty, int& naln, int n, std::span<const std::string> codes,
            std::string_view dirs, bool water, bool hetero, bool hydrogen, int maxseg,
            const EntryAtomFiles& files) {
  AlignedStructures& S = aligned_structures;
  AlignmentData& A = alignment_data;
  // An empty alignment starts its length at 0, so the `std::max` below sets `naln` to the longest
  // structure read.
  if (alignment_empty) naln = 0;
  const int ne = entries_in_reach(n);
  std::vector<std::string> names3, atoms_read;
  std::vector<int> seg1(static_cast<size_t>(std::max(maxseg, 1))), seg2(seg1.size());
  for (int i = 1; i <= ne; ++i) {
    // The flag is cleared first, so entries that are not structures stay rejected.
    S.accepts(i) = false;
    if (!is_structure_entry(i)) continue;
    // The flag is set on the chance of a cache hit: an entry whose key is unchanged keeps its
    // earlier data and is skipped at the `continue` below.
    S.accepts(i) = true;
    std::string file;
    const size_t k = static_cast<size_t>(i - 1);
    // A file that was already located is used only while it still exists. Otherwise the file is
    // looked up from the entry's header field and code, and each of them may be missing for this
    // index.
    if (k < files.located.size() && filexs(files.located[k]))
      file = files.located[k];
    else if (k < codes.size() || k < files.fields.size())
      file = entry_atom_file(dirs, k < files.fields.size() ? std::string_view(files.fields[k]) : std::string_view(),
                             k < codes.size() ? std::string_view(codes[k]) : std::string_view(), severity);
    // `atmfull` is stored before the key test because the atom file is part of the key. A
    // different file found for the same code therefore counts as a change.
    A.atmfull(i) = fixed_len(file, FILE_PATH_LEN);
    if (!getdata_changed(KIND_ATOMS, i)) continue;

    // From here on the entry counts as rejected and its record as invalidated. Any failure below
    // then leaves it that way, and the next call tries the entry again.
    S.accepts(i) = false;
    getdata_memorise(KIND_ATOMS, i, false);
    int natm = 0, nres = 0;
    bool ok = false;
    if (!filexs(A.atmfull(i))) {
      wrtmsg(288, "rdabrk", Msg().I(1, i));
      continue;
    }
    ModelReadOptions o;
    {
      o.water = water;
      o.hetero = hetero;
      o.hydrogen = hydrogen;
      o.range.id1 = A.range(1, i);
      o.range.id2 = A.range(2, i);
      o.range.chain1 = A.alnchn(1, i).empty() ? ' ' : A.alnchn(1, i)[0];
      o.range.chain2 = A.alnchn(2, i).empty() ? ' ' : A.alnchn(2, i)[0];
      // The arrays as they are first; a file they cannot hold is counted,
      // the residue and atom capacities grow to it and it is read again.
      int status = PDB_OK;
      // There are at most two reads. If the first fails only for capacity, the file is counted,
      // the arrays are grown, and the second read uses the new extents, which are picked up again
      // at the top of the loop.
      for (int attempt = 1; attempt <= 2; ++attempt) {
        const int maxatm = S.xn.extent(1), maxres = S.iatmr1n.extent(1);
        o.maxatm = maxatm;
        o.maxres = maxres;
        names3.assign(static_cast<size_t>(maxres), std::string(3, ' '));
        atoms_read.assign(static_cast<size_t>(maxatm), std::string(ATOM_NAME_LEN, ' '));
        CoordArrays a;
        a.x = column(S.xn, i);
        a.y = column(S.yn, i);
        a.z = column(S.zn, i);
        a.biso = column(S.bison, i);
        a.atmnam = atoms_read;
        a.iresatm = column(S.iresatmn, i);
        a.resnam = names3;
        a.resnum = column(S.resnumn, i);
        a.chain = column(S.chainn, i);
        a.iatmr1 = column(S.iatmr1n, i);
        a.element = column(S.elementn, i);
        SegmentOut seg{seg1, seg2, maxseg, 0};
        std::string header;
        status = rdpdb(unit, A.atmfull(i), o, a, natm, nres, &header, seg, false, nullptr, attempt == 2);
        // Any other status, or any status on the second attempt, ends the loop. `status` then
        // holds the result that decides whether the entry is used.
        if (attempt == 2 || (status != PDB_TOO_MANY_ATOMS && status != PDB_TOO_MANY_RESIDUES)) break;
        int count_atm = 0, count_res = 0;
        SegmentOut none{{}, {}, 0, 0};
        ModelReadOptions counting = o;
        counting.maxatm = 0;
        counting.maxres = 0;
        if (rdpdb(unit, A.atmfull(i), counting, CoordArrays{}, count_atm, count_res, nullptr, none, true) != PDB_OK)
          break;
        // Residue capacity is grown first and checked again after growing. If it still cannot hold
        // the count, message 223 is given and the loop stops with the read's failing status.
        if (count_res > S.iatmr1n.extent(1)) ensure_model_residues(count_res);
        if (count_res > S.iatmr1n.extent(1)) {
          wrtmsg(223, "rdpdb", Msg().sev(0).I(1, count_res).I(2, S.iatmr1n.extent(1)).S(1, "MAXRES"));
          break;
        }
        // Atom capacity is asked for only when it is too small, and the new extent is used on the
        // next pass.
        if (count_atm > S.xn.extent(1)) ask_structure_atoms(count_atm);
      }
      if (status == PDB_OK) {
        // The three-letter names and atom names read into the scratch vectors are turned into the
        // entry's residue and atom name columns, using the counts just read.
        residue_names_from_pdb(names3, atoms_read, natm, nres, column(S.resnamn, i), column(S.atmnamn, i));
        // Where the file gives no element, the atom's name and its residue's
        // name as the file gives it tell it (CA in residue CA, the calcium).
        for (int a = 1; a <= natm; ++a) {
          const int r = S.iresatmn(a, i);
          // Atoms with an out-of-range residue index are skipped, and so are atoms whose element
          // was already given by the file.
          if (r < 1 || r > nres || !symbol_text(S.elementn(a, i)).empty()) continue;
          S.elementn(a, i) =
              element_symbol(atom_element(atoms_read[static_cast<size_t>(a - 1)], names3[static_cast<size_t>(r - 1)]));
        }
        ok = true;
      } else {
        wrtmsg(288, "rdabrk", Msg().I(1, i));
        // A failed read leaves 0 atoms and 0 residues. On an empty alignment that still sets the
        // entry's length to 0 below.
        natm = nres = 0;
      }
    }
    // The atom count is stored even when the read failed, so that a rejected entry shows 0 atoms.
    S.natmn(i) = natm;
    // An emptied alignment takes its entries from the structures.
    if (alignment_empty) {
      A.nresn(i) = nres;
      naln = std::max(naln, nres);
      // Each residue j is aligned to position j. Its one-letter code and residue type come from
      // its name. The loop is clipped to the smaller of the alignment's and the structure's
      // residue capacity.
      for (int j = 1; j <= std::min(nres, std::min(A.ialn.extent(1), S.iatmr1n.extent(1))); ++j) {
        A.ialn(j, i) = j;
        A.invaln(j, i) = j;
        const char code = name4_to_code(S.resnamn(j, i));
        A.caln(j, i) = code;
        A.ccaln(j, i) = code;
        A.irestypn(j, i) = restyp_from_code(code);
      }
    }
    if (!ok) continue;
    int status = 0;
    const std::span<const std::string> names(S.resnamn.column(i), static_cast<size_t>(std::max(nres, 0)));
    chk_sequence("pdb", i, nres, names, status, A.nresn, A.irestypn, A.ccaln.extent(1), A.ccaln, "rdabrk");
    // The water and HETATM diagnosis runs only when the file's residue count differs from the
    // entry's. It runs before the sequence status is judged, so it also explains a rejection.
    if (nres != A.nresn(i)) name_switches_left_out(unit, A.atmfull(i), o, nres, i);
    if (status > 0) {
      wrtmsg(288, "rdabrk", Msg().I(1, i));
      continue;
    }
    // The entry is accepted and its key recorded only after the file has been read and its
    // sequence has been checked.
    S.accepts(i) = true;
    getdata_memorise(KIND_ATOMS, i, true);
  }
}

void mkapsa(int acctype, int n, float probe, float step, std::span<const float> type_radii, int column_no,
            int count) {
  AlignedStructures& S = aligned_structures;
  AlignmentData& A = alignment_data;
  // A zero count only gives message 293. The computation below still runs.
  if (count == 0) wrtmsg(293, "mkapsa");
  const int ne = entries_in_reach(n);
  int warned = 0;
  // The requested value is kept within 1..N_ACCESSIBILITY_VALUES, so a column outside that range
  // reads the first or last value.
  const int c = std::clamp(column_no, 1, N_ACCESSIBILITY_VALUES);
  std::vector<int> types;
  std::vector<float> radius, area, records;
  for (int i = 1; i <= ne; ++i) {
    if (!wanted(KIND_ACCESSIBILITY, i)) continue;
    // The key is recorded before computing, because the computation has no failure path here.
    getdata_memorise(KIND_ACCESSIBILITY, i, true);
    const int natm = S.natmn(i), nres = A.nresn(i);
    types.assign(static_cast<size_t>(natm), 0);
    for (int a = 1; a <= natm; ++a) {
      const int r = S.iresatmn(a, i);
      // An atom whose residue index lies outside the type column gets residue type 0 when its atom
      // type is looked up.
      const int rt = (r >= 1 && r <= A.irestypn.extent(1)) ? A.irestypn(r, i) : 0;
      types[static_cast<size_t>(a - 1)] = iup2crm(S.atmnamn(a, i), rt, warned);
    }
    radius.assign(static_cast<size_t>(natm), 0.0f);
    area.assign(static_cast<size_t>(natm), 0.0f);
    records.assign(static_cast<size_t>(N_ACCESSIBILITY_VALUES) * static_cast<size_t>(std::max(nres, 0)), 0.0f);
    // Copies of `probe` and `step` are passed. This keeps the caller's values out of any change
    // made by `compute_psa`.
    float p = probe, st = step;
    StructureView entry = aligned_entry(std::as_const(S), A, i);
    entry.irestyp = column(A.irestypn, i);
    compute_psa(acctype, p, st, entry, types, type_radii, radius, area, records);
    for (int j = 1; j <= nres; ++j)
      S.acc(j, i) = records[static_cast<size_t>(c - 1) + static_cast<size_t>(N_ACCESSIBILITY_VALUES) * (j - 1)];
  }
}

void getdata_neighbours(int n, float cutoff, int side, int capacity) {
  AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  const int ne = entries_in_reach(n);
  // The number of neighbours kept per residue is limited to between 1 and the first extent of
  // `ineigh`, so the copy below never writes past it.
  const int cap = std::clamp(capacity, 1, S.ineigh.extent(1));
  std::vector<int> counts, lists;
  for (int i = 1; i <= ne; ++i) {
    if (!wanted(KIND_NEIGHBOURS, i)) continue;
    getdata_memorise(KIND_NEIGHBOURS, i, true);
    const int nres = A.nresn(i);
    counts.assign(static_cast<size_t>(std::max(nres, 0)), 0);
    lists.assign(static_cast<size_t>(cap) * counts.size(), 0);
    neighs(column(S.xn, i), column(S.yn, i), column(S.zn, i), nres, S.natmn(i), column(S.iatmr1n, i),
           column(S.atmnamn, i), cutoff, counts, lists, cap, side);
    for (int j = 1; j <= nres; ++j) {
      S.neigh(j, i) = counts[static_cast<size_t>(j - 1)];
      for (int k = 1; k <= cap; ++k)
        S.ineigh(k, j, i) = lists[static_cast<size_t>(k - 1) + static_cast<size_t>(cap) * (j - 1)];
    }
  }
}

void getdata_dihedrals(int n, int ntypes, const DihedralLibraryAtoms& lib) {
  AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  const int ne = entries_in_reach(n);
  // The angle table's leading dimension is the residue extent of `dih`, and the number of types
  // asked for is limited to its second extent.
  const int ld = S.dih.extent(1), nt = std::min(ntypes, S.dih.extent(2));
  for (int i = 1; i <= ne; ++i) {
    if (!wanted(KIND_DIHEDRALS, i)) continue;
    getdata_memorise(KIND_DIHEDRALS, i, true);
    // The span covers the entry's whole residue-by-type slice of `dih`, starting at its first
    // element.
    const std::span<float> angles(&S.dih(1, 1, i), static_cast<size_t>(ld) * static_cast<size_t>(S.dih.extent(2)));
    // Angles are computed without folding, in degrees, and with the branched choice.
    compute_dihedrals(aligned_entry(std::as_const(S), A, i), 0, 1, 1, nt, angles, ld, lib);
  }
}

void getdata_sstruc(int n, const SstrucLibrary& lib, int strand_code) {
  AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  const int ne = entries_in_reach(n);
  std::vector<int> pos;
  std::vector<float> scores;
  for (int i = 1; i <= ne; ++i) {
    if (!wanted(KIND_SSTRUC, i)) continue;
    getdata_memorise(KIND_SSTRUC, i, true);
    const int nres = A.nresn(i);
    // At least one slot is kept, so an entry with no residues still passes non-empty arrays. The
    // same size is passed below as the score capacity.
    pos.assign(static_cast<size_t>(std::max(nres, 1)), 0);
    // Scores are scratch space, sized N_SS_SCORES per position per library entry. Only the codes
    // are kept, in `isstruc`.
    scores.assign(static_cast<size_t>(N_SS_SCORES) * pos.size() * static_cast<size_t>(std::max(lib.nentries, 1)),
                  0.0f);
    compute_sstruc(aligned_entry(std::as_const(S), A, i), lib, column(S.isstruc, i), scores,
                   static_cast<int>(pos.size()), strand_code, pos);
  }
}

void getdata_curvature(int n) {
  AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  const int ne = entries_in_reach(n);
  for (int i = 1; i <= ne; ++i) {
    if (!wanted(KIND_CURVATURE, i)) continue;
    getdata_memorise(KIND_CURVATURE, i, true);
    compute_curvature(column(S.curvn, i), A.nresn(i), column(S.xn, i), column(S.yn, i), column(S.zn, i),
                      column(S.iatmr1n, i), column(S.atmnamn, i), S.natmn(i));
  }
}

std::vector<char> entry_chain_breaks(int e) {
  const AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  // The test `e > entries_in_reach(e)` rejects an entry beyond any group's bounds. An entry that
  // was not accepted also gives an empty result.
  if (e < 1 || e > entries_in_reach(e) || !S.accepts(e)) return {};
  // Both counts are limited to the array extents, so a stored count larger than the arrays is
  // never read past.
  const int nres = std::min(A.nresn(e), S.iatmr1n.extent(1));
  const int natm = std::min(S.natmn(e), S.xn.extent(1));
  if (nres < 1 || natm < 1) return {};
  const std::span<const std::string> names(S.atmnamn.column(e), static_cast<size_t>(natm));
  const std::span<const int> first(S.iatmr1n.column(e), static_cast<size_t>(nres));
  // There are nres + 1 elements, so element j can mark the break after residue j. Elements 0 and
  // nres stay 0.
  std::vector<char> breaks(static_cast<size_t>(nres) + 1, 0);
  // `c` holds the C atom of the current residue and is moved forward at the end of each step. Each
  // C index is therefore looked up only once.
  int c = atom_index_in_residue("C", 1, names, first, nres, natm);
  for (int j = 1; j < nres; ++j) {
    const int n = atom_index_in_residue("N", j + 1, names, first, nres, natm);
    // The distance is measured only when both atoms exist. For example, C of residue 5 at 3.1 A
    // from N of residue 6 sets element 5.
    if (c > 0 && n > 0 &&
        point_distance(S.xn(c, e), S.yn(c, e), S.zn(c, e), S.xn(n, e), S.yn(n, e), S.zn(n, e)) > PEPTIDE_BREAK_DISTANCE)
      breaks[static_cast<size_t>(j)] = 1;
    c = atom_index_in_residue("C", j + 1, names, first, nres, natm);
  }
  return breaks;
}

std::vector<TemplateGap> target_template_gaps(int target, std::span<const int> templates, float limit) {
  const AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  std::vector<TemplateGap> gaps;
  const int nres = target >= 1 ? A.nresn(target) : 0;
  // A target with no residues, or an empty template list, gives no gaps. The last residue has no
  // successor to check.
  for (int i = 1; i <= nres - 1 && !templates.empty(); ++i) {
    // `invaln` gives each target residue its alignment position. Residues that are not aligned are
    // skipped.
    const int a = A.invaln(i, target), a2 = A.invaln(i + 1, target);
    if (a < 1 || a2 < 1) continue;
    for (const int t : templates) {
      // `ialn` gives the template residue at each position. The pair counts only when both
      // positions hold a residue and both residues have a CA atom in `idsta1`.
      const int r1 = A.ialn(a, t), r2 = A.ialn(a2, t);
      if (r1 <= 0 || r2 <= 0) continue;
      const int c1 = S.idsta1(r1, t), c2 = S.idsta1(r2, t);
      if (c1 <= 0 || c2 <= 0) continue;
      const float d = point_distance(S.xn(c1, t), S.yn(c1, t), S.zn(c1, t), S.xn(c2, t), S.yn(c2, t), S.zn(c2, t));
      // A distance strictly greater than the limit is a gap. Gaps are recorded in target-residue
      // order, then in template order.
      if (d > limit) gaps.push_back({a, a2, t, r1, r2, d});
    }
  }
  return gaps;
}

int getdata(std::span<const int> kinds, int n, int& naln, const GetdataSettings& s, int& total) {
  // Kinds are numbered from 1. An element past the end of `kinds` counts as not asked for.
  auto asked = [&](int k) { return static_cast<size_t>(k) <= kinds.size() && kinds[static_cast<size_t>(k - 1)] != 0; };
  // Atoms are loaded first, since each feature loader works only on entries that the atom loader
  // accepted.
  if (asked(1))
    rdabrk(s.unit, s.severity, s.alignment_empty, naln, n, s.codes, s.dirs, s.water, s.hetero, s.hydrogen,
           MAX_ENTRY_SEGMENTS, {s.atom_files, {}});
  if (asked(3)) mkapsa(s.acctype, n, s.probe, s.step, s.type_radii, s.acc_column, s.acc_count);
  // The neighbour lists use the default capacity, N_NEIGHBOURS.
  if (asked(4)) getdata_neighbours(n, s.cutoff, s.side);
  if (asked(13)) getdata_dihedrals(n, s.ntypes, s.dihedral_atoms);
  const int ne = entries_in_reach(n);
  int count = 0;
  // Every entry 1..n is reported. Entries beyond the groups' reach are reported as not loaded,
  // together with those that were rejected.
  for (int i = 1; i <= n; ++i) {
    const std::string_view code =
        static_cast<size_t>(i) <= s.codes.size() ? trim(s.codes[static_cast<size_t>(i - 1)]) : std::string_view();
    if (i <= ne && aligned_structures.accepts(i)) {
      ++count;
      wrtmsg(643, "getdata", Msg().S(1, code));
    } else {
      wrtmsg(288, "getdata", Msg().S(1, code));
    }
  }
  wrtmsg(289, "getdata", Msg().I(1, n).I(2, count));
  total += count;
  return count;
}

}  // namespace trv
