// Topology generation, interaction lists, internal coordinates and patches.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data/alignment_groups.h"
#include "data/restraint_file_groups.h"
#include "shell/alloc.h"
#include "topology_fixture.h"

using namespace trv;
using namespace topo_test;

namespace {

// A small library: alanine with a peptide bond written C +N, an improper
// naming UNDF, IC items for the edge cases, and a patch (under the name of
// an existing patch type) that adds and deletes atoms and a reversed bond.
const char* const SMALL =
    "RESI ALA 0.0\n"
    "ATOM N NH1 -0.47\nATOM CA CT1 0.07\nATOM CB CT3 -0.27\nATOM C C 0.51\nATOM O O -0.51\n"
    "BOND N CA  CA CB  CA C  C O  C +N\n"
    "IMPR N -C CA UNDF\n"
    "IC -C CA *N CB 1.0 2.0 3.0 4.0 5.0\n"
    "IC N CA C +N 0.0 0.0 140.0 0.0 0.0\n"
    "IC N XX YY ZZ 0.0 0.0 1.0 0.0 0.0\n"
    "PRES GLYP 0.0\n"
    "ATOM CB CT2 0.0\nATOM HX H 0.1\nATOM HY HZZZ 0.2\n"
    "DELE ATOM O\n"
    "DELE BOND CB CA\n"
    "BOND HX CA  HY CA\n"
    "END\n";

std::string small_library() {
  const std::string path = trv_test::temp_dir("topology_small") + "/small.rtf";
  trv_test::write_file(path, SMALL);
  return path;
}

int segment_of_atom(int a) {
  const int r = model_atoms.iresatm(a);
  for (int s = 1; s <= model_segments.nsegm; ++s)
    if (r >= model_segments.first_residue[s] && r <= model_segments.last_residue[s]) return s;
  return 0;
}

}  // namespace

TEST(Generation, TwoChainsGetTheirOwnTerminiAndNoSharedItems) {
  setup();
  generate({"MQIFV", "KTITL"});
  expect_sound();
  ASSERT_EQ(model_segments.nsegm, 2);
  EXPECT_EQ(model_segments.first_residue[2], 6);
  EXPECT_EQ(model_segments.last_residue[2], 10);
  EXPECT_EQ(model_residues.resnum(6), "   6 ");
  EXPECT_EQ(model_residues.chain(6), " ");
  for (const int r : {1, 6}) {
    EXPECT_GT(atom("HT1", r), 0) << r;
    EXPECT_EQ(atom("HN", r), 0) << r;
  }
  // CTER: O gives way to OT1 and OT2 in its place, before nothing else.
  for (const int r : {5, 10}) {
    const std::vector<std::string> names = atoms_of(r);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), (std::vector<std::string>{"C", "OT1", "OT2"}));
  }
  EXPECT_TRUE(has_bond(atom("C", 1), atom("N", 2)));
  EXPECT_FALSE(has_bond(atom("C", 5), atom("N", 6)));
  // Nothing spans the chains.
  for (int kind = TOP_BONDS; kind <= TOP_IMPROPERS; ++kind)
    for (const auto& t : items(kind)) {
      std::set<int> segs;
      for (const int a : t) segs.insert(segment_of_atom(a));
      EXPECT_EQ(segs.size(), 1u) << kind;
    }
  const InternalCoordinateTable& C = internal_coordinate_table;
  for (int k = 1; k <= C.nic; ++k) {
    std::set<int> segs;
    for (const int a : {C.iar(k), C.jar(k), C.kar(k), C.lar(k)})
      if (a > 0) segs.insert(segment_of_atom(a));
    EXPECT_EQ(segs.size(), 1u) << k;
  }
  // New atoms start undefined.
  for (int a = 1; a <= model_atoms.natm; ++a) ASSERT_EQ(model_atoms.x(a), -999.0f) << a;
}

TEST(Generation, AutoAnglesAndDihedralsFollowTheBonds) {
  setup();
  generate({"WCPGHY"});
  expect_sound();
  // Independently: every pair of neighbours of an atom is an angle; every
  // bond with a further neighbour on each side a dihedral.
  std::map<int, std::set<int>> nb;
  for (const auto& b : items(TOP_BONDS)) {
    nb[b[0]].insert(b[1]);
    nb[b[1]].insert(b[0]);
  }
  std::set<std::tuple<int, int, int>> angles;
  for (const auto& [j, s] : nb)
    for (const int i : s)
      for (const int k : s)
        if (i < k) angles.insert({i, j, k});
  std::set<std::tuple<int, int, int>> got;
  for (const auto& a : items(TOP_ANGLES)) got.insert({std::min(a[0], a[2]), a[1], std::max(a[0], a[2])});
  EXPECT_EQ(got, angles);
  EXPECT_EQ(model_topology.nang, static_cast<int>(angles.size()));
  size_t dihedrals = 0;
  for (const auto& b : items(TOP_BONDS))
    for (const int i : nb[b[0]])
      for (const int l : nb[b[1]])
        if (i != b[1] && l != b[0] && i != l) ++dihedrals;
  EXPECT_EQ(model_topology.ndih, static_cast<int>(dihedrals));
  // Impropers come from the library only: PRO's ring keeps HN out.
  EXPECT_GT(model_topology.nimp, 0);
}

