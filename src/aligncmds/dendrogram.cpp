/*
 * Draws a clustering tree as text and runs the dendrogram command. traversal orders the merges so
 * that each absorbed cluster's merges are drawn right after the merge that absorbed it. prndnd
 * maps each level to a column, with the highest level on the left, and writes label and bar lines
 * in that order, then the scale. dendrogram reads the matrix, clusters it, calls prndnd and, for a
 * positive cut, lists the clusters found by cluster_members.
 */
#include "aligncmds/dendrogram.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "aligncmds/distance_matrix_file.h"
#include "data/clustering.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

constexpr int TREE_WIDTH = 61;

// The traversal of the merge list: the survivor's merges in the order made,
// each followed at once by the merges of the cluster it absorbed.  Returns
// the merges in drawing order.
std::vector<int> traversal(const int* ipair2, int n) {
  const int nm = n - 1;
  std::vector<int> succ(static_cast<size_t>(nm) + 1, 0), top(static_cast<size_t>(nm) + 1, 0);
  // Per cluster: the first and the latest merge that has it as survivor.
  std::vector<int> first(static_cast<size_t>(n) + 1, 0), latest(static_cast<size_t>(n) + 1, 0);
  auto valid = [n](int i) { return i >= 1 && i <= n; };
  for (int k = 1; k <= nm; ++k) {
    const int a = ipair2[2 * (k - 1)], b = ipair2[2 * (k - 1) + 1];
    // When a has already survived a merge, k is appended at the end of the chain reached from a's
    // latest merge, which by then also runs through the merges of everything a absorbed; guard
    // stops the walk after nm steps. Otherwise k starts a chain of its own and is marked a top.
    if (valid(a) && latest[static_cast<size_t>(a)] > 0) {
      int w = latest[static_cast<size_t>(a)];
      int guard = 0;
      while (succ[static_cast<size_t>(w)] != 0 && guard++ < nm) w = succ[static_cast<size_t>(w)];
      succ[static_cast<size_t>(w)] = k;
    } else {
      top[static_cast<size_t>(k)] = 1;
    }
    // When b had merges of its own, its first merge is hung directly after k and is no longer a
    // top. With 3 items and merges (1,2) then (1,3), merge 1 is a top, merge 2 is appended after
    // it, and the order is 1, 2.
    if (valid(b) && first[static_cast<size_t>(b)] > 0) {
      const int w = first[static_cast<size_t>(b)];
      top[static_cast<size_t>(w)] = 0;
      succ[static_cast<size_t>(k)] = w;
    }
    if (valid(a)) {
      if (first[static_cast<size_t>(a)] == 0) first[static_cast<size_t>(a)] = k;
      latest[static_cast<size_t>(a)] = k;
    }
  }
  std::vector<int> order;
  int start = 0;
  // Drawing starts from the first top merge. seen stops the walk on a cycle, so a malformed list
  // gives a shorter order rather than an endless loop.
  for (int k = 1; k <= nm && start == 0; ++k)
    if (top[static_cast<size_t>(k)] == 1) start = k;
  std::vector<unsigned char> seen(static_cast<size_t>(nm) + 1, 0);
  for (int w = start; w != 0 && !seen[static_cast<size_t>(w)]; w = succ[static_cast<size_t>(w)]) {
    seen[static_cast<size_t>(w)] = 1;
    order.push_back(w);
  }
  return order;
}

// The label line of item `item`: its code when not blank, else its number.
void label_line(int unit, const std::string& buf, std::span<const std::string> codes, int code_len, int item,
                const float* level) {
  const std::string_view bufv(buf);
  std::string code;
  if (item >= 1 && static_cast<size_t>(item) <= codes.size()) {
    const std::string_view c(codes[static_cast<size_t>(item - 1)]);
    code = fixed_len(c.substr(0, std::min<size_t>(c.size(), static_cast<size_t>(std::max(code_len, 0)))),
                     static_cast<size_t>(std::max(code_len, 0)));
  }
  const bool blank = trim(code).empty();
  if (level) {
    if (!blank)
      fmt_write(unit, "(6x,a,1x,a10,1x,f10.4)", {It(bufv), It(code), It(*level)});
    else
      fmt_write(unit, "(6x,a,1x,i10,1x,f10.4)", {It(bufv), It(item), It(*level)});
  } else {
    if (!blank)
      fmt_write(unit, "(6x,a,1x,a10)", {It(bufv), It(code)});
    else
      fmt_write(unit, "(6x,a,1x,i10)", {It(bufv), It(item)});
  }
}

}  // namespace

