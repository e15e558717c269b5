// Transfer of template coordinates: means over the templates that have an
// atom, gaps, the terminal oxygen rules, unloaded templates, the missing
// alignment, and the clustering mode with its side files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/alignment_groups.h"
#include "model_fixture.h"
#include "pdb_text.h"
#include "shell/strings.h"
#include "topology/transfer_xyz.h"

using namespace trv;

namespace {

struct TemplateAtom {
  std::string residue, atom;
  float x, y, z, b;
};

// A PDB file of chain A with the residues and atoms in the order given;
// residues are numbered by their change of name or a blank atom separator.
std::string pdb_file(const std::vector<std::vector<TemplateAtom>>& residues) {
  std::string t = "HEADER    TEMPLATE\n";
  int serial = 0, number = 0;
  for (const auto& res : residues) {
    ++number;
    for (const TemplateAtom& a : res)
      t += trv_test::pdb_atom_line("ATOM  ", ++serial, " " + fixed_len(a.atom, 3), ' ', a.residue, 'A',
                                   trv_test::pdb_residue_number(number), a.x, a.y, a.z, a.b, a.atom.substr(0, 1)) +
           "\n";
  }
  return t + "END\n";
}

// Residues as (name, atoms) with atom k of the file at (base + k, 2 k, -k), B = base + k.
std::vector<std::vector<TemplateAtom>> residues(const std::vector<std::pair<std::string, std::vector<std::string>>>& r,
                                                float base) {
  std::vector<std::vector<TemplateAtom>> out;
  int k = 0;
  for (const auto& [name, atoms] : r) {
    std::vector<TemplateAtom> v;
    for (const std::string& a : atoms) {
      ++k;
      v.push_back({name, a, base + static_cast<float>(k), 2.0f * static_cast<float>(k), -1.0f * static_cast<float>(k),
                   base + static_cast<float>(k)});
    }
    out.push_back(v);
  }
  return out;
}

class Transfer : public ::testing::Test {
 public:
  std::string dir;
  std::vector<std::string> codes;
  std::vector<std::vector<std::vector<TemplateAtom>>> templ;

