#include <gtest/gtest.h>

#include <climits>

#include "data/allocators.h"
#include "data/groups.h"
#include "data_fixture.h"
#include "top/top_vars.h"

using namespace trv;
using data_test::fresh_store;

namespace {

struct Caps {
  int maxres, maximp, maxatm, nbuckets, maxentry, maxdih, maxlic, maxang, maxbnd;
};
Caps current() {
  return {cap::MAXRES, cap::MAXIMP, cap::MAXATM, cap::NBUCKETS, cap::MAXENTRY,
          cap::MAXDIH, cap::MAXLIC, cap::MAXANG, cap::MAXBND};
}
void expect_caps(const Caps& c, const Caps& e) {
  EXPECT_EQ(c.maxres, e.maxres);
  EXPECT_EQ(c.maximp, e.maximp);
  EXPECT_EQ(c.maxatm, e.maxatm);
  EXPECT_EQ(c.nbuckets, e.nbuckets);
  EXPECT_EQ(c.maxentry, e.maxentry);
  EXPECT_EQ(c.maxdih, e.maxdih);
  EXPECT_EQ(c.maxlic, e.maxlic);
  EXPECT_EQ(c.maxang, e.maxang);
  EXPECT_EQ(c.maxbnd, e.maxbnd);
}

}  // namespace

TEST(Allocators, FirstAllocationGivesCapacityOneAndTheFixedExtents) {
  fresh_store();
  EXPECT_EQ(model_atoms.x.extent(), 1);
  EXPECT_EQ(restraint_set.itcsr.extent(1), 7);
  EXPECT_EQ(restraint_set.itcsr.extent(2), 1);
  EXPECT_EQ(model_residues.idihres.extent(1), 4);
  EXPECT_EQ(model_residues.idihres.extent(2), 9);
  EXPECT_EQ(model_residues.idihres.extent(3), 1);
  EXPECT_EQ(aligned_structures.ineigh.extent(1), 50);
  EXPECT_EQ(aligned_structures.memrange.extent(1), 2);
  EXPECT_EQ(aligned_structures.memrange.extent(2), 6);
  EXPECT_EQ(alignment_data.gapdst.lbound(1), 0);
  EXPECT_EQ(alignment_data.gapdst.ubound(2), 2);
  EXPECT_EQ(symmetry_definitions.iatsym1.extent(), symmetry_definitions.wghsym.extent());
  EXPECT_EQ(cap::MAXENTRY, 4);
  EXPECT_EQ(alignment_data.atmfull(1).size(), 256u);
  EXPECT_EQ(alignment_data.caln(1, 1), '-');
  EXPECT_EQ(alignment_data.ccaln(1, 1), ' ');
  EXPECT_EQ(aligned_structures.memrange(2, 6, 1), "12@  ");
  EXPECT_EQ(aligned_structures.mematmfull(1, 1).substr(0, 4), "56@ ");
  // The profile is not part of the first allocation.
  EXPECT_FALSE(search_profile.profile.allocated);
  EXPECT_EQ(trv_test::error_status(), 0);
}