TEST(Generation, AngleRuleAndDerivedListsOnHandMadeBonds) {
  setup();
  size_model_arrays(0, 10, 0, 1.0f);
  ASSERT_TRUE(ensure_bond_room(10));  // the bonds below are written by hand
  struct Case {
    std::vector<std::pair<int, int>> bonds;
    std::set<std::tuple<int, int, int>> angles;
    int dihedrals;
  };
  const std::vector<Case> cases = {
      {{{1, 2}, {2, 3}}, {{1, 2, 3}}, 0},
      {{{2, 1}, {3, 2}}, {{1, 2, 3}}, 0},
      {{{1, 2}, {2, 3}, {3, 1}}, {{3, 1, 2}, {1, 2, 3}, {2, 3, 1}}, 0},
      {{{1, 2}, {2, 3}, {3, 4}}, {{1, 2, 3}, {2, 3, 4}}, 1},
  };
  for (const Case& c : cases) {
    model_atoms.natm = 4;
    model_topology.nbnd = 0;
    for (const auto& [i, j] : c.bonds) {
      ++model_topology.nbnd;
      model_topology.iatb(1, model_topology.nbnd) = i;
      model_topology.iatb(2, model_topology.nbnd) = j;
    }
    derive_lists(true, true);
    std::set<std::tuple<int, int, int>> got;
    for (const auto& a : items(TOP_ANGLES)) got.insert({a[0], a[1], a[2]});
    EXPECT_EQ(got, c.angles);
    EXPECT_EQ(model_topology.ndih, c.dihedrals);
  }
  EXPECT_TRUE(unqang(1, 2, 3));
  EXPECT_FALSE(unqang(3, 2, 1));
  EXPECT_FALSE(unqang(1, 2, 1));
  // More than five neighbours: 471, the sixth not stored.
  model_atoms.natm = 7;
  model_topology.nbnd = 6;
  for (int b = 1; b <= 6; ++b) {
    model_topology.iatb(1, b) = 1;
    model_topology.iatb(2, b) = b + 1;
  }
  const std::string log = trv_test::logged([] { mkbnds(); });
  EXPECT_EQ(trv_test::count_message(log, 471), 1);
  EXPECT_EQ(model_atoms.natc(1), 5);
  EXPECT_EQ(model_atoms.natc(7), 1);
}

TEST(Generation, DihedralAndAngleGeneratorsGrowTheirLists) {
  setup();
  generate({"AAAA"}, false);
  const int dihedrals = model_topology.ndih, angles = model_topology.nang;
  ASSERT_GT(dihedrals, 10);
  ASSERT_GT(angles, 10);
  const Array2<int> iatd = model_topology.iatd;
  // Lists of 10 elements: grown as the generators go, nothing lost.
  reallocate(model_topology.iatd, {1, 1}, {4, 10}, true, "test", "iatd");
  reallocate(model_topology.iata, {1, 1}, {3, 10}, true, "test", "iata");
  const std::string log = trv_test::logged([] { derive_lists(true, true); });
  EXPECT_EQ(trv_test::count_message(log, 223), 0);
  EXPECT_EQ(model_topology.ndih, dihedrals);
  EXPECT_EQ(model_topology.nang, angles);
  for (int d = 1; d <= dihedrals; ++d)
    for (int k = 1; k <= 4; ++k) ASSERT_EQ(model_topology.iatd(k, d), iatd(k, d));
}

TEST(Generation, SmallLibraryEdgeCases) {
  setup(small_library(), 3);
  const std::string log = generate({"AAA", "AG"}, false);
  expect_sound();
  // GLY has no entry: it stays, without atoms; a segment of it alone would go.
  EXPECT_EQ(model_residues.nres, 5);
  EXPECT_TRUE(atoms_of(5).empty());
  EXPECT_EQ(model_segments.last_atom[2], atom("O", 4));
  // The improper naming UNDF is dropped silently; C +N of the last residue of
  // each segment is not resolved.
  EXPECT_EQ(model_topology.nimp, 0);
  EXPECT_EQ(model_topology.nbnd, 3 * 4 + 2 + 4);
  // ICs: "-C CA *N CB" kept with I = 0 in each first residue; "N CA C +N"
  // kept with L = 0 in each last one; "N XX YY ZZ" never.
  const InternalCoordinateTable& C = internal_coordinate_table;
  EXPECT_EQ(C.nic, 4 * 2);
  EXPECT_EQ(C.iar(1), 0);
  EXPECT_EQ(C.kar(1), atom("N", 1));
  EXPECT_TRUE(C.tar(1));
  EXPECT_FLOAT_EQ(C.b1ic(1), 1.0f);
  EXPECT_FLOAT_EQ(C.b2ic(1), 5.0f);
  EXPECT_EQ(C.iar(3), atom("C", 1));  // "-C" of residue 2
  EXPECT_EQ(C.lar(6), 0);             // "+N" of residue 3
  EXPECT_EQ(C.iar(7), 0);             // "-C" of residue 4 (the second chain)
  // A segment of residues without atoms is dropped.
  generate({"GG"}, false, true);
  EXPECT_EQ(model_segments.nsegm, 2);
  EXPECT_EQ(model_residues.nres, 5);
  // Append off starts again.
  generate({"A"}, false, false);
  EXPECT_EQ(model_segments.nsegm, 1);
  EXPECT_EQ(model_residues.nres, 1);
  EXPECT_EQ(C.nic, 2);
  expect_sound();
}