  void SetUp() override {
    model_test::fresh_data();
    dir = trv_test::temp_dir("transfer_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }

  // Writes template e's file and sets its alignment entry (residues 1..n at
  // the positions `pos`, 0 for a residue left out of the alignment).
  void add_template(const std::string& code, const std::vector<std::vector<TemplateAtom>>& res,
                    const std::vector<int>& pos) {
    trv_test::write_file(dir + "/" + code + ".pdb", pdb_file(res));
    codes.push_back(code);
    templ.push_back(res);
    const int e = static_cast<int>(codes.size());
    set_entry(e, "structureX", static_cast<int>(res.size()), pos,
              [&](int j) { return res[static_cast<size_t>(j - 1)][0].residue; });
  }
  void add_model_entry(const std::vector<int>& pos) {
    codes.push_back("model");
    const int e = static_cast<int>(codes.size());
    set_entry(e, "sequence", model_residues.nres, pos,
              [&](int j) { return std::string(trim(model_residues.resnam(j))); });
  }
  template <class F>
  void set_entry(int e, const char* type, int n, const std::vector<int>& pos, F name_of) {
    AlignmentData& A = alignment_data;
    A.prottyp(e) = fixed_len(type, ENTRY_TEXT_LEN);
    A.range(1, e) = "FIRST";
    A.range(2, e) = "LAST ";
    A.alnchn(1, e) = "@";
    A.alnchn(2, e) = "@";
    A.nresn(e) = n;
    for (int p = 1; p <= A.ialn.extent(1); ++p) A.ialn(p, e) = 0;
    for (int j = 1; j <= n; ++j) {
      const int t = restyp_from_alt_name(name_of(j));
      A.irestypn(j, e) = t;
      A.ccaln(j, e) = restyp_code(t);
      const int p = pos[static_cast<size_t>(j - 1)];
      A.invaln(j, e) = p;
      if (p > 0) A.ialn(p, e) = j;
      A.naln = std::max(A.naln, p);
    }
  }

  std::string run(float cutoff = -1.0f, const std::string& option = "RMSD", bool empty = false) {
    TransferSettings s;
    s.cutoff = cutoff;
    s.option = option;
    s.alignment_empty = empty;
    s.n = static_cast<int>(codes.size());
    s.codes = codes;
    s.dirs = dir;
    s.output_directory = dir;
    return trv_test::logged([&] { transfer_xyz(s); });
  }
  // Template e's atom of residue j named a (as written to its file).
  const TemplateAtom& t_atom(int e, int j, const std::string& a) {
    for (const TemplateAtom& x : templ[static_cast<size_t>(e - 1)][static_cast<size_t>(j - 1)])
      if (x.atom == a) return x;
    ADD_FAILURE() << "no template atom " << a;
    return templ[0][0][0];
  }
};

void expect_at(int a, float x, float y, float z, float b) {
  const ModelAtoms& A = model_atoms;
  EXPECT_NEAR(A.x(a), x, 1e-3f) << trim(A.atmnam(a));
  EXPECT_NEAR(A.y(a), y, 1e-3f) << trim(A.atmnam(a));
  EXPECT_NEAR(A.z(a), z, 1e-3f) << trim(A.atmnam(a));
  EXPECT_NEAR(A.biso(a), b, 1e-3f) << trim(A.atmnam(a));
}

}  // namespace

// Model ALA LYS GLY SER against two templates:
//   position 1: t1 ALA (with CB), t2 ALA (no CB);  position 2: the model's LYS alone;
//   position 3: t1 GLY, t2 GLY (t2's last residue, oxygen named OT1);
//   position 4: t1 SER (oxygen O only); the model's last residue names its oxygen OT1.
TEST_F(Transfer, MeansGapsAndTerminalOxygens) {
  using model_test::add_residue;
  using model_test::atom_of;
  add_residue("ALA", {"N", "CA", "C", "O", "CB"});
  add_residue("LYS", {"N", "CA", "C", "O"});
  add_residue("GLY", {"N", "CA", "C", "O"});
  add_residue("SER", {"N", "CA", "C", "OT1"});
  add_template("t1", residues({{"ALA", {"N", "CA", "C", "O", "CB"}}, {"GLY", {"N", "CA", "C", "O"}},
                               {"SER", {"N", "CA", "C", "O"}}}, 0.0f),
               {1, 3, 4});
  add_template("t2", residues({{"ALA", {"N", "CA", "C", "O"}}, {"GLY", {"N", "CA", "C", "OT1"}}}, 100.0f), {1, 3});
  add_model_entry({1, 2, 3, 4});
  const std::string log = run();

  auto mean_of = [&](int m, const TemplateAtom& a, const TemplateAtom& b) {
    expect_at(m, 0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z), 0.5f * (a.b + b.b));
  };
  auto from = [&](int m, const TemplateAtom& a) { expect_at(m, a.x, a.y, a.z, a.b); };
  for (const char* n : {"N", "CA", "C", "O"}) mean_of(atom_of(1, n), t_atom(1, 1, n), t_atom(2, 1, n));
  from(atom_of(1, "CB"), t_atom(1, 1, "CB"));  // t2 lacks it
  for (const char* n : {"N", "CA", "C", "O"}) {
    const int a = atom_of(2, n);  // aligned to gaps only
    EXPECT_EQ(model_atoms.x(a), -999.0f);
    EXPECT_EQ(model_atoms.y(a), -999.0f);
    EXPECT_EQ(model_atoms.biso(a), 0.0f);
  }
  mean_of(atom_of(3, "O"), t_atom(1, 2, "O"), t_atom(2, 2, "OT1"));  // O from OT1 of t2's last residue
  from(atom_of(4, "OT1"), t_atom(1, 3, "O"));                        // the model's last OT1 from O
  EXPECT_TRUE(trv_test::has_message(log, 506));
  EXPECT_TRUE(trv_test::log_starts_with_message(log.substr(trv_test::message_pos(log, 511)), 511, "transfer_xyz",
                                                Msg().I(1, 2).I(2, 13).I(3, 4)));
}

// A template that is missing, or whose atom file does not match its entry
// (a file cut short), stops the transfer: the model keeps its coordinates.
TEST_F(Transfer, UnloadedTemplateStopsTheTransfer) {
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "cut short");
    model_test::fresh_data();
    codes.clear();
    templ.clear();
    model_test::add_residue("ALA", {"N", "CA"});
    model_test::add_residue("GLY", {"N", "CA"});
    model_atoms.x(1) = 1.5f;
    add_template("t1", residues({{"ALA", {"N", "CA"}}, {"GLY", {"N", "CA"}}}, 0.0f), {1, 2});
    add_template("t2", residues({{"ALA", {"N", "CA"}}, {"GLY", {"N", "CA"}}}, 50.0f), {1, 2});
    add_model_entry({1, 2});
    if (missing) {
      std::remove((dir + "/t2.pdb").c_str());
    } else {
      std::ofstream cut(dir + "/t2.pdb");
      cut << "ATOM      1  N   ALA A   1      50.000  50.000  50.000  1.00  0.00           N\n";
    }
    const std::string log = run();
    EXPECT_TRUE(trv_test::has_message(log, 288));
    EXPECT_TRUE(trv_test::has_message(log, 820));
    EXPECT_FALSE(trv_test::has_message(log, 511));
    EXPECT_EQ(model_atoms.x(1), 1.5f);
    EXPECT_GE(trv_test::error_status(), 1);
  }
}

