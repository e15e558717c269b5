// Atom selection: sphere and sphere-segment sets against an independent
// reading of the file (gemmi and numpy), segments, residue mode, removal,
// scope, loops on a hand-made alignment, pseudo atoms and the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "data/alignment_groups.h"
#include "data/capacities.h"
#include "energy/atom_selection.h"
#include "energy/pick_atoms.h"
#include "shell/strings.h"
#include "test_support.h"

using namespace trv;

namespace {

std::vector<int> set_list(int k) {
  std::vector<int> l;
  for (int q = 1; q <= atom_selection_sets.nselatm[k]; ++q) l.push_back(atom_selection_sets.indats(q, k));
  return l;
}

void read_ubiquitin() {
  coord_test::setup();
  ASSERT_EQ(coord_test::read_model(trv_test::pdb_data_file("1ubq.pdb")), 0);
  select_all_atoms(model_atoms.natm, model_atoms.natm, model_residues.nres, atom_selection_sets);
  for (int k = 2; k <= 3; ++k) atom_selection_sets.nselatm[k] = 0;
}

// Atoms of residues first..last (1-based indices) passing `keep`.
template <class F>
std::vector<int> atoms_where(F keep) {
  std::vector<int> l;
  for (int a = 1; a <= model_atoms.natm; ++a)
    if (keep(a)) l.push_back(a);
  return l;
}

// The oracle: gemmi reads the file, numpy measures (strict < radius,
// inclusive slab); prints the selected serial positions (1-based).
std::vector<int> sphere_oracle(const std::string& code) {
  const std::string script = R"PY(
import sys, gemmi, numpy as np
st = gemmi.read_structure(sys.argv[1]); st.remove_waters(); st.remove_hydrogens()
xyz = []; res = []
for ch in st[0]:
    for r in ch:
        for a in r:
            xyz.append(a.pos.tolist()); res.append((r.seqid.num, a.name))
xyz = np.array(xyz, dtype=np.float32)
)PY" + code + R"PY(
print(" ".join(str(i + 1) for i in sel))
)PY";
  const std::string dir = trv_test::temp_dir("pick_oracle");
  trv_test::write_file(dir + "/o.py", script);
  const std::string out =
      trv_test::run_capture("/usr/bin/python3 " + dir + "/o.py " + trv_test::pdb_data_file("1ubq.pdb"));
  std::vector<int> v;
  std::istringstream is(out);
  for (int a; is >> a;) v.push_back(a);
  return v;
}

}  // namespace

TEST(PickAtoms, SphereAndSphereSegmentEqualAnIndependentReading) {
  if (!trv_test::python_has("gemmi") || !trv_test::python_has("numpy")) GTEST_SKIP() << "gemmi or numpy missing";
  read_ubiquitin();
  SelectionOptions o;
  o.kind = "SPHERE";
  o.status = "INITIALIZE";
  o.scope = "ALL";
  o.central[0] = "23:A";
  o.central[1] = "CA";
  o.radius = 8.0f;
  o.slab[0] = -3.0f, o.slab[1] = 2.5f;
  o.slab[2] = 0.5f;  // centre moved along x
  pick_atoms(6, o, 2);
  const std::vector<int> want = sphere_oracle(R"PY(
c = next(i for i, r in enumerate(res) if r == (23, "CA"))
ctr = xyz[c].astype(np.float64) + np.array([0.5, 0.0, 0.0])
d = np.sqrt(((xyz.astype(np.float64) - ctr) ** 2).sum(axis=1))
z = xyz[:, 2].astype(np.float64)
sel = [i for i in range(len(xyz)) if d[i] < 8.0 and ctr[2] - 3.0 <= z[i] <= ctr[2] + 2.5]
)PY");
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(set_list(2), want);
  // Sphere around every atom of residues 30 to 32.
  o.kind = "SPHERE_SEGMENT";
  o.segment[0] = "30:A", o.segment[1] = "32:A";
  o.radius = 4.0f;
  pick_atoms(6, o, 3);
  const std::vector<int> want2 = sphere_oracle(R"PY(
cen = [i for i, r in enumerate(res) if 30 <= r[0] <= 32]
x64 = xyz.astype(np.float64)
sel = [i for i in range(len(xyz)) if any(np.sqrt(((x64[i] - x64[c]) ** 2).sum()) < 4.0 for c in cen)]
)PY");
  EXPECT_EQ(set_list(3), want2);
  // The residue flags follow the list.
  for (int r = 1; r <= model_residues.nres; ++r) {
    bool any = false;
    for (int a : set_list(3)) any |= model_atoms.iresatm(a) == r;
    EXPECT_EQ(atom_selection_sets.picres(r, 3), any) << r;
  }
}

