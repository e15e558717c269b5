// The multi-purpose alignment command (module talign_module): progressive
// alignment of groups of alignment entries (sequences, structures or both) on a
// weighted sum of six position-position dissimilarity features, the fits of the
// structures, the vertical report and the structural quality score.
//
// The routines work on the current alignment (`alignment_data`: ialn,
// irestypn, ccaln, nresn) and on the structures of its entries
// (`aligned_structures`), sized by their allocators; everything else arrives
// in the option block `TalignOptions` and in the call's own `TalignWork`.
// Position-position matrices are kept contiguous at the sizes of the two
// groups (first group's position fastest): D[(i-1) + n1*(j-1)]; the gap
// matrix of a group of length L is (L+2) x (L+2), rows and columns 0..L+1:
// G[e + (L+2)*d].  Nothing is sized by MAXRES squared.
//
// A group is a list of entries (1-based entry numbers) whose ialn columns
// form one alignment of `length` positions.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "alignment/dp_align.h"
#include "shell/array.h"
#include "shell/variables.h"

namespace trv::ma {

constexpr int N_FEATURES = 6;
constexpr int N_GAP_2D = 8;
constexpr int RR_ORDER = 21;  // residue types of the residue matrix: 20 standard types and the gap

// The command's options.  Those `op_parameters` prints carry their label's name.
struct TalignOptions {
  std::string fit_atoms = "CA";
  bool fit = true;
  bool improve_alignment = true;
  std::string atom_files_directory = "";
  bool water_io = false, hetatm_io = false, hydrogen_io = false;
  bool no_ter = false;
  std::string output = "";
  bool fit_on_first = false;
  bool write_fit = false;
  bool fit_pdbnam = true;
  bool write_whole_pdb = false;
  bool current_directory = true;
  std::vector<float> feature_weights = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  bool normalize_pp_scores = false;
  float gap_penalties[2] = {-450.0f, -50.0f};
  bool gap_function = false;
  float gap_penalties_2d[N_GAP_2D] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  float gap_gap_score = 9999.0f;       // undefined: no gap correction
  float gap_residue_score = 9999.0f;
  std::string rr_file = "";
  int off_diagonal = 100;
  int overhang = 0;
  bool local_alignment = false;
  float matrix_offset = 0.0f;
  int n_subopt = 1;
  float subopt_offset = 0.0f;
  float gap_penalties_3d[2] = {0.0f, 1.75f};
  bool align3d_trf = false;
  std::vector<float> rms_cutoffs = {3.5f};
  // Options without a printed label.
  int align_block = 1;                 // in/out
  int max_gap_length = 99999;
  std::string align_what = "TREE";     // "TREE", "PAIRWISE" or neither (the fixed order)
  std::string external_kind = "DISTANCE";  // "SIMILAR" or "DISTANCE": kind of the feature-6 matrix
  bool keep_kind = false;              // a similarity matrix from rr_file stays a similarity
  std::string fit_suffix_old = ".pdb", fit_suffix_new = ".fit";
  // Settings of the dissimilarity features.
  std::string sequence_feature_mode = "";
  bool read_sequence_matrix = false;
  bool write_matrix_file = false;
  std::string matrix_input_file = "scores_in.mat";
  std::string matrix_output_file = "scores_out.mat";
  bool sequence_weighting = false;
  float pseudo_count_weight = 1.0f;
  bool pssm_score_switch = false;
  std::string profile_scoring = "PSSM";
  std::string profile_combination = "";
  std::string background_file = "";
  std::string generalized_rr_file = "";
  std::vector<float> fix_offsets = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // Output-control switches (TOP variable 6).
  std::array<int, 5> output_control = {1, 1, 1, 1, 1};
  // Units.
  int input_unit = 11, output_unit = 14, log_unit = 6;
};

// Entries of the current alignment as the command sees them.
struct TalignEntries {
  int& nseq;              // in/out: drops by one for a final "_fix_pos" entry
  StrVar& codes;          // ALIGN_CODES
  StrVar& atom_files;     // atom-files variable: in/out
  int& setup;             // set-up switch: in/out
  // The atom files a lookup of the codes has just found (the driver's sizing
  // pass), or none.
  std::span<const std::string> located = {};
};

struct Group {
  std::vector<int> members;
  int length = 0;
};

// What the exactness test of a residue matrix's sums needs: every value
// finite, the smallest unit in the last place of the non-zero values (as a
// power of two; INT_MAX when all are 0) and the largest magnitude.
struct MatrixUnits {
  bool finite = true;
  int low = INT_MAX;
  float top = 0.0f;
};
MatrixUnits matrix_units(const Array2<float>& M);

// Per-call working data: the residue matrix, the atom tables and what the
// features need besides the shared arrays.
struct TalignWork {
  Array2<float> rr;             // (21, 21) residue matrix, once read
  MatrixUnits rr_units;         // matrix_units(rr), set with rr
  float kind = 1.0f;            // -1 similarity, +1 distance
  float gap_open = 0.0f, gap_ext = 0.0f;   // the local (rescaled) gap penalties
  Array2<int> fit_atom;         // (MAXRES, nseq): the FIT_ATOMS atom of each residue, 0 when none
  Array2<int> ca_atom;          // (MAXRES, nseq): the CA atom (structure gap penalties)
  std::vector<char> is_structure;   // 1-based: entry is a structure entry whose atoms are loaded
  bool structures = false;      // the structures were read
  bool fix_pos = false;         // a final "_fix_pos" entry follows the entries
  int fix_entry = 0;            // its entry number
  Array2<int> ialn_in;          // (MAXRES, nseq + fix) the alignment as it came in
  int naln_in = 0;
  std::vector<float> feature;   // scratch: the feature matrix of the pair being scored
  std::vector<float> pair;      // scratch: the dissimilarity matrix of the pair (tree and merges)
};

// Sets a work matrix to n copies of `value`.  A matrix that must grow takes
// twice its room at least: the pairs of a tree and the merges come in ever
// larger sizes, and each new block is fresh pages to touch.
template <class T>
void assign_matrix(std::vector<T>& v, size_t n, const T& value) {
  if (n > v.capacity()) v.reserve(std::max(n, 2 * v.capacity()));
  v.assign(n, value);
}

// ---- Group alignment -------------------------------------------------------

// Dynamic programming of two groups on D (len_a x len_b) with fixed or, with
// `gap_function`, position-dependent gap penalties (G, (len_a+2)^2).  The
// lists receive, for each new position, the position of each group or 0.
// `d` holds the gap penalties (gap_diag: the diagonal one of the gap
// function), the room of the lists (capacity), the band (band_width), the
// score sense (factor), local, the matrix offset, and for the gap function
// max_gap and the suboptimal passes; the linear gaps make one alignment.
void align_groups(bool gap_function, int len_a, int len_b, const DpSettings& d, int overhang,
                  std::span<const float> D, std::span<const float> G, std::vector<int>& list_a,
                  std::vector<int>& list_b, int& L, float& score);

// Structure-dependent gap penalties of group a (length len_a) from the weights
// w1..w7 of `gap_2d` (GAP_PENALTIES_2D; the eighth, the diagonal penalty, is
// not read here): fills G ((len_a+2)^2) and the feature rows F (F(p, 1..4) =
// F[(p-1) + ld*(row-1)]).  The CA atom of each member structure's residues is
// written into ca_atom.
void group_gap_penalties(std::span<const float, N_GAP_2D> gap_2d, int len_a, const Group& a, std::vector<float>& G,
                         std::vector<float>& F, int F_ld, TalignWork& work);

// Inserts the gaps of a new alignment (position list `list`, length L) into
// the rows of the group's members; `cur_len` is the group's current length.
// F (optional, rows 1..4 of leading dimension F_ld) moves with the rows.
// Returns false after message 247 when the lengths do not add up.
bool disperse3(std::span<const int> list, int L, Array2<int>& ialn, int cur_len, std::span<const int> members,
               std::vector<float>* F = nullptr, int F_ld = 0);
bool disperse4(std::span<const int> list, int L, Array2<int>& ialn, int cur_len, std::span<const int> members);
// Number of members with a residue at each position 1..length.
void group_position_counts(const Array2<int>& ialn, std::span<const int> members, std::vector<int>& counts,
                           int length);
bool position_has_residue(int position, const Array2<int>& ialn, std::span<const int> members);

// ---- Average structures and fits -------------------------------------------

// Average of the members' fit atoms at positions 1..L (0-based vectors of L
// elements); x = -999.0 where no member has an atom.  c(p): atoms averaged.
void group_average_coords(const Array2<float>& x, const Array2<float>& y, const Array2<float>& z,
                          std::span<const int> members, const Array2<int>& ialn, int L,
                          const Array2<int>& atom_index, std::vector<float>& ax, std::vector<float>& ay,
                          std::vector<float>& az, std::vector<int>& c);
// Least-squares fit of (x2, y2, z2) onto (x1, y1, z1) in place.
void fit_average_coords(const float* x1, const float* y1, const float* z1, float* x2, float* y2, float* z2,
                        int n, float& rms_before, float& rms_after);

// ---- Position dissimilarity matrix -----------------------------------------

// What one merge (or one pair of the tree) passes to the matrix.
struct MergeInput {
  const Group* g1 = nullptr;
  const Group* g2 = nullptr;
  std::span<const float> gap_matrix;   // group 1's structure gap matrix ((n1+2)^2) or empty
  int gap_matrix_len = 0;              // the group length it was computed for
};

// Builds D (n1 x n2, contiguous) for the two groups: compacts both groups'
// rows of ialn (n1, n2 in/out: the lengths), computes and adds the features,
// the gap correction, prints and writes.  Feature 2 may move the atoms of
// group 2.  Returns false after an error message (the caller gives up).
bool rr_distance_matrix(const TalignOptions& o, TalignWork& w, std::span<const float> weights,
                        const MergeInput& in, int& n1, int& n2, std::vector<float>& D);

void add_feature_matrix(float weight, std::vector<float>& F, std::vector<float>& D, int n1, int n2,
                        bool standardise);
// Min-max rescaling to about 0..1000; a matrix without range (truncated
// minimum = maximum) becomes zeros after warning 780 naming `feature`.
void normalise_min_max(std::vector<float>& F, int n1, int n2, int feature = 0);
void standardise_matrix(std::vector<float>& F, int n1, int n2);
// Drops the positions where no member has a residue; map (optional, 1-based,
// at least n+1 elements) receives each old position's new one, 0 if dropped.
void drop_group_gap_columns(Array2<int>& ialn, int& n, std::span<const int> members, std::vector<int>* map);
// Reads a position score file of rows x columns (counts must match: message
// 270 naming file and line otherwise).  Returns false on failure.
bool read_external_matrix(int unit, std::vector<float>& M, int rows, int columns, std::string_view file);

// ---- Sequence and profile feature ------------------------------------------

// Feature 1 into F (n1 x n2).  `fix` (n1 x n2 or empty) is added.  Returns
// false after an error message.
bool rr_distance_matrix1_sa(const TalignOptions& o, TalignWork& w, const Group& g1, const Group& g2, int n1, int n2,
                            std::span<const float> fix, std::vector<float>& F);
float distseq2s(const Array2<int>& ialn, std::span<const int> m1, std::span<const int> m2, int i, int j,
                const Array2<int>& restyp, const Array2<float>& M, int order, std::span<const float> w1,
                std::span<const float> w2);
float distseq3_sa(const Array2<int>& ialn, std::span<const int> m1, std::span<const int> m2, int i, int j,
                  const Array2<int>& restyp, const Array2<float>& M, int order);
// One value from two per-position 21 x 21 matrices (M[(t1-1) + 21*(t2-1)]):
// "max", "sum" or "ave" (any case); 0.0 for any other word.
float combine_values(std::string_view word, const Array2<int>& restyp, const Array2<int>& ialn, int i, int j,
                     std::span<const int> m1, std::span<const int> m2, std::span<const float> M1,
                     std::span<const float> M2);

// ---- Log-odds profiles -----------------------------------------------------

// Position-based weights and weighted frequencies of the residue types T
// (npos x n, T[(p-1) + npos*(k-1)]); f is npos x 21.
void group_profile_frequencies(std::span<const int> T, int n, int npos, std::vector<float>& w,
                               std::vector<float>& pw, std::vector<float>& r, std::vector<float>& f);
// Log-odds profile Q (npos x 21, Q[(p-1) + npos*(t-1)]) of a group at its
// positions 1..npos.  Returns false after an error message.
bool log_odds_matrix(int unit, const Array2<int>& restyp, const Array2<int>& ialn, std::span<const int> members,
                     int npos, float beta, std::vector<float>& Q, std::string_view background_file,
                     std::string_view generalized_file);

// ---- Structural features ---------------------------------------------------

float value_class3(float v);
void value_class_dissimilarity(std::vector<float>& F, const Group& g1, const Group& g2, int n1, int n2,
                               const Array2<int>& ialn, const Array2<float>& values);
void ss_class_dissimilarity(std::vector<float>& F, const Group& g1, const Group& g2, int n1, int n2,
                            const Array2<int>& ialn, const Array2<int>& codes);
void local_distance_dissimilarity(std::vector<float>& F, const Group& g1, const Group& g2, int n1, int n2,
                                  const Array2<int>& ialn, const TalignWork& w);
void distance_position_score(std::vector<float>& S, const std::vector<float>& x1, const std::vector<float>& y1,
                             const std::vector<float>& z1, int n1, const std::vector<float>& x2,
                             const std::vector<float>& y2, const std::vector<float>& z2, int n2, bool saturate);
int find_value_from(int value, std::span<const int> list, int start, int n);
void defined_position_list(std::span<const float> x, int n, std::vector<int>& list);
// Feature 2; ref1/ref2 are the first members' residues at each input position.
// Returns false after an error message.
bool rr_distance_matrix2(const TalignOptions& o, TalignWork& w, std::vector<float>& F, const Group& g1,
                         const Group& g2, int n1, int n2, std::span<const int> ref1, std::span<const int> ref2,
                         std::span<const float> gap_matrix);

// ---- Tree, report, command -------------------------------------------------

// Pairwise distances of the entries, their clustering and the merge list
// (pairs (a, b), 1-based).  Returns false after an error.
bool build_tree(const TalignOptions& o, TalignWork& w, std::vector<Group>& groups, bool block_switch, int n,
                std::vector<float>& D, std::vector<std::array<int, 2>>& merges, std::vector<float>& levels,
                std::span<const std::string> labels);

// The vertical report of a merge (nothing unless output-control value 2 > 0).
void wrvertaln3(const TalignOptions& o, const TalignWork& w, int n, std::span<const std::string> codes, int L,
                const Group& g1, const Group& g2, std::span<const float> D, int ld, std::span<const int> list1,
                std::span<const int> list2, float score);
float dp_pair_score(bool on, int k, std::span<const int> list1, std::span<const int> list2,
                    std::span<const float> D, int ld);
void writ6mat(int unit, std::span<const std::string> labels, int n, const Array2<float>& m);

// The option table.
void op_parameters(const TalignOptions& o, std::span<const std::string> codes, int unit);

// Steps before the alignment: the atom files of the structure entries,
// their FIT_ATOMS atoms and features as the options need them, the copy of
// the incoming alignment, the residue matrix (rescaled, with the local gap
// penalties `w.gap_open`, `w.gap_ext` set by the caller) and its kind.
// Returns false after an error message.
bool load_entry_data(TalignOptions& o, TalignWork& w, TalignEntries& e);

// The command.  `score` receives the last step's score.  Returns 0, or 1
// after an error (the alignment, the structures and the atom-files
// variable are then as they came in).
int talign(TalignOptions& o, TalignEntries& e, float& score);

}  // namespace trv::ma
