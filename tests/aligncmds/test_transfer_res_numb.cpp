// Residue-number transfer and the residue cross-reference file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "aligncmds/transfer_res_numb.h"
#include "aligncmds/write_pdb_xref.h"
#include "shell/alloc.h"
#include "model_pair_fixture.h"
#include "test_support.h"

using namespace trv;
using trv_test::count_message;
using trv_test::has_message;
using trv_test::lines_of;
using trv_test::logged;

namespace {

// The residues of a structure: numbers, chains, one atom "CA" each, type 1.
struct Residues {
  // One element per residue in each vector, so side() can set natm and nres to the same count.
  // resnum holds the five-character form: the number right-aligned in four columns, then an
  // insertion letter or a blank.
  std::vector<std::string> resnum, chain, names;
  std::vector<int> restyp;
  // chains is read by index up to numbers.size() without a check, so it needs at least one
  // character per number.
  Residues(const std::vector<std::string>& numbers, const std::string& chains) {
    for (size_t i = 0; i < numbers.size(); ++i) {
      // "12" and "12A" become "  12 " and "  12A"; five characters stay.
      std::string n = numbers[i];
      if (n.size() < 5) {
        // A last character that is not a digit counts as an insertion letter. For "x", the number
        // part is empty and the result is "    x".
        const bool ins = !n.empty() && !std::isdigit(static_cast<unsigned char>(n.back()));
        const std::string num = ins ? n.substr(0, n.size() - 1) : n;
        // std::min keeps the padding at zero for parts longer than four characters. A
        // four-character number such as "  99" gets no padding, just the trailing blank: "  99 ".
        n = std::string(4 - std::min<size_t>(num.size(), 4), ' ') + num + (ins ? n.back() : ' ');
      }
      resnum.push_back(n);
      chain.push_back(std::string(1, chains[i]));
      names.push_back("CA  ");
      restyp.push_back(1);
    }
  }
  // The tests call transfer_res_numb on the StructureRef returned here. They then read the new
  // numbers from this object's resnum and chain, so the object must outlive that call.
  StructureRef side() {
    StructureRef r;
    r.natm = r.nres = static_cast<int>(resnum.size());
    r.atmnam = names;
    r.irestyp = restyp;
    r.resnum = resnum;
    r.chain = chain;
    return r;
  }
};

// Rows: column 1 (the source of the numbers) and column 2 (the model), '-'
// a gap, any other letter the next residue ("A", the type-1 letter).
trv_test::PairAlignment alignment(const std::string& source, const std::string& model) {
  // Each column gets a residue index, counting up in each row and 0 in gaps. For source "AA---A"
  // and model "AAAAAA", c1 is {1,2,0,0,0,3} and c2 is {1,...,6}.
  std::vector<int> c1, c2;
  std::string l1, l2;
  int r1 = 0, r2 = 0;
  for (size_t k = 0; k < source.size(); ++k) {
    c1.push_back(source[k] == '-' ? 0 : ++r1);
    c2.push_back(model[k] == '-' ? 0 : ++r2);
    l1 += source[k] == '-' ? '-' : 'A';
    l2 += model[k] == '-' ? '-' : 'A';
  }
  return trv_test::pair_alignment(c1, c2, l1, l2);
}

// Appends the chain to the five-character number, so "  10 " on chain A reads "  10 A", the form
// of the expected lists.
std::vector<std::string> numbers(const Residues& r) {
  std::vector<std::string> out;
  for (size_t i = 0; i < r.resnum.size(); ++i) out.push_back(r.resnum[i] + r.chain[i]);
  return out;
}

// Every test starts from a fresh status and loaded residue types, since the helper residues all
// use type 1.
class Renumber : public ::testing::Test {
 protected:
  void SetUp() override {
    trv_test::fresh_status();
    trv_test::read_residue_types();
  }
};

}  // namespace