TEST(Allocators, SizeModelArraysFromStartUp) {
  fresh_store(3);
  size_model_arrays(0, 100, 0, 1.0f);
  // Residues as asked; atoms what the models hold plus room for the pseudo
  // atoms; the topology, hash and internal coordinates wait for their fillers.
  const Caps want{100, 1, 200, 1, 4, 1, 1, 1, 1};
  expect_caps(current(), want);
  EXPECT_EQ(model_atoms.x.extent(), 200);
  EXPECT_EQ(model_residues.iatmr1.extent(), 100);
  EXPECT_EQ(alignment_data.ialn.extent(1), 100);
  EXPECT_EQ(exclusion_hash.ientry.extent(), 4);
  EXPECT_EQ(model_topology.iatb.extent(2), 1);
  EXPECT_EQ(cap::MPAIRS, 1);
  // The entries' structure data are not in use: extent 1 everywhere.
  EXPECT_FALSE(structure_data_in_use());
  EXPECT_EQ(aligned_structures.ineigh.extent(2), 1);
  EXPECT_EQ(aligned_structures.xn.extent(1), 1);
  EXPECT_EQ(aligned_structures.xn.extent(2), 1);
  EXPECT_EQ(cap::MAXATMN, 1);

  // A second identical call changes nothing: contents stay, no report.
  model_atoms.x(7) = 3.5f;
  alignment_data.ialn(50, 1) = 9;
  trv_test::capture_log();
  ivar(var::OUTPUT_CONTROL, 5) = 2;
  size_model_arrays(2, 100, 0, 1.0f);
  EXPECT_EQ(trv_test::take_log(), "");
  expect_caps(current(), want);
  EXPECT_EQ(model_atoms.x(7), 3.5f);
  EXPECT_EQ(alignment_data.ialn(50, 1), 9);
  // A change of the atom capacity writes one memory report.
  trv_test::capture_log();
  size_model_arrays(2, 100, 5000, 1.0f);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(cap::MAXATM, 5000);
  EXPECT_NE(log.find("amaxbnd"), std::string::npos) << log;
}

TEST(Allocators, SizeModelArraysShrinksResiduesButNeverAtoms) {
  fresh_store(3);
  model_residues.nres = 300;
  size_model_arrays(0, 0, 0, 1.4f);  // round(300 x 1.4) + 60
  EXPECT_EQ(cap::MAXRES, 480);
  EXPECT_EQ(cap::MAXATM, 200);        // no atoms yet: the pseudo-atom room
  model_residues.nres = 10;
  size_model_arrays(0, 0, 0, 1.0f);
  EXPECT_EQ(cap::MAXRES, 70);
  EXPECT_EQ(model_residues.irestyp.extent(), 70);
  // The atom count plus 200 is a floor of the atom capacity, the capacity
  // before another.
  model_atoms.natm = 9000;
  size_model_arrays(0, 0, 0, 1.0f);
  EXPECT_EQ(cap::MAXATM, 9200);
  model_atoms.natm = 10;
  size_model_arrays(0, 0, 0, 1.0f);
  EXPECT_EQ(cap::MAXATM, 9200);
  // The second model counts as well.
  second_model_atoms.natm = 12000;
  size_model_arrays(0, 0, 0, 1.0f);
  EXPECT_EQ(cap::MAXATM, 12200);
  EXPECT_EQ(second_model_atoms.x.extent(), 12200);
  second_model_atoms.natm = 0;
  model_atoms.natm = 0;
  // Halves of the single-precision product round away from zero.
  model_residues.nres = 5;
  size_model_arrays(0, 0, 0, 1.5f);  // 7.5 -> 8
  EXPECT_EQ(cap::MAXRES, 68);
}