TEST(PickAtoms, SegmentsFiltersModesAndStatus) {
  read_ubiquitin();
  SelectionOptions o;
  o.status = "INITIALIZE";
  o.scope = "ALL";
  o.segment[0] = "5:A", o.segment[1] = "7:A";
  o.atom_types = "MNCH";
  pick_atoms(6, o, 2);
  const auto mnch = [](int a) {
    const std::string n = std::string(trim(model_atoms.atmnam(a)));
    return n == "N" || n == "CA" || n == "C" || n == "O" || n == "OT1" || n == "OT2";
  };
  const auto in57 = [](int a) { return model_atoms.iresatm(a) >= 5 && model_atoms.iresatm(a) <= 7; };
  EXPECT_EQ(set_list(2), atoms_where([&](int a) { return in57(a) && mnch(a); }));
  // Side chains of the same residues, added to the set (no INITIALIZE).
  o.status = "";
  o.atom_types = "SDCH";
  pick_atoms(6, o, 2);
  EXPECT_EQ(set_list(2), atoms_where(in57));
  // REMOVE the CA atoms; scope = the set itself.
  o.status = "REMOVE";
  o.scope = "";
  o.atom_types = "CA";
  pick_atoms(6, o, 2);
  EXPECT_EQ(set_list(2), atoms_where([&](int a) { return in57(a) && trim(model_atoms.atmnam(a)) != "CA"; }));
  // RESIDUE mode: one matching atom brings its whole residue (of the candidates).
  o.status = "INITIALIZE";
  o.scope = "ALL";
  o.mode = "RESIDUE";
  o.atom_types = "SD";  // only methionine has SD
  o.segment[0] = "FIRST:@", o.segment[1] = "END:";
  pick_atoms(6, o, 3);
  EXPECT_EQ(set_list(3), atoms_where([](int a) { return trim(model_residues.resnam(model_atoms.iresatm(a))) == "MET"; }));
  // An empty set without ALL has no candidates: nothing changes.
  atom_selection_sets.nselatm[2] = 0;
  o.scope = "";
  o.status = "";
  o.mode = "";
  o.atom_types = "ALL";
  pick_atoms(6, o, 2);
  EXPECT_TRUE(set_list(2).empty());
  // INITIALIZE with REMOVE: 580, empty result.
  o.status = "INITIALIZE REMOVE";
  o.scope = "ALL";
  const std::string log = trv_test::logged([&] { pick_atoms(6, o, 2); });
  EXPECT_TRUE(trv_test::has_message(log, 580));
  EXPECT_TRUE(set_list(2).empty());
  // A residue type filter: residues named LYS only.
  o.status = "INITIALIZE";
  o.res_types = "LYS";
  pick_atoms(6, o, 2);
  EXPECT_EQ(set_list(2), atoms_where([](int a) { return trim(model_residues.resnam(model_atoms.iresatm(a))) == "LYS"; }));
}

TEST(PickAtoms, CentralAtomErrorsSelectNothingAndIndexWorks) {
  read_ubiquitin();
  SelectionOptions o;
  o.kind = "SPHERE";
  o.status = "INITIALIZE";
  o.scope = "ALL";
  o.radius = 3.0f;
  o.central[0] = "INDEX";
  o.central[1] = std::to_string(model_atoms.natm);
  pick_atoms(6, o, 2);
  const std::vector<int> last = set_list(2);
  EXPECT_FALSE(last.empty());
  EXPECT_NE(std::find(last.begin(), last.end(), model_atoms.natm), last.end());
  o.central[1] = std::to_string(model_atoms.natm + 1);
  std::string log = trv_test::logged([&] { pick_atoms(6, o, 2); });
  EXPECT_TRUE(trv_test::log_starts_with_message(log.substr(trv_test::message_pos(log, 460)), 460, "selatm", Msg().S(1, "INDEX")));
  EXPECT_TRUE(set_list(2).empty());
  o.central[0] = "23:A";
  o.central[1] = "XX";
  log = trv_test::logged([&] { pick_atoms(6, o, 2); });
  EXPECT_TRUE(trv_test::log_starts_with_message(log.substr(trv_test::message_pos(log, 461)), 461, "selatm", Msg().S(1, "XX")));
  EXPECT_TRUE(set_list(2).empty());
  o.central[0] = "999:Z";
  log = trv_test::logged([&] { pick_atoms(6, o, 2); });
  EXPECT_TRUE(trv_test::has_message(log, 460));
}