TEST(Generation, NoDihedralOfTheTableSpansAChainBreak) {
  setup();
  generate({"MQIFV", "KTITL"});
  const Array3<int>& D = model_residues.idihres;
  // Types: 1 alpha (to the second next residue), 2 phi, 3 psi, 4 omega.
  for (int r = 1; r <= model_residues.nres; ++r)
    for (int t = 1; t <= 9; ++t) {
      if (D(1, t, r) == -999) continue;
      std::set<int> segs;
      for (int k = 1; k <= 4; ++k) segs.insert(segment_of_atom(D(k, t, r)));
      EXPECT_EQ(segs.size(), 1u) << "residue " << r << " type " << t;
    }
  // Across the break nothing; inside each chain everything as before.
  for (const auto& [r, t] : std::vector<std::pair<int, int>>{{4, 1}, {5, 1}, {5, 3}, {5, 4}, {6, 2}, {9, 1}, {10, 3}})
    EXPECT_EQ(D(1, t, r), -999) << "residue " << r << " type " << t;
  for (const auto& [r, t] :
       std::vector<std::pair<int, int>>{{2, 1}, {4, 3}, {4, 4}, {5, 2}, {6, 3}, {6, 4}, {7, 2}, {8, 1}})
    EXPECT_NE(D(1, t, r), -999) << "residue " << r << " type " << t;
  EXPECT_EQ(D(2, 4, 4), atom("C", 4));
  EXPECT_EQ(D(3, 4, 4), atom("N", 5));
}

TEST(DefaultPatches, ShippedLibrariesPatchOnlyTheAminoAcids) {
  for (const char* lib : {"topology_full.lib", "topology_heavy_atoms.lib"}) {
    setup(lib);
    int others = 0;
    for (int t = 1; t <= residue_type_library.type_count; ++t) {
      if (!L.rtf_defined(t) || L.rtf_is_patch(t)) continue;
      const bool amino_acid = t <= 20;
      others += amino_acid ? 0 : 1;
      EXPECT_EQ(L.rtf_first_patch(t) != "NONE", amino_acid) << lib << " " << L.rtf_name(t);
      EXPECT_EQ(L.rtf_last_patch(t) != "NONE", amino_acid) << lib << " " << L.rtf_name(t);
    }
    EXPECT_GE(others, 7) << lib;  // water and six ions
  }
}

TEST(DefaultPatches, SkippedForResiduesWithoutTheMainChainAtomsTheyChange) {
  // A user library whose water and zinc carry no PATC line: the default
  // patches would give the water N and CA, and take its O; the amino acids
  // keep their terminal patches.
  const std::string path = trv_test::temp_dir("default_patches") + "/user.rtf";
  trv_test::write_file(path,
                       "DEFA FIRS NTER LAST CTER\n"
                       "RESI ALA 0.0\nATOM N NH1 -0.47\nATOM CA CT1 0.07\nATOM CB CT3 -0.27\nATOM C C 0.51\n"
                       "ATOM O O -0.51\nBOND N CA  CA CB  CA C  C O  C +N\n"
                       "RESI HOH 0.0\nATOM O OT 0.0\n"
                       "RESI ZN 2.0\nATOM ZN ZN 2.0\n"
                       "PRES NTER 1.0\nATOM N NH3 0.69\nATOM CA CT1 0.31\nATOM HT1 HC 0.0\nBOND HT1 N\n"
                       "PRES CTER -1.0\nATOM C CC 0.34\nATOM OT1 OC -0.67\nATOM OT2 OC -0.67\nDELE ATOM O\n"
                       "BOND C OT1  C OT2\n"
                       "END\n");
  setup(path, 3);
  using Names = std::vector<std::string>;
  const Names ala = {"N", "CA", "CB", "C", "O"};
  const Names ala_first = {"N", "CA", "CB", "C", "O", "HT1"};
  const Names ala_last = {"N", "CA", "CB", "C", "OT1", "OT2"};
  struct Case {
    std::string sequence;
    std::vector<Names> atoms;  // per residue
  };
  const Case cases[] = {
      {"www", {{"O"}, {"O"}, {"O"}}},
      {"w", {{"O"}}},
      {"z", {{"ZN"}}},
      {"zw", {{"ZN"}, {"O"}}},
      {"AAA", {ala_first, ala, ala_last}},
      // Waters, ions and ligands before or after the amino acids of a chain:
      // the patches go to the chain's first and last amino acid.
      {"wAA", {{"O"}, ala_first, ala_last}},
      {"AAz", {ala_first, ala_last, {"ZN"}}},
      {"wAAAzw", {{"O"}, ala_first, ala, ala_last, {"ZN"}, {"O"}}},
  };
  for (const Case& c : cases) {
    generate({c.sequence});
    ASSERT_EQ(model_residues.nres, static_cast<int>(c.atoms.size())) << c.sequence;
    for (int r = 1; r <= model_residues.nres; ++r) {
      Names got = atoms_of(r), want = c.atoms[static_cast<size_t>(r - 1)];
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << c.sequence << " residue " << r;
    }
    expect_sound();
  }
}