TEST(Allocators, GrowthRoutinesKeepContentsAndGrowByHalfAgain) {
  fresh_store(3);
  size_model_arrays(0, 10, 0, 1.0f);
  ASSERT_EQ(cap::MAXATM, 200);
  for (int i = 1; i <= 200; ++i) model_atoms.x(i) = static_cast<float>(i);
  EXPECT_TRUE(ensure_model_atoms(150));  // fits: nothing changes
  EXPECT_EQ(cap::MAXATM, 200);
  EXPECT_TRUE(ensure_model_atoms(201));
  EXPECT_EQ(cap::MAXATM, 300);
  EXPECT_EQ(model_atoms.x.extent(), 300);
  EXPECT_EQ(model_atoms.iatc.extent(2), 300);
  EXPECT_EQ(second_model_atoms.x.extent(), 300);
  EXPECT_EQ(atom_selection_sets.picatm.extent(1), 300);
  EXPECT_TRUE(ensure_model_atoms(1000));  // more than half again: the need
  EXPECT_EQ(cap::MAXATM, 1000);
  for (int i = 1; i <= 200; ++i) ASSERT_EQ(model_atoms.x(i), static_cast<float>(i));
  EXPECT_FALSE(ensure_model_atoms(INT_MAX));
  EXPECT_EQ(cap::MAXATM, 1000);

  model_residues.iatmr1(10) = 77;
  EXPECT_TRUE(ensure_model_residues(100));
  EXPECT_EQ(cap::MAXRES, 100);
  EXPECT_EQ(model_residues.iatmr1(10), 77);
  EXPECT_EQ(alignment_data.caln(100, 1), '-');

  // Topology lists: the rule of the capacity first, then half again.
  struct List {
    bool (*grow)(int);
    const int* capacity;
    int rule;
  } lists[] = {{ensure_bond_room, &cap::MAXBND, 1000},
               {ensure_angle_room, &cap::MAXANG, 2000},
               {ensure_dihedral_room, &cap::MAXDIH, 3000},
               {ensure_improper_room, &cap::MAXIMP, 500},
               {ensure_ic_room, &cap::MAXLIC, 4000}};
  for (const List& l : lists) {
    EXPECT_EQ(*l.capacity, 1);
    EXPECT_TRUE(l.grow(1));
    EXPECT_EQ(*l.capacity, 1);  // room for one item from the start
    EXPECT_TRUE(l.grow(2));
    EXPECT_EQ(*l.capacity, l.rule);
    EXPECT_TRUE(l.grow(l.rule + 1));
    EXPECT_EQ(*l.capacity, l.rule + l.rule / 2);
  }
  EXPECT_EQ(model_topology.iatd.extent(2), 4500);
  EXPECT_EQ(internal_coordinate_table.tar.extent(), 6000);

  size_exclusion_hash();
  EXPECT_EQ(cap::NBUCKETS, 8000);
  EXPECT_EQ(cap::MAXENTRY, 32000);
  EXPECT_EQ(exclusion_hash.jentry.extent(), 32000);
  EXPECT_EQ(trv_test::error_status(), 0);
}

TEST(Allocators, StructureDataAreSizedFromTheirFirstUse) {
  fresh_store(3);
  size_alignment_arrays(0, 4);
  size_model_arrays(0, 50, 0, 1.0f);
  ASSERT_FALSE(structure_data_in_use());
  EXPECT_EQ(aligned_structures.acc.extent(1), 1);
  EXPECT_EQ(aligned_structures.natmn.extent(), 4);  // per-entry arrays are always sized
  use_structure_data(0);
  EXPECT_TRUE(structure_data_in_use());
  // Atoms by the atom-model rule for the residue capacity (12 x 60, the
  // rounded term).
  ASSERT_EQ(cap::MAXRES, 60);
  EXPECT_EQ(cap::MAXATMN, 720);
  EXPECT_EQ(aligned_structures.xn.extent(1), 720);
  EXPECT_EQ(aligned_structures.xn.extent(2), 4);
  EXPECT_EQ(aligned_structures.indats2n.extent(2), 720);
  EXPECT_EQ(aligned_structures.ineigh.extent(2), 60);
  EXPECT_EQ(aligned_structures.dih.extent(3), 4);
  aligned_structures.xn(600, 4) = 2.5f;
  aligned_structures.acc(50, 3) = 1.5f;
  // From then on they follow the residue and entry capacities.
  size_model_arrays(0, 200, 0, 1.0f);
  EXPECT_EQ(cap::MAXATMN, 2400);
  EXPECT_EQ(aligned_structures.atmnamn.extent(1), 2400);
  EXPECT_EQ(aligned_structures.curvn.extent(1), 200);
  size_alignment_arrays(0, 6);
  EXPECT_EQ(aligned_structures.bison.extent(2), 6);
  EXPECT_EQ(aligned_structures.xn(600, 4), 2.5f);
  EXPECT_EQ(aligned_structures.acc(50, 3), 1.5f);
  // At least the model's atom capacity.
  ensure_model_atoms(5000);
  EXPECT_GE(cap::MAXATMN, cap::MAXATM);
  EXPECT_EQ(aligned_structures.yn.extent(1), cap::MAXATMN);
}