TEST(PickAtoms, LoopsOfAHandMadeAlignment) {
  read_ubiquitin();
  // Entries: 1 template, 2 the model.  Positions 1-12; the model's residues
  // 1..10 sit at positions 1, 2, 3, 4, 5, 6, 9, 10, 11, 12 (a deletion between
  // 6 and 9); the template has residues at 1, 2, 5, 6, 7, 8, 9, 10 only.
  cap::MAXSEQ = 3;
  amaxseq(0);
  AlignmentData& A = alignment_data;
  A.naln = 12;
  for (int p = 1; p <= 12; ++p) A.ialn(p, 1) = A.ialn(p, 2) = 0;
  const int model_pos[10] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12};
  for (int r = 1; r <= 10; ++r) A.ialn(model_pos[r - 1], 2) = r;
  int t = 0;
  for (int p : {1, 2, 5, 6, 7, 8, 9, 10}) A.ialn(p, 1) = ++t;
  SelectionOptions o;
  o.status = "INITIALIZE";
  o.scope = "ALL";
  o.segment[0] = "LOOPS";
  o.model_entry = 2;
  o.loop_ext[0] = 0, o.loop_ext[1] = 1;
  o.loop_len[0] = 1, o.loop_len[1] = 9999;
  pick_atoms(6, o, 2);
  // Residues 3-4 unaligned (positions 3, 4); the C-terminal tail 9..nres
  // (positions 11, 12 unaligned, the last one ends at nres); the deletion
  // between residues 6 and 7 with extension 1 flags residues 6-7.
  std::vector<int> res;
  for (int r = 1; r <= model_residues.nres; ++r)
    if (atom_selection_sets.picres(r, 2)) res.push_back(r);
  std::vector<int> want = {3, 4, 6, 7};
  for (int r = 9; r <= model_residues.nres; ++r) want.push_back(r);
  EXPECT_EQ(res, want);
  // A loop length range of 1..2 drops the long tail.
  o.loop_len[1] = 2;
  pick_atoms(6, o, 2);
  res.clear();
  for (int r = 1; r <= model_residues.nres; ++r)
    if (atom_selection_sets.picres(r, 2)) res.push_back(r);
  EXPECT_EQ(res, (std::vector<int>{3, 4, 6, 7}));
  A.naln = 0;
}

TEST(PickAtoms, PseudoAtomsAndTheListing) {
  read_ubiquitin();
  SelectionOptions o;
  o.status = "INITIALIZE";
  o.scope = "ALL";
  o.segment[0] = "3:A", o.segment[1] = "4:A";
  pick_atoms(6, o, 1);
  const int natm = model_atoms.natm;
  // Pseudo atom 1 defined by atoms of residue 1 and 3, pseudo atom 2 by
  // residue 10 atoms only: only the first joins set 1.
  const int ndef[2] = {2, 2}, start[2] = {1, 3};
  const int r3 = model_residues.iatmr1(3), r10 = model_residues.iatmr1(10);
  const int defining[4] = {1, r3, r10, r10 + 1};
  select_pseudo_atoms(natm, 2, ndef, start, defining);
  EXPECT_EQ(atom_selection_sets.nselatm_psd, atom_selection_sets.nselatm[1] + 1);
  EXPECT_EQ(atom_selection_sets.indats(atom_selection_sets.nselatm_psd, 1), natm + 1);
  // The listing: residues 3-4 and 8-9 as two runs.
  o.status = "";
  o.segment[0] = "8:A", o.segment[1] = "9:A";
  pick_atoms(6, o, 1);
  const std::string log = trv_test::logged([&] { dispsel(6, 1); });
  const std::vector<std::string> lines = trv_test::lines_of(log);
  std::vector<std::string> body;
  for (const std::string& l : lines)
    if (!l.empty()) body.push_back(l);
  ASSERT_EQ(body.size(), 4u) << log;
  EXPECT_EQ(body[0], "List of segments of contiguous residues with at least one selected atom: ");
  EXPECT_EQ(body[1], "SEGMENT  RESNUM   AA ---  RESNUM   AA    LEN");
  EXPECT_EQ(body[2], "      1    3 :A ILE  ---    4 :A PHE       2");
  EXPECT_EQ(body[3], "      2    8 :A LEU  ---    9 :A THR       2");
  // An empty set writes only the heads.
  atom_selection_sets.nselatm[2] = 0;
  for (int a = 1; a <= model_atoms.natm; ++a) atom_selection_sets.picatm(a, 2) = false;
  picka2(2);
  const std::string empty = trv_test::logged([&] { dispsel(6, 2); });
  EXPECT_EQ(empty.find("---    "), std::string::npos);
  EXPECT_NE(empty.find("SEGMENT"), std::string::npos);
}
