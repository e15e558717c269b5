// The profile-profile scan: one profile (the query) against every profile of
// a list file.  Each pair of profiles is aligned locally on the standardised
// correlation of their weight-matrix columns; the scores of all entries give
// z-scores and E-values by the statistics of the profile search; each entry
// that passes the E-value cut-off is reported in the log and can be written
// as a text profile holding the rows of both profiles in their alignment.
//
// The scan works in the units of the matrix file: the matrix, the gap
// penalties and the offset are rounded to integers, the pseudo-count scale is
// used as given.  No command code reaches it; `ppscan_driver` runs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/sequence_groups.h"
#include "sequences/profile_align.h"

namespace trv {

struct ProfileScanSettings {
  int output_control[5] = {1, 1, 1, 1, 1};  // 1: histogram (> 0), fit tables (> 1); 5: allocator verbosity
  std::string query_file;      // the profile compared with every entry
  std::string list_file;       // profile file names, one a line
  std::string profile_format;  // "binary" (a word of it) or text
  std::string matrix_file;     // residue-residue matrix
  float matrix_offset = 0.0f, gap_open = 0.0f, gap_extend = 0.0f;
  float pseudo_count_scale = 0.0f;
  int matrix_dimension = 21;   // only 21 (20 residue types and the gap) is accepted
  int compared_types = 20;     // weight-matrix columns correlated: types 1..K
  float evalue_cutoff = 0.0f;
  std::string output_root;     // output profiles: <root>_<entry, 4 digits at least>.ali
  bool statistics = true;      // score every entry first; z-scores and E-values
  bool write_profiles = false;
  bool write_scores = false;   // with statistics: the ">SCORE: " file
  std::string score_file;
};

// Runs the scan.  A refused setting (message 687), a matrix or query that
// cannot be read end it before any entry is read.
void profile_profile_scan(const ProfileScanSettings& s);

// The list file's records, each cut to 120 characters; blank records count.
// Empty after the opener's or reader's message.
std::vector<std::string> read_profile_list(const std::string& file);

// The mean of the first K values of a weight-matrix column, and the
// correlation of two columns (0 when either has no spread).
float weight_column_mean(int K, const int16_t* column);
float weight_column_correlation(const int16_t* x, const int16_t* y, float mean_x, float mean_y, int K);

// The cell scores S (Pq x Pe, S[(j - 1) + Pq (k - 1)]) of weight matrices W1
// (Pq x 21) and W2 (Pe x 21): the column correlations standardised over the
// whole matrix, times 500, rounded (all 0 when the matrix has no spread).
void profile_cell_scores(int Pq, const int16_t* W1, int Pe, const int16_t* W2, int K, std::vector<int16_t>& S);

// The local alignment of the two weight matrices: returns the score, 0 when
// the mean of moff + S over the cells is above 0 (message 251, no alignment).
int profile_profile_aln(int Pq, const int16_t* W1, int Pe, const int16_t* W2, int K, int O, int E, int moff,
                        HitPairs& pairs, bool traceback);

// The output profile of an entry: the query's rows, then the entry's, over
// the query positions before the alignment, its columns and the query
// positions after it (gap type where a profile has no position).
void merge_aligned_profiles(const SearchProfile& query, const SearchProfile& entry, const HitPairs& pairs,
                            int verbosity, SearchProfile& out);
// Identical and equivalent positions of row rq + 1 against row 1 of `out`,
// and the identity per position of the entry's aligned span.
void aligned_identity(const SearchProfile& out, int rq, const HitPairs& pairs, int D, int& identical,
                      int& equivalent, float& identity);

// The statistics of the scan: z-scores and E-values of the n scores
// (lengths 0 stay out of the fit with z 0 and E n; E n for all when the fit
// fails), message 660 and, with output-control value 1 above 0, the histogram.
void process_scores(const int* output_control, const std::vector<float>& score, const std::vector<int>& length,
                    std::vector<double>& z, std::vector<double>& ev);

}  // namespace trv
