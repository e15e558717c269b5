// The energy command: the violation summary against an independent numpy
// computation, the contact distribution and "dmin.qplt" against a brute
// force, the residue profile, the factors restored, the listings, the
// remark line and the gradient in the temperature factors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "alignment/alignment_state.h"
#include "data/alignment_groups.h"
#include "data/allocators.h"
#include "data/restraint_file_groups.h"
#include "data/model_io_state.h"
#include "energy/atom_selection.h"
#include "energy/energy_report.h"
#include "energy/optimize.h"
#include "libfiles/restraint_libs.h"
#include "restraints/restraint_set.h"
#include "shell/strings.h"
#include "test_support.h"

using namespace trv;

namespace {

// One restraint as the tests build it: form, feature and group codes, its atom indices and its two
// parameters. The same record feeds both addone and the text file the numpy oracle reads, so the
// two descriptions cannot drift apart.
struct Restraint {
  int form, feature, group;
  std::vector<int> atoms;
  float mean, sd;
};

// 1UBQ with restraints of three groups: CA-CA Gaussian distances (group 9),
// violated bounds (group 1) and Gaussian angles (group 2).
std::vector<Restraint> ubiquitin(const std::string& rsr_file) {
  coord_test::setup();
  EXPECT_EQ(coord_test::read_model(trv_test::pdb_data_file("1ubq.pdb")), 0);
  // The feature library is read only when none is loaded yet, so later tests reuse it; summary_row
  // needs its group names.
  if (feature_library.nphycns == 0) rdfeats(11, trv_test::lib_file("feats.lib"), feature_library);
  const int natm = model_atoms.natm;
  select_all_atoms(natm, natm, model_residues.nres, atom_selection_sets);
  std::vector<int> ca;
  for (int a = 1; a <= natm; ++a)
    if (trim(model_atoms.atmnam(a)) == "CA") ca.push_back(a);
  std::vector<Restraint> rs;
  auto dist = [&](int i, int j) {
    const float dx = model_atoms.x(i) - model_atoms.x(j), dy = model_atoms.y(i) - model_atoms.y(j),
                dz = model_atoms.z(i) - model_atoms.z(j);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  int k = 0;
  // j starts two CA atoms after i and steps by three, so pairs are 2, 5, 8, ... CA positions
  // apart; pairs farther than 9 are skipped.
  for (size_t i = 0; i < ca.size(); ++i)
    for (size_t j = i + 2; j < ca.size(); j += 3) {
      const float d = dist(ca[i], ca[j]);
      if (d > 9.0f) continue;
      ++k;
      // The mean is the model distance shifted by 0.05 * (k % 13 - 6), from -0.3 to +0.3. For
      // example, k = 1 gives -5, a mean of d - 0.25, which with sd 0.1 is a deviation of 2.5 sd.
      rs.push_back({FORM_GAUSSIAN, FEAT_DISTANCE, 9, {ca[i], ca[j]}, d + 0.05f * static_cast<float>(k % 13 - 6), 0.1f});
    }
  rs.push_back({FORM_LOWER_BOUND, FEAT_DISTANCE, 1, {ca[0], ca[7]}, 30.0f, 0.5f});
  rs.push_back({FORM_UPPER_BOUND, FEAT_DISTANCE, 1, {ca[3], ca[40]}, 4.0f, 2.0f});
  rs.push_back({FORM_LOWER_BOUND, FEAT_DISTANCE, 1, {ca[3], ca[4]}, 1.0f, 0.5f});  // satisfied
  // r runs 1, 5, ..., 57 while r + 1 < 60, giving 15 angle restraints on consecutive CA triples.
  for (int r = 1; r + 1 < 60; r += 4) rs.push_back({FORM_GAUSSIAN, FEAT_ANGLE, 2, {ca[r - 1], ca[r], ca[r + 1]}, 1.8f, 0.1f});
  // Zeroing the counters drops restraints left by earlier tests before the arrays are sized, with
  // ten spare entries.
  restraint_set.ncsr = restraint_set.nselcsr = restraint_set.natmcsr = restraint_set.nprmcsr = 0;
  size_restraint_arrays(0, static_cast<int>(rs.size()) + 10);
  std::ostringstream file;
  for (const Restraint& r : rs) {
    const std::vector<float> p{r.mean, r.sd};
    EXPECT_GT(addone(restraint_set, r.atoms, p, r.form, 1, r.feature, r.group), 0);
    file << r.form << " " << r.feature << " " << r.group;
    for (int a : r.atoms) file << " " << a;
    // Nine significant digits let every float parameter be read back exactly by the oracle.
    file.precision(9);
    file << " " << r.mean << " " << r.sd << "\n";
  }
  trv_test::write_file(rsr_file, file.str());
  // A one-step schedule with every group factor at 1 leaves energies unscaled unless a test
  // changes a factor.
  optimization_schedule.nsteps = 1;
  for (int g = 1; g <= N_RESTRAINT_GROUPS; ++g) optimization_schedule.factor[1][static_cast<size_t>(g)] = 1.0f;
  return rs;
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// The summary row of group j in the log.
std::vector<std::string> summary_row(const std::string& log, int j) {
  const std::string name = feature_library.phycns_names(j).substr(0, 35);
  for (const std::string& l : trv_test::lines_of(log))
    if (l.size() > 40 && std::stoi("0" + std::string(strip(l.substr(0, 2)))) == j && l.substr(3, 35) == fixed_len(name, 35))
      return words(l.substr(40));
  return {};
}

// Changes the working directory for its scope and returns to the old one on destruction, using "."
// if getcwd fails; dmin.qplt is written into the working directory.
struct Cwd {
  std::string old;
  explicit Cwd(const std::string& d) {
    char buf[4096];
    old = getcwd(buf, sizeof buf) ? buf : ".";
    EXPECT_EQ(chdir(d.c_str()), 0);
  }
  ~Cwd() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

}  // namespace

TEST(EnergyCommand, SummaryContactsAndProfileAgreeWithNumpy) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("energy_command");
  ubiquitin(dir + "/restraints.txt");
  EnergyCommand c;
  c.energy.dynamic_pairs = true;
  c.energy.contact_shell = 4.0f;
  // With every exclusion off, the contact distribution counts every pair, as the oracle does.
  c.energy.exclude[0] = c.energy.exclude[1] = c.energy.exclude[2] = c.energy.exclude[3] = false;
  // One cut per group; 4.0 and 5.0 are the same cuts passed to the oracle below.
  c.viol_cut.assign(35, 4.0f);
  c.energy_cut.assign(35, 5.0f);
  c.options = "ENERGY_PROFILE";
  c.profile_file = dir + "/energy.prof";
  c.window = 1;
  c.dmin = true;
  // The schedule factor 0.5 times the command factor 3.0 (index 8 is group 9) makes group 9 weigh
  // 1.5 while the command runs; afterwards the 0.5 must be back.
  optimization_schedule.factor[1][9] = 0.5f;
  c.command_factors.assign(35, 1.0f);
  c.command_factors[8] = 3.0f;  // group 9 at 1.5 during the command
  double e = 0.0;
  std::string log;
  {
    Cwd here(dir);
    log = trv_test::logged([&] { e = energy(c); });
  }
  EXPECT_FLOAT_EQ(optimization_schedule.factor[1][9], 0.5f);  // restored
  EXPECT_EQ(model_remark_line, objective_remark(e));
  EXPECT_EQ(model_remark_line.size(), 80u);
  // The checks above run even without numpy; only the comparisons with the oracle are skipped.
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "numpy not available";
  const std::string out = trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR "/tests/energy/energy_oracle.py " +
                                                trv_test::pdb_data_file("1ubq.pdb") + " " + dir +
                                                "/restraints.txt 4.0 5.0");
  const std::vector<std::string> lines = trv_test::lines_of(out);
  // Oracle output: three group rows, then the contact bins, then the dmin histogram.
  ASSERT_EQ(lines.size(), 5u) << out;
  double total = 0.0;
  for (int k = 0; k < 3; ++k) {
    const std::vector<std::string> o = words(lines[static_cast<size_t>(k)]);
    const int j = std::stoi(o[0]);
    const double scale = j == 9 ? 1.5 : 1.0;
    const std::vector<std::string> r = summary_row(log, j);
    ASSERT_EQ(r.size(), 7u) << "group " << j << "\n" << log;
    EXPECT_EQ(r[0], o[1]) << "NUM of group " << j;
    EXPECT_EQ(r[1], o[2]) << "NUMVI of group " << j;
    // The oracle reports unscaled energies, so group 9's is multiplied by 1.5 before comparing.
    const double eo = std::stod(o[6]) * scale;
    total += eo;
    // NUMVP counts the scaled energies: the oracle's cut is on the unscaled.
    if (j != 9) {
      EXPECT_EQ(r[2], o[3]) << "NUMVP of group " << j;
    }
    EXPECT_NEAR(std::stod(r[3]), std::stod(o[4]), 0.0011) << "RMS_1 of group " << j;
    EXPECT_NEAR(std::stod(r[4]), std::stod(o[5]), 0.0011) << "RMS_2 of group " << j;
    EXPECT_NEAR(std::stod(r[5]), eo, 1e-4 * std::fabs(eo) + 1e-4) << "energy of group " << j;
    EXPECT_NEAR(std::stod(r[6]), scale, 1e-3);
  }
  // Only these three groups hold restraints, so their scaled energies must add up to the returned
  // objective.
  EXPECT_NEAR(e, total, 1e-4 * total);
  // The contact distribution: bins 1 to 15 of every pair.
  const std::vector<std::string> bins = words(lines[3]);
  std::vector<std::string> freq;
  for (const std::string& l : trv_test::lines_of(log))
    if (l.rfind("FREQUENCY: ", 0) == 0) freq = words(l.substr(11));
  ASSERT_EQ(freq.size(), 15u) << log;
  for (size_t b = 0; b < 15; ++b) EXPECT_EQ(freq[b], bins[b]) << "bin " << b + 1;
  // dmin.qplt in the working directory.
  const std::vector<std::string> q = trv_test::lines_of(trv_test::read_file(dir + "/dmin.qplt"));
  // A header line plus 150 histogram lines; the second column of each is compared with the
  // oracle's bin.
  ASSERT_EQ(q.size(), 151u);
  EXPECT_EQ(q[0].rfind("# AVERAGE: ", 0), 0u);
  const std::vector<std::string> hist = words(lines[4]);
  for (size_t m = 0; m < 150; ++m) EXPECT_EQ(words(q[m + 1])[1], hist[m]) << "dmin bin " << m + 1;
  // The profile: the residue totals add up to the objective function.
  const std::vector<std::string> prof = trv_test::lines_of(trv_test::read_file(c.profile_file));
  double sum = 0.0;
  int rows = 0;
  for (const std::string& l : prof)
    if (!l.empty() && l[0] != '#' && !trim(l).empty()) sum += std::stod(words(l).back()), ++rows;
  EXPECT_EQ(rows, model_residues.nres);
  EXPECT_NEAR(sum, e, 0.01 * e);
  EXPECT_FALSE(trv_test::has_message(log, 573)) << log;
  EXPECT_FLOAT_EQ(model_atoms.biso(1), model_atoms.biso(2));  // one residue, one total
}

TEST(EnergyCommand, ListingsGradientAndProfileWindow) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("energy_listings");
  ubiquitin(dir + "/restraints.txt");
  EnergyCommand c;
  c.viol_cut.assign(35, 4.0f);
  c.energy_cut.assign(35, 5.0f);
  // The options mix upper and lower case, so the listings, gradient and profile are asked for
  // regardless of case.
  c.options = "very_long Long GRADIENT VIOLATIONS_PROFILE";
  c.profile_file = dir + "/viol.prof";
  c.window = 5;
  const std::string log = trv_test::logged([&] { energy(c); });
  // energy reduces the requested window of 5 to 3, and the log reports that value.
  EXPECT_EQ(c.window, 3);
  const size_t short_pos = log.find("List of the violated restraints:");
  const size_t long_pos = log.find("Detailed listing of all violated selected restraints:");
  ASSERT_NE(short_pos, std::string::npos);
  ASSERT_NE(long_pos, std::string::npos);
  EXPECT_LT(short_pos, long_pos);
  // The violated upper bound is listed (a violated lower bound has a
  // negative RVIOL and is not).
  EXPECT_NE(log.find("Upper bound  :    4.0000"), std::string::npos) << log.substr(long_pos, 3000);
  EXPECT_EQ(log.find("Lower bound  :   30.0000"), std::string::npos);
  EXPECT_NE(log.find("Feature  1                           : Bond lengths"), std::string::npos);
  EXPECT_EQ(log.find("Distribution of short non-bonded contacts"), std::string::npos);  // pairs off
  EXPECT_NE(log.find("# Heavy relative violation of each residue is written to: " + dir + "/viol.prof"),
            std::string::npos);
  EXPECT_NE(log.find("# The profiles are smoothed over a window of residues:    3"), std::string::npos);
  // GRADIENT runs after the profile: biso holds the gradient magnitudes.
  const int a = restraint_set.indatm(restraint_set.iatm(1));
  const float g = std::sqrt(model_atoms.dvx(a) * model_atoms.dvx(a) + model_atoms.dvy(a) * model_atoms.dvy(a) +
                            model_atoms.dvz(a) * model_atoms.dvz(a));
  EXPECT_GT(g, 0.0f);
  EXPECT_FLOAT_EQ(model_atoms.biso(a), g);
  int untouched = 0;
  for (int i = 1; i <= model_atoms.natm; ++i) untouched += model_atoms.biso(i) == 0.0f ? 1 : 0;
  EXPECT_GT(untouched, 0);  // atoms of no restraint: zero gradient
}