TEST(Patch, AddsAndDeletesInAMiddleResidue) {
  setup(small_library(), 3);
  generate({"AAAA"}, false);
  for (int a = 1; a <= model_atoms.natm; ++a) {
    model_atoms.x(a) = static_cast<float>(a);
    model_atoms.biso(a) = 10.0f + static_cast<float>(a);
  }
  // Elements kept by the atoms (and stale ones in the slots past them): each
  // moves with its atom; a new atom keeps none.
  for (int a = 1; a <= std::min(model_atoms.natm + 5, model_atoms.element.ubound()); ++a)
    model_atoms.element(a) = ElementSymbol{{static_cast<char>('A' + a / 26), static_cast<char>('A' + a % 26)}};
  std::map<std::pair<std::string, int>, float> x_before;
  std::map<std::pair<std::string, int>, std::string> element_before;
  for (int r = 1; r <= 4; ++r)
    for (const auto& n : atoms_of(r)) {
      x_before[{n, r}] = model_atoms.x(atom(n, r));
      element_before[{n, r}] = std::string(symbol_text(model_atoms.element(atom(n, r))));
    }
  const int nbnd = model_topology.nbnd;
  const std::string log = trv_test::logged([] {
    const int list[1] = {2};
    patch(list, "GLYP", L, 3);
  });
  expect_sound();
  EXPECT_EQ(atoms_of(2), (std::vector<std::string>{"N", "CA", "CB", "C", "HX", "HY"}));
  EXPECT_EQ(atoms_of(3), (std::vector<std::string>{"N", "CA", "CB", "C", "O"}));
  // Kept atoms keep their values by name; new ones start undefined.
  for (const auto& [key, x] : x_before)
    if (key != std::make_pair(std::string("O"), 2)) {
      EXPECT_EQ(model_atoms.x(atom(key.first, key.second)), x) << key.first << key.second;
    }
  for (const auto& [key, e] : element_before)
    if (key != std::make_pair(std::string("O"), 2)) {
      EXPECT_EQ(symbol_text(model_atoms.element(atom(key.first, key.second))), e) << key.first << key.second;
    }
  EXPECT_EQ(symbol_text(model_atoms.element(atom("HX", 2))), "");
  EXPECT_EQ(symbol_text(model_atoms.element(atom("HY", 2))), "");
  EXPECT_EQ(model_atoms.x(atom("HX", 2)), -999.0f);
  EXPECT_EQ(model_atoms.biso(atom("HX", 2)), 0.0f);
  // The type of CB changed; a type missing from the list keeps index 0 and
  // the radius of UNDF.
  EXPECT_EQ(trim(radii_library.names(model_atoms.iattyp(atom("CB", 2)))), "CT2");
  EXPECT_EQ(model_atoms.iattyp(atom("HY", 2)), 0);
  EXPECT_EQ(model_atoms.radii(atom("HY", 2)), radii_library.radii(undefined_atom_type, 3));
  // Bonds: C-O of residue 2 gone with O, CA-CB deleted by the reversed tuple,
  // HX-CA and HY-CA added.
  EXPECT_EQ(model_topology.nbnd, nbnd - 2 + 2);
  EXPECT_FALSE(has_bond(atom("CA", 2), atom("CB", 2)));
  EXPECT_TRUE(has_bond(atom("CA", 3), atom("CB", 3)));
  EXPECT_TRUE(has_bond(atom("HX", 2), atom("CA", 2)));
  EXPECT_TRUE(has_bond(atom("C", 2), atom("N", 3)));
  // A patch on the last residue that deletes nothing moves no atom.
}

TEST(Patch, UnknownPatchChangesNothing) {
  setup(small_library(), 3);
  generate({"AAA"}, false);
  const int natm = model_atoms.natm, nbnd = model_topology.nbnd;
  const std::string log = trv_test::logged([] {
    const int list[1] = {2};
    patch(list, "NOPE", L, 3);
  });
  EXPECT_TRUE(trv_test::has_message(log, 482));
  EXPECT_EQ(model_atoms.natm, natm);
  EXPECT_EQ(model_topology.nbnd, nbnd);
}

