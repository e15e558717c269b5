// Dynamic-programming alignment of two blocks of positions.
//
// The core keeps no state: callers pass a position-position score matrix S
// (m x n reals, block-1 index fastest: S[(i-1) + m*(j-1)]) and the settings,
// and take back the score and two parallel index lists (the alignment):
// list1[p] and list2[p] (p = 0..length-1) hold the block-1 and block-2
// positions of alignment position p+1, 0 standing for a gap.
//
// Score sense: x is better than y when factor * x < factor * y; callers pass
// -1.0 for similarity scores (higher is better) and +1.0 for distances.
//
// `align_lingp`: affine gaps (introduction + extension per gapped position),
// global or local, free end gaps up to `overhang`, a diagonal band, and
// suboptimal passes (the residue pairs of each alignment are penalised by
// `subopt_offset` before the next search).
//
// `align_vargp`: every gap priced by `vargp_gap_cost` from the aligned pair
// before it to the pair after it, with a block-1 position-pair penalty B, so
// that opposite gaps at one place are priced in one jump.
//
// Both write, with more than one alignment requested, a table to the log and
// the alignments to "suboptimal_alignments.out" / "suboptimal_alignments2d.out"
// (in `out_dir` when that is not blank).
//
// Ties follow fixed rules (diagonal against gap takes the gap, vertical against
// horizontal takes the vertical gap, opening against extension extends), so
// every loop order gives the same alignment.  A band that leaves no path to the
// end cell is message 250 and an error: the lists are then empty.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace trv {

constexpr int LOCAL_START = -99999;   // move that begins a local alignment

// The settings of one alignment.  `capacity` is the room of the lists (at
// most capacity - 1 positions); `factor` the score sense; `traceback` false
// gives the score alone.  gap_diag and max_gap are read by `align_vargp` only.
struct DpSettings {
  float gap_intro = -10.0f, gap_ext = -1.0f;
  float gap_diag = 0.0f;
  int capacity = 0;
  int band_width = 99999;
  float factor = -1.0f;
  bool local = false;
  float matrix_offset = 0.0f;
  int max_gap = 99999;
  int n_subopt = 1;
  float subopt_offset = 0.0f;
  bool traceback = true;
  std::string_view out_dir;
};

// The settings of one alignment with linear gaps and traceback; the other
// fields keep their defaults.
inline DpSettings dp_settings(float gap_intro, float gap_ext, int capacity, int band_width, float factor, bool local,
                              float matrix_offset) {
  DpSettings d;
  d.gap_intro = gap_intro;
  d.gap_ext = gap_ext;
  d.capacity = capacity;
  d.band_width = band_width;
  d.factor = factor;
  d.local = local;
  d.matrix_offset = matrix_offset;
  return d;
}

// `overhang` (in and out: a negative one becomes 0) is the number of
// positions at either end where gaps cost nothing; the score, the lists and
// their length are the result.
void align_lingp(std::span<const float> S, int m, int n, const DpSettings& d, int& overhang, float& score,
                 std::vector<int>& list1, std::vector<int>& list2, int& length);

// The same on a matrix of distinct columns: column j (1..n) of the scores is
// column src[j-1] (0-based) of S (m rows).  Two sequences share at most one
// column a residue type, so they need no whole matrix.
void align_lingp_columns(std::span<const float> S, std::span<const int> src, int m, int n, const DpSettings& d,
                         int& overhang, float& score, std::vector<int>& list1, std::vector<int>& list2, int& length);

// Traceback from the end cell (end_i, end_j) through the moves of the Part's
// pointer form: ptr(i, j) = 0 diagonal, +L a vertical gap of L, -L a
// horizontal gap of L, LOCAL_START the start of a local alignment.  `ptr` is
// m x n, block-1 index fastest.  At most capacity - 1 positions are listed;
// one more is message 252, the error status, and lists left unreversed.
void pntdp(int m, int n, std::vector<int>& list1, std::vector<int>& list2, int& length,
           std::span<const int> ptr, int end_i, int end_j, int capacity);

// B is (m + 2) x (m + 2), rows and columns 0..m+1, first index fastest:
// B[k + (m+2)*i] is the penalty of making block-1 positions k and i neighbours.
void align_vargp(std::span<const float> S, int m, int n, std::span<const float> B, const DpSettings& d,
                 int& overhang, float& score, std::vector<int>& list1, std::vector<int>& list2, int& length);

// Cost of the jump from aligned pair (k, l) to aligned pair (i, j).
float vargp_gap_cost(int i, int j, int k, int l, int m, int n, int overhang, float gap_intro, float gap_ext,
                     float gap_diag, std::span<const float> B);

// Traceback of `align_vargp`: P1 and P2 are (m+1) x (n+1), rows and columns
// 1..m+1 and 1..n+1, first index fastest: P1[(i-1) + (m+1)*(j-1)].
void pntdp2(int m, int n, std::span<const int> P1, std::span<const int> P2, int end_i, int end_j, int capacity,
            std::vector<int>& list1, std::vector<int>& list2, int& length, bool local);

// Band half-width of the diagonal band and the band limits of row i: cells
// with jlo < j < jhi are in band.
double dp_band_half_width(int band_width, int m, int n);
void dp_band_limits(int i, int m, int n, double hw, int& jlo, int& jhi);

namespace dp_detail {
// Power-of-two scale (1 to 256) that makes every value + offset (a float
// sum) integral, or 0 when there is none; `max_abs` receives the largest
// magnitude times that scale.
int integer_scale(std::span<const float> values, float offset, double& max_abs);
// The largest magnitude of the matrix offset that an m x n alignment takes:
// an offset is added to every pair score, and the sums along a path (at most
// m + n + 2 steps) stay within half the float range, which leaves the rest
// for the scores and the gap values.  Both routines refuse a larger offset
// (message 873, the error status raised, an empty alignment).
double offset_bound(int m, int n);
// Which path the last `align_lingp` call took: 1 integer, 2 float; tests
// set `force_float_path` to compare the two.
extern int last_lingp_path;
extern bool force_float_path;
// Rows per stripe of the diagonal sweep (0: chosen from the lengths); tests
// set it, which also keeps the integer path off the column sweep.
extern int stripe_rows;
// `align_vargp` takes every jump one by one (the plain loop); tests and the
// benchmark set it to compare.
extern bool force_plain_vargp;
// The kernel of the column sweep: tests choose (0: the best this processor
// has; 1: differences in portable vectors; 2: whole values only) and read
// which ran last (1: differences, portable; 2: differences in 64-byte
// vectors; 3: whole values).  `wide_vectors`: whether 2 can run here.
extern int column_kernel;
extern int last_column_kernel;
bool wide_vectors();
}  // namespace dp_detail

}  // namespace trv
