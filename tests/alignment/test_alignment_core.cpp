/*
 * Checks the alignment core routines on the shared current alignment. Each test first rebuilds
 * alignment_data with fresh_alignment and fills entries from texts with put_texts, which also
 * numbers the residues in ialn. It then calls one routine and reads the arrays it changed.
 * Segments, residue types, column removal, break letters, rebuilt texts, entry defaults and the
 * printed summary each get a test of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aln_fixture.h"
#include "alignment/alignment_core.h"
#include "data/residue_types.h"
#include "shell/messages.h"

using namespace trv;
using aln_test::Slot;

namespace {

// text is one entry's alignment text. segments lists the expected first and last residue index of
// each segment.
struct SegCase {
  std::string text;
  std::vector<std::pair<int, int>> segments;
};

}  // namespace

TEST(AlignmentCore, DefsegFromBreakLetters) {
  // "AC/DE" splits after residue 2. A leading or trailing break, a doubled break or gaps around a
  // break add no empty segment. An all-gap text has no residues and so no segments.
  const std::vector<SegCase> cases = {
      {"AC/DE", {{1, 2}, {3, 4}}},
      {"/ACDE", {{1, 4}}},
      {"AC//DE", {{1, 2}, {3, 4}}},
      {"ACDE/", {{1, 4}}},
      {"AC-/-DE", {{1, 2}, {3, 4}}},
      {"----", {}},
      {"A/C/D", {{1, 1}, {2, 2}, {3, 3}}},
  };
  for (const auto& c : cases) {
    aln_test::fresh_alignment(20, 3);
    Slot sl;
    aln_test::put_texts(sl, {c.text});
    auto s = sl.view();
    // Sets the chain of entry 1, so the segment ids can be checked as "A" where segments exist.
    alignment_data.alnchn(1, 1) = "A";
    defseg(s, 1, 1, ENTRY_MAXSEG);
    ASSERT_EQ(alignment_data.nsegmn(1), static_cast<int>(c.segments.size())) << c.text;
    for (size_t k = 0; k < c.segments.size(); ++k) {
      EXPECT_EQ(alignment_data.iress1n(static_cast<int>(k) + 1, 1), c.segments[k].first) << c.text;
      EXPECT_EQ(alignment_data.iress2n(static_cast<int>(k) + 1, 1), c.segments[k].second) << c.text;
    }
    if (!c.segments.empty()) {
      EXPECT_EQ(trim(alignment_data.segidn(1, 1)), "A");
    }
  }
}

// The segment arrays grow with the entry (62 chain pieces, 62 segments); a
// caller's limit still holds, the residues beyond joining the last segment.
TEST(AlignmentCore, SegmentsGrowUpToTheLimit) {
  struct Case {
    int limit, segments, messages, last_first;
  };
  // The text has 62 residues, each its own segment. ENTRY_MAXSEG keeps all 62. A limit of 60
  // reports 223 once, and its last segment runs from residue 60 to 62.
  for (const Case& c : {Case{ENTRY_MAXSEG, 62, 0, 62}, Case{60, 60, 1, 60}}) {
    SCOPED_TRACE(c.limit);
    aln_test::fresh_alignment(200, 2);
    Slot sl;
    std::string t;
    // Builds "A/A/.../A": 62 residues with a break letter between each pair.
    for (int k = 0; k < 62; ++k) t += (k ? "/A" : "A");
    aln_test::put_texts(sl, {t});
    auto s = sl.view();
    const std::string log = trv_test::logged([&] { defseg(s, 1, 1, c.limit); });
    EXPECT_EQ(trv_test::count_message(log, 223), c.messages);
    EXPECT_EQ(alignment_data.nsegmn(1), c.segments);
    EXPECT_EQ(alignment_data.iress1n(c.segments, 1), c.last_first);
    EXPECT_EQ(alignment_data.iress2n(c.segments, 1), 62);
    // The second segment starts at residue 2 whatever the limit.
    EXPECT_EQ(alignment_data.iress1n(2, 1), 2);
  }
}

// A letter that is no residue code (selenocysteine U, pyrrolysine O, J, a
// digit, a blank) is the unknown residue, as X is: never type 0.
TEST(AlignmentCore, LettersOutsideTheLibraryAreTheUnknownResidue) {
  aln_test::fresh_alignment(20, 2);
  Slot sl;
  // Eight positions. The blank at position 7 is neither the gap nor the break letter, so put_texts
  // and index_alignment count it as a residue.
  aln_test::put_texts(sl, {"AUOJ1X W"});
  auto s = sl.view();
  index_alignment(s, 1, alignment_data.naln);
  // Checks that X has a real type above 0, so an unmapped letter left at type 0 would fail the
  // comparison.
  const int x = restyp_from_code('X');
  ASSERT_GT(x, 0);
  EXPECT_EQ(alignment_data.nresn(1), 8);
  const int expected[] = {restyp_from_code('A'), x, x, x, x, x, x, restyp_from_code('W')};
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(alignment_data.irestypn(r, 1), expected[r - 1]) << "residue " << r;
  // ccaln keeps the letter as read, even though the type is X's.
  EXPECT_EQ(alignment_data.ccaln(2, 1), 'U');
}

TEST(AlignmentCore, RemoveGapColumnsMapsPositions) {
  aln_test::fresh_alignment(10, 3);
  Slot sl;
  aln_test::put_texts(sl, {"A-CD-F", "G-HI-K"});
  std::vector<int> map(10, -1);
  // Positions 2 and 5 are gaps in both entries, so naln drops from 6 to 4. map gives old position
  // to new: 1 to 1, 3 to 2, 4 to 3, 6 to 4, removed positions to 0. Entries past the old naln also
  // read 0.
  remove_gap_columns(alignment_data.ialn, 2, alignment_data.naln, map);
  EXPECT_EQ(alignment_data.naln, 4);
  EXPECT_EQ(map, (std::vector<int>{1, 0, 2, 3, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(aln_test::column(1), (std::vector<int>{1, 2, 3, 4}));
  // Positions left beyond the new naln are cleared in ialn.
  EXPECT_EQ(alignment_data.ialn(5, 1), 0);
  EXPECT_EQ(alignment_data.ialn(6, 2), 0);
}

TEST(AlignmentCore, BlankColumnsUngapAndBreaks) {
  aln_test::fresh_alignment(10, 3);
  Slot sl;
  // Position 2 is a gap everywhere, position 4 a blank and a gap, position 5
  // holds a letter of no residue type in entry 2 and stays.
  aln_test::put_texts(sl, {"A-C --", "G-H-*K"});
  // Position 5 holds '-' in entry 1 and '*' in entry 2. Afterwards the freed position 5 reads '-'
  // in caln and 0 in ialn.
  remove_blank_columns(alignment_data.ialn, alignment_data.caln, 2, alignment_data.naln);
  EXPECT_EQ(alignment_data.naln, 4);
  EXPECT_EQ(aln_test::text(1), "AC--");
  EXPECT_EQ(aln_test::text(2), "GH*K");
  EXPECT_EQ(alignment_data.caln(5, 1), '-');
  EXPECT_EQ(alignment_data.ialn(5, 2), 0);

  // put_texts sets entry 1's ialn to {1,0,0,0,2}. The steps run in order: merge_break_runs turns
  // "//" into "/-", breaks_to_gaps turns '/' into '-', and ungap_alignment_text moves the residues
  // to the front and renumbers ialn to {1,2,0,0,0}.
  aln_test::put_texts(sl, {"A-/-C", "//G-H"});
  merge_break_runs(alignment_data.caln, 2, alignment_data.naln);
  EXPECT_EQ(aln_test::text(2), "/-G-H");
  breaks_to_gaps(alignment_data.caln, 2, alignment_data.naln);
  EXPECT_EQ(aln_test::text(1), "A---C");
  ungap_alignment_text(alignment_data.ialn, alignment_data.caln, 2, alignment_data.naln);
  EXPECT_EQ(aln_test::text(1), "AC---");
  EXPECT_EQ(aln_test::column(1), (std::vector<int>{1, 2, 0, 0, 0}));
}

TEST(AlignmentCore, IndexInvertAndRebuildText) {
  aln_test::fresh_alignment(10, 3);
  Slot sl;
  // Entry 1 has 3 residues (A, C, D) and entry 2 has 2 (W, Y). invaln maps residue to position, so
  // residue 2 of entry 1 (C) is at 3.
  aln_test::put_texts(sl, {"A-CD", "-WY-"});
  auto s = sl.view();
  index_alignment(s, 2, alignment_data.naln);
  EXPECT_EQ(alignment_data.nresn(1), 3);
  EXPECT_EQ(alignment_data.nresn(2), 2);
  EXPECT_EQ(alignment_data.invaln(2, 1), 3);
  EXPECT_EQ(alignment_data.ccaln(3, 1), 'D');
  EXPECT_EQ(alignment_data.irestypn(1, 2), restyp_from_code('W'));
  // Shift entry 2 by one position and rebuild its text from the indices.
  alignment_data.ialn(2, 2) = 0;
  alignment_data.ialn(3, 2) = 1;
  alignment_data.ialn(4, 2) = 2;
  // Moves entry 2's residues from positions 2 and 3 to 3 and 4. The text is rebuilt from ccaln and
  // the indices, and invaln(1,2) already reads W's new position, 3.
  alignment_text_from_index(alignment_data.ialn, 2, 4, alignment_data.ccaln, alignment_data.invaln,
                            alignment_data.caln);
  EXPECT_EQ(aln_test::text(2), "--WY");
  EXPECT_EQ(alignment_data.invaln(1, 2), 3);
  // Rebuilding the full inverse gives Y at 4 and 0 for residue index 5, which entry 2 does not
  // have.
  invert_alignment(alignment_data.ialn, alignment_data.invaln, 4, 2);
  EXPECT_EQ(alignment_data.invaln(2, 2), 4);
  EXPECT_EQ(alignment_data.invaln(5, 2), 0);
}

TEST(AlignmentCore, DefalnReplacesOnlyBlankAtomFiles) {
  aln_test::fresh_alignment(10, 4);
  Slot sl;
  aln_test::set_codes(sl.codes, {"1abc", "2def", "3ghi"});
  aln_test::set_codes(sl.files, {"own_file", ""});
  alignment_data.prottyp(1) = fixed_len("sequence", 80);
  auto s = sl.view();
  // A non-blank file name ("own_file") is kept. A blank one and a missing third value both take
  // the entry's code. The other fields checked are the defaults written for entries 1 to 3.
  defaln(true, "structureX", 3, s);
  EXPECT_EQ(trim(alignment_data.prottyp(1)), "structureX");
  EXPECT_EQ(trim(get_strval(sl.files, 1)), "own_file");
  EXPECT_EQ(trim(get_strval(sl.files, 2)), "2def");
  EXPECT_EQ(trim(get_strval(sl.files, 3)), "3ghi");
  EXPECT_EQ(trim(alignment_data.range(1, 2)), "FIRST");
  EXPECT_EQ(trim(alignment_data.range(2, 2)), "LAST");
  EXPECT_EQ(alignment_data.alnchn(1, 3), "@");
  EXPECT_EQ(alignment_data.resol(3), -1.0f);
  EXPECT_EQ(trim(alignment_data.name(1)), "undefined");
}

TEST(AlignmentCore, RngchnSplitsAtTheColon) {
  trv_test::fresh_status();
  std::string chain, residue;
  // Text before the colon is the residue and text after it is the chain. Without a colon, message
  // 287 is reported and the whole text becomes the residue.
  rngchn(chain, residue, "125A:B");
  EXPECT_EQ(residue, "125A");
  EXPECT_EQ(chain, "B");
  const std::string log = trv_test::logged([&] { rngchn(chain, residue, "125"); });
  EXPECT_TRUE(trv_test::has_message(log, 287));
  EXPECT_EQ(residue, "125");
}

TEST(AlignmentCore, DescalnSummary) {
  aln_test::fresh_alignment(10, 3);
  Slot sl;
  aln_test::set_codes(sl.codes, {"short", "a_very_long_code"});
  aln_test::set_codes(sl.files, {"1abc", "x"});
  alignment_data.nresn(1) = 7;
  alignment_data.nsegmn(1) = 2;
  alignment_data.name(1) = fixed_len("a protein", 80);
  const std::string log = trv_test::logged([&] {
    // The leading blanks of the file name are trimmed in the output. Only the first nine
    // characters of the long code are checked.
    descaln("  dir/file.ali", 12, 2, sl.codes, alignment_data.nresn, alignment_data.nsegmn, sl.files,
            alignment_data.name);
  });
  const auto lines = trv_test::lines_of(log);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[1], "Read the alignment from file       : dir/file.ali");
  EXPECT_EQ(lines[2], "Total number of alignment positions:    12");
  EXPECT_EQ(lines[4], "  #  Code        #_Res #_Segm PDB_code    Name");
  EXPECT_EQ(lines[5], std::string(79, '-'));
  EXPECT_EQ(lines[6], "  1      short       7      2        1abc a protein");
  EXPECT_EQ(lines[7].substr(0, 14), "  2  a_very_lo");
  // Off with output-control flag 2.
  ivar(var::OUTPUT_CONTROL, 2) = 0;
  EXPECT_EQ(trv_test::logged([&] {
              descaln("f", 1, 2, sl.codes, alignment_data.nresn, alignment_data.nsegmn, sl.files,
                      alignment_data.name);
            }),
            "");
}
