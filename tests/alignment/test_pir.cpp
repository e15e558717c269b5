/*
 * Tests PIR and FASTA reading and the writer's handling of breaks and of several output forms. A
 * Reader resets the shared alignment to its size limits and writes input files into a temporary
 * directory. A test sets the requested codes, then reads with a format and PirReadOptions, which
 * can request a counting pass or leave the file open between reads. Results are checked in
 * alignment_data, in the Slot's codes and files, and in message numbers taken from the log. A
 * write appends its messages to the log of the read before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aln_fixture.h"
#include "alignment/pir.h"
#include "alignment/read_alignment.h"
#include "alignment/write_alignment.h"
#include "shell/messages.h"
#include "shell/units.h"

using namespace trv;
using aln_test::Slot;

namespace {

std::string letters(int n, int offset = 0) {
  const std::string a = "ACDEFGHIKLMNPQRSTVWY";
  std::string s;
  for (int k = 0; k < n; ++k) s.push_back(a[static_cast<size_t>((k + offset) % 20)]);
  return s;
}

// 151 positions in lines of 75.
std::string pir_lines(const std::string& t) {
  std::string out;
  for (size_t p = 0; p < t.size(); p += 75) {
    out += t.substr(p, 75);
    if (p + 75 >= t.size()) out += "*";
    out += "\n";
  }
  return out;
}

// The two-chain structure entry: chain A of 70 residues, a break, chain B.
const std::string kTwoChains = letters(70) + "/" + std::string(5, '-') + letters(75, 3);
const std::string kLong = letters(151, 7);
// kLong and kThird are also 151 positions long, so all three entries have the same width.
const std::string kThird = std::string(10, '-') + letters(141, 11);

// Written back exactly by the PIR writer, so blanks and field widths here are the forms the writer
// puts out. The "C;" and "R;" lines are the two comment lines that reading counts.
std::string canonical_pir() {
  return "C; a test alignment\n"
         "R; reference line\n"
         "\n>P1;1abcAB\n"
         "structureX:1abc:1    :A:145  :B:two chains:test organism: 1.90:  .19\n" +
         pir_lines(kTwoChains) +
         "\n>P1;long_sequence_code\n"
         "sequence:long_sequence_code:     : :     : :::-1.00:-1.00\n" +
         pir_lines(kLong) +
         "\n>P1;third\n"
         "sequence:third:     : :     : :a name:a source:-1.00:-1.00\n" +
         pir_lines(kThird);
}

struct Reader {
  Slot sl;
  std::string dir, log;
  // Starts at -1 so a test can see that the reader set it.
  int eof = -1;
  // Defaults of 400 positions and 8 entries are enough for canonical_pir; tests that need more or
  // less pass their own limits.
  explicit Reader(int maxres = 400, int maxseq = 8) {
    aln_test::fresh_alignment(maxres, maxseq);
    dir = trv_test::temp_dir("pir");
  }
  std::string file(const std::string& name, const std::string& text) {
    const std::string p = dir + "/" + name;
    trv_test::write_file(p, text);
    return p;
  }
  void read(const std::string& path, std::string_view format = "PIR", PirReadOptions opt = {},
            bool remove_blank = false) {
    auto s = sl.view();
    log = trv_test::logged(
        [&] { read_alignment(20, 13, path, s, cap::MAXRES, cap::MAXSEQ, remove_blank, false, format, opt, eof); });
  }
  std::string write(const std::string& name, std::string_view format) {
    const std::string p = dir + "/" + name;
    auto s = sl.view();
    // Appended rather than assigned, so messages from the read just before stay in the log.
    log += trv_test::logged([&] { write_alignment(14, 6, p, format, s, PapAnnotations{}, true); });
    return trv_test::read_file(p);
  }
};

}  // namespace

TEST(Pir, ReadsSegmentsLettersHeadersAndWritesBackIdentically) {
  Reader r;
  aln_test::set_codes(r.sl.codes, {"all"});
  const std::string path = r.file("a.ali", canonical_pir());
  r.read(path);
  // Reading must log exactly one 224 message and nothing else.
  EXPECT_EQ(trv_test::message_numbers(r.log), std::vector<int>{224}) << r.log;
  ASSERT_EQ(r.sl.nseq, 3);
  EXPECT_EQ(num_strvals(r.sl.codes), 3);
  EXPECT_EQ(trim(get_strval(r.sl.codes, 2)), "long_sequence_code");
  EXPECT_EQ(alignment_data.naln, 151);
  // The whole file was read, so eof is set to 1.
  EXPECT_EQ(r.eof, 1);
  // The structure entry: two segments, the break letter turned into a gap.
  EXPECT_EQ(alignment_data.nsegmn(1), 2);
  // Chain A holds residues 1 to 70 and chain B 71 to 145; position 71, where the "/" stood, now
  // holds a gap.
  EXPECT_EQ(alignment_data.iress2n(1, 1), 70);
  EXPECT_EQ(alignment_data.iress1n(2, 1), 71);
  EXPECT_EQ(alignment_data.iress2n(2, 1), 145);
  EXPECT_EQ(alignment_data.nresn(1), 145);
  EXPECT_EQ(alignment_data.caln(71, 1), '-');
  EXPECT_EQ(trim(alignment_data.prottyp(1)), "structureX");
  EXPECT_EQ(trim(get_strval(r.sl.files, 1)), "1abc");
  // The range field keeps its padding to five characters.
  EXPECT_EQ(alignment_data.range(1, 1), "1    ");
  EXPECT_EQ(alignment_data.alnchn(2, 1), "B");
  EXPECT_EQ(trim(alignment_data.source(1)), "test organism");
  EXPECT_FLOAT_EQ(alignment_data.resol(1), 1.9f);
  EXPECT_FLOAT_EQ(alignment_data.rfactr(1), 0.19f);
  // The sequence entries give -1.00, which is read as -1.
  EXPECT_EQ(alignment_data.resol(2), -1.0f);
  EXPECT_EQ(alignment_data.nresn(2), 151);
  EXPECT_EQ(alignment_data.ialn(11, 3), 1);
  EXPECT_EQ(alignment_data.ncomments, 2);
  // The PIR writer must reproduce the file exactly, comments and headers included.
  EXPECT_EQ(r.write("out.ali", "PIR"), canonical_pir());
}

TEST(Pir, FastaRoundTripAndWholeLines) {
  Reader r(6000, 4);
  aln_test::set_codes(r.sl.codes, {"all"});
  // Each entry has 75 + 3 = 78 positions; the writer breaks lines at 75, so the text comes back
  // unchanged.
  const std::string text = ">first\n" + letters(75) + "\n" + letters(3) + "\n>second\n" + letters(75, 1) + "\n" + letters(3, 16) + "\n";
  r.read(r.file("a.fasta", text), "FASTA");
  ASSERT_EQ(r.sl.nseq, 2);
  EXPECT_EQ(alignment_data.naln, 78);
  EXPECT_EQ(r.write("out.fasta", "FASTA"), text);
  // A 5,000-letter line is 5,000 positions.
  Reader big(6000, 4);
  aln_test::set_codes(big.sl.codes, {"all"});
  // Only the first word after ">" becomes the code, and the final "*" is no position.
  big.read(big.file("big.fasta", ">x some description\n" + letters(5000) + "*\n"), "FASTA");
  EXPECT_EQ(alignment_data.naln, 5000);
  EXPECT_EQ(alignment_data.nresn(1), 5000);
  EXPECT_EQ(trim(get_strval(big.sl.codes, 1)), "x");
}

// A FASTA entry runs to the next ">" line: empty lines inside its sequence
// (text pasted from a page or a mail) add nothing, in the counting pass as
// in the filling one; the entry after them is read as well.
TEST(Pir, FastaEmptyLinesInsideAnEntryAreSkipped) {
  // 76 residues; other has 144, so the alignment is 144 positions wide.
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
      {"empty line before the last letter", ">1ubq\n" + ubq.substr(0, 75) + "\n\n" + ubq.substr(75) + "\n>other\n" +
                                                other.substr(0, 143) + "\n\n" + other.substr(143)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r;
    const std::string path = r.file("e.fasta", c.text);
    aln_test::set_codes(r.sl.codes, {"all"});
    // The counting pass must give the same width as the filling pass, or the filling pass would
    // have too little room.
    PirReadOptions count;
    count.counting = true;
    r.read(path, "FASTA", count);
    EXPECT_EQ(alignment_data.naln, 144);
    aln_test::set_codes(r.sl.codes, {"all"});
    r.read(path, "FASTA");
    ASSERT_EQ(r.sl.nseq, 2);
    EXPECT_EQ(alignment_data.nresn(1), 76);
    EXPECT_EQ(alignment_data.nresn(2), 144);
    // The shorter entry is padded with gaps up to the alignment width of 144.
    EXPECT_EQ(aln_test::text(1), ubq + std::string(144 - 76, '-'));
    EXPECT_EQ(aln_test::text(2), other);
    EXPECT_EQ(trim(alignment_data.prottyp(2)), "sequence");
    // Entry by entry, as the next-entry reads go.
    aln_test::set_codes(r.sl.codes, {"other"});
    r.read(path, "FASTA");
    ASSERT_EQ(r.sl.nseq, 1);
    EXPECT_EQ(aln_test::text(1), other);
  }
}

// A "C;" line still ends a FASTA entry; an entry whose only sequence line is
// blank holds no residue (the aligners refuse it: 872).
TEST(Pir, FastaCommentLineEndsTheEntryAndABlankEntryIsEmpty) {
  Reader r;
  aln_test::set_codes(r.sl.codes, {"all"});
  // The blank line of entry "blank" adds no residue, and "LMN*" ends with a star that is no
  // position.
  r.read(r.file("a.fa", ">a\nACD\nC; a note\nEFG\n>blank\n    \n>b\nLMN*\n"), "FASTA");
  ASSERT_EQ(r.sl.nseq, 3);
  EXPECT_EQ(aln_test::text(1), "ACD");
  EXPECT_EQ(alignment_data.nresn(2), 0);
  EXPECT_EQ(aln_test::text(3), "LMN");
}

// The header is split on colons; a missing field or extra fields give a message but do not stop
// reading.
TEST(Pir, HeaderFieldCounts) {
  Reader r;
  aln_test::set_codes(r.sl.codes, {"all"});
  // Nine fields: 376 and an R-factor of -1.0.
  r.read(r.file("nine.ali", ">P1;a\nsequence:a:1:A:5:A:n:s:2.5\nACD*\n"));
  EXPECT_TRUE(trv_test::has_message(r.log, 376));
  EXPECT_EQ(r.sl.nseq, 1);
  EXPECT_FLOAT_EQ(alignment_data.resol(1), 2.5f);
  EXPECT_EQ(alignment_data.rfactr(1), -1.0f);
  // Seventeen fields: 377, the first ten used, and the run goes on.
  aln_test::set_codes(r.sl.codes, {"all"});
  r.read(r.file("many.ali", ">P1;b\nsequence:b:1:A:5:A:n:s:2.5:0.2:x:x:x:x:x:x:x\nACD*\n"));
  EXPECT_TRUE(trv_test::has_message(r.log, 377));
  EXPECT_EQ(r.sl.nseq, 1);
  EXPECT_FLOAT_EQ(alignment_data.rfactr(1), 0.2f);
  EXPECT_EQ(trv_test::error_status(), 0);
}

TEST(Pir, BlankInsideALineIsAPosition) {
  Reader r;
  aln_test::set_codes(r.sl.codes, {"all"});
  // In PIR, a blank inside a sequence line is kept as a position: entry b has 4 positions, which
  // sets the width.
  r.read(r.file("b.ali", ">P1;a\nsequence:a:::::::-1:-1\nACD*\n>P1;b\nsequence:b:::::::-1:-1\nAC D*\n"));
  EXPECT_EQ(alignment_data.nresn(1), 3);
  EXPECT_EQ(alignment_data.nresn(2), 4);
  EXPECT_EQ(alignment_data.naln, 4);
  EXPECT_TRUE(trv_test::has_message(r.log, 375));  // the blank has no residue type
}

// FASTA sequences written in blocks of ten (or with a stray blank or tab)
// read as the letters alone: the blanks and tabs inside a line are no
// positions, in the counting pass as in the filling one.
TEST(Pir, FastaBlanksAndTabsInsideALineAreSkipped) {
  // 144 positions to be read again after the blanks and tabs are dropped.
  const std::string seq = letters(144, 5);
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"one blank at 101", seq.substr(0, 100) + " " + seq.substr(100)},
      {"one blank at 31", seq.substr(0, 30) + " " + seq.substr(30)},
      {"a tab", seq.substr(0, 50) + "\t" + seq.substr(50)},
      {"blocks of ten",
       [&] {
         std::string b;
         // 15 blocks joined by 14 blanks, the last block holding 4 letters.
         for (size_t p = 0; p < seq.size(); p += 10) b += (p ? " " : "") + seq.substr(p, 10);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r;
    aln_test::set_codes(r.sl.codes, {"all"});
    const std::string path = r.file("b.fasta", ">a\n" + c.line + "\n>b\n" + seq + "*\n");
    PirReadOptions count;
    count.counting = true;
    r.read(path, "FASTA", count);
    EXPECT_EQ(alignment_data.naln, 144);
    aln_test::set_codes(r.sl.codes, {"all"});
    r.read(path, "FASTA");
    ASSERT_EQ(r.sl.nseq, 2);
    EXPECT_EQ(alignment_data.naln, 144);
    EXPECT_EQ(alignment_data.nresn(1), 144);
    EXPECT_EQ(aln_test::text(1), seq);
    // A blank that was skipped gives no 375, while a blank kept as a position would.
    EXPECT_FALSE(trv_test::has_message(r.log, 375));
  }
}

TEST(Pir, RequestedCodesMatchWholeWordsAndMissingOnesAreEmpty) {
  Reader r;
  const std::string path = r.file("c.ali",
                                  ">P1;1abcd\nsequence:1abcd:::::::-1:-1\nACDEF*\n"
                                  ">P1;1abc\nsequence:1abc:::::::-1:-1\nGH*\n");
  // "1abc" must not match "1abcd", the first entry in the file; asking for the same code twice
  // fills two entries.
  aln_test::set_codes(r.sl.codes, {"1abc", "1abc"});
  r.read(path);
  ASSERT_EQ(r.sl.nseq, 2);
  EXPECT_EQ(aln_test::text(1), "GH");
  EXPECT_EQ(aln_test::text(2), "GH");  // requested twice: a copy
  EXPECT_FALSE(trv_test::has_message(r.log, 373));
  // An earlier alignment's data never stays in an entry the file lacks.
  aln_test::set_codes(r.sl.codes, {"all"});
  // Reading "all" first fills the entries, so the next read shows whether entry 2 is cleared when
  // its code is missing.
  r.read(path);
  aln_test::set_codes(r.sl.codes, {"1abcd", "nothere"});
  r.read(path);
  EXPECT_TRUE(trv_test::has_message(r.log, 373));
  EXPECT_EQ(r.sl.nseq, 2);
  EXPECT_EQ(alignment_data.nresn(2), 0);
  EXPECT_EQ(alignment_data.nsegmn(2), 0);
  EXPECT_EQ(trim(alignment_data.prottyp(2)), "");
  // The missing entry has no residues and is all gaps, as wide as "1abcd" (5).
  EXPECT_EQ(aln_test::text(2), "-----");
  EXPECT_EQ(alignment_data.ialn(1, 2), 0);
}

TEST(Pir, CountingPassStoresNothing) {
  Reader r;
  aln_test::set_codes(r.sl.codes, {"all"});
  // The longest entry has 120 positions, so that is the width the counting pass must report.
  const std::string path = r.file("n.ali", ">P1;a\nsequence:a:::::::-1:-1\n" + letters(10) + "*\n" +
                                               ">P1;b\nsequence:b:::::::-1:-1\n" + pir_lines(letters(120)) +
                                               ">P1;c\nsequence:c:::::::-1:-1\n" + letters(40) + "*\n");
  // Set by hand so the test can see that counting writes no position.
  alignment_data.caln(1, 1) = 'W';
  PirReadOptions opt;
  opt.counting = true;
  r.read(path, "PIR", opt);
  EXPECT_EQ(r.sl.nseq, 3);
  // Only counts change; the stored letters and the first requested code stay as they were.
  EXPECT_EQ(alignment_data.naln, 120);
  EXPECT_EQ(num_strvals(r.sl.codes), 3);
  EXPECT_EQ(alignment_data.caln(1, 1), 'W');
  EXPECT_EQ(trim(get_strval(r.sl.codes, 1)), "all");
}

TEST(Pir, TruncatedEntryIsDropped) {
  Reader r;
  aln_test::set_codes(r.sl.codes, {"all"});
  // Entry b has no ending "*", so the file ends inside it.
  r.read(r.file("t.ali", ">P1;a\nsequence:a:::::::-1:-1\nACD*\n>P1;b\nsequence:b:::::::-1:-1\nEFGH\n"));
  ASSERT_TRUE(trv_test::has_message(r.log, 270));
  EXPECT_NE(r.log.find("t.ali line 6"), std::string::npos) << r.log;
  EXPECT_EQ(r.sl.nseq, 1);
  EXPECT_EQ(num_strvals(r.sl.codes), 1);
  EXPECT_EQ(alignment_data.caln(1, 2), '-');
  EXPECT_EQ(alignment_data.ialn(1, 2), 0);
  // After the failure, unit 20 must not be left open.
  EXPECT_FALSE(unit_is_open(20));
}

TEST(Pir, TooManyPositionsDropTheEntry) {
  // Room for only 10 positions, so the 12 letters of entry b do not fit.
  Reader r(10, 4);
  aln_test::set_codes(r.sl.codes, {"all"});
  r.read(r.file("m.ali", ">P1;a\nsequence:a:::::::-1:-1\nACD*\n>P1;b\nsequence:b:::::::-1:-1\n" + letters(12) +
                             "*\n"));
  EXPECT_TRUE(trv_test::has_message(r.log, 223));
  // Unlike the header-count messages, this one sets the error status to 1 and entry b is dropped.
  EXPECT_EQ(trv_test::error_status(), 1);
  EXPECT_EQ(r.sl.nseq, 1);
  EXPECT_EQ(alignment_data.ialn(1, 2), 0);
}

TEST(Pir, EntryByEntryContinuesInTheOpenFile) {
  Reader r;
  const std::string path = r.file("e.fa", ">a\nACD\n>b\nEFG\n>c\nHIK\n");
  PirReadOptions opt;
  // With neither reopen nor close, each read goes on in the open file from where the last one
  // stopped.
  opt.reopen = false;
  opt.close = false;
  std::vector<std::string> got;
  for (int k = 0; k < 3; ++k) {
    // This code asks for the next entry, so three reads give a, b and c in order; eof becomes 1
    // only on the last.
    aln_test::set_codes(r.sl.codes, {"@oNe@"});
    r.read(path, "FASTA", opt);
    ASSERT_EQ(r.sl.nseq, 1);
    got.push_back(std::string(trim(get_strval(r.sl.codes, 1))) + ":" + aln_test::text(1));
    EXPECT_EQ(r.eof, k == 2 ? 1 : 0);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a:ACD", "b:EFG", "c:HIK"}));
  // Closes the unit and clears the reader's state for it, since the options above left both in
  // place.
  unit_close(20);
  rdpir_forget(20);
}

TEST(Pir, LetterChecks) {
  Reader r;
  aln_test::set_codes(r.sl.codes, {"all"});
  // B is a residue type above 20; U is no residue type; "_fix_pos" is exempt
  // (its digits are marks).
  r.read(r.file("l.ali", ">P1;a\nsequence:a:::::::-1:-1\nABU-*\n>P1;_fix_pos\nsequence:x:::::::-1:-1\n1111*\n"));
  EXPECT_EQ(trv_test::count_message(r.log, 374), 1);
  EXPECT_EQ(trv_test::count_message(r.log, 375), 1);
  EXPECT_EQ(trv_test::count_message(r.log, 833), 0);
  EXPECT_EQ(r.sl.nseq, 2);
}

TEST(Pir, DigitOrStarInsideASequenceRefusesTheFile) {
  // The entry with the digit or the inner '*' is not kept, and the reading
  // stops there; the '*' that ends a PIR sequence, or a FASTA line, is no error.
  struct Case {
    const char* text;
    const char* format;
    int line;  // of message 833; 0: none
    int kept;  // entries read
  };
  // Each case gives the text, its format, the line of message 833 (0 for none) and the number of
  // entries kept.
  const Case cases[] = {
      {">P1;a\nsequence:a:::::::-1:-1\nAC*\n>P1;b\nsequence:b:::::::-1:-1\nAC\nD7E*\n", "PIR", 7, 1},
      {">P1;a\nsequence:a:::::::-1:-1\nAC*DE*\n>P1;b\nsequence:b:::::::-1:-1\nACDE*\n", "PIR", 3, 0},
      {">P1;a\nsequence:a:::::::-1:-1\nACDE\n*\n", "PIR", 0, 1},
      {">a\nAC*DE\n>b\nACDE\n", "FASTA", 2, 0},
      {">a\nACDE*\n>b\nAC\n0DE\n", "FASTA", 5, 1},
      {">a\nACDE*\n", "FASTA", 0, 1},
  };
  int k = 0;
  for (const Case& c : cases) {
    Reader r;
    aln_test::set_codes(r.sl.codes, {"all"});
    r.read(r.file("d" + std::to_string(++k) + ".ali", c.text), c.format);
    EXPECT_EQ(trv_test::count_message(r.log, 833), c.line > 0 ? 1 : 0) << c.text;
    if (c.line > 0) {
      const std::string at = "line" + std::string(8 - std::to_string(c.line).size(), ' ') + std::to_string(c.line);
      EXPECT_NE(r.log.find(at), std::string::npos) << r.log;
    }
    EXPECT_EQ(r.sl.nseq, c.kept) << c.text;
    // The stray character must be reported only as 833, never as a letter without a residue type
    // (375).
    EXPECT_EQ(trv_test::count_message(r.log, 375), 0) << c.text;
  }
}

TEST(WriteAlignment, BreaksGoBackIntoACopy) {
  Reader r;
  aln_test::set_codes(r.sl.codes, {"all"});
  // Entry 1: two chains with a gap after the first; entry 2: two chains
  // without a gap; entry 3: one chain.
  r.read(r.file("w.ali",
                ">P1;a\nsequence:a:::::::-1:-1\nAC/-DE*\n"
                ">P1;b\nsequence:b:::::::-1:-1\nFG/HIK*\n"
                ">P1;c\nsequence:c:::::::-1:-1\nLMNPQR*\n"));
  // After reading the breaks are gaps in memory.
  EXPECT_EQ(aln_test::text(1), "AC--DE");
  EXPECT_EQ(aln_test::text(2), "FG-HIK");
  const std::string out = r.write("w.fasta", "FASTA");
  // The FASTA writer puts the "/" back at each chain break, from the segments.
  EXPECT_EQ(out, ">a\nAC/-DE\n>b\nFG/HIK\n>c\nLMNPQR\n");
  // Without a gap after the first chain (the column went with the blank
  // columns) a new position takes the break; the other entries get a gap.
  r.read(r.file("w2.ali",
                ">P1;a\nsequence:a:::::::-1:-1\nAC/DE*\n"
                ">P1;b\nsequence:b:::::::-1:-1\nFG-HI*\n"
                ">P1;c\nsequence:c:::::::-1:-1\nLM/NP*\n"),
         "PIR", {}, true);
  EXPECT_EQ(aln_test::text(1), "ACDE");
  const std::string before = aln_test::text(1) + aln_test::text(2) + aln_test::text(3);
  // The writer's copy has the breaks again, but the text in memory must stay as it was.
  EXPECT_EQ(r.write("w2.fasta", "FASTA"), ">a\nAC/DE\n>b\nFG-HI\n>c\nLM/NP\n");
  EXPECT_EQ(aln_test::text(1) + aln_test::text(2) + aln_test::text(3), before);
  // "AC/DE" had 5 columns; column 3 was a gap in all three entries (the break turned into a gap,
  // "-" and the break), so it was removed, leaving 4.
  EXPECT_EQ(alignment_data.naln, 4);
  EXPECT_EQ(alignment_data.nsegmn(3), 2);
}

TEST(WriteAlignment, SeveralFormatsWriteSeveralFiles) {
  Reader r;
  aln_test::set_codes(r.sl.codes, {"all"});
  r.read(r.file("f.ali", ">P1;a\nsequence:a:::::::-1:-1\nACDE*\n>P1;b\nsequence:b:::::::-1:-1\nAC-E*\n"));
  // The first form writes to the name as given; the other forms add their own suffixes, .pap and
  // .qnt.
  r.write("multi", "FASTA PAP QUANTA");
  EXPECT_EQ(trv_test::read_file(r.dir + "/multi"), ">a\nACDE\n>b\nAC-E\n");
  EXPECT_NE(trv_test::read_file(r.dir + "/multi.qnt"), "");
  EXPECT_NE(trv_test::read_file(r.dir + "/multi.pap").find("a         ACDE"), std::string::npos);
  // No known word: nothing written.
  r.write("none", "CLUSTAL");
  EXPECT_EQ(trv_test::read_file(r.dir + "/none"), "");
}
