// Dihedral and binormal restraints from templates, run as jobs of the
// program on ubiquitin (1UBQ as the model, the NMR entry 1D3Z as the
// template) with small feature tables of the test's own: a table that
// always names one target class, a table that copies the template's class,
// the library-only switch, the context levels of the binormal weights, the
// omega type's peptide-plane bookkeeping and cis check, and files that
// cannot be used.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kdt_fixture.h"
#include "test_support.h"

namespace {

const std::string TRV = TRV_BINARY_DIR "/trevanix";

// One restraint of a restraint file: the record and its atoms and parameters.
struct Rsr {
  std::vector<int> rec;
  std::vector<int> atoms;
  std::vector<double> p;
};

std::vector<Rsr> read_rsr(const std::string& path) {
  std::vector<Rsr> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("R ", 0) != 0) continue;
    std::istringstream w(line.substr(1));
    Rsr r;
    r.rec.resize(7);
    for (int& v : r.rec) w >> v;
    r.atoms.resize(static_cast<size_t>(r.rec[4]));
    for (int& a : r.atoms) w >> a;
    r.p.resize(static_cast<size_t>(r.rec[5]));
    for (double& v : r.p) w >> v;
    out.push_back(r);
  }
  return out;
}

// Residue names of the model's atoms, in the reader's order (ATOM records
// of the first model).
std::vector<std::string> atom_residues(const std::string& pdb) {
  std::vector<std::string> names;
  std::ifstream in(pdb);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("ENDMDL", 0) == 0) break;
    if (line.rfind("ATOM  ", 0) == 0 && line.size() > 20) names.push_back(line.substr(17, 3));
  }
  return names;
}

// Classes of one dihedral of each residue type of lib/resdih.lib: weights and means (degrees).
struct Classes {
  std::vector<double> w, mean;
};
std::map<std::string, Classes> library_classes(int dihedral_index) {
  std::map<std::string, Classes> out;
  std::ifstream in(trv_test::lib_file("resdih.lib"));
  std::string line, name;
  bool started = false;
  int left = 0, k = 0;
  while (std::getline(in, line)) {
    if (!started) {
      started = line.rfind("# START:", 0) == 0;
      if (started) {
        std::getline(in, line);
        std::getline(in, line);
      }
      continue;
    }
    std::istringstream w(line);
    if (left == 0) {
      w >> name >> left;
      k = 0;
      continue;
    }
    --left;
    if (++k != dihedral_index) continue;
    std::string a[4];
    int n = 0;
    w >> a[0] >> a[1] >> a[2] >> a[3] >> n;
    Classes c;
    c.w.resize(static_cast<size_t>(n));
    c.mean.resize(static_cast<size_t>(n));
    for (double& v : c.w) w >> v;
    for (double& v : c.mean) w >> v;
    out[name] = c;
  }
  return out;
}

double wrap180(double a) {
  while (a > 180.0) a -= 360.0;
  while (a < -180.0) a += 360.0;
  return a;
}
double deg(double rad) { return wrap180(rad * 180.0 / M_PI); }