TEST(Allocators, CapacitiesAreClampedNotWrapped) {
  fresh_store(1);
  // 20 x INT_MAX residues would wrap 32-bit arithmetic to a small or negative size.
  EXPECT_EQ(maxres2maxatm(INT_MAX), cap::CAPACITY_LIMIT);
  EXPECT_EQ(capacity_for_pairs(100000), cap::CAPACITY_LIMIT);
  EXPECT_EQ(capacity_for_pairs(10), 55);
  EXPECT_EQ(capacity_for_pairs(-1), 1);
  EXPECT_EQ(capacity_for_count(0), 1);
  EXPECT_EQ(clamp_capacity(-5), 1);
  EXPECT_EQ(clamp_capacity(INT64_C(1) << 40), cap::CAPACITY_LIMIT);
}

TEST(Allocators, AtomCapacityByAtomModel) {
  struct Case {
    int model, n, want;
  } cases[] = {{1, 10, 200}, {2, 10, 160}, {3, 10, 120}, {4, 10, 100}, {5, 10, 240}, {6, 10, 80},
               {7, 10, 60},  {8, 10, 240}, {9, 10, 130}, {7, 0, 51},   {7, -4, 51},  {3, 0, 1},
               {4, -1, 51},  {9, 0, 101}};
  for (const Case& c : cases) {
    fresh_store(c.model);
    EXPECT_EQ(maxres2maxatm(c.n), c.want) << "model " << c.model << " n " << c.n;
    EXPECT_EQ(trv_test::error_status(), 0);
  }
  // An unknown atom model: message 235 and the most generous rule.
  fresh_store(12);
  trv_test::capture_log();
  EXPECT_EQ(maxres2maxatm(10), 200);
  const std::string log = trv_test::take_log();
  EXPECT_NE(log.find("235"), std::string::npos) << log;
  EXPECT_EQ(trv_test::error_status(), 1);
}

TEST(Allocators, PairEstimate) {
  struct Case {
    int n;
    float cutoff;
    int want;
  } cases[] = {
      {1000, 6.0f, 64000},                 // x = 4, b = 128, p = 1000 x 128 / 2
      {100, 6.0f, 5000},                   // b limited to n
      {3, 1.5f, 3},                        // b = 2
      {0, 6.0f, 1},       {-20, 6.0f, 1},  // never below 1
      {1000, -6.0f, 1},   {1000, 0.0f, 1},
      {INT_MAX, 1.0e30f, cap::CAPACITY_LIMIT},  // clamped, not wrapped
  };
  for (const Case& c : cases) EXPECT_EQ(estimate_pair_count(c.n, c.cutoff), c.want) << c.n << " " << c.cutoff;
}

TEST(Allocators, SizePairListTakesTheDefinedCutoffOrTheLargestFlaggedCandidate) {
  fresh_store();
  size_model_arrays(0, 100, 0, 1.0f);
  model_atoms.natm = 1000;
  int n = 62;
  new_realvar(vars::reals, n, 1);
  rvar(var::CONTACT_SHELL) = 6.0f;
  size_pair_list(0, 0);
  EXPECT_EQ(cap::MPAIRS, 64000);
  EXPECT_EQ(dynamic_pair_list.iapairs.extent(2), 64000);
  // Undefined cut-off, no flag on: cut-off 0.0, one pair.
  rvar(var::CONTACT_SHELL) = -999.0f;
  size_pair_list(0, 0);
  EXPECT_EQ(cap::MPAIRS, 1);
  // The contact range with its flag (logical variable 65) on.
  n = 65;
  new_logvar(vars::logs, n, 1);
  lvar(var::DYNAMIC_TREVANIX) = true;
  contact_range = 6.0f;
  size_pair_list(0, 0);
  EXPECT_EQ(cap::MPAIRS, 64000);
  contact_range = 25.0f;
  model_atoms.natm = 0;
}

