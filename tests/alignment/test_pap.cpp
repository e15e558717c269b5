/*
 * Tests writing and reading the PAP, INSIGHT and QUANTA alignment forms. Each test builds a
 * PapRun, which resets the shared alignment and makes a temporary directory. It fills the entries
 * with put_texts and set_codes, writes with write_alignment and often reads the file back with
 * read_alignment. Results are checked in the global alignment_data, in the Slot's codes and in the
 * message numbers captured in the run's log. A read or write replaces the log, so each check sees
 * only the messages of the call just before it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "aln_fixture.h"
#include "alignment/pap.h"
#include "alignment/read_alignment.h"
#include "alignment/write_alignment.h"

using namespace trv;
using aln_test::Slot;

namespace {

// Fixture shared by the tests below; sl is the entry set passed to the reader and writer through
// its view.
struct PapRun {
  Slot sl;
  std::string dir, log;
  PapRun() {
    aln_test::fresh_alignment(300, 6);
    dir = trv_test::temp_dir("pap");
  }
  std::string path(const std::string& n) { return dir + "/" + n; }
  // Requested codes must be set before each read; the default "all" reads every entry in the file,
  // and eof is local so its value is dropped here.
  void read(const std::string& p, std::string_view format = "PAP", const std::vector<std::string>& codes = {"all"}) {
    aln_test::set_codes(sl.codes, codes);
    auto s = sl.view();
    int eof = 0;
    log = trv_test::logged(
        [&] { read_alignment(20, 13, p, s, cap::MAXRES, cap::MAXSEQ, false, false, format, PirReadOptions{}, eof); });
  }
  // Returns the file text so a test can compare a second write with the first, character for
  // character.
  std::string write(const std::string& p, std::string_view format, PapAnnotations ann = {}) {
    auto s = sl.view();
    log = trv_test::logged([&] { write_alignment(14, 6, p, format, s, ann, true); });
    return trv_test::read_file(p);
  }
};

// Cycles through the 20 standard residue letters from offset; for example letters(3, 19) gives
// "YAC" (indices 19, 0, 1).
std::string letters(int n, int offset = 0) {
  const std::string a = "ACDEFGHIKLMNPQRSTVWY";
  std::string s;
  for (int k = 0; k < n; ++k) s.push_back(a[static_cast<size_t>((k + offset) % 20)]);
  return s;
}

}  // namespace

TEST(Pap, RoundTripWithLongCodesAndBlocks) {
  PapRun r;
  const std::string code1 = std::string(40, 'x');
  const std::string t1 = letters(100), t2 = "--" + letters(90, 5) + "--------";
  aln_test::put_texts(r.sl, {t1, t2});
  aln_test::set_codes(r.sl.codes, {code1, "b"});
  const std::string text = r.write(r.path("a.pap"), "PAP");
  // Code field of 42 columns: 36 positions a block, three blocks.
  const auto lines = trv_test::lines_of(text);
  // The first line holds the 40-character code, two blanks, the first 36 positions and a trailing
  // blank; 100 positions fill blocks of 36, 36 and 28.
  EXPECT_EQ(lines[0], code1 + "  " + t1.substr(0, 36) + " ");
  r.read(r.path("a.pap"));
  // Reading must log exactly two 224 messages and nothing else.
  EXPECT_EQ(trv_test::message_numbers(r.log), (std::vector<int>{224, 224})) << r.log;
  ASSERT_EQ(r.sl.nseq, 2);
  EXPECT_EQ(trim(get_strval(r.sl.codes, 1)), code1);
  EXPECT_EQ(alignment_data.naln, 100);
  EXPECT_EQ(aln_test::text(1), t1);
  EXPECT_EQ(aln_test::text(2), t2);
  // t2 has 90 residues after two leading gaps, so position 3 of entry 2 holds its residue 1.
  EXPECT_EQ(alignment_data.nresn(2), 90);
  EXPECT_EQ(alignment_data.ialn(3, 2), 1);
  EXPECT_EQ(trim(alignment_data.prottyp(1)), "structureX");
  // A second write of what was read must give the same text, so reading loses nothing the writer
  // puts out.
  EXPECT_EQ(r.write(r.path("b.pap"), "PAP"), text);
}

// A code the PAP line cannot hold (none, or one with a blank, as a PIR entry
// line may give) refuses the file (228, nothing written) instead of writing
// one that reads back as other entries; the PIR and INSIGHT forms write it.
TEST(Pap, CodesWithoutAWordOrWithABlankRefuseTheFile) {
  struct Case {
    const char* code;
    const char* shown;
  };
  // shown is how the refusal message quotes the code: a missing code as "(none;" and a code with a
  // blank inside quotes.
  const Case cases[] = {{"", "(none;"}, {"hba XXXX", "('hba XXXX';"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    PapRun r;
    aln_test::put_texts(r.sl, {letters(30), letters(30, 3)});
    aln_test::set_codes(r.sl.codes, {"a", c.code});
    r.write(r.path("x.pap"), "PAP");
    EXPECT_TRUE(trv_test::has_message(r.log, 228)) << r.log;
    EXPECT_NE(r.log.find(std::string("entry 2 has a code that the PAP form cannot hold ") + c.shown), std::string::npos)
        << r.log;
    EXPECT_FALSE(std::filesystem::exists(r.path("x.pap")));
    // The same codes pass in the PIR and INSIGHT forms, so the refusal is only the PAP writer's.
    EXPECT_FALSE(r.write(r.path("x.ali"), "PIR").empty());
    EXPECT_FALSE(r.write(r.path("x.ins"), "INSIGHT").empty()) << r.log;
  }
}

// What the PAP and INSIGHT writers write reads back as the same alignment:
// entries without positions keep their entry lines; a code that repeats an
// earlier one (the reader would put both lines into the first entry) refuses
// the file (228, nothing written), as a code the line cannot hold does.
TEST(Pap, WrittenAlignmentsReadBackOrAreRefused) {
  struct Case {
    const char* what;
    const char* format;
    std::vector<std::string> texts, codes;
    bool refused;
  };
  const std::string t = letters(100);
  const Case cases[] = {
      {"no positions", "PAP", {"", "", ""}, {"first", "second", "a_third_code_of_some_length"}, false},
      {"no positions, one entry", "PAP", {""}, {"only"}, false},
      {"no positions, INSIGHT", "INSIGHT", {"", ""}, {"first", "second"}, false},
      {"annotated, no positions", "PAP ALL", {"", ""}, {"first", "second"}, false},
      {"repeated code", "PAP", {t, letters(100, 3), t}, {"a", "b", "a"}, true},
      {"repeated code, INSIGHT", "INSIGHT", {t, t}, {"same", "same"}, true},
      {"codes equal in their first 40 characters", "PAP", {t, t},
       {std::string(40, 'c') + "1", std::string(40, 'c') + "2"}, true},
      {"distinct codes", "PAP", {t, letters(100, 3), t}, {"a", "b", "ab"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PapRun r;
    aln_test::put_texts(r.sl, c.texts);
    aln_test::set_codes(r.sl.codes, c.codes);
    const std::string format = c.format;
    // The case's format names the form and an optional ALL, which goes into the annotation words;
    // the writer gets only "INSIGHT" or "PAP".
    const bool insight = format.find("INSIGHT") != std::string::npos;
    PapAnnotations ann;
    if (format.find("ALL") != std::string::npos) ann.words = "ALL";
    const std::string text = r.write(r.path("x.pap"), insight ? "INSIGHT" : "PAP", ann);
    if (c.refused) {
      EXPECT_TRUE(trv_test::has_message(r.log, 228)) << r.log;
      EXPECT_NE(r.log.find("repeats the code of entry"), std::string::npos) << r.log;
      EXPECT_FALSE(std::filesystem::exists(r.path("x.pap")));
      continue;
    }
    // Entries with no positions must still get at least one line each.
    EXPECT_EQ(trv_test::lines_of(text).size() >= c.texts.size(), true) << text;
    // Kept before reading, which resets the alignment, so the length read back can be compared
    // with the length written.
    const int naln = alignment_data.naln;
    r.read(r.path("x.pap"), insight ? "INSIGHT" : "PAP");
    EXPECT_FALSE(trv_test::has_message(r.log, 380)) << r.log;
    EXPECT_FALSE(trv_test::has_message(r.log, 823)) << r.log;
    ASSERT_EQ(r.sl.nseq, static_cast<int>(c.texts.size())) << text;
    EXPECT_EQ(alignment_data.naln, naln);
    for (size_t e = 0; e < c.texts.size(); ++e) {
      const int i = static_cast<int>(e) + 1;
      // Codes read back are compared cut to PAP_CODE_LEN characters, the part the PAP line keeps.
      EXPECT_EQ(trim(get_strval(r.sl.codes, i)), c.codes[e].substr(0, PAP_CODE_LEN));
      EXPECT_EQ(aln_test::text(i), c.texts[e]);
    }
    EXPECT_EQ(r.write(r.path("y.pap"), insight ? "INSIGHT" : "PAP", ann), text);
  }
}

TEST(Pap, AnnotationsAndGapSummaryAreSkippedOnReading) {
  PapRun r;
  aln_test::put_texts(r.sl, {"--ACDEFGHIKL---", "--ACDEFGHIKM---"});
  aln_test::set_codes(r.sl.codes, {"a", "b"});
  // Every position gets accuracy 0.5, which the _accurac line must show as the digit 4.
  std::vector<float> acc(15, 0.5f);
  PapAnnotations ann;
  ann.words = "ALL";
  ann.accuracy = acc;
  const std::string text = r.write(r.path("g.pap"), "PAP", ann);
  const auto lines = trv_test::lines_of(text);
  EXPECT_EQ(lines[0], " _aln.pos         10");
  EXPECT_EQ(lines[3], " _accurac 444444444444444");
  // Stars mark positions 3 to 11, where both entries agree; the two leading gaps are blank,
  // position 12 (L against M) is blank, and the trailing gaps give nothing.
  EXPECT_EQ(lines[4], " _consrvd   *********");
  EXPECT_NE(text.find(" #LENGTH SEQ.1 :    10"), std::string::npos);
  EXPECT_NE(text.find("GAP"), std::string::npos) << text;
  // Each gap line gives a start and a length: two gaps before residue 1 (start 0) and three after
  // residue 10 (start 10).
  EXPECT_NE(text.find(" #GAP1 (i1,len):     0    2\n #GAP1 (i1,len):    10    3"), std::string::npos) << text;
  // On reading, the annotation and summary lines must be skipped, leaving only the two entries of
  // 15 positions.
  r.read(r.path("g.pap"));
  EXPECT_EQ(r.sl.nseq, 2);
  EXPECT_EQ(alignment_data.naln, 15);
  EXPECT_EQ(aln_test::text(2), "--ACDEFGHIKM---");
}

TEST(Pap, InsightCodesLoseTheirColon) {
  PapRun r;
  aln_test::put_texts(r.sl, {letters(80), letters(80, 2)});
  aln_test::set_codes(r.sl.codes, {"first", "second"});
  const std::string text = r.write(r.path("i.ins"), "INSIGHT");
  // An INSIGHT line starts with the code padded to 8 characters, then a colon and a blank.
  EXPECT_EQ(trv_test::lines_of(text)[0].substr(0, 10), "first   : ");
  // Requesting the codes in reverse order gives the entries in the requested order.
  r.read(r.path("i.ins"), "INSIGHT", {"second", "first"});
  ASSERT_EQ(r.sl.nseq, 2);
  EXPECT_EQ(aln_test::text(1), letters(80, 2));
  EXPECT_EQ(aln_test::text(2), letters(80));
}

TEST(Pap, BrokenFiles) {
  PapRun r;
  // A file with only a comment and a blank line gives message 381 and no entries.
  trv_test::write_file(r.path("empty.pap"), "# only a comment\n\n");
  r.read(r.path("empty.pap"));
  EXPECT_TRUE(trv_test::has_message(r.log, 381));
  EXPECT_EQ(r.sl.nseq, 0);
  trv_test::write_file(r.path("one.pap"), "lonelycode\n");
  r.read(r.path("one.pap"));
  EXPECT_TRUE(trv_test::has_message(r.log, 380));
  trv_test::write_file(r.path("nocolon.ins"), "abc DEF\n");
  r.read(r.path("nocolon.ins"), "INSIGHT");
  EXPECT_TRUE(trv_test::has_message(r.log, 382));
  // The error status left by the broken files is cleared before the ragged file is read.
  ivar(var::ERROR_STATUS) = 0;
  // A short line gives blanks, a long one is cut.
  trv_test::write_file(r.path("ragged.pap"), "a         ACDEF\nb         AC\nc         ACDEFGH\n");
  r.read(r.path("ragged.pap"));
  ASSERT_EQ(r.sl.nseq, 3);
  // The first line sets a width of 5: "AC" is padded with three blanks and "ACDEFGH" is cut to
  // "ACDEF".
  EXPECT_EQ(aln_test::text(2), "AC   ");
  EXPECT_EQ(aln_test::text(3), "ACDEF");
  // The three padding blanks give one 375 each; the letters that were cut give none.
  EXPECT_EQ(trv_test::count_message(r.log, 375), 3);
}

TEST(Quanta, NumbersAndChains) {
  PapRun r;
  aln_test::put_texts(r.sl, {"AC-D", "GHIK"});
  aln_test::set_codes(r.sl.codes, {"a", "b"});
  aln_test::set_codes(r.sl.files, {"1abc", "2def"});
  auto s = r.sl.view();
  // Entry 2's range is set to 10–13 and entry 1 gets labels instead of numbers, so the QUANTA
  // output shows both kinds.
  index_alignment(s, 2, 4);
  defseg(s, 1, 2, ENTRY_MAXSEG);
  alignment_data.range(1, 1) = "FIRST";
  alignment_data.range(2, 1) = "LAST ";
  alignment_data.alnchn(1, 1) = "@";
  alignment_data.range(1, 2) = "10   ";
  alignment_data.range(2, 2) = "13   ";
  alignment_data.segidn(1, 2) = fixed_len("B", 20);
  const std::string text = r.write(r.path("q"), "QUANTA");
  EXPECT_TRUE(trv_test::has_message(r.log, 314));
  // Each line gives a position, then each entry's three-letter residue and chain:number. Entry 1
  // shows FIRST, its count 2, a "*" row for its gap and then LAST. Entry 2 counts up from 10 to 13
  // in chain B.
  EXPECT_EQ(text,
            "MOL  1abc.msf\nMOL  2def.msf\n"
            "1   ALA @:FIRST       GLY B:10\n"
            "2   CYS @:2           HIS B:11\n"
            "3   *   *             ILE B:12\n"
            "4   ASP @:LAST        LYS B:13\n");
}