// Traces for the cases. In "three after 10", model residues 3 to 5 face source gaps after source
// residue 10 and become 10A, 10B and 10C, keeping the model's chain x. After "  10A" the next
// letter is B. Model residues before any source residue start at "   1 " and raise message 341
// once. A source residue in a model gap (6) is skipped.
TEST_F(Renumber, GapResiduesTakeTheNextInsertionLetter) {
  struct Case {
    const char* name;
    std::vector<std::string> source;
    std::string source_chains;
    std::string source_row, model_row;
    std::vector<std::string> expected;  // number (5) + chain
    // Expected count of message 341. Only the case whose model starts inside a source gap expects
    // one.
    int msg341;
  };
  const std::vector<Case> cases = {
      {"three after 10", {"   9", "  10", "  11"}, "AAA", "AA---A", "AAAAAA",
       {"   9 A", "  10 A", "  10Ax", "  10Bx", "  10Cx", "  11 A"}, 0},
      {"after 10A", {"  10A", "  11"}, "BB", "A-A", "AAA", {"  10AB", "  10Bx", "  11 B"}, 0},
      {"first residue in a gap", {"  20", "  21"}, "CC", "---AA", "AAAAA",
       {"   1 x", "   1Ax", "   1Bx", "  20 C", "  21 C"}, 1},
      {"source residues in model gaps", {"   5", "   6", "   7"}, "DDD", "AAA", "A-A", {"   5 D", "   7 D"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Residues src(c.source, c.source_chains);
    // One placeholder residue "  99" with chain 'x' per non-gap model letter. The expectations
    // then show which residues took the source chain and which kept 'x'.
    std::vector<std::string> blanks(static_cast<size_t>(std::count_if(c.model_row.begin(), c.model_row.end(),
                                                                      [](char x) { return x != '-'; })),
                                    "  99");
    Residues model(blanks, std::string(blanks.size(), 'x'));
    trv_test::PairAlignment a = alignment(c.source_row, c.model_row);
    // true passes the alignment as present. The index-pairing test passes false.
    ModelPairAlignment view = a.view(true);
    const StructureRef m = model.side();
    const StructureView s = src.side().view();
    const std::string log = logged([&] { transfer_res_numb(6, view, m, s); });
    EXPECT_EQ(numbers(model), c.expected);
    EXPECT_EQ(count_message(log, 341), c.msg341) << log;
    // No case here gives two model residues the same number, so message 342 must stay silent.
    EXPECT_EQ(count_message(log, 342), 0) << log;
  }
}

TEST_F(Renumber, InsertionLettersStayPrintable) {
  // The fifth character moves up: blank to 'A', then to the next character code, so 'Z' becomes
  // '[' and '}' becomes '~'. '~' does not move.
  EXPECT_EQ(next_insertion_number("  10 "), "  10A");
  EXPECT_EQ(next_insertion_number("  10Z"), "  10[");
  EXPECT_EQ(next_insertion_number("  10}"), "  10~");
  EXPECT_EQ(next_insertion_number("  10~"), "  10~");
  // A run past "~" repeats it, and the repeats are reported.
  Residues src({"  10}"}, "A");
  Residues model({"1", "2", "3", "4"}, "AAAA");
  trv_test::PairAlignment a = alignment("A---", "AAAA");
  ModelPairAlignment view = a.view(true);
  const StructureRef m = model.side();
  const std::string log = logged([&] { transfer_res_numb(6, view, m, src.side().view()); });
  EXPECT_EQ(model.resnum, (std::vector<std::string>{"  10}", "  10~", "  10~", "  10~"}));
  // Three residues share "  10~", which gives three pairs, each reported once.
  EXPECT_EQ(count_message(log, 342), 3) << log;  // (2,3), (2,4), (3,4)
}

TEST_F(Renumber, RestartingChainsReportEverySharedNumber) {
  // Chain A is numbered 1 to 3 and chain B restarts at 1. Aligned one to one, residues 1 and 4 and
  // residues 2 and 5 share numbers, though their chains differ.
  Residues src({"1", "2", "3", "1", "2"}, "AAABB");
  Residues model({"x", "x", "x", "x", "x"}, "     ");
  trv_test::PairAlignment a = alignment("AAAAA", "AAAAA");
  ModelPairAlignment view = a.view(true);
  const StructureRef m = model.side();
  const std::string log = logged([&] { transfer_res_numb(6, view, m, src.side().view()); });
  EXPECT_EQ(numbers(model), (std::vector<std::string>{"   1 A", "   2 A", "   3 A", "   1 B", "   2 B"}));
  std::vector<std::string> lines;
  // Keeps only the log lines that carry message 342's tag.
  for (const std::string& l : lines_of(log))
    if (l.find("_342") != std::string::npos) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u) << log;
  // The message names both residue indices and the shared number without its chain.
  EXPECT_NE(lines[0].find("Residues       1 and       4 share residue number 1"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("Residues       2 and       5 share residue number 2"), std::string::npos) << lines[1];
}

TEST_F(Renumber, IndicesBeyondAStructureAreNeverUsed) {
  Residues src({"7", "8"}, "AA");
  Residues model({"1", "2"}, "AA");
  trv_test::PairAlignment a = alignment("AAA", "AAA");
  // Column 2 of entry 1 now points to source residue 40, and column 3 already held source residue
  // 3. The source has only 2 residues, so both are out of range.
  a.ialn(2, 1) = 40;  // beyond the source
  a.ialn(3, 2) = 50;  // beyond the model
  ModelPairAlignment view = a.view(true);
  const StructureRef m = model.side();
  const std::string log = logged([&] { transfer_res_numb(6, view, m, src.side().view()); });
  // Model residue 1 takes source residue 7's number. Model residue 2 is paired only with the
  // out-of-range 40, so it keeps "   2 A".
  EXPECT_EQ(count_message(log, 340), 3) << log;  // 40 and 3 of the source, 50 of the model
  EXPECT_EQ(numbers(model), (std::vector<std::string>{"   7 A", "   2 A"}));
}

TEST_F(Renumber, WithoutAlignmentResiduesPairByIndex) {
  Residues src({"101", "102", "103"}, "BBB");
  Residues model({"1", "2"}, "AA");
  trv_test::PairAlignment a = alignment("", "");
  // Empty rows leave naln at 0. ialn is resized for positions 1 to 5 and entries 1 to 2, so the
  // transfer has room to write its own pairing.
  realloc2(a.ialn, 1, 5, 1, 2, 0, "test", "ialn");
  ModelPairAlignment view = a.view(false);
  const StructureRef m = model.side();
  const std::string log = logged([&] { transfer_res_numb(6, view, m, src.side().view()); });
  // With no alignment, the transfer writes an index pairing over the shorter structure into
  // a.ialn: naln 2, with position 2 pairing residue 2 of both. The first two source numbers and
  // their chain B then reach the model.
  EXPECT_TRUE(has_message(log, 245));  // 2 and 3 atoms
  EXPECT_EQ(a.naln, 2);
  EXPECT_EQ(a.ialn(2, 1), 2);
  EXPECT_EQ(a.ialn(2, 2), 2);
  EXPECT_EQ(numbers(model), (std::vector<std::string>{" 101 B", " 102 B"}));
}

// ---- Cross-reference file ------------------------------------------------

namespace {

struct Xref {
  // Five residues; the blank in the chain string gives residue 4 ("3") no chain.
  Residues res{{"1", "2", "2A", "3", "5"}, "AAA B"};
  std::vector<std::string> names = {"MET ", "GLY ", "HIS ", "ALA ", "HIS "};
  std::string run(std::string& first, std::string& last, int nres = 5) {
    const std::string file = trv_test::temp_dir("xref") + "/model.xref";
    const int st = write_pdb_xref(14, file, res.resnum, res.chain, names, nres, first, last);
    return st == 0 ? trv_test::read_file(file) : "<none>";
  }
};

// The length argument is what the tests pass as f minus i plus 1: 5 for 1 to 5, 2 for 3 to 4, and
// -2 for 5 to 2.
std::string header(int i, const std::string& l1, int f, const std::string& l2, int length) {
  char b[400];
  std::snprintf(b, sizeof b,
                "Beginning residue index (int), PDB number (str): %6d %s\n"
                "Ending    residue index (int), PDB number (str): %6d %s\n"
                "Length [residues]                              : %6d\n",
                i, l1.c_str(), f, l2.c_str(), length);
  return b;
}

// With no newline, find returns npos, and npos plus 1 wraps to 0, so the whole text is returned.
std::string body(const std::string& text) {
  // Everything after the file-name line.
  return text.substr(text.find('\n') + 1);
}

}  // namespace

TEST_F(Renumber, CrossReferenceOfTheWholeModel) {
  Xref x;
  // None of these specs changes the range: each ends as the whole model, labelled "   1:A " to "
  // 5:B ".
  for (const char* spec : {"", "999:A", "!500", "!0"}) {
    SCOPED_TRACE(spec);
    std::string first = spec, last = spec;
    const std::string text = x.run(first, last);
    EXPECT_EQ(first, "   1:A ");
    EXPECT_EQ(last, "   5:B ");
    // Labels join the number and chain with ':' and pad to seven characters: "   1:A ", "   2A:A",
    // and "   3:  " for the blank chain.
    EXPECT_EQ(body(text), header(1, "   1:A ", 5, "   5:B ", 5) + "\n" +
                              "INT_RESNUM PDB_RESNUM RESNAM:      1    1:A  MET\n"
                              "INT_RESNUM PDB_RESNUM RESNAM:      2    2:A  GLY\n"
                              "INT_RESNUM PDB_RESNUM RESNAM:      3    2A:A HIS\n"
                              "INT_RESNUM PDB_RESNUM RESNAM:      4    3:   ALA\n"
                              "INT_RESNUM PDB_RESNUM RESNAM:      5    5:B  HIS\n");
    // Only the first 50 characters are compared, because the rest of the line is the temporary
    // path.
    EXPECT_EQ(text.substr(0, 50), "Cross-referencing residue numbers in MODEL     : /");
  }
}

TEST_F(Renumber, CrossReferenceOfARange) {
  Xref x;
  {
    // "2A:A" is found at index 3. The header shows that "!4" ends the range at index 4, labelled "
    // 3:  ".
    std::string first = "2A:A", last = "!4";
    const std::string text = x.run(first, last);
    EXPECT_EQ(first, "2A:A");  // found: unchanged
    EXPECT_EQ(body(text), header(3, "   2A:A", 4, "   3:  ", 2) + "\n" +
                              "INT_RESNUM PDB_RESNUM RESNAM:      3    2A:A HIS\n"
                              "INT_RESNUM PDB_RESNUM RESNAM:      4    3:   ALA\n");
  }
  {  // The first after the last: the header alone, length -2.
    std::string first = "5:B", last = "2:A";
    // Index 5 comes before index 2, so the header shows length 2 - 5 + 1 = -2 and no residue lines
    // follow.
    EXPECT_EQ(body(x.run(first, last)), header(5, "   5:B ", 2, "   2:A ", -2) + "\n");
  }
  {  // No residues: 450 and no file.
    std::string first, last;
    const std::string dir = trv_test::temp_dir("xref");
    const std::string log = logged([&] {
      // With nres 0 the call returns 1, reports 450 and leaves no file, so reading it gives an
      // empty string.
      EXPECT_EQ(write_pdb_xref(14, dir + "/none.xref", x.res.resnum, x.res.chain, x.names, 0, first, last), 1);
    });
    EXPECT_TRUE(has_message(log, 450));
    EXPECT_EQ(trv_test::read_file(dir + "/none.xref"), "");
  }
}
