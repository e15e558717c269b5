// The dynamic pair list: method choice, the update rule, edge cases, and
// every method against a brute-force list (scipy) on real proteins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../libfiles/coord_fixture.h"
#include "data/allocators.h"
#include "data/model_groups.h"
#include "data/restraint_file_groups.h"
#include "data/restraint_groups.h"
#include "energy/exclusions.h"
#include "energy/pair_list.h"
#include "restraints/exclusion_hash.h"
#include "topology/patch_module.h"
#include "shell/alloc.h"
#include "test_support.h"

using namespace trv;

namespace {

// A small model held by the test: atoms with residues, contiguous.
struct MiniModel {
  // Atoms must be added in non-decreasing residue order: an atom whose residue number is above
  // nres starts a new residue and records its own 1-based index in first, and any other atom just
  // joins the current run.
  std::vector<float> x, y, z;
  std::vector<int> res, first;
  int nres = 0;
  void add(int r, float a, float b, float c) {
    if (r > nres) {
      nres = r;
      // x.size() is taken before the push, so adding 1 gives the new atom's 1-based index; the
      // first atom added gets 1.
      first.push_back(static_cast<int>(x.size()) + 1);
    }
    x.push_back(a), y.push_back(b), z.push_back(c), res.push_back(r);
  }
  int natm() const { return static_cast<int>(x.size()); }
  // The returned search points into the vectors' storage, so the model must not gain atoms while
  // the search is in use, because growing a vector can move its data. Only the coordinates,
  // residues and cut-off are set here; tests fill in selection fields themselves.
  PairSearch search(float c) const {
    PairSearch s;
    s.x = x.data(), s.y = y.data(), s.z = z.data();
    s.natm = natm();
    s.iresatm = res.data();
    s.iatmr1 = first.data();
    s.nres = nres;
    s.cutoff = c;
    return s;
  }
};

// The pair array starts with room for cap pairs, with rows 1 and 2 holding a pair's two atoms.
// Small caps make the searches below outgrow it.
DynamicPairList small_list(int cap) {
  DynamicPairList l;
  realloc2(l.iapairs, 1, 2, 1, cap, 0, "test", "iapairs");
  return l;
}

// Each pair is stored smaller index first, so (3, 1) and (1, 3) compare equal and the check
// ignores the order in which a method emits pairs.
std::set<std::pair<int, int>> pair_set(const DynamicPairList& l) {
  std::set<std::pair<int, int>> s;
  for (int k = 1; k <= l.npairs; ++k) {
    const int a = l.iapairs(1, k), b = l.iapairs(2, k);
    s.insert({std::min(a, b), std::max(a, b)});
  }
  return s;
}

}  // namespace

TEST(PairList, MethodChoice) {
  struct Case {
    int natm, nsel, nres, hi, nlogn, nbsel;
    float c;
    int expected;
  };
  // Per the table, a selection of one atom with nbsel 2, or no selection at all, gives 6, and 40
  // selected gives 4 with nbsel 2 and 5 with nbsel 1. With every atom selected, 2 comes only when
  // nres 50 is above nlogn 30, c is 6 and hi is wide; nres 10, c 8 or hi 20 each give 1.
  const Case cases[] = {
      {100, 1, 10, 99999, 30, 2, 4.0f, 6},    // one atom, NONBONDED_SEL_ATOMS > 1
      {100, 0, 10, 99999, 30, 1, 4.0f, 6},    // nothing selected
      {100, 1, 10, 99999, 30, 1, 4.0f, 5},
      {100, 40, 10, 99999, 30, 2, 4.0f, 4},
      {100, 40, 10, 99999, 30, 1, 4.0f, 5},
      {100, 100, 10, 99999, 30, 1, 6.0f, 1},  // NLOGN_USE above nres
      {100, 100, 50, 99999, 30, 1, 6.0f, 2},  // NLOGN_USE below nres, c = 6
      {100, 100, 50, 99999, 30, 1, 8.0f, 1},  // c >= 8
      {100, 100, 50, 20, 30, 1, 6.0f, 1},     // narrow residue window
  };
  for (const Case& c : cases)
    EXPECT_EQ(pair_method_choice(c.natm, c.nsel, c.nres, c.hi, c.nlogn, c.nbsel, c.c), c.expected)
        << c.natm << " " << c.nsel << " " << c.nres;
}

