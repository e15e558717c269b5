/*
 * Tests the output-file routines by writing records to a unit and then checking the directory
 * listing, file contents, permission bits and logged messages. Each test starts with
 * `fresh_status`, works in its own temporary directory, and wraps the writing in `logged` so the
 * messages can be checked afterwards. The expectations cover several cases. A replaced file is
 * written to a temporary beside it and only takes its place at close. Append writes in place. A
 * failed write reports message 228 and leaves the directory as it was. Old temporaries left beside
 * a file are removed before that file is written.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/output_files.h"
#include "shell/units.h"
#include "test_support.h"

using namespace trv;
namespace fs = std::filesystem;

namespace {

// Unit number shared by the helpers. The blank-name test expects the default file name to be built
// from it, giving `fort.31`.
constexpr int kUnit = 31;

// Returns sorted names, so comparisons do not depend on directory order. Dot-files are included,
// which is how leftover temporaries are caught.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// Keeps only the permission bits, so a regular file with mode 0100644 reads as 0644. A failed
// `stat` yields 0, which never equals an expected mode.
unsigned mode_of(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Writes `text` as records to `name` through the output routines.
int write_text(const std::string& name, const std::vector<std::string>& lines,
               const OutputOptions& o = OutputOptions()) {
  // An open failure returns its code without a close. Records are written without checking, so any
  // write failure must surface through the result of `close_output`.
  if (int e = open_output(kUnit, name, o)) return e;
  for (const auto& l : lines) unit_write_record(kUnit, l);
  return close_output(kUnit);
}

}  // namespace

TEST(OutputFiles, NewAndReplacedFilesKeepModeAndLeaveNoTemporary) {
  trv_test::fresh_status();
  const std::string d = trv_test::temp_dir("out_replace");
  // With umask 022 a new file gets 0666 & ~022 = 0644, which is checked below. The old mask is
  // restored after the second write.
  const mode_t mask = ::umask(022);
  std::string log = trv_test::logged([&] { EXPECT_EQ(write_text(d + "/new.txt", {"a", "b"}), 0); });
  EXPECT_EQ(trv_test::read_file(d + "/new.txt"), "a\nb\n");
  EXPECT_EQ(mode_of(d + "/new.txt"), 0644u);

  // The old text is longer than the new one, so a file overwritten in place would keep a tail.
  // Reading exactly "new\n" shows the file was replaced.
  trv_test::write_file(d + "/old.txt", "old text that is longer than the new\n");
  ::chmod((d + "/old.txt").c_str(), 0640);
  log = trv_test::logged([&] { EXPECT_EQ(write_text(d + "/old.txt", {"new"}), 0); });
  ::umask(mask);
  EXPECT_EQ(trv_test::read_file(d + "/old.txt"), "new\n");
  // The replacement takes the old file's 0640 rather than the umask default of 0644.
  EXPECT_EQ(mode_of(d + "/old.txt"), 0640u);
  // Only the two real files remain, so no temporary is left behind.
  EXPECT_EQ(entries(d), (std::vector<std::string>{"new.txt", "old.txt"}));
  EXPECT_EQ(trv_test::error_status(), 0);
}

TEST(OutputFiles, OldFileStaysUntilTheCloseAndDiscardKeepsIt) {
  trv_test::fresh_status();
  const std::string d = trv_test::temp_dir("out_discard");
  const std::string f = d + "/model.pdb";
  trv_test::write_file(f, "OLD\n");
  trv_test::logged([&] {
    ASSERT_EQ(open_output(kUnit, f), 0);
    unit_write_record(kUnit, "NEW");
    // Flushing pushes "NEW" out to the temporary, so the next checks see the real file still
    // unchanged while writing is under way.
    unit_flush(kUnit);
    EXPECT_EQ(trv_test::read_file(f), "OLD\n");  // not yet replaced
    EXPECT_EQ(entries(d).size(), 2u);            // the temporary beside it
    // Discarding drops the temporary and closes the unit, leaving the original untouched.
    discard_output(kUnit);
  });
  EXPECT_EQ(trv_test::read_file(f), "OLD\n");
  EXPECT_EQ(entries(d), std::vector<std::string>{"model.pdb"});
  EXPECT_FALSE(unit_is_open(kUnit));
}

TEST(OutputFiles, SymbolicLinkStaysAndItsTargetIsReplaced) {
  trv_test::fresh_status();
  const std::string d = trv_test::temp_dir("out_link");
  fs::create_directory(d + "/real");
  trv_test::write_file(d + "/real/t.txt", "old\n");
  fs::create_symlink("real/t.txt", d + "/link.txt");
  trv_test::logged([&] { EXPECT_EQ(write_text(d + "/link.txt", {"new"}), 0); });
  // The link itself must survive as a link, not be replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(d + "/link.txt"));
  EXPECT_EQ(trv_test::read_file(d + "/real/t.txt"), "new\n");
  // The temporary is made beside the link's target in `real/`, so that is the directory checked
  // for leftovers.
  EXPECT_EQ(entries(d + "/real"), std::vector<std::string>{"t.txt"});
}

TEST(OutputFiles, FailuresAreErrorsNamingTheFileAndLeaveNoTrace) {
  struct Case {
    const char* what;
    std::string name;       // relative to the case directory, or absolute
    bool needs_non_root;    // a permission that root does not feel
  };
  // Each case must fail somewhere between open and close. The last two rely on permission bits.
  const std::vector<Case> cases = {
      {"full device", "/dev/full", false},
      {"directory", "adir", false},
      {"missing directory", "nodir/x.pdb", false},
      {"read-only file", "ro.pdb", true},
      {"read-only directory", "rodir/x.pdb", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Root is not stopped by the 0444 and 0555 modes, so those cases would not fail under root.
    if (c.needs_non_root && ::geteuid() == 0) continue;  // the script suite runs these as another user
    trv_test::fresh_status();
    // A new directory per case keeps one case's leftovers from affecting the next case's
    // before/after comparison.
    const std::string d = trv_test::temp_dir("out_fail");
    fs::create_directory(d + "/adir");
    trv_test::write_file(d + "/ro.pdb", "OLD\n");
    ::chmod((d + "/ro.pdb").c_str(), 0444);
    fs::create_directory(d + "/rodir");
    trv_test::write_file(d + "/rodir/x.pdb", "OLD\n");
    ::chmod((d + "/rodir").c_str(), 0555);
    // Snapshots taken before writing. The failure must leave both listings, and both old files'
    // contents, exactly as they were.
    const std::vector<std::string> before = entries(d), before_ro = entries(d + "/rodir");
    // Absolute names such as `/dev/full` are used as given, and the others are placed in the case
    // directory.
    const std::string name = c.name[0] == '/' ? c.name : d + "/" + c.name;
    // 2000 records of 60 characters plus newline come to about 122000 bytes. This forces data out
    // during the writes rather than only at close.
    std::vector<std::string> many(2000, std::string(60, 'x'));  // more than a stream buffer
    const std::string log = trv_test::logged([&] { EXPECT_NE(write_text(name, many), 0); });
    // Message 228 is the error for a failed output, and it must name the file and carry the "E>"
    // error marker.
    EXPECT_TRUE(trv_test::has_message(log, 228)) << log;
    EXPECT_NE(log.find(name), std::string::npos) << log;
    EXPECT_NE(log.find("E>"), std::string::npos) << log;
    // The failure raises the run's error status to 1 and still leaves the unit closed.
    EXPECT_EQ(trv_test::error_status(), 1);
    EXPECT_FALSE(unit_is_open(kUnit));
    EXPECT_EQ(entries(d), before);
    EXPECT_EQ(entries(d + "/rodir"), before_ro);
    EXPECT_EQ(trv_test::read_file(d + "/ro.pdb"), "OLD\n");
    EXPECT_EQ(trv_test::read_file(d + "/rodir/x.pdb"), "OLD\n");
    ::chmod((d + "/rodir").c_str(), 0755);
  }
}

TEST(OutputFiles, AppendAddsInPlace) {
  trv_test::fresh_status();
  const std::string d = trv_test::temp_dir("out_append");
  trv_test::write_file(d + "/a.txt", "one\n");
  OutputOptions o;
  o.append = true;
  // With `append` set, the existing text stays and the record is added after it. The listing check
  // shows no temporary was used.
  trv_test::logged([&] { EXPECT_EQ(write_text(d + "/a.txt", {"two"}, o), 0); });
  EXPECT_EQ(trv_test::read_file(d + "/a.txt"), "one\ntwo\n");
  EXPECT_EQ(entries(d), std::vector<std::string>{"a.txt"});
}

TEST(OutputFiles, EndOfRunKeepsOnlyOutputsMarkedToBeKept) {
  trv_test::fresh_status();
  const std::string d = trv_test::temp_dir("out_end");
  trv_test::write_file(d + "/kept.txt", "old\n");
  trv_test::write_file(d + "/dropped.txt", "old\n");
  OutputOptions keep;
  keep.keep_at_end = true;
  trv_test::logged([&] {
    // Units 41 and 42 are used so that two outputs are open at once. Only unit 41 is marked
    // `keep_at_end`.
    ASSERT_EQ(open_output(41, d + "/kept.txt", keep), 0);
    ASSERT_EQ(open_output(42, d + "/dropped.txt"), 0);
    unit_write_record(41, "new");
    unit_write_record(42, "new");
    // At end of run only the marked output replaces its file, and the unmarked one leaves the old
    // content in place.
    unit_end_outputs();
  });
  // Closing the units after `unit_end_outputs` must not commit the dropped output either, as the
  // checks below show.
  unit_close(41);
  unit_close(42);
  EXPECT_EQ(trv_test::read_file(d + "/kept.txt"), "new\n");
  EXPECT_EQ(trv_test::read_file(d + "/dropped.txt"), "old\n");
  EXPECT_EQ(entries(d), (std::vector<std::string>{"dropped.txt", "kept.txt"}));
}

TEST(OutputFiles, BlankNameIsFortUnitAndTheOpeningIsAnnounced) {
  trv_test::fresh_status();
  const std::string d = trv_test::temp_dir("out_fort");
  const fs::path here = fs::current_path();
  // An all-blank name opens `fort.<unit>` in the current directory, so the test moves into the
  // temporary directory and back again.
  fs::current_path(d);
  const std::string log = trv_test::logged([&] { EXPECT_EQ(write_text("   ", {"x"}), 0); });
  fs::current_path(here);
  EXPECT_EQ(trv_test::read_file(d + "/fort." + std::to_string(kUnit)), "x\n");
  // Message 224 announces which file the blank name opened.
  EXPECT_TRUE(trv_test::has_message(log, 224)) << log;
}

TEST(OutputFiles, TemporariesThatKilledRunsLeftBesideTheFileAreRemovedBeforeItIsWritten) {
  trv_test::fresh_status();
  const std::string d = trv_test::temp_dir("out_stale");
  const std::string sub = d + "/sub";
  fs::create_directory(sub);
  // Untouched for long: a run ended while writing them (unless one holds it).
  const std::vector<std::string> old_ones = {
      ".out.txt.trvtmp.AbC123",      // out.txt's, its writer gone: removed
      ".out.txt.trvtmp.LiVe99",      // out.txt's, held by a live writer: stays
      ".other.txt.trvtmp.XyZ789",    // another file's: stays
      ".out.txt.bak.trvtmp.QwE123",  // another file's, whose name begins alike: stays
      ".out.txt.trvtmp.ab_def",      // not a name the program makes: stays
      ".real.txt.trvtmp.SyM123",     // the temporary of the file a link names: removed
  };
  // Each stale temporary gets an access and modification time long past, so it counts as left by a
  // run that ended.
  for (const std::string& n : old_ones) {
    trv_test::write_file(sub + "/" + n, "half written\n");
    const struct utimbuf long_ago { 1000000000, 1000000000 };
    ASSERT_EQ(::utime((sub + "/" + n).c_str(), &long_ago), 0);
  }
  // Made a moment ago: its writer may not have locked it yet.
  trv_test::write_file(sub + "/.out.txt.trvtmp.NeW456", "being written\n");
  // An exclusive `flock` on this temporary stands in for a live writer. Cleanup must skip a
  // temporary whose lock it cannot take.
  const int held = ::open((sub + "/.out.txt.trvtmp.LiVe99").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  trv_test::write_file(sub + "/real.txt", "old\n");
  // `link.txt` points to `sub/real.txt`, so writing through the link must clean temporaries named
  // after `real.txt` in `sub`.
  fs::create_symlink("sub/real.txt", d + "/link.txt");

  const std::string log = trv_test::logged([&] {
    EXPECT_EQ(write_text(sub + "/out.txt", {"new"}), 0);
    EXPECT_EQ(write_text(d + "/link.txt", {"linked"}), 0);
  });
  ::close(held);
  // Each removal logs message 829. The first line of each such message holds the removed path, and
  // the order follows the two writes.
  std::vector<std::string> removed;
  for (const auto& m : trv_test::logged_messages(log))
    if (m.number == 829) removed.push_back(trv_test::lines_of(log.substr(m.pos))[0]);
  ASSERT_EQ(removed.size(), 2u) << log;
  EXPECT_NE(removed[0].find(sub + "/.out.txt.trvtmp.AbC123"), std::string::npos) << removed[0];
  EXPECT_NE(removed[1].find("/.real.txt.trvtmp.SyM123"), std::string::npos) << removed[1];
  // Survivors: the locked temporary, the recent one, those of other files, and the one whose name
  // is not in the generated form.
  EXPECT_EQ(entries(sub), (std::vector<std::string>{".other.txt.trvtmp.XyZ789", ".out.txt.bak.trvtmp.QwE123",
                                                    ".out.txt.trvtmp.LiVe99", ".out.txt.trvtmp.NeW456",
                                                    ".out.txt.trvtmp.ab_def", "out.txt", "real.txt"}));
  EXPECT_EQ(trv_test::read_file(sub + "/out.txt"), "new\n");
  EXPECT_EQ(trv_test::read_file(sub + "/real.txt"), "linked\n");
  EXPECT_EQ(trv_test::error_status(), 0);
}
