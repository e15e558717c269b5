// X-PLOR map files: writer, reader, an independent reader, failures; and the
// map-to-map routines.
#include <cmath>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "density/em_maps.h"
#include "em_fixture.h"

using namespace trv::em;
using em_test::InDir;

namespace {

// A map with values of several magnitudes and signs.
void fill_output(int n) {
  // The value at (i, j, k) is (100i + 10j + k)·10⁻³ times (-1.7) raised to (i + j + k) mod 5. The
  // exponent runs 0 to 4, so magnitudes span a factor of about 8.4 and odd exponents give negative
  // values. For example, (1, 1, 1) gives 0.111 · (-1.7)³ = 0.111 · -4.913 = -0.545343. The map
  // goes into output_map, which the tests then pass to write_grid.
  State& st = state();
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k)
        st.output_map[grid_pos(i, j, k, n)] = (i * 100 + j * 10 + k) * std::pow(-1.7, (i + j + k) % 5) * 1.0e-3;
}

// Writes one "i j k value" line per point in the same i, j, k order as fill_output. Precision 17
// prints each double exactly enough to read it back unchanged, so the oracle compares against the
// in-memory values rather than rounded ones.
std::string dump_map(const std::vector<double>& map, int n) {
  std::ostringstream out;
  out.precision(17);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) out << i << ' ' << j << ' ' << k << ' ' << map[grid_pos(i, j, k, n)] << '\n';
  return out.str();
}

}  // namespace

TEST(EmMaps, WrittenLayoutOfATwoPointGrid) {
  trv_test::fresh_status();
  InDir dir("maps_two");
  em_test::make_grid(2, 1.5f);
  em_test::add_model({{1, 1, 1, 12, 2}}, "one.pdb");
  fill_output(2);
  // write_grid returns the name it built from the base name and the format word.
  std::string log = trv_test::logged([] { EXPECT_EQ(write_grid(1, "xplor", "first"), "first.xplor"); });
  const auto lines = trv_test::lines_of(trv_test::read_file("first.xplor"));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "       1");
  EXPECT_EQ(lines[2], "first.xplor         written by Trv-EM");
  EXPECT_EQ(lines[3], "       2       1       2       2       1       2       2       1       2");
  EXPECT_EQ(lines[5], "ZYX");
  EXPECT_EQ(lines[6], "       1");
  // Each value takes 12 characters, so the 2 × 2 = 4 values of a section make 48.
  EXPECT_EQ(lines[7].size(), 48u);  // n^2 = 4 values on one line
  EXPECT_EQ(lines[8], "       2");
  EXPECT_EQ(lines[10], "   -9999");
  // The cell length is n times the step: 2 · 1.5 = 3.0.
  EXPECT_NE(lines[4].find(".30000E+01"), std::string::npos) << lines[4];  // cell n p
  EXPECT_NE(log.find("MAP   > Writing grid of protein no.  1: one.pdb"), std::string::npos) << log;
  EXPECT_NE(log.find("read_data> Writing density map no. 1"), std::string::npos);
}

// The n = 6 and n = 7 maps have sections of 36 and 49 values, against 4 for n = 2.
TEST(EmMaps, IndependentReaderSeesTheSameValues) {
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "numpy not available";
  trv_test::fresh_status();
  InDir dir("maps_oracle");
  for (int n : {2, 6, 7}) {
    em_test::make_grid(n, 1.0f);
    em_test::add_model({{1, 1, 1, 12, 2}});
    fill_output(n);
    trv_test::logged([] { write_grid(1, "xplor", "first"); });
    trv_test::write_file("dump.txt", dump_map(state().output_map, n));
    const std::string out =
        trv_test::run_capture("/usr/bin/python3 " + em_test::oracle() + " xplor first.xplor dump.txt");
    // The oracle prints "ok" and the number of values it matched, n³; for n = 7 that is "ok 343".
    EXPECT_EQ(out, "ok " + std::to_string(n * n * n) + "\n") << "n = " << n;
  }
}

