/*
 * Looks up residue types in the shared table `residue_type_library`. A type can be found by
 * one-letter code, by 4-character name or by a word of its alternative names, and a type index
 * maps back to its code and names. Each conversion is an index lookup followed by a value lookup,
 * so a key that is not found ends as 'X' or "UNK". Indices run from 1 to count(), never past the
 * table's capacity. The array forms limit their loops by n and by both spans' sizes, and write
 * each result cut or blank-padded to the output string's existing length.
 */
#include "data/residue_types.h"

#include <algorithm>

#include "shell/strings.h"

namespace trv {

ResidueTypeLibrary residue_type_library;

namespace {

const ResidueTypeLibrary& lib() { return residue_type_library; }

// Clamps the stored count so that a bad type_count cannot index past the arrays. For example, 200
// gives 150 and -3 gives 0.
int count() { return std::clamp(residue_type_library.type_count, 0, MRESTYP); }

bool in_range(int i) { return i >= 1 && i <= count(); }

// The value cut or blank-padded to the length of `out`.
void store(std::string& out, std::string_view value) {
  const size_t n = std::min(value.size(), out.size());
  // The length of `out` never changes, so an empty `out` receives nothing. For example, "ALA" into
  // a 4-character string gives "ALA ", and "ALAN1" into a 3-character string gives "ALA".
  for (size_t i = 0; i < out.size(); ++i) out[i] = i < n ? value[i] : ' ';
}

// An empty element stands for a blank, so it is looked up as the code ' ' and never read past its
// end.
char first_char(const std::string& s) { return s.empty() ? ' ' : s[0]; }

// Gives the number of elements that are safe to process: the smallest of n and the two sizes. For
// example, n = 10 with sizes 7 and 12 gives 7, and any n <= 0 gives 0.
int checked(int n, size_t a, size_t b) {
  if (n <= 0) return 0;
  return static_cast<int>(std::min({static_cast<size_t>(n), a, b}));
}

}  // namespace

int restyp_from_code(char code) {
  const auto& L = lib();
  // A linear scan from type 1, so when two types share a code the lower index wins.
  for (int i = 1; i <= count(); ++i)
    if (L.type_code[static_cast<size_t>(i)] == code) return i;
  return 0;
}

int residue_type_of_letter(char code) {
  const int t = restyp_from_code(code);
  // A letter with no type falls back to the type of 'X', and gives 0 only when the table has no
  // 'X' either.
  return t > 0 ? t : restyp_from_code('X');
}

int restyp_from_name4(std::string_view name) {
  const auto& L = lib();
  for (int i = 1; i <= count(); ++i)
    if (equal_trimmed(L.type_name4[static_cast<size_t>(i)], name)) return i;
  return 0;
}

int restyp_from_alt_name(std::string_view name) {
  // An empty table returns 0 without forming a span at element 1.
  if (count() == 0) return 0;
  // Element 0 is unused, so the span covers only the alternative-name fields of types 1..count().
  return find_word_in_list(name, std::span<const std::string>(&lib().type_alt_names[1], static_cast<size_t>(count())));
}

bool restyp_has_alt_name(int i, std::string_view name) {
  return in_range(i) && find_word(lib().type_alt_names[static_cast<size_t>(i)], name) > 0;
}

// The list of 5,760 five-character names is never filled, so no name is in it.
int index_in_5char_list(std::string_view /*name*/) { return 0; }

// Index 0, which a failed lookup returns, is out of range here, so chained conversions of unknown
// keys give 'X'.
char restyp_code(int i) { return in_range(i) ? lib().type_code[static_cast<size_t>(i)] : 'X'; }

std::string restyp_name4(int i) {
  return in_range(i) ? fixed_len(lib().type_name4[static_cast<size_t>(i)], RESTYP_NAME_LEN) : std::string("UNK ");
}

std::string restyp_name3(int i) {
  // The 3-character name is the first three characters of the alternative-name field.
  return in_range(i) ? fixed_len(lib().type_alt_names[static_cast<size_t>(i)], 3) : std::string("UNK");
}

std::string code_to_name3(char code) { return restyp_name3(restyp_from_code(code)); }
std::string code_to_name4(char code) { return restyp_name4(restyp_from_code(code)); }
char alt_name_to_code(std::string_view name) { return restyp_code(restyp_from_alt_name(name)); }
char name4_to_code(std::string_view name) { return restyp_code(restyp_from_name4(name)); }
std::string alt_name_to_name4(std::string_view name) { return restyp_name4(restyp_from_alt_name(name)); }
std::string name4_to_name3(std::string_view name) { return restyp_name3(restyp_from_name4(name)); }

void codes_to_restyps(std::span<const std::string> codes, std::span<int> types, int n) {
  const int m = checked(n, codes.size(), types.size());
  for (int i = 0; i < m; ++i) types[static_cast<size_t>(i)] = restyp_from_code(first_char(codes[static_cast<size_t>(i)]));
}

void names4_to_codes(std::span<const std::string> names, std::span<std::string> codes, int n) {
  const int m = checked(n, names.size(), codes.size());
  for (int i = 0; i < m; ++i) {
    const char c = name4_to_code(names[static_cast<size_t>(i)]);
    // The single character is stored as a one-character view, so the output string is blank-padded
    // after it.
    store(codes[static_cast<size_t>(i)], std::string_view(&c, 1));
  }
}

void alt_names_to_names4(std::span<const std::string> names, std::span<std::string> names4, int n) {
  const int m = checked(n, names.size(), names4.size());
  for (int i = 0; i < m; ++i)
    store(names4[static_cast<size_t>(i)], alt_name_to_name4(names[static_cast<size_t>(i)]));
}

void names4_to_names3(std::span<const std::string> names4, std::span<std::string> names3, int n) {
  const int m = checked(n, names4.size(), names3.size());
  for (int i = 0; i < m; ++i) store(names3[static_cast<size_t>(i)], name4_to_name3(names4[static_cast<size_t>(i)]));
}

void alt_names_to_restyps(std::span<const std::string> names, std::span<int> types, int n) {
  const int m = checked(n, names.size(), types.size());
  for (int i = 0; i < m; ++i) types[static_cast<size_t>(i)] = restyp_from_alt_name(names[static_cast<size_t>(i)]);
}

void restyps_to_names3(std::span<const int> types, std::span<std::string> names3, int n) {
  const int m = checked(n, types.size(), names3.size());
  for (int i = 0; i < m; ++i) store(names3[static_cast<size_t>(i)], restyp_name3(types[static_cast<size_t>(i)]));
}

void restyps_to_codes(std::span<const int> types, std::span<std::string> codes, int n) {
  const int m = checked(n, types.size(), codes.size());
  for (int i = 0; i < m; ++i) {
    const char c = restyp_code(types[static_cast<size_t>(i)]);
    store(codes[static_cast<size_t>(i)], std::string_view(&c, 1));
  }
}

void codes_to_names3(std::span<const std::string> codes, std::span<std::string> names3, int n) {
  const int m = checked(n, codes.size(), names3.size());
  for (int i = 0; i < m; ++i)
    store(names3[static_cast<size_t>(i)], code_to_name3(first_char(codes[static_cast<size_t>(i)])));
}

void alt_names_to_codes(std::span<const std::string> names, std::span<std::string> codes, int n) {
  const int m = checked(n, names.size(), codes.size());
  for (int i = 0; i < m; ++i) {
    const char c = alt_name_to_code(names[static_cast<size_t>(i)]);
    store(codes[static_cast<size_t>(i)], std::string_view(&c, 1));
  }
}

// A failed lookup gives 0. That counts as gap or break while gap_type or break_type is still 0, as
// in an unfilled table.
bool is_gap_or_break_type(int t) { return t == lib().gap_type || t == lib().break_type; }
bool is_gap_or_break_code(char code) { return is_gap_or_break_type(restyp_from_code(code)); }
bool is_gap_or_break_name4(std::string_view name) { return is_gap_or_break_type(restyp_from_name4(name)); }
bool is_gap_or_break_alt_name(std::string_view name) { return is_gap_or_break_type(restyp_from_alt_name(name)); }

// An unknown name gives type 0, which is neither 25 nor above 27, so it counts as standard.
bool is_nonstandard_residue_name(std::string_view name) { return is_nonstandard_type(restyp_from_alt_name(name)); }
bool is_nonstandard_residue_name4(std::string_view name) { return is_nonstandard_type(restyp_from_name4(name)); }

bool any_nonstandard_residue_name(std::span<const std::string> names, std::span<const int> indices, int n) {
  // Only `indices` limits the loop. Each index is checked against `names` on its own below.
  const int m = checked(n, indices.size(), indices.size());
  for (int k = 0; k < m; ++k) {
    const int i = indices[static_cast<size_t>(k)];
    // Indices are 1-based: index 1 reads names[0], and 0, negative or too-large indices are
    // skipped.
    if (i < 1 || static_cast<size_t>(i) > names.size()) continue;
    if (is_nonstandard_residue_name(names[static_cast<size_t>(i - 1)])) return true;
  }
  return false;
}

void residue_names_from_pdb(std::span<const std::string> names3, std::span<const std::string> atom_names_in,
                            int n, int m, std::span<std::string> names4, std::span<std::string> atom_names_out) {
  const int na = checked(n, atom_names_in.size(), atom_names_out.size());
  for (int i = 0; i < na; ++i) store(atom_names_out[static_cast<size_t>(i)], atom_names_in[static_cast<size_t>(i)]);
  const int nr = checked(m, names3.size(), names4.size());
  // A name that no type lists becomes "UNK " and is then cut or padded like any other name.
  for (int i = 0; i < nr; ++i) store(names4[static_cast<size_t>(i)], alt_name_to_name4(names3[static_cast<size_t>(i)]));
}

void residue_names_to_pdb(std::span<const std::string> names4, std::span<const std::string> atom_names_in, int n,
                          int m, std::span<std::string> names3, std::span<std::string> atom_names_out) {
  const int na = checked(n, atom_names_in.size(), atom_names_out.size());
  for (int i = 0; i < na; ++i) store(atom_names_out[static_cast<size_t>(i)], atom_names_in[static_cast<size_t>(i)]);
  const int nr = checked(m, names4.size(), names3.size());
  for (int i = 0; i < nr; ++i) store(names3[static_cast<size_t>(i)], name4_to_name3(names4[static_cast<size_t>(i)]));
}

bool is_hydrogen_name(std::string_view name) {
  const std::string_view s = lstrip(name);
  if (s.empty()) return false;
  if (s[0] == 'H') return true;
  // Leading blanks are skipped first. For example, " HB2" and "1HG" count as hydrogen, while "CH3"
  // and "H" preceded only by a letter do not.
  return s.size() >= 2 && s[0] >= '0' && s[0] <= '9' && s[1] == 'H';
}

bool is_ca_name(std::string_view name) { return equal_trimmed(strip(name), "CA"); }

bool match_name_and_chain(std::string_view text, char chain1, std::string_view name, char chain2) {
  if (find_word(text, name) <= 0) return false;
  // '@' on either side acts as a wildcard chain.
  return chain1 == chain2 || chain1 == '@' || chain2 == '@';
}

bool match_name_and_chain_wild(std::string_view text, char chain1, std::string_view name, char chain2) {
  // A run of five '@' in either string stands in for any name, so the word test passes without a
  // match.
  const bool word = find_word(text, name) > 0 || text.find("@@@@@") != std::string_view::npos ||
                    name.find("@@@@@") != std::string_view::npos;
  if (!word) return false;
  return chain1 == chain2 || chain1 == '@' || chain2 == '@';
}

bool id_matches_or_wildcard(std::string_view a, std::string_view b) {
  return equal_trimmed(a, "X") || equal_trimmed(a, b);
}

bool text_equal(std::string_view a, std::string_view b) { return equal_trimmed(a, b); }
bool text_equal2(std::string_view a, std::string_view b) { return equal_trimmed(a, b); }

bool int_in_list(int i, std::span<const int> list, int n) {
  const int m = checked(n, list.size(), list.size());
  // Only the first m elements are searched, so a match beyond position n is ignored.
  return std::find(list.begin(), list.begin() + m, i) != list.begin() + m;
}

void fixseq(std::span<int> types, std::span<std::string> letters, int n, std::span<std::string> text,
            std::span<const int> pos, std::span<int> flags, int k) {
  // These types are looked up once per call. A letter missing from the table gives 0, and the
  // guards below then skip that replacement.
  const int tb = restyp_from_code('B'), tz = restyp_from_code('Z');
  const int tn = restyp_from_code('N'), tq = restyp_from_code('Q');
  // Residues are limited by types, letters and positions together, so pos[i] is never read out of
  // range.
  const int nr = checked(n, types.size(), std::min(letters.size(), pos.size()));
  auto set_letters = [&](int i, char c) {
    store(letters[static_cast<size_t>(i)], std::string_view(&c, 1));
    const int p = pos[static_cast<size_t>(i)];
    // Positions are 1-based into `text`. A position of 0 or past the end changes only the letter,
    // not the text.
    if (p >= 1 && static_cast<size_t>(p) <= text.size()) store(text[static_cast<size_t>(p - 1)], std::string_view(&c, 1));
  };
  for (int i = 0; i < nr; ++i) {
    int& t = types[static_cast<size_t>(i)];
    // The steps run in order, so an N or Q type above 20 would then also turn into glycine. Type 0
    // stays 0 because it is not above 20.
    if (tb > 0 && t == tb) { t = tn; set_letters(i, 'N'); }
    if (tz > 0 && t == tz) { t = tq; set_letters(i, 'Q'); }
    if (t > 20) { t = residue_type_library.glycine_type; set_letters(i, 'G'); }
  }
  // This loop is independent of the residue loop and covers text positions 1..k.
  const int np = checked(k, text.size(), flags.size());
  for (int j = 0; j < np; ++j) {
    if (first_char(text[static_cast<size_t>(j)]) == '/') {
      store(text[static_cast<size_t>(j)], "-");
      flags[static_cast<size_t>(j)] = 0;
    }
  }
}

std::string residue_name_label(std::string_view resnam, std::string_view resnum, std::string_view chain) {
  std::string s(trim(resnam));
  s += ' ';
  s += strip(resnum);
  // The colon and chain are added only when the chain is not blank, giving "HIS 87" rather than
  // "HIS 87:".
  if (const std::string_view c = strip(chain); !c.empty()) {
    s += ':';
    s += c;
  }
  return s;
}

}  // namespace trv
