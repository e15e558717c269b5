// The search of the sequence database for relatives of a target sequence
// (`sequence_search`).
//
// Every database chain is aligned with the target on a residue-residue
// matrix: local alignments by the lane kernel (local_scan.h, the results of
// `align_lingp`), global ones by `align_lingp` itself.  Per chain: the score,
// the identical pairs, the percent identity, and up to three significances:
// SIGNI from shuffled sequences, SIGNI2 and SIGNI3 from the identities and
// scores of the 20 neighbouring chains in database order.  The best chains are
// listed in the log ("RELATED_SEQUENCES") and optionally in "seqsearch.dat";
// the significant ones are expanded through a sequence group file into the
// entries of the database file, which become the current alignment (the
// target alone when none qualifies).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "alignment/alignment_slot.h"
#include "alignment/pir.h"
#include "data/sequence_groups.h"

namespace trv {

struct SequenceSearchSettings {
  int randomizations = 0;   // R
  int listed = 0;           // top chains listed
  int diagonal = 0;         // band width (global alignments)
  int overhang = 0;
  float gap_intro = 0.0f, gap_ext = 0.0f;  // U, V
  float cutoff1 = 0.0f, cutoff2 = 0.0f;    // significance cut-offs
  float offset = 0.0f;                     // matrix offset
  float randomize_threshold = 0.0f;        // SIGNI3 needed to be randomised (window on)
  std::string_view matrix_file, target_file, chain_list, group_file;
  std::string_view identity_option, output_option, annotations, database_file;
  bool write_table = false;  // "seqsearch.dat"
  bool local = false;
  bool window = false;
  std::string_view table_file = "seqsearch.dat";
  // The units: input (matrix, target, database file), group file, structure
  // files of the reader, table, log.
  int in_unit = 11, group_unit = 12, struct_unit = 13, table_unit = 14, log_unit = 6;
};

// The positions of the target entry `code` in the target file (a counting
// read: nothing is stored), so that the residue capacity can hold it; 0
// when the file holds no such entry.
int target_positions(int in_unit, int struct_unit, std::string_view target_file, std::string_view code,
                     const PirReadOptions& reader);

// `slot` is the current alignment with its code list (value 1: the target's
// code) and `reader` the reader's settings (atom-file directories, water,
// hetero, hydrogen).  `L` is the residue capacity of the target.
void sequence_search(AlignmentSlot& slot, const PirReadOptions& reader, int32_t& seed, int& deleted_flag,
                     const SequenceSearchSettings& s, int L, const SequenceDb& db, int n,
                     std::span<const std::string> codes);

// nid x 100 / d, d the shorter length (flag 0) or the longer (flag 1), at least 1.
float sequence_identity(int flag, int nid, int tlen, int clen);
// E exchanges of two positions drawn by `lcg_int_random`, E the integer part
// of n x 0.01 x 150.0 in single precision; the seed is made non-negative first.
void shuffle_sequence(std::span<int> types, int n, int32_t& seed);
// Mean (sum / 20) and deviation (divisor 19) of values[first..last] but c
// (1-based positions).
void window_statistics(std::span<const float> values, int c, int first, int last, float& mean, float& sd);
// order = 1..n, then the first ntop places selection-sorted by the key
// (1 SIGNI, 2 SIGNI2, 3 pid, 4 score, 5 lengths; message 235 otherwise).
// Equal keys go by `tie` (the greater first) when it is given, else the one
// met first stays ahead.
void sortlist(int ntop, int n, int key, std::span<const float> signi, std::span<const float> signi2,
              std::span<const float> pid, std::span<const float> score, std::span<const int> lengths,
              std::vector<int>& order, std::span<const float> tie = {});

}  // namespace trv
