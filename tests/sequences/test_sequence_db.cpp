/*
 * Exercises the sequence database reader and writer on FASTA, PIR and binary files, checking what
 * they leave in the shared sequence_db and codep. A Db helper keeps a temporary directory, the
 * captured log and the last status, and each test first resets state with seq_test::fresh(). Reads
 * cover inclusive length limits, residue cleaning, chain lists in any order, the framed records of
 * binary files, and round trips that must reproduce letters and codes exactly. A failed read must
 * leave the previously read database untouched; a total that disagrees with the lengths only
 * warns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "seq_fixture.h"
#include "sequences/binary_records.h"
#include "sequences/sequence_db.h"

using namespace trv;
using seq_test::db_codes;
using seq_test::db_letters;
using seq_test::letters;

namespace {

// Status stays -1 until the first call. The default length limits 0..999999 keep every entry,
// including empty ones.
struct Db {
  seq_test::Dir d{"seqdb"};
  std::string log;
  int status = -1;
  int read(const std::string& file, std::string_view format, std::string_view chains = "all", bool clean = true,
           int lo = 0, int hi = 999999) {
    SequenceDbSource s;
    s.db_file = file;
    s.format = format;
    s.chain_list = chains;
    s.clean = clean;
    s.min_length = lo;
    s.max_length = hi;
    log = trv_test::logged([&] { status = read_sequence_db(11, 6, s); });
    return status;
  }
  // For PIR the chains argument names a list file, which the writer fills with the written codes.
  int write(const std::string& file, std::string_view format, std::string_view chains = "all") {
    log = trv_test::logged([&] { status = write_sequence_db(14, 6, chains, file, format); });
    return status;
  }
};

// Entries of lengths 29, 30, 100 and 101 and two with non-standard letters.
const std::string kFasta = ">len29 first entry\n" + letters(29) + "\n>len30\n" + letters(20) + "\n" + letters(10, 3) +
                           "\n>len100\n" + letters(100, 5) + "*\n>len101\n" + letters(101, 7) + "\n\n" +
                           ">odd\tdescription\nAB-ZX/CD\n>empty\n";

}  // namespace

TEST(SequenceDb, LengthLimitsAreInclusiveAndKeptEntriesArePacked) {
  seq_test::fresh();
  Db db;
  const std::string f = db.d.file("a.fasta", kFasta);
  // Both limits are inclusive: lengths 30 and 100 stay, while 29 and 101 go.
  ASSERT_EQ(db.read(f, "FASTA", "all", true, 30, 100), 0) << db.log;
  EXPECT_EQ(db_codes(), (std::vector<std::string>{"len30", "len100"}));
  EXPECT_EQ(db_letters()[0], letters(20) + letters(10, 3));
  // Kept entries are packed: entry 1 starts at residue 1, entry 2 at 1 + 30 = 31, and the total is
  // 30 + 100 = 130.
  EXPECT_EQ(sequence_db.iseqdb(1), 1);
  EXPECT_EQ(sequence_db.iseqdb(2), 31);
  EXPECT_EQ(sequence_db.nresdb, 130);
  // FASTA entries get protein type "S" and resolution -1.0.
  EXPECT_EQ(sequence_db.prottypdb(1), "S");
  EXPECT_EQ(sequence_db.resoldb(1), -1.0f);
  EXPECT_NE(db.log.find("Number of sequences       :         2\n"), std::string::npos) << db.log;
  EXPECT_NE(db.log.find("CLEAN_SEQUENCES           :         T\n"), std::string::npos);
  EXPECT_NE(db.log.find("MINMAX_DB_SEQ_LEN         :        30      100\n"), std::string::npos);
  EXPECT_NE(db.log.find("Length of longest sequence:       100\n\n"), std::string::npos);
}

TEST(SequenceDb, CleaningGoesByMeaning) {
  struct Case {
    bool clean;
    std::string letters;
    int lo;
  } cases[] = {{true, "ANQCD", 0}, {false, "AB-ZX/CD", 0}};
  for (const Case& c : cases) {
    seq_test::fresh();
    Db db;
    ASSERT_EQ(db.read(db.d.file("a.fasta", kFasta), "FASTA", "all", c.clean, c.lo), 0) << db.log;
    const auto codes = db_codes();
    // All six entries are kept, including the empty one, because the minimum length is 0.
    ASSERT_EQ(codes.size(), 6u);
    EXPECT_EQ(codes[4], "odd");  // the code ends at a blank or a tab
    EXPECT_EQ(db_letters()[4], c.letters) << c.clean;
    EXPECT_EQ(sequence_db.nseqdb(6), 0);
  }
  // Cleaning is applied before the length limits: 8 letters, 6 after cleaning.
  seq_test::fresh();
  Db db;
  // With a minimum of 7 the cleaned entry is too short, so no entry is kept.
  ASSERT_EQ(db.read(db.d.file("a.fasta", ">x\nAB-ZX/CD\n"), "FASTA", "all", true, 7), 0);
  EXPECT_EQ(num_strvals(codep), 0);
  // The map of the alignment profile also turns UNK into ALA.
  int8_t c[4] = {static_cast<int8_t>(restyp_from_code('X')), 1, static_cast<int8_t>(restyp_from_code('B')), 22};
  // Of the four codes three remain: X becomes type 1 and B becomes N.
  EXPECT_EQ(clean_sequence(c, 4, clean_type_map(true)), 3);
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[2], restyp_from_code('N'));
}

TEST(SequenceDb, ChainListInAnyOrderAndPirHeaders) {
  seq_test::fresh();
  Db db;
  std::string pir;
  // Each PIR entry is preceded by a comment line and a blank line. Entry 2 is structureX with
  // resolution 2.10, and entry i holds 10 + i letters.
  for (int i = 1; i <= 5; ++i)
    pir += "C; comment\n\n>P1;  s" + std::to_string(i) + "\n" + (i == 2 ? "structureX" : "sequence") + ":s" +
           std::to_string(i) + ":FIRST: :LAST: :::" + (i == 2 ? " 2.10" : "-1.00") + ":-1.00\n" + letters(10 + i, i) +
           "*\n";
  const std::string f = db.d.file("a.pir", pir);
  // The list is in reverse order and contains a blank line, an unknown code and a line of two
  // words.
  const std::string list = db.d.file("rev.list", "s5\ns4\n\ns2\nnothere\ns1 s3\n");
  ASSERT_EQ(db.read(f, "PIR", list), 0) << db.log;
  // The blank line and the unknown code give empty sequences (the minimum is 0).
  EXPECT_EQ(db_codes(), (std::vector<std::string>{"s5", "s4", "", "s2", "nothere", "s1 s3"}));
  EXPECT_EQ(db_letters()[0], letters(15, 5));
  EXPECT_EQ(db_letters()[3], letters(12, 2));
  EXPECT_EQ(db_letters()[5], letters(13, 3));  // the first listed word found after s2
  // Entry 4 is s2 and keeps its structure type and resolution.
  EXPECT_EQ(sequence_db.prottypdb(4), "X");
  EXPECT_FLOAT_EQ(sequence_db.resoldb(4), 2.1f);
  EXPECT_EQ(sequence_db.nseqdb(3), 0);
  // "all" reads every entry in file order.
  ASSERT_EQ(db.read(f, "PIR"), 0);
  EXPECT_EQ(db_codes(), (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5"}));
}

TEST(SequenceDb, TextAndBinaryRoundTripsAreExact) {
  seq_test::fresh();
  Db db;
  std::string pir;
  // Four entries of 73 to 82 letters; e3 is structureX at 1.50. An empty entry follows.
  for (int i = 1; i <= 4; ++i)
    pir += "\n>P1;e" + std::to_string(i) + "\n" + (i == 3 ? "structureX" : "sequence") + ":e" + std::to_string(i) +
           ":FIRST: :LAST: :::" + (i == 3 ? " 1.50" : "-1.00") + ":-1.00\n" + letters(70 + 3 * i, i) + "*\n";
  pir += "\n>P1;empty\nsequence:empty:FIRST: :LAST: :::-1.00:-1.00\n*\n";
  ASSERT_EQ(db.read(db.d.file("in.pir", pir), "PIR", "all", false), 0) << db.log;
  const auto letters0 = db_letters();
  const auto codes0 = db_codes();
  const std::string list = db.d.path("out.list");
  // Writing PIR with a list path also writes every code to that list, one per line.
  ASSERT_EQ(db.write(db.d.path("a.pir"), "PIR", list), 0) << db.log;
  EXPECT_EQ(trv_test::read_file(list), "e1\ne2\ne3\ne4\nempty\n");
  EXPECT_NE(db.log.find("SEARCH_CHAINS_LIST        : " + list), std::string::npos);
  ASSERT_EQ(db.read(db.d.path("a.pir"), "PIR", list, false), 0) << db.log;
  EXPECT_EQ(db_letters(), letters0);
  EXPECT_EQ(db_codes(), codes0);
  EXPECT_EQ(sequence_db.prottypdb(3), "X");
  ASSERT_EQ(db.write(db.d.path("a.bin"), "binary"), 0);
  // Reading the binary file ignores both the chain list and the limits 1000..2000: every entry
  // comes back although none is that long. Only the list name appears in the log.
  ASSERT_EQ(db.read(db.d.path("a.bin"), "binary", "whatever.list", true, 1000, 2000), 0) << db.log;
  EXPECT_EQ(db_letters(), letters0);
  EXPECT_FLOAT_EQ(sequence_db.resoldb(3), 1.5f);
  EXPECT_NE(db.log.find("CHAINS_LIST               : whatever.list"), std::string::npos);
  ASSERT_EQ(db.write(db.d.path("b.pir"), "PIR", db.d.path("b.list")), 0);
  ASSERT_EQ(db.write(db.d.path("b.bin"), "BINARY"), 0);
  // Writing the same database twice gives byte-identical files in both formats.
  EXPECT_EQ(trv_test::read_file(db.d.path("a.pir")), trv_test::read_file(db.d.path("b.pir")));
  EXPECT_EQ(trv_test::read_file(db.d.path("a.bin")), trv_test::read_file(db.d.path("b.bin")));
  // FASTA keeps the letters too.
  ASSERT_EQ(db.write(db.d.path("a.fa"), "FASTA"), 0);
  ASSERT_EQ(db.read(db.d.path("a.fa"), "FASTA", "all", false), 0);
  EXPECT_EQ(db_letters(), letters0);
}

TEST(SequenceDb, BinaryRecordsOfOneSequence) {
  seq_test::fresh();
  Db db;
  ASSERT_EQ(db.read(db.d.file("one.fa", ">abc\nAF\n"), "FASTA"), 0);
  ASSERT_EQ(db.write(db.d.path("one.bin"), "binary"), 0);
  const std::string b = trv_test::read_file(db.d.path("one.bin"));
  std::vector<uint32_t> sizes;
  // Each binary record is a payload framed by its little-endian 32-bit length, written both before
  // and after it. The loop checks that the two copies agree and moves 8 + n bytes on.
  for (size_t p = 0; p + 4 <= b.size();) {
    const uint32_t n = static_cast<uint32_t>(get_le_i32(b.data() + p));
    sizes.push_back(n);
    ASSERT_LE(p + 8 + n, b.size());
    EXPECT_EQ(static_cast<uint32_t>(get_le_i32(b.data() + p + 4 + n)), n);
    if (n == 2) {
      // The two-byte record holds the residue types of A and F, which are 1 and 5.
      EXPECT_EQ(b[p + 4], 1);
      EXPECT_EQ(b[p + 5], 5);
    }
    p += 8 + n;
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{8, 4, 4, 4, 1, 150, 2}));
  // The first record holds 1 sequence and 2 residues.
  EXPECT_EQ(get_le_i32(b.data() + 4), 1);
  EXPECT_EQ(get_le_i32(b.data() + 8), 2);
  // Offset 16 skips the first record (4 + 8 + 4), then two framed 4-byte records take 12 bytes
  // each, and 4 more skips the leading length of the fourth record, whose payload is the
  // resolution -1.0.
  EXPECT_EQ(get_le_r32(b.data() + 16 + 12 + 12 + 4), -1.0f);
}

TEST(SequenceDb, BadFilesLeaveTheDatabaseAsItWas) {
  seq_test::fresh();
  Db db;
  ASSERT_EQ(db.read(db.d.file("good.fa", ">a\nACDEF\n>b\nGHIK\n"), "FASTA"), 0);
  ASSERT_EQ(db.write(db.d.path("good.bin"), "binary"), 0);
  const std::string good = trv_test::read_file(db.d.path("good.bin"));
  // A start beyond the residue total (record 2 holds the starts: offset 16 + 4 + 4).
  std::string far = good;
  const char big[4] = {100, 0, 0, 0};
  // Offset 24 is the payload of the second record, where the first start is replaced by 100.
  std::memcpy(&far[4 + 8 + 4 + 4 + 4], big, 4);
  // A total that disagrees with the lengths, every start still inside it.
  std::string total = good;
  const char t10[4] = {10, 0, 0, 0};
  // Offset 8 is the second word of the first record, the stored total, set to 10 while the lengths
  // sum to 9.
  std::memcpy(&total[8], t10, 4);
  struct Case {
    std::string name, text, format;
    int message;
  } cases[] = {
      {"cut.bin", good.substr(0, good.size() - 3), "binary", 270},
      {"far.bin", far, "binary", 270},
      {"cut.pir", "\n>P1;x\nsequence:x:::::::-1.00:-1.00\nACDEF\n", "PIR", 270},
      {"nohead.pir", ">P1;x\n", "PIR", 270},
  };
  for (const Case& c : cases) {
    const std::string p = db.d.file(c.name, c.text);
    // Each broken file must give status 1, message 270 naming the file, and the two-entry database
    // as it was.
    EXPECT_EQ(db.read(p, c.format), 1) << c.name;
    EXPECT_TRUE(trv_test::has_message(db.log, c.message)) << c.name << db.log;
    EXPECT_NE(db.log.find(p), std::string::npos) << c.name << db.log;
    EXPECT_EQ(db_codes(), (std::vector<std::string>{"a", "b"})) << c.name;
    EXPECT_EQ(db_letters(), (std::vector<std::string>{"ACDEF", "GHIK"})) << c.name;
  }
  // A file that is not there, in each format: 225 naming it (the command
  // looks for the file first and stops with 230; see the script tests).
  for (const char* format : {"FASTA", "PIR", "binary"}) {
    const std::string missing = db.d.path("missing.db");
    EXPECT_EQ(db.read(missing, format), 1) << format;
    EXPECT_TRUE(trv_test::has_message(db.log, 225)) << format << db.log;
    EXPECT_NE(db.log.find(missing), std::string::npos) << format << db.log;
    EXPECT_EQ(db_codes(), (std::vector<std::string>{"a", "b"})) << format;
    EXPECT_EQ(db_letters(), (std::vector<std::string>{"ACDEF", "GHIK"})) << format;
  }
  // The lengths summing to another total than stored: 650, the read goes on.
  ASSERT_EQ(db.read(db.d.file("total.bin", total), "binary"), 0) << db.log;
  EXPECT_TRUE(trv_test::has_message(db.log, 650)) << db.log;
  EXPECT_EQ(db_letters(), (std::vector<std::string>{"ACDEF", "GHIK"}));
  // The capacity follows the stored total of 10, not the 9 residues actually read.
  EXPECT_EQ(cap::MRESDB, 10);
}

TEST(SequenceDb, EmptyDatabaseFiles) {
  seq_test::fresh();
  Db db;
  // A text file without an entry line is no database: 824, nothing read.
  for (const char* text : {"", "ACDEFGHIK\n"}) {
    EXPECT_EQ(db.read(db.d.file("none.fa", text), "FASTA"), 1);
    EXPECT_TRUE(trv_test::has_message(db.log, 824)) << db.log;
    EXPECT_EQ(num_strvals(codep), 0);
  }
  ASSERT_EQ(db.write(db.d.path("none.bin"), "binary"), 0);
  // With no entries the binary file is 48 bytes: 16 plus 8 times 4.
  EXPECT_EQ(trv_test::read_file(db.d.path("none.bin")).size(), 16u + 8u * 4u);
  ASSERT_EQ(db.write(db.d.path("none.pir"), "PIR"), 0);
  EXPECT_EQ(trv_test::read_file(db.d.path("none.pir")), "");
  // That empty binary file reads back with status 0 and no entries.
  ASSERT_EQ(db.read(db.d.path("none.bin"), "binary"), 0);
  EXPECT_EQ(num_strvals(codep), 0);
}

// A FASTA entry runs to the next ">" line: empty and blank lines inside its
// sequence add no letter, and the letters after them belong to the entry.
TEST(SequenceDb, FastaEmptyLinesInsideAnEntryAreSkipped) {
  // Entry 1ubq has 76 letters and the other 144, which sum to the 220 residues logged.
  const std::string ubq = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
  const std::string other = letters(144, 3);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"one empty line in each", ">1ubq\n" + ubq.substr(0, 40) + "\n\n" + ubq.substr(40) + "\n>other\n" +
                                     other.substr(0, 70) + "\n\n" + other.substr(70) + "\n"},
      {"blank lines and a final star", ">1ubq\n" + ubq.substr(0, 40) + "\n   \n\t\n" + ubq.substr(40) +
                                           "\n\n\n>other\n\n" + other.substr(0, 70) + "\n \n" + other.substr(70) +
                                           "*\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seq_test::fresh();
    Db db;
    const std::string f = db.d.file("e.fasta", c.text);
    ASSERT_EQ(db.read(f, "FASTA", "all", false), 0) << db.log;
    EXPECT_EQ(db_codes(), (std::vector<std::string>{"1ubq", "other"}));
    EXPECT_EQ(db_letters(), (std::vector<std::string>{ubq, other}));
    EXPECT_NE(db.log.find("Number of residues        :       220\n"), std::string::npos) << db.log;
    // One entry by a chain list.
    ASSERT_EQ(db.read(f, "FASTA", db.d.file("one.list", "other\n"), false), 0) << db.log;
    EXPECT_EQ(db_letters(), std::vector<std::string>{other});
  }
}