TEST(EmMaps, WriteReadWriteIsByteIdenticalAndKeepsFiveDigits) {
  trv_test::fresh_status();
  InDir dir("maps_roundtrip");
  for (int n : {2, 6, 7}) {
    em_test::make_grid(n, 0.5f);
    em_test::add_model({{1, 1, 1, 12, 2}});
    fill_output(n);
    // This copy is taken before the write so the values read back can be checked against what was
    // in memory.
    const std::vector<double> memory = state().output_map;
    trv_test::logged([] { write_grid(1, "xplor", "first"); });
    std::string log = trv_test::logged([] { read_grid("xplor", "first.xplor", 1); });
    for (size_t c = 0; c < memory.size(); ++c)
      ASSERT_NEAR(state().main_map[c], memory[c], 5e-5 * std::fabs(memory[c])) << "n " << n << " cell " << c;
    // write_grid writes output_map, so the map just read is copied there before it is written
    // again.
    state().output_map = state().main_map;
    trv_test::logged([] { write_grid(1, "xplor", "final"); });
    const std::string a = trv_test::read_file("first.xplor"), b = trv_test::read_file("final.xplor");
    // The comparison starts at "written" because the title line begins with the file name, and
    // that differs between first.xplor and final.xplor.
    EXPECT_EQ(a.substr(a.find("written")), b.substr(b.find("written"))) << "n " << n;
    EXPECT_NE(log.find(" read_data> Reading electon density of the main map"), std::string::npos);
  }
}

// The layout of the original writer: ranges 0..n-1, cell n, no footer, and a
// second title line.
TEST(EmMaps, ReadsTheOlderLayoutAndHonoursTheTitleCount) {
  // This file has two title lines, ranges 0..1, cell length 2.0, sections numbered 0 and 1, and no
  // -9999 footer.
  trv_test::fresh_status();
  InDir dir("maps_old");
  em_test::make_grid(2, 1.0f);
  std::string text =
      "\n       2\nfirst title\nsecond title\n"
      "       2       0       1       2       0       1       2       0       1\n"
      "  .20000E+01  .20000E+01  .20000E+01  .90000E+02  .90000E+02  .90000E+02\nZYX\n"
      "       0\n  .10000E+01  .20000E+01  .30000E+01  .40000E+01\n"
      "       1\n  .50000E+01  .60000E+01  .70000E+01  .80000E+01\n";
  trv_test::write_file("old.xplor", text);
  trv_test::logged([] { read_grid("xplor", "old.xplor", 1); });
  const auto& map = state().main_map;
  // The values are stored with x varying fastest, then y. So 1, 2, 3 go to (1,1,1), (2,1,1) and
  // (1,2,1), and section 1 fills z = 2, ending with 8 at (2,2,2).
  EXPECT_EQ(map[grid_pos(1, 1, 1, 2)], 1.0);
  EXPECT_EQ(map[grid_pos(2, 1, 1, 2)], 2.0);  // x fastest within a section
  EXPECT_EQ(map[grid_pos(1, 2, 1, 2)], 3.0);
  EXPECT_EQ(map[grid_pos(2, 2, 2, 2)], 8.0);  // second section: z index 2
}

TEST(EmMaps, OtherFormatWordsTouchNoFile) {
  trv_test::fresh_status();
  InDir dir("maps_format");
  em_test::make_grid(2, 1.0f);
  em_test::add_model({{1, 1, 1, 12, 2}});
  std::string log = trv_test::logged([] {
    // The format word is matched by case: "XPLOR" makes write_grid return an empty name and write
    // no contents.
    EXPECT_EQ(write_grid(1, "XPLOR", "first"), "");
    read_grid("ccp4", "missing.map", 1);
  });
  EXPECT_EQ(trv_test::read_file("first.XPLOR"), "");
  EXPECT_NE(log.find("MAP   > Writing grid"), std::string::npos);
  // For "ccp4", read_grid logs no reading line at all.
  EXPECT_EQ(log.find("read_data> Reading"), std::string::npos);
}