TEST(PairList, UpdateRuleIsStrictAndCountsRebuildsAndKeeps) {
  trv_test::fresh_status();
  MiniModel m;
  m.add(1, 0, 0, 0);
  m.add(5, 1, 0, 0);
  DynamicPairList l = small_list(4);
  // Counts start at 7 so the check after the rebuild shows they are rewritten, not incremented or
  // left alone.
  std::vector<int> ngh(2, 7);
  int counters[5] = {0, 0, 0, 0, 0};
  float shift = 0.5f;
  // The two atoms are 1 apart in residues 1 and 5. A shift of 0.5 against a threshold of 0.5 is
  // not above it, so the list is kept: counters[3] counts keeps and counters[4] counts rebuilds.
  pair_list_update(counters, true, shift, 0.5f, 1, m.search(4.0f), l, ngh.data());  // equal: kept
  EXPECT_EQ(counters[3], 1);
  EXPECT_EQ(counters[4], 0);
  EXPECT_EQ(l.npairs, 0);
  shift = 0.51f;
  // At 0.51 the threshold is passed: the list is rebuilt, the shift goes back to 0 and both atoms
  // get one neighbour.
  pair_list_update(counters, true, shift, 0.5f, 1, m.search(4.0f), l, ngh.data());
  EXPECT_EQ(counters[4], 1);
  EXPECT_EQ(shift, 0.0f);
  EXPECT_EQ(l.npairs, 1);
  EXPECT_EQ(ngh[0], 1);
  EXPECT_EQ(ngh[1], 1);
  shift = 9.0f;
  // With the flag off, even a shift of 9 only counts as a keep.
  pair_list_update(counters, false, shift, 0.5f, 1, m.search(4.0f), l, ngh.data());  // flag off
  EXPECT_EQ(counters[3], 2);
  EXPECT_EQ(counters[4], 1);
}

TEST(PairList, EdgeCases) {
  trv_test::fresh_status();
  // Exactly c apart on one axis: not paired (strict); just inside: paired.
  MiniModel m;
  // Pair 1-2 is exactly 4 apart, pair 1-3 is 3.999 apart and pair 2-3 is about 5.66 apart, so only
  // {1, 3} is within the cut-off of 4.
  m.add(1, 0, 0, 0);
  m.add(2, 4.0f, 0, 0);
  m.add(3, 0, 3.999f, 0);
  for (int method : {1, 2, 4, 5}) {
    // A capacity of 1 exactly fits the single expected pair.
    DynamicPairList l = small_list(1);
    std::vector<int> ngh(3, 9);
    PairSearch s = m.search(4.0f);
    std::vector<int> sel = {1, 2, 3};
    std::vector<unsigned char> pic(3, 1);
    bool picb[3] = {true, true, true};
    s.indats = sel.data(), s.nselatm = 3, s.picatm = picb;
    pairs(method, s, l, ngh.data());
    EXPECT_EQ(pair_set(l), (std::set<std::pair<int, int>>{{1, 3}})) << method;
    EXPECT_EQ(ngh, (std::vector<int>{1, 0, 1})) << method;
  }
  // Method 6 empties the list and resets every count.
  DynamicPairList l = small_list(1);
  std::vector<int> ngh(3, 9);
  pairs(6, m.search(4.0f), l, ngh.data());
  EXPECT_EQ(l.npairs, 0);
  EXPECT_EQ(ngh, (std::vector<int>{0, 0, 0}));
  // Unknown method: 235, the list untouched.
  l.npairs = 1;
  std::string log = trv_test::logged([&] { pairs(7, m.search(4.0f), l, ngh.data()); });
  EXPECT_TRUE(trv_test::log_starts_with_message(log, 235, "pairs", Msg().I(1, 7)));
  EXPECT_EQ(l.npairs, 1);
}

