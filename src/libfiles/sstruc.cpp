#include "libfiles/sstruc.h"

#include <algorithm>
#include <vector>

#include "libfiles/lib_io.h"
#include "shell/alloc.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/units.h"

namespace trv {

SstrucLibrary sstruc_library;

void rdsslib(int unit, std::string_view file_name, SstrucLibrary& lib, int mresss, int msstyp) {
  mresss = std::max(mresss, 1);
  msstyp = std::max(msstyp, 1);
  realloc1(lib.code, 1, msstyp, 0, "rdsslib", "isstyp");
  realloc1(lib.nres, 1, msstyp, 0, "rdsslib", "nressst");
  realloc2(lib.thresholds, 1, N_SS_THRESHOLDS, 1, msstyp, 0, "rdsslib", "sstrsh");
  realloc3(lib.dist, 1, mresss, 1, mresss, 1, msstyp, 0, "rdsslib", "dstsst");
  lib.nentries = 0;

  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  int seen = 0;
  std::vector<float> row;
  while (read_line(f, rec)) {
    const std::string head = head_of(rec, 50);
    if (head.compare(0, 6, "ENTRY:") != 0) continue;
    int code = 0, n = 0;
    float th[N_SS_THRESHOLDS] = {};
    if (fmt_read_internal(std::string_view(head).substr(6), "(2i3,6f5.2)",
                          {It(code), It(n), It(std::span<float>(th, N_SS_THRESHOLDS))}) > 0) {
      // An entry line whose fields do not read: reported, and the line is skipped.
      wrtmsg(270, "rdsslib", Msg().S(1, f.name));
      continue;
    }
    ++seen;
    const bool store = seen <= msstyp;
    if (!store) wrtmsg(223, "rdsslib", Msg().I(1, seen).I(2, msstyp).S(1, "MSSTYP"));
    if (n > mresss) wrtmsg(223, "rdsslib", Msg().I(1, n).I(2, mresss).S(1, "MRESSS"));
    if (store) {
      lib.nentries = seen;
      lib.code(seen) = code;
      lib.nres(seen) = std::clamp(n, 0, mresss);
      for (int k = 1; k <= N_SS_THRESHOLDS; ++k) lib.thresholds(k, seen) = th[k - 1];
    }
    // The n rows of the matrix, each starting on a new line.  A row that does
    // not read keeps 0.0 where it failed; the next row starts on the next line.
    row.assign(static_cast<size_t>(std::max(n, 0)), 0.0f);
    for (int i = 1; i <= n; ++i) {
      std::fill(row.begin(), row.end(), 0.0f);
      const int st = free_read(unit, {It(std::span<float>(row))});
      if (store && i <= mresss)
        for (int j = 1; j <= std::min(n, mresss); ++j) lib.dist(i, j, seen) = row[static_cast<size_t>(j - 1)];
      if (st < 0) break;  // end of the file
    }
  }
  close_library(f);
}

}  // namespace trv
