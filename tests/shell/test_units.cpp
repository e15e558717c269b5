/*
 * Tests the numbered-unit file layer: unit_open attaches a path to a unit number with a status and
 * access mode, record reads and writes go through that number, and unit_close detaches it. The
 * tests cover text records with CRLF endings and a missing final line feed, rewriting after
 * partial reads, reopening a connected unit, appending, count-framed unformatted records, and what
 * opening does for each status on each kind of path. Each test works in its own temporary
 * directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/units.h"
#include "test_support.h"

using namespace trv;

TEST(Units, ReplaceCutsOlderLongerFileAndCrlfReadsAsLf) {
  std::string dir = trv_test::temp_dir("units");
  std::string f = dir + "/a.txt";
  trv_test::write_file(f, "line one\r\nline two\nthird line that is long\n");
  // The final true is used for text records here, while the unformatted test below passes false.
  ASSERT_EQ(unit_open(30, f, UnitStatus::Old, UnitAccess::Sequential, true), 0);
  std::string rec;
  EXPECT_EQ(unit_read_record(30, rec), 0);
  EXPECT_EQ(rec, "line one");
  EXPECT_EQ(unit_read_record(30, rec), 0);
  EXPECT_EQ(rec, "line two");
  // Writing after a read keeps what was read and drops the rest.
  EXPECT_EQ(unit_write_record(30, "new"), 0);
  unit_close(30);
  // The two records already read stay byte for byte, including the CRLF, while the unread third
  // record is replaced.
  EXPECT_EQ(trv_test::read_file(f), "line one\r\nline two\nnew\n");
  // An UNKNOWN open and a write from the start leaves only the new records.
  ASSERT_EQ(unit_open(30, f, UnitStatus::Unknown, UnitAccess::Sequential, true), 0);
  EXPECT_EQ(unit_write_record(30, "x"), 0);
  unit_close(30);
  EXPECT_EQ(trv_test::read_file(f), "x\n");
}

// The records of a file read by each line reader of the unit layer, and the
// count of `unit_count_records`.
struct ReadRecords {
  // plain holds records from unit_read_record, bounded holds records from
  // unit_read_record_bounded, and counted stays -1 unless unit_count_records sets it.
  std::vector<std::string> plain, bounded;
  long long counted = -1;
};

ReadRecords read_records(const std::string& path) {
  ReadRecords r;
  std::string rec;
  EXPECT_EQ(unit_open(33, path, UnitStatus::Old, UnitAccess::Sequential, true), 0);
  while (unit_read_record(33, rec) == 0) r.plain.push_back(rec);
  // Rewinding between readers makes each reader start from the first record.
  unit_rewind(33);
  bool dropped = false;
  while (unit_read_record_bounded(33, rec, 1000, dropped) == 0) r.bounded.push_back(rec);
  unit_rewind(33);
  EXPECT_EQ(unit_count_records(33, r.counted), 0);
  unit_close(33);
  return r;
}

TEST(Units, LastLineWithoutLineFeedReadsAsALine) {
  // Each text with its last line feed, and without it: the same records.
  const std::string texts[] = {
      "one line\n",
      "# comment\n/data/pdb1abc.ent\n/data/2xyz.pdb\n",
      "crlf ends\r\nthe last one too\r\n",
      "blanks at the end   \n",
      "an empty line before the last\n\nlast\n",
  };
  const std::string dir = trv_test::temp_dir("units_last_line");
  for (const std::string& text : texts) {
    trv_test::write_file(dir + "/ended.txt", text);
    // Removing the last character removes the final line feed. For the CRLF text this leaves a
    // lone trailing carriage return, which must also read the same.
    trv_test::write_file(dir + "/cut.txt", text.substr(0, text.size() - 1));
    const ReadRecords ended = read_records(dir + "/ended.txt");
    const ReadRecords cut = read_records(dir + "/cut.txt");
    EXPECT_EQ(cut.plain, ended.plain) << text;
    EXPECT_EQ(cut.bounded, ended.bounded) << text;
    EXPECT_EQ(cut.counted, ended.counted) << text;
    // Counting must agree with the number of records the plain reader returns.
    EXPECT_EQ(static_cast<long long>(ended.plain.size()), ended.counted) << text;
  }
}

TEST(Units, OpeningAConnectedUnitClosesItFirstAndAppendAdds) {
  std::string dir = trv_test::temp_dir("units2");
  ASSERT_EQ(unit_open(31, dir + "/a", UnitStatus::Replace, UnitAccess::Sequential, true), 0);
  unit_write_record(31, "a1");
  // Reopening unit 31 on another file closes the first one, which is why file a holds a1
  // afterwards.
  ASSERT_EQ(unit_open(31, dir + "/b", UnitStatus::Replace, UnitAccess::Sequential, true), 0);
  unit_write_record(31, "b1");
  unit_close(31);
  EXPECT_EQ(trv_test::read_file(dir + "/a"), "a1\n");
  ASSERT_EQ(unit_open(31, dir + "/b", UnitStatus::Unknown, UnitAccess::Append, true), 0);
  unit_write_record(31, "b2");
  unit_close(31);
  EXPECT_EQ(trv_test::read_file(dir + "/b"), "b1\nb2\n");
  std::string rec;
  EXPECT_EQ(unit_read_record(31, rec), 1);  // not connected
}

TEST(Units, UnformattedRecordsAreFramedByLittleEndianCounts) {
  std::string dir = trv_test::temp_dir("units3");
  std::string f = dir + "/u.bin";
  ASSERT_EQ(unit_open(32, f, UnitStatus::Replace, UnitAccess::Sequential, false), 0);
  int32_t v[3] = {1, -2, 70000};
  // Three 4-byte integers make a 12-byte record. It is framed as a 4-byte count, the data and the
  // count again, 20 bytes in all, and the low count byte 12 comes first at offsets 0 and 16.
  EXPECT_EQ(unit_write_unformatted(32, v, sizeof v), 0);
  unit_close(32);
  std::string bytes = trv_test::read_file(f);
  ASSERT_EQ(bytes.size(), 20u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 12u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[16]), 12u);
  ASSERT_EQ(unit_open(32, f, UnitStatus::Old, UnitAccess::Sequential, false), 0);
  std::string back;
  EXPECT_EQ(unit_read_unformatted(32, back), 0);
  EXPECT_EQ(back, bytes.substr(4, 12));
  // -1 marks a clean end of file, unlike the 1 returned for the broken frame below.
  EXPECT_EQ(unit_read_unformatted(32, back), -1);
  unit_close(32);
  // A corrupt count is a broken frame, not a huge allocation.
  trv_test::write_file(f, std::string("\xff\xff\xff\x7f" "abc", 7));
  ASSERT_EQ(unit_open(32, f, UnitStatus::Old, UnitAccess::Sequential, false), 0);
  // The count bytes are not matched by the bytes that follow, so the read reports a broken frame.
  EXPECT_EQ(unit_read_unformatted(32, back), 1);
  unit_close(32);
}

// What an opening does by status, on a missing file, an existing one, a
// directory and a name under a missing directory: the return (0 or not), the
// file there afterwards, and what a first read gives.
TEST(Units, OpeningByStatusOnEachKindOfName) {
  const std::string dir = trv_test::temp_dir("units_open");
  struct Case {
    UnitStatus status;
    UnitAccess access;
    const char* name;  // "missing", "existing", "dir", "under_missing"
    bool opens;
    bool there_after;
    const char* first_record;  // nullptr: the read finds nothing
  };
  // Old on a missing file still opens it and leaves a file there, Old on a directory opens with
  // nothing to read, and a name under a missing directory fails and creates nothing.
  const Case cases[] = {
      {UnitStatus::Old, UnitAccess::Sequential, "existing", true, true, "old text"},
      {UnitStatus::Old, UnitAccess::Sequential, "missing", true, true, nullptr},
      {UnitStatus::Unknown, UnitAccess::Sequential, "existing", true, true, "old text"},
      {UnitStatus::Unknown, UnitAccess::Sequential, "missing", true, true, nullptr},
      {UnitStatus::Unknown, UnitAccess::Append, "existing", true, true, "old text"},
      {UnitStatus::Replace, UnitAccess::Sequential, "existing", true, true, nullptr},
      {UnitStatus::New, UnitAccess::Sequential, "missing", true, true, nullptr},
      {UnitStatus::Old, UnitAccess::Sequential, "dir", true, true, nullptr},
      {UnitStatus::Old, UnitAccess::Sequential, "under_missing", false, false, nullptr},
      {UnitStatus::Unknown, UnitAccess::Sequential, "under_missing", false, false, nullptr},
  };
  int k = 0;
  for (const Case& c : cases) {
    // Each case gets a fresh path, so no case sees a file left by another.
    const std::string base = dir + "/c" + std::to_string(++k);
    std::string path = base;
    const std::string what = c.name;
    if (what == "existing") trv_test::write_file(path, "old text\n");
    if (what == "dir") std::filesystem::create_directories(path);
    if (what == "under_missing") path = base + "/nothing/file";
    const int rc = unit_open(32, path, c.status, c.access, true);
    EXPECT_EQ(rc == 0, c.opens) << k;
    EXPECT_EQ(std::filesystem::exists(path), c.there_after) << k;
    if (rc == 0) {
      std::string rec;
      const int st = unit_read_record(32, rec);
      if (c.first_record) {
        EXPECT_EQ(st, 0) << k;
        EXPECT_EQ(rec, c.first_record) << k;
      } else {
        EXPECT_NE(st, 0) << k;
      }
    }
    // The unit is closed after every case, including failed opens, so the next case starts
    // disconnected.
    unit_close(32);
    // Opening with Old and only reading must leave existing content untouched.
    if (what == "existing" && c.status == UnitStatus::Old) {
      EXPECT_EQ(trv_test::read_file(path), "old text\n") << k;
    }
  }
}
