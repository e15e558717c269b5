/*
 * Exercises the shell's file layer: expanding environment references in names, checking and
 * deleting files, opening units from status, access and form words, reading gzip-compressed input
 * through a temporary plain copy, searching candidate names, reading the entry list in two passes,
 * and building names. Each test installs a message library whose texts print only the message's
 * values, so parse_log can turn captured log lines back into routine, number, severity marker and
 * values. Tests then check those records together with return statuses and the file tree. Routines
 * that end the run throw trv_test::RunEnded, which run_status turns into the exit status. InDir
 * and Env change the working directory or the environment for one scope and restore it when they
 * are destroyed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "shell/alloc.h"
#include "data/pdb_entries.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "top/top_vars.h"
#include "shell/units.h"
#include "test_support.h"

using namespace trv;
namespace fs = std::filesystem;

namespace {

// A message file whose texts show the values plainly: "v" and then S1 to S3,
// I1 and I2, each after a separator character (names may hold any printable
// character).
const int kMessages[][2] = {{216, 2}, {217, 4}, {219, 3}, {220, 3}, {223, 4}, {224, 2}, {225, 4},
                            {226, 4}, {227, 4}, {228, 4}, {229, 2}, {230, 4}, {857, 4}};

// init_run_once must come before rdmsg, and the library must load with status 0, because every
// later check on a logged message relies on these texts rather than the shipped ones.
void setup_run(const std::string& dir) {
  trv_test::init_run_once();
  std::string text;
  for (const auto& m : kMessages)
    text += "M " + std::to_string(m[0]) + " " + std::to_string(m[1]) + " 0\nv@S1\x1f@S2\x1f@S3\x1f@I1\x1f@I2\n\n";
  const std::string f = dir + "/messages.lib";
  trv_test::write_file(f, text);
  ASSERT_EQ(rdmsg(6, 90, f), 0);
  trv_test::make_status_variables(100);  // error messages alone do not end the run here
}

// One matched log line. Only messages whose text has the "> v" form above are matched, so lines
// from other messages never appear here.
struct Logged {
  std::string routine;  // as written (first 7 columns, "_" padding removed)
  int number;
  char marker;          // '_', 'W' or 'E'
  std::vector<std::string> v;  // S1, S2, S3, I1, I2 (stripped)
};

// Only spaces count as blanks, so tabs stay. An all-blank or empty string gives "".
std::string stripped(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Splits the log at newlines, also taking a last line that has no newline, and silently skips
// every line the pattern does not match. For example, a line that starts with the seven columns
// "openf5_", then more underscores, "224", the "_" marker and "> v" followed by values gives
// routine "openf5", number 224 and marker '_'.
std::vector<Logged> parse_log(const std::string& log) {
  std::vector<Logged> out;
  // Static, so the pattern is compiled once for all calls.
  static const std::regex re("^(.{7})_*([0-9]+)([_WE])> v(.*)$");
  size_t p = 0;
  while (p < log.size()) {
    size_t q = log.find('\n', p);
    if (q == std::string::npos) q = log.size();
    std::string line = log.substr(p, q - p);
    p = q + 1;
    std::smatch m;
    if (!std::regex_match(line, m, re)) continue;
    Logged l;
    l.routine = m[1].str();
    while (!l.routine.empty() && l.routine.back() == '_') l.routine.pop_back();
    l.number = std::stoi(m[2].str());
    l.marker = m[3].str()[0];
    std::string rest = m[4].str();
    size_t s = 0;
    for (;;) {
      size_t e = rest.find('\x1f', s);
      // When no separator remains, the rest of the line becomes the last value.
      l.v.push_back(stripped(rest.substr(s, e == std::string::npos ? std::string::npos : e - s)));
      if (e == std::string::npos) break;
      s = e + 1;
    }
    // Pads with "" or drops extra fields, so v[0] to v[4] can always be indexed even when a
    // message prints fewer values.
    l.v.resize(5);
    out.push_back(l);
  }
  return out;
}

// Keeps log order and gives an empty vector when no line has that number, so callers can check
// both counts and the first record.
std::vector<Logged> with_number(const std::vector<Logged>& all, int number) {
  std::vector<Logged> r;
  for (const Logged& l : all)
    if (l.number == number) r.push_back(l);
  return r;
}

// Runs `f`; returns the exit status when the run ended, -1 otherwise.
template <class F>
int run_status(F f) {
  // Only RunEnded is caught; any other exception reaches gtest and fails the test.
  try {
    f();
  } catch (const trv_test::RunEnded& e) {
    return e.status;
  }
  return -1;
}

// Works in `dir` for the lifetime of the guard (relative names stay inside).
struct InDir {
  std::string old;
  // The old path is saved before changing, and the destructor restores it even when an ASSERT
  // leaves the test early.
  explicit InDir(const std::string& dir) : old(fs::current_path().string()) { fs::current_path(dir); }
  ~InDir() { fs::current_path(old); }
};

// Sets (or, with nullptr, unsets) an environment variable for the guard's life.
struct Env {
  std::string name;
  std::string old;
  bool had;
  // Records whether the variable was set and its old value, so the destructor restores the exact
  // earlier state, unset included.
  Env(const std::string& n, const char* value) : name(n) {
    const char* o = std::getenv(n.c_str());
    had = o != nullptr;
    if (had) old = o;
    if (value) setenv(n.c_str(), value, 1);
    else unsetenv(n.c_str());
  }
  ~Env() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

// Every entry below `dir`, relative to it.
std::set<std::string> tree(const std::string& dir) {
  std::set<std::string> s;
  // Recursive, and it lists directories as well as files. Because paths are relative to `dir`, two
  // snapshots compare equal only when no entry was added or removed anywhere below it.
  for (const auto& e : fs::recursive_directory_iterator(dir)) s.insert(fs::relative(e.path(), dir).string());
  return s;
}

std::string read_all_records(int unit) {
  std::string all, rec;
  while (unit_read_record(unit, rec) == 0) all += rec + "\n";
  return all;
}

// Compresses with the gzip command through the shell into a scratch file inside `dir`, writes the
// captured bytes to `target` and removes the scratch file. Only the ".Z" target is left behind.
void gzip_to(const std::string& content, const std::string& target, const std::string& dir) {
  const std::string src = dir + "/gz_source.txt";
  trv_test::write_file(src, content);
  int st = 0;
  std::string gz = trv_test::run_capture("gzip -c '" + src + "'", &st);
  ASSERT_EQ(st, 0);
  trv_test::write_file(target, gz);
  fs::remove(src);
}

// Tests that decompress call this first and are skipped, not failed, when gzip cannot be found.
bool have_gzip() { return std::system("command -v gzip >/dev/null 2>&1") == 0; }

}  // namespace

// Checks only the layout: four-digit year, month and day, two blanks, then the time with three
// fraction digits.
TEST(Files, DateStampLayout) {
  const std::string s = dattim();
  EXPECT_TRUE(std::regex_match(s, std::regex("^[0-9]{4}/[0-9]{2}/[0-9]{2}  [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}$"))) << s;
}

// The match on ".Z" is case-sensitive, so "x.z" gains a suffix. Trailing blanks are dropped before
// the check, and "Z" alone gets a full ".Z" because it lacks the dot. Stripping ".Z" leaves "",
// and "" gains ".Z".
TEST(Files, ZSuffixes) {
  struct Case {
    const char* name;
    const char* with_z;
    const char* without_z;
  } const cases[] = {
      {"x.pdb", "x.pdb.Z", "x.pdb"},      {"x.pdb.Z  ", "x.pdb.Z", "x.pdb"}, {"x.z", "x.z.Z", "x.z"},
      {"Z", "Z.Z", "Z"},                  {".Z", ".Z", ""},                  {"", ".Z", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(add_z_suffix(c.name), c.with_z) << c.name;
    EXPECT_EQ(strip_z_suffix(c.name), c.without_z) << c.name;
  }
}

// The guards are created before the cases, so every expansion sees these values; their destructors
// restore the environment in reverse order when the test ends.
TEST(Files, EnvironmentReferencesAreExpanded) {
  const std::string dir = trv_test::temp_dir("files_env");
  setup_run(dir);
  Env h("TRVT_HOME", "/u");
  Env a("TRVT_A", "${TRVT_B}x");
  Env b("TRVT_B", "/b");
  Env s("TRVT_SELF", "${TRVT_SELF}");
  Env blank("TRVT_BLANK", "   ");
  Env unset("TRVT_UNSET", nullptr);
  Env pad("TRVT_PAD", "  v  ");
  struct Case {
    const char* name;
    const char* expanded;
  } const cases[] = {
      {"${TRVT_HOME}/a", "/u/a"},
      {"$(TRVT_HOME)/a", "/u/a"},
      {"${TRVT_BLANK}/a", "/a"},
      {"${TRVT_HOME}${TRVT_HOME}/${TRVT_HOME}", "/u/u//u"},
      {"x}${TRVT_HOME}", "x}${TRVT_HOME}"},      // the first "}" stands before "${"
      {"x)$(TRVT_HOME)", "x)$(TRVT_HOME)"},
      {"${TRVT_A}/f", "/bx/f"},                  // a value holding a reference
      {"$(TRVT_HOME)${TRVT_HOME}", "/u/u"},
      {"p${TRVT_PAD}q", "p  vq"},                // the value's trailing blanks go
      {"  plain name  ", "  plain name"},        // trailing blanks only
  };
  // The whole batch of valid references must write nothing to the log and leave the error status
  // at 0.
  const std::string quiet = trv_test::logged([&] {
    for (const Case& c : cases) EXPECT_EQ(expand_env(c.name), c.expanded) << c.name;
    // A value leading back to itself ends; what it leaves is a name that
    // holds the reference.
    EXPECT_EQ(expand_env("${TRVT_SELF}/z"), "${TRVT_SELF}/z");
  });
  EXPECT_TRUE(quiet.empty()) << quiet;
  EXPECT_EQ(trv_test::error_status(), 0);
  // A variable that is not set (or no name at all) is an error naming it; the
  // reference is removed.
  struct Unset {
    const char* name;
    const char* expanded;
    const char* word;
  } const unset_cases[] = {
      {"${TRVT_UNSET}/a", "/a", "\"TRVT_UNSET\""},
      {"$(TRVT_UNSET)/a", "/a", "\"TRVT_UNSET\""},
      {"a${}b", "ab", "\"\""},
  };
  // make_status_variables runs again for each case, so the error status of 1 checked below comes
  // from this case alone.
  for (const Unset& c : unset_cases) {
    trv_test::make_status_variables(100);
    const std::string log = trv_test::logged([&] { EXPECT_EQ(expand_env(c.name), c.expanded) << c.name; });
    // Exactly one message 228. Its first value is the name as given, before expansion, and its
    // second holds the variable name in quotes, which is just two quotes for "${}".
    const auto m = with_number(parse_log(log), 228);
    ASSERT_EQ(m.size(), 1u) << log;
    EXPECT_EQ(m[0].v[0], c.name);
    EXPECT_NE(m[0].v[1].find(c.word), std::string::npos) << log;
    EXPECT_EQ(trv_test::error_status(), 1);
  }
}

// 200 characters of value, one "/" and 55 "b" make exactly 256, which expands without error.
TEST(Files, NameLongerThan256AfterExpansionEndsTheRun) {
  const std::string dir = trv_test::temp_dir("files_long");
  setup_run(dir);
  Env big("TRVT_BIG", std::string(200, 'a').c_str());
  EXPECT_EQ(expand_env("${TRVT_BIG}/" + std::string(55, 'b')).size(), 256u);
  struct Case {
    std::string name;
    int need;
  } const cases[] = {
      {"${TRVT_BIG}/" + std::string(56, 'b'), 257},
      {"${TRVT_BIG}${TRVT_BIG}", 400},
      {std::string(300, 'c'), 300},
  };
  // Each case needs one more character than 256 or far more. filexs then ends the run with status
  // 1 and message 223, whose I1 holds the needed length and whose I2 holds the limit 256. A
  // 300-character name with no reference fails the same way.
  for (const Case& c : cases) {
    trv_test::capture_log();
    int status = run_status([&] { filexs(c.name); });
    auto msgs = with_number(parse_log(trv_test::take_log()), 223);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].v[0], "LEN(FNAME)");
    EXPECT_EQ(msgs[0].v[3], std::to_string(c.need));
    EXPECT_EQ(msgs[0].v[4], "256");
  }
}

// filexs reports true only for an existing file that is not a directory, ignores leading and
// trailing blanks, and gives false for "". delete_file returns 0 both when it removes a file and
// when the file was already absent, and nonzero for a directory.
TEST(Files, ExistenceAndDeletion) {
  const std::string dir = trv_test::temp_dir("files_exist");
  trv_test::write_file(dir + "/f", "data");
  fs::create_directory(dir + "/sub");
  Env d("TRVT_DIR", dir.c_str());
  EXPECT_TRUE(filexs("${TRVT_DIR}/f"));
  EXPECT_TRUE(filexs("  " + dir + "/f  "));
  EXPECT_FALSE(filexs(dir + "/sub"));
  EXPECT_FALSE(filexs(dir + "/none"));
  EXPECT_FALSE(filexs(""));
  // Deleting a symbolic link removes the link; its target keeps its contents.
  fs::create_symlink(dir + "/f", dir + "/link");
  EXPECT_EQ(delete_file(dir + "/link"), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/link")));
  EXPECT_EQ(trv_test::read_file(dir + "/f"), "data");
  EXPECT_EQ(delete_file("$(TRVT_DIR)/f"), 0);
  EXPECT_FALSE(fs::exists(dir + "/f"));
  EXPECT_EQ(delete_file(dir + "/none"), 0);
  EXPECT_NE(delete_file(dir + "/sub"), 0);  // a directory is not deleted
  EXPECT_TRUE(fs::is_directory(dir + "/sub"));
}

TEST(Files, OpenerStatusesAndMessages) {
  const std::string dir = trv_test::temp_dir("files_open");
  setup_run(dir);
  trv_test::write_file(dir + "/old.txt", "one\n");
  fs::create_directory(dir + "/adir");
  struct Case {
    const char* what;
    std::string name, status, access, form;
    int msglev;
    int expect_status;
    int expect_failure_msg;  // 0: none
    bool announced;
  };
  const std::string d = dir + "/";
  // Return codes in the table: 0 opened, 1 OLD file missing, 2 NEW file already present, 3 APPEND
  // with an unformatted or blank form, 4 a directory or a path that cannot be created. Failure
  // messages 225 to 228 follow those codes. In this table they appear at levels 1 to 3, but not at
  // level 0 or level 4, where level 4 only announces. The announcement 224 appears at levels 3 and
  // 4.
  const Case cases[] = {
      {"old exists", d + "old.txt", "OLD", "SEQUENTIAL", "FORMATTED", 3, 0, 0, true},
      {"old lower case", d + "old.txt", "old", "sequential", "formatted", 1, 0, 0, false},
      {"old missing", d + "missing", "OLD", "SEQUENTIAL", "FORMATTED", 1, 1, 225, false},
      {"old missing, level 0", d + "missing", "OLD", "SEQUENTIAL", "FORMATTED", 0, 1, 0, false},
      {"old missing, level 4", d + "missing", "OLD", "SEQUENTIAL", "FORMATTED", 4, 1, 0, true},
      {"new exists", d + "old.txt", "NEW", "SEQUENTIAL", "FORMATTED", 2, 2, 226, false},
      {"append unformatted", d + "old.txt", "UNKNOWN", "APPEND", "UNFORMATTED", 3, 3, 227, true},
      {"append without form", d + "old.txt", "UNKNOWN", "APPEND", "", 1, 3, 227, false},
      {"directory", d + "adir", "OLD", "SEQUENTIAL", "FORMATTED", 1, 4, 228, false},
      {"no such directory", d + "nodir/x", "REPLACE", "SEQUENTIAL", "FORMATTED", 1, 4, 228, false},
      {"OLDISH is not OLD", d + "oldish", "OLDISH", "SEQUENTIAL", "FORMATTED", 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trv_test::capture_log();
    // The last argument is the severity used below. The unit is closed after every case, failed
    // ones included, so unit 33 is free for the next open.
    int st = openf5(33, c.name, c.status, c.access, c.form, c.msglev, 1);
    unit_close(33);
    auto all = parse_log(trv_test::take_log());
    EXPECT_EQ(st, c.expect_status);
    auto ann = with_number(all, 224);
    EXPECT_EQ(ann.size(), c.announced ? 1u : 0u);
    if (c.announced && !ann.empty()) {
      EXPECT_EQ(ann[0].routine, "openf5");
      EXPECT_EQ(ann[0].v[0], c.status);
      EXPECT_EQ(ann[0].v[1], c.access);
      EXPECT_EQ(ann[0].v[2], c.name);
      EXPECT_EQ(ann[0].v[3], "33");
    }
    int failures = 0;
    // Counts every failure message from 225 to 228, so a second or wrong failure message fails the
    // case even when the expected one is present.
    for (int n = 225; n <= 228; ++n) {
      auto f = with_number(all, n);
      failures += static_cast<int>(f.size());
      if (n == c.expect_failure_msg) {
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].v[0], c.name);
        EXPECT_EQ(f[0].marker, 'E');
      }
    }
    EXPECT_EQ(failures, c.expect_failure_msg ? 1 : 0);
  }
  EXPECT_TRUE(fs::exists(dir + "/oldish"));  // opened as UNKNOWN
  // Severity 0 leaves the error status alone; severity 1 raises it.
  ivar(var::ERROR_STATUS) = 0;
  trv_test::capture_log();
  openf5(33, d + "missing", "OLD", "", "", 1, 0);
  trv_test::take_log();
  EXPECT_EQ(ivar(var::ERROR_STATUS), 0);
  trv_test::capture_log();
  openf5(33, d + "missing", "OLD", "", "", 1, 1);
  trv_test::take_log();
  EXPECT_EQ(ivar(var::ERROR_STATUS), 1);
  // Resets the status for the tests that follow.
  ivar(var::ERROR_STATUS) = 0;
}

TEST(Files, OpenedFilesReadAndWriteAsAsked) {
  const std::string dir = trv_test::temp_dir("files_rw");
  setup_run(dir);
  Env d("TRVT_DIR", dir.c_str());
  trv_test::write_file(dir + "/a.txt", "old contents\nline 2\n");
  // REPLACE truncates the old two lines, OLD with APPEND adds after them, and NEW creates a
  // missing file. Both reference forms in the name are expanded before opening.
  ASSERT_EQ(openf5(33, "${TRVT_DIR}/a.txt", "REPLACE", "SEQUENTIAL", "FORMATTED", 0, 1), 0);
  unit_write_record(33, "new");
  unit_close(33);
  EXPECT_EQ(trv_test::read_file(dir + "/a.txt"), "new\n");
  ASSERT_EQ(openf5(33, "$(TRVT_DIR)/a.txt", "OLD", "APPEND", "FORMATTED", 0, 1), 0);
  unit_write_record(33, "more");
  unit_close(33);
  EXPECT_EQ(trv_test::read_file(dir + "/a.txt"), "new\nmore\n");
  ASSERT_EQ(openf5(33, dir + "/b.txt", "NEW", "SEQUENTIAL", "FORMATTED", 0, 1), 0);
  unit_close(33);
  EXPECT_TRUE(fs::exists(dir + "/b.txt"));
  trv_test::capture_log();
  open_text_file(33, dir + "/a.txt", "OLD");
  EXPECT_EQ(read_all_records(33), "new\nmore\n");
  unit_close(33);
  // Exactly one opening announcement is expected from open_text_file here.
  EXPECT_EQ(with_number(parse_log(trv_test::take_log()), 224).size(), 1u);
}

// A blank name opens "fort.<unit>" in the current directory, which InDir makes the temporary
// directory. The file is removed after each round, so the second level checks creation again.
TEST(Files, BlankNameOpensFortUnit) {
  const std::string dir = trv_test::temp_dir("files_fort");
  setup_run(dir);
  InDir in(dir);
  for (int level : {0, 3}) {
    trv_test::capture_log();
    EXPECT_EQ(openf5(21, "   ", "UNKNOWN", "SEQUENTIAL", "FORMATTED", level, 1), 0);
    unit_close(21);
    auto ann = with_number(parse_log(trv_test::take_log()), 224);
    EXPECT_TRUE(fs::exists(dir + "/fort.21"));
    if (level == 3) {
      ASSERT_EQ(ann.size(), 1u);
      EXPECT_EQ(ann[0].v[2], "fort.21");
    } else {
      EXPECT_TRUE(ann.empty());
    }
    fs::remove(dir + "/fort.21");
  }
}

TEST(Files, LogUnitStaysWhenTheNewFileCannotBeOpened) {
  const std::string dir = trv_test::temp_dir("files_log6");
  setup_run(dir);
  trv_test::capture_log();
  // Code 4: the directory does not exist. Unit 6 must keep writing to the current log, which the
  // capture shows.
  EXPECT_EQ(openf5(6, dir + "/nodir/log", "REPLACE", "SEQUENTIAL", "FORMATTED", 0, 0), 4);
  unit_write_record(6, "still here");
  EXPECT_NE(trv_test::take_log().find("still here"), std::string::npos);
  trv_test::capture_log();
  const std::string log = dir + "/job.log";
  // After a successful REPLACE, unit 6 writes to the new file, so the record lands in job.log and
  // not in the captured log.
  EXPECT_EQ(openf5(6, log, "REPLACE", "SEQUENTIAL", "FORMATTED", 0, 0), 0);
  unit_write_record(6, "in the log");
  unit_close(6);
  trv_test::take_log();
  EXPECT_EQ(trv_test::read_file(log), "in the log\n");
}

// The file name holds a blank, a quote, a semicolon and "rm -rf q". The two "q" directories are
// checked afterwards to show that the name was never split into shell words.
TEST(Files, CompressedInputIsDecompressedWithoutAShell) {
  if (!have_gzip()) GTEST_SKIP() << "gzip not available";
  const std::string top = trv_test::temp_dir("files_gz");
  setup_run(top);
  fs::remove(top + "/messages.lib");
  const std::string d = top + "/d";
  fs::create_directories(d + "/q");
  fs::create_directories(top + "/q");
  const std::string plain = d + "/x y'z;rm -rf q.pdb";
  gzip_to("ATOM line 1\nATOM line 2\n", plain + ".Z", top);
  const std::set<std::string> before = tree(top);
  // Asking for the plain name or the ".Z" name both open the decompressed copy. The announcement
  // names the plain path, and rmfz deletes that copy while the ".Z" file stays, so the tree
  // matches the snapshot again.
  for (const std::string& name : {plain, plain + ".Z"}) {
    SCOPED_TRACE(name);
    // Preset to a value openfz never gives, to show that it writes the flag.
    int z = 7;
    trv_test::capture_log();
    ASSERT_EQ(openfz(34, name, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, z), 0);
    auto ann = with_number(parse_log(trv_test::take_log()), 224);
    EXPECT_EQ(z, 1);
    ASSERT_EQ(ann.size(), 1u);
    EXPECT_EQ(ann[0].v[2], plain);
    EXPECT_EQ(read_all_records(34), "ATOM line 1\nATOM line 2\n");
    unit_close(34);
    EXPECT_TRUE(fs::exists(plain));
    rmfz(name, z);
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_TRUE(fs::exists(plain + ".Z"));
    EXPECT_TRUE(fs::is_directory(d + "/q"));
    EXPECT_TRUE(fs::is_directory(top + "/q"));
    EXPECT_EQ(tree(top), before);
  }
}

TEST(Files, PlainFileWinsOverItsCompressedForm) {
  if (!have_gzip()) GTEST_SKIP() << "gzip not available";
  const std::string dir = trv_test::temp_dir("files_gz_plain");
  setup_run(dir);
  gzip_to("compressed\n", dir + "/x.pdb.Z", dir);
  trv_test::write_file(dir + "/x.pdb", "plain\n");
  int z = 1;
  // When both forms exist the plain file is opened directly and the flag becomes 0.
  ASSERT_EQ(openfz(34, dir + "/x.pdb", "OLD", "SEQUENTIAL", "FORMATTED", 0, 1, z), 0);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(read_all_records(34), "plain\n");
  unit_close(34);
  rmfz(dir + "/x.pdb", z);
  rmfz(dir + "/x.pdb", 1);  // no copy was made: nothing is removed
  EXPECT_EQ(trv_test::read_file(dir + "/x.pdb"), "plain\n");
  // Neither file: the flag stays as the caller set it and the opening fails.
  z = 5;
  trv_test::capture_log();
  // Neither form exists: code 1 with message 225, as for a missing OLD file.
  EXPECT_EQ(openfz(34, dir + "/none.pdb", "OLD", "SEQUENTIAL", "FORMATTED", 1, 0, z), 1);
  EXPECT_EQ(with_number(parse_log(trv_test::take_log()), 225).size(), 1u);
  EXPECT_EQ(z, 5);
}

// rmfz must delete only the copy that openfz created. A different file placed under the same name
// afterwards survives, so the name alone is not what rmfz acts on.
TEST(Files, RmfzRemovesOnlyTheCopyItMade) {
  if (!have_gzip()) GTEST_SKIP() << "gzip not available";
  const std::string dir = trv_test::temp_dir("files_gz_own");
  setup_run(dir);
  gzip_to("compressed\n", dir + "/x.pdb.Z", dir);
  int z = 0;
  ASSERT_EQ(openfz(34, dir + "/x.pdb", "OLD", "SEQUENTIAL", "FORMATTED", 0, 1, z), 0);
  unit_close(34);
  ASSERT_EQ(z, 1);
  // The copy is replaced by another file of the same name before rmfz.
  fs::remove(dir + "/x.pdb");
  trv_test::write_file(dir + "/x.pdb", "someone else's\n");
  rmfz(dir + "/x.pdb", z);
  EXPECT_EQ(trv_test::read_file(dir + "/x.pdb"), "someone else's\n");
}

TEST(Files, CorruptCompressedFileGives228AndLeavesNothing) {
  if (!have_gzip()) GTEST_SKIP() << "gzip not available";
  const std::string dir = trv_test::temp_dir("files_gz_bad");
  setup_run(dir);
  fs::remove(dir + "/messages.lib");
  trv_test::write_file(dir + "/x.pdb.Z", "this is not compressed data\n");
  const std::set<std::string> before = tree(dir);
  int z = 0;
  trv_test::capture_log();
  // Data that gzip rejects gives code 4 and message 228 naming the ".Z" file. The flag stays 0,
  // unit 34 stays closed, and no partial copy is left, as the unchanged tree shows.
  EXPECT_EQ(openfz(34, dir + "/x.pdb", "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, z), 4);
  auto all = parse_log(trv_test::take_log());
  auto m = with_number(all, 228);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].v[0], dir + "/x.pdb.Z");
  EXPECT_EQ(z, 0);
  EXPECT_FALSE(unit_is_open(34));
  EXPECT_EQ(tree(dir), before);
  // A truncated gzip stream fails as well.
  const std::string good = dir + "/g.pdb.Z";
  // 5000 equal characters followed by a newline give a stream whose first half still carries a
  // gzip header, so cutting it in half tests a truncated stream rather than plainly foreign data.
  gzip_to(std::string(5000, 'A') + "\n", good, dir);
  std::string bytes = trv_test::read_file(good);
  trv_test::write_file(good, bytes.substr(0, bytes.size() / 2));
  const std::set<std::string> before2 = tree(dir);
  trv_test::capture_log();
  EXPECT_EQ(openfz(34, dir + "/g.pdb", "OLD", "SEQUENTIAL", "FORMATTED", 1, 0, z), 4);
  EXPECT_EQ(with_number(parse_log(trv_test::take_log()), 228).size(), 1u);
  EXPECT_EQ(tree(dir), before2);
}

TEST(Files, CopyGoesToTmpdirWhenTheDirectoryIsNotWritable) {
  if (!have_gzip()) GTEST_SKIP() << "gzip not available";
  const std::string top = trv_test::temp_dir("files_gz_ro");
  setup_run(top);
  const std::string ro = top + "/ro";
  const std::string tmp = top + "/tmp";
  fs::create_directories(ro);
  fs::create_directories(tmp);
  gzip_to("from tmpdir\n", ro + "/x.pdb.Z", top);
  // Read and search rights without write rights, so the copy cannot be placed beside the ".Z" file
  // and must go to TMPDIR.
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Open to every user, so the unprivileged child below can also write there.
  fs::permissions(tmp, fs::perms::all);
  Env t("TMPDIR", tmp.c_str());
  // Returns 0, or the number of the first check that failed.
  auto scenario = [&]() -> int {
    int z = 0;
    if (openfz(34, ro + "/x.pdb", "OLD", "SEQUENTIAL", "FORMATTED", 0, 1, z) != 0) return 1;
    const std::string text = read_all_records(34);
    unit_close(34);
    if (z != 1) return 2;
    if (text != "from tmpdir\n") return 3;
    if (tree(tmp).size() != 1) return 4;
    if (fs::exists(ro + "/x.pdb")) return 5;
    rmfz(ro + "/x.pdb", z);
    if (!tree(tmp).empty()) return 6;
    return 0;
  };
  int result;
  if (geteuid() != 0) {
    result = scenario();
  } else {
    // Permissions do not bind the super-user: run the scenario as "nobody".
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Exit 100 marks a failed user switch, which the parent turns into a skip. The child uses
      // _exit so that it leaves without running the parent's exit handlers and test teardown.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
      // 101 stays the exit status when the scenario throws.
      int r = 101;
      try {
        r = scenario();
      } catch (...) {
      }
      _exit(r);
    }
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFEXITED(ws));
    result = WEXITSTATUS(ws);
    if (result == 100) {
      // Write rights are restored before skipping, because GTEST_SKIP returns at once and the
      // directory must stay removable.
      fs::permissions(ro, fs::perms::owner_all);
      GTEST_SKIP() << "cannot switch to an unprivileged user";
    }
  }
  // Restored in every path, so the temporary directory can be removed.
  fs::permissions(ro, fs::perms::owner_all);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(tree(tmp).empty());
}

TEST(Files, FullfnTriesCandidatesInOrder) {
  const std::string dir = trv_test::temp_dir("files_fullfn");
  setup_run(dir);
  InDir in(dir);
  // Order: the name, then the "pdb" form, each followed by its ".Z" form; then, for each directory
  // and each extension within it, the same four forms. With two directories and two extensions
  // that gives 4 + 2 * 2 * 4 = 20 candidates.
  const std::vector<std::string> expected = {
      "1abc",           "1abc.Z",           "pdb1abc",           "pdb1abc.Z",           "d1/1abc.pdb",
      "d1/1abc.pdb.Z",  "d1/pdb1abc.pdb",   "d1/pdb1abc.pdb.Z",  "d1/1abc.ent",         "d1/1abc.ent.Z",
      "d1/pdb1abc.ent", "d1/pdb1abc.ent.Z", "d2/1abc.pdb",       "d2/1abc.pdb.Z",       "d2/pdb1abc.pdb",
      "d2/pdb1abc.pdb.Z", "d2/1abc.ent",    "d2/1abc.ent.Z",     "d2/pdb1abc.ent",      "d2/pdb1abc.ent.Z"};
  int nf = 0, z = 0;
  trv_test::capture_log();
  // The sixth argument is off, so nothing ends the run, and the seventh logs each tried name as
  // message 229. When nothing is found, nf is 1, the flag follows the last candidate, and the last
  // candidate is returned.
  std::string r = fullfn("d1:d2", "1abc", ".pdb:.ent", nf, z, 0, 1);
  auto tried = with_number(parse_log(trv_test::take_log()), 229);
  std::vector<std::string> names;
  for (const Logged& l : tried) names.push_back(l.v[0]);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(nf, 1);
  EXPECT_EQ(z, 1);
  EXPECT_EQ(r, "d2/pdb1abc.ent.Z");
  // Each candidate in turn is the one found, with its compressed flag.
  fs::create_directories("d1");
  fs::create_directories("d2");
  // Files are created from the last candidate to the first, so each new file comes before every
  // file already present and must be the one returned. The blanks around " 1abc " are ignored.
  for (size_t k = expected.size(); k-- > 0;) {
    trv_test::write_file(expected[k], "x");
    trv_test::capture_log();
    r = fullfn("d1:d2", " 1abc ", ".pdb:.ent", nf, z, 1, 0);
    EXPECT_TRUE(with_number(parse_log(trv_test::take_log()), 229).empty());
    EXPECT_EQ(r, expected[k]);
    EXPECT_EQ(nf, 0);
    EXPECT_EQ(z, expected[k].back() == 'Z' ? 1 : 0);
  }
}

TEST(Files, FullfnListsAndAbsoluteNames) {
  const std::string dir = trv_test::temp_dir("files_fullfn2");
  setup_run(dir);
  InDir in(dir);
  fs::create_directories("d/");
  auto tried = [&](const std::string& dirs, const std::string& name, const std::string& exts) {
    int nf = 0, z = 0;
    trv_test::capture_log();
    fullfn(dirs, name, exts, nf, z, 0, 1);
    std::vector<std::string> names;
    for (const Logged& l : with_number(parse_log(trv_test::take_log()), 229)) names.push_back(l.v[0]);
    return names;
  };
  // A blank first extension and a directory already ending in "/".
  EXPECT_EQ(tried("d/", "f", " :.atm"),
            (std::vector<std::string>{"f", "f.Z", "pdbf", "pdbf.Z", "d/f", "d/f.Z", "d/pdbf", "d/pdbf.Z", "d/f.atm",
                                      "d/f.atm.Z", "d/pdbf.atm", "d/pdbf.atm.Z"}));
  // No directories and no extensions: one blank field each.
  EXPECT_EQ(tried("", "f", ""), (std::vector<std::string>{"f", "f.Z", "pdbf", "pdbf.Z", "f", "f.Z", "pdbf", "pdbf.Z"}));
  // A name beginning with "/" ignores the directories.
  EXPECT_EQ(tried("d", "/abs/f", ".top:"),
            (std::vector<std::string>{"/abs/f", "/abs/f.Z", "pdb/abs/f", "pdb/abs/f.Z", "/abs/f.top", "/abs/f.top.Z",
                                      "pdb/abs/f.top", "pdb/abs/f.top.Z", "/abs/f", "/abs/f.Z", "pdb/abs/f",
                                      "pdb/abs/f.Z"}));
}

TEST(Files, FullfnStopsWhenAskedAndOnOverlongLists) {
  const std::string dir = trv_test::temp_dir("files_fullfn3");
  setup_run(dir);
  InDir in(dir);
  int nf = 0, z = 0;
  trv_test::capture_log();
  // With the sixth argument on and no file found, the run ends with status 1 and message 230 from
  // fullfn, holding the name, the directory list and the extension list.
  int status = run_status([&] { fullfn("d1:d2", "1abc", ".pdb:.ent", nf, z, 1, 0); });
  auto m = with_number(parse_log(trv_test::take_log()), 230);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].routine, "fullfn");
  EXPECT_EQ(m[0].v[0], "1abc");
  EXPECT_EQ(m[0].v[1], "d1:d2");
  EXPECT_EQ(m[0].v[2], ".pdb:.ent");
  std::string twenty, twenty_one;
  // Builds "e1:e2:...:e20", twenty fields; adding ":e21" goes one over the limit.
  for (int k = 1; k <= 20; ++k) {
    if (k > 1) twenty += ':';
    twenty += 'e';
    twenty += std::to_string(k);
  }
  twenty_one = twenty + ":e21";
  struct Case {
    std::string dirs, exts, limit;
    int status;
  } const cases[] = {
      {twenty, ".pdb", "", -1},
      {".", twenty, "", -1},
      {twenty_one, ".pdb", "MAXDIR", 1},
      {".", twenty_one, "MAXEXT", 1},
  };
  // Twenty fields are accepted and the search simply finds nothing (nf 1, the run goes on).
  // Twenty-one ends the run with message 223, naming MAXDIR or MAXEXT, with count 21 and limit 20.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    trv_test::capture_log();
    int st = run_status([&] { fullfn(c.dirs, "zz", c.exts, nf, z, 0, 0); });
    auto lim = with_number(parse_log(trv_test::take_log()), 223);
    EXPECT_EQ(st, c.status);
    if (c.status == 1) {
      ASSERT_EQ(lim.size(), 1u);
      EXPECT_EQ(lim[0].v[0], c.limit);
      EXPECT_EQ(lim[0].v[3], "21");
      EXPECT_EQ(lim[0].v[4], "20");
    } else {
      EXPECT_TRUE(lim.empty());
      EXPECT_EQ(nf, 1);
    }
  }
}

namespace {

// Sizes the entry list to the count of the first pass, as start-up does.
void load_entry_list(const std::string& file, PdbEntryList& list) {
  // Pass 1 (last argument 1) only counts entries. The text lengths and arrays are then sized to
  // that count, and pass 0 fills them. With no entries it stops early, which avoids realloc1 with
  // bounds 1..0, since that logs message 215 with code 3.
  list = PdbEntryList();
  ipdbnam(11, file, list, 1);
  if (list.count < 1) return;
  set_text_length(list.pdbfil, PDB_PATH_LEN);
  set_text_length(list.pdblst, PDB_CODE_LEN);
  realloc1(list.pdbfil, 1, list.count, 1, "anpdbfil", "pdbfil");
  realloc1(list.pdblst, 1, list.count, 1, "anpdbfil", "pdblst");
  ipdbnam(11, file, list, 0);
}

std::string code_of(const PdbEntryList& l, int k) { return l.pdblst(k); }

}  // namespace

TEST(Files, EntryListIsReadInTwoPasses) {
  const std::string dir = trv_test::temp_dir("files_ipdb");
  setup_run(dir);
  const std::string lst = dir + "/pdb_entries.lst";
  trv_test::write_file(lst,
                       "# comment\n"
                       "/data/pdb/pdb1abc.ent.Z\n"
                       "/data/pdb/2xyz.pdb\n"
                       "#another\n"
                       "rel/pdb9abcdef.ent\n"
                       "/data/ab.pdb\n"
                       ".cshrc\n");
  PdbEntryList l;
  trv_test::capture_log();
  load_entry_list(lst, l);
  auto all = parse_log(trv_test::take_log());
  ASSERT_EQ(l.count, 5);
  // Codes are five characters: a leading "pdb" and the extension go, and the rest is cut or
  // blank-padded, so "pdb9abcdef.ent" gives "9abcd". Lines starting with "#" hold no entry.
  EXPECT_EQ(l.pdbfil(1), fixed_len("/data/pdb/pdb1abc.ent.Z", PDB_PATH_LEN));
  EXPECT_EQ(code_of(l, 1), "1abc ");
  EXPECT_EQ(code_of(l, 2), "2xyz ");
  EXPECT_EQ(code_of(l, 3), "9abcd");
  EXPECT_EQ(code_of(l, 4), "ab   ");
  EXPECT_EQ(code_of(l, 5), ".cshr");
  // Only "/data/ab.pdb", whose code is shorter than four characters, draws warning 220. The run
  // goes on, and the entry is still stored.
  auto shorts = with_number(all, 220);
  ASSERT_EQ(shorts.size(), 1u);
  EXPECT_EQ(shorts[0].v[0], "/data/ab.pdb");
  EXPECT_TRUE(with_number(all, 219).empty());
  // The opening is announced (level 4), a missing list is not reported.
  EXPECT_EQ(with_number(all, 224).size(), 2u);
  PdbEntryList none;
  // The count is preset to show that a missing list sets it back to 0, without message 225 and
  // without leaving unit 11 open.
  none.count = 9;
  trv_test::capture_log();
  ipdbnam(11, dir + "/missing.lst", none, 1);
  all = parse_log(trv_test::take_log());
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(with_number(all, 225).empty());
  EXPECT_FALSE(unit_is_open(11));
}

TEST(Files, EntryListBeyondItsCapacityGives219) {
  const std::string dir = trv_test::temp_dir("files_ipdb2");
  setup_run(dir);
  const std::string lst = dir + "/l.lst";
  trv_test::write_file(lst, "/p/1aaa.pdb\n/p/2bbb.pdb\n");
  PdbEntryList l;
  trv_test::capture_log();
  ipdbnam(11, lst, l, 1);
  trv_test::take_log();
  ASSERT_EQ(l.count, 2);
  set_text_length(l.pdbfil, PDB_PATH_LEN);
  set_text_length(l.pdblst, PDB_CODE_LEN);
  realloc1(l.pdbfil, 1, 2, 0, "t", "pdbfil");
  realloc1(l.pdblst, 1, 2, 0, "t", "pdblst");
  // The file grew between the passes.
  trv_test::write_file(lst, "/p/1aaa.pdb\n/p/2bbb.pdb\n/p/3ccc.pdb\n");
  trv_test::capture_log();
  ipdbnam(11, lst, l, 0);
  auto m = with_number(parse_log(trv_test::take_log()), 219);
  // The capacity is the size of the arrays from pass 1. A third line beyond it draws 219, and the
  // stored entries and count stay at 2.
  EXPECT_EQ(m.size(), 1u);  // the line beyond the capacity
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.pdblst(2), "2bbb ");
  // The file shrank: the count becomes the number stored.
  trv_test::write_file(lst, "/p/1aaa.pdb\n");
  trv_test::capture_log();
  ipdbnam(11, lst, l, 0);
  m = with_number(parse_log(trv_test::take_log()), 219);
  EXPECT_EQ(m.size(), 1u);
  // With fewer lines than the capacity the count drops to the number stored; message 219 is still
  // written once.
  EXPECT_EQ(l.count, 1);
}

TEST(Files, BadEntryListLinesEndTheRun) {
  const std::string dir = trv_test::temp_dir("files_ipdb3");
  setup_run(dir);
  const std::string lst = dir + "/l.lst";
  // An error (not a warning) naming the file and the line, and the run ends.
  struct Case {
    std::string text;
    std::string line;
  };
  // Each case gives the file line that must be reported, with comment and blank lines counted: a
  // repeated path, a path ending in "/", a name starting with ".", and a code seen before on an
  // earlier line.
  const Case bad[] = {{"/p/1aaa.pdb\n\n/p/1aaa.pdb\n", "3"},
                      {"/p/1aaa.pdb\n   \n/p/dir/\n", "3"},
                      {"/p/1aaa.pdb\n/p/dir/\n", "2"},
                      {"/p/.hidden\n", "1"},
                      {"# list\n# list\n/p/1aaa.pdb\n/p/1aaa.pdb\n/p/2bbb.pdb\n/p/2bbb.pdb\n", "4"},
                      {"/p/1aaa.pdb\n/p/2bbb.pdb\n/p/1aaa.pdb\n", "3"}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.text);
    trv_test::write_file(lst, c.text);
    PdbEntryList l;
    trv_test::capture_log();
    int st = run_status([&] { load_entry_list(lst, l); });
    auto m = with_number(parse_log(trv_test::take_log()), 857);
    EXPECT_EQ(st, 1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].marker, 'E');
    EXPECT_EQ(m[0].v[0], lst);
    EXPECT_EQ(m[0].v[3], c.line);
    // Unit 11 is closed even though the run ended.
    EXPECT_FALSE(unit_is_open(11));
  }
}

// A blank line (an empty one, one of blanks, a trailing one) holds no entry:
// it is skipped and the run goes on.
TEST(Files, BlankLinesOfTheEntryListAreSkipped) {
  const std::string dir = trv_test::temp_dir("files_ipdb4");
  setup_run(dir);
  const std::string lst = dir + "/l.lst";
  // Blank lines here include empty ones, ones holding blanks or a tab, trailing ones, and a
  // blank-only last line without a newline.
  const char* texts[] = {"/p/1aaa.pdb\n\n/p/pdb2bbb.ent\n", "/p/1aaa.pdb\n/p/pdb2bbb.ent\n\n",
                         "\n  \t\n/p/1aaa.pdb\n   \n/p/pdb2bbb.ent\n\n\n", "# list\n\n/p/1aaa.pdb\n/p/pdb2bbb.ent\n  "};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    trv_test::write_file(lst, text);
    PdbEntryList l;
    trv_test::capture_log();
    int st = run_status([&] { load_entry_list(lst, l); });
    auto all = parse_log(trv_test::take_log());
    EXPECT_EQ(st, -1);  // the run goes on
    EXPECT_TRUE(with_number(all, 857).empty());
    EXPECT_TRUE(with_number(all, 219).empty());
    EXPECT_TRUE(with_number(all, 220).empty());
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.pdbfil(1), fixed_len("/p/1aaa.pdb", PDB_PATH_LEN));
    EXPECT_EQ(code_of(l, 1), "1aaa ");
    EXPECT_EQ(code_of(l, 2), "2bbb ");
    EXPECT_FALSE(unit_is_open(11));
  }
}

TEST(Files, PdbnamSearchesDirectoriesThenTheEntryList) {
  const std::string dir = trv_test::temp_dir("files_pdbnam");
  setup_run(dir);
  fs::create_directories(dir + "/atoms");
  fs::create_directories(dir + "/mirror");
  trv_test::write_file(dir + "/atoms/2xyz.pdb", "x");
  trv_test::write_file(dir + "/mirror/pdb1abc.ent.Z", "z");
  trv_test::write_file(dir + "/mirror/pdb3def.ent.Z", "z");
  trv_test::write_file(dir + "/mirror/pdb4ghi.ent", "p");
  const std::string lst = dir + "/entries.lst";
  trv_test::write_file(lst, dir + "/mirror/pdb1abc.ent.Z\n" + dir + "/mirror/pdb3def.ent\n" + dir +
                                "/mirror/pdb4ghi.ent.Z\n" + dir + "/other/pdb1abc.ent\n");
  trv_test::capture_log();
  // pdbnam reads the shared pdb_entry_list, so the list is loaded into it and reset at the end of
  // the test.
  load_entry_list(lst, pdb_entry_list);
  trv_test::take_log();
  ASSERT_EQ(pdb_entry_list.count, 4);
  struct Case {
    const char* code;
    int status;
    int compressed;
    std::string name;
    int tries;  // messages 216 written
  };
  // Status 0 means found in the given directory with the extensions ":.atm:.pdb:.ent:.crd", status
  // -1 found through the entry list, and status 1 not found. For a list entry the listed path is
  // tried first and then its other form, with each try logged as 216.
  const Case cases[] = {
      {"2xyz", 0, 0, dir + "/atoms/2xyz.pdb", 0},
      {"1abc", -1, 1, dir + "/mirror/pdb1abc.ent.Z", 1},       // first entry of the code wins
      {"3def", -1, 1, dir + "/mirror/pdb3def.ent.Z", 2},       // the path, then path.Z
      {"4ghi", -1, 0, dir + "/mirror/pdb4ghi.ent", 2},         // path.Z, then the plain path
      {"1abcX", -1, 1, dir + "/mirror/pdb1abc.ent.Z", 1},      // the first four characters
      {"9zzz", 1, -1, "file-not-found", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    int status = 99, z = -1;
    trv_test::capture_log();
    std::string f = pdbnam(dir + "/atoms", c.code, status, z, 0, 1);
    auto all = parse_log(trv_test::take_log());
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(f, c.name);
    if (c.compressed >= 0) {
      EXPECT_EQ(z, c.compressed);
    }
    EXPECT_EQ(static_cast<int>(with_number(all, 216).size()), c.tries);
    auto nf = with_number(all, 217);
    if (c.status == 1) {
      ASSERT_EQ(nf.size(), 1u);
      EXPECT_EQ(nf[0].v[0], c.code);
      EXPECT_EQ(nf[0].v[1], dir + "/atoms");
      EXPECT_EQ(nf[0].v[2], ":.atm:.pdb:.ent:.crd");
    } else {
      EXPECT_TRUE(nf.empty());
    }
  }
  // Leaves the shared list empty for later tests.
  pdb_entry_list = PdbEntryList();
}

TEST(Files, Gennam2BuildsDefaultNames) {
  const std::string dir = trv_test::temp_dir("files_gennam");
  setup_run(dir);
  struct Case {
    const char* name;
    const char* id;
    int n1, n2;
    const char* ext;
    // "DEFAULT" in any case is replaced by the stripped code, the id (or ".D" when the id is
    // "DEFAULT"), and n1 and n2 as four digits each, then the extension. 10000 does not fit four
    // digits and gives "****". Any other name, "defaults" included, is left as it is.
    const char* result;
  } const cases[] = {
      {"DEFAULT", ".B", 9999, 1, ".pdb", "1abc.B99990001.pdb"},
      {"default", "DEFAULT", 1, 2, ".pdb", "1abc.D00010002.pdb"},
      {"Default", "x", 0, 0, "", "1abcx00000000"},
      {"DEFAULT", ".B", 10000, 1, ".pdb", "1abc.B****0001.pdb"},
      {"DEFAULT", ".B", -12, 7, ".pdb", "1abc.B0-120007.pdb"},
      {"model.pdb", ".B", 1, 1, ".pdb", "model.pdb"},
      {"defaults", ".B", 1, 1, ".pdb", "defaults"},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    gennam2("1abc  ", c.id, ".D", c.n1, c.n2, name, c.ext);
    EXPECT_EQ(name, c.result) << c.name << " " << c.n1;
  }
  // A padded name keeps its size.
  std::string padded = std::string("default") + std::string(249, ' ');
  // The result is blank-padded back to the name's earlier length of 256.
  gennam2("r", ".B", ".D", 1, 1, padded, ".pdb");
  EXPECT_EQ(padded.size(), 256u);
  EXPECT_EQ(stripped(padded), "r.B00010001.pdb");
  // A generated name that does not fit 256 characters is message 223.
  std::string name = "DEFAULT";
  trv_test::capture_log();
  // 240 + 2 + 8 + 9 = 259 characters are needed. Message 223 reports 259, and the name keeps 256
  // characters.
  gennam2(std::string(240, 'r'), ".B", ".D", 1, 1, name, ".pdb.long");
  auto m = with_number(parse_log(trv_test::take_log()), 223);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].routine, "gennam2");
  EXPECT_EQ(m[0].v[0], "LEN(FNAME)");
  EXPECT_EQ(m[0].v[3], "259");
  EXPECT_EQ(name.size(), 256u);
  // Message 223 raised the error status, so it is reset for the tests that follow.
  ivar(var::ERROR_STATUS) = 0;
}

TEST(Files, AddpathAndAddSlash) {
  struct Case {
    const char* dir;
    const char* name;
    const char* result;
  } const cases[] = {
      {"out/", "a", "out/a"}, {"out", "/a", "out/a"}, {"", "a", "a"},    {"  ", "a", "a"},
      {"out", "a", "out/a"},  {"out/ ", "a ", "out/a"}, {"/", "a", "/a"}, {"out/", "/a", "out//a"},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    addpath(c.dir, name);
    EXPECT_EQ(stripped(name), c.result) << c.dir << " + " << c.name;
  }
  // A name padded to 256 keeps that length: the two added characters come out of the trailing
  // blanks.
  std::string padded = "a" + std::string(255, ' ');
  addpath("d", padded);
  EXPECT_EQ(padded, "d/a" + std::string(253, ' '));
  // add_slash leaves empty and blank strings as they are. It uses a trailing blank for the "/"
  // when there is one, so "a/b  " keeps its five characters.
  const char* slash[][2] = {{"d", "d/"}, {"d/", "d/"}, {"", ""}, {"  ", "  "}, {"a/b  ", "a/b/ "}};
  for (const auto& s : slash) {
    std::string d = s[0];
    add_slash(d);
    EXPECT_EQ(d, s[1]) << s[0];
  }
}