TEST(Patch, DisulfidePairsAreRecordedOnce) {
  setup();
  generate({"ACAAAAAAAAACA"});
  const int natm = model_atoms.natm;
  std::string log = trv_test::logged([] {
    const int list[2] = {12, 2};
    patch(list, "DISU", L, 1);
  });
  expect_sound();
  ASSERT_EQ(disulfide_list.nssb, 1);
  EXPECT_EQ(disulfide_list.pair[1][0], 2);
  EXPECT_EQ(disulfide_list.pair[1][1], 12);
  EXPECT_TRUE(has_bond(atom("SG", 2), atom("SG", 12)));
  EXPECT_EQ(atom("HG1", 2), 0);
  EXPECT_EQ(atom("HG1", 12), 0);
  EXPECT_EQ(model_atoms.natm, natm - 2);
  log = trv_test::logged([] {
    const int list[2] = {2, 12};
    patch(list, "DISU", L, 1);
  });
  EXPECT_TRUE(trv_test::has_message(log, 481));
  EXPECT_EQ(disulfide_list.nssb, 1);
  // A full list refuses the patch.
  disulfide_list.nssb = MAXSSB;
  const int nbnd = model_topology.nbnd;
  log = trv_test::logged([] {
    const int list[2] = {1, 3};
    patch(list, "DISU", L, 1);
  });
  EXPECT_TRUE(trv_test::has_message(log, 223));
  EXPECT_EQ(model_topology.nbnd, nbnd);
  EXPECT_EQ(disulfide_list.nssb, MAXSSB);
}

TEST(Patch, RenumberingMovesSelectionsAndRestraints) {
  setup(small_library(), 3);
  generate({"AAA"}, false);
  const int o2 = atom("O", 2), ca3 = atom("CA", 3), n3 = atom("N", 3);
  // Restraint 1 on O of residue 2 (deleted by the patch), 2 on N-CA of
  // residue 3, 3 on CA of residue 3 (not selected); parameters 10+k, 20+k.
  size_restraint_arrays(0, 10);
  RestraintSet& Q = restraint_set;
  const std::vector<std::vector<int>> atoms{{o2}, {n3, ca3}, {ca3}};
  Q.ncsr = Q.natmcsr = Q.nprmcsr = 0;
  for (const std::vector<int>& r : atoms) {
    const int k = ++Q.ncsr;
    Q.itcsr(1, k) = k;
    Q.itcsr(5, k) = static_cast<int>(r.size());
    Q.itcsr(6, k) = 2;
    Q.iatm(k) = Q.natmcsr + 1;
    Q.ipcsr(k) = Q.nprmcsr + 1;
    for (int a : r) Q.indatm(++Q.natmcsr) = a;
    Q.pcsr(++Q.nprmcsr) = 10.0f + static_cast<float>(k);
    Q.pcsr(++Q.nprmcsr) = 20.0f + static_cast<float>(k);
  }
  Q.nselcsr = 2;
  Q.indcsr(1) = 2;
  Q.indcsr(2) = 1;
  trv_test::logged([] {
    const int list[1] = {2};
    patch(list, "GLYP", L, 3);
  });
  // The restraint on the deleted atom left the set and the selection; the
  // others moved up with their atoms (renumbered), parameters and records.
  ASSERT_EQ(Q.ncsr, 2);
  EXPECT_EQ(Q.natmcsr, 3);
  EXPECT_EQ(Q.nprmcsr, 4);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(Q.itcsr(1, k), k + 1);
    EXPECT_EQ(Q.pcsr(Q.ipcsr(k)), 11.0f + static_cast<float>(k));
    EXPECT_EQ(Q.pcsr(Q.ipcsr(k) + 1), 21.0f + static_cast<float>(k));
  }
  EXPECT_EQ(Q.indatm(Q.iatm(1)), atom("N", 3));
  EXPECT_EQ(Q.indatm(Q.iatm(1) + 1), atom("CA", 3));
  EXPECT_EQ(Q.indatm(Q.iatm(2)), atom("CA", 3));
  for (int i = 1; i <= Q.natmcsr; ++i) EXPECT_GE(Q.indatm(i), 1);
  EXPECT_EQ(Q.nselcsr, 1);
  EXPECT_EQ(Q.indcsr(1), 1);
}

