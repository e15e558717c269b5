/*
 * Measures the memory held by the shared data groups and writes it to the log. Each mem_array,
 * mem_record and mem_list overload returns the bytes of one array, variable record or variable
 * list, or 0 when it is not allocated. At level 2 or above, each also writes one table line to
 * unit 6. mem_allocated does nothing at level 0 or below. Otherwise it writes a header at level 2
 * and above, sums every listed array in a fixed order, and writes the total in bytes, kB and MB.
 * The names passed in are labels for the log only.
 */
#include "data/memory_report.h"

#include <algorithm>
#include <array>

#include "data/groups.h"
#include "shell/formatter.h"
#include "shell/strings.h"

namespace trv {

namespace {

// The element count and the bytes come last, as text of 8 and 9 columns
// (`count_field`).
constexpr std::string_view FORMAT_1D = "(a15,1x,a1,1x,(i4,1x,i7,1x),26x,a,1x,a)";
// Each extra dimension adds 13 columns (i4,1x,i7,1x) and takes 13 from the padding, so in all
// three formats the count and bytes start in the same column.
constexpr std::string_view FORMAT_2D = "(a15,1x,a1,1x,2(i4,1x,i7,1x),13x,a,1x,a)";
constexpr std::string_view FORMAT_3D = "(a15,1x,a1,1x,3(i4,1x,i7,1x),a,1x,a)";

// A 64-bit count right-justified in w columns; a wider one is written whole
// after a blank, as the log's number fields widen.
std::string count_field(int64_t v, size_t w) {
  // count_field(12345, 8) gives three blanks, then 12345. A ten-digit count gives a blank, then
  // all ten digits, so the line grows instead of losing digits.
  const std::string s = std::to_string(v);
  if (s.size() > w) return " " + s;
  return std::string(w - s.size(), ' ') + s;
}

// A 64-bit count right-justified in w columns, asterisks when it does not fit.
std::string right_justified(int64_t v, size_t w) {
  // right_justified(123, 12) gives nine blanks, then 123. A count of thirteen or more digits gives
  // twelve asterisks, as an overflowing i12 field does.
  std::string s = std::to_string(v);
  if (s.size() > w) return std::string(w, '*');
  return std::string(w - s.size(), ' ') + s;
}

// One line: name, type letter, the extents (bounds written as 1 and the
// extent), element count and bytes.
template <int R>
void write_line(std::string_view name, std::string_view letter, const int (&ext)[R], int64_t count, int64_t bytes) {
  const std::string_view nm = strip(name);
  // Every lower bound is written as 1, whatever the array's lo, so the line shows extents rather
  // than the real bounds.
  const int32_t one = 1;
  const std::string c = count_field(count, 8), b = count_field(bytes, 9);
  // Unused dimensions stay 0 and are not passed to the format for R below 3.
  int32_t e[3] = {0, 0, 0};
  for (int d = 0; d < R; ++d) e[d] = ext[d];
  if constexpr (R == 1) {
    fmt_write(6, FORMAT_1D, {It(nm), It(letter), It(one), It(e[0]), It(c), It(b)});
  } else if constexpr (R == 2) {
    fmt_write(6, FORMAT_2D, {It(nm), It(letter), It(one), It(e[0]), It(one), It(e[1]), It(c), It(b)});
  } else {
    fmt_write(6, FORMAT_3D,
              {It(nm), It(letter), It(one), It(e[0]), It(one), It(e[1]), It(one), It(e[2]), It(c), It(b)});
  }
}

template <class T>
constexpr std::string_view type_letter() {
  if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) return "R";
  else if constexpr (std::is_same_v<T, bool>) return "L";
  else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, char> || std::is_same_v<T, ElementSymbol>)
    return "S";
  else return "I";
}

template <class T, int R>
int64_t element_bytes(const Array<T, R>& a) {
  // A string element counts its array's fixed text_len, a bool counts 4 bytes whatever
  // sizeof(bool) is, and any other type counts sizeof(T); an ElementSymbol counts 2.
  if constexpr (std::is_same_v<T, std::string>) return a.text_len;
  else if constexpr (std::is_same_v<T, bool>) return 4;
  else return static_cast<int64_t>(sizeof(T));
}

