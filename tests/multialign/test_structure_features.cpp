// The dissimilarity features on real structures against a numpy version of
// their formulas (features_oracle.py), and the structure-dependent gap
// penalties of a group of sequences.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "data/alignment_groups.h"
#include "data/atom_types.h"
#include "libfiles/radii.h"
#include "libfiles/sstruc.h"
#include "ma_fixture.h"
#include "shell/alloc.h"

namespace {

using namespace trv::ma;

// Entries 1ubq, 1d3z (both ubiquitin) and 1guz_ac built from their atom
// files; their structures and features loaded.
struct Loaded {
  // Holds the codes and atom-file paths of the three entries, and is marked with a nseq of 3 once
  // the slot is filled.
  ma_test::Seqs s;
  // Options copied from ma_test::sequence_options(), with the caller's feature weights and
  // keep_kind off.
  TalignOptions o;
  // Work state read after loading: the fit atom of each residue, the residue matrix rr, and its
  // own copy of the two gap penalties.
  TalignWork w;
  // Result of load_entry_data, so each test asserts it before it reads any loaded data.
  bool ok = false;
};

// Resets the alignment, names the three entries and their atom files, and reads the radii and
// secondary-structure libraries. It sizes the model arrays, fills the options and work, sets up
// the alignment entries from a slot view and only then loads the entry data, so every table that
// load needs is in place first.
void load(Loaded& L, const std::vector<float>& weights) {
  aln_test::fresh_alignment(700, 5);
  const std::vector<std::string> codes = {"1ubq", "1d3z", "1guz_ac"};
  std::vector<std::string> files;
  for (const auto& c : codes) files.push_back(trv_test::pdb_data_file(c + ".pdb"));
  aln_test::set_codes(L.s.slot.codes, codes);
  aln_test::set_codes(L.s.slot.files, files);
  trv_test::logged([] {
    trv::rdvdw(11, trv_test::lib_file("radii.lib"), trv::radii_library);
    trv::rdsslib(11, trv_test::lib_file("sstruc.lib"), trv::sstruc_library);
  });
  trv_test::set_int_var(40, {1});   // the atom model of the sizing rule
  trv::size_model_arrays(0, 700, 6000, 1.0f);
  L.s.slot.nseq = 3;
  L.s.setup = 1;
  L.o = ma_test::sequence_options();
  // The first test spreads 0.2 over five features with the sixth at zero; the PSSM test puts all
  // the weight on the first.
  L.o.feature_weights = weights;
  L.o.keep_kind = false;
  // The work state carries its own opening (index 0) and extension (index 1) penalties, taken from
  // the options.
  L.w.gap_open = L.o.gap_penalties[0];
  L.w.gap_ext = L.o.gap_penalties[1];
  TalignEntries e = L.s.entries();
  {
    // The slot view over alignment_data only lives inside this block, long enough for
    // init_alignment_entries to fill the entries from it.
    int ns = 3;
    trv::AlignmentSlot slot = trv::slot_view(trv::alignment_data, ns, L.s.slot.codes, L.s.slot.files);
    trv::init_alignment_entries(true, slot);
  }
  // The loading log is captured, and ok keeps the outcome for the ASSERT_TRUE in each test.
  trv_test::logged([&] { L.ok = load_entry_data(L.o, L.w, e); });
}

// Writes a header "name rows cols" and then all values on one line. Callers flatten matrices with
// the first index varying fastest, so for example ialn with cap rows and 3 columns is written
// entry by entry.
void block(std::ostream& out, const std::string& name, int rows, int cols, const std::vector<float>& v) {
  out << name << " " << rows << " " << cols << "\n";
  for (float x : v) out << x << " ";
  out << "\n";
}

// Dumps every input and each feature matrix, in the order they are computed, to one file. It then
// runs features_oracle.py on that file and passes only when the script exits with status 0.
TEST(StructureFeatures, EqualNumpyOnRealStructures) {
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "numpy not available";
  Loaded L;
  load(L, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0});
  ASSERT_TRUE(L.ok);
  auto& A = trv::alignment_data;
  auto& S = trv::aligned_structures;
  // Entry 1 has 76 residues and entry 3 has 610, and the alignment is as long as entry 3.
  ASSERT_EQ(A.nresn(1), 76);
  ASSERT_EQ(A.nresn(3), 610);
  ASSERT_EQ(A.naln, 610);
  float acc_max = 0.0f;
  // Any residue of entry 1 above 30 shows that accessibility was computed while loading and not
  // left at zero.
  for (int r = 1; r <= 76; ++r) acc_max = std::max(acc_max, S.acc(r, 1));
  EXPECT_GT(acc_max, 30.0f) << "residue accessibility computed";
  const std::string path = trv_test::temp_dir("ma_features") + "/dump.txt";
  std::ofstream out(path);
  out.precision(9);
  // cap is the position capacity of ialn, which can exceed naln, so every per-position block has
  // cap rows.
  const int ne = 3, cap = A.ialn.extent(1);
  std::vector<float> v;
  for (int e = 1; e <= ne; ++e)
    for (int p = 1; p <= cap; ++p) v.push_back(static_cast<float>(A.ialn(p, e)));
  block(out, "ialn", cap, ne, v);
  for (int e = 1; e <= ne; ++e) {
    std::vector<float> x, y, z;
    for (int r = 1; r <= A.nresn(e); ++r) {
      // A fit atom index of 0 or below means the residue has no fitting atom, and its coordinates
      // are written as 0.
      const int a = L.w.fit_atom(r, e);
      x.push_back(a > 0 ? S.xn(a, e) : 0.0f);
      y.push_back(a > 0 ? S.yn(a, e) : 0.0f);
      z.push_back(a > 0 ? S.zn(a, e) : 0.0f);
    }
    block(out, "x" + std::to_string(e), A.nresn(e), 1, x);
    block(out, "y" + std::to_string(e), A.nresn(e), 1, y);
    block(out, "z" + std::to_string(e), A.nresn(e), 1, z);
  }
  // Builds a cap-by-ne block, entry by entry, with get(q, e) for q up to nresn(e) and 0 beyond.
  // For example, entry 1 gives 76 values followed by cap - 76 zeros.
  auto per_residue = [&](auto get) {
    std::vector<float> r;
    for (int e = 1; e <= ne; ++e)
      for (int q = 1; q <= cap; ++q) r.push_back(static_cast<float>(q <= A.nresn(e) ? get(q, e) : 0));
    return r;
  };
  block(out, "fit", cap, ne, per_residue([&](int q, int e) { return L.w.fit_atom(q, e); }));
  block(out, "acc", cap, ne, per_residue([&](int q, int e) { return S.acc(q, e); }));
  block(out, "ss", cap, ne, per_residue([&](int q, int e) { return S.isstruc(q, e); }));
  block(out, "types", cap, ne, per_residue([&](int q, int e) { return A.irestypn(q, e); }));
  block(out, "nres", ne, 1, {static_cast<float>(A.nresn(1)), static_cast<float>(A.nresn(2)), static_cast<float>(A.nresn(3))});
  std::vector<float> rr;
  // The RR_ORDER square is written with i varying fastest, like the other blocks.
  for (int j = 1; j <= RR_ORDER; ++j)
    for (int i = 1; i <= RR_ORDER; ++i) rr.push_back(L.w.rr(i, j));
  block(out, "rr", RR_ORDER, RR_ORDER, rr);

