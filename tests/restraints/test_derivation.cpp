// The restraint generators on generated models: stereochemistry of
// ubiquitin (1UBQ) against the parameter library and its native geometry,
// disulfide groups, missing parameters, the helix, strand and sheet
// generators, user and one-atom restraints, and the command's bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../topology/topology_fixture.h"
#include "data/atom_lookups.h"
#include "energy/atom_selection.h"
#include "libfiles/mainchain.h"
#include "libfiles/read_parameters.h"
#include "restraints/make_restraints.h"
#include "restraints/nonbonded_restraints.h"
#include "shell/formatter.h"
#include "restraints/restraint_set.h"
#include "restraints/secondary_restraints.h"
#include "restraints/spline_setup.h"
#include "restraints/stereo_restraints.h"
#include "restraints/user_restraints.h"
#include "structure/dihedrals.h"
#include "rsr_fixture.h"

using namespace trv;
using trv_test::message_numbers;

namespace {

const char* UBQ =
    "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";

void read_parameter_library() {
  trv_test::logged([] {
    AtomTypeRestraintSet& S = atom_type_restraint_set;
    const std::string path = trv_test::lib_file("parameters.lib");
    read_parameters(11, path, false, true, parameter_library, S, atom_class_library, setup_spline_restraint);
    size_atom_type_restraint_arrays(0, 0, 0, 0);
    S.nacsr = S.nindatt = S.npacsr = 0;
    read_parameters(11, path, false, false, parameter_library, S, atom_class_library, setup_spline_restraint);
  });
}

// A fresh generated model of `seq` (heavy atoms), every atom in set 1, and an
// empty restraint set.
void model_of(const std::string& seq) {
  topo_test::setup("topology_heavy_atoms.lib", 1);
  read_parameter_library();
  topo_test::generate({seq});
  trv_test::logged([] {
    int n = 0;
    rdcorvel(11, trv_test::lib_file("mnchdef.lib"), mainchain_class_maps, MNCH_RESTYP);
    rdclass(11, trv_test::lib_file("mnch.lib"), mainchain_class_library, n, MAXMNCH, MRESTYP, 0);
  });
  select_all_atoms(model_atoms.natm, model_atoms.natm, model_residues.nres, atom_selection_sets);
  restraint_set.ncsr = restraint_set.natmcsr = restraint_set.nprmcsr = restraint_set.nselcsr = 0;
  size_restraint_arrays(0, 0);
}

// Coordinates of the model atoms from a PDB file of the same sequence
// (residue by residue in file order, atoms by name); returns the atoms set.
std::set<int> placed;
int coordinates_from(const std::string& pdb) {
  placed.clear();
  std::ifstream in(pdb);
  std::string line, last;
  int r = 0, set = 0;
  while (std::getline(in, line)) {
    if (line.rfind("ATOM", 0) != 0 || line.size() < 54) continue;
    const std::string key = line.substr(22, 5);
    if (key != last) {
      ++r;
      last = key;
    }
    std::string name = line.substr(12, 4);
    name = std::string(trim(std::string_view(name).substr(name.find_first_not_of(' '))));
    const int a = topo_test::atom(name, r);
    if (a < 1) continue;
    model_atoms.x(a) = std::stof(line.substr(30, 8));
    model_atoms.y(a) = std::stof(line.substr(38, 8));
    model_atoms.z(a) = std::stof(line.substr(46, 8));
    placed.insert(a);
    ++set;
  }
  return set;
}

std::vector<int> of_group(int g) {
  std::vector<int> v;
  for (int k = 1; k <= restraint_set.ncsr; ++k)
    if (restraint_set.itcsr(REC_GROUP, k) == g) v.push_back(k);
  return v;
}

float distance(int a, int b) {
  const float dx = model_atoms.x(a) - model_atoms.x(b), dy = model_atoms.y(a) - model_atoms.y(b),
              dz = model_atoms.z(a) - model_atoms.z(b);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The bond entry of two atom types, either order (0 when none).
int bond_entry(const std::string& a4, const std::string& b4) {
  const ParameterLibrary& P = parameter_library;
  for (int e = 1; e <= P.bond_count; ++e) {
    const std::string x(trim(P.bond_types(1, e))), y(trim(P.bond_types(2, e)));
    const std::string a = std::string(trim(a4)), b = std::string(trim(b4));
    if ((x == a && y == b) || (x == b && y == a)) return e;
  }
  return 0;
}

// Impropers whose first matching entry (exact, else wildcard; either
// direction) has a force constant of zero: they get no restraint.
int zero_force_impropers() {
  const ParameterLibrary& P = parameter_library;
  const ModelTopology& T = model_topology;
  int n = 0;
  for (int i = 1; i <= T.nimp; ++i) {
    std::string t[4];
    for (int k = 0; k < 4; ++k)
      t[k] = std::string(trim(atom_type_name(T.iati(k + 1, i), model_atoms.natm, cspan(model_atoms.iattyp))));
    auto match = [&](int e, bool wild) {
      bool f = true, b = true;
      for (int k = 0; k < 4; ++k) {
        const std::string x(trim(P.improper_types(k + 1, e)));
        f = f && (x == t[k] || (wild && x == "X"));
        b = b && (x == t[3 - k] || (wild && x == "X"));
      }
      return f || b;
    };
    int found = 0;
    for (int pass = 0; pass < 2 && !found; ++pass)
      for (int e = 1; e <= P.improper_count && !found; ++e)
        if (match(e, pass == 1)) found = e;
    if (found && std::fabs(P.improper_kpsi(found)) < 1e-6f) ++n;
  }
  return n;
}

}  // namespace

TEST(Stereo, UbiquitinAgainstParametersAndNativeGeometry) {
  model_of(UBQ);
  ASSERT_GT(coordinates_from(trv_test::pdb_data_file("1ubq.pdb")), 500);
  const ModelTopology& T = model_topology;
  std::string log = trv_test::logged([] { r_stereo(true, true, false, true, 1); });
  // Every bond, angle and improper has its parameters: one restraint each,
  // no parameter made up.
  EXPECT_FALSE(trv_test::has_message(log, 607)) << log;
  EXPECT_EQ(static_cast<int>(of_group(GRP_BOND).size()), T.nbnd);
  EXPECT_EQ(static_cast<int>(of_group(GRP_ANGLE).size()), T.nang);
  EXPECT_EQ(static_cast<int>(of_group(GRP_IMPROPER).size()), T.nimp - zero_force_impropers());
  EXPECT_EQ(restraint_set.ncsr, T.nbnd + T.nang + static_cast<int>(of_group(GRP_IMPROPER).size()));
  EXPECT_EQ(restraint_set.nselcsr, 0);
  // Handedness: every residue but glycine has an improper CA N C CB whose
  // mean is the L form's (about +34 degrees), and so has each Ile and Thr
  // CB; the native centres lie near the means (one sign for both).
  int handed_ca = 0, handed_cb = 0;
  for (int k : of_group(GRP_IMPROPER)) {
    const std::vector<int> at = rsr_test::atoms_of(k);
    std::string names;
    for (int a : at) names += std::string(trim(model_atoms.atmnam(a))) + " ";
    if (names != "CA N C CB " && names != "CB CA CG1 CG2 " && names != "CB CA OG1 CG2 ") continue;
    ++(names[1] == 'A' ? handed_ca : handed_cb);
    const float mean = rsr_test::params_of(k)[0];
    EXPECT_NEAR(mean, 34.3f * 3.14159265f / 180.0f, 0.08f) << names;
    int status = 0;
    const float now = dihedral_of_atoms(cspan(model_atoms.x), cspan(model_atoms.y), cspan(model_atoms.z), at[0],
                                        at[1], at[2], at[3], status);
    EXPECT_NEAR(now, mean, 0.15f) << names << "residue " << model_atoms.iresatm(at[0]);
  }
  EXPECT_EQ(handed_ca, 76 - 6);  // six glycines
  EXPECT_EQ(handed_cb, 7 + 7);   // seven isoleucines and seven threonines
  // Bond means and deviations from the library; the native bonds close to
  // the means.
  double ss = 0.0;
  int n = 0;
  for (int k : of_group(GRP_BOND)) {
    const std::vector<int> at = rsr_test::atoms_of(k);
    const std::vector<float> p = rsr_test::params_of(k);
    const int e = bond_entry(atom_type_name(at[0], model_atoms.natm, cspan(model_atoms.iattyp)),
                             atom_type_name(at[1], model_atoms.natm, cspan(model_atoms.iattyp)));
    ASSERT_GT(e, 0);
    EXPECT_FLOAT_EQ(p[0], parameter_library.bond_b0(e));
    EXPECT_NEAR(p[1], 0.54318464 / std::sqrt(parameter_library.bond_kb(e)), 1e-6);
    if (!placed.count(at[0]) || !placed.count(at[1])) continue;
    const double d = distance(at[0], at[1]) - p[0];
    ss += d * d;
    ++n;
  }
  ASSERT_GT(n, T.nbnd - 5);
  // 0.031 A: the force field's 1.50 A for bonds between two branched
  // carbons (CA-CB of Ile, Thr, Val) lies 0.04-0.09 A below the crystal.
  EXPECT_LT(std::sqrt(ss / n), 0.035);
  // Angles in radians within the turn.
  for (int k : of_group(GRP_ANGLE)) EXPECT_LT(std::fabs(rsr_test::params_of(k)[0]), 3.1416f);
  // Dihedrals: cosine terms whose periodicity is the entry's.
  log = trv_test::logged([] { r_stereo(false, false, true, false, 1); });
  const std::vector<int> dih = of_group(GRP_DIHEDRAL);
  // At least one cosine term for most dihedrals (entries of force constant
  // zero give none), each with a periodicity from 1 to 6 and a positive
  // force constant.
  EXPECT_GT(static_cast<int>(dih.size()), T.ndih / 2);
  for (int k : dih) {
    EXPECT_EQ(restraint_set.itcsr(REC_FORM, k), FORM_COSINE);
    EXPECT_GE(restraint_set.itcsr(REC_MODALITY, k), 1);
    EXPECT_LE(restraint_set.itcsr(REC_MODALITY, k), 6);
    EXPECT_NE(rsr_test::params_of(k)[1], 0.0f);
  }
  EXPECT_TRUE(trv_test::has_message(log, 606));
}

TEST(Stereo, DisulfideGroupsMissingParametersAndSelection) {
  model_of("ACGCA");
  // The two cysteines bridged.
  topo_test::generate({}, true, true);
  const std::vector<int> list{2, 4};
  trv_test::logged([&] { patch(list, "DISU", topo_test::L, 1); });
  select_all_atoms(model_atoms.natm, model_atoms.natm, model_residues.nres, atom_selection_sets);
  trv_test::logged([] { r_stereo(true, true, true, true, 1); });
  const std::vector<int> ss = of_group(GRP_SS_BOND);
  ASSERT_EQ(ss.size(), 1u);
  const std::vector<int> at = rsr_test::atoms_of(ss[0]);
  EXPECT_EQ(std::string(trim(model_atoms.atmnam(at[0]))), "SG");
  EXPECT_EQ(std::string(trim(model_atoms.atmnam(at[1]))), "SG");
  EXPECT_EQ(of_group(GRP_SS_ANGLE).size(), 2u);
  EXPECT_FALSE(of_group(GRP_SS_DIHEDRAL).empty());
  // The CB-SG bond inside a cysteine stays in group 1.
  const int cb = topo_test::atom("CB", 2), sg = topo_test::atom("SG", 2);
  bool found = false;
  for (int k : of_group(GRP_BOND)) {
    const std::vector<int> b = rsr_test::atoms_of(k);
    found = found || (b[0] == cb && b[1] == sg) || (b[0] == sg && b[1] == cb);
  }
  EXPECT_TRUE(found);
}

TEST(Stereo, MissingParameterMadeFromGeometryOnce) {
  model_of("GG");
  // Coordinates: a zigzag in the xy plane.
  for (int a = 1; a <= model_atoms.natm; ++a) {
    model_atoms.x(a) = 1.5f * static_cast<float>(a);
    model_atoms.y(a) = a % 2 == 0 ? 1.0f : 0.0f;
    model_atoms.z(a) = 0.1f * static_cast<float>(a) * static_cast<float>(a);
  }
  parameter_library.angle_count = 0;  // no angle parameters at all
  const std::string log = trv_test::logged([] { r_stereo(false, true, false, false, 1); });
  // One new entry per distinct triple of types; each angle one restraint.
  EXPECT_EQ(trv_test::count_message(log, 607), trv_test::count_message(log, 440));
  EXPECT_GE(trv_test::count_message(log, 440), 1);
  EXPECT_LT(trv_test::count_message(log, 440), model_topology.nang);
  EXPECT_EQ(static_cast<int>(of_group(GRP_ANGLE).size()), model_topology.nang);
  // The first angle made the first entry from its own geometry.
  const std::vector<int> first = rsr_test::atoms_of(of_group(GRP_ANGLE)[0]);
  const float u[3] = {model_atoms.x(first[0]) - model_atoms.x(first[1]), model_atoms.y(first[0]) - model_atoms.y(first[1]),
                      model_atoms.z(first[0]) - model_atoms.z(first[1])};
  const float v[3] = {model_atoms.x(first[2]) - model_atoms.x(first[1]), model_atoms.y(first[2]) - model_atoms.y(first[1]),
                      model_atoms.z(first[2]) - model_atoms.z(first[1])};
  const double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
                        std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  EXPECT_NEAR(rsr_test::params_of(of_group(GRP_ANGLE)[0])[0], std::acos(cosine), 1e-3);
  EXPECT_NEAR(parameter_library.angle_theta0(1), std::acos(cosine) * 57.29578, 0.05);
  EXPECT_FLOAT_EQ(parameter_library.angle_ktheta(1), 60.0f);
  EXPECT_NEAR(rsr_test::params_of(of_group(GRP_ANGLE)[0])[1], 0.54318464 / std::sqrt(60.0), 1e-6);
}

TEST(Stereo, MinimumSelectedAtoms) {
  model_of("AA");
  // Only the first atom selected: a bond qualifies with one selected atom
  // when the minimum is 1, not when it is 2.
  AtomSelectionSets& S = atom_selection_sets;
  for (int a = 1; a <= model_atoms.natm; ++a) S.picatm(a, 1) = a == 1;
  S.nselatm[1] = 1;
  trv_test::logged([] { r_stereo(true, false, false, false, 2); });
  EXPECT_EQ(restraint_set.ncsr, 0);
  trv_test::logged([] { r_stereo(true, false, false, false, 1); });
  int with_first = 0;
  for (int b = 1; b <= model_topology.nbnd; ++b)
    with_first += model_topology.iatb(1, b) == 1 || model_topology.iatb(2, b) == 1;
  EXPECT_EQ(restraint_set.ncsr, with_first);
}

TEST(Secondary, HelixStrandAndSheetCounts) {
  model_of("AAAPAAAAAAAA");
  // Helix over residues 2..5 (four residues): binormal restraints, CA-CA and
  // O-O for separations 2, 3, O-CA for 2, 3, no O-N(i+4).
  trv_test::logged([] { r_alpha(2, 5); });
  EXPECT_EQ(of_group(GRP_PHI_PSI_BINORMAL).size(), 4u);
  EXPECT_EQ(of_group(GRP_HBOND).size(), 0u);
  EXPECT_EQ(of_group(GRP_HELIX_DISTANCE).size(), 3u * (2 + 1));
  // Last below first: message 427 only.
  const int before = restraint_set.ncsr;
  std::string log = trv_test::logged([] { r_alpha(6, 5); });
  EXPECT_EQ(message_numbers(log), std::vector<int>{427});
  EXPECT_EQ(restraint_set.ncsr, before);
  // Strand walked backwards; the proline (residue 4) in the P class.
  const int p_class = static_cast<int>(mainchain_class_maps.letters.find('P')) + 1;
  const int b_class = static_cast<int>(mainchain_class_maps.letters.find('B')) + 1;
  ASSERT_GT(p_class, 0);
  const int first_new = restraint_set.ncsr + 1;
  trv_test::logged([] { r_strand(6, 3); });
  ASSERT_EQ(restraint_set.ncsr - first_new + 1, 4);
  for (int k = first_new; k <= restraint_set.ncsr; ++k) {
    // The phi atoms C(i-1), N(i), CA(i), C(i): the residue is the second atom's.
    const int r = model_atoms.iresatm(rsr_test::atoms_of(k)[1]);
    EXPECT_EQ(r, 6 - (k - first_new));
    const int c = r == 4 ? p_class : b_class;
    EXPECT_FLOAT_EQ(rsr_test::params_of(k)[1], mainchain_class_library.mean(1, c, model_residues.irestyp(r)));
    EXPECT_FLOAT_EQ(rsr_test::params_of(k)[2], mainchain_class_library.mean(2, c, model_residues.irestyp(r)));
  }
}

TEST(Secondary, SheetLadders) {
  model_of("AAAAAAAAAAAAAAAAAAAA");
  struct Case {
    std::string s1, s2;
    int pairing;
    std::vector<std::pair<std::string, int>> want;  // atom name and residue, pairs in order
    float mean;
  };
  const std::vector<Case> cases = {
      {"N:3", "O:10", 4, {{"N", 3}, {"O", 10}, {"O", 3}, {"N", 12}, {"N", 5}, {"O", 12}, {"O", 5}, {"N", 14}}, 2.92f},
      {"N:3", "O:16", -4, {{"N", 3}, {"O", 16}, {"O", 3}, {"N", 16}, {"N", 5}, {"O", 14}, {"O", 5}, {"N", 14}}, 2.91f},
      {"N:3", "O:10", 0, {{"N", 3}, {"O", 10}}, 2.91f},
  };
  for (const Case& c : cases) {
    restraint_set.ncsr = restraint_set.natmcsr = restraint_set.nprmcsr = restraint_set.nselcsr = 0;
    trv_test::logged([&] { r_sheet(c.s1, c.s2, c.pairing); });
    ASSERT_EQ(static_cast<size_t>(restraint_set.ncsr) * 2, c.want.size()) << c.pairing;
    for (int k = 1; k <= restraint_set.ncsr; ++k) {
      const std::vector<int> at = rsr_test::atoms_of(k);
      for (int i = 0; i < 2; ++i) {
        const auto& w = c.want[static_cast<size_t>(2 * (k - 1) + i)];
        EXPECT_EQ(at[static_cast<size_t>(i)], topo_test::atom(w.first, w.second)) << c.pairing << " " << k;
      }
      EXPECT_FLOAT_EQ(rsr_test::params_of(k)[0], c.mean);
      EXPECT_EQ(restraint_set.itcsr(REC_GROUP, k), GRP_HBOND);
    }
  }
  // Unresolved atoms: 432 and nothing; two N atoms: 433 and still a pair.
  restraint_set.ncsr = restraint_set.natmcsr = restraint_set.nprmcsr = restraint_set.nselcsr = 0;
  std::string log = trv_test::logged([] { r_sheet("N:99", "O:3", 2); });
  EXPECT_EQ(message_numbers(log), std::vector<int>{432});
  EXPECT_EQ(restraint_set.ncsr, 0);
  log = trv_test::logged([] { r_sheet("N:3", "N:9", 1); });
  EXPECT_TRUE(trv_test::has_message(log, 433));
  EXPECT_EQ(restraint_set.ncsr, 1);
}

TEST(UserRestraints, PairsAndBadDefinitions) {
  model_of("AAAA");
  AtomSelectionSets& S = atom_selection_sets;
  // Set 2: CA of 1 and 2; set 3: CA of 2 and 4.
  const int ca1 = topo_test::atom("CA", 1), ca2 = topo_test::atom("CA", 2), ca4 = topo_test::atom("CA", 4);
  S.nselatm[2] = 2;
  S.indats(1, 2) = ca1;
  S.indats(2, 2) = ca2;
  S.nselatm[3] = 2;
  S.indats(1, 3) = ca2;
  S.indats(2, 3) = ca4;
  const std::vector<float> def{3, 1, 1, 7.6f, 2, 2, 0, 5.0f, 0.5f};
  std::string log = trv_test::logged([&] { r_user_distance(def, false, 0, 99999); });
  // (1,2), (1,4), (2,4); (2,2) skipped.
  ASSERT_EQ(restraint_set.ncsr, 3);
  EXPECT_EQ(rsr_test::record_of(1), (std::vector<int>{3, 1, 1, 8, 2, 2, 0}));
  EXPECT_EQ(rsr_test::params_of(1), (std::vector<float>{5.0f, 0.5f}));
  EXPECT_EQ(rsr_test::atoms_of(3), (std::vector<int>{ca2, ca4}));
  // Signed span: d = residue of the set-2 atom minus that of the set-3 atom.
  restraint_set.ncsr = restraint_set.natmcsr = restraint_set.nprmcsr = restraint_set.nselcsr = 0;
  trv_test::logged([&] { r_user_distance(def, true, 0, 99999); });
  EXPECT_EQ(restraint_set.ncsr, 0);
  // Bad definitions add nothing.
  for (const std::vector<float>& bad : {std::vector<float>{3, 1, 1, 8, 2, 2, 0, 5.0f},
                                        std::vector<float>{3, 1, 1, 8, 3, 2, 0, 5.0f, 0.5f},
                                        std::vector<float>{3, 1, 1}}) {
    log = trv_test::logged([&] { r_user_distance(bad, false, 0, 99999); });
    EXPECT_EQ(message_numbers(log), (std::vector<int>{399, 436}));
    EXPECT_EQ(restraint_set.ncsr, 0);
  }
}

TEST(MakeRestraints, TypesSelectionAndCounts) {
  model_of("AAAAAAAA");
  MakeRestraintsArgs a;
  a.used.assign(122, 1);
  a.type = "  bond ";
  std::string log = trv_test::logged([&] { make_restraints(a); });
  const int bonds = model_topology.nbnd;
  EXPECT_EQ(restraint_set.ncsr, bonds);
  EXPECT_EQ(restraint_set.nselcsr, bonds);
  EXPECT_EQ(rsr_test::selection().back(), bonds);
  EXPECT_TRUE(trv_test::has_message(log, 929));
  // Add off replaces; an unknown or blank type changes nothing, also with
  // add off; MRFP types derive nothing.
  a.type = "ANGLE";
  trv_test::logged([&] { make_restraints(a); });
  EXPECT_EQ(restraint_set.ncsr, model_topology.nang);
  for (const char* t : {"NO_SUCH", "", "MRFP_BOND"}) {
    a.type = t;
    a.add = std::string(t) == "MRFP_BOND";
    log = trv_test::logged([&] { make_restraints(a); });
    EXPECT_EQ(restraint_set.ncsr, model_topology.nang) << t;
    EXPECT_EQ(restraint_set.nselcsr, model_topology.nang) << t;
    EXPECT_EQ(trv_test::has_message(log, 235), std::string(t) != "MRFP_BOND") << t;
  }
  EXPECT_EQ(restraint_type_index(" phi-psi_binormal "), 9);
  EXPECT_EQ(restraint_type_index("ONE_ATOM"), 30);
  // The prerequisites of stereochemistry are reported, the work goes on.
  a.used.assign(122, 0);
  a.type = "BOND";
  a.add = false;
  log = trv_test::logged([&] { make_restraints(a); });
  EXPECT_EQ(message_numbers(log).size() >= 3, true);
  EXPECT_TRUE(trv_test::has_message(log, 419) && trv_test::has_message(log, 420) && trv_test::has_message(log, 421));
  EXPECT_EQ(restraint_set.ncsr, bonds);
  // ALPHA without two residues: 928, nothing.
  a.type = "ALPHA";
  a.residues = {"1"};
  log = trv_test::logged([&] { make_restraints(a); });
  EXPECT_TRUE(trv_test::has_message(log, 928));
  EXPECT_EQ(restraint_set.ncsr, 0);
}

TEST(Nonbonded, SoftSpheresEqualABruteForceEnumeration) {
  model_of(UBQ);
  ASSERT_GT(coordinates_from(trv_test::pdb_data_file("1ubq.pdb")), 500);
  const int natm = model_atoms.natm;
  // Atoms within three bonds of each other, by a walk over the bond list.
  std::vector<std::vector<int>> nb(static_cast<size_t>(natm) + 1);
  for (int b = 1; b <= model_topology.nbnd; ++b) {
    const int i = model_topology.iatb(1, b), j = model_topology.iatb(2, b);
    nb[static_cast<size_t>(i)].push_back(j);
    nb[static_cast<size_t>(j)].push_back(i);
  }
  auto within3 = [&](int a, int b) {
    std::set<int> front{a}, seen{a};
    for (int step = 0; step < 3; ++step) {
      std::set<int> next;
      for (int x : front)
        for (int y : nb[static_cast<size_t>(x)])
          if (seen.insert(y).second) next.insert(y);
      if (next.count(b)) return true;
      front = next;
    }
    return false;
  };
  const float shell = 4.0f, factor = 0.8f;
  const int lo = 1, hi = 99999;
  std::map<std::pair<int, int>, float> want;
  for (int a = 1; a <= natm; ++a)
    for (int b = a + 1; b <= natm; ++b) {
      if (!placed.count(a) || !placed.count(b)) continue;
      const int d = std::abs(model_atoms.iresatm(a) - model_atoms.iresatm(b));
      if (d < lo || d > hi || !(distance(a, b) < shell) || within3(a, b)) continue;
      const float ra = radii_library.radii(model_atoms.iattyp(a), 1), rb = radii_library.radii(model_atoms.iattyp(b), 1);
      want[{a, b}] = (ra + rb) * factor;
    }
  // Atoms without coordinates sit at the origin, away from the protein.
  for (int a = 1; a <= natm; ++a)
    if (!placed.count(a))
      model_atoms.x(a) = model_atoms.y(a) = model_atoms.z(a) = 1000.0f + 10.0f * static_cast<float>(a);
  NonbondedDerivation d;
  d.sphere = true;
  d.radii_factor = factor;
  d.atom_model = 1;
  d.shell = shell;
  d.span_lo = lo;
  d.span_hi = hi;
  d.intersegment = false;
  const std::string log = trv_test::logged([&] { r_nonb_pair(d); });
  ASSERT_FALSE(want.empty());
  std::map<std::pair<int, int>, float> got;
  for (int k = 1; k <= restraint_set.ncsr; ++k) {
    EXPECT_EQ(rsr_test::record_of(k), (std::vector<int>{1, 1, 1, 5, 2, 2, 0}));
    const std::vector<int> at = rsr_test::atoms_of(k);
    got[{at[0], at[1]}] = rsr_test::params_of(k)[0];
    EXPECT_EQ(rsr_test::params_of(k)[1], 1.0f);
  }
  EXPECT_EQ(got.size(), want.size());
  for (const auto& [pair, mean] : want) {
    const auto it = got.find(pair);
    ASSERT_NE(it, got.end()) << pair.first << " " << pair.second;
    EXPECT_FLOAT_EQ(it->second, mean);
  }
  // The report block with the count.
  EXPECT_NE(log.find("r_nonb_pair____> New soft sphere   restraints : " + fmt_string("(i10)", {It(static_cast<int>(want.size()))})),
            std::string::npos);
  // 1-4 pairs only: every new pair is three bonds apart.
  const int before = restraint_set.ncsr;
  d.only14 = true;
  trv_test::logged([&] { r_nonb_pair(d); });
  ASSERT_GT(restraint_set.ncsr, before);
  for (int k = before + 1; k <= restraint_set.ncsr; ++k) {
    const std::vector<int> at = rsr_test::atoms_of(k);
    EXPECT_TRUE(within3(at[0], at[1]));
  }
}
