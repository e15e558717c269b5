/*
 * Tests the command helpers: updcod resizing the alignment slot variables, atom-file lookup for
 * codes and header fields, get_naln taking the largest residue count over structure files, and
 * getchnrng turning range specifications or alignment entry codes into a ResidueRangeSpec.
 * structure_dir writes files of known length, make_slot_variables creates the variables that
 * updcod touches, AlignmentRanges builds the per-entry range and chain tables, and chain_a gives a
 * ten-residue model whose numbers resolve offsets. Most tests capture the log and compare message
 * numbers, and some also check the error status.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookups_fixture.h"
#include "pdb_text.h"
#include "shell/alloc.h"
#include "commands/command_support.h"
#include "shell/strings.h"
#include "top/top_vars.h"
#include "structure/atom_files.h"
#include "test_support.h"

using namespace trv;
using trv_test::message_numbers;
using lookups_test::Model;

namespace {

// Atom files s120.pdb, s350.pdb and s80.pdb of 120, 350 and 80 residues.
std::string structure_dir() {
  const std::string dir = trv_test::temp_dir("command_support_pdb");
  for (int n : {120, 350, 80})
    trv_test::write_file(dir + "/s" + std::to_string(n) + ".pdb",
                         trv_test::pdb_text(trv_test::pdb_chain(n, 'A', 1)) + "END\n");
  return dir;
}

// The alignment slot variables: strings 36, 37, 60, 78 and integers 49, 77.
void make_slot_variables() {
  for (int n : {36, 37, 60, 78}) {
    int k = n;
    new_strvar(vars::strs, k, 0);
  }
  for (int n : {49, 77}) {
    int k = n;
    new_intvar(vars::ints, k, 1);
  }
}

struct AlignmentRanges {
  Array2<std::string> range, alnchn;
  AlignmentRanges(const std::vector<std::string>& ids, const std::vector<std::string>& chains) {
    // ids and chains come in pairs, first and last residue of each entry, so n entries take 2n
    // strings; the tables get at least one column even for empty input.
    const int n = static_cast<int>(ids.size()) / 2;
    reallocate(range, {1, 1}, {2, std::max(n, 1)}, 0, "test", "range");
    reallocate(alnchn, {1, 1}, {2, std::max(n, 1)}, 0, "test", "alnchn");
    for (int e = 1; e <= n; ++e)
      for (int k = 1; k <= 2; ++k) {
        // Residue ids are cut or padded to five characters, the width used for residue numbers.
        range(k, e) = fixed_len(ids[static_cast<size_t>(2 * (e - 1) + k - 1)], 5);
        alnchn(k, e) = chains[static_cast<size_t>(2 * (e - 1) + k - 1)];
      }
  }
};

// The message numbers of a log without the announcements of opened files (224).
std::vector<int> messages_besides_openings(const std::string& log) {
  std::vector<int> v;
  // Every file opened logs 224, and how many files are opened varies with the directory search, so
  // those are dropped before comparing.
  for (int n : message_numbers(log))
    if (n != 224) v.push_back(n);
  return v;
}

Model chain_a() {
  Model m;
  // i % 10 writes the tenth number as "   0 ", which the next line corrects, leaving numbers "   1
  // " to "  10 ".
  for (int i = 1; i <= 10; ++i) m.add("ALA", "   " + std::to_string(i % 10) + " ", 'A', {"CA"});
  m.resnum[9] = "  10 ";
  return m;
}

}  // namespace

TEST(CommandSupport, UpdcodKeepsSlotVariablesInStep) {
  trv_test::fresh_status();
  make_slot_variables();
  // Variable 36 is first grown to five values, so updcod must set the count exactly, not only grow
  // it.
  set_strval(vars::strs.dat(36), 5, "x", "test");
  updcod(3, 1);
  EXPECT_EQ(num_strvals(vars::strs.dat(36)), 3);
  EXPECT_EQ(num_strvals(vars::strs.dat(37)), 3);
  EXPECT_EQ(ivar(var::ALIGNMENT_ENTRY_COUNT), 3);
  EXPECT_EQ(num_strvals(vars::strs.dat(78)), 1);  // slot 2 untouched
  updcod(0, 1);
  EXPECT_EQ(num_strvals(vars::strs.dat(36)), 0);
  EXPECT_EQ(num_strvals(vars::strs.dat(37)), 0);
  EXPECT_EQ(ivar(var::ALIGNMENT_ENTRY_COUNT), 0);
  // Slot 7 works on variables 78 and 60 and the reference count, and it leaves the alignment count
  // from the previous call at 0.
  updcod(2, 7);
  EXPECT_EQ(num_strvals(vars::strs.dat(78)), 2);
  EXPECT_EQ(num_strvals(vars::strs.dat(60)), 2);
  EXPECT_EQ(ivar(var::REFERENCE_ENTRY_COUNT), 2);
  EXPECT_EQ(ivar(var::ALIGNMENT_ENTRY_COUNT), 0);
}

TEST(CommandSupport, AtomFileNames) {
  trv_test::fresh_status();
  const std::string dir = structure_dir();
  std::vector<std::string> files(2);
  trv_test::capture_log();
  // The last argument 0 is the severity; the file not found gets the text "file-not-found" and
  // message 217 without raising the error status.
  atom_file_names(2, std::vector<std::string>{"s80", "nothere"}, dir, files, 0);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(files[0], dir + "/s80.pdb");
  EXPECT_EQ(files[1], "file-not-found");
  EXPECT_EQ(message_numbers(log), std::vector<int>{217});
  EXPECT_EQ(trv_test::error_status(), 0);  // severity 0
}

// One entry's file: the header's field when it names a file found over the
// directories, else the entry's code; a field that names nothing found is no
// error when the code finds the file.
TEST(CommandSupport, EntryAtomFileTakesTheHeaderFieldFirst) {
  trv_test::fresh_status();
  const std::string dir = structure_dir();
  struct Case {
    const char* field;
    const char* code;
    std::string want;
    std::vector<int> messages;
  };
  const std::vector<Case> cases = {
      {"s80", "s120", dir + "/s80.pdb", {}},          // the field wins over the code
      {"", "s120", dir + "/s120.pdb", {}},            // no field: the code
      {"nothere", "s120", dir + "/s120.pdb", {}},     // the field names no file: the code
      {"s80", "nothere", dir + "/s80.pdb", {}},       // the code names no file: the field
      {"nothere", "nothere2", "file-not-found", {217}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " / " + c.code);
    trv_test::capture_log();
    EXPECT_EQ(entry_atom_file(dir, c.field, c.code, 0), c.want);
    EXPECT_EQ(message_numbers(trv_test::take_log()), c.messages);
  }
  EXPECT_EQ(trv_test::error_status(), 0);
}

TEST(CommandSupport, GetNalnFindsTheLargestStructure) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  const std::string dir = structure_dir();
  std::vector<std::string> files(4);
  trv_test::capture_log();
  // files receives each structure's path at its index, and the return value is the largest residue
  // count, 350 from s350.
  EXPECT_EQ(get_naln(21, dir, std::vector<std::string>{"s120", "s350", "s80"}, 3, false, false, false, files), 350);
  EXPECT_TRUE(messages_besides_openings(trv_test::take_log()).empty());
  EXPECT_EQ(files[1], dir + "/s350.pdb");

  // One structure without a file: 217 (an error), the opener's 225 and 378
  // for it; the others count.
  trv_test::capture_log();
  // The directory list is colon-separated and its first directory does not exist; unlike the
  // severity-0 lookup above, the missing structure sets the error status to 1 here.
  EXPECT_EQ(get_naln(21, "/nonexistent:" + dir, std::vector<std::string>{"s120", "gone", "s350", "s80"}, 4, false,
                     false, false, files),
            350);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(messages_besides_openings(log), (std::vector<int>{217, 225, 378}));
  EXPECT_NE(log.find(format_message(378, "get_naln", Msg().I(1, 1))), std::string::npos) << log;
  EXPECT_EQ(files[1], "file-not-found");
  EXPECT_EQ(trv_test::error_status(), 1);

  // No structures give 0.
  EXPECT_EQ(get_naln(21, dir, {}, 0, false, false, false, files), 0);
  // The three switches reach the reader.
  trv_test::write_file(dir + "/wet.pdb",
                       trv_test::pdb_text({trv_test::PdbResidue{"HOH", 1, ' ', 'A', "HETATM", {" O  "}},
                                               trv_test::PdbResidue{"HOH", 2, ' ', 'A', "HETATM", {" O  "}}}));
  // The file holds only water, so the count is 0 unless the first switch is set, and then it is 2.
  EXPECT_EQ(get_naln(21, dir, std::vector<std::string>{"wet"}, 1, false, false, false, files), 0);
  EXPECT_EQ(get_naln(21, dir, std::vector<std::string>{"wet"}, 1, true, false, false, files), 2);
}

TEST(CommandSupport, GetchnrngWithResidueSpecifications) {
  trv_test::fresh_status();
  const Model m = chain_a();
  const AlignmentRanges aln({"  10 ", "  50 "}, {"A", "B"});
  const std::vector<std::string> codes{"1abc"}, files{"/d/1abc.pdb"};
  ResidueRangeSpec out;
  out.file_name = "kept";
  trv_test::capture_log();
  // Neither argument names an entry, so file_name keeps its old value; an empty chain after the
  // colon becomes a blank and END is padded to five characters.
  getchnrng("FIRST:@", "END:", 0, codes, files, aln.range, aln.alnchn, 1, out, m.resnum, m.chain, m.nres());
  EXPECT_EQ(out.first, "FIRST");
  EXPECT_EQ(out.first_chain, '@');
  EXPECT_EQ(out.last, "END  ");
  EXPECT_EQ(out.last_chain, ' ');
  EXPECT_EQ(out.file_name, "kept");

  // A plain number is right-justified in five characters; "7$1" resolves to residue 8 of the
  // model.
  getchnrng("5:A", "7$1:A", 0, codes, files, aln.range, aln.alnchn, 1, out, m.resnum, m.chain, m.nres());
  EXPECT_EQ(out.first, "   5 ");
  EXPECT_EQ(out.first_chain, 'A');
  EXPECT_EQ(out.last, "   8 ");
  EXPECT_EQ(out.last_chain, 'A');
  EXPECT_TRUE(trv_test::take_log().empty());

  // A residue number longer than 5 characters is cut.
  getchnrng("1234567:B", "!4", 0, codes, files, aln.range, aln.alnchn, 1, out, m.resnum, m.chain, m.nres());
  EXPECT_EQ(out.first, "12345");
  EXPECT_EQ(out.first_chain, 'B');
  EXPECT_EQ(out.last, "!4   ");
}

TEST(CommandSupport, GetchnrngWithAlignmentEntries) {
  trv_test::fresh_status();
  const Model m = chain_a();
  // Entry 1 (2xyz) spans 10:A to 50:B and entry 2 (1abc) spans FIRST to LAST on '@'.
  const AlignmentRanges aln({"  10 ", "  50 ", "FIRST", "LAST "}, {"A", "B", "@", "@"});
  const std::vector<std::string> codes{"2xyz", "1abc"}, files{"/d/2xyz.pdb", "/d/1abc.pdb"};
  ResidueRangeSpec out;

  // The same entry code twice: the entry's range and its atom file.
  trv_test::capture_log();
  // Naming the same entry twice takes both ends of its range and its atom file from the table.
  getchnrng("1abc", "1abc", 0, codes, files, aln.range, aln.alnchn, 2, out, m.resnum, m.chain, m.nres());
  EXPECT_TRUE(trv_test::take_log().empty());
  EXPECT_EQ(out.first, "FIRST");
  EXPECT_EQ(out.last, "LAST ");
  EXPECT_EQ(out.first_chain, '@');
  EXPECT_EQ(out.last_chain, '@');
  EXPECT_EQ(std::string(trim(out.file_name)), "/d/1abc.pdb");

  // A residue specification first and an entry second: the file name only.
  getchnrng("3:A", " 2xyz ", 0, codes, files, aln.range, aln.alnchn, 2, out, m.resnum, m.chain, m.nres());
  EXPECT_EQ(std::string(trim(out.file_name)), "/d/2xyz.pdb");
  EXPECT_EQ(out.first, "   3 ");

  // Only the first `ncodes` codes are searched.
  out = ResidueRangeSpec();
  trv_test::capture_log();
  getchnrng("1abc", "1abc", 0, codes, files, aln.range, aln.alnchn, 1, out, m.resnum, m.chain, m.nres());
  std::string log = trv_test::take_log();
  // 1abc is the second code and ncodes is 1, so each argument fails once; the first end is left
  // blank and no file is set.
  EXPECT_EQ(message_numbers(log), (std::vector<int>{592, 592}));
  EXPECT_EQ(out.first, "     ");
  EXPECT_TRUE(out.file_name.empty());

  // No alignment: 592 before the lookup, and again when the code is missing.
  trv_test::capture_log();
  // With the third argument 1 one 592 is logged before the lookup, yet 1abc is still found and its
  // range start is taken.
  getchnrng("1abc", "FIRST:@", 1, codes, files, aln.range, aln.alnchn, 2, out, m.resnum, m.chain, m.nres());
  EXPECT_EQ(message_numbers(trv_test::take_log()), std::vector<int>{592});
  EXPECT_EQ(out.first, "FIRST");
  trv_test::capture_log();
  getchnrng("9zzz", "FIRST:@", 1, codes, files, aln.range, aln.alnchn, 2, out, m.resnum, m.chain, m.nres());
  log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), (std::vector<int>{592, 592}));
  EXPECT_NE(log.find(format_message(592, "getchnrng", Msg().S(1, "9zzz"))), std::string::npos) << log;
}