template <class T, int R>
int64_t array_bytes(const Array<T, R>& a, std::string_view name, int level) {
  if (!a.allocated) return 0;
  int ext[R];
  int64_t count = 1;
  for (int d = 0; d < R; ++d) {
    // Each extent is hi - lo + 1, and count is their product in 64 bits. Example: bounds 1..100 by
    // 0..2 give extents 100 and 3, so count 300, and 1200 bytes for float.
    ext[d] = a.hi[d] - a.lo[d] + 1;
    count *= ext[d];
  }
  const int64_t bytes = count * element_bytes(a);
  // The line is written only at level 2 and above, but the bytes are returned at every level, so
  // the caller's total does not depend on the level.
  if (level >= 2) write_line<R>(name, type_letter<T>(), ext, count, bytes);
  return bytes;
}

template <class V>
int64_t value_bytes() {
  // Each string value counts TOP_STR_LEN bytes; every other value type counts 4.
  if constexpr (std::is_same_v<V, std::string>) return TOP_STR_LEN;
  else return 4;
}

// Bytes of a record's value list (0 when it has none).
template <class V>
int64_t values_bytes(const TopVar<V>& v) {
  // extent() is read only when the value array is allocated; a record without values adds 0 here.
  return v.val.allocated ? static_cast<int64_t>(v.val.extent()) * value_bytes<V>() : 0;
}

template <class V>
int64_t record_bytes(const TopVar<V>& v, std::string_view name, int level) {
  const int64_t vb = values_bytes(v);
  if (level >= 2) {
    const int ext[1] = {v.val.allocated ? v.val.extent() : 0};
    // Logged with letter "s". The count column shows the value bytes, and the bytes column adds
    // the record's 38.
    write_line<1>(name, "s", ext, vb, vb + 38);
  }
  // Every record counts 38 bytes beyond its values, even with none; three int values give 12 + 38
  // = 50.
  return vb + 38;
}

template <class V>
int64_t list_bytes(const VarList<V>& l, std::string_view name, int level) {
  // total starts with 8 bytes for the list itself. largest keeps the biggest record, which is
  // shown in the count column.
  int64_t total = 8, largest = 0;
  int lo2 = 1, hi2 = 1;
  if (l.dat.allocated) {
    for (int n = l.dat.lbound(); n <= l.dat.ubound(); ++n) {
      const TopVar<V>& r = l.dat(n);
      // Records are measured at level 0, so they write no lines of their own; only the list's line
      // below is logged.
      const int64_t b = record_bytes(r, "", 0);
      total += b;
      largest = std::max(largest, b);
      if (r.val.allocated) {
        // lo2 and hi2 start at 1..1 and widen to cover the value bounds of every allocated record;
        // records with values 1..3 and 1..5 give 1..5.
        lo2 = std::min(lo2, r.val.lbound());
        hi2 = std::max(hi2, r.val.ubound());
      }
    }
  }
  if (level >= 2) {
    // An unallocated list is shown with bounds 1..0.
    const int lo1 = l.dat.allocated ? l.dat.lbound() : 1;
    const int hi1 = l.dat.allocated ? l.dat.ubound() : 0;
    const std::string_view nm = strip(name);
    const std::string c = count_field(largest, 8), b = count_field(total, 9);
    const std::string_view letter = "s";
    // Unlike write_line, this line prints the list's actual bounds in both dimensions, not 1 and
    // the extent.
    fmt_write(6, FORMAT_2D, {It(nm), It(letter), It(lo1), It(hi1), It(lo2), It(hi2), It(c), It(b)});
  }
  return total;
}

}  // namespace