// Bad map files: a numbered message naming the file and line, exit status 1.
TEST(EmMaps, BadFilesStopWithFileAndLine) {
  // message is the expected message number. where is a text the log must contain: either a line
  // number between a space and a colon, or the file name.
  struct Case {
    const char* name;
    std::string text;
    int message;
    const char* where;
  };
  const std::string head2 = "\n       1\ntitle\n       2       1       2       2       1       2       2       1       2\n"
                            "  .20000E+01  .20000E+01  .20000E+01  .90000E+02  .90000E+02  .90000E+02\nZYX\n";
  const Case cases[] = {
      {"truncated", head2 + "       1\n  .10000E+01  .20000E+01  .30000E+01  .40000E+01\n       2\n", MSG_BAD_RECORD,
       " 10:"},
      {"short_line", head2 + "       1\n  .10000E+01  .20000E+01\n", MSG_BAD_RECORD, " 8:"},
      {"bad_number", head2 + "       1\n  .10000E+01  .2x000E+01  .30000E+01  .40000E+01\n", MSG_BAD_RECORD, " 8:"},
      {"wrong_size", "\n       1\ntitle\n       3       1       3       3       1       3       3       1       3\n",
       MSG_MAP_SIZE, " 4:"},
      {"missing", "", MSG_OPEN_READ, "missing.xplor"},
  };
  for (const Case& c : cases) {
    trv_test::fresh_status();
    InDir dir(std::string("maps_bad_") + c.name);
    em_test::make_grid(2, 1.0f);
    const std::string file = std::string(c.name) + ".xplor";
    // The "missing" case writes no file, so the open itself fails.
    if (c.message != MSG_OPEN_READ) trv_test::write_file(file, c.text);
    int status = 0;
    std::string log = trv_test::logged([&] { status = em_test::ended_status([&] { read_grid("xplor", file, 1); }); });
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_TRUE(trv_test::has_message(log, c.message)) << c.name << "\n" << log;
    EXPECT_NE(log.find(c.where), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find(file), std::string::npos) << c.name;
  }
}

// A map that cannot be written whole stops the fit, also when the failure
// shows only when the file is completed (a small map to a full device).
TEST(EmMaps, FailedWriteStopsTheFit) {
  trv_test::fresh_status();
  InDir dir("maps_full");
  em_test::make_grid(2, 1.5f);
  em_test::add_model({{1, 1, 1, 12, 2}}, "one.pdb");
  fill_output(2);
  // Every write to /dev/full fails for lack of space. The failure of a map this small may only
  // appear when the buffered output is flushed at completion.
  ASSERT_EQ(::symlink("/dev/full", "first.xplor"), 0);
  int status = 0;
  std::string log =
      trv_test::logged([&] { status = em_test::ended_status([&] { write_grid(1, "xplor", "first"); }); });
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(trv_test::has_message(log, MSG_WRITE_FAILED)) << log;
  EXPECT_NE(log.find("first.xplor"), std::string::npos) << log;
}

// ---- Map-to-map routines ---------------------------------------------------------

TEST(EmMapTransforms, ZeroRotationCopiesAndQuarterTurnLeavesTheGrid) {
  trv_test::fresh_status();
  const int n = 4;
  em_test::make_grid(n, 1.0f);
  State& st = state();
  // Distinct values 1..64 make any point that lands in the wrong place show up.
  for (size_t c = 0; c < st.model_map.size(); ++c) st.model_map[c] = 1.0 + static_cast<double>(c);
  trv_test::logged([] { rotateandtranslatemap(0, 0, 0, 0, 0, 0, 0); });
  EXPECT_EQ(st.output_map, st.model_map);
  // phi = pi/2: (x, y, z) goes to (y, -x, z); every target index is negative.
  std::string log = trv_test::logged([] { rotateandtranslatemap(0, M_PI / 2, 0, 0, 0, 0, 0); });
  for (double v : st.output_map) ASSERT_EQ(v, 0.0);
  EXPECT_NE(log.find("RotTrans> rotation angles (phi, teta, psi)=      90.0       0.0       0.0"), std::string::npos)
      << log;
  // dy = -(n + 1) brings the points back: target (y, n + 1 - x, z).
  trv_test::logged([] { rotateandtranslatemap(0, M_PI / 2, 0, 0, 0, -(n + 1), 0); });
  for (int x = 1; x <= n; ++x)
    for (int y = 1; y <= n; ++y)
      for (int z = 1; z <= n; ++z)
        ASSERT_EQ(st.output_map[grid_pos(y, n + 1 - x, z, n)], st.model_map[grid_pos(x, y, z, n)]);
}

