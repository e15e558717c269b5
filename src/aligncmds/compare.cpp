/*
 * Runs the structure comparison over the entries of the current alignment, reading and writing the
 * shared alignment_data and aligned_structures. Structures are loaded first. Dihedrals, distance
 * atoms, folded angles and classes are derived next, because every later step reads them. A first
 * pass superposes each entry on entry 1 and sums distance-atom coordinates per position into
 * PositionData. A second pass superposes each pair i < j, fills matrices whose upper triangle
 * holds an RMS and whose lower triangle holds its count, and fills the class substitution tables;
 * the log tables, matrix files, plot files and residue-by-residue table are written from these
 * results last.
 */
#include "aligncmds/compare.h"
#include "data/allocators.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "aligncmds/structure_alignment.h"
#include "alignment/alignment_core.h"
#include "alignment/block_routines.h"
#include "alignment/matrix_files.h"
#include "data/atom_lookups.h"
#include "data/geometry.h"
#include "data/residue_types.h"
#include "data/scalars.h"
#include "data/stats.h"
#include "data/superpose.h"
#include "libfiles/mainchain.h"
#include "libfiles/resdih.h"
#include "shell/alloc.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "structure/dihedral_classes.h"
#include "structure/dihedrals.h"
#include "structure/getdata.h"