  // Group 1 is entries 1 and 2 and group 2 is entry 3; both start at the full alignment length.
  Group g1{{1, 2}, A.naln}, g2{{3}, A.naln};
  int n1 = g1.length, n2 = g2.length;
  // Each call shrinks its length to the group's non-gap columns: 76 for the two ubiquitin entries
  // and 610 for entry 3.
  drop_group_gap_columns(A.ialn, n1, g1.members, nullptr);
  drop_group_gap_columns(A.ialn, n2, g2.members, nullptr);
  EXPECT_EQ(n1, 76);
  EXPECT_EQ(n2, 610);
  // The groups take the reduced lengths before any feature matrix is built from them.
  g1.length = n1;
  g2.length = n2;
  block(out, "g1", 2, 1, {1, 2});
  block(out, "g2", 1, 1, {3});
  block(out, "n", 2, 1, {static_cast<float>(n1), static_cast<float>(n2)});
  std::vector<float> eq;
  // Column k of this 2-by-76 block is the pair (k, k), for k from 1 to 76.
  for (int k = 1; k <= 76; ++k) eq.push_back(static_cast<float>(k)), eq.push_back(static_cast<float>(k));
  block(out, "eq", 2, 76, eq);

  std::vector<float> F;
  // Every feature step runs inside the captured log, which is appended to the failure message.
  // Each step takes F as the previous one left it, so each block records the matrix after that
  // step, in this order.
  const std::string log = trv_test::logged([&] {
    ASSERT_TRUE(rr_distance_matrix1_sa(L.o, L.w, g1, g2, n1, n2, {}, F));
    block(out, "f1", n1, n2, F);
    value_class_dissimilarity(F, g1, g2, n1, n2, A.ialn, S.acc);
    block(out, "f3", n1, n2, F);
    ss_class_dissimilarity(F, g1, g2, n1, n2, A.ialn, S.isstruc);
    block(out, "f4", n1, n2, F);
    local_distance_dissimilarity(F, g1, g2, n1, n2, A.ialn, L.w);
    block(out, "f5", n1, n2, F);
    // Min-max normalisation works on the copy G, so standardise_matrix still starts from the f5
    // matrix.
    std::vector<float> G = F;
    normalise_min_max(G, n1, n2, 5);
    block(out, "f5_minmax", n1, n2, G);
    standardise_matrix(F, n1, n2);
    block(out, "f5_standard", n1, n2, F);
    std::vector<int> ref1(610), ref2(610);
    // ref1 maps positions 1 to 76 to themselves and later positions to 0; ref2 maps all 610
    // positions to themselves.
    for (int k = 1; k <= 610; ++k) ref1[static_cast<size_t>(k - 1)] = k <= 76 ? k : 0, ref2[static_cast<size_t>(k - 1)] = k;
    // f2 is computed twice: first with fit off, then with fit on and improve_alignment off.
    L.o.fit = false;
    ASSERT_TRUE(rr_distance_matrix2(L.o, L.w, F, g1, g2, n1, n2, ref1, ref2, {}));
    block(out, "f2_nofit", n1, n2, F);
    L.o.fit = true;
    L.o.improve_alignment = false;
    ASSERT_TRUE(rr_distance_matrix2(L.o, L.w, F, g1, g2, n1, n2, ref1, ref2, {}));
    block(out, "f2_fit", n1, n2, F);
  });
  out.close();
  int status = 0;
  // Exit status 0 of the oracle is the pass condition; its report and the captured log explain a
  // failure.
  const std::string report =
      trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR "/tests/multialign/features_oracle.py " + path, &status);
  EXPECT_EQ(status, 0) << report << log;
}