TEST_F(Transfer, NoAlignmentOrOneEntryChangesNothing) {
  model_test::add_residue("ALA", {"N", "CA"});
  model_atoms.x(1) = 1.5f;
  add_model_entry({1});
  struct Case {
    bool empty;
    int message;
  };
  for (const Case c : {Case{true, 335}, Case{false, 336}}) {
    const std::string log = run(-1.0f, "RMSD", c.empty);
    EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{c.message});
    EXPECT_EQ(model_atoms.x(1), 1.5f);
    EXPECT_EQ(model_atoms.x(2), -999.0f);
  }
}

TEST_F(Transfer, ResidueBeyondTheModelEntryStaysUndefined) {
  model_test::add_residue("ALA", {"N", "CA"});
  model_test::add_residue("GLY", {"N", "CA"});
  add_template("t1", residues({{"ALA", {"N", "CA"}}, {"GLY", {"N", "CA"}}}, 0.0f), {1, 2});
  codes.push_back("model");
  set_entry(2, "sequence", 1, {1}, [](int) { return std::string("ALA"); });
  const std::string log = run();
  EXPECT_TRUE(trv_test::has_message(log, 507));
  EXPECT_NEAR(model_atoms.x(1), t_atom(1, 1, "N").x, 1e-3f);
  EXPECT_EQ(model_atoms.x(3), -999.0f);
  EXPECT_EQ(model_atoms.x(4), -999.0f);
}

// Three identical templates and a fourth 5 A away: the three form the
// largest cluster at every residue; the side files and the occupancy table.
TEST_F(Transfer, ClusteringKeepsTheLargestCluster) {
  model_test::add_residue("ALA", {"N", "CA", "C"});
  model_test::add_residue("GLY", {"N", "CA", "C"});
  const auto base = residues({{"ALA", {"N", "CA", "C"}}, {"GLY", {"N", "CA", "C"}}}, 0.0f);
  auto far = base;
  for (auto& r : far)
    for (TemplateAtom& a : r) a.x += 5.0f;
  add_template("far", far, {1, 2});
  for (const char* c : {"t1", "t2", "t3"}) add_template(c, base, {1, 2});
  add_model_entry({1, 2});
  const std::string log = run(1.0f, "rmsd");
  for (int a = 1; a <= 6; ++a) {
    const TemplateAtom& t = base[static_cast<size_t>((a - 1) / 3)][static_cast<size_t>((a - 1) % 3)];
    expect_at(a, t.x, t.y, t.z, t.b);
  }
  EXPECT_TRUE(trv_test::has_message(log, 505));
  EXPECT_EQ(trv_test::read_file(dir + "/nmemb.dat"), "    1    2    3\n    2    2    3\n");
  EXPECT_EQ(trv_test::read_file(dir + "/occupancy.dat"),
            "    1    2\n    1    3\n    1    4\n    2    2\n    2    3\n    2    4\n");
  EXPECT_NE(log.find("trfxyz___> The largest cluster occupancy:\n"
                     "           Template -1, occupancy:    1     0\n"
                     "           Template -1, occupancy:    2     2\n"),
            std::string::npos);
}

// One atom of a template 2 A off: largest distance 2, RMS distance 1 over
// four atoms.  Cut at 1.5: RMSD (any case) keeps it in the cluster, the
// largest distance (also an option of two words) does not.
TEST_F(Transfer, ClusterMeasureFollowsTheOption) {
  model_test::add_residue("ALA", {"N", "CA", "C", "O"});
  const auto base = residues({{"ALA", {"N", "CA", "C", "O"}}}, 0.0f);
  auto off = base;
  off[0][1].y += 2.0f;
  add_template("a", base, {1});
  add_template("b", base, {1});
  add_template("c", off, {1});
  add_model_entry({1});
  run(-1.0f);  // loads the structures
  struct Case {
    const char* option;
    size_t members;
  };
  for (const Case c : {Case{"RMSD", 3}, Case{"rmsd", 3}, Case{"RMSD MAX", 2}, Case{"MAXIMUM", 2}}) {
    SCOPED_TRACE(c.option);
    std::vector<int> largest;
    const int templates[] = {1, 2, 3};
    const int nclus = cluster_templates(1, templates, 1.5f, c.option, largest);
    EXPECT_EQ(largest.size(), c.members);
    EXPECT_EQ(nclus, c.members == 3 ? 1 : 2);
  }
}