namespace trv {

namespace {

// Routine name given to every message and allocation of the command.
constexpr std::string_view R = "compare";
// Letters of dihedral classes 1 to 4; a class outside 1..4 prints as '-' in the detailed table and
// as '?' in the substitution-table labels.
constexpr std::string_view DIGITS = "1234";
// Caps the dihedral types of the detailed table at nine, the number of three-letter class columns
// its heading prints after MNC.
constexpr int DETAIL_TYPES = 9;  // dihedral columns of the detailed table

// Converts counts and indices to size_t for vector indexing; callers subtract 1 first for 1-based
// positions.
size_t sz(int i) { return static_cast<size_t>(i); }
// Strips blanks from both ends of file names and option words before they are printed.
std::string_view bare(std::string_view s) { return trim(lstrip(s)); }

// The per-position work of one command (0-based by position - 1).
struct PositionData {
  std::vector<int> count;             // entries with a distance atom at the position
  std::vector<double> ax, ay, az;     // their coordinate sums, then the average
  std::vector<double> var;            // variability
  std::vector<double> a, b;           // pair sums of the mean distances and distance RMS
  std::vector<float> table;           // L x n position-comparison table
  // Zeroes every array for L positions. table is column-major with one column of L values per
  // entry, so position p of entry k sits at (p-1) + L*(k-1); at least one column is kept even for
  // n = 0.
  void size(int L, int n) {
    count.assign(sz(L), 0);
    ax.assign(sz(L), 0.0);
    ay.assign(sz(L), 0.0);
    az.assign(sz(L), 0.0);
    var.assign(sz(L), 0.0);
    a.assign(sz(L), 0.0);
    b.assign(sz(L), 0.0);
    table.assign(sz(L) * sz(std::max(n, 1)), 0.0f);
  }
};

// Allocates a 1..n square matrix filled with zero, with n raised to 1 so the bounds never become
// empty.
void square(Array2<float>& m, int n, std::string_view what) { realloc2(m, 1, std::max(n, 1), 1, std::max(n, 1), 0, R, what); }
void square(Array2<int>& m, int n, std::string_view what) { realloc2(m, 1, std::max(n, 1), 1, std::max(n, 1), 0, R, what); }

// Folds the angles of type t of residue type `restyp` (degrees): a defined
// negative angle gets 180 added.
void fold_angles(int nres, int e, int t, int restyp) {
  AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  // Angle types beyond the third extent of dih have no storage, so nothing is folded.
  if (t > S.dih.extent(2)) return;
  for (int r = 1; r <= nres; ++r) {
    if (A.irestypn(r, e) != restyp) continue;
    float& v = S.dih(r, t, e);
    // Undefined angles are left alone; for example -30.0 becomes 150.0 and 45.0 stays.
    if (is_defined_real(v) && v < 0.0f) v += 180.0f;
  }
}

// One superposition of entry j onto entry i through the shared routine.
struct PairResult {
  // The RMS within the cut-offs and the number of atoms or distances that entered it, copied from
  // FitResult.
  float rms_cut = 0, drms_cut = 0;
  int n_rms = 0, n_drms = 0;
};
// Entry i is the reference view and j the moved entry, matched position by position through their
// alignment columns. mask selects atoms by index within the reference entry, so it is built from
// entry i; mean_dist and drms_pos receive one value per alignment position.
PairResult superpose_entries(int fit, int i, int j, int L, const std::vector<unsigned char>& mask, float pair_cut,
                             float diff_cut, float near_cut, float* mean_dist, float* drms_pos) {
  AlignedStructures& S = aligned_structures;
  const AlignmentData& A = alignment_data;
  FitResult f;
  superpose_aligned_structures(fit, aligned_entry(S, A, i).view(), aligned_entry(S, A, j),
                               AlignedResidues{A.ialn.column(i), A.ialn.column(j), L}, mask.data(),
                               SuperposeCriteria{0, pair_cut, diff_cut, near_cut, std::string(4, ' '), 0.0f}, f,
                               mean_dist, drms_pos);
  PairResult p;
  p.rms_cut = f.rms_cut;
  p.drms_cut = f.drms_cut;
  p.n_rms = f.n_rms_cut;
  p.n_drms = f.n_drms_cut;
  return p;
}

// The atoms of entry e whose names FIT_ATOMS holds as a whole word (exact
// case), or all of them when `all` is set.
void fit_mask(int e, std::string_view fit_atoms, bool all, std::vector<unsigned char>& mask) {
  const AlignedStructures& S = aligned_structures;
  const int natm = S.natmn(e);
  // At least one element is kept so mask.data() has storage even for an entry with no atoms; atom
  // a maps to mask[a-1].
  mask.assign(sz(std::max(natm, 1)), 0);
  for (int a = 1; a <= natm; ++a)
    mask[sz(a - 1)] = (all || find_word(fit_atoms, strip(S.atmnamn(a, e))) > 0) ? 1 : 0;
}

// Each of the four files is written only when open_output returns 0 for it, and every one but
// dihs.qplt lists only positions where more than one entry has a distance atom.
void write_plot_files(const CompareOptions& o, int L, int n, int ndt, const PositionData& d) {
  const AlignmentData& A = alignment_data;
  const AlignedStructures& S = aligned_structures;
  auto open = [&](std::string_view name) {
    std::string file(name);
    addpath(strip(o.output_directory), file);
    return open_output(o.file_unit, file) == 0;
  };
  if (open("posdif.qplt")) {
    for (int p = 1; p <= L; ++p)
      if (d.count[sz(p - 1)] > 1)
        fmt_write(o.file_unit, "(i4,1x,f7.3)",
                  {It(p), It(pick_by_flag(static_cast<float>(d.var[sz(p - 1)]), static_cast<float>(d.a[sz(p - 1)]),
                                          o.variability_mode))});
    close_output(o.file_unit);
  }
  if (open("dpsdif.qplt")) {
    for (int p = 1; p <= L; ++p)
      if (d.count[sz(p - 1)] > 1) fmt_write(o.file_unit, "(i4,1x,f7.3)", {It(p), It(static_cast<float>(d.b[sz(p - 1)]))});
    close_output(o.file_unit);
  }
  if (open("poscmp.qplt")) {
    std::vector<float> row(sz(n));
    for (int p = 1; p <= L; ++p) {
      if (d.count[sz(p - 1)] <= 1) continue;
      // Reads entry k's column of the column-major table; undefined values print as 0.0.
      for (int k = 1; k <= n; ++k) row[sz(k - 1)] = defined_or_default(d.table[sz(p - 1) + sz(L) * sz(k - 1)]);
      fmt_write(o.file_unit, "(i4,1x,999f7.3)", {It(p), It(std::span<const float>(row))});
    }
    close_output(o.file_unit);
  }
  if (open("dihs.qplt")) {
    // The last two entries; a single entry has no pair and no line.
    if (n >= 2) {
      const int e1 = n - 1, e2 = n;
      std::vector<float> row(sz(2 * ndt));
      for (int p = 1; p <= L; ++p) {
        const int r1 = A.ialn(p, e1), r2 = A.ialn(p, e2);
        // A position gapped in both entries is skipped; a gap in one of them prints zeros for all
        // its angles.
        if (r1 <= 0 && r2 <= 0) continue;
        for (int t = 1; t <= ndt; ++t) {
          row[sz(t - 1)] = r1 > 0 ? defined_or_default(S.dih(r1, t, e1)) : 0.0f;
          row[sz(ndt + t - 1)] = r2 > 0 ? defined_or_default(S.dih(r2, t, e2)) : 0.0f;
        }
        fmt_write(o.file_unit, "(i4, 999f7.1)", {It(p), It(std::span<const float>(row))});
      }
    }
    close_output(o.file_unit);
  }
}

// Prints the last three entries, or entries 1 and 2 when there are two; for n = 5, first = 3 and
// entries 3, 4 and 5 are shown. A single entry gets only the headings.
void write_detailed_table(const CompareOptions& o, const AlignmentSlot& s, int L, int n, int ndt,
                          std::string_view class_letters) {
  const int LOG = o.log_unit;
  const AlignmentData& A = alignment_data;
  const AlignedStructures& S = aligned_structures;
  fmt_write(LOG, "(/// a //)", {It(std::string_view(">> Detailed comparison:"))});
  const int first = n >= 3 ? n - 2 : 1;
  for (int e = first; e <= n; ++e)
    fmt_write(LOG, "(7x,a,i3,1x,a)", {It(std::string_view("Structure :")), It(e), It(bare(A.atmfull(e)))});
  fmt_write(LOG, "(5(a/))",
            {It(std::string_view("       ALN      ... alignment position")),
             It(std::string_view("       RESID... ... residue numbers 1/2/3")),
             It(std::string_view("       AAA      ... amino acid types 1/2/3")),
             It(std::string_view("       MNC      ... mainchain classes 1/2/3")),
             It(std::string_view("       ALP...   ... dihedral angle classes (alpha,phi,psi,...)"))});
  const std::string_view heads[13] = {"ALN", "RESIDUE_NUMBERS", "AAA", "MNC", "ALP", "PHI", "PSI",
                                      "OMG", "CH1", "CH2",             "CH3", "CH4", "CH5"};
  std::vector<std::string> h(std::begin(heads), std::end(heads));
  fmt_write(LOG, "(a3,1x,a15,1x,a3,1x,a3,1x,9(a3,1x)/a)",
            {It(std::span<const std::string>(h)), It(std::string(63, '-'))});
  const int m = n - first + 1;
  if (m < 2) return;
  (void)s;
  // At most DETAIL_TYPES class columns, so the heading's nine columns are never exceeded.
  const int nt = std::min(ndt, DETAIL_TYPES);
  std::vector<std::string> num(sz(m)), groups;
  std::vector<AlignedCell> cells(sz(m));
  for (int p = 1; p <= L; ++p) {
    for (int k = 0; k < m; ++k) {
      format_aligned_row(p, first + k, cells[sz(k)], DIGITS, class_letters, A.ialn, S.resnumn, S.imnchw, A.ccaln,
                         nt, S.idihc);
      num[sz(k)] = cells[sz(k)].resnum;
    }
    // Groups are ordered by column, then by entry: all letters, all main-chain classes, then for
    // each dihedral type one digit per entry, matching the repeated 3a1 or 2a1 edit descriptors.
    groups.clear();
    for (int k = 0; k < m; ++k) groups.emplace_back(1, cells[sz(k)].letter);
    for (int k = 0; k < m; ++k) groups.emplace_back(1, cells[sz(k)].mainchain);
    for (int t = 0; t < nt; ++t)
      for (int k = 0; k < m; ++k) groups.emplace_back(1, cells[sz(k)].digits[sz(t)]);
    // Three entries use the 3a5 layout and two the 2a5 layout; m is never above 3, since first is
    // at most two below n.
    if (m == 3)
      fmt_write(LOG, "(i3,1x,3a5,11(1x,3a1))",
                {It(p), It(std::span<const std::string>(num)), It(std::span<const std::string>(groups))});
    else
      fmt_write(LOG, "(i3,6x,2a5,11(2x,2a1))",
                {It(p), It(std::span<const std::string>(num)), It(std::span<const std::string>(groups))});
  }
}

}  // namespace

float defined_or_default(float value) { return is_undefined_real(value) ? 0.0f : value; }

float pick_by_flag(float a, float b, int mode) { return mode == 1 ? a : b; }

int format_aligned_row(int p, int e, AlignedCell& cell, std::string_view digit_letters,
                       std::string_view class_letters, const Array2<int>& ialn, const Array2<std::string>& resnumn,
                       const Array2<int>& imnchw, const Array2<char>& ccaln, int ntypes, const Array3<int>& idihc) {
  const int r = ialn(p, e);
  // Dashes are set before the gap test so gapped rows also carry one dash per type.
  cell.digits.assign(sz(std::max(ntypes, 0)), '-');
  if (r <= 0) {
    cell.resnum = " ----";
    cell.letter = residue_type_library.gap_letter;
    cell.mainchain = '-';
    return r;
  }
  // Maps a 1-based class number to its letter; zero, negative or too-large classes give '-'.
  auto pick = [](std::string_view s, int k) { return k >= 1 && sz(k) <= s.size() ? s[sz(k - 1)] : '-'; };
  // Residue numbers are fitted to five characters to fill the a5 fields.
  cell.resnum = fixed_len(resnumn(r, e), 5);
  cell.letter = ccaln(r, e);
  cell.mainchain = pick(class_letters, imnchw(r, e));
  for (int t = 1; t <= ntypes; ++t) cell.digits[sz(t - 1)] = pick(digit_letters, idihc(r, t, e));
  return r;
}

void compare(AlignmentSlot& s, int header_reset, const CompareOptions& o) {
  const int LOG = o.log_unit;
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  const ResidueDihedralLibrary& D = residue_dihedral_library;

  // 1. The cut-offs.
  wrtmsg(343, R);
  // The dihedral types used are limited by the library, by MDIHTYP and by the storage of dih
  // alike.
  const int ndt = std::min({D.ndihtyp, MDIHTYP, S.dih.extent(2)});
  // One cut-off for position RMS, one for distance RMS and one per dihedral type.
  const int ncut = ndt + 2;
  if (static_cast<int>(o.cutoffs.size()) != ncut)
    wrtmsg(348, R, Msg().sev(0).I(1, static_cast<int>(o.cutoffs.size())).I(2, ncut));
  std::vector<float> cut(sz(ncut));
  for (int k = 0; k < ncut; ++k)
    cut[sz(k)] = sz(k) < o.cutoffs.size() ? o.cutoffs[sz(k)] : COMPARE_DEFAULT_CUTOFFS[std::min(k, 10)];

  // 2. The entries and their structure data.
  const int n = std::min({s.nseq, A.nresn.extent(), S.natmn.extent()});
  if (n < 1) {
    wrtmsg(336, R, Msg().I(1, n));
    return;
  }
  // Entry setup precedes loading, which fills the structure data that the check below and every
  // later step read.
  init_alignment_entries(header_reset != 0, s);
  {
    StructureAlignOptions load;
    load.unit = o.read_unit;
    load.dirs = o.dirs;
    load.water = o.water;
    load.hetero = o.hetero;
    load.hydrogen = o.hydrogen;
    load_alignment_structures(s, header_reset, load, n);
  }
  // Every entry is compared with every other: one without a structure ends
  // the command before anything is measured.
  for (int e = 1; e <= n; ++e) {
    if (S.accepts(e)) continue;
    const std::string& file = list_value(s.atom_files, e);
    const std::string& name = len_trim(file) > 0 ? file : list_value(s.codes, e);
    wrtmsg(787, R, Msg().I(1, e).S(1, bare(name)).S(2, "no structure loaded"));
    return;
  }
  // Positions are limited by the first extent of ialn.
  const int L = std::min(s.naln, A.ialn.extent(1));
  // Dihedrals are computed only after every entry's atoms are loaded.
  getdata_dihedrals(n, MDIHTYP, library_dihedral_atoms());
  size_entry_pair_tables(n);
  // Fills S.fractglsim from caln over the first L positions for all n entries.
  identity_fraction_matrix(A.caln, L, n, std::span<const int>(&A.nresn(1), sz(n)), S.fractglsim);

  // 3. Distance atoms, folded angles and classes.
  const DihedralClassBins bins = library_class_bins();
  const int ndc = D.nclass_max;
  const int nmc = mainchain_class_maps.nclass;
  const int asp = restyp_from_name4("ASP"), tyr = restyp_from_name4("TYR"), phe = restyp_from_name4("PHE"),
            glu = restyp_from_name4("GLU");
  for (int e = 1; e <= n; ++e) {
    // The residue count is held to the first extent of idsta1 so the spans below stay inside
    // storage.
    const int nres = std::min(A.nresn(e), S.idsta1.extent(1));
    const int natm = S.natmn(e);
    // Fills idsta1 with the atom index of the distance atom in each residue; a value of 0 or less
    // later marks a residue without one.
    fndatmi(nres, natm, std::span<const std::string>(S.atmnamn.column(e), sz(natm)),
            std::span<const int>(S.iatmr1n.column(e), sz(nres)), strip(o.distance_atom),
            std::span<int>(S.idsta1.column(e), sz(nres)));
    // Folding runs before the class assignment, so the classes are taken from the folded angles.
    for (const int t : {asp, tyr, phe}) fold_angles(nres, e, 6, t);
    fold_angles(nres, e, 7, glu);
    const std::span<const int> restyp(A.irestypn.column(e), sz(nres));
    for (int t = 1; t <= ndt; ++t)
      dihedral_classes(nres, std::span<const float>(&S.dih(1, t, e), sz(nres)), restyp, t,
                       std::span<int>(&S.idihc(1, t, e), sz(nres)), true, false, bins, ndc);
    // Main-chain classes come from dihedral types 2 and 3, which the detailed table headings name
    // PHI and PSI.
    mainchain_classes(nres, std::span<const float>(&S.dih(1, 2, e), sz(nres)),
                      std::span<const float>(&S.dih(1, 3, e), sz(nres)), std::span<int>(S.imnchw.column(e), sz(nres)),
                      restyp, mainchain_class_maps.maps, nmc);
  }

  // 4. Blank codes become entry numbers.
  std::vector<std::string> codes(sz(n));
  for (int e = 1; e <= n; ++e) {
    // The number is written into the slot's code list, so it remains after the command; entry 3,
    // for example, is coded "3" after stripping.
    if (len_trim(list_value(s.codes, e)) == 0) set_strval(s.codes, e, fmt_string("(i7)", {It(e)}), R);
    codes[sz(e - 1)] = std::string(strip(list_value(s.codes, e)));
  }

  // 5-6. Header and legend.
  fmt_write(LOG, "(////a///(a3,2x,a15,2x,a35)/)",
            {It(std::string_view("COMPARISON OF SEVERAL 3D STRUCTURES:")), It(std::string_view("#")),
             It(std::string_view("ALGNMT CODE    ")), It(std::string_view("ATOM FILE                          "))});
  for (int e = 1; e <= n; ++e)
    fmt_write(LOG, "(i3,2x,a15,2x,a)", {It(e), It(codes[sz(e - 1)]), It(bare(A.atmfull(e)))});
  const std::string_view head = "Variability at a given position is calculated as: ";
  if (o.variability_mode == 1)
    fmt_write(LOG, "(///a/a/a//a)",
              {It(head), It(std::string_view("RMS = sqrt( sum_i (feat_i - aver) )")),
               It(std::string_view("sum runs over all proteins with a residue present.")),
               It(std::string_view("Warning: this measure does not make sense for angles!"))});
  else
    fmt_write(LOG, "(///a/a/a)",
              {It(head),
               It(std::string_view(o.variability_mode == 2 ? "VAR = 1/Nij * sum_ij |feat_i - feat_j|"
                                                           : "VAR = 1/Nij * sum_ij (feat_i - feat_j)")),
               It(std::string_view("sum runs over all pairs of proteins with residues present."))});

  // 7-11. Every entry on entry 1; averages and variability per position.
  PositionData d;
  d.size(L, n);
  std::vector<float> mean_dist(sz(std::max(L, 1))), drms_pos(sz(std::max(L, 1)));
  std::vector<unsigned char> mask;
  // The first pass uses entry 1's atoms for every fit, since entry 1 is the reference throughout.
  fit_mask(1, o.fit_atoms, has_keyword(o.fit_atoms, "ALL"), mask);
  for (int i = 1; i <= n; ++i) {
    // Entry 1 is not superposed, so its column of the position table stays 0.0. The mean distances
    // of entry i go straight into column i, while drms_pos is only scratch here.
    if (i > 1) {
      superpose_entries(o.fit ? 1 : 0, 1, i, L, mask, cut[0], cut[1], o.contact_shell, d.table.data() + sz(L) * sz(i - 1),
                        drms_pos.data());
    }
    for (int p = 1; p <= L; ++p) {
      const int r = A.ialn(p, i);
      // Gaps and residue numbers past the entry's count add nothing to the position.
      if (r <= 0 || r > A.nresn(i)) continue;
      const int a = S.idsta1(r, i);
      if (a <= 0) continue;
      ++d.count[sz(p - 1)];
      d.ax[sz(p - 1)] += S.xn(a, i);
      d.ay[sz(p - 1)] += S.yn(a, i);
      d.az[sz(p - 1)] += S.zn(a, i);
    }
  }
  for (int p = 1; p <= L; ++p) {
    const int c = d.count[sz(p - 1)];
    // A position without any distance atom gets message 349 and keeps zero sums and averages.
    if (c == 0) {
      wrtmsg(349, R, Msg().I(1, L).I(2, p));
      continue;
    }
    d.ax[sz(p - 1)] /= c;
    d.ay[sz(p - 1)] /= c;
    d.az[sz(p - 1)] /= c;
  }
  for (int i = 1; i <= n; ++i)
    for (int p = 1; p <= L; ++p) {
      const int r = A.ialn(p, i);
      if (r <= 0 || r > A.nresn(i)) continue;
      const int a = S.idsta1(r, i);
      if (a <= 0) continue;
      const double dx = S.xn(a, i) - d.ax[sz(p - 1)], dy = S.yn(a, i) - d.ay[sz(p - 1)],
                   dz = S.zn(a, i) - d.az[sz(p - 1)];
      d.var[sz(p - 1)] += dx * dx + dy * dy + dz * dz;
    }
  for (int p = 1; p <= L; ++p) {
    const int c = d.count[sz(p - 1)];
    // The sample standard deviation of the distance atoms around their average. Two atoms 2.0
    // apart each lie 1.0 from the midpoint, so the sum is 2.0; divided by c - 1 = 1, it gives
    // sqrt(2.0) = 1.414. Fewer than two atoms give 0.0.
    d.var[sz(p - 1)] = c < 2 ? 0.0 : std::sqrt(d.var[sz(p - 1)] / (c - 1));
  }

  // 12-18. The pairs.
  Array2<float> rms, drms, work;
  square(rms, n, "rms");
  square(drms, n, "drms");
  std::vector<Array2<float>> dihrms(sz(ndt));
  for (auto& m : dihrms) square(m, n, "dihrms");
  Array2<int> mnc_table, ident;
  // One extra row and column hold the class past the last defined one, labelled 'U' below.
  realloc2(mnc_table, 1, nmc + 1, 1, nmc + 1, 0, R, "mnc_table");
  std::vector<Array2<int>> dih_table(sz(ndt));
  for (auto& m : dih_table) realloc2(m, 1, ndc + 1, 1, ndc + 1, 0, R, "dih_table");
  const bool every = has_keyword(o.fit_atoms, "ALL");
  std::vector<int> list_i(sz(std::max(L, 1))), list_j(list_i.size());
  for (int i = 1; i <= n - 1; ++i) {
    rms(i, i) = drms(i, i) = 0.0f;
    for (auto& m : dihrms) m(i, i) = 0.0f;
    // The mask is rebuilt for each i, since it indexes entry i's atoms.
    fit_mask(i, o.fit_atoms, every, mask);
    for (int j = i + 1; j <= n; ++j) {
      const PairResult pr =
          superpose_entries(0, i, j, L, mask, cut[0], cut[1], o.contact_shell, mean_dist.data(), drms_pos.data());
      rms(i, j) = pr.rms_cut;
      rms(j, i) = static_cast<float>(pr.n_rms);
      drms(i, j) = pr.drms_cut;
      drms(j, i) = static_cast<float>(pr.n_drms);
      for (int p = 1; p <= L; ++p) {
        const int ri = A.ialn(p, i), rj = A.ialn(p, j);
        if (!both_positive(ri, rj)) continue;
        const int ci = S.imnchw(ri, i), cj = S.imnchw(rj, j);
        // Counts the transition from entry i's class to entry j's at positions where both have a
        // residue; classes outside 1..nmc+1 are not counted.
        if (ci >= 1 && ci <= nmc + 1 && cj >= 1 && cj <= nmc + 1) ++mnc_table(ci, cj);
        for (int t = 1; t <= ndt; ++t) {
          const int ki = S.idihc(ri, t, i), kj = S.idihc(rj, t, j);
          if (ki >= 1 && ki <= ndc + 1 && kj >= 1 && kj <= ndc + 1) ++dih_table[sz(t - 1)](ki, kj);
        }
      }
      for (int t = 1; t <= ndt; ++t) {
        int count = 0;
        // Dihedral cut-offs start at index 2, after the position and distance cut-offs, so type t
        // uses cut[t+1]; the count goes to the lower triangle.
        dihrms[sz(t - 1)](i, j) = rms_of_pair_function(&S.dih(1, t, i), &S.dih(1, t, j), A.ialn.column(i),
                                                        A.ialn.column(j), L, count, angle_difference_deg, cut[sz(t + 1)]);
        dihrms[sz(t - 1)](j, i) = static_cast<float>(count);
      }
      // The per-position values of every pair are summed, with undefined ones skipped, for the
      // averages below.
      for (int p = 1; p <= L; ++p) {
        if (is_defined_real(mean_dist[sz(p - 1)])) d.a[sz(p - 1)] += mean_dist[sz(p - 1)];
        if (is_defined_real(drms_pos[sz(p - 1)])) d.b[sz(p - 1)] += drms_pos[sz(p - 1)];
      }
    }
  }
  // The loop above stops at n - 1, so the last diagonal element is set here.
  rms(n, n) = drms(n, n) = 0.0f;
  for (auto& m : dihrms) m(n, n) = 0.0f;
  for (int p = 1; p <= L; ++p) {
    const int c = d.count[sz(p - 1)];
    if (c < 2) {
      d.a[sz(p - 1)] = d.b[sz(p - 1)] = 0.0;
    } else {
      // Sums are divided by the number of pairs among the c entries with a distance atom; c = 3
      // gives 3.0 pairs.
      const double pairs = c * (c - 1) / 2.0;
      d.a[sz(p - 1)] /= pairs;
      d.b[sz(p - 1)] /= pairs;
    }
  }

  // 19-22. The superposition tables and the RMS matrix file.
  fmt_write(LOG, "(///a,l7//2a/3a///a//a,f10.4//a/)",
            {It(std::string_view(">> Least-squares superposition (FIT)           : ")), It(o.fit),
             It(std::string_view("   Atom types for superposition/RMS (FIT_ATOMS): ")), It(bare(o.fit_atoms)),
             It(std::string_view("   Atom type for position average/variability ")),
             It(std::string_view("(DISTANCE_ATOMS[1]): ")), It(bare(o.distance_atom)),
             It(std::string_view("   Position comparison (FIT_ATOMS): ")),
             It(std::string_view("       Cutoff for RMS calculation: ")), It(cut[0]),
             It(std::string_view("       Upper = RMS, Lower = numb equiv positions"))});
  writ4mat(LOG, codes, n, rms);
  const bool want_rms = has_keyword(o.output, "RMS"), want_drms = has_keyword(o.output, "DRMS");
  const std::string matrix_file(bare(o.matrix_file));
  if (want_rms) {
    // With DRMS as well the named file holds the distance RMS; the position
    // RMS goes beside it.
    std::string file = matrix_file;
    // With DRMS also requested, the position RMS goes to the matrix name plus ".rms", and the
    // distance RMS is written to the plain name further down.
    if (want_drms) file += ".rms";
    work = rms;
    writ5mat(o.file_unit, file, codes, n, work);
  }
  fmt_write(LOG, "(///a//a,f10.4//a/)",
            {It(std::string_view("   Distance comparison (FIT_ATOMS): ")),
             It(std::string_view("       Cutoff for rms calculation: ")), It(cut[1]),
             It(std::string_view("       Upper = Distance RMS, Lower = numb equiv distances"))});
  writ4mat(LOG, codes, n, drms);

  // The second half: identity, files, dihedral and class tables, details.
  fmt_write(LOG, "(///a//a//a/)",
            {It(std::string_view(">> Sequence comparison: ")),
             It(std::string_view("       Diag=numb res, Upper=numb equiv res, Lower = % seq ID"))});
  square(ident, n, "ident");
  identity_count_table(A.caln, L, n, ident);
  writi2mat(LOG, codes, n, ident);
  if (want_drms) {
    work = drms;
    writ5mat(o.file_unit, matrix_file, codes, n, work);
  }
  // The plot files need the finished averages and pair sums, so they come after both passes.
  if (o.plot_data) write_plot_files(o, L, n, ndt, d);
  for (int t = 1; t <= ndt; ++t) {
    const std::string name = fixed_len(D.dihtyp_names(t), 4);
    fmt_write(LOG, "(//2a///a,f10.4//3a/)",
              {It(std::string_view(">> Dihedral angle comparison: ")), It(name),
               It(std::string_view("       Cutoff for rms comparison: ")), It(cut[sz(t + 1)]),
               It(std::string_view("       Upper = RMS ")), It(name), It(std::string_view(", Lower = numb of equiv angles"))});
    work = dihrms[sz(t - 1)];
    writ4mat(LOG, codes, n, work);
  }
  // The library's letters are padded or cut to nmc and followed by 'U', so class nmc+1 prints as
  // 'U' here and in the detailed table.
  std::string class_letters(strip(mainchain_class_maps.letters));
  class_letters.resize(sz(nmc), ' ');
  class_letters += 'U';
  std::vector<std::string> mlabels, dlabels;
  for (const char c : class_letters) mlabels.emplace_back(1, c);
  // Labels 1 to 4 are the class digits; any further class is labelled '?'.
  for (int k = 1; k <= ndc + 1; ++k) dlabels.emplace_back(1, k <= 4 ? DIGITS[sz(k - 1)] : '?');
  fmt_write(LOG, "(///a/a/)",
            {It(std::string_view(">> Ramachandran mainchain class substitution")),
             It(std::string_view("   prot 1 --> prot 2; class on vert --> class on horiz"))});
  writimat(LOG, mlabels, nmc + 1, mnc_table, 1);
  for (int t = 1; t <= ndt; ++t) {
    fmt_write(LOG, "(///2a/a/)",
              {It(std::string_view(">> Dihedral class substitution: ")), It(fixed_len(D.dihtyp_names(t), 4)),
               It(std::string_view("   prot 1 --> prot 2; class on vert --> class on horiz"))});
    writimat(LOG, dlabels, ndc + 1, dih_table[sz(t - 1)], 1);
  }
  // The detailed table is written unless the output words contain SHORT.
  if (find_word(o.output, "SHORT") == 0) write_detailed_table(o, s, L, n, ndt, class_letters);
  wrtmsg(344, R);
}

}  // namespace trv