TEST(PairList, GrowsBeyondItsCapacityAndSkipsNonFiniteAtoms) {
  trv_test::fresh_status();
  MiniModel m;
  // There are 40 atoms, one per residue, 0.1 apart along x, with y cycling through 0, 0.05 and
  // 0.1. Atom 8 gets a NaN x and atom 21 an infinite z.
  for (int i = 0; i < 40; ++i) m.add(i + 1, 0.1f * static_cast<float>(i), 0.05f * static_cast<float>(i % 3), 0.0f);
  m.x[7] = NAN;
  m.z[20] = INFINITY;
  for (int method : {1, 2}) {
    DynamicPairList l = small_list(3);
    std::vector<int> ngh(40, 0);
    std::string log = trv_test::logged([&] { pairs(method, m.search(2.0f), l, ngh.data()); });
    EXPECT_EQ(trv_test::count_message(log, 206), 1);
    EXPECT_FALSE(trv_test::has_message(log, 223));
    int expected = 0;
    for (int i = 1; i <= 40; ++i)
      for (int j = i + 1; j <= 40; ++j) {
        if (i == 8 || j == 8 || i == 21 || j == 21) continue;
        const float dx = m.x[i - 1] - m.x[j - 1], dy = m.y[i - 1] - m.y[j - 1];
        // Atoms 8 and 21 are left out of the count. Every other z is 0, so the 0.0f takes the
        // place of dz squared in the brute-force count.
        if (std::fabs(dx) < 2.0f && std::fabs(dy) < 2.0f && dx * dx + dy * dy + 0.0f < 4.0f) ++expected;
      }
    EXPECT_EQ(l.npairs, expected) << method;
    EXPECT_EQ(ngh[7], 0);
    EXPECT_EQ(ngh[20], 0);
  }
  // A tiny cut-off on a wide box: the grid widens its cells, same pairs.
  MiniModel w;
  w.add(1, 0, 0, 0);
  w.add(2, 0.05f, 0, 0);
  // With a cut-off of 0.06, cells of cut-off size over a 1000-wide box would need about 16,700 per
  // axis. The pairs are 0.05 and 0.04 apart and sit about 1732 from each other.
  w.add(3, 1000.0f, 1000.0f, 1000.0f);
  w.add(4, 1000.0f, 1000.0f, 1000.04f);
  DynamicPairList l = small_list(1);
  std::vector<int> ngh(4, 0);
  pairs(2, w.search(0.06f), l, ngh.data());
  EXPECT_EQ(pair_set(l), (std::set<std::pair<int, int>>{{1, 2}, {3, 4}}));
  EXPECT_EQ(trv_test::error_status(), 0);
}

