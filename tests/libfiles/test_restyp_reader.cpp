/*
 * Exercises the residue-type library reader. Each test writes library text to a file, reads it
 * with read_restyp_lib while the log is captured, and then checks message counts and the global
 * residue_type_library. Records are split on '|' into a name, alternative names, a one-letter code
 * and a four-letter name, and their 1-based order gives the type numbers. Each special type the
 * reader cannot find is logged once with message 255. Tests start from data_test::fresh_store.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../data/data_fixture.h"
#include "data/residue_types.h"
#include "libfiles/restyp_reader.h"
#include "shell/files.h"

using namespace trv;

namespace {

// Six records in this order, so gap is type 1 and break is type 6. There is no block type (BLK),
// which is why reading this text alone logs 255 exactly once. Water carries two alternative names.
const char* const kSpecials =
    "gap   | GAP | - | GAP |\n"
    "glycine | GLY | G | GLY |\n"
    "water | HOH WAT | w | HOH |\n"
    "cysteine | CYS | C | CYS |\n"
    "proline | PRO | P | PRO |\n"
    "break | BRK | / | BRK |\n";

// Reads `text` as a residue-type library; returns the log.
std::string read_text(const std::string& text) {
  const std::string f = trv_test::temp_dir("restyp") + "/r.lib";
  trv_test::write_file(f, text);
  trv_test::capture_log();
  // The log is captured only around the read, so the returned text holds this file's messages
  // alone.
  read_restyp_lib(11, f);
  return trv_test::take_log();
}

}  // namespace

TEST(RestypReader, MissingBlockTypeGives255NamingBlk) {
  data_test::fresh_store();
  const std::string log = read_text(kSpecials);
  EXPECT_EQ(trv_test::count_message(log, 255), 1) << log;
  EXPECT_NE(log.find("BLK"), std::string::npos) << log;
  const ResidueTypeLibrary& L = residue_type_library;
  EXPECT_EQ(L.type_count, 6);
  // Zero marks a special type that was not found.
  EXPECT_EQ(L.block_type, 0);
  EXPECT_EQ(L.gap_type, 1);
  EXPECT_EQ(L.water_type, 3);
  EXPECT_EQ(L.break_type, 6);
  EXPECT_EQ(L.gap_letter, '-');
  EXPECT_EQ(L.break_letter, '/');
  // Either alternative name of the water record maps to type 3.
  EXPECT_EQ(restyp_from_alt_name("WAT"), 3);
}

TEST(RestypReader, CommentOnlyFileGives255SevenTimes) {
  data_test::fresh_store();
  // Lines starting with '#' are skipped even when they hold separators, so no type is read and all
  // seven special types are missing.
  const std::string log = read_text("# nothing\n#| a | b | c | d |\n");
  EXPECT_EQ(trv_test::count_message(log, 255), 7) << log;
  for (const char* w : {"GAP", "GLY", "HOH", "CYS", "PRO", "BRK", "BLK"}) EXPECT_NE(log.find(w), std::string::npos) << w;
  EXPECT_EQ(residue_type_library.type_count, 0);
  // With no gap or break record, both letters fall back to 'X'.
  EXPECT_EQ(residue_type_library.gap_letter, 'X');
  EXPECT_EQ(residue_type_library.break_letter, 'X');
  EXPECT_EQ(trv_test::error_status(), 0);  // level-3 messages
}

TEST(RestypReader, FieldsOfARecord) {
  data_test::fresh_store();
  std::string text = kSpecials;
  text += "three words|  AAA BBB CCC | AB| ABCDE | trailing\n";  // 7
  text += " # not a comment\n";                                  // 8: no separators
  text += "block | BLK | . | BLK\n";                             // 9: fourth separator missing
  text += std::string(78, 'x') + "|1|2|3|4\n";                   // 10: separators beyond column 80
  const std::string log = read_text(text);
  // There is one 273 each for records 8, 9 and 10, the three with too few separators within column
  // 80. All three still count as types.
  EXPECT_EQ(trv_test::count_message(log, 273), 3) << log;
  const ResidueTypeLibrary& L = residue_type_library;
  ASSERT_EQ(L.type_count, 10);
  // Alternative names are left-aligned in a 25-column field: the eleven characters of "AAA BBB
  // CCC" plus 14 blanks.
  EXPECT_EQ(L.type_alt_names[7], std::string("AAA BBB CCC").append(14, ' '));
  EXPECT_EQ(L.type_code[7], 'A');
  // The four-letter name keeps only the first four characters of ABCDE.
  EXPECT_EQ(L.type_name4[7], "ABCD");
  for (const char* w : {"AAA", "BBB", "CCC"}) EXPECT_EQ(restyp_from_alt_name(w), 7) << w;
  // Lookup matches whole alternative names only, so a part of BBB finds nothing.
  EXPECT_EQ(restyp_from_alt_name("BB"), 0);
  EXPECT_EQ(L.type_alt_names[8], std::string(25, ' '));
  EXPECT_EQ(L.type_code[8], ' ');
  // A record missing its fourth separator keeps the fields it has... none:
  // every field needs both of its separators.
  EXPECT_EQ(L.type_alt_names[9].substr(0, 4), "BLK ");
  EXPECT_EQ(L.type_code[9], '.');
  EXPECT_EQ(L.type_name4[9], "    ");
  // The block type is still found even though this record's four-letter name is blank.
  EXPECT_EQ(L.block_type, 9);
  // Record 10's first '|' is at column 79, but its second is at column 81, past column 80. So no
  // field closes and all of them stay blank.
  EXPECT_EQ(L.type_alt_names[10], std::string(25, ' '));
}

TEST(RestypReader, RereadingReplacesTheTable) {
  data_test::fresh_store();
  read_restyp_lib(11, trv_test::lib_file("restyp.lib"));
  ASSERT_GT(residue_type_library.type_count, 27);
  const std::string log = read_text("gap|GAP|-|GAP|\nblock|BLK|.|BLK|\n");
  // The second read replaces the whole table rather than adding to it.
  EXPECT_EQ(residue_type_library.type_count, 2);
  EXPECT_EQ(residue_type_library.gap_type, 1);
  EXPECT_EQ(residue_type_library.block_type, 2);
  EXPECT_EQ(residue_type_library.glycine_type, 0);
  EXPECT_EQ(restyp_from_code('A'), 0);  // types of the earlier file are gone
  EXPECT_EQ(restyp_code(3), 'X');
  // Five of the seven special types (GLY, HOH, CYS, PRO, BRK) are absent from this file.
  EXPECT_EQ(trv_test::count_message(log, 255), 5);
}

TEST(RestypReader, MoreThan150TypesAreReportedAndNotStored) {
  data_test::fresh_store();
  std::string text = kSpecials;
  // Records 7 to 152 make 152 types. Since T150 is the last one stored, the two extra records are
  // reported naming MRESTYP.
  for (int i = 7; i <= 152; ++i) text += "t|T" + std::to_string(i) + "|t|T|\n";
  const std::string log = read_text(text);
  EXPECT_EQ(data_test::count_of(log, "MRESTYP"), 2) << log;
  EXPECT_EQ(residue_type_library.type_count, MRESTYP);
  EXPECT_EQ(restyp_from_alt_name("T150"), 150);
  EXPECT_EQ(restyp_from_alt_name("T151"), 0);
  // Unlike the 255 messages, exceeding the capacity sets error status 1.
  EXPECT_EQ(trv_test::error_status(), 1);
}

TEST(RestypReader, MissingFileLeavesTheTableAsItWas) {
  data_test::fresh_store();
  read_restyp_lib(11, trv_test::lib_file("restyp.lib"));
  const int n = residue_type_library.type_count;
  trv_test::capture_log();
  // Reading a file that does not exist sets error status 1 and keeps the table loaded before.
  read_restyp_lib(11, trv_test::lib_file("no-such-file.lib"));
  trv_test::take_log();
  EXPECT_EQ(residue_type_library.type_count, n);
  EXPECT_EQ(trv_test::error_status(), 1);
}

TEST(RestypReader, CompressedFileIsReadThroughACopyThatGoesAway) {
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "gzip not available";
  data_test::fresh_store();
  const std::string dir = trv_test::temp_dir("restyp_z");
  const std::string f = dir + "/packed.lib";
  // Only f.Z exists; the reader is given the name without the suffix.
  ASSERT_EQ(std::system(("gzip -c " + trv_test::lib_file("restyp.lib") + " > " + f + ".Z").c_str()), 0);
  trv_test::capture_log();
  read_restyp_lib(11, f);
  trv_test::take_log();
  EXPECT_GT(residue_type_library.type_count, 27);
  EXPECT_EQ(trv_test::error_status(), 0);
  // The decompressed copy at f is removed after reading, while the compressed file stays.
  EXPECT_FALSE(filexs(f));  // the decompressed copy
  EXPECT_TRUE(filexs(f + ".Z"));
}