TEST(EnergyCommand, MemoryUsageLinesGiveCapacityAndCount) {
  trv_test::fresh_status();
  const std::string dir = trv_test::temp_dir("energy_repmod");
  const std::vector<Restraint> rs = ubiquitin(dir + "/restraints.txt");
  // Each count gets a distinct value, so every row's second column shows that it reads the
  // matching field.
  alignment_data.naln = 81;
  alignment_state.nseq = 2;
  excluded_pairs.nexcl = 3;
  pseudo_atom_list.npsd = 4;
  optimization_schedule.nsteps = 6;
  const std::string log = trv_test::logged([] { repmod(6); });
  // The residue capacity serves as the limit for both the residue row and the alignment length
  // row.
  const int rescap = model_residues.iatmr1.ubound();
  auto row = [](const char* label, int cap, int n) {
    char b[128];
    std::snprintf(b, sizeof b, "  %-41s: %10d%10d", label, cap, n);
    return std::string(b);
  };
  int natoms = 0, nparams = 0;
  // Every restraint here has exactly two parameters, and its atom count adds to the restraint atom
  // total.
  for (const Restraint& r : rs) natoms += static_cast<int>(r.atoms.size()), nparams += 2;
  const std::vector<std::string> want{
      "",
      "Memory usage (maximal/actual): ",
      row("Number of residues", rescap, 76),
      row("Number of atoms", model_atoms.x.ubound(), 602),
      row("Length of alignment", rescap, 81),
      row("Number of sequences in alignment", cap::MAXSEQ, 2),
      row("Number of restraints", restraint_set.itcsr.ubound(2), static_cast<int>(rs.size())),
      row("Number of restraint parameters", restraint_set.pcsr.ubound(), nparams),
      row("Number of restraint atoms", restraint_set.indatm.ubound(), natoms),
      row("Number of explicitly excluded pairs", MAXEXCL, 3),
      row("Number of pseudo atoms", MAXPSD, 4),
      row("Optimization schedule length", MAXSCH, 6),
      ""};
  // The whole log is compared line by line, including the empty first and last lines.
  EXPECT_EQ(trv_test::lines_of(log), want) << log;
  // Resetting these counts keeps them from leaking into later tests that share the global state.
  alignment_data.naln = alignment_state.nseq = excluded_pairs.nexcl = pseudo_atom_list.npsd = 0;
}

