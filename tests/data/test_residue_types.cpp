/*
 * Tests lookups in the residue-type library read from the shipped restyp.lib. They cover index,
 * code and name conversions, the 'X' and "UNK" fallbacks for indices out of range, the
 * non-standard tests, alternate-name matching, conversions to and from coordinate-file names,
 * atom-name predicates and fixseq. load_library clears the store before reading, so each test sees
 * the same table, even one that changed type_count earlier.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "data/residue_types.h"
#include "data_fixture.h"
#include "libfiles/restyp_reader.h"

using namespace trv;

namespace {

// The shipped residue-type library, read once per test.
void load_library() {
  // Clears the store first so that types from an earlier test are not kept.
  data_test::fresh_store();
  trv_test::read_residue_types();
}

}  // namespace

TEST(ResidueTypes, ShippedLibraryNumbersTheTypes) {
  trv_test::init_run_once();
  data_test::fresh_store();
  trv_test::capture_log();
  // Reads on unit 11 with the log captured, so the test can check that messages 273 and 255 are
  // absent and the error status is 0.
  read_restyp_lib(11, trv_test::lib_file("restyp.lib"));
  const std::string log = trv_test::take_log();
  EXPECT_FALSE(trv_test::has_message(log, 273)) << log;
  EXPECT_FALSE(trv_test::has_message(log, 255)) << log;
  EXPECT_EQ(trv_test::error_status(), 0);
  const ResidueTypeLibrary& L = residue_type_library;
  std::string codes;
  // Types 1..20 carry the twenty one-letter amino-acid codes in alphabetical order.
  for (int i = 1; i <= 20; ++i) codes += restyp_code(i);
  EXPECT_EQ(codes, "ACDEFGHIKLMNPQRSTVWY");
  EXPECT_EQ(L.gap_type, 21);
  EXPECT_EQ(L.gap_letter, '-');
  EXPECT_EQ(L.break_type, 22);
  EXPECT_EQ(L.break_letter, '/');
  EXPECT_EQ(L.glycine_type, 6);
  EXPECT_EQ(L.cysteine_type, 2);
  EXPECT_EQ(L.proline_type, 13);
  EXPECT_EQ(L.water_type, 25);
  EXPECT_EQ(L.block_type, 27);
  // Every patch of the topology library is a type, found by its name.
  for (const char* patch : {"NTER", "CTER", "GLYP", "PROP", "DISU"}) EXPECT_GT(restyp_from_name4(patch), 27) << patch;
  // Names of the 20 amino acids are their 3-letter codes.
  EXPECT_EQ(restyp_name4(1), "ALA ");
  EXPECT_EQ(restyp_name3(20), "TYR");
}

TEST(ResidueTypes, OutOfRangeIndicesGiveXAndUnk) {
  load_library();
  const int n = residue_type_library.type_count;
  // Index 0, negative indices and indices past type_count all fall back to 'X' and "UNK".
  for (int i : {0, -1, n + 1, 1000}) {
    EXPECT_EQ(restyp_code(i), 'X') << i;
    EXPECT_EQ(restyp_name4(i), "UNK ") << i;
    EXPECT_EQ(restyp_name3(i), "UNK") << i;
  }
  EXPECT_EQ(code_to_name3('J'), "UNK");
  EXPECT_EQ(name4_to_code("FOO"), 'X');
  // An empty table finds nothing.
  residue_type_library.type_count = 0;
  // With type_count set to 0, every search misses although the entries are still present, so the
  // lookups scan only up to type_count.
  EXPECT_EQ(restyp_from_code('A'), 0);
  EXPECT_EQ(restyp_from_name4("ALA"), 0);
  EXPECT_EQ(restyp_from_alt_name("ALA"), 0);
  EXPECT_EQ(restyp_code(1), 'X');
  EXPECT_EQ(alt_name_to_name4("ALA"), "UNK ");
}

TEST(ResidueTypes, NonStandardTestFollowsTheTypeNumbers) {
  load_library();
  struct Case {
    int type;
    bool nonstandard;
  } cases[] = {{1, false}, {20, false}, {21, false}, {24, false}, {25, true},
               {26, false}, {27, false}, {28, true}, {40, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_nonstandard_residue_name4(restyp_name4(c.type)), c.nonstandard) << c.type;
    EXPECT_EQ(is_nonstandard_residue_name(restyp_name3(c.type)), c.nonstandard) << c.type;
  }
  EXPECT_FALSE(is_nonstandard_residue_name4("XYZ"));  // unknown names are standard
  EXPECT_TRUE(is_nonstandard_residue_name("WAT"));
  EXPECT_TRUE(is_nonstandard_residue_name("ZN"));
  std::vector<std::string> names = {"ALA", "GLY", "HOH"};
  std::vector<int> idx = {1, 2};
  // idx holds 1-based positions into names, and only the first count entries are checked: {1, 2}
  // picks ALA and GLY, while adding 3 brings in HOH.
  EXPECT_FALSE(any_nonstandard_residue_name(names, idx, 2));
  idx.push_back(3);
  EXPECT_TRUE(any_nonstandard_residue_name(names, idx, 3));
  EXPECT_FALSE(any_nonstandard_residue_name(names, idx, 0));
}

TEST(ResidueTypes, AlternativeNamesAreWholeWords) {
  load_library();
  // Alternate names match whole words only, with surrounding blanks ignored: "HS" does not find
  // "HSD", and an empty name gives 0.
  EXPECT_EQ(restyp_from_alt_name("HSD"), 7);
  EXPECT_EQ(restyp_from_alt_name("  HIE "), 7);
  EXPECT_EQ(restyp_from_alt_name("HS"), 0);
  EXPECT_EQ(restyp_from_alt_name("CYX"), 2);
  EXPECT_EQ(restyp_from_alt_name("TIP3"), 25);
  EXPECT_EQ(restyp_from_alt_name(""), 0);
  EXPECT_EQ(alt_name_to_code("MSE"), 'M');
  EXPECT_EQ(restyp_name3(restyp_from_alt_name("ZN")), "ZN ");  // two-letter first word
  // Two types with one code: the lower index wins.
  EXPECT_EQ(restyp_from_code('~'), restyp_from_name4("NTER"));
  EXPECT_TRUE(is_gap_or_break_code('-'));
  EXPECT_TRUE(is_gap_or_break_code('/'));
  EXPECT_FALSE(is_gap_or_break_code('A'));
  EXPECT_TRUE(is_gap_or_break_alt_name("BRK"));
  EXPECT_TRUE(is_gap_or_break_name4("GAP"));
  EXPECT_EQ(index_in_5char_list("ALA:A"), 0);
}

TEST(ResidueTypes, CoordinateFileNameConversions) {
  load_library();
  std::vector<std::string> in3 = {"HSD", "CYX", "XYZ", "HOH"};
  std::vector<std::string> atoms = {"N   ", "CA  "};
  std::vector<std::string> out4(4, std::string(4, ' ')), atoms_out(2, std::string(4, ' '));
  // Counts are 2 atoms and 4 residues; unknown names become "UNK ", HOH is kept, and atom names
  // are copied unchanged.
  residue_names_from_pdb(in3, atoms, 2, 4, out4, atoms_out);
  EXPECT_EQ(out4, (std::vector<std::string>{"HIS ", "CYS ", "UNK ", "HOH "}));
  EXPECT_EQ(atoms_out, atoms);
  std::vector<std::string> out3(4, std::string(3, ' '));
  std::vector<std::string> in4 = {"HIS ", "ZN  ", "QQQ ", "NTER"};
  residue_names_to_pdb(in4, atoms, 2, 4, out3, atoms_out);
  // Names the coordinate form has no entry for are cut to three characters, so NTER becomes "NTE".
  EXPECT_EQ(out3, (std::vector<std::string>{"HIS", "ZN ", "UNK", "NTE"}));
  // Array forms: count 0 does nothing; outputs take their own length.
  std::vector<std::string> codes = {"A", "W", "-", "?"};
  std::vector<int> types(4, -1);
  codes_to_restyps(codes, types, 0);
  EXPECT_EQ(types, std::vector<int>(4, -1));
  codes_to_restyps(codes, types, 4);
  // An unknown code gives type 0, and type 0 turns back into "X".
  EXPECT_EQ(types, (std::vector<int>{1, 19, 21, 0}));
  std::vector<std::string> letters(4, " ");
  restyps_to_codes(types, letters, 4);
  EXPECT_EQ(letters, (std::vector<std::string>{"A", "W", "-", "X"}));
  // A count of 3 converts only the first three names; the fourth keeps its "X" from the previous
  // call.
  names4_to_codes(in4, letters, 3);
  EXPECT_EQ(letters, (std::vector<std::string>{"H", "z", "X", "X"}));
}

TEST(ResidueTypes, AtomNameTests) {
  struct Case {
    const char* name;
    bool hydrogen;
  } cases[] = {{"HB2", true}, {"  HB2", true}, {"1HB", true}, {" 1HB", true}, {"H", true},
               {"CB", false}, {"1CB", false}, {"", false},    {"   ", false}, {"2", false},
               {"NH1", false}};
  // An atom counts as hydrogen when its first letter after blanks and one leading digit is H; a
  // digit alone or an empty name does not count.
  for (const Case& c : cases) EXPECT_EQ(is_hydrogen_name(c.name), c.hydrogen) << "'" << c.name << "'";
  EXPECT_TRUE(is_ca_name(" CA "));
  EXPECT_FALSE(is_ca_name("CAB"));
  // '@' as either chain matches any chain, and names are matched as whole words of the list, so
  // "AL" is not found in "ALA".
  EXPECT_TRUE(match_name_and_chain("ALA GLY", 'A', "GLY", '@'));
  EXPECT_TRUE(match_name_and_chain("ALA GLY", '@', "ALA", 'B'));
  EXPECT_FALSE(match_name_and_chain("ALA GLY", 'A', "GLY", 'B'));
  EXPECT_FALSE(match_name_and_chain("ALA", '@', "AL", '@'));
  EXPECT_TRUE(match_name_and_chain_wild("@@@@@", 'A', "XYZ", 'A'));
  // Only the first argument may be the wildcard "X"; trailing blanks are ignored.
  EXPECT_TRUE(id_matches_or_wildcard("X", "CT1"));
  EXPECT_FALSE(id_matches_or_wildcard("CT1", "X"));
  EXPECT_TRUE(id_matches_or_wildcard("CT1 ", "CT1"));
  EXPECT_TRUE(text_equal("ab ", "ab"));
  EXPECT_FALSE(text_equal("ab", "Ab"));
  const std::array<int, 4> list = {3, 8, -999, 5};
  // Only the first n entries are searched: 5 sits at the fourth place, so a count of 3 misses it.
  EXPECT_TRUE(int_in_list(8, list, 4));
  EXPECT_FALSE(int_in_list(5, list, 3));
  EXPECT_FALSE(int_in_list(3, list, 0));
}

TEST(ResidueTypes, FixseqNormalisesAmbiguousAndOtherTypes) {
  load_library();
  std::vector<int> t = {restyp_from_code('B'), restyp_from_code('Z'), 26, 1};
  std::vector<std::string> s = {"B", "Z", "X", "A"};
  std::vector<std::string> w = {"B", "/", "Z", "X", "A"};
  const std::vector<int> pos = {1, 3, 4, 5};
  std::vector<int> f = {1, 1, 1, 1, 1};
  // Ambiguous B and Z become N (12) and Q (14), and type 26 becomes G (6). The alignment row w,
  // reached through the 1-based positions in pos, is updated to match; the break '/' in column 2
  // becomes '-' and its flag drops to 0.
  fixseq(t, s, 4, w, pos, f, 5);
  EXPECT_EQ(t, (std::vector<int>{12, 14, 6, 1}));
  EXPECT_EQ(s, (std::vector<std::string>{"N", "Q", "G", "A"}));
  EXPECT_EQ(w, (std::vector<std::string>{"N", "-", "Q", "G", "A"}));
  EXPECT_EQ(f, (std::vector<int>{1, 0, 1, 1, 1}));
}