// The PSSM variant of the sequence feature on the real entries, against
// pssm_oracle.py: group 1 = 1ubq with 1guz_ac (mixed types over the first
// 76 positions, 1GUZ alone after them), group 2 = 1d3z; the log-odds
// profiles of both groups and F with the score switch off and on.
TEST(StructureFeatures, PssmEqualsNumpyOnRealStructures) {
  if (!trv_test::python_has("numpy")) GTEST_SKIP() << "numpy not available";
  Loaded L;
  // Only the first feature carries weight here.
  load(L, {1, 0, 0, 0, 0, 0});
  ASSERT_TRUE(L.ok);
  auto& A = trv::alignment_data;
  const std::string path = trv_test::temp_dir("ma_pssm") + "/dump.txt";
  std::ofstream out(path);
  out.precision(9);
  const int ne = 3, cap = A.ialn.extent(1);
  std::vector<float> v, types;
  for (int e = 1; e <= ne; ++e)
    for (int p = 1; p <= cap; ++p) {
      v.push_back(static_cast<float>(A.ialn(p, e)));
      // Types past an entry's length are written as 0, as in the first test.
      types.push_back(static_cast<float>(p <= A.nresn(e) ? A.irestypn(p, e) : 0));
    }
  block(out, "ialn", cap, ne, v);
  block(out, "types", cap, ne, types);
  std::vector<float> rr;
  for (int j = 1; j <= RR_ORDER; ++j)
    for (int i = 1; i <= RR_ORDER; ++i) rr.push_back(L.w.rr(i, j));
  block(out, "rr", RR_ORDER, RR_ORDER, rr);
  // No gap columns are dropped here; the lengths are the full 610 for entries 1 and 3 and 76 for
  // entry 2.
  const Group g1{{1, 3}, 610}, g2{{2}, 76};
  const int n1 = 610, n2 = 76;
  block(out, "g1", 2, 1, {1, 3});
  block(out, "g2", 1, 1, {2});
  block(out, "n", 2, 1, {static_cast<float>(n1), static_cast<float>(n2)});
  // Profile mode with PSSM scoring, a pseudo-count weight of 0.5, and the background and
  // generalized matrix files from the library.
  L.o.sequence_feature_mode = "PROFILE";
  L.o.profile_scoring = "PSSM";
  L.o.pseudo_count_weight = 0.5f;
  L.o.background_file = trv_test::lib_file("background.frq");
  L.o.generalized_rr_file = trv_test::lib_file("blosum62_generalized.mat");
  // The oracle reads the pseudo-count weight from this block.
  block(out, "beta", 1, 1, {L.o.pseudo_count_weight});
  std::vector<float> Q1, Q2, F;
  const std::string log = trv_test::logged([&] {
    // Q1 and Q2 are the log-odds profiles of the two groups, each written as length by RR_ORDER.
    ASSERT_TRUE(log_odds_matrix(L.o.input_unit, A.irestypn, A.ialn, g1.members, n1, L.o.pseudo_count_weight, Q1,
                                L.o.background_file, L.o.generalized_rr_file));
    ASSERT_TRUE(log_odds_matrix(L.o.input_unit, A.irestypn, A.ialn, g2.members, n2, L.o.pseudo_count_weight, Q2,
                                L.o.background_file, L.o.generalized_rr_file));
    block(out, "Q1", n1, RR_ORDER, Q1);
    block(out, "Q2", n2, RR_ORDER, Q2);
    int a = n1, b = n2;
    ASSERT_TRUE(rr_distance_matrix1_sa(L.o, L.w, g1, g2, a, b, {}, F));
    block(out, "pssm", n1, n2, F);
    // The same call again with pssm_score_switch on, so the oracle can check both forms of the
    // score.
    L.o.pssm_score_switch = true;
    ASSERT_TRUE(rr_distance_matrix1_sa(L.o, L.w, g1, g2, a, b, {}, F));
    block(out, "pssm_switch", n1, n2, F);
  });
  out.close();
  int status = 0;
  // This oracle also gets the library directory, where it reads the same background and matrix
  // files.
  const std::string report = trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR
                                                   "/tests/multialign/pssm_oracle.py " + path + " " +
                                                   TRV_SOURCE_DIR "/lib", &status);
  EXPECT_EQ(status, 0) << report << log;
}