TEST(Patch, PseudoAtomThatLostADefiningAtomIsRemoved) {
  setup(small_library(), 3);
  generate({"AAA"}, false);
  const int natm = model_atoms.natm;
  const int o2 = atom("O", 2), c2 = atom("C", 2), n3 = atom("N", 3), ca3 = atom("CA", 3);
  // Pseudo atom 1: centre of C and O of residue 2 (O is deleted by the
  // patch); 2: centre of N and CA of residue 3.  One restraint on each.
  PseudoAtomList& P = pseudo_atom_list;
  P = PseudoAtomList{};
  P.npsd = 2;
  P.nindpsd = 4;
  P.natm_with_pseudo = natm + 2;
  const int defining[4] = {c2, o2, n3, ca3};
  for (int k = 1; k <= 2; ++k) {
    P.ipsdtyp[static_cast<size_t>(k)] = 1;
    P.npsdatm[static_cast<size_t>(k)] = 2;
    P.ipsdatm[static_cast<size_t>(k)] = 2 * k - 1;
    P.ipsdnum[static_cast<size_t>(k)] = 900 + k;
  }
  for (int i = 1; i <= 4; ++i) P.indpsd[static_cast<size_t>(i)] = defining[i - 1];
  size_restraint_arrays(0, 10);
  RestraintSet& Q = restraint_set;
  Q.ncsr = Q.natmcsr = Q.nprmcsr = 0;
  for (int k = 1; k <= 2; ++k) {
    Q.itcsr(5, k) = 2;
    Q.itcsr(6, k) = 0;
    Q.iatm(k) = Q.natmcsr + 1;
    Q.ipcsr(k) = 1;
    Q.indatm(++Q.natmcsr) = ca3;
    Q.indatm(++Q.natmcsr) = natm + k;
    Q.indcsr(k) = k;
  }
  Q.ncsr = Q.nselcsr = 2;
  trv_test::logged([] {
    const int list[1] = {2};
    patch(list, "GLYP", L, 3);
  });
  const int now = model_atoms.natm;
  ASSERT_EQ(P.npsd, 1);
  EXPECT_EQ(P.natm_with_pseudo, now + 1);
  EXPECT_EQ(P.ipsdnum[1], 902);
  EXPECT_EQ(P.indpsd[static_cast<size_t>(P.ipsdatm[1])], atom("N", 3));
  EXPECT_EQ(P.indpsd[static_cast<size_t>(P.ipsdatm[1]) + 1], atom("CA", 3));
  // The restraint on the removed pseudo atom went; the other one now names
  // the pseudo atom behind the new atoms.
  ASSERT_EQ(Q.ncsr, 1);
  EXPECT_EQ(Q.indatm(Q.iatm(1)), atom("CA", 3));
  EXPECT_EQ(Q.indatm(Q.iatm(1) + 1), now + 1);
  EXPECT_EQ(Q.nselcsr, 1);
  P = PseudoAtomList{};
}

TEST(Patch, NewindRange) {
  trv_test::fresh_status(99);
  const std::vector<int> map = {0, 3, 0, 1};
  EXPECT_EQ(newind(0, map, 3), 0);
  EXPECT_EQ(newind(1, map, 3), 3);
  EXPECT_EQ(newind(2, map, 3), 0);
  const std::string log = trv_test::logged([&] { EXPECT_EQ(newind(4, map, 3), 0); });
  EXPECT_TRUE(trv_test::has_message(log, 247));
}

TEST(BlockResidue, UnionOfTemplateAtomNames) {
  setup();
  // Two templates and the model: position 1 aligns template residues with
  // the model's block residue; position 2 has gaps in both templates.
  size_model_arrays(0, 10, 0, 1.0f);
  size_alignment_arrays(0, 3);
  AlignmentData& D = alignment_data;
  use_structure_data(0);
  AlignedStructures& S = aligned_structures;
  D.naln = 2;
  D.nresn(1) = 1;
  D.nresn(2) = 1;
  D.nresn(3) = 2;
  D.ialn(1, 1) = 1;
  D.ialn(1, 2) = 1;
  D.ialn(1, 3) = 1;
  D.ialn(2, 3) = 2;
  D.invaln(1, 3) = 1;
  D.invaln(2, 3) = 2;
  const std::vector<std::vector<std::string>> names = {{"N", "CA", "C", "O", "CB"}, {"N", "CA", "CG"}};
  for (int t = 1; t <= 2; ++t) {
    S.accepts(t) = true;
    S.natmn(t) = static_cast<int>(names[static_cast<size_t>(t - 1)].size());
    S.iatmr1n(1, t) = 1;
    for (int a = 1; a <= S.natmn(t); ++a) S.atmnamn(a, t) = fixed_len(names[static_cast<size_t>(t - 1)][static_cast<size_t>(a - 1)], 4);
  }
  model_atoms.natm = 0;
  model_residues.nres = 2;
  model_residues.resnam(1) = "BLK ";
  model_residues.iatmr1(1) = 1;
  const std::vector<int> templates = {1, 2};
  std::string log = trv_test::logged([&] { addatms2(1, 1, 3, templates, 1); });
  EXPECT_EQ(model_atoms.natm, 6);
  std::vector<std::string> got;
  for (int a = 1; a <= model_atoms.natm; ++a) {
    got.emplace_back(strip(model_atoms.atmnam(a)));
    EXPECT_EQ(model_atoms.iattyp(a), undefined_atom_type);
    EXPECT_EQ(model_atoms.charge(a), 0.0f);
    EXPECT_EQ(model_atoms.iresatm(a), 1);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"N", "CA", "C", "O", "CB", "CG"}));
  // A template whose structure is not loaded is passed over.
  model_atoms.natm = 0;
  S.accepts(1) = false;
  log = trv_test::logged([&] { addatms2(1, 1, 3, templates, 1); });
  EXPECT_EQ(model_atoms.natm, 3);
  // All gaps: 646 and no atoms.
  model_residues.iatmr1(2) = model_atoms.natm + 1;
  log = trv_test::logged([&] { addatms2(2, 2, 3, templates, 1); });
  EXPECT_TRUE(trv_test::has_message(log, 646));
  EXPECT_EQ(model_atoms.natm, 3);
}

