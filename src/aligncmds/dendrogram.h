// The dendrogram command and its text-tree printer.
//
// `prndnd` draws the tree of a merge list made by `pair_group_cluster`
// (data/clustering.h) on a unit; it is shared by every command that shows a
// clustering.  `dendrogram` reads a labelled distance matrix file, clusters
// its items, draws the tree and lists the clusters below a cut level.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace trv {

// Draws the tree of the merge list of n items on `unit`: 2n - 1 lines in
// 61 columns (one label line per item, a bar line under each junction), then
// the level scale.  `ipair2` holds the n - 1 merges as survivor, absorbed
// (2 x (n-1), see data/clustering.h), `xlev` their levels.  codes[i-1] labels
// item i (the first `code_len` characters; a blank code is shown by the
// item's number).  n below 2: message 247, nothing drawn; all levels equal
// within 1e-10: message 353 with n when n is above 2, nothing drawn.
void prndnd(int unit, const int* ipair2, const float* xlev, int n, std::span<const std::string> codes,
            int code_len);

// The dendrogram command: reads the labelled distance matrix file `file_name`
// on `in_unit` (read_distance_matrix), clusters its items by the weighted
// pair-group average rule, draws the tree on `out_unit` and, when `cut` is
// above 0, lists the clusters whose merges lie below the cut, largest first.
// Returns 0, or 1 when the file could not be read (message given, nothing
// written) or the clustering made no progress (no tree, no clusters).
int dendrogram(int in_unit, int out_unit, std::string_view file_name, float cut);

}  // namespace trv
