// The fitting command and its driver file: refused settings, regions, the
// occupancy rule, the section scan, reproducible random runs, output files.
#include <cmath>
#include <filesystem>
#include <sstream>

#include <unistd.h>

#include "density/em_maps.h"
#include "density/emfit_driver.h"
#include "em_fixture.h"

using namespace trv::em;
using em_test::InDir;

namespace {

// Builds one ATOM record with snprintf into a 100-byte buffer, using serial for both the atom
// serial and the residue number. The element column is name[1], the second character of the padded
// four-character name, so " CA " gives 'C'. Callers must pass names at least two characters long.
std::string atom_line(int serial, const std::string& name, double x, double y, double z) {
  char buf[100];
  std::snprintf(buf, sizeof buf, "ATOM  %5d %-4s ALA A%4d    %8.3f%8.3f%8.3f  1.00 10.00           %c", serial,
                name.c_str(), serial, x, y, z, name[1]);
  return std::string(buf) + "\n";
}

// A small asymmetric model (12 atoms) about (0, 0, 0).
std::string small_pdb(double dx = 0, double dy = 0, double dz = 0) {
  // These twelve offsets are the same as those in write_target, so a model and a target written
  // with the same shift put one blob on each atom.
  const double p[][3] = {{0, 0, 0}, {1.5, 0, 0}, {2.2, 1.3, 0}, {3.7, 1.3, 0.4}, {-0.7, -1.2, 0.3}, {0.2, 0.4, 1.5},
                         {4.4, 2.6, 0.1}, {-1.9, -1.5, -0.8}, {2.0, -1.4, 0.9}, {0.9, 2.5, -1.1}, {5.5, 2.4, 1.2},
                         {-2.8, -0.4, -1.6}};
  // Names repeat every six atoms: atoms 1 and 7 are both " N  ", and atoms 2 and 8 are both " CA
  // ".
  const char* names[] = {" N  ", " CA ", " C  ", " O  ", " CB ", " SG "};
  std::string text;
  // Serials run from 1 to 12, and each atom is moved by (dx, dy, dz).
  for (int a = 0; a < 12; ++a) text += atom_line(a + 1, names[a % 6], p[a][0] + dx, p[a][1] + dy, p[a][2] + dz);
  return text + "END\n";
}

// A target map: Gaussian blobs at the atoms of `pdb` moved by (dx, dy, dz).
void write_target(int n, float p, double dx, double dy, double dz, const std::string& file) {
  // make_grid resets the shared state and zeroes its maps, so a call to write_target wipes any
  // state set earlier. Tests therefore call it before the fit runs.
  em_test::make_grid(n, p);
  const double pos[][3] = {{0, 0, 0}, {1.5, 0, 0}, {2.2, 1.3, 0}, {3.7, 1.3, 0.4}, {-0.7, -1.2, 0.3}, {0.2, 0.4, 1.5},
                           {4.4, 2.6, 0.1}, {-1.9, -1.5, -0.8}, {2.0, -1.4, 0.9}, {0.9, 2.5, -1.1}, {5.5, 2.4, 1.2},
                           {-2.8, -0.4, -1.6}};
  State& st = state();
  // Indices are 1-based and a cell lies at index times p. With n = 16 and p = 1, cells span 1 to
  // 16 A, and a shift of 8 puts the model's first atom at cell 8.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) {
        double v = 0;
        for (const auto& a : pos) {
          // The index is converted to float and multiplied by the float step before the atom
          // position is subtracted in double.
          const double d2 = std::pow(static_cast<float>(i) * p - a[0] - dx, 2) +
                            std::pow(static_cast<float>(j) * p - a[1] - dy, 2) +
                            std::pow(static_cast<float>(k) * p - a[2] - dz, 2);
          // Each atom adds exp(-d^2/4): 1 at its centre and about 0.368 at 2 A away. A cell's
          // value is the sum over all twelve atoms.
          v += std::exp(-d2 / 4.0);
        }
        st.output_map[grid_pos(i, j, k, n)] = v;
      }
  // The log of the write is captured and dropped. The grid is written as tgt.xplor and then
  // renamed to the name the caller asked for.
  trv_test::logged([&] { write_grid(0, "xplor", "tgt"); });
  std::filesystem::rename("tgt.xplor", file);
}