TEST(Allocators, SizeAlignmentArraysAndEntryMarkers) {
  fresh_store();
  size_alignment_arrays(0, 0);
  EXPECT_EQ(cap::MAXSEQ, 2);
  EXPECT_EQ(vars::strs.mvprm, 120);
  // Keys of entries 1 and 2 are kept when MAXSEQ grows to 5; 3 to 5 are new.
  aligned_structures.memrange(1, 1, 1) = "10   ";
  aligned_structures.mematmfull(3, 2) = std::string("a.pdb").append(251, ' ');
  size_alignment_arrays(0, 5);
  EXPECT_EQ(cap::MAXSEQ, 5);
  EXPECT_EQ(aligned_structures.memrange(1, 1, 1), "10   ");
  EXPECT_EQ(aligned_structures.memrange(2, 1, 1), "12@  ");
  EXPECT_EQ(aligned_structures.mematmfull(3, 2).substr(0, 6), "a.pdb ");
  for (int e = 3; e <= 5; ++e)
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(aligned_structures.memrange(1, k, e), "12@  ");
      EXPECT_EQ(aligned_structures.memrange(2, k, e), "12@  ");
      EXPECT_EQ(aligned_structures.memalnchn(1, k, e), "#");
      EXPECT_EQ(aligned_structures.memalnchn(2, k, e), "#");
      EXPECT_EQ(aligned_structures.mematmfull(k, e), std::string("56@").append(253, ' '));
    }
  // New entries of the alignment text hold gaps too; residue letters are blank.
  EXPECT_EQ(alignment_data.caln(1, 5), '-');
  EXPECT_EQ(alignment_data.ccaln(1, 5), ' ');
  // More than 120 entries raise the string-value limit with MAXSEQ.
  size_alignment_arrays(0, 200);
  EXPECT_EQ(cap::MAXSEQ, 200);
  EXPECT_EQ(vars::strs.mvprm, 200);
  // Entry lists of the current slot count: the codes of string variable 36.
  int n = 36;
  new_strvar(vars::strs, n, 0);
  resize_strvals(vars::strs.dat(36), 7, "test");
  size_alignment_arrays(0, 0);
  EXPECT_EQ(cap::MAXSEQ, 9);
  EXPECT_EQ(vars::strs.mvprm, 120);
}

TEST(Allocators, GrowingMaxresFillsNewPositionsWithTheGapLetter) {
  fresh_store();
  size_alignment_arrays(0, 3);
  size_model_arrays(0, 100, 0, 1.0f);
  alignment_data.caln(10, 2) = 'A';
  alignment_data.caln(100, 3) = 'W';
  size_model_arrays(0, 150, 0, 1.0f);
  ASSERT_EQ(cap::MAXRES, 150);
  EXPECT_EQ(alignment_data.caln(10, 2), 'A');
  EXPECT_EQ(alignment_data.caln(100, 3), 'W');
  for (int e = 1; e <= 3; ++e)
    for (int p = 101; p <= 150; ++p) ASSERT_EQ(alignment_data.caln(p, e), '-') << p << " " << e;
  for (int p = 101; p <= 150; ++p) EXPECT_EQ(alignment2_data.caln2(p, 1), '-');
  EXPECT_EQ(alignment_data.gapdst.ubound(1), 2);  // sized with the structure data
  use_structure_data(0);
  EXPECT_EQ(alignment_data.gapdst.ubound(1), 151);
  EXPECT_EQ(alignment_data.gapdst.lbound(2), 0);
}

TEST(Allocators, RestraintAndAtomClassSizing) {
  fresh_store();
  size_restraint_arrays(0, 0);
  EXPECT_EQ(cap::MAXCNS, 20);
  EXPECT_EQ(cap::MATMCNS, 60);
  EXPECT_EQ(cap::MPRMCNS, 400);
  restraint_set.ncsr = 95;
  size_restraint_arrays(0, 0);
  EXPECT_EQ(cap::MAXCNS, 105);
  size_restraint_arrays(0, 1000);
  EXPECT_EQ(cap::MAXCNS, 1000);
  EXPECT_EQ(restraint_set.pcsr.extent(), 20000);
  restraint_set.ncsr = 0;

  size_atom_class_arrays(0, 40, 7);
  EXPECT_EQ(cap::MGRPATM, 10);  // the class count 0 + 10 beats the request 7
  EXPECT_EQ(cap::MATTMOD, 40);
  EXPECT_EQ(atom_class_library.iarsr2.extent(1), 10);
  EXPECT_EQ(atom_class_library.attmod(1).size(), 9u);

  atom_type_restraint_set.npacsr = 30;
  size_atom_type_restraint_arrays(0, 0, 0, 0);
  EXPECT_EQ(cap::MAXACNS, 10);
  EXPECT_EQ(cap::MPRMACNS, 40);
  EXPECT_EQ(cap::MATTACNS, 10);
  atom_type_restraint_set.npacsr = 0;
}

