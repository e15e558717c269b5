// Atom lookups inside the model.
#include "data/atom_lookups.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>

#include "data/residue_types.h"
#include "data/restraint_groups.h"
#include "data/atom_types.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

constexpr std::string_view UNDEFINED_TYPE_NAME = "UNDF";

// Clamps a container size to INT_MAX so the int loop bounds built from it cannot wrap when
// compared with natm or nss.
inline int span_len(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

// Element i (1-based) of a span, or `fallback` outside it.
template <class T>
inline T at1(std::span<const T> a, long i, T fallback) {
  // Indices are 1-based, so i = 0, negatives and i past the end all give `fallback`; for a span of
  // 3, at1(a, 3, f) is a[2] and at1(a, 4, f) is f.
  return (i >= 1 && static_cast<size_t>(i) <= a.size()) ? a[static_cast<size_t>(i - 1)] : fallback;
}

// Whether `atom_name` holds `word_stripped` as a whole blank-separated word
// (`find_word`).  A name without an inner blank (every name read from a
// coordinate file) holds it only as the whole name: one comparison, which
// the per-residue lookups of a large model make millions of times.
inline bool holds_word(std::string_view atom_name, std::string_view word_stripped) {
  // Without this guard a blank atom name would match an empty word, because both strip to empty
  // and would compare equal below.
  if (word_stripped.empty()) return false;
  const std::string_view s = strip(atom_name);
  // A stripped name no longer than the word can hold it as a whole word only by being equal to it,
  // e.g. "CA" against "CA".
  if (s.size() <= word_stripped.size()) return s == word_stripped;
  // A longer name with no inner blank, such as "CA1" against "CA", cannot hold the word as a
  // separate word, so the costly word search is skipped.
  if (s.find(' ') == std::string_view::npos) return false;
  return find_word(atom_name, word_stripped) > 0;
}

// First atom in lo..hi (clipped to the names held) whose name holds `word`.
int first_named_atom(std::string_view word, std::span<const std::string> atmnam, long lo, long hi) {
  // Clipping means lo below 1 or hi past the names held never indexes outside `atmnam`; when lo >
  // hi the loop does not run and 0 results.
  lo = std::max(lo, 1L);
  hi = std::min(hi, static_cast<long>(atmnam.size()));
  for (long a = lo; a <= hi; ++a)
    if (holds_word(atmnam[static_cast<size_t>(a - 1)], word)) return static_cast<int>(a);
  return 0;
}

// The atom-class key of a residue and an atom name.
std::string class_key(std::string_view resnam, std::string_view atmnam) {
  // The residue name is trimmed and the atom name stripped before they are joined by a colon, so
  // "ALA" and " CA " make the key "ALA:CA".
  std::string key(trim(resnam));
  key += ':';
  key += strip(atmnam);
  return key;
}

// The message of a member key that is not found (none for non-standard
// residues and hydrogens).
void report_missing_class(const std::string& key, std::string_view resnam, std::string_view atmnam) {
  // Residues that fail is_nonstandard_residue_name and atoms that are hydrogens miss silently, so
  // only heavy atoms of standard residues raise message 286.
  if (is_nonstandard_residue_name(resnam) || is_hydrogen_name(atmnam)) return;
  wrtmsg(286, "iatmcls", Msg().S(1, key).S(2, trim(resnam)));
}

}  // namespace

// ---- Residue-atom arithmetic ------------------------------------------------

int residue_last_atom(std::span<const int> iatmr1, int nres, int natm, int i) {
  // iatmr1[i-1] holds the first atom of residue i, so residue i ends one atom before residue i+1
  // starts, and the last residue ends at natm; with iatmr1 = {1,5,9}, natm = 12, residue 2 ends at
  // 8 and residue 3 at 12.
  return i == nres ? natm : iatmr1[static_cast<size_t>(i)] - 1;
}

// Nothing is bounds-checked here, so i must be 1..nres; with the same {1,5,9} and natm 12, residue
// 1 gives 5-1 = 4 and residue 3 gives 12-9+1 = 4.
int residue_atom_count(std::span<const int> iatmr1, int i, int nres, int natm) {
  const int first = iatmr1[static_cast<size_t>(i - 1)];
  return i < nres ? iatmr1[static_cast<size_t>(i)] - first : natm - first + 1;
}