class DihedralJobs : public ::testing::Test {
 public:
  std::string dir;
  void SetUp() override {
    dir = trv_test::temp_dir("dihedral_" +
                             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    for (const char* f : {"1ubq.pdb", "1d3z.pdb"})
      trv_test::write_file(dir + "/" + f, trv_test::read_file(trv_test::pdb_data_file(f)));
    const std::string seq = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
    trv_test::write_file(dir + "/a.ali", ">P1;1d3z\nstructureX:1d3z:FIRST:A:LAST:A:ubiquitin::-1.00:-1.00\n" +
                                             seq + "*\n\n>P1;1ubq\nstructureX:1ubq:FIRST:A:LAST:A:ubiquitin::-1.00:-1.00\n" +
                                             seq + "*\n");
    // Definitions: class features of the templates and the target, the identity.
    using kdt_test::IniFeature;
    trv_test::write_file(dir + "/ini", kdt_test::ini_text({{58, {{1, 13}, 23, 1}}, {59, {{1, 13}, 23, 1}},
                                                            {62, {{1, 13}, 25, 1}}, {63, {{1, 13}, 25, 1}},
                                                            {43, {{1, 13}, 12, 1}}, {44, {{1, 13}, 12, 1}},
                                                            {15, {{1}, 7, 2}}}));
    trv_test::write_file(dir + "/bins", "FEATURE 58\nphi class\n 4 0\nFEATURE 59\nphi class\n 4 0\n"
                                        "FEATURE 62\nomega class\n 4 0\nFEATURE 63\nomega class\n 4 0\n"
                                        "FEATURE 15\nidentity\n 3 2\n 0.0 0.5\n 0.5 1.0\n U\nEND\n");
    std::string libs = trv_test::read_file(TRV_BINARY_DIR "/libs.lib");
    libs += "KDT_LIB " + dir + "/kdt_files.lib\nKDT_INI " + dir + "/ini\n";
    trv_test::write_file(dir + "/libs.lib", libs);
  }
  // A table over (template class feature, identity, target class feature):
  // cell value f(template bin, target bin).
  void write_table(const std::string& name, int ftemplate, int ntemplate, int ftarget, int ntarget_stored,
                   int ntarget_bins, const std::function<float(int, int)>& f) {
    std::vector<float> cells;
    for (int c = 1; c <= ntarget_stored; ++c)
      for (int s = 1; s <= 3; ++s)
        for (int b = 1; b <= ntemplate; ++b) cells.push_back(f(b, c));
    trv_test::write_file(dir + "/" + name,
                         kdt_test::table_text({{ftemplate, ntemplate}, {15, 3}, {ftarget, ntarget_bins, 1, ntarget_stored, 1}},
                                              cells));
  }
  void write_list(const std::string& phi, const std::string& omega, const std::string& mnch,
                  const std::string& bins = "bins") {
    std::string s;
    for (int t = 1; t <= 9; ++t) {
      const std::string& table = t == 3 ? omega : t == 9 ? mnch : phi;
      s += std::to_string(t) + " T " + dir + "/" + table + " " + dir + "/" + bins + "\n";
    }
    trv_test::write_file(dir + "/kdt_files.lib", s);
  }
  // The model read from its file, or (`generate`) made from the alignment
  // by topology generation (no atom selected then: the job sets
  // MIN_SELECTED_ATOMS = 0).
  int run(const std::string& body, bool generate = false) {
    const std::string model = generate ? "READ_TOPOLOGY FILE_NAME = '$(LIB)topology_full.lib'\n"
                                       : "READ_MODEL FILE_NAME = '1ubq.pdb'\n";
    trv_test::write_file(dir + "/job.top",
                         "NO_OPERATION STOP_ON_ERROR = 99\n" + model +
                             "READ_ALIGNMENT FILE_NAME = 'a.ali', ALIGN_CODES = '1d3z' '1ubq', ATOM_FILES_DIRECTORY = '.'\n" +
                             (generate ? "GENERATE_TOPOLOGY MODEL_ENTRY_CODE = '1ubq'\n" : "") + body);
    int st = -1;
    trv_test::run_capture("cd " + dir + " && LIBS_LIB100=" + dir + "/libs.lib " + TRV + " job.top > /dev/null 2>&1",
                          &st);
    return st;
  }
  std::string log() { return trv_test::read_file(dir + "/job.log"); }
};

TEST_F(DihedralJobs, TableNamingOneClassAndTableCopyingTheTemplate) {
  // Always the second class of the target, whatever the template shows.
  write_table("second", 58, 4, 59, 3, 4, [](int, int c) { return c == 2 ? 1.0f : 0.0f; });
  // The template's own class.
  write_table("copy", 58, 4, 59, 3, 4, [](int b, int c) { return b == c || b == 4 ? 1.0f : 0.0f; });
  write_list("second", "second", "second");
  run("MAKE_RESTRAINTS RESTRAINT_TYPE = 'PHI_DIHEDRAL'\nWRITE_RESTRAINTS FILE_NAME = 'second.rsr'\n");
  const std::vector<std::string> res = atom_residues(dir + "/1ubq.pdb");
  const auto phi = library_classes(2);
  const std::vector<Rsr> second = read_rsr(dir + "/second.rsr");
  ASSERT_EQ(second.size(), 75u) << log();
  for (const Rsr& r : second) {
    ASSERT_EQ(r.rec[3], 11);
    const std::string name = res[static_cast<size_t>(r.atoms[2] - 1)];
    const Classes& c = phi.at(name);
    ASSERT_GE(c.mean.size(), 2u);
    // One component left: a Gaussian at the second class's mean.
    EXPECT_EQ(r.rec[0], 3) << name;
    EXPECT_NEAR(deg(r.p[0]), wrap180(c.mean[1]), 0.01) << name;
  }
  write_list("copy", "copy", "copy");
  run("MAKE_RESTRAINTS RESTRAINT_TYPE = 'PHI_DIHEDRAL'\nWRITE_RESTRAINTS FILE_NAME = 'copy.rsr'\n");
  const std::vector<Rsr> copy = read_rsr(dir + "/copy.rsr");
  ASSERT_EQ(copy.size(), 75u);
  // Ubiquitin's phi angles are mostly negative: most restraints sit at the
  // first class, a few (the glycines' and the left-handed ones) at the second.
  int first = 0, other = 0;
  for (const Rsr& r : copy) {
    const Classes& c = phi.at(res[static_cast<size_t>(r.atoms[2] - 1)]);
    const double m = deg(r.rec[0] == 3 ? r.p[0] : r.p[static_cast<size_t>(r.rec[1])]);
    (std::fabs(wrap180(m - c.mean[0])) < 0.01 ? first : other)++;
  }
  EXPECT_GT(first, 60);
  EXPECT_GT(other, 0);
}

TEST_F(DihedralJobs, LibraryOnlyWeightsAreTheLibrarys) {
  write_list("missing", "missing", "missing");  // no table is read
  const int st = run("MAKE_RESTRAINTS RESTRAINT_TYPE = 'PHI_DIHEDRAL', CLASS_LIBRARY_ONLY = ON, COMPONENT_CUTOFF = 0.0\n"
                     "WRITE_RESTRAINTS FILE_NAME = 'lib.rsr'\n");
  EXPECT_FALSE(trv_test::has_message(log(), 404));
  EXPECT_NE(st, -1);
  const std::vector<std::string> res = atom_residues(dir + "/1ubq.pdb");
  const auto phi = library_classes(2);
  const std::vector<Rsr> rs = read_rsr(dir + "/lib.rsr");
  ASSERT_EQ(rs.size(), 75u);
  for (const Rsr& r : rs) {
    const Classes& c = phi.at(res[static_cast<size_t>(r.atoms[2] - 1)]);
    ASSERT_EQ(r.rec[0], 4);
    ASSERT_EQ(static_cast<size_t>(r.rec[1]), c.w.size());
    for (size_t k = 0; k < c.w.size(); ++k) {
      EXPECT_NEAR(r.p[k], c.w[k], 1e-4);
      EXPECT_NEAR(deg(r.p[c.w.size() + k]), wrap180(c.mean[k]), 0.01);
    }
  }
}

TEST_F(DihedralJobs, OmegaDeselectsPeptidePlanesAndReportsCisPeptides) {
  // Every target omega in the cis class (mean 0 in the library).
  const auto omega = library_classes(4);
  int cis = 0;
  for (size_t k = 0; k < omega.at("ALA").mean.size(); ++k)
    if (std::fabs(omega.at("ALA").mean[k]) < 1e-6) cis = static_cast<int>(k) + 1;
  ASSERT_GT(cis, 0);
  write_table("cis", 62, 4, 63, 3, 4, [cis](int, int c) { return c == cis ? 1.0f : 0.0f; });
  write_list("cis", "cis", "cis");
  // Two peptide-plane restraints of the user's, on O-C-N-CA of residues 3/4 and 10/11.
  run("ADD_RESTRAINT RESTRAINT_ATOMS = 'O:3:A' 'C:3:A' 'N:4:A' 'CA:4:A', RESTRAINT_NUMBERS = 3 1 3 1 4 2 0 3.1416 0.1\n"
      "ADD_RESTRAINT RESTRAINT_ATOMS = 'CA:11:A' 'N:11:A' 'C:10:A' 'O:10:A', RESTRAINT_NUMBERS = 3 1 3 1 4 2 0 3.1416 0.1\n"
      "MAKE_RESTRAINTS RESTRAINT_TYPE = 'OMEGA_DIHEDRAL', ADD_RESTRAINTS = ON\n"
      "WRITE_RESTRAINTS FILE_NAME = 'omega.rsr'\n");
  const std::string l = log();
  ASSERT_TRUE(trv_test::has_message(l, 425)) << l;
  EXPECT_NE(l.substr(trv_test::message_pos(l, 425)).find("deselected:       2"), std::string::npos) << l;
  const std::vector<Rsr> rs = read_rsr(dir + "/omega.rsr");
  int omegas = 0;
  for (const Rsr& r : rs) omegas += r.rec[3] == 13 ? 1 : 0;
  EXPECT_EQ(omegas, 75);
  // The two deselected restraints are no longer written.
  EXPECT_EQ(static_cast<int>(rs.size()), omegas);
  EXPECT_EQ(trv_test::count_message(l, 424), 75);
}

TEST_F(DihedralJobs, BadFilesGiveNoRestraintsOfTheirType) {
  write_table("good", 58, 4, 59, 3, 4, [](int, int c) { return c == 1 ? 1.0f : 0.0f; });
  std::string text = trv_test::read_file(dir + "/good");
  trv_test::write_file(dir + "/short", text.substr(0, text.size() / 2));
  write_table("cells", 58, 4, 59, 2, 4, [](int, int) { return 1.0f; });
  trv_test::write_file(dir + "/cells", [&] {
    std::string s = trv_test::read_file(dir + "/cells");
    // The ranges say three stored target bins: 36 cells, the file has 24.
    const size_t p = s.find(" 3 1 2 1 4");
    return p == std::string::npos ? s : s.replace(p, 10, " 3 1 3 1 4");
  }());
  struct Case {
    const char* what;
    const char* table;
    const char* bins;
    const char* file;
  } cases[] = {{"truncated table", "short", "bins", "short"},
               {"wrong cell count", "cells", "bins", "cells"},
               {"missing bin file", "good", "nobins", "nobins"}};
  for (const Case& c : cases) {
    write_list(c.table, c.table, c.table, c.bins);
    const int st =
        run("MAKE_RESTRAINTS RESTRAINT_TYPE = 'CHI1_DIHEDRAL', CLASS_LIBRARY_ONLY = ON, MIN_SELECTED_ATOMS = 0\n"
            "MAKE_RESTRAINTS RESTRAINT_TYPE = 'PHI_DIHEDRAL', ADD_RESTRAINTS = ON, CLASS_LIBRARY_ONLY = OFF\n"
            "WRITE_RESTRAINTS FILE_NAME = 'after.rsr'\n"
            "NO_OPERATION STOP_ON_ERROR = 1\nMAKE_RESTRAINTS RESTRAINT_TYPE = 'PSI_DIHEDRAL', ADD_RESTRAINTS = ON\n"
            "WRITE_RESTRAINTS FILE_NAME = 'never.rsr'\n",
            true);
    const std::string l = log();
    ASSERT_TRUE(trv_test::has_message(l, 404)) << c.what << "\n" << l;
    EXPECT_NE(l.substr(trv_test::message_pos(l, 404)).find(c.file), std::string::npos) << c.what;
    // The chi1 restraints stay; no phi restraint was made; the run stops with status 1.
    const std::vector<Rsr> rs = read_rsr(dir + "/after.rsr");
    int chi1 = 0, phi = 0;
    for (const Rsr& r : rs) (r.rec[3] == 14 ? chi1 : r.rec[3] == 11 ? phi : chi1)++;
    EXPECT_GT(chi1, 50) << c.what;
    EXPECT_EQ(phi, 0) << c.what;
    // The same file read again for the psi restraints stops the run there.
    EXPECT_EQ(trv_test::count_message(l, 404), 1) << c.what;
    const size_t psi = l.find("RESTRAINT_TYPE = 'PSI_DIHEDRAL'");
    ASSERT_NE(psi, std::string::npos) << c.what;
    EXPECT_NE(l.find("ERROR_STATUS >= STOP_ON_ERROR", psi), std::string::npos) << c.what;
    EXPECT_EQ(trv_test::read_file(dir + "/never.rsr"), "") << c.what;
    EXPECT_NE(st, 0) << c.what;
  }
}

// Main-chain class weights of a weight file: names ("ALA" or "ALA  GLY") to
// weights, normalised.
std::map<std::string, std::vector<double>> class_weights(const std::string& file, int names) {
  std::map<std::string, std::vector<double>> out;
  std::ifstream in(trv_test::lib_file(file));
  std::string line;
  while (std::getline(in, line) && line.rfind("# START:", 0) != 0) {
  }
  int n = 0;
  std::getline(in, line);
  std::istringstream(line) >> n;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string key, a;
    for (int k = 0; k < names; ++k) {
      w >> a;
      key += (k ? " " : "") + a;
    }
    std::vector<double> v(static_cast<size_t>(n));
    double sum = 0.0;
    for (double& x : v) {
      w >> x;
      sum += x;
    }
    for (double& x : v) x /= sum;
    out[key] = v;
  }
  return out;
}