// Settings for a fit with no search and no rounds: one model on a 16^3 grid of step 1 A. Each test
// changes only the settings it checks, and the seed 17 is expected back in the dock log.
FitSettings base_settings() {
  FitSettings s;
  s.map_file = "target.xplor";
  s.grid_size = 16;
  s.model_count = 1;
  s.region = "SPECIFIC";
  s.search = "NONE";
  s.rounds = 0;
  s.grid_step = 1.0f;
  s.resolution = 4.0f;
  s.angular_step = 60.0f;
  s.temperature = 1.0f;
  s.solutions_kept = 3;
  s.docking_log = "dock.log";
  s.model_files = {"model.pdb"};
  s.density_function = "GAUSS";
  s.seed = 17;
  return s;
}

// Returns the exit status when the fit ends the run, or -1 when run_fit returns. All log output
// goes into log.
int run_status(const FitSettings& s, std::string& log) {
  int status = 0;
  // ended_status sits inside logged, so the log is captured even when the run ends through
  // RunEnded.
  log = trv_test::logged([&] { status = em_test::ended_status([&] { run_fit(s); }); });
  return status;
}

// The names are sorted so that comparisons with fixed lists do not depend on the order the
// directory is listed in.
std::vector<std::string> files_here() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(".")) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Each case changes one base setting. The fit must end with status 1, log the case's message and
// leave only the two input files behind.
TEST(EmCommand, RefusedSettingsStopWithoutOutput) {
  struct Case {
    const char* name;
    void (*change)(FitSettings&);
    int message;
  };
  const Case cases[] = {
      {"temperature", [](FitSettings& s) { s.temperature = 0.0f; }, MSG_BAD_TEMPERATURE},
      {"region", [](FitSettings& s) { s.region = "MIDDLE"; }, MSG_BAD_OPTION},
      {"lower_case", [](FitSettings& s) { s.density_function = "gauss"; }, MSG_BAD_OPTION},
      {"two_words", [](FitSettings& s) { s.filter = "THRESHOLD2SQUARE"; }, MSG_BAD_OPTION},
      {"format", [](FitSettings& s) { s.map_format = "XPLOR"; }, MSG_BAD_OPTION},
      {"step", [](FitSettings& s) { s.angular_step = 0.0f; s.resolution = 20.0f; }, MSG_BAD_STEP},
      {"grid", [](FitSettings& s) { s.grid_size = 0; }, MSG_BAD_SETTING},
      {"model_count", [](FitSettings& s) { s.model_count = 2; }, MSG_BAD_SETTING},
      {"missing_map", [](FitSettings& s) { s.map_file = "none.xplor"; }, MSG_OPEN_READ},
      {"missing_model", [](FitSettings& s) { s.model_files = {"none.pdb"}; }, MSG_OPEN_READ},
      // A device is no map or model file (it would never end).
      {"map_device", [](FitSettings& s) { s.map_file = "/dev/zero"; }, MSG_OPEN_READ},
      {"model_device", [](FitSettings& s) { s.model_files = {"/dev/zero"}; }, MSG_OPEN_READ},
      // More kept solutions than memory holds: refused before the store is made.
      {"solutions_kept", [](FitSettings& s) { s.solutions_kept = 2000000000; }, MSG_BAD_SETTING},
  };
  for (const Case& c : cases) {
    trv_test::fresh_status();
    // A fresh directory per case keeps one case's leftovers out of the next case's file list.
    InDir dir(std::string("command_refused_") + c.name);
    write_target(16, 1.0f, 8, 8, 8, "target.xplor");
    trv_test::write_file("model.pdb", small_pdb(8, 8, 8));
    FitSettings s = base_settings();
    c.change(s);
    std::string log;
    EXPECT_EQ(run_status(s, log), 1) << c.name;
    EXPECT_TRUE(trv_test::has_message(log, c.message)) << c.name << "\n" << log;
    // Sorted order is expected here: "model.pdb" comes before "target.xplor".
    EXPECT_EQ(files_here(), (std::vector<std::string>{"model.pdb", "target.xplor"})) << c.name;
  }
}