TEST(Allocators, SequenceDatabaseSizing) {
  fresh_store();
  ensure_seqdb_sequences(0, 50);
  EXPECT_EQ(cap::MAXCHN, 50);
  ensure_seqdb_sequences(0, 10);  // never shrinks
  EXPECT_EQ(cap::MAXCHN, 50);
  ensure_seqdb_residues(0, 0, 5000);
  EXPECT_EQ(cap::MRESDB, 5000);
  ensure_seqdb_residues(0, 0, 300);  // follows the total down
  EXPECT_EQ(cap::MRESDB, 300);
  // An empty database keeps one element instead of an empty extent (215).
  trv_test::capture_log();
  ensure_seqdb_residues(0, 0, 0);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(cap::MRESDB, 1);
  EXPECT_TRUE(sequence_db.seqdb.allocated);
  EXPECT_EQ(log.find("215"), std::string::npos) << log;
  EXPECT_EQ(trv_test::error_status(), 0);
}

TEST(Allocators, GroupsKeepTheirContentsThroughGrowthAndShrinking) {
  fresh_store();
  size_alignment_arrays(0, 4);
  size_model_arrays(0, 50, 600, 1.0f);
  use_structure_data(0);
  for (int i = 1; i <= 600; ++i) {
    model_atoms.x(i) = static_cast<float>(i);
    model_atoms.atmnam(i) = "CA  ";
    model_atoms.iatc(5, i) = i;
  }
  for (int e = 1; e <= 4; ++e) aligned_structures.xn(600, e) = static_cast<float>(e);
  for (int r = 1; r <= 50; ++r) model_residues.idihres(4, 9, r) = -r;
  size_model_arrays(0, 500, 6000, 1.0f);   // grows atoms and residues
  size_model_arrays(0, 20, 0, 1.0f);       // shrinks residues to 60 (the rounded term)
  ASSERT_EQ(cap::MAXRES, 60);
  for (int i = 1; i <= 600; ++i) {
    ASSERT_EQ(model_atoms.x(i), static_cast<float>(i));
    ASSERT_EQ(model_atoms.atmnam(i), "CA  ");
    ASSERT_EQ(model_atoms.iatc(5, i), i);
  }
  for (int e = 1; e <= 4; ++e) EXPECT_EQ(aligned_structures.xn(600, e), static_cast<float>(e));
  for (int r = 1; r <= 50; ++r) ASSERT_EQ(model_residues.idihres(4, 9, r), -r);
  EXPECT_EQ(model_atoms.x(601), 0.0f);
  EXPECT_EQ(model_atoms.atmnam(601), "    ");
}

TEST(Allocators, ResetMarksEverythingUnallocated) {
  fresh_store();
  size_model_arrays(0, 100, 0, 1.0f);
  use_structure_data(0);
  reset_capacities();
  EXPECT_FALSE(structure_data_in_use());
  EXPECT_EQ(cap::MAXATMN, 1);
  EXPECT_EQ(cap::MAXATM, 1);
  EXPECT_EQ(cap::MAXRES, 1);
  EXPECT_FALSE(model_atoms.x.allocated);
  EXPECT_FALSE(alignment_data.gapdst.allocated);
  EXPECT_FALSE(aligned_structures.memrange.allocated);
  EXPECT_EQ(model_atoms.atmnam.text_len, 4);
}
