#include "alignment/read_alignment.h"

#include <algorithm>

#include "alignment/alignment_core.h"
#include "alignment/pap.h"
#include "data/residue_types.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// An entry that holds nothing: no residues, a blank header.
void empty_entry(AlignmentSlot& s, int i, int maxres) {
  const char gap = gap_letter();
  std::fill(s.ialn.column(i), s.ialn.column(i) + maxres, 0);
  std::fill(s.caln.column(i), s.caln.column(i) + maxres, gap);
  s.prottyp(i) = std::string(ENTRY_TEXT_LEN, ' ');
  set_strval(s.atom_files, i, "", "read_alignment");
  s.range(1, i) = std::string(RESIDUE_NUMBER_LEN, ' ');
  s.range(2, i) = std::string(RESIDUE_NUMBER_LEN, ' ');
  s.alnchn(1, i) = std::string(CHAIN_ID_LEN, ' ');
  s.alnchn(2, i) = std::string(CHAIN_ID_LEN, ' ');
  s.name(i) = std::string(ENTRY_TEXT_LEN, ' ');
  s.source(i) = std::string(ENTRY_TEXT_LEN, ' ');
  s.resol(i) = -1.0f;
  s.rfactr(i) = -1.0f;
  s.nresn(i) = 0;
  s.nsegmn(i) = 0;
}

void copy_entry(AlignmentSlot& s, int i, int j, int naln) {
  std::copy(s.ialn.column(j), s.ialn.column(j) + naln, s.ialn.column(i));
  std::copy(s.caln.column(j), s.caln.column(j) + naln, s.caln.column(i));
  s.prottyp(i) = s.prottyp(j);
  set_strval(s.atom_files, i, list_value(s.atom_files, j), "read_alignment");
  s.name(i) = s.name(j);
  s.source(i) = s.source(j);
  s.resol(i) = s.resol(j);
  s.rfactr(i) = s.rfactr(j);
  for (int k = 1; k <= 2; ++k) {
    s.alnchn(k, i) = s.alnchn(k, j);
    s.range(k, i) = s.range(k, j);
  }
  s.codein(i) = true;
}

}  // namespace

void read_alignment(int unit, int atom_unit, std::string_view file_name, AlignmentSlot& s, int maxres, int maxseq,
                    bool remove_blank, bool ungap, std::string_view format, PirReadOptions opt, int& eof) {
  constexpr std::string_view R = "read_alignment";
  const int first_new = opt.append ? s.nseq + 1 : 1;
  const int errors_before = errors_reported();
  bool pap = false;
  if (has_keyword(format, "PIR") || has_keyword(format, "FASTA")) {
    opt.fasta = has_keyword(format, "FASTA");
    rdpir(unit, atom_unit, file_name, maxseq, maxres, s, opt, eof);
  } else if (has_keyword(format, "PAP") || has_keyword(format, "INSIGHT")) {
    pap = true;
    eof = 1;
    rdpap(unit, file_name, maxseq, maxres, s, has_keyword(format, "INSIGHT"), opt.append, opt.counting);
  } else {
    return;
  }
  if (opt.counting) return;
  maxres = std::min(maxres, slot_maxres(s));
  maxseq = std::min(maxseq, slot_maxseq(s));
  if (recover(0)) {
    // The reader gave up: the entries it kept are made consistent, nothing more.
    s.nseq = std::min(s.nseq, maxseq);
    defseg(s, first_new, s.nseq, ENTRY_MAXSEG);
    breaks_to_gaps(s.caln, s.nseq, s.naln);
    index_alignment(s, s.nseq, s.naln);
    return;
  }

  if (pap) defaln(true, "structureX", s.nseq, s);

  // Requested entries the file did not give.
  const int ncodes = std::min(num_strvals(s.codes), maxseq);
  const std::span<const std::string> all_codes(s.codes.val.allocated ? s.codes.val.begin_ptr() : nullptr,
                                               static_cast<size_t>(std::max(ncodes, 0)));
  int found = 0;  // entries the file gave
  for (int i = first_new; i <= ncodes; ++i)
    if (s.codein(i)) ++found;
  // A read of the whole file that gave no entry is an error naming the file.
  const bool whole = opt.close && errors_reported() == errors_before;
  if (whole && found == 0) {
    wrtmsg(823, R, Msg().S(1, strip(file_name)).S(2, "no entry"));
    s.nseq = first_new - 1;
    return;
  }
  for (int i = first_new; i <= ncodes; ++i) {
    if (s.codein(i)) continue;
    const std::string& code = get_strval(s.codes, i);
    const int j = find_word_in_list(code, all_codes);
    if (j > 0 && j < i) {
      copy_entry(s, i, j, s.naln);
    } else {
      empty_entry(s, i, maxres);
      wrtmsg(373, R, Msg().I(1, i).S(1, strip(code)));
    }
  }
  s.nseq = ncodes;
  defseg(s, first_new, s.nseq, ENTRY_MAXSEG);
  breaks_to_gaps(s.caln, s.nseq, s.naln);
  if (remove_blank) remove_blank_columns(s.ialn, s.caln, s.nseq, s.naln);
  if (ungap) ungap_alignment_text(s.ialn, s.caln, s.nseq, s.naln);
  index_alignment(s, s.nseq, s.naln);

  // Letters that are no standard residue.
  const char gap = gap_letter();
  int type_of[256];
  for (int c = 0; c < 256; ++c) type_of[c] = restyp_from_code(static_cast<char>(c));
  // An entry most of whose residues are no standard residue is no sequence
  // (a text or binary file taken for an alignment).  Waters and block
  // residues count with the residues: a template's waters and the groups a
  // model copies from it may outnumber its amino acids.
  const int water = residue_type_library.water_type, block = residue_type_library.block_type;
  int usable = 0;
  for (int e = 1; e <= s.nseq; ++e) {
    if (trim(lstrip(get_strval(s.codes, e))) == "_fix_pos") continue;
    const char* ca = s.caln.column(e);
    int residues = 0, odd = 0;
    for (int j = 0; j < s.naln; ++j) {
      const char c = ca[j];
      const int t = type_of[static_cast<unsigned char>(c)];
      if (c != gap) ++residues;
      if (t >= 1 && t <= 20) continue;
      const std::string letter(1, c);
      if (t >= 21) {
        if (c != gap) {
          if (t != water && t != block) ++odd;
          wrtmsg(374, R, Msg().I(1, j + 1).I(2, e).S(1, letter));
        }
      } else {
        ++odd;
        wrtmsg(375, R, Msg().I(1, j + 1).I(2, e).S(1, letter));
      }
    }
    if (e >= first_new && s.codein(e) && 2 * odd <= residues) ++usable;
  }
  // A read of the whole file that gave no entry, or only entries that are no
  // sequence, is an error naming the file.
  if (whole && usable == 0)
    wrtmsg(823, R, Msg().S(1, strip(file_name)).S(2, "no entry holds a sequence of residue letters"));
}

}  // namespace trv
