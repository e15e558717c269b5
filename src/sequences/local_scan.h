// The local-alignment kernel of the sequence commands: one query sequence
// against many database chains, score and (on request) the identical and
// aligned residue pairs of the optimal alignment, without a traceback.
//
// The chains are aligned side by side, one chain per vector lane: every lane
// runs the cell-by-cell recurrence of the local alignment on its own chain
// (columns, outer loop) against the query (rows, inner loop), and a lane whose
// chain ends takes the next chain.  The scores of a column come from a profile
// of the lanes' residues built once per column; no position-score matrix is
// built.  Because every lane is the scalar recurrence, the tie rules and the
// end-cell rule are exactly those of the routine the kernel stands for, and
// the identity can be carried cell by cell along the chosen moves:
//
//  - `LocalRule::lingp`: the rules of `align_lingp` (alignment/dp_align.h):
//    a gap extends on a tie with opening, the diagonal loses a tie with a gap,
//    the vertical gap wins a tie with the horizontal one, the end cell is the
//    greatest (row, column) among the best cells.  Scores follow its integer
//    rule (`dp_detail::integer_scale`): 16-bit lanes when every value is a
//    small whole number after one power-of-two scale (a lane that comes near
//    saturation is done again in 32-bit lanes), 32-bit lanes while no path sum
//    can reach 2^23, single-precision lanes otherwise (the same float
//    operations as the routine's float path).
//  - `LocalRule::sw`: the rules of `align_lingp_sw` (seqfilter.h): whole-number
//    scores, a gap opens on a tie with extension, the diagonal wins a tie, the
//    horizontal gap wins a tie with the vertical one, the end cell is the first
//    strictly best cell with the columns in the outer loop; -30000 stands for
//    minus infinity.
//
// Residue types outside 1..21 score as the gap type (21); identity compares
// the types as given.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace trv {

enum class LocalRule { lingp, sw };

struct LocalScanSettings {
  LocalRule rule = LocalRule::lingp;
  // score(a, b) of query type a against chain type b, a, b = 1..21, stored at
  // matrix[(a - 1) + 21 * (b - 1)].
  std::span<const float> matrix;
  float offset = 0.0f;     // added to every residue-pair score
  float gap_intro = 0.0f;  // a gap of L positions adds intro + L * ext
  float gap_ext = 0.0f;
  float factor = -1.0f;    // lingp: -1.0 similarity (higher is better), +1.0 distance
  bool identity = true;    // carry the identical pairs
  bool aligned = false;    // carry the aligned pairs
};

struct LocalChain {
  const int8_t* types = nullptr;
  int length = 0;
};

struct LocalHit {
  float score = 0.0f;  // in the matrix's own sense, as the routine returns it
  int identical = 0;
  int aligned = 0;
  bool found = false;  // a positive cell exists (otherwise the routine gives message 251)
};

// Aligns the query with every chain; hits[c] receives the result of chains[c].
// Gives no message.
void local_scan(std::span<const int> query, std::span<const LocalChain> chains, const LocalScanSettings& settings,
                std::span<LocalHit> hits);

// The global scores alone of `align_lingp` without a band (every cell in
// band), end gaps free up to `overhang`: the lanes of the score-alone kernel
// with the global start row and column and end cell.  Returns false, and
// does nothing, when the values are not whole numbers after the integer
// rule's scale, the gap rule is not idle, the query or a chain is empty, or
// the rule is not `LocalRule::lingp`: the caller then aligns pair by pair.
bool global_scan(std::span<const int> query, std::span<const LocalChain> chains, const LocalScanSettings& settings,
                 int overhang, std::span<LocalHit> hits);

// The score alone of single pairs (the shuffled pairs of the sequence
// search), by the rules of `local_scan` with `LocalRule::lingp`: the query's
// positions striped over 16-bit lanes with a query profile per pair, when the
// values are small whole numbers after the integer rule's scale and the gap
// rule is idle; otherwise (and for a pair that comes near the top of the
// lanes) `local_scan` on the one chain.  Prepared once per settings.
struct PairScoring {
  LocalScanSettings settings;
  std::vector<float> matrix;  // a copy: the settings' view points here
  bool striped = false;       // the striped lanes can serve
  float sgn = 1.0f, inv_scale = 1.0f;
  int limit = 0;
  int16_t tab[22][22]{};      // lane values, tab[query type][chain type]
  int16_t G = 0, E = 0;
};
void prepare_pair_scoring(const LocalScanSettings& settings, int longest_pair, PairScoring& p);
LocalHit pair_score(const PairScoring& p, std::span<const int> query, std::span<const int> chain);

namespace local_scan_detail {
// Lane width of the last call: 16, 32 (integers) or 33 (floats); the number of
// chains done again in 32-bit lanes.  Tests read them.
extern int last_lane_bits;
extern int last_rescans;
// Tests lower the 16-bit saturation limit to force rescans (0: the real one).
extern int test_saturation_limit;
// Pairs of the last `pair_score` calls that `local_scan` did (tests read it).
extern int pair_fallbacks;
}  // namespace local_scan_detail

}  // namespace trv