// These overloads fix which element types and ranks can be measured; each forwards to array_bytes.
int64_t mem_array(const Array<int, 1>& a, std::string_view name, int level) { return array_bytes(a, name, level); }
int64_t mem_array(const Array<int, 2>& a, std::string_view name, int level) { return array_bytes(a, name, level); }
int64_t mem_array(const Array<int, 3>& a, std::string_view name, int level) { return array_bytes(a, name, level); }
int64_t mem_array(const Array<int8_t, 1>& a, std::string_view name, int level) { return array_bytes(a, name, level); }
int64_t mem_array(const Array<char, 2>& a, std::string_view name, int level) { return array_bytes(a, name, level); }
int64_t mem_array(const Array<float, 1>& a, std::string_view name, int level) { return array_bytes(a, name, level); }
int64_t mem_array(const Array<float, 2>& a, std::string_view name, int level) { return array_bytes(a, name, level); }
int64_t mem_array(const Array<float, 3>& a, std::string_view name, int level) { return array_bytes(a, name, level); }
int64_t mem_array(const Array<bool, 1>& a, std::string_view name, int level) { return array_bytes(a, name, level); }
int64_t mem_array(const Array<bool, 2>& a, std::string_view name, int level) { return array_bytes(a, name, level); }
int64_t mem_array(const Array<bool, 3>& a, std::string_view name, int level) { return array_bytes(a, name, level); }
int64_t mem_array(const Array<std::string, 1>& a, std::string_view name, int level) {
  return array_bytes(a, name, level);
}
int64_t mem_array(const Array<std::string, 2>& a, std::string_view name, int level) {
  return array_bytes(a, name, level);
}
int64_t mem_array(const Array<std::string, 3>& a, std::string_view name, int level) {
  return array_bytes(a, name, level);
}
int64_t mem_array(const Array<ElementSymbol, 1>& a, std::string_view name, int level) {
  return array_bytes(a, name, level);
}
int64_t mem_array(const Array<ElementSymbol, 2>& a, std::string_view name, int level) {
  return array_bytes(a, name, level);
}
// A phantom array keeps only bounds. It is counted, and logged with letter R, at 4 bytes per
// element from its bounds alone.
int64_t mem_array(const PhantomArray<2>& a, std::string_view name, int level) {
  if (!a.allocated) return 0;
  const int ext[2] = {a.hi[0] - a.lo[0] + 1, a.hi[1] - a.lo[1] + 1};
  const int64_t count = static_cast<int64_t>(ext[0]) * ext[1];
  if (level >= 2) write_line<2>(name, "R", ext, count, count * 4);
  return count * 4;
}

// Each record overload forwards to record_bytes, and each list overload to list_bytes.
int64_t mem_record(const StrVar& v, std::string_view name, int level) { return record_bytes(v, name, level); }
int64_t mem_record(const IntVar& v, std::string_view name, int level) { return record_bytes(v, name, level); }
int64_t mem_record(const RealVar& v, std::string_view name, int level) { return record_bytes(v, name, level); }
int64_t mem_record(const LogVar& v, std::string_view name, int level) { return record_bytes(v, name, level); }
int64_t mem_list(const VarList<std::string>& l, std::string_view name, int level) { return list_bytes(l, name, level); }
int64_t mem_list(const VarList<int>& l, std::string_view name, int level) { return list_bytes(l, name, level); }
int64_t mem_list(const VarList<float>& l, std::string_view name, int level) { return list_bytes(l, name, level); }
int64_t mem_list(const VarList<bool>& l, std::string_view name, int level) { return list_bytes(l, name, level); }

