// The list filler of the tracebacks and the suboptimal-alignment report.
#include <algorithm>
#include <string>

#include "alignment/dp_kernel.h"
#include "data/scalars.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv::dp_detail {

// Counts the new entry first and rejects it once `length` reaches `capacity`: it reports message
// 252 with the capacity, takes the count back and returns false, so at most capacity - 1 pairs are
// ever stored.
bool ListFill::push(int a, int b) {
  ++length;
  if (length >= capacity) {
    wrtmsg(252, routine, Msg().I(1, capacity).sev(1));
    --length;
    return false;
  }
  // The lists grow only when the count passes their size and never shrink, so entries past
  // `length` may remain from an earlier fill.
  if (static_cast<size_t>(length) > l1.size()) {
    l1.resize(static_cast<size_t>(length));
    l2.resize(static_cast<size_t>(length));
  }
  l1[static_cast<size_t>(length - 1)] = a;
  l2[static_cast<size_t>(length - 1)] = b;
  return true;
}

// Reverses only the first `length` entries; anything stored beyond them keeps its place.
void ListFill::reverse() {
  std::reverse(l1.begin(), l1.begin() + length);
  std::reverse(l2.begin(), l2.begin() + length);
}

namespace {

// "SEQ1: " and the values, all on one record.
std::string index_line(const char* head, const std::vector<int>& list, int i1, int i2) {
  std::string rec = head;
  // With no aligned pair (`i1` still 0) the record is just the head.
  if (i1 < 1) return rec;
  const int chunk = 9999;
  // Each call formats at most 9999 values so that the repeat count of "(9999i5)" covers them; for
  // i1 = 1 and i2 = 12000 the calls take 9999 values and then 2001.
  for (int p = i1; p <= i2; p += chunk) {
    const int cnt = std::min(chunk, i2 - p + 1);
    rec += fmt_string("(9999i5)", {It(std::span<const int>(list.data() + (p - 1), static_cast<size_t>(cnt)))});
  }
  return rec;
}

}  // namespace

// Values of `x` are taken in order, one per pair whose two entries are both positive; a missing
// value counts as 0. `naln` spans the first to the last such pair, `sneqv1` counts pairs whose
// value is_nonzero_real, and `oscore` removes the summed offsets from `score`.
void subopt_pass(SuboptReport& rep, int pass, const std::vector<int>& list1, const std::vector<int>& list2,
                 int length, float score, const std::vector<float>& x, float subopt_offset) {
  int neqv = 0, i1 = 0, i2 = 0, sneqv1 = 0;
  float sumx = 0.0f;
  size_t ix = 0;
  for (int p = 1; p <= length; ++p) {
    if (list1[static_cast<size_t>(p - 1)] > 0 && list2[static_cast<size_t>(p - 1)] > 0) {
      ++neqv;
      if (i1 == 0) i1 = p;
      i2 = p;
      const float xv = ix < x.size() ? x[ix] : 0.0f;
      ++ix;
      sumx += xv;
      if (is_nonzero_real(xv)) ++sneqv1;
    }
  }
  const int naln = neqv > 0 ? i2 - i1 + 1 : 0;
  // With no penalty per pair there is nothing to count.
  const float sneqvn = subopt_offset != 0.0f ? sumx / subopt_offset : 0.0f;
  const float oscore = score - sumx;

  // Only the first pass opens the report, under the trimmed `out_dir` when it is not blank, and
  // prints the table head to unit 6; `open` records whether the open succeeded.
  if (pass == 1) {
    std::string path = rep.file_name;
    if (len_trim(rep.out_dir) > 0) {
      std::string dir(rep.out_dir.substr(0, static_cast<size_t>(len_trim(rep.out_dir))));
      addpath(dir, path);
    }
    rep.open = open_output(rep.unit, path) == 0;
    fmt_write(6, "(a)", {It(std::string_view(""))});
    fmt_write(6, "(a)", {It(std::string_view("   i   i1   i2 naln neqv      oscore      score       sneqvN sneqv1"))});
    fmt_write(6, "(a)", {It(std::string(67, '-'))});
  }
  fmt_write(6, "(5(i4,1x),3(f11.1,1x),i6)/",
            {It(pass), It(i1), It(i2), It(naln), It(neqv), It(oscore), It(score), It(sneqvn), It(sneqv1)});
  // When the report could not be opened, later lines go to unit 6 only.
  if (!rep.open) return;
  fmt_write(rep.unit, "(a,5(i4,1x),3(f11.1,1x),i6)/",
            {It(std::string_view("ALIGNMENT: ")), It(pass), It(i1), It(i2), It(naln), It(neqv), It(oscore),
             It(score), It(sneqvn), It(sneqv1)});
  unit_write_record(rep.unit, index_line("SEQ1: ", list1, i1, i2));
  unit_write_record(rep.unit, index_line("SEQ2: ", list2, i1, i2));
}

// The flag is cleared in every case, so a second call does nothing.
void subopt_close(SuboptReport& rep) {
  if (rep.open) close_output(rep.unit);
  rep.open = false;
}

void no_path_to_end(SuboptReport& rep, std::vector<int>& list1, std::vector<int>& list2, int& length) {
  // Reports message 250, calls recover(1), empties the list and closes the report.
  wrtmsg(250, rep.routine, Msg().S(1, "no path through the diagonal band to the end cell"));
  recover(1);
  length = 0;
  list1.clear();
  list2.clear();
  subopt_close(rep);
}

}  // namespace trv::dp_detail