// The first n entries of `list` are residue numbers, and out[k] receives the last atom of list[k];
// `out` needs room for n.
void last_atoms_of_residues(std::span<const int> list, int n, std::span<const int> iatmr1, int nres, int natm,
                            std::span<int> out) {
  for (int k = 0; k < n; ++k)
    out[static_cast<size_t>(k)] = residue_last_atom(iatmr1, nres, natm, list[static_cast<size_t>(k)]);
}

int atom_index_in_residue(std::string_view name, int i, std::span<const std::string> atmnam,
                          std::span<const int> iatmr1, int nres, int natm) {
  // An out-of-range residue, or one beyond the starts held in `iatmr1`, gives 0 rather than an
  // index.
  if (i < 1 || i > nres || static_cast<size_t>(i) > iatmr1.size()) return 0;
  const long lo = iatmr1[static_cast<size_t>(i - 1)];
  long hi = natm;
  // The upper end falls to the next residue's start minus 1 only when that start exists in the
  // span, otherwise it stays natm.
  if (i < nres && static_cast<size_t>(i) < iatmr1.size()) hi = std::min<long>(hi, iatmr1[static_cast<size_t>(i)] - 1L);
  return first_named_atom(strip(name), atmnam, lo, hi);
}

// An exact name match wins at once; otherwise the name falls back on the single heavy atom, or the
// single heavy atom sharing its first letter, and the answer is 0 when neither is unique; for
// {"N","CA","HA"} and "CB", two heavy atoms exist but only "CA" starts with 'C', so 2 results.
int one_atom_group_template_atom(std::string_view name, std::span<const std::string> names) {
  const std::string_view own = strip(name);
  int heavy = 0, heavy_count = 0, initial = 0, initial_count = 0;
  for (size_t b = 0; b < names.size(); ++b) {
    const std::string_view atom = strip(names[b]);
    if (atom == own) return static_cast<int>(b) + 1;
    if (atom.empty() || is_hydrogen_name(atom)) continue;
    heavy = static_cast<int>(b) + 1;
    ++heavy_count;
    if (!own.empty() && atom[0] == own[0]) {
      initial = heavy;
      ++initial_count;
    }
  }
  // A one-name template always gives 1, even when that name is blank or a hydrogen.
  if (names.size() == 1) return 1;
  if (heavy_count == 1) return heavy;
  return heavy_count > 1 && initial_count == 1 ? initial : 0;
}

// No bounds check: i is 1-based and must lie within the span.
float real_at_index(std::span<const float> a, int i) { return a[static_cast<size_t>(i - 1)]; }

// ---- Name tests and atom types ------------------------------------------------

bool is_backbone_atom_name(std::string_view name) { return find_word("O OT1 OT2 C CA N", name) > 0; }

std::string atom_type_name(int i, int natm, std::span<const int> iattyp) {
  // Atoms outside 1..natm, and type indices beyond the library's type count or its name array,
  // both give the fixed undefined name.
  if (i < 1 || i > natm) return std::string(UNDEFINED_TYPE_NAME);
  const int t = at1(iattyp, i, 0);
  const RadiiLibrary& L = radii_library;
  if (t < 1 || t > L.ntypes || t > L.names.ubound()) return std::string(UNDEFINED_TYPE_NAME);
  return fixed_len(L.names(t), ATOM_TYPE_LEN);
}

bool index_has_defined_entry(int i, std::span<const int> v, int n) {
  // False for indices outside 1..n or beyond the span, so callers can test any index without
  // checking it first.
  if (i < 1 || i > n || static_cast<size_t>(i) > v.size()) return false;
  return v[static_cast<size_t>(i - 1)] != undefined_atom_type;
}

// ---- Topology-style names ------------------------------------------------------