TEST(StructureFeatures, GapPenaltiesOfAGroupOfSequences) {
  // No member structure: F = 0, mean CA distance 15, so G(j, k) = 1 +
  // w5 (15 - w6)^w7 inside, 1 on the borders and G(0, 0) = 0.
  ma_test::Seqs s;
  ma_test::put_sequences(s, {"ACDEF", "ACDEF"});
  TalignWork w;
  // All three flags are 0, so no member counts as a structure and F stays at 0.
  w.is_structure.assign(3, 0);
  trv::realloc2(w.ca_atom, 1, 200, 1, 2, 0, "test", "ca");
  std::vector<float> G, F;
  Group g{{1, 2}, 5};
  // With w5 = 0.5, w6 = 3.0 and w7 = 1.5, the inner value is 1 + 0.5 * (15 - 3)^1.5.
  const float gap_2d[N_GAP_2D] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 3.0f, 1.5f, 0.0f};
  // Fills G and F for the two-member group of length 5.
  group_gap_penalties(gap_2d, 5, g, G, F, 200, w);
  // G is stored with a leading dimension of n + 2 = 7, so G(j, k) sits at index j + 7k for j and k
  // from 0 to 6.
  const int ld = 7;
  // 12^1.5 is about 41.57, so inner is about 21.78.
  const float inner = 1.0f + 0.5f * std::pow(12.0f, 1.5f);
  EXPECT_FLOAT_EQ(G[0], 0.0f);
  for (int d = 1; d <= 6; ++d) EXPECT_FLOAT_EQ(G[static_cast<size_t>(ld * d)], 1.0f) << d;          // G(0, d)
  for (int e = 1; e <= 6; ++e) EXPECT_FLOAT_EQ(G[static_cast<size_t>(e + ld * 6)], 1.0f) << e;      // G(e, 6)
  for (int j = 1; j <= 5; ++j)
    for (int k = j; k <= 5; ++k) EXPECT_NEAR(G[static_cast<size_t>(j + ld * k)], inner, 1e-3) << j << " " << k;
  // The first five values of F stay 0 because no member has a structure.
  for (float f : std::vector<float>(F.begin(), F.begin() + 5)) EXPECT_EQ(f, 0.0f);
}

}  // namespace