// A block residue's atom keeps its template atom's element: the one the
// template file gives or, where it gives none, the one its name and the
// template's residue name tell (a CA of residue CA is a calcium); never the
// one its name tells in the model's residue BLK (carbon, hydrogen).
TEST(BlockResidue, AtomsKeepTheirTemplateElement) {
  setup();
  struct Case {
    const char *name, *residue, *element;  // the template's atom and residue names, its element
    const char* kept;                      // the model atom's element
  } cases[] = {
      {"CA", "CA  ", "CA", "CA"}, {"CD", "LIG ", "CD", "CD"}, {"HG", "XYZ ", "HG", "HG"},
      {"CA", "CA  ", "  ", "CA"}, {"CD", "CD  ", "  ", "CD"}, {"CA", "LIG ", "  ", "C "},
      {"O1", "SO4 ", "O ", "O "},
  };
  size_model_arrays(0, 10, 0, 1.0f);
  size_alignment_arrays(0, 2);
  AlignmentData& D = alignment_data;
  use_structure_data(0);
  AlignedStructures& S = aligned_structures;
  for (const Case& c : cases) {
    D.naln = 1;
    D.nresn(1) = 1;
    D.nresn(2) = 1;
    D.ialn(1, 1) = 1;
    D.ialn(1, 2) = 1;
    D.invaln(1, 2) = 1;
    S.accepts(1) = true;
    S.natmn(1) = 1;
    S.iatmr1n(1, 1) = 1;
    S.atmnamn(1, 1) = fixed_len(c.name, 4);
    S.resnamn(1, 1) = c.residue;
    S.elementn(1, 1) = element_symbol(c.element);
    model_atoms.natm = 0;
    model_residues.nres = 1;
    model_residues.resnam(1) = "BLK ";
    model_residues.iatmr1(1) = 1;
    const std::vector<int> templates = {1};
    trv_test::logged([&] { addatms2(1, 1, 2, templates, 1); });
    ASSERT_EQ(model_atoms.natm, 1) << c.name << " in " << c.residue;
    EXPECT_EQ(symbol_text(model_atoms.element(1)), strip(c.kept))
        << c.name << " in " << c.residue << " '" << c.element << "'";
  }
}

namespace {

// The residue each letter of a target sequence is built as, by its 4-character
// name ("" when it cannot be built).
std::string built_as(char letter) {
  const int t = model_residue_type(letter, L);
  return t == 0 ? "" : std::string(trim(restyp_name4(t)));
}

}  // namespace

TEST(TargetLetters, BuiltAsTheirStandardResidueOrNot) {
  setup("topology_heavy_atoms.lib");
  struct Case {
    char letter;
    const char* built;
  };
  const Case cases[] = {{'A', "ALA"},
                        {'W', "TRP"},
                        {'K', "LYS"},
                        // Ambiguity and rare codes: the standard residue they stand for.
                        {'X', "ALA"},
                        {'B', "ASN"},
                        {'Z', "GLN"},
                        {'U', "CYS"},
                        {'O', "LYS"},
                        {'J', "LEU"},
                        // A lower-case letter that names no type: its upper-case residue.
                        {'g', "GLY"},
                        // A lower-case letter that names a hetero group is that group, wherever it stands.
                        {'w', "HOH"},
                        {'k', "K"},
                        {'z', "ZN"},
                        {'c', "CA"},
                        {'m', "MG"},
                        {'n', "NA"},
                        {'l', "CL"},
                        // The block residue takes its atoms from the templates.
                        {'.', "BLK"},
                        // Hetero groups without a topology (heme, glycerol, copper, cobalt,
                        // manganese, FMN) are not read as the upper-case residue.
                        {'h', ""},
                        {'x', ""},
                        {'u', ""},
                        {'o', ""},
                        {'j', ""},
                        {'b', ""},
                        // Nothing to build: a digit, '*', a blank, the gap, a patch code.
                        {'7', ""},
                        {'*', ""},
                        {' ', ""},
                        {'-', ""},
                        {'~', ""},
                        {'#', ""}};
  for (const Case& c : cases) EXPECT_EQ(built_as(c.letter), c.built) << "letter '" << c.letter << "'";
}

