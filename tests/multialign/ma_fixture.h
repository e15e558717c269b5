// Set-up of the multiple-alignment tests: sequences as alignment texts, the
// option block of the command and a captured log.
#pragma once

#include <string>
#include <vector>

#include "../alignment/aln_fixture.h"
#include "multialign/multialign.h"

namespace ma_test {

// The current alignment holds `texts` (codes c1, c2, ... unless given), with
// residue types and letters derived; entries are sequences.
struct Seqs {
  aln_test::Slot slot;
  int setup = 0;
  trv::ma::TalignEntries entries() { return trv::ma::TalignEntries{slot.nseq, slot.codes, slot.files, setup}; }
};

inline void put_sequences(Seqs& s, const std::vector<std::string>& texts, std::vector<std::string> codes = {},
                          int maxres = 200) {
  aln_test::fresh_alignment(maxres, static_cast<int>(texts.size()) + 2);
  if (codes.empty())
    for (size_t i = 0; i < texts.size(); ++i) codes.push_back("c" + std::to_string(i + 1));
  aln_test::set_codes(s.slot.codes, codes);
  aln_test::set_codes(s.slot.files, codes);
  aln_test::put_texts(s.slot, texts);
  trv::AlignmentSlot v = s.slot.view();
  for (int e = 1; e <= s.slot.nseq; ++e) trv::alignment_data.prottyp(e) = "sequence";
  trv::index_alignment(v, s.slot.nseq, trv::alignment_data.naln);
}

// Options of a sequence-only run on BLOSUM62, logs off unless asked.
inline trv::ma::TalignOptions sequence_options() {
  trv::ma::TalignOptions o;
  o.rr_file = trv_test::lib_file("blosum62.mat");
  o.feature_weights = {1, 0, 0, 0, 0, 0};
  o.gap_penalties[0] = -10.0f;
  o.gap_penalties[1] = -5.0f;
  o.keep_kind = true;
  o.align_what = "TREE";
  o.output_control = {1, 0, 1, 1, 1};
  return o;
}

// Entry e's text over the alignment.
inline std::string text(int e) { return aln_test::text(e); }

}  // namespace ma_test
