/*
 * Tests the exclusion hash of atom pairs: the bucket formula, a hash built by build_exclusion_hash
 * from a topology's bonds, angles and dihedrals plus a list of pairs, and the lookups
 * pair_not_excluded and pair_not_in_hash. The large test compares the hash with a set of every
 * expected pair, both pair by pair and over a million sampled pairs. The small test covers atoms
 * of the undefined type, whose exclusion follows their residue rather than the hash.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "restraints/exclusion_hash.h"
#include "shell/alloc.h"
#include "test_support.h"

using namespace trv;

namespace {

// Orders the pair so that both orders give one key, with the smaller atom in the high 32 bits:
// key(5, 3) is (3 << 32) | 5.
uint64_t key(int i, int j) {
  if (j < i) std::swap(i, j);
  return (static_cast<uint64_t>(i) << 32) | static_cast<uint32_t>(j);
}

// Sizes the hash arrays from index 1: one count per bucket and HASH_BUCKET_DEPTH entry slots per
// bucket, all zeroed. This must happen before build_exclusion_hash.
void size_hash(ExclusionHash& h, int nbuckets) {
  reallocate(h.nentries, {1}, {nbuckets}, 0, "test", "nentries");
  reallocate(h.ientry, {1}, {nbuckets * HASH_BUCKET_DEPTH}, 0, "test", "ientry");
  reallocate(h.jentry, {1}, {nbuckets * HASH_BUCKET_DEPTH}, 0, "test", "jentry");
}

}  // namespace

TEST(ExclusionHash, BucketFormula) {
  EXPECT_EQ(exclusion_bucket(3, 5, 80, 10), 1 + (5 + 2 * 10) % 80);
  // Products beyond 32 bits stay exact.
  const int64_t k = 400000;
  // 2999999 * 400000 is about 1.2e12, far past 2^31, so the expected value is computed in 64 bits.
  EXPECT_EQ(exclusion_bucket(1, 3000000, 3200000, k), 1 + static_cast<int>((3000000LL + 2999999LL * k) % 3200000LL));
}

// A chain of 10^5 atoms with bonds, angles and dihedrals, plus hub atoms
// with 60 partners each, hashed with K = NBUCKETS so that the bucket depends
// on the larger atom only: every hub bucket overflows.
TEST(ExclusionHash, ExactAgainstBruteForce) {
  trv_test::fresh_status();
  const int natm = 100000;
  ModelTopology top;
  std::vector<std::array<int, 2>> bonds;
  for (int i = 1; i < natm; ++i) bonds.push_back({i + 1, i});
  // Hubs sit at 500, 1497 and so on, each bonded to atoms hub-63 through hub-4. All of these are
  // at least 1 because the first hub is 500.
  for (int hub = 500; hub <= natm; hub += 997)
    for (int d = 4; d < 64; ++d) bonds.push_back({hub - d, hub});
  top.nbnd = static_cast<int>(bonds.size());
  top.nang = natm - 2;
  top.ndih = natm - 3;
  reallocate(top.iatb, {1, 1}, {2, top.nbnd}, 0, "test", "iatb");
  reallocate(top.iata, {1, 1}, {3, top.nang}, 0, "test", "iata");
  reallocate(top.iatd, {1, 1}, {4, top.ndih}, 0, "test", "iatd");
  std::unordered_set<uint64_t> truth;
  for (int n = 1; n <= top.nbnd; ++n) {
    top.iatb(1, n) = bonds[static_cast<size_t>(n - 1)][0];
    top.iatb(2, n) = bonds[static_cast<size_t>(n - 1)][1];
    truth.insert(key(top.iatb(1, n), top.iatb(2, n)));
  }
  for (int n = 1; n <= top.nang; ++n) {
    for (int a = 1; a <= 3; ++a) top.iata(a, n) = n + a - 1;
    truth.insert(key(n, n + 2));
  }
  for (int n = 1; n <= top.ndih; ++n) {
    for (int a = 1; a <= 4; ++a) top.iatd(a, n) = n + 4 - a;  // written backwards
    // The 1-4 pair is (n, n+3) whichever way round the four atoms are stored.
    truth.insert(key(n, n + 3));
  }
  ExcludedPairs ex;
  ex.nexcl = 2;
  ex.iexcl[1] = {17, 40};
  ex.iexcl[2] = {3, 5};  // also a 1-3 pair: stored once
  truth.insert(key(17, 40));
  const int nb = 8 * natm;
  ExclusionHash h;
  size_hash(h, nb);
  std::vector<int> types(natm, 1), res(natm);
  for (int i = 0; i < natm; ++i) res[static_cast<size_t>(i)] = i / 8 + 1;
  const std::string log = trv_test::logged([&] {
    build_exclusion_hash(ex, top, true, true, true, true, h, types, res, 0, nb);
  });
  EXPECT_TRUE(trv_test::message_numbers(log).empty()) << log;
  int64_t stored = 0, deepest = 0;
  for (int b = 1; b <= nb; ++b) {
    stored += h.nentries(b);
    deepest = std::max<int64_t>(deepest, h.nentries(b));
  }
  // Equal counts show that no pair was stored twice and none was lost, including the listed (3,
  // 5), which is also an angle's 1-3 pair.
  EXPECT_EQ(stored, static_cast<int64_t>(truth.size()));
  // At least one bucket is filled to its depth, so the overflow path is exercised.
  EXPECT_EQ(deepest, HASH_BUCKET_DEPTH);
  for (uint64_t t : truth) {
    const int i = static_cast<int>(t >> 32), j = static_cast<int>(t & 0xffffffffu);
    ASSERT_FALSE(pair_not_excluded(i, j, types, res, 0, h, nb)) << i << " " << j;
  }
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> atom(1, natm), near(1, 70);
  int excluded = 0;
  for (int n = 0; n < 1000000; ++n) {
    // Odd draws take any partner. Even draws take one within 70 atoms, which reaches chain and hub
    // neighbours often enough to sample excluded pairs.
    int i = atom(rng), j = n % 2 ? atom(rng) : std::min(natm, i + near(rng));
    if (i == j) continue;
    if (j < i) std::swap(i, j);
    const bool want = truth.count(key(i, j)) == 0;
    excluded += !want;
    ASSERT_EQ(pair_not_excluded(i, j, types, res, 0, h, nb), want) << i << " " << j;
  }
  EXPECT_GT(excluded, 1000);
}

TEST(ExclusionHash, UndefinedTypeRule) {
  trv_test::fresh_status();
  ModelTopology top;
  ExcludedPairs ex;
  ex.nexcl = 1;
  ex.iexcl[1] = {1, 3};
  ExclusionHash h;
  size_hash(h, 80);
  // Atoms 1, 2 of type UNDF (9) in residue 7; atom 3 of type UNDF in residue 8.
  const std::vector<int> types{9, 9, 9, 1}, res{7, 7, 8, 8};
  // The undefined type is 9 and the hash has 10 buckets, the same values the lookups below use.
  build_exclusion_hash(ex, top, true, true, true, true, h, types, res, 9, 10);
  EXPECT_FALSE(pair_not_excluded(1, 2, types, res, 9, h, 10));  // same residue, no lookup
  // Different residues: they interact, even though (1, 3) is listed.
  EXPECT_TRUE(pair_not_excluded(1, 3, types, res, 9, h, 10));
  // The listed pair is still stored. Only pair_not_excluded overrides it, for undefined-type atoms
  // in different residues.
  EXPECT_FALSE(pair_not_in_hash(1, 3, h, 10));
  EXPECT_TRUE(pair_not_excluded(2, 3, types, res, 9, h, 10));
  EXPECT_TRUE(pair_not_excluded(1, 4, types, res, 9, h, 10));
  // Without an UNDF type in the library, type 0 is no undefined type.
  const std::vector<int> zero{0, 0, 0, 0};
  EXPECT_TRUE(pair_not_excluded(1, 2, zero, res, 0, h, 10));
}