namespace {

// The brute-force comparison on one protein.
struct ProteinCase {
  std::string file;
  bool gz;
};

// Each pair's smaller index is multiplied by 1000003 and its larger index added, and the keys are
// squared and summed, so the sum does not depend on pair order. Unsigned arithmetic wraps modulo
// 2^64. For example, pair (1, 3) gives key 1000006.
uint64_t pair_checksum(const DynamicPairList& l) {
  uint64_t s = 0;
  for (int k = 1; k <= l.npairs; ++k) {
    const uint64_t a = static_cast<uint64_t>(std::min(l.iapairs(1, k), l.iapairs(2, k)));
    const uint64_t b = static_cast<uint64_t>(std::max(l.iapairs(1, k), l.iapairs(2, k)));
    const uint64_t key = a * 1000003u + b;
    s += key * key;
  }
  return s;
}

// Each count is weighted by its 1-based atom number, so moving a neighbour count between atoms
// changes the sum. For example, counts {1, 0, 1} give 1 + 0 + 3 = 4.
int64_t ngh_checksum(const std::vector<int>& ngh) {
  int64_t s = 0;
  for (size_t a = 0; a < ngh.size(); ++a) s += (static_cast<int64_t>(ngh[a]) * static_cast<int64_t>(a + 1)) % 1000003;
  return s;
}

// The exclusion test of the objective function, on the model's hash.
bool hash_not_excluded(const void* ctx, int i, int j) {
  // ctx points at the int64 hash key, so that key must outlive every search that uses this
  // callback.
  return model_pair_not_excluded(i, j, *static_cast<const int64_t*>(ctx));
}

// The model's bonds from its coordinates (atoms of one or of neighbouring
// residues closer than 1.9 A, sulphurs closer than 2.2 A), then its angles
// and dihedrals, two explicitly excluded pairs, and the excluded-pair hash
// built from them as the objective function builds it.  Returns the pairs
// the hash holds, read back bucket by bucket.
std::vector<std::pair<int, int>> build_and_export_exclusions(int64_t k) {
  const int natm = model_atoms.natm;
  ModelTopology& T = model_topology;
  T.nbnd = T.nang = T.ndih = T.nimp = 0;
  for (int a = 1; a <= natm; ++a)
    for (int b = a + 1; b <= natm; ++b) {
      const bool sulphur = model_atoms.atmnam(a)[0] == 'S' && model_atoms.atmnam(b)[0] == 'S';
      // Atoms are in residue order, so once a non-sulphur pair spans more than one residue, no
      // later b is tried for this a.
      if (!sulphur && model_atoms.iresatm(b) > model_atoms.iresatm(a) + 1) break;
      const float dx = model_atoms.x(a) - model_atoms.x(b), dy = model_atoms.y(a) - model_atoms.y(b),
                  dz = model_atoms.z(a) - model_atoms.z(b);
      const float lim = sulphur ? 2.2f : 1.9f;
      // Squared distances are compared, with a strict bound: atoms exactly 1.9 apart get no bond.
      if (dx * dx + dy * dy + dz * dz >= lim * lim) continue;
      // Failing to make room returns an empty list, which the caller's size check then rejects.
      if (!ensure_bond_room(T.nbnd + 1)) return {};
      ++T.nbnd;
      T.iatb(1, T.nbnd) = a;
      T.iatb(2, T.nbnd) = b;
    }
  derive_lists(true, true);
  excluded_pairs.nexcl = 2;
  excluded_pairs.iexcl[1] = {1, natm};
  // The excluded-pair list is 1-based. For example, with 660 atoms the pairs are (1, 660) and
  // (220, 330).
  excluded_pairs.iexcl[2] = {natm / 3, natm / 2};
  undefined_atom_type = 0;
  size_exclusion_hash();
  const bool kinds[4] = {true, true, true, true};
  build_model_exclusions(kinds, k);
  std::vector<std::pair<int, int>> out;
  const ExclusionHash& h = exclusion_hash;
  for (int b = 1; b <= h.nentries.ubound(); ++b)
    for (int e = 1; e <= h.nentries(b); ++e) {
      // Bucket b owns slots (b - 1) * HASH_BUCKET_DEPTH + 1 onward, of which its first nentries(b)
      // are filled.
      const int base = (b - 1) * HASH_BUCKET_DEPTH;
      out.push_back({h.ientry(base + e), h.jentry(base + e)});
    }
  return out;
}

void compare_with_oracle(const std::string& pdb) {
  coord_test::setup();
  ASSERT_EQ(coord_test::read_model(pdb), 0) << pdb;
  const int natm = model_atoms.natm, nres = model_residues.nres;
  ASSERT_GT(natm, 100);
  const float* x = model_atoms.x.begin_ptr();
  const float* y = model_atoms.y.begin_ptr();
  const float* z = model_atoms.z.begin_ptr();
  // Disulfide bridges: SG atoms closer than 2.5 A.
  std::vector<int> links;
  std::vector<int> sg;
  for (int a = 1; a <= natm; ++a)
    if (model_atoms.atmnam(a).substr(0, 2) == "SG") sg.push_back(a);
  for (size_t p = 0; p < sg.size(); ++p)
    for (size_t q = p + 1; q < sg.size(); ++q) {
      const int a = sg[p], b = sg[q];
      const float d = std::hypot(x[a - 1] - x[b - 1], y[a - 1] - y[b - 1], z[a - 1] - z[b - 1]);
      // Each bridge appends two residue numbers, so the bridge count is links.size() / 2.
      if (d < 2.5f) links.push_back(model_atoms.iresatm(a)), links.push_back(model_atoms.iresatm(b));
    }
  // Exclusions: the model's hash, built from its bonded topology and
  // exported pair by pair to the oracle.
  const int64_t hash_k = natm;
  // The same key is stored in hash_k for the searches' exclusion callback, so the build and the
  // lookups agree.
  const std::vector<std::pair<int, int>> exl = build_and_export_exclusions(hash_k);
  ASSERT_GT(exl.size(), static_cast<size_t>(3 * natm)) << pdb;  // bonds, angles and dihedrals of a protein
  ASSERT_GT(model_topology.nbnd, natm / 2) << pdb;
  // Selection: every third atom; the single atom of method 3.
  std::vector<int> sel;
  std::vector<char> picv(natm, 0);
  // Atoms 1, 4, 7 and so on are selected, so 660 atoms give 220. The char flags are copied into a
  // bool array because picatm is given a bool pointer.
  for (int a = 1; a <= natm; a += 3) sel.push_back(a), picv[a - 1] = 1;
  std::unique_ptr<bool[]> pic(new bool[natm]);
  for (int a = 0; a < natm; ++a) pic[a] = picv[a];
  // Method 3 searches around the single atom natm / 2 + 1, for example atom 331 of 660.
  const int single = natm / 2 + 1;
  std::unique_ptr<bool[]> pic1(new bool[natm]);
  for (int a = 0; a < natm; ++a) pic1[a] = a + 1 == single;

  struct Run {
    int method;
    float c;
    int lo, hi, cys;
    std::string scope;
  };
  std::vector<Run> runs;
  // Each pair is passed to the search as lo and hi.
  const int spans[3][2] = {{0, 99999}, {1, 4}, {3, 9999}};
  for (float c : {3.0f, 4.0f, 6.0f, 8.0f, 10.0f})
    for (const auto& sp : spans)
      for (int cys : {0, 1}) {
        if (cys == 1 && links.empty()) continue;  // the same search without bridges
        // Each (c, span, cys) adds 5 runs, so up to 150 in all. Methods 1 and 2 share the "all"
        // scope, and methods 4 and 5 search the same every-third selection under different scope
        // names.
        runs.push_back({1, c, sp[0], sp[1], cys, "all"});
        runs.push_back({2, c, sp[0], sp[1], cys, "all"});
        runs.push_back({4, c, sp[0], sp[1], cys, "sel2"});
        runs.push_back({5, c, sp[0], sp[1], cys, "sel1"});
        runs.push_back({3, c, sp[0], sp[1], cys, "one"});
      }
  // The oracle's input; runs that search the same pairs share one case.
  const std::string dir = trv_test::temp_dir("pairs_oracle");
  std::ostringstream in;
  in << natm << " " << links.size() / 2 << " " << exl.size() << " " << sel.size() << " " << single << "\n";
  char buf[96];
  for (int a = 1; a <= natm; ++a) {
    // The %.9g format gives each float enough digits to reach the oracle exactly.
    std::snprintf(buf, sizeof buf, "%.9g %.9g %.9g %d\n", x[a - 1], y[a - 1], z[a - 1], model_atoms.iresatm(a));
    in << buf;
  }
  for (size_t k = 0; k < links.size(); k += 2) in << links[k] << " " << links[k + 1] << "\n";
  for (const auto& e : exl) in << e.first << " " << e.second << "\n";
  for (int a : sel) in << a << "\n";
  std::vector<std::string> keys;
  std::vector<size_t> line_of(runs.size());
  for (size_t k = 0; k < runs.size(); ++k) {
    const Run& r = runs[k];
    std::snprintf(buf, sizeof buf, "%.9g %d %d %d %s", r.c, r.lo, r.hi, r.cys, r.scope.c_str());
    size_t q = 0;
    while (q < keys.size() && keys[q] != buf) ++q;
    if (q == keys.size()) {
      keys.push_back(buf);
      in << buf << "\n";
    }
    line_of[k] = q;
  }
  trv_test::write_file(dir + "/all.txt", in.str());
  int st = 0;
  // TRV_SOURCE_DIR joins the path literals at compile time, and st receives the script's exit
  // status.
  const std::string o_all = trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR
                                                  "/tests/energy/pairs_oracle.py " + dir + "/all.txt", &st);
  ASSERT_EQ(st, 0);
  const std::vector<std::string> la = trv_test::lines_of(o_all);
  ASSERT_EQ(la.size(), keys.size());