TEST_F(DihedralJobs, BinormalWeightsByContextLevel) {
  write_list("missing", "missing", "missing");
  run("MAKE_RESTRAINTS RESTRAINT_TYPE = 'phi-psi_binormal ', CLASS_LIBRARY_ONLY = ON, COMPONENT_CUTOFF = 0.0, "
      "BINORMAL_CONTEXT = 4\nWRITE_RESTRAINTS FILE_NAME = 'c4.rsr'\n"
      "MAKE_RESTRAINTS RESTRAINT_TYPE = 'PHI-PSI_BINORMAL', BINORMAL_CONTEXT = 5\nWRITE_RESTRAINTS FILE_NAME = 'c5.rsr'\n");
  EXPECT_TRUE(trv_test::has_message(log(), 235));
  EXPECT_TRUE(read_rsr(dir + "/c5.rsr").empty());
  const auto w1 = class_weights("mnch1.lib", 1), w2 = class_weights("mnch2.lib", 2), w3 = class_weights("mnch3.lib", 2);
  // The residue of each atom, in file order.
  std::vector<std::string> names = atom_residues(dir + "/1ubq.pdb");
  std::vector<int> index(names.size());
  {
    std::ifstream in(dir + "/1ubq.pdb");
    std::string line;
    size_t a = 0;
    while (std::getline(in, line) && a < names.size())
      if (line.rfind("ATOM  ", 0) == 0) index[a++] = std::stoi(line.substr(22, 4));
  }
  std::vector<std::string> seq(77);
  for (size_t a = 0; a < names.size(); ++a) seq[static_cast<size_t>(index[a])] = names[a];
  const std::vector<Rsr> rs = read_rsr(dir + "/c4.rsr");
  ASSERT_EQ(rs.size(), 74u);  // residues 2..75: the ends lack phi or psi
  for (const Rsr& r : rs) {
    ASSERT_EQ(r.rec[0], 9);
    const int i = index[static_cast<size_t>(r.atoms[2] - 1)];
    const std::string& t = seq[static_cast<size_t>(i)];
    const std::vector<double>& a = w1.at(t);
    const std::vector<double>& b = w2.at(t + " " + seq[static_cast<size_t>(i - 1)]);
    const std::vector<double>& c = w3.at(t + " " + seq[static_cast<size_t>(i + 1)]);
    std::vector<double> want;
    double sum = 0.0;
    for (size_t k = 0; k < a.size(); ++k) {
      want.push_back(a[k] > 0.0 ? b[k] * c[k] / a[k] : 0.0);
      sum += want.back();
    }
    // Components of weight 1e-4 or less are dropped; the rest renormalised.
    double kept = 0.0;
    for (double& x : want) {
      x /= sum;
      if (x > 1e-4) kept += x;
    }
    size_t j = 0;
    for (double x : want) {
      if (x > 1e-4) {
        EXPECT_NEAR(r.p[j++], x / kept, 2e-3) << t << " " << i;
      }
    }
    EXPECT_EQ(j, static_cast<size_t>(r.rec[1])) << t << " " << i;
  }
}

}  // namespace

