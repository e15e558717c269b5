// Set-up of the alignment tests: residue types, a current alignment of a given
// capacity, and the code and atom-file lists of a slot held by the test.
#pragma once

#include <string>
#include <vector>

#include "alignment/alignment_core.h"
#include "alignment/alignment_slot.h"
#include "alignment/alignment_state.h"
#include "data/allocators.h"
#include "data/groups.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "test_support.h"

namespace aln_test {

struct Slot {
  trv::StrVar codes, files;
  int nseq = 0;
  trv::AlignmentSlot view() { return trv::slot_view(trv::alignment_data, nseq, codes, files); }
};

// Fresh status (errors do not end the run), residue types, and the current
// alignment allocated for maxres positions and maxseq entries.
inline void fresh_alignment(int maxres, int maxseq) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  trv::reset_capacities();
  trv::cap::MAXRES = maxres;
  trv::cap::MAXSEQ = maxseq;
  trv::allocate_all_data(0);
  trv::alignment_data.naln = 0;
  trv::alignment_data.ncomments = 0;
}

inline void set_codes(trv::StrVar& v, const std::vector<std::string>& codes) {
  trv::resize_strvals(v, 0, "test");
  for (size_t i = 0; i < codes.size(); ++i) trv::set_strval(v, static_cast<int>(i) + 1, codes[i], "test");
}

// Entry e's alignment text, positions 1..naln.
inline std::string text(int e) {
  const auto& a = trv::alignment_data;
  return std::string(a.caln.column(e), static_cast<size_t>(a.naln));
}
// Entry e's ialn column over 1..naln.
inline std::vector<int> column(int e) {
  const auto& a = trv::alignment_data;
  return std::vector<int>(a.ialn.column(e), a.ialn.column(e) + a.naln);
}

// Puts texts into entries 1..n of the current alignment: letters, ialn (the
// gap and chain-break letters are no residues) and naln.
inline void put_texts(Slot& s, const std::vector<std::string>& texts) {
  auto& a = trv::alignment_data;
  const char gap = trv::gap_letter(), brk = trv::break_letter();
  a.naln = 0;
  for (const auto& t : texts) a.naln = std::max(a.naln, static_cast<int>(t.size()));
  for (size_t e = 0; e < texts.size(); ++e) {
    int r = 0;
    for (int j = 1; j <= trv::cap::MAXRES; ++j) {
      const char c = static_cast<size_t>(j) <= texts[e].size() ? texts[e][static_cast<size_t>(j - 1)] : gap;
      a.caln(j, static_cast<int>(e) + 1) = c;
      a.ialn(j, static_cast<int>(e) + 1) = (c == gap || c == brk || j > a.naln) ? 0 : ++r;
    }
  }
  s.nseq = static_cast<int>(texts.size());
  if (trv::num_strvals(s.codes) < s.nseq)
    for (int e = trv::num_strvals(s.codes) + 1; e <= s.nseq; ++e)
      trv::set_strval(s.codes, e, "e" + std::to_string(e), "test");
}

}  // namespace aln_test