  // The list and the counts are reused across all runs, so each search must rewrite every count;
  // ngh_checksum covers all atoms.
  DynamicPairList list = small_list(1024);
  std::vector<int> ngh(natm, 0);
  // This copy of single serves as the one-entry selection list for method 3.
  int one = single;
  for (size_t k = 0; k < runs.size(); ++k) {
    const Run& r = runs[k];
    PairSearch s;
    s.x = x, s.y = y, s.z = z;
    s.natm = natm;
    s.iresatm = model_atoms.iresatm.begin_ptr();
    s.iatmr1 = model_residues.iatmr1.begin_ptr();
    s.nres = nres;
    s.lo = r.lo, s.hi = r.hi, s.cutoff = r.c;
    s.covalent_cys = r.cys != 0;
    s.links = links.data(), s.nlinks = static_cast<int>(links.size() / 2);
    s.not_excluded = hash_not_excluded, s.exclusion_ctx = &hash_k;
    if (r.scope == "one") {
      s.indats = &one, s.nselatm = 1, s.picatm = pic1.get();
    } else {
      s.indats = sel.data(), s.nselatm = static_cast<int>(sel.size()), s.picatm = pic.get();
    }
    pairs(r.method, s, list, ngh.data());
    std::ostringstream got;
    // The count and both checksums are formatted as one line, the same layout the oracle prints.
    got << list.npairs << " " << pair_checksum(list) << " " << ngh_checksum(ngh);
    EXPECT_EQ(got.str(), la[line_of[k]])
        << pdb << " method " << r.method << " c " << r.c << " span " << r.lo << "-" << r.hi << " cys " << r.cys;
  }
  EXPECT_EQ(trv_test::error_status(), 0);
}

}  // namespace

TEST(PairListOracle, EveryMethodMatchesABruteForceList) {
  if (!trv_test::python_has("scipy")) GTEST_SKIP() << "scipy not available";
  compare_with_oracle(trv_test::pdb_data_file("1ubq.pdb"));
  compare_with_oracle(trv_test::pdb_data_file("1guz_ac.pdb"));
  // A serine protease with disulfide bridges, when the Debian examples are there.
  const std::string gz = "/usr/share/doc/t-coffee/examples/1FI8.pdb.gz";
  // An empty read means the example file is absent, and the test ends after the two bundled
  // proteins.
  if (trv_test::read_file(gz).empty()) return;
  const std::string dir = trv_test::temp_dir("pairs_1fi8");
  // The compressed example is unpacked through the shell into the temporary directory.
  trv_test::run_capture("gzip -dc " + gz + " > " + dir + "/1fi8.pdb");
  compare_with_oracle(dir + "/1fi8.pdb");
}