// A resolution far beyond the grid (1e30 A): every atom's box is the whole
// grid, never a loop bound beyond it; the fit runs to its end.
TEST(EmCommand, CoarseResolutionKeepsTheBoxInTheGrid) {
  trv_test::fresh_status();
  InDir dir("command_coarse_resolution");
  write_target(16, 1.0f, 8, 8, 8, "target.xplor");
  trv_test::write_file("model.pdb", small_pdb(8, 8, 8));
  FitSettings s = base_settings();
  s.resolution = 1e30f;
  std::string log;
  // -1 means run_fit returned normally, and the next check finds no "E> " line in its log.
  EXPECT_EQ(run_status(s, log), -1) << log;  // returned: the run was not ended
  EXPECT_EQ(log.find("E> "), std::string::npos) << log;
}

TEST(EmCommand, AngularStepDefaultsAndLimits) {
  trv_test::fresh_status();
  InDir dir("command_step");
  FitSettings s = base_settings();
  // No such map exists, so the run ends once the step has been set and logged.
  s.map_file = "none.xplor";  // the run stops after the step is set
  s.grid_size = 50;
  s.resolution = 5.0f;
  s.angular_step = 0.0f;
  std::string log;
  float step = 0.0f;
  FitSettings t = s;  // one model, a fixed seed
  t.model_count = 1;
  t.seed = 1;
  log = trv_test::logged([&] {
    em_test::ended_status([&] {
      // s.angular_step is 0 here, and it is copied into t before the search.
      step = s.angular_step;
      t.angular_step = step;
      em_grid_search(t);  // ends the run
    });
  });
  // The step is read back from t, where em_grid_search leaves the value it used, in radians.
  step = t.angular_step;
  // 2 * asin(0.1) is about 0.2003 rad, or 11.48 degrees, which the log prints as "11.5".
  EXPECT_NEAR(step, 2 * std::asin(0.1), 1e-6);
  EXPECT_NE(log.find("It will be set to    11.5"), std::string::npos) << log;
  log = trv_test::logged([&] {
    em_test::ended_status([&] {
      step = 90.0f;
      t.angular_step = step;
      em_grid_search(t);  // ends the run
    });
  });
  step = t.angular_step;
  // A given 90 degrees comes back as pi/2 rad, and no warning about the step is logged.
  EXPECT_NEAR(step, M_PI / 2, 1e-6);
  EXPECT_EQ(log.find("Warning: search step"), std::string::npos);
}

