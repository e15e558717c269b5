// Reading the labelled distance matrix file (the file `writ5mat` writes):
// the item count n in the first record, then one record per item, its label
// in columns 1-10 and its n values as blank-separated numbers after them.
// One reader serves the dendrogram and the principal-coordinates commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trv {

constexpr int DISTANCE_LABEL_LEN = 10;

struct DistanceMatrixFile {
  int n = 0;
  std::vector<std::string> labels;  // n labels of 10 characters
  std::vector<float> values;        // values[(k-1) + n (i-1)]: value k of record i
  float value(int i, int k) const { return values[static_cast<size_t>(k - 1) + static_cast<size_t>(n) * (i - 1)]; }
};

// Reads the file `file_name` on `unit` (opened "OLD", closed again).  Every
// record is read whole, however long.  A file that cannot be opened (the
// opener's message), a first record without a count, a count below 1, a
// missing record, a record with fewer than n numbers, a word that is not a
// number or a value that is not finite gives message 761 naming the file and
// the line under `routine` and returns 1; `m` is then emptied.  Returns 0.
int read_distance_matrix(int unit, std::string_view file_name, std::string_view routine, DistanceMatrixFile& m);

}  // namespace trv