TEST(EmMapTransforms, RotateMapScoresAndBounds) {
  trv_test::fresh_status();
  InDir dir("map2map");
  const int n = 3;
  em_test::make_grid(n, 1.0f);
  em_test::add_model({{1, 1, 1, 12, 2}});
  State& st = state();
  trv_test::logged([] { map2map(3, 3, 3, 0, 0, "models.txt"); });
  // map2map writes one docking line per model to the named file.
  EXPECT_EQ(trv_test::read_file("models.txt"), "dock   > Docking protein no. 1\n");
  trv_test::logged([] { map2map(3, 3, 3, 0, 0, "models.txt"); });  // a second call reuses the array
  // After the second call the array still holds 3³ = 27 values.
  ASSERT_EQ(st.rotated_maps.size(), 27u);
  // Map 2 read from a file into further_maps, then turned by zero angles.
  for (size_t c = 0; c < st.output_map.size(); ++c) st.output_map[c] = 0.5 * static_cast<double>(c);
  trv_test::logged([] { write_grid(1, "xplor", "other"); });
  trv_test::logged([] { read_grid("xplor", "other.xplor", 2); });
  double ox = 1, oy = 1, oz = 1;
  // With zero angles, rotated_maps receives map 2 unchanged: point c keeps the value 0.5c.
  trv_test::logged([&] { rotate_map(1, 3, 3, 3, 0, 0, 0, ox, oy, oz); });
  EXPECT_EQ(ox, 0.0);
  EXPECT_EQ(oz, 0.0);
  for (int c = 0; c < 27; ++c) ASSERT_NEAR(st.rotated_maps[c], 0.5 * c, 1e-6);
  for (size_t c = 0; c < st.main_map.size(); ++c) st.main_map[c] = 2.0;
  double score = 0.0;
  std::string log = trv_test::logged([&] { ccf_map2map(1, 3, 3, 3, score); });
  // Each of the 27 products is 2 · 0.5c, so the sum is 2 · 0.5 · (0 + … + 26) = 351.
  EXPECT_NEAR(score, 2.0 * 0.5 * (26 * 27 / 2), 1e-6);
  log = trv_test::logged([&] { ccf_map2map(1, 3, 3, 0, score); });
  EXPECT_EQ(score, 0.0);
  EXPECT_NE(log.find("CCF    > score=      0.00"), std::string::npos) << log;
  // Extents beyond the maps: a warning and no sum.
  log = trv_test::logged([&] { ccf_map2map(1, 4, 3, 3, score); });
  EXPECT_EQ(score, 0.0);
  EXPECT_TRUE(trv_test::has_message(log, MSG_MAP_BOUNDS));
  // Offsets inside (-1, 1) are truncated to no shift.
  model(1).map_offset = {0.9, -0.9, 0.5};
  st.output_map.assign(27, 1.0);
  trv_test::logged([&] { ccf_map2mapnew(1, 1, 1, 3, 3, 3, score, 1); });
  // All 27 points lie inside, each giving 2 · 1 = 54 in total.
  EXPECT_EQ(score, 54.0);
  model(1).map_offset = {1.5, 0, 0};  // one x plane falls outside: skipped with a warning
  log = trv_test::logged([&] { ccf_map2mapnew(1, 1, 1, 3, 3, 3, score, 1); });
  // An offset of 1.5 truncates to 1, which moves the 9 points of one x plane out of the map. The
  // remaining 18 points give 18 · 2 = 36.
  EXPECT_EQ(score, 36.0);
  EXPECT_TRUE(trv_test::has_message(log, MSG_MAP_BOUNDS));
}
