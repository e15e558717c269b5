// The structure description report.
#include "data/allocators.h"
#include "topology/describe.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "alignment/alignment_core.h"
#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "data/residue_types.h"
#include "data/stats.h"
#include "shell/formatter.h"
#include "shell/numbers.h"
#include "shell/strings.h"
#include "structure/getdata.h"
#include "topology/disulfides.h"

namespace trv {

namespace {

// Every section of the report is written to unit 6, the log.
constexpr int LOG = 6;
constexpr float SG_CUTOFF = 2.5f;
// The omega section lists an angle only when |180 - |w|| exceeds this value. For example, w = -150
// gives 30, which is not listed, and w = 140 gives 40, which is listed.
constexpr float OMEGA_DEVIATION = 30.0f;
// Two consecutive CA atoms more than this many angstroms apart are reported as a chain break.
constexpr float BREAK_DISTANCE = 5.0f;
// The number of residues printed on each side of the residue before a break.
constexpr int BREAK_WINDOW = 3;

using sv = std::string_view;

// Returns n one-letter fields. The 999A1 repeat in the header formats prints them as a rule of n
// dashes.
std::vector<std::string> dashes(int n) { return std::vector<std::string>(static_cast<size_t>(n), "-"); }

// Gives column j as a span of at most the column's extent, so reads never run into the next
// column. A negative n gives an empty span.
template <class T>
std::span<const T> column_span(const Array2<T>& a, int j, int n) {
  return std::span<const T>(a.column(j), static_cast<size_t>(std::clamp(n, 0, a.extent(1))));
}

// Writes the disulfide, omega and chain-break sections of structure entry e. ca and sg hold, per
// residue, the 1-based index of its CA or SG atom, or 0 when it has none.
void structure_sections(int e, const std::vector<int>& ca, const std::vector<int>& sg) {
  const AlignmentData& A = alignment_data;
  const AlignedStructures& S = aligned_structures;
  const int nres = A.nresn(e), natm = S.natmn(e);
  auto resnum = [&](int r) -> const std::string& { return S.resnumn(r, e); };
  auto resnam = [&](int r) -> const std::string& { return S.resnamn(r, e); };

  const float cutoff = SG_CUTOFF;
  fmt_write(LOG, "(//a,f4.2,a/)", {It(sv(">> CYS--CYS disulfides [defined by SG-SG < ")), It(cutoff), It(sv("A]: "))});
  const std::vector<std::string> line63 = dashes(63);
  fmt_write(LOG, "(10X, A3, A5, A5, 1X, A4, 3X, A5, A5, 1X, A4, 3X, A5, 1X, A4, 4X, A5, 1X, A4, /, 10X, 999A1)",
            {It(sv("#")), It(sv("IR1")), It(sv("NUM1")), It(sv("RES1")), It(sv("IR2")), It(sv("NUM2")), It(sv("RES2")),
             It(sv("IA1")), It(sv("ATM1")), It(sv("IA2")), It(sv("ATM2")), It(std::span<const std::string>(line63))});
  // fndss returns the pairs ordered by i and then j, capped at MSS pairs. k numbers them from 1.
  const auto pairs = fndss(MSS, nres, natm, sg, column_span(S.xn, e, natm), column_span(S.yn, e, natm),
                           column_span(S.zn, e, natm), cutoff);
  int k = 0;
  for (const auto& p : pairs) {
    ++k;
    // i and j are residue numbers, and a and b are their SG atoms. fndss returns only pairs whose
    // SG atoms are both positive.
    const int i = p[0], j = p[1], a = sg[static_cast<size_t>(i - 1)], b = sg[static_cast<size_t>(j - 1)];
    fmt_write(LOG, "(10X, I3, I5, A5, 1X, A4, ' -- ', I5, A5, 1X, A3, 3X, I5, 1X, A4, ' -- ', I5, 1X, A4)",
              {It(k), It(i), It(resnum(i)), It(resnam(i)), It(j), It(resnum(j)), It(resnam(j)), It(a),
               It(S.atmnamn(a, e)), It(b), It(S.atmnamn(b, e))});
  }

  const float deviation = OMEGA_DEVIATION;
  fmt_write(LOG, "(///a,f8.3/)", {It(sv(">> Omega deviations from 180 larger than [degrees]: ")), It(deviation)});
  const std::vector<std::string> line39 = dashes(39);
  fmt_write(LOG, "(10x,a9,1x,a4,4x,a11,2x,a8/10x,999a1)",
            {It(sv("RES-RES")), It(sv("#")), It(sv("PDBNO-PDBNO")), It(sv("OMEGA")),
             It(std::span<const std::string>(line39))});
  // An undefined angle is never listed.
  auto outlier = [&](float w) { return is_defined_real(w) && std::fabs(180.0f - std::fabs(w)) > deviation; };
  // Residue r's angle is shown next to its successor r+1. The last residue has no successor, so it
  // gets its own line after the loop.
  for (int r = 1; r <= nres - 1; ++r) {
    const float w = S.dih(r, 4, e);
    if (!outlier(w)) continue;
    fmt_write(LOG, "(10x,a4,a1,a4,1x,i5,4x,a5,a1,a5,1x,f8.1)",
              {It(resnam(r)), It(sv("-")), It(resnam(r + 1)), It(r), It(resnum(r)), It(sv("-")), It(resnum(r + 1)),
               It(w)});
  }
  if (nres >= 1 && outlier(S.dih(nres, 4, e)))
    fmt_write(LOG, "(a4, 2x, i4, 1x, f8.1)", {It(resnam(nres)), It(nres), It(S.dih(nres, 4, e))});

  const float break_distance = BREAK_DISTANCE;
  fmt_write(LOG, "(///a,f8.2/)", {It(sv(">> Chain breaks [A]: ")), It(break_distance)});
  // Each residue with a CA is measured against the next residue that has one. A run of residues
  // without CA therefore does not hide a break; the distance is measured across the run.
  for (int r = 1; r <= nres - 1; ++r) {
    const int a = ca[static_cast<size_t>(r - 1)];
    if (a <= 0 || a > natm) continue;
    int next = 0;
    for (int q = r + 1; q <= nres && next == 0; ++q) {
      const int b = ca[static_cast<size_t>(q - 1)];
      if (b > 0 && b <= natm) next = q;
    }
    if (next == 0) continue;
    const int b = ca[static_cast<size_t>(next - 1)];
    const float d = point_distance(S.xn(a, e), S.yn(a, e), S.zn(a, e), S.xn(b, e), S.yn(b, e), S.zn(b, e));
    // Because the comparison is negated, a NaN distance is also passed over.
    if (!(d > break_distance)) continue;
    fmt_write(LOG, "(/10x, a,f8.2)", {It(sv("Break [A]: ")), It(d)});
    // The window is r-3..r+3, clipped to 1..nres. For example, r = 2 prints residues 1..5. A '<'
    // marks r and the residue it was measured against.
    for (int m = std::max(1, r - BREAK_WINDOW); m <= std::min(r + BREAK_WINDOW, nres); ++m)
      fmt_write(LOG, "(10x, i5, 2x, a4, 2x, a5, 1x, a1)",
                {It(m), It(resnam(m)), It(resnum(m)), It(sv(m == r || m == next ? "<" : " "))});
  }
}

}  // namespace

void describe(AlignmentSlot& slot, const DescribeSettings& s) {
  use_structure_data(0);
  // While no alignment is current, the entries are those of the code list.
  if (s.header_reset) slot.nseq = static_cast<int>(s.codes.size());
  init_alignment_entries(s.header_reset, slot);
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  // Caps the entry count to the slot and to both per-entry arrays, so the indexing below stays in
  // range.
  const int n = std::min({slot.nseq, A.nresn.extent(), S.natmn.extent()});
  const std::vector<std::string> fields = strvals_of(slot.atom_files, n);
  rdabrk(11, 1, s.header_reset, A.naln, n, s.codes, s.dirs, s.water, s.hetero, s.hydrogen, MAX_ENTRY_SEGMENTS,
         {fields, {}});
  // Loads the dihedral angles before the loop; structure_sections reads its omega values from
  // column 4 of S.dih.
  getdata_dihedrals(n, 9, library_dihedral_atoms());
  const int cys = residue_type_library.cysteine_type;
  for (int e = 1; e <= n; ++e) {
    const bool structure = S.accepts(e);
    const int nres = A.nresn(e);
    // For sequence entries, ca and sg stay all zero; those entries never reach structure_sections.
    std::vector<int> ca(static_cast<size_t>(std::max(nres, 0)), 0), sg(ca.size(), 0);
    if (structure) {
      const int natm = S.natmn(e);
      const auto names = column_span(S.atmnamn, e, natm);
      const auto first = column_span(S.iatmr1n, e, nres);
      fndatmi(nres, natm, names, first, "CA", ca);
      fndatmi(nres, natm, names, first, "SG", sg);
    }
    const std::string code(strip(list_value(slot.codes, e)));
    if (structure) {
      const std::string file(strip(A.atmfull(e)));
      fmt_write(LOG, "(///2(a,i4,1x,a/)/)",
                {It(sv("Characterization of structure: ")), It(e), It(code), It(sv("Atom file                    : ")),
                 It(e), It(file)});
    } else {
      fmt_write(LOG, "(///(a,i4,1x,a/)/)", {It(sv("Characterization of sequence : ")), It(e), It(code)});
    }
    fmt_write(LOG, "(//a/)", {It(sv(">> Positions of CYS residues: "))});
    const std::vector<std::string> line20 = dashes(20);
    fmt_write(LOG, "(10x, 1x,a5,3x,a6,1x,a4/10x, 999a1)",
              {It(sv("#")), It(sv("RESPDB")), It(sv("RES")), It(std::span<const std::string>(line20))});
    for (int r = 1; r <= nres; ++r) {
      // When the library defines no cysteine type, cys is 0 and no residue is listed. Without this
      // check, residues of type 0 would match.
      if (A.irestypn(r, e) != cys || cys == 0) continue;
      if (structure) {
        fmt_write(LOG, "(10x, 1x,i5,5x,a5,1x,a4)", {It(r), It(S.resnumn(r, e)), It(S.resnamn(r, e))});
      } else {
        const std::string letter(1, A.ccaln(r, e));
        fmt_write(LOG, "(10x, 1x,i5,4x,a5,2x,a1)", {It(r), It(sv(" ")), It(letter)});
      }
    }
    int positive = 0, negative = 0;
    // Counts letters across the entry's whole alignment row. Gap characters count as neither
    // positive nor negative.
    for (int p = 1; p <= std::min(A.naln, A.caln.extent(1)); ++p) {
      const char c = A.caln(p, e);
      positive += (c == 'K' || c == 'R') ? 1 : 0;
      negative += (c == 'D' || c == 'E') ? 1 : 0;
    }
    // Each K or R counts +1 and each D or E counts -1. For example, 3 K/R and 5 D/E give a total
    // of -2.
    const int total = positive - negative;
    fmt_write(LOG, "(//a/)", {It(sv(">> Charges: "))});
    fmt_write(LOG, "(3(10x, a,i5/))",
              {It(sv("Number of ASP & GLU residues : ")), It(negative), It(sv("Number of LYS & ARG residues : ")),
               It(positive), It(sv("Total charge                 : ")), It(total)});
    if (structure) structure_sections(e, ca, sg);
  }
  fmt_write(LOG, "(/)", {});
}

}  // namespace trv