void atmparse2(std::string_view spec, int& n, int& shift, std::string& name) {
  // A spec shorter than 4 characters raises message 247 but is still parsed.
  if (spec.size() < 4) wrtmsg(247, "atmparse2");
  n = 0;
  shift = 0;
  size_t p = 0;  // start of the name part
  size_t d = 0;
  int64_t value = 0;
  while (d < spec.size() && spec[d] >= '0' && spec[d] <= '9') {
    // Accumulation stops once the value exceeds INT_MAX, so the 64-bit product cannot overflow
    // however many digits follow.
    if (value <= INT_MAX) value = value * 10 + (spec[d] - '0');
    ++d;
  }
  // A digit prefix counts only when a ':' follows it and it is nonzero; "2:+CA" gives n 2, shift 1
  // and name "CA", while "0:CA" keeps n 0 and the whole text as name.
  if (d > 0 && d < spec.size() && spec[d] == ':' && value != 0) {
    n = value > INT_MAX ? INT_MAX : static_cast<int>(value);
    p = d + 1;
  }
  if (p < spec.size()) {
    // Each marker is consumed: '-' gives shift -1, '+' gives 1, '#' gives 2, '*' gives no shift,
    // and any other character starts the name.
    switch (spec[p]) {
      case '-': shift = -1; ++p; break;
      case '+': shift = 1; ++p; break;
      case '#': shift = 2; ++p; break;
      case '*': ++p; break;
      default: break;
    }
  }
  name.assign(spec.substr(std::min(p, spec.size())));
}

int atom_index_of_spec(std::string_view spec, std::span<const int> list, int n, std::string& name) {
  int num = 0, shift = 0;
  atmparse2(spec, num, shift, name);
  // A spec with no prefix (n 0) uses the first list entry; the result is that entry plus the
  // shift.
  const int k = std::max(num, 1);
  if (k > n || static_cast<size_t>(k) > list.size()) {
    wrtmsg(283, "iresinda", Msg().I(1, n).I(2, list.empty() ? 0 : list[0]));
    return 0;
  }
  const int64_t r = static_cast<int64_t>(list[static_cast<size_t>(k - 1)]) + shift;
  // A sum that leaves int range gives 0, which every caller rejects as not found.
  return (r < INT_MIN || r > INT_MAX) ? 0 : static_cast<int>(r);
}

int atom_index_of_named_spec(std::string_view spec, std::span<const std::string> atmnam, int natm,
                             std::span<const int> iatmr1, std::span<const int> list, int n, int nres) {
  std::string name;
  // The spec resolves to a residue number first, and the name is then searched only inside that
  // residue's contiguous atom range.
  const int r = atom_index_of_spec(spec, list, n, name);
  if (r < 1 || r > nres) return 0;
  return atom_index_in_residue(name, r, atmnam, iatmr1, nres, natm);
}

int find_spec_atom_in_list(std::string_view spec, std::span<const std::string> atmnam, int natm,
                           std::span<const int> iresatm, std::span<const int> list, int n, int nres) {
  std::string name;
  const int r = atom_index_of_spec(spec, list, n, name);
  if (r < 1 || r > nres) return 0;
  const std::string_view word = strip(name);
  // Unlike the iatmr1 route, this scans every atom by its residue number in `iresatm`, so it finds
  // the first matching atom in atom order even when a residue's atoms are not contiguous.
  const int hi = std::min({natm, span_len(iresatm.size()), span_len(atmnam.size())});
  for (int i = 1; i <= hi; ++i)
    if (iresatm[static_cast<size_t>(i - 1)] == r && holds_word(atmnam[static_cast<size_t>(i - 1)], word)) return i;
  return 0;
}

void fndatms(std::span<const std::string> atmnam, std::span<const int> iresatm, std::span<const int> iatmr1,
             int natm, int nres, std::span<const std::string> specs, int k, std::span<int> out,
             std::span<const int> list, int n, bool& all_found, int mode) {
  all_found = true;
  for (int j = 0; j < k; ++j) {
    const std::string& s = specs[static_cast<size_t>(j)];
    // An empty or blank-led spec raises message 247 but is still looked up, and its 0 result
    // clears `all_found`.
    if (s.empty() || s[0] == ' ') wrtmsg(247, "fndatms");
    // Mode 0 searches the residue's atom range, while any other mode scans all atoms by residue
    // number.
    const int a = mode == 0 ? atom_index_of_named_spec(s, atmnam, natm, iatmr1, list, n, nres)
                            : find_spec_atom_in_list(s, atmnam, natm, iresatm, list, n, nres);
    out[static_cast<size_t>(j)] = a;
    if (a <= 0) all_found = false;
  }
}

// ---- Lookups over the whole model ----------------------------------------------