TEST(DihedralSegments, NoMainChainRestraintJoinsTwoChainsOrAWater) {
  // Two chains and a chain of waters, built from the sequence alone.
  const std::string dir = trv_test::temp_dir("dihedral_segments");
  trv_test::write_file(dir + "/a.ali", ">P1;t\nsequence:t:::::two chains::-1.00:-1.00\nMQIFVKTLTG/KTITLEVEPS/www*\n");
  trv_test::write_file(dir + "/job.top",
                       "NO_OPERATION STOP_ON_ERROR = 99\n"
                       "READ_TOPOLOGY FILE_NAME = '$(LIB)topology_heavy_atoms.lib'\n"
                       "READ_PARAMETERS FILE_NAME = '$(LIB)parameters.lib'\n"
                       "READ_ALIGNMENT FILE_NAME = 'a.ali', ALIGN_CODES = 't'\n"
                       "GENERATE_TOPOLOGY MODEL_ENTRY_CODE = 't', DEFAULT_PATCHES = ON\nBUILD_COORDINATES\n"
                       "MAKE_RESTRAINTS RESTRAINT_TYPE = 'OMEGA_DIHEDRAL', CLASS_LIBRARY_ONLY = ON, ;\n"
                       "  MIN_SELECTED_ATOMS = 0, ADD_RESTRAINTS = OFF\n"
                       "MAKE_RESTRAINTS RESTRAINT_TYPE = 'PHI-PSI_BINORMAL', ADD_RESTRAINTS = ON\n"
                       "MAKE_RESTRAINTS RESTRAINT_TYPE = 'PHI_DIHEDRAL', ADD_RESTRAINTS = ON\n"
                       "WRITE_RESTRAINTS FILE_NAME = 't.rsr'\n"
                       "WRITE_MODEL FILE_NAME = 't.pdb'\n");
  int st = -1;
  trv_test::run_capture(
      "cd " + dir + " && LIBS_LIB100=" TRV_BINARY_DIR "/libs.lib " + TRV + " job.top > /dev/null 2>&1", &st);
  const std::string l = trv_test::read_file(dir + "/job.log");
  EXPECT_FALSE(trv_test::has_message(l, 442)) << l;
  // The residue number of every atom, from the model written.
  std::vector<int> residue_of;
  {
    std::ifstream in(dir + "/t.pdb");
    std::string line;
    while (std::getline(in, line))
      if ((line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0) && line.size() > 26)
        residue_of.push_back(std::stoi(line.substr(22, 4)));
  }
  auto chain_of = [](int r) { return r <= 10 ? 1 : r <= 20 ? 2 : 3; };
  const std::vector<Rsr> rs = read_rsr(dir + "/t.rsr");
  std::map<int, int> per_group;
  for (const Rsr& r : rs) {
    std::set<int> chains;
    for (const int a : r.atoms) {
      ASSERT_GE(a, 1);
      ASSERT_LE(a, static_cast<int>(residue_of.size()));
      chains.insert(chain_of(residue_of[static_cast<size_t>(a - 1)]));
    }
    EXPECT_EQ(chains.size(), 1u) << "group " << r.rec[3] << " atom " << r.atoms[0];
    EXPECT_EQ(chains.count(3), 0u) << "group " << r.rec[3] << " on a water";
    ++per_group[r.rec[3]];
  }
  // Nine peptides a chain; phi/psi pairs of the eight inner residues; phi of
  // all residues but the first of each chain.
  EXPECT_EQ(per_group[13], 18) << l;
  EXPECT_EQ(per_group[25], 16) << l;
  EXPECT_EQ(per_group[11], 18) << l;
  EXPECT_EQ(st, 0) << l;
}