// Model 1 from the grid centre; model 2 at the centre overlaps it and is moved
// by (1, 1, 1) A until it no longer does.
TEST(EmCommand, CentreRegionAndTheOccupancyRule) {
  // The last check reads the output with gemmi in Python, so the test is skipped when gemmi is
  // missing.
  if (!trv_test::python_has("gemmi")) GTEST_SKIP() << "gemmi not available";
  trv_test::fresh_status();
  InDir dir("command_centre");
  // The blobs are shifted by 8.5 while both models start far from them. CENTER puts model 1's
  // centre of mass at 8.5, 8.5, 8.5, and model 2, which overlaps it there, is expected at 7.5.
  write_target(16, 1.0f, 8.5, 8.5, 8.5, "target.xplor");
  trv_test::write_file("model.pdb", small_pdb(30, 30, 30));
  trv_test::write_file("model2.pdb", small_pdb(-5, 0, 0));
  FitSettings s = base_settings();
  s.region = "CENTER";
  s.model_files = {"model.pdb", "model2.pdb"};
  s.model_count = 2;
  std::string log;
  // ASSERT stops the test here, so the output files are not read after a failed run.
  ASSERT_EQ(run_status(s, log), -1) << log;
  const std::string dock = trv_test::read_file("dock.log");
  EXPECT_NE(dock.find("dock   > Random seed:         17"), std::string::npos) << dock;
  EXPECT_NE(dock.find("dock   > Docking protein no. 1: model.pdb"), std::string::npos);
  EXPECT_NE(dock.find("dock   > Docking protein no. 2: model2.pdb"), std::string::npos);
  EXPECT_NE(dock.find("dock   > The first center of mass of the protein on the grid (x, y, z):  8.5   8.5   8.5"),
            std::string::npos)
      << dock;
  // Model 2 was searched at least once (it overlapped model 1), from the grid
  // centre less (1, 1, 1).
  EXPECT_NE(dock.find("dock   > The first center of mass of the protein on the grid (x, y, z):  7.5   7.5   7.5"),
            std::string::npos)
      << dock;
  EXPECT_NE(trv_test::read_file("bestCC_prot2").find("Grid unit  1"), std::string::npos);
  const std::string best = trv_test::read_file("bestCC_prot1");
  // "Grid unit  1\n" is 13 characters and "The best score(s):" is 18, which makes the 31 compared.
  EXPECT_EQ(best.substr(0, 31), "Grid unit  1\nThe best score(s):");
  EXPECT_NE(best.find("Solution  1   "), std::string::npos);
  // Three solutions are kept, and in this run without a search the third slot reports a score of
  // 0.000.
  EXPECT_NE(best.find("Solution  3          0.000"), std::string::npos) << best;
  for (const char* f : {"first_1.pdb", "best_prot1_1_1.pdb", "first.xplor", "final.xplor"})
    EXPECT_FALSE(trv_test::read_file(f).empty()) << f;
  // 76-column ATOM records that gemmi reads.
  const auto lines = trv_test::lines_of(trv_test::read_file("best_prot1_1_1.pdb"));
  // Twelve lines for twelve atoms, so the file holds only ATOM records.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[1].size(), 76u);
  // Atom 2 is the CA, with residue number 2 and a blank chain.
  EXPECT_EQ(lines[1].substr(0, 30), "ATOM      2  CA  ALA     2    ");
  // Python prints the atom count, atom 2's name, an empty string and its x to three decimals, all
  // separated by spaces.
  const std::string said = trv_test::run_capture(
      "/usr/bin/python3 -c \"import gemmi; m = gemmi.read_structure('best_prot1_1_1.pdb')[0]; "
      "a = [x for c in m for r in c for x in r]; print(len(a), a[1].name, a[1].residue if False else '', "
      "'%.3f' % a[1].pos.x)\" 2>&1");
  // The x field is columns 31 to 38 with leading spaces removed. For example, "   8.500" gives the
  // expected line "12 CA  8.500".
  EXPECT_EQ(said, "12 CA  " + lines[1].substr(30, 8).substr(lines[1].substr(30, 8).find_first_not_of(' ')) + "\n");
}