TEST(EnergyCommand, ProfileSmoothingAndDistinctResidues) {
  std::vector<float> v{0, 0, 10, 0, 0};
  smooth_profile_column(v.data(), 5, 1);
  // Weights 0.1, 0.2, 0.1: the peak keeps half, its neighbours a quarter.
  EXPECT_FLOAT_EQ(v[2], 5.0f);
  EXPECT_FLOAT_EQ(v[1], 2.5f);
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  std::vector<float> end{4, 0};
  smooth_profile_column(end.data(), 2, 1);
  // At index 0 only the self weight 0.2 and the right neighbour's 0.1 remain. The neighbour is 0,
  // so the result is 4 * 0.2 / 0.3, about 2.667.
  EXPECT_FLOAT_EQ(end[0], 4.0f * 0.2f / 0.3f);  // the cut window renormalised
  // Atoms 3, 1, 4, 2 lie in residues 2, 1, 2, 1. The distinct residues come out in first-seen
  // order, 2 then 1, and the count is 2.
  const int iresatm[6] = {1, 1, 2, 2, 3, 3};
  const int atoms[4] = {3, 1, 4, 2};
  std::vector<int> out;
  EXPECT_EQ(distinct_residues(iresatm, atoms, 4, out), 2);
  EXPECT_EQ(out, (std::vector<int>{2, 1}));
}