void prndnd(int unit, const int* ipair2, const float* xlev, int n, std::span<const std::string> codes,
            int code_len) {
  if (n < 2) {
    wrtmsg(247, "prndnd");
    return;
  }
  const int nm = n - 1;
  float lo = xlev[0], hi = xlev[0];
  for (int k = 2; k <= nm; ++k) {
    lo = std::min(lo, xlev[k - 1]);
    hi = std::max(hi, xlev[k - 1]);
  }
  // The negated test also stops on NaN levels.
  if (!(std::fabs(hi - lo) >= 1e-10f)) {
    if (n > 2) wrtmsg(353, "prndnd", Msg().I(1, n));
    return;
  }
  const float span = hi - lo;
  // Levels map linearly onto the 61 columns, with 4% of the span as margin on each side and the
  // highest level on the left. With levels 0..1: left = 1.04 and step = -0.018, so level 1 falls
  // in column 3, level 0.5 in column 31 and level 0 in column 58.
  const float left = hi + 0.04f * span;
  const float right = lo - 0.04f * span;
  const float step = -(left - right) * (1.0f / 60.0f);
  auto column = [&](float v) {
    const float c = 1.0f + (v - left) / step;
    // Levels lie in columns 3..58; the clamp only guards the buffer.
    if (!(c >= 1.0f)) return 1;
    if (c >= static_cast<float>(TREE_WIDTH)) return TREE_WIDTH;
    return static_cast<int>(c);
  };

  const std::vector<int> order = traversal(ipair2, n);
  std::string buf(TREE_WIDTH, ' ');
  // The first label is the survivor of the first drawn merge. After each merge the next label is
  // the cluster that merge absorbed.
  int item = order.empty() ? 1 : ipair2[2 * (order.front() - 1)];
  for (const int w : order) {
    const int p = column(xlev[w - 1]);
    // The label line shows a dash run from the merge column to the right edge, with a dot at the
    // junction. The bar line then clears that run and leaves a '|' at the column, which stays in
    // buf and draws the vertical links on later lines.
    for (int c = p; c <= TREE_WIDTH; ++c) buf[static_cast<size_t>(c - 1)] = '-';
    buf[static_cast<size_t>(p - 1)] = '.';
    label_line(unit, buf, codes, code_len, item, &xlev[w - 1]);
    for (int c = p; c <= TREE_WIDTH; ++c) buf[static_cast<size_t>(c - 1)] = ' ';
    buf[static_cast<size_t>(p - 1)] = '|';
    fmt_write(unit, "(6x,a)", {It(std::string_view(buf).substr(0, static_cast<size_t>(p)))});
    item = ipair2[2 * (w - 1) + 1];
  }
  // The last item has no merge of its own, so its line runs the full width.
  buf.assign(TREE_WIDTH, '-');
  buf[0] = '.';
  label_line(unit, buf, codes, code_len, item, nullptr);

  // The level scale: a tick every 5 columns.
  float t[13];
  t[0] = left;
  // Ticks fall every 5 columns from left, so t[12] = left + 60 step = right. The values are
  // printed on two staggered rows.
  for (int k = 0; k < 12; ++k) t[k + 1] = t[k] + 5.0f * step;
  const float even[7] = {t[0], t[2], t[4], t[6], t[8], t[10], t[12]};
  const float odd[6] = {t[1], t[3], t[5], t[7], t[9], t[11]};
  fmt_write(unit, "(/6x, '+', 12('----+'))", {});
  fmt_write(unit, "(1x, 7f10.4)", {It(std::span<const float>(even, 7))});
  fmt_write(unit, "(6x, 6f10.4)", {It(std::span<const float>(odd, 6))});
  fmt_write(unit, "(//)", {});
}

int dendrogram(int in_unit, int out_unit, std::string_view file_name, float cut) {
  DistanceMatrixFile m;
  if (read_distance_matrix(in_unit, file_name, "dendrogram", m) != 0) return 1;
  const int n = m.n;
  const size_t N = static_cast<size_t>(n);
  // Record i fills column i.
  std::vector<float>& dista = m.values;
  std::vector<float> xlev(N, 0.0f), xsim(N, 0.0f);
  std::vector<int> ipair2(2 * N, 0), nmemb(N, 0);

  fmt_write(out_unit, "(//2a//)",
            {It(std::string_view("Weighted pair-group average clustering based on a ")),
             It(std::string_view("distance matrix:"))});
  const int merges = pair_group_cluster(dista.data(), n, n, ipair2.data(), xlev.data(), xsim.data());
  if (merges < n - 1) return 1;  // message 695 given: no tree, no clusters
  prndnd(out_unit, ipair2.data(), xlev.data(), n, m.labels, DISTANCE_LABEL_LEN);
  if (!(cut > 0.0f)) return 0;

  // The member indices of cluster f fill column f of imemb (stride N), nmemb[f-1] of them, so N x
  // N holds any split of n items.
  std::vector<int> imemb(N * N, 0);
  int nclus = 0;
  cluster_members(n, cut, nclus, nmemb.data(), imemb.data(), xlev.data(), ipair2.data());
  fmt_write(out_unit, "(a,f8.2)", {It(std::string_view("CLUSTER_CUT             : ")), It(cut)});
  fmt_write(out_unit, "(a,i6)", {It(std::string_view("Total number of clusters: ")), It(nclus)});
  fmt_write(out_unit, "(a/)", {It(std::string_view("Members of all clusters are listed next, from large to small. "))});
  std::vector<std::string> codes;
  for (int f = 1; f <= nclus; ++f) {
    const int size = nmemb[static_cast<size_t>(f - 1)];
    const std::span<const int> members(&imemb[N * static_cast<size_t>(f - 1)], static_cast<size_t>(size));
    fmt_write(out_unit, "(a,2i6)", {It(std::string_view("Codes of the members of cluster i, its size  : ")), It(f), It(size)});
    codes.clear();
    for (const int i : members) codes.push_back(fixed_len(right_side(m.labels[static_cast<size_t>(i - 1)], 14), DISTANCE_LABEL_LEN));
    fmt_write(out_unit, "(9999(a10,1x))", {It(std::span<const std::string>(codes), DISTANCE_LABEL_LEN)});
    fmt_write(out_unit, "(/a,2i6)", {It(std::string_view("Indices of the members of cluster i, its size: ")), It(f), It(size)});
    fmt_write(out_unit, "(9999i5)", {It(members)});
    fmt_write(out_unit, "(/)", {});
  }
  return 0;
}

}  // namespace trv