// Every file the fit writes, each in its turn a link to a full device: the
// fit stops with exit status 1 and a message naming that file, and leaves no
// temporary of it.  (Permission failures do not stop a test run as root; the
// shared writer they go through is covered by the write-failure suite.)
TEST(EmCommand, EveryOutputFileOnAFullDeviceStopsTheFit) {
  // One run per output file, each in its own directory, with only that file's name linked to the
  // full device.
  for (const std::string file :
       {"dock.log", "bestCC_prot1", "first_1.pdb", "best_prot1_1_1.pdb", "first.xplor", "final.xplor"}) {
    trv_test::fresh_status();
    InDir dir("command_full_" + file);
    write_target(16, 1.0f, 8.5, 8.5, 8.5, "target.xplor");
    trv_test::write_file("model.pdb", small_pdb(30, 30, 30));
    FitSettings s = base_settings();
    s.region = "CENTER";
    // Writes through this link fail for lack of space, which must end the fit with status 1.
    ASSERT_EQ(::symlink("/dev/full", file.c_str()), 0) << file;
    std::string log;
    EXPECT_EQ(run_status(s, log), 1) << file << "\n" << log;
    EXPECT_TRUE(trv_test::has_message(log, MSG_WRITE_FAILED)) << file << "\n" << log;
    EXPECT_NE(log.find(file), std::string::npos) << file;
    // rfind at 0 tests for a prefix. A leftover such as ".dock.log.tmp" would fail this check.
    for (const std::string& f : files_here()) EXPECT_NE(f.rfind("." + file + ".", 0), 0u) << file << ": " << f;
  }
}

// The section scan: n = 64, p = 1 and an extent of 30 A give 2 sections per
// axis, centred at indices 16 and 48; only sections with a positive score are
// docked, the best first.
TEST(EmCommand, EntireGridSections) {
  trv_test::fresh_status();
  InDir dir("command_entire");
  // A 64^3 grid of step 1 A, whose density is 1 only in the octant with i > 32, j <= 32 and k >
  // 32.
  em_test::make_grid(64, 1.0f);
  for (int i = 1; i <= 64; ++i)
    for (int j = 1; j <= 64; ++j)
      for (int k = 1; k <= 64; ++k) state().output_map[grid_pos(i, j, k, 64)] = (i > 32 && j <= 32 && k > 32) ? 1.0 : 0.0;
  trv_test::logged([] { write_grid(0, "xplor", "tgt"); });
  std::filesystem::rename("tgt.xplor", "target.xplor");
  // Three atoms spread 30 A along x give the extent the section size comes from.
  trv_test::write_file("model.pdb", atom_line(1, " CA ", 0, 0, 0) + atom_line(2, " CA ", 30, 0, 0) +
                                        atom_line(3, " CA ", 15, 3, 2));
  FitSettings s = base_settings();
  s.grid_size = 64;
  s.region = "ENTIRE";
  s.resolution = 2.0f;
  std::string log;
  ASSERT_EQ(run_status(s, log), -1) << log;
  const size_t init = log.find("INIT   > Initial scores in the entire grid");
  const size_t positive = log.find("INIT   > Initial posistive scores in the entire grid");
  ASSERT_NE(init, std::string::npos);
  ASSERT_NE(positive, std::string::npos);
  int scored = 0;
  // This counts the global-score lines between the two headers. The expected 8 is 2 sections per
  // axis, cubed.
  for (size_t at = log.find("CCF    > global score=", init); at < positive; at = log.find("CCF    > global score=", at + 1))
    ++scored;
  EXPECT_EQ(scored, 8);
  const std::string dock = trv_test::read_file("dock.log");
  EXPECT_NE(dock.find("dock   > Start docking in grid section no. 1"), std::string::npos);
  // Centre 48, 16, 48 is the section of the one filled octant. It alone is docked, so no section 2
  // appears.
  EXPECT_NE(dock.find("dock   > The center of the section is: 48 16 48"), std::string::npos) << dock;
  EXPECT_EQ(dock.find("section no. 2"), std::string::npos);
  EXPECT_FALSE(trv_test::read_file("best_prot1_1_1.pdb").empty());
}