TEST(TargetLetters, OnlyWhatHasNoTopologyIsMapped) {
  // A library with the unknown residue and alanine but no asparagine: X is
  // built as UNK itself, B (Asn) cannot be built.
  const std::string path = trv_test::temp_dir("target_letters") + "/unk.rtf";
  trv_test::write_file(path,
                       "RESI ALA 0.0\nATOM N NH1 -0.47\nATOM CA CT1 0.07\nATOM C C 0.51\nATOM O O -0.51\n"
                       "BOND N CA  CA C  C O\n"
                       "RESI UNK 0.0\nATOM N NH1 -0.47\nATOM CA CT1 0.07\nATOM C C 0.51\nATOM O O -0.51\n"
                       "BOND N CA  CA C  C O\nEND\n");
  setup(path);
  EXPECT_EQ(built_as('X'), "UNK");
  EXPECT_EQ(built_as('x'), "");  // glycerol, not the unknown residue
  EXPECT_EQ(built_as('A'), "ALA");
  EXPECT_EQ(built_as('B'), "");
  EXPECT_EQ(built_as('N'), "");
}

namespace {

// Generates the model of the last entry of an alignment held in memory, the
// rows written position by position ('-' a gap): `other` the template's row
// (none when empty), `model` the model's.  Each letter has its residue type;
// the template is a structure entry unless `sequence`, but no atom file is
// read.  The log; the model is emptied first.
std::string generate_opposite(const std::string& other, const std::string& model, bool sequence = false) {
  const int entries = other.empty() ? 1 : 2;
  // The model's arrays first: their residue capacity sizes the alignment's.
  size_model_arrays(0, static_cast<int>(model.size()) + 10, 0, 1.0f);
  size_alignment_arrays(0, entries);
  AlignmentData& D = alignment_data;
  D.naln = static_cast<int>(model.size());
  const std::vector<std::string> rows =
      other.empty() ? std::vector<std::string>{model} : std::vector<std::string>{other, model};
  for (int e = 1; e <= entries; ++e) {
    int n = 0;
    for (int p = 1; p <= D.naln; ++p) {
      const char c = rows[static_cast<size_t>(e - 1)][static_cast<size_t>(p - 1)];
      D.ialn(p, e) = 0;
      if (c == '-') continue;
      D.ialn(p, e) = ++n;
      D.invaln(n, e) = p;
      D.ccaln(n, e) = c;
      D.irestypn(n, e) = restyp_from_code(c);
    }
    D.nresn(e) = n;
    D.nsegmn(e) = 1;
    D.iress1n(1, e) = 1;
    D.iress2n(1, e) = n;
    D.prottyp(e) = e < entries && !sequence ? "structureX" : "sequence";
  }
  model_residues.nres = model_atoms.natm = 0;
  static const std::vector<std::string> codes = {"tpl", "model"};
  GenerationRequest req;
  req.model_code = "model";
  req.codes = std::span<const std::string>(codes).last(static_cast<size_t>(entries));
  return trv_test::logged([&] { gener(req, L); });
}

}  // namespace

TEST(TargetLetters, OnlyWhatATemplateHoldsOppositeIsBuilt) {
  setup("topology_heavy_atoms.lib");
  struct Case {
    const char* other;
    const char* model;
    int message;  // 0: the model is built
  };
  const Case cases[] = {
      // An ion or water takes its place from the same group of a template.
      {"AGw", "AGw", 0},
      {"AGwz", "AGwz", 0},
      // ... and none from a gap: a lower-case insertion between amino acids
      // is no protein either.
      {"AG-", "AGz", 840},
      {"-AG", "kAG", 840},
      {"AG---GA", "AGkmlGA", 840},
      // ... nor from another ion, or a water.
      {"AGw", "AGz", 841},
      {"AGz", "AGm", 841},
      {"AGz", "AGw", 841},
      // An amino acid opposite a water, an ion or a ligand.
      {"AGw", "AGG", 842},
      {"AGz", "AGX", 842},
      {"AGs", "AGg", 842},
      // An amino acid opposite an amino acid, an ambiguity code or a gap.
      {"AGA", "AGG", 0},
      {"AGB", "AGX", 0},
      {"AG-", "AGG", 0},
      // A hetero-group letter opposite an amino acid.
      {"AGK", "AGk", 834},
  };
  for (const Case& c : cases) {
    const std::string log = generate_opposite(c.other, c.model);
    const std::string what = std::string(c.other) + " / " + c.model;
    for (const int m : {834, 840, 841, 842})
      EXPECT_EQ(trv_test::has_message(log, m), m == c.message) << what << ": message " << m << "\n" << log;
    EXPECT_EQ(model_residues.nres, c.message == 0 ? static_cast<int>(std::string(c.model).size()) : 0) << what << "\n"
                                                                                                       << log;
  }
  // With no other entry in the alignment, or a sequence that gives no atom,
  // there is no template to ask: the sequence alone is built.
  for (const char* other : {"", "AGw"}) {
    const std::string log = generate_opposite(other, "AGz", true);
    EXPECT_FALSE(trv_test::has_message(log, 840) || trv_test::has_message(log, 841)) << other << "\n" << log;
    EXPECT_EQ(model_residues.nres, 3) << other;
  }
}