void fndatmi(int nres, int natm, std::span<const std::string> atmnam, std::span<const int> iatmr1,
             std::string_view name, std::span<int> out) {
  const std::string_view word = strip(name);
  int found = 0;
  for (int i = 1; i <= nres; ++i) {
    const int first = iatmr1[static_cast<size_t>(i - 1)];
    int a = 0;
    // A residue whose first atom lies outside 1..natm gives message 284 and 0 for that residue;
    // the other residues are still searched.
    if (first < 1 || first > natm) {
      wrtmsg(284, "fndatmi", Msg().I(1, first).I(2, natm));
    } else {
      const long last = i < nres ? iatmr1[static_cast<size_t>(i)] - 1L : natm;
      a = first_named_atom(word, atmnam, first, std::min<long>(last, natm));
    }
    out[static_cast<size_t>(i - 1)] = a;
    if (a > 0) ++found;
  }
  // Missing atoms are reported (message 285) only for backbone names, and only once, with the
  // counts of residues and hits.
  if (found < nres && is_backbone_atom_name(name))
    wrtmsg(285, "fndatmi", Msg().I(1, nres).I(2, found).S(1, word));
}

// ---- Atom classes -----------------------------------------------------------------

int iatmcls(std::string_view resnam, std::string_view atmnam) {
  const std::string key = class_key(resnam, atmnam);
  const AtomClassLibrary& L = atom_class_library;
  // The scan is bounded by the member count and both arrays, and it returns the first equal key,
  // so a duplicated key keeps its earlier class.
  const int m = std::min(L.nattmod, std::min(L.attmod.ubound(), L.iatmgrp.ubound()));
  for (int k = 1; k <= m; ++k)
    if (trim(L.attmod(k)) == key) return L.iatmgrp(k);
  report_missing_class(key, resnam, atmnam);
  return 0;
}

void assign_atom_classes(std::span<const std::string> resnam, std::span<const std::string> atmnam, int natm,
                         int nres, std::span<const int> iresatm, std::span<int> iatta, int nss,
                         std::span<const std::array<int, 2>> ss_pairs, std::span<const int> iatmr1) {
  // The members by key, the first of equal keys winning as in iatmcls.
  const AtomClassLibrary& L = atom_class_library;
  const int m = std::min(L.nattmod, std::min(L.attmod.ubound(), L.iatmgrp.ubound()));
  // Building the map once turns each atom's class lookup into a hash probe instead of a linear
  // scan of the library; emplace keeps the first of equal keys, matching iatmcls.
  std::unordered_map<std::string, int> classes;
  classes.reserve(static_cast<size_t>(std::max(m, 0)) * 2);
  for (int k = 1; k <= m; ++k) classes.emplace(std::string(trim(L.attmod(k))), L.iatmgrp(k));
  auto lookup = [&](std::string_view res, std::string_view atom) {
    const std::string key = class_key(res, atom);
    const auto it = classes.find(key);
    if (it != classes.end()) return it->second;
    report_missing_class(key, res, atom);
    return 0;
  };

  // An atom whose residue index is invalid is looked up with a blank residue name.
  const std::string blank;
  for (int i = 1; i <= natm; ++i) {
    const int r = at1(iresatm, i, 0);
    const std::string& res = (r >= 1 && r <= nres && static_cast<size_t>(r) <= resnam.size())
                                 ? resnam[static_cast<size_t>(r - 1)] : blank;
    iatta[static_cast<size_t>(i - 1)] = lookup(res, atmnam[static_cast<size_t>(i - 1)]);
  }
  // This second pass runs after the per-atom pass so that every atom of each residue listed in
  // `ss_pairs` overrides its first class with the "CSS" key; the bridge count is clipped to the
  // pairs held.
  const int nbridges = std::min(nss, span_len(ss_pairs.size()));
  for (int k = 1; k <= nbridges; ++k) {
    for (int j = 0; j < 2; ++j) {
      const int r = ss_pairs[static_cast<size_t>(k - 1)][static_cast<size_t>(j)];
      if (r < 1 || r > nres || static_cast<size_t>(r) > iatmr1.size()) continue;
      // The atom range is clipped to 1..natm, and residue numbers outside 1..nres or beyond
      // `iatmr1` are skipped.
      const int first = std::max(iatmr1[static_cast<size_t>(r - 1)], 1);
      const int last = std::min(residue_last_atom(iatmr1, nres, natm, r), natm);
      for (int a = first; a <= last; ++a)
        iatta[static_cast<size_t>(a - 1)] = lookup("CSS", atmnam[static_cast<size_t>(a - 1)]);
    }
  }
}

}  // namespace trv