// Two random runs with one seed give the same files; a run without a seed logs
// one that reproduces it.
TEST(EmCommand, RandomRunsAreReproducedFromTheirSeed) {
  trv_test::fresh_status();
  // Each run gets its own directory. The return value joins every output file, headed by its name
  // and in sorted order, so equal strings mean equal files.
  auto run_in = [](const std::string& name, int32_t seed) {
    InDir dir(name);
    write_target(16, 1.0f, 8.7, 7.6, 8.2, "target.xplor");
    trv_test::write_file("model.pdb", small_pdb(8, 8, 8));
    FitSettings s = base_settings();
    s.search = "RANDOM";
    s.rounds = 3;
    s.seed = seed;
    // The temperature is set far above the base value of 1.
    s.temperature = 1.0e4f;
    std::string log;
    EXPECT_EQ(run_status(s, log), -1) << log;
    std::string files;
    for (const std::string& f : files_here())
      if (f != "target.xplor" && f != "model.pdb") files += "== " + f + "\n" + trv_test::read_file(f);
    return files;
  };
  const std::string a = run_in("command_random_a", 4242);
  // The directory names differ, so equal outputs also show that no path leaks into the files.
  const std::string b = run_in("command_random_b", 4242);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("== best_prot1_1_1.pdb"), std::string::npos);
  EXPECT_NE(a.find("TranRot> Minimization step no."), std::string::npos);  // some move was taken
  // Seed 0 makes the run pick a seed of its own and log it.
  const std::string c = run_in("command_random_c", 0);
  const size_t at = c.find("dock   > Random seed:");
  ASSERT_NE(at, std::string::npos);
  // "dock   > Random seed:" is 21 characters long. The next 11 characters hold the number, and
  // stoi skips its leading spaces.
  const int seed = std::stoi(c.substr(at + 21, 11));
  EXPECT_GT(seed, 0);
  // Rerunning with the logged seed must reproduce every file, including the logged seed line
  // itself.
  EXPECT_EQ(run_in("command_random_d", seed), c);
}

TEST(EmDriver, SettingsFile) {
  trv_test::fresh_status();
  InDir dir("driver_file");
  // Settings are written as "key = value" lines, with # comments and blank lines allowed. Two
  // space-separated model files give a model count of 2.
  trv_test::write_file("fit.emfit",
                       "# a fit\nmap_file = target.xplor\ngrid_size = 16\n\nregion = SPECIFIC\nsearch = NONE\n"
                       "rounds = 0\ngrid_step = 1\nresolution = 4\nangular_step = 60\ntemperature = 1\n"
                       "solutions_kept = 3\ndocking_log = dock.log\nmodel_files = a.pdb b.pdb\n"
                       "density_function = GAUSS\nthreshold = 0.5\nseed = 9\n");
  FitSettings s;
  trv_test::logged([&] { s = read_fit_settings("fit.emfit"); });
  EXPECT_EQ(s.map_file, "target.xplor");
  EXPECT_EQ(s.model_count, 2);
  EXPECT_EQ(s.model_files[1], "b.pdb");
  EXPECT_EQ(s.threshold[0], 0.5f);
  EXPECT_EQ(s.seed, 9);
  // map_format is absent from the file and comes back as "xplor".
  EXPECT_EQ(s.map_format, "xplor");
  struct Case {
    const char* text;
    const char* where;
  };
  const Case cases[] = {
      {"map_file = x\ncolour = red\n", " 2:"},
      {"grid_size = 1x\n", " 1:"},
      {"grid_size = 4\ngrid_size = 5\n", " 2:"},
      {"map_file x\n", " 1:"},
      {"seed = 0\n", " 1:"},
      {"map_file = x\n", "missing key"},
  };
  for (const Case& c : cases) {
    trv_test::fresh_status();
    trv_test::write_file("bad.emfit", c.text);
    int status = 0;
    std::string log = trv_test::logged([&] { status = em_test::ended_status([&] { read_fit_settings("bad.emfit"); }); });
    EXPECT_EQ(status, 1) << c.text;
    // Every refused settings file gives message 985, and the log must also name the file.
    EXPECT_TRUE(trv_test::has_message(log, 985)) << log;
    EXPECT_NE(log.find("bad.emfit"), std::string::npos) << log;
    EXPECT_NE(log.find(c.where), std::string::npos) << c.text << "\n" << log;
  }
}