void mem_allocated(int level, std::string_view routine) {
  // At level 0 or below, nothing is written and nothing is summed.
  if (level <= 0) return;
  const std::string_view rname = strip(routine);
  if (level >= 2) {
    // A rule of 75 dashes, built once on the first call and reused after that.
    static const std::array<std::string, 75> rule = [] {
      std::array<std::string, 75> r;
      r.fill("-");
      return r;
    }();
    const std::string_view title = "Status of dynamic memory allocation in routine: ";
    const std::string_view head1 = "       Variable T   L1      U1   L2      U2   L3      U3     ";
    const std::string_view head2 = "Size     Bytes";
    // Writes a blank line, the title with the routine name, the two header pieces, and then the
    // rule as 75 one-character items on its own line.
    fmt_write(6, "(/2a/2a/999a1)",
              {It(title), It(rname), It(head1), It(head2), It(std::span<const std::string>(rule), 1)});
  }
  const int lv = level;
  int64_t t = 0;
  // Short aliases of the global groups; they are only passed to the measuring overloads, which
  // take const references.
  auto& D = sequence_db;
  auto& L = alignment_data;
  auto& L2 = alignment2_data;
  auto& S = aligned_structures;
  auto& A = model_atoms;
  auto& M = model_residues;
  auto& A2 = second_model_atoms;
  auto& M2 = second_model_residues;
  auto& G = atom_class_library;
  auto& T = model_topology;
  auto& IC = internal_coordinate_table;
  auto& H = exclusion_hash;
  auto& C = restraint_set;
  auto& AC = atom_type_restraint_set;
  auto& Y = symmetry_definitions;
  auto& SEL = atom_selection_sets;
  // The order of these calls is the order of lines in the log; the total t does not depend on it.
  t += mem_array(D.iseqdb, "iseqdb", lv);
  t += mem_array(D.nseqdb, "nseqdb", lv);
  t += mem_array(D.seqdb, "seqdb", lv);
  t += mem_array(D.resoldb, "resoldb", lv);
  t += mem_array(D.prottypdb, "prottypdb", lv);
  t += mem_record(codep, "codep", lv);
  t += mem_array(L2.ialn2, "ialn2", lv);
  t += mem_array(L2.nresn2, "nresn2", lv);
  t += mem_array(L2.irestypn2, "irestypn2", lv);
  t += mem_array(L2.invaln2, "invaln2", lv);
  t += mem_array(L2.nsegmn2, "nsegmn2", lv);
  t += mem_array(L2.iress1n2, "iress1n2", lv);
  t += mem_array(L2.iress2n2, "iress2n2", lv);
  t += mem_array(L2.resol2, "resol2", lv);
  t += mem_array(L2.rfactr2, "rfactr2", lv);
  t += mem_array(L2.caln2, "caln2", lv);
  t += mem_array(L2.ccaln2, "ccaln2", lv);
  t += mem_array(L2.alnchn2, "alnchn2", lv);
  t += mem_array(L2.prottyp2, "prottyp2", lv);
  t += mem_array(L2.source2, "source2", lv);
  t += mem_array(L2.range2, "range2", lv);
  t += mem_array(L2.name2, "name2", lv);
  t += mem_array(L2.segidn2, "segidn2", lv);
  t += mem_array(L2.codein2, "codein2", lv);
  t += mem_array(G.iattmod, "iattmod", lv);
  t += mem_array(G.iatmgrp, "iatmgrp", lv);
  t += mem_array(G.grpatm, "grpatm", lv);
  t += mem_array(G.attmod, "attmod", lv);
  t += mem_array(L.var, "var", lv);
  t += mem_array(L.pdf, "pdf", lv);
  t += mem_array(H.ientry, "ientry", lv);
  t += mem_array(H.jentry, "jentry", lv);
  t += mem_array(H.nentries, "nentries", lv);
  t += mem_array(IC.iar, "iar", lv);
  t += mem_array(IC.jar, "jar", lv);
  t += mem_array(IC.kar, "kar", lv);
  t += mem_array(IC.lar, "lar", lv);
  t += mem_array(IC.b1ic, "b1ic", lv);
  t += mem_array(IC.b2ic, "b2ic", lv);
  t += mem_array(IC.t1ic, "t1ic", lv);
  t += mem_array(IC.t2ic, "t2ic", lv);
  t += mem_array(IC.pic, "pic", lv);
  t += mem_array(IC.tar, "tar", lv);
  t += mem_array(A.xmin, "xmin", lv);
  t += mem_array(A.ymin, "ymin", lv);
  t += mem_array(A.zmin, "zmin", lv);
  t += mem_array(L.ialn, "ialn", lv);
  t += mem_array(L.nresn, "nresn", lv);
  t += mem_array(L.irestypn, "irestypn", lv);
  t += mem_array(L.invaln, "invaln", lv);
  t += mem_array(L.nsegmn, "nsegmn", lv);
  t += mem_array(L.iress1n, "iress1n", lv);
  t += mem_array(L.iress2n, "iress2n", lv);
  t += mem_array(L.resol, "resol", lv);
  t += mem_array(L.rfactr, "rfactr", lv);
  t += mem_array(L.alnacc, "alnacc", lv);
  t += mem_array(L.prof, "prof", lv);
  t += mem_array(L.gapdst, "gapdst", lv);
  t += mem_array(L.caln, "caln", lv);
  t += mem_array(L.ccaln, "ccaln", lv);
  t += mem_array(L.alnchn, "alnchn", lv);
  t += mem_array(L.prottyp, "prottyp", lv);
  t += mem_array(L.source, "source", lv);
  t += mem_array(L.range, "range", lv);
  t += mem_array(L.name, "name", lv);
  t += mem_array(L.segidn, "segidn", lv);
  t += mem_array(L.atmfull, "atmfull", lv);
  t += mem_array(L.codein, "codein", lv);
  t += mem_array(S.iresatmn, "iresatmn", lv);
  t += mem_array(S.natmn, "natmn", lv);
  t += mem_array(S.iatmr1n, "iatmr1n", lv);
  t += mem_array(S.idih, "idih", lv);
  t += mem_array(S.idihc, "idihc", lv);
  t += mem_array(S.iglbsim, "iglbsim", lv);
  t += mem_array(S.isstruc, "isstruc", lv);
  t += mem_array(S.neigh, "neigh", lv);
  t += mem_array(S.ineigh, "ineigh", lv);
  t += mem_array(S.iresol, "iresol", lv);
  t += mem_array(S.indats2n, "indats2n", lv);
  t += mem_array(S.imnchw, "imnchw", lv);
  t += mem_array(S.iacont, "iacont", lv);
  t += mem_array(S.idsta1, "idsta1", lv);
  t += mem_array(S.idsta2, "idsta2", lv);
  t += mem_array(S.fractglsim, "fractglsim", lv);
  t += mem_array(S.xn, "xn", lv);
  t += mem_array(S.yn, "yn", lv);
  t += mem_array(S.zn, "zn", lv);
  t += mem_array(S.dih, "dih", lv);
  t += mem_array(S.acc, "acc", lv);
  t += mem_array(S.bison, "bison", lv);
  t += mem_array(S.curvn, "curvn", lv);
  t += mem_array(S.atmnamn, "atmnamn", lv);
  // The labels are the log's names and may differ from the field names; elementn is logged as
  // atmelen.
  t += mem_array(S.elementn, "atmelen", lv);
  t += mem_array(S.resnumn, "resnumn", lv);
  t += mem_array(S.resnamn, "resnamn", lv);
  t += mem_array(S.chainn, "chainn", lv);
  t += mem_array(S.accepts, "accepts", lv);
  t += mem_array(S.memrange, "memrange", lv);
  t += mem_array(S.memalnchn, "memalnchn", lv);
  t += mem_array(S.mematmfull, "mematmfull", lv);
  t += mem_array(A.iatc, "iatc", lv);
  t += mem_array(A.natc, "natc", lv);
  t += mem_array(T.iata, "iata", lv);
  t += mem_array(T.iatd, "iatd", lv);
  t += mem_array(T.iatb, "iatb", lv);
  t += mem_array(T.iati, "iati", lv);
  t += mem_array(M.iatmr1, "iatmr1", lv);
  t += mem_array(A.iattyp, "iattyp", lv);
  t += mem_array(A.iresatm, "iresatm", lv);
  t += mem_array(A.iatta, "iatta", lv);
  t += mem_array(SEL.indats, "indats", lv);
  t += mem_array(M.irestyp, "irestyp", lv);
  t += mem_array(M.idihres, "idihres", lv);
  t += mem_array(A.natngh, "natngh", lv);
  t += mem_array(A.radii, "radii", lv);
  t += mem_array(A.charge, "charge", lv);
  t += mem_array(A.x, "x", lv);
  t += mem_array(A.y, "y", lv);
  t += mem_array(A.z, "z", lv);
  t += mem_array(A.biso, "biso", lv);
  t += mem_array(A.vx, "vx", lv);
  t += mem_array(A.vy, "vy", lv);
  t += mem_array(A.vz, "vz", lv);
  t += mem_array(A.atmacc, "atmacc", lv);
  t += mem_array(M.resnam, "resnam", lv);
  t += mem_array(A.atmnam, "atmnam", lv);
  t += mem_array(A.element, "atmele", lv);
  t += mem_array(M.resnum, "resnum", lv);
  t += mem_array(M.chain, "chain", lv);
  t += mem_array(SEL.picres, "picres", lv);
  t += mem_array(SEL.picatm, "picatm", lv);
  // The second model's arrays are logged under their own names, such as katmr1 and x2, so they can
  // be told apart from the first model's.
  t += mem_array(M2.iatmr1, "katmr1", lv);
  t += mem_array(A2.iresatm, "kresatm", lv);
  t += mem_array(M2.irestyp, "krestyp", lv);
  t += mem_array(A2.x, "x2", lv);
  t += mem_array(A2.y, "y2", lv);
  t += mem_array(A2.z, "z2", lv);
  t += mem_array(A2.charge, "charg2", lv);
  t += mem_array(A2.biso, "biso2", lv);
  t += mem_array(A2.radii, "radii2", lv);
  t += mem_array(A2.atmnam, "atm2nam", lv);
  t += mem_array(A2.element, "atm2ele", lv);
  t += mem_array(M2.resnam, "res2nam", lv);
  t += mem_array(M2.chain, "chain2", lv);
  t += mem_array(M2.resnum, "res2num", lv);
  t += mem_array(A.dvx, "dvx", lv);
  t += mem_array(A.dvy, "dvy", lv);
  t += mem_array(A.dvz, "dvz", lv);
  t += mem_array(pdb_entry_list.pdbfil, "pdbfil", lv);
  t += mem_array(pdb_entry_list.pdblst, "pdblst", lv);
  t += mem_array(C.indatm, "indatm", lv);
  t += mem_array(C.itcsr, "itcsr", lv);
  t += mem_array(C.iatm, "iatm", lv);
  t += mem_array(C.ipcsr, "ipcsr", lv);
  t += mem_array(AC.indatt, "indatt", lv);
  t += mem_array(AC.itacsr, "itacsr", lv);
  t += mem_array(AC.iatt, "iatt", lv);
  t += mem_array(AC.ipacsr, "ipacsr", lv);
  t += mem_array(dynamic_pair_list.iapairs, "iapairs", lv);
  t += mem_array(G.iarsr2, "iarsr2", lv);
  t += mem_array(G.iarsr, "iarsr", lv);
  t += mem_array(C.indcsr, "indcsr", lv);
  t += mem_array(C.pcsr, "pcsr", lv);
  t += mem_array(AC.pacsr, "pacsr", lv);
  t += mem_array(Y.iatsym1, "iatsym1", lv);
  t += mem_array(Y.iatsym2, "iatsym2", lv);
  t += mem_array(Y.wghsym, "wghsym", lv);
  // Each variable list adds its 8 bytes, plus 38 bytes and its values for every record.
  t += mem_list(vars::strs, "strs", lv);
  t += mem_list(vars::ints, "ints", lv);
  t += mem_list(vars::reals, "reals", lv);
  t += mem_list(vars::logs, "logs", lv);

  const std::string_view label = "Dynamically allocated memory at ";
  const std::string_view units = " [B,kB,MB]: ";
  // The byte total in 12 columns as an "i12" field would give it, but from the
  // 64-bit sum, so that totals beyond 2 GiB are written as they are.
  const std::string total = right_justified(t, 12);
  // kB and MB divide by 1024 and by 1048576; t = 3145728 gives 3072.000 kB and 3.000 MB.
  const float kb = static_cast<float>(static_cast<double>(t) / 1024.0);
  const float mb = static_cast<float>(static_cast<double>(t) / 1048576.0);
  // The byte total goes in as text to an a12 field, while kB and MB are written as f12.3 and
  // f10.3.
  fmt_write(6, "(/a,a15,a,a12,f12.3,f10.3)", {It(label), It(rname), It(units), It(total), It(kb), It(mb)});
}

}  // namespace trv
