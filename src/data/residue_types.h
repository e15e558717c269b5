// The residue-type table and every lookup through it.
//
// Every residue the program holds is stored as an index 1..type_count into
// `residue_type_library`, filled by the residue-type library reader
// (libfiles/restyp_reader.h) in the order of the library file; 0 means no type.
// Lookups never fail loudly: a key that is not found gives the index 0, an
// index out of range the code 'X' and the names "UNK".  Nothing here writes a
// message or changes the table.
//
// Text comparisons are case-sensitive and ignore trailing blanks; an
// alternative name is found when it occurs in a type's field of alternative
// names as a whole blank-delimited word.
//
// The array forms take 0-based spans standing for elements 1..n; outputs are
// cut or blank-padded to the current length of each output string.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace trv {

constexpr int MRESTYP = 150;       // residue types
constexpr int RESTYP_NAME_LEN = 4;
constexpr int RESTYP_ALT_LEN = 25;
// Type indices counted as non-standard residues (hetero groups in coordinate
// files): 25, and every index above 27.
constexpr bool is_nonstandard_type(int t) { return t == 25 || t > 27; }
// Type indices of the twenty amino acids: 1..20.
constexpr bool is_amino_acid_type(int t) { return t >= 1 && t <= 20; }
// The type a residue scores as against a residue matrix or profile of types
// 1..gap: a type outside that range (0, a letter of no type; above the gap,
// hetero groups and unknown residues) scores as the gap type.
constexpr int scored_type(int t, int gap) { return t >= 1 && t <= gap ? t : gap; }

struct ResidueTypeLibrary {
  int type_count = 0;
  int complete_count = 0;  // records of the file read that were complete
  std::array<std::string, MRESTYP + 1> type_name4;      // 4 characters; element 0 unused
  std::array<char, MRESTYP + 1> type_code{};            // one-letter codes
  std::array<std::string, MRESTYP + 1> type_alt_names;  // 25 characters; first three: the 3-character name
  int gap_type = 0;
  int break_type = 0;
  int water_type = 0;
  int glycine_type = 0;
  int cysteine_type = 0;
  int proline_type = 0;
  int block_type = 0;
  char gap_letter = 'X';
  char break_letter = 'X';
};

extern ResidueTypeLibrary residue_type_library;

// Key to type index (first match; 0 when none).
int restyp_from_code(char code);
int restyp_from_name4(std::string_view name);
int restyp_from_alt_name(std::string_view name);
// The type of a residue letter of a sequence: its code's type, and for a
// letter that is no code (U, O, J, a digit, ...) the unknown residue, the
// type of the code "X" (0 only when the library has no such type).
int residue_type_of_letter(char code);
// True when `name` is a word of the alternative names of residue type i
// (a quick test before restyp_from_alt_name, which may find an earlier type).
bool restyp_has_alt_name(int i, std::string_view name);
// Index of a name in the list of 5,760 five-character names that the
// multi-purpose alignment matrices refer to; nothing fills the list, so 0.
int index_in_5char_list(std::string_view name);

// Type index to value ('X' / "UNK " / "UNK" out of range).
char restyp_code(int i);
std::string restyp_name4(int i);   // 4 characters
std::string restyp_name3(int i);   // 3 characters

// Conversions (a value lookup of an index lookup).
std::string code_to_name3(char code);
std::string code_to_name4(char code);
char alt_name_to_code(std::string_view name);
char name4_to_code(std::string_view name);
std::string alt_name_to_name4(std::string_view name);
std::string name4_to_name3(std::string_view name);

// Array forms over elements 1..n (n <= 0 does nothing).  Letters are the first
// character of each element (a blank for an empty one).
void codes_to_restyps(std::span<const std::string> codes, std::span<int> types, int n);
void names4_to_codes(std::span<const std::string> names, std::span<std::string> codes, int n);
void alt_names_to_names4(std::span<const std::string> names, std::span<std::string> names4, int n);
void names4_to_names3(std::span<const std::string> names4, std::span<std::string> names3, int n);
void alt_names_to_restyps(std::span<const std::string> names, std::span<int> types, int n);
void restyps_to_names3(std::span<const int> types, std::span<std::string> names3, int n);
void restyps_to_codes(std::span<const int> types, std::span<std::string> codes, int n);
void codes_to_names3(std::span<const std::string> codes, std::span<std::string> names3, int n);
void alt_names_to_codes(std::span<const std::string> names, std::span<std::string> codes, int n);

// Gap and chain-break tests.
bool is_gap_or_break_type(int t);
bool is_gap_or_break_code(char code);
bool is_gap_or_break_name4(std::string_view name);
bool is_gap_or_break_alt_name(std::string_view name);
// Non-standard residues (see is_nonstandard_type); an unknown name is standard.
bool is_nonstandard_residue_name(std::string_view name);
bool is_nonstandard_residue_name4(std::string_view name);
// True when the name at any of the first n listed (1-based) indices is non-standard.
bool any_nonstandard_residue_name(std::span<const std::string> names, std::span<const int> indices, int n);

// Residue and atom names of coordinate files: atom names copied (1..n);
// residue names (1..m) converted to the table's 4-character names ("UNK" when
// no type lists the name read) or to 3-character names for writing.
void residue_names_from_pdb(std::span<const std::string> names3, std::span<const std::string> atom_names_in,
                            int n, int m, std::span<std::string> names4, std::span<std::string> atom_names_out);
void residue_names_to_pdb(std::span<const std::string> names4, std::span<const std::string> atom_names_in, int n,
                          int m, std::span<std::string> names3, std::span<std::string> atom_names_out);

// Atom-name and id tests.
bool is_hydrogen_name(std::string_view name);   // "H..." or digit + "H...", leading blanks ignored
bool is_ca_name(std::string_view name);
// `name` is a whole word of `text`, and the chain ids are equal or either is '@'.
bool match_name_and_chain(std::string_view text, char chain1, std::string_view name, char chain2);
// As match_name_and_chain; the word test also passes when the text or the name holds "@@@@@".
bool match_name_and_chain_wild(std::string_view text, char chain1, std::string_view name, char chain2);
// a is "X" or a equals b (only a can be the wildcard).
bool id_matches_or_wildcard(std::string_view a, std::string_view b);
bool text_equal(std::string_view a, std::string_view b);
bool text_equal2(std::string_view a, std::string_view b);
// i occurs among the first n elements of the list.
bool int_in_list(int i, std::span<const int> list, int n);

// Normalises one sequence: types and letters of "B" become those of "N", of
// "Z" those of "Q", any type above 20 glycine; chain-break letters "/" of the
// alignment text become "-" with their flag 0.  types/letters: residues 1..n;
// text/flags: positions 1..k; pos(i): the position of residue i in the text.
void fixseq(std::span<int> types, std::span<std::string> letters, int n, std::span<std::string> text,
            std::span<const int> pos, std::span<int> flags, int k);

// A residue as messages name it: "HIS 87:A", or "HIS 87" without a chain.
std::string residue_name_label(std::string_view resnam, std::string_view resnum, std::string_view chain);

}  // namespace trv
