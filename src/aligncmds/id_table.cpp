/*
 * Builds the sequence identity table and writes the counts and percentages to the log. The table
 * is then turned into a distance table and written to a file.
 */
#include "aligncmds/id_table.h"

#include <algorithm>
#include <cmath>

#include "alignment/block_routines.h"
#include "alignment/matrix_files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/strings.h"

namespace trv {

std::string id_table_label(std::string_view code, float resolution) {
  const std::string head = fixed_len(code.substr(0, std::min<size_t>(code.size(), 6)), 6);
  const float r = std::min(std::fabs(resolution), 9.9f);
  return fmt_string("(a6,'@',f3.1)", {It(head), It(r)});
}

int id_table(int file_unit, int log_unit, const Array2<char>& caln, int naln, std::span<const std::string> labels,
             int n, std::string_view file_name, Array2<int>& work) {
  if (n < 1) n = 0;
  identity_count_table(caln, naln, n, work);
  fmt_write(log_unit, "(/a//a/a/a/)",
            {It(std::string_view("Sequence identity comparison (ID_TABLE):")),
             It(std::string_view("   Diagonal       ... number of residues;")),
             It(std::string_view("   Upper triangle ... number of identical residues;")),
             It(std::string_view("   Lower triangle ... % sequence identity, id/min(length)."))});
  writi2mat(log_unit, labels, n, work);
  if (n >= 1) work(1, 1) = 0;
  // The lower triangle's percentages become 100 minus the identity, mirrored so the table is
  // symmetric with a zero diagonal: 85% becomes 15 at both (i,k) and (k,i).
  for (int i = 2; i <= n; ++i) {
    for (int k = 1; k <= i - 1; ++k) {
      const int d = 100 - work(i, k);
      work(i, k) = d;
      work(k, i) = d;
    }
    work(i, i) = 0;
  }
  if (open_output(file_unit, trim(lstrip(file_name))) != 0) return 1;
  writi3mat(file_unit, labels, n, work);
  return close_output(file_unit) != 0 ? 1 : 0;
}

}  // namespace trv
