/*
 * Writes the current alignment from a private copy in which chain breaks are put back, so the slot
 * itself stays unchanged. `build_copy` copies the slot's residue indices and letters, the
 * per-position accuracy and the optional profile into arrays with one spare row per segment
 * boundary. It then marks a break after the last residue of each segment but the last, reusing a
 * gap at that row or inserting a row in every entry. `write_alignment` picks the writers from the
 * format words and hands the copy to each in turn. `wrqnt` writes the QUANTA form from the copy's
 * indices and the slot's ranges, chains and segments.
 */
#include "alignment/write_alignment.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "alignment/alignment_core.h"
#include "alignment/pir.h"
#include "data/residue_types.h"
#include "shell/alloc.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// The alignment as written: positions 1..len of every entry, with the chain
// breaks put back.  Sized from the need: the length plus one position per
// segment boundary.
struct WrittenCopy {
  Array2<int> ialn;
  Array2<char> caln;
  std::vector<float> accuracy;            // 0-based positions
  Array2<float> profile;
  // Rows in use, from naln up to the capacity; rows beyond it are filled with gaps.
  int len = 0;
};

void build_copy(const AlignmentSlot& s, int nseq, const PapAnnotations& ann, WrittenCopy& c) {
  const char gap = gap_letter(), brk = break_letter();
  const int naln = s.naln;
  int boundaries = 0;
  for (int e = 1; e <= nseq; ++e) boundaries += std::max(s.nsegmn(e) - 1, 0);
  // Example: naln 100 and two entries with 3 and 2 segments give 3 boundaries and cap 103. The max
  // with 1 keeps the arrays from being empty.
  const int cap = std::max(naln + boundaries, 1);
  const int ne = std::max(nseq, 1);
  realloc2(c.ialn, 1, cap, 1, ne, 0, "write_alignment", "ialn copy");
  realloc2(c.caln, 1, cap, 1, ne, 0, "write_alignment", "caln copy");
  for (int e = 1; e <= nseq; ++e) {
    std::copy(s.ialn.column(e), s.ialn.column(e) + naln, c.ialn.column(e));
    std::copy(s.caln.column(e), s.caln.column(e) + naln, c.caln.column(e));
    std::fill(c.caln.column(e) + naln, c.caln.column(e) + cap, gap);
  }
  c.accuracy.assign(static_cast<size_t>(cap), 0.0f);
  // An accuracy list shorter than naln leaves the remaining positions at 0.
  for (int j = 0; j < naln && static_cast<size_t>(j) < ann.accuracy.size(); ++j)
    c.accuracy[static_cast<size_t>(j)] = ann.accuracy[static_cast<size_t>(j)];
  const bool with_profile = ann.profile && ann.profile->allocated;
  if (with_profile) {
    realloc2(c.profile, 1, cap, 1, N_PROFILE_VALUES, 0, "write_alignment", "prof copy");
    for (int k = 1; k <= N_PROFILE_VALUES && k <= ann.profile->ubound(2); ++k)
      for (int j = 1; j <= naln && j <= ann.profile->ubound(1); ++j) c.profile(j, k) = (*ann.profile)(j, k);
  }
  c.len = naln;
  // With no boundaries the copy matches the slot, so no break letters are added.
  if (boundaries == 0) return;

  // Position of every residue of every entry in the copy (0-based rows).
  std::vector<std::vector<int>> pos(static_cast<size_t>(nseq));
  for (int e = 1; e <= nseq; ++e) {
    auto& pe = pos[static_cast<size_t>(e - 1)];
    // pos[e-1][r] is the 0-based row of residue r, or -1 when r is absent or beyond nresn.
    pe.assign(static_cast<size_t>(std::max(s.nresn(e), 0)) + 1, -1);
    const int* ia = c.ialn.column(e);
    for (int j = 0; j < naln; ++j)
      if (ia[j] > 0 && static_cast<size_t>(ia[j]) < pe.size()) pe[static_cast<size_t>(ia[j])] = j;
  }
  for (int e = 1; e <= nseq; ++e) {
    for (int sg = 1; sg < s.nsegmn(e); ++sg) {
      const int last = s.iress2n(sg, e);
      const auto& pe = pos[static_cast<size_t>(e - 1)];
      // A boundary whose last residue is not placed in the copy gets no break.
      if (last < 1 || static_cast<size_t>(last) >= pe.size() || pe[static_cast<size_t>(last)] < 0) continue;
      const int q = pe[static_cast<size_t>(last)] + 1;  // 0-based row after the segment's last residue
      // If the next row lies within len and is a gap in this entry, the break goes there.
      // Otherwise a new row q is opened in every entry and later rows move down by one. pos is
      // updated so later boundaries still find their rows.
      if (!(q < c.len && c.caln.column(e)[q] == gap)) {
        // A new position at q for every entry.
        for (int f = 1; f <= nseq; ++f) {
          int* ia = c.ialn.column(f);
          char* ca = c.caln.column(f);
          // Rows q..len-1 move to q+1..len. This stays within cap because at most `boundaries`
          // rows are ever inserted.
          std::memmove(ia + q + 1, ia + q, sizeof(int) * static_cast<size_t>(c.len - q));
          std::memmove(ca + q + 1, ca + q, static_cast<size_t>(c.len - q));
          ia[q] = 0;
          ca[q] = gap;
          for (int& p : pos[static_cast<size_t>(f - 1)])
            if (p >= q) ++p;
        }
        // Inserting and then popping keeps accuracy at cap items; the dropped item lies beyond len
        // and is 0.
        c.accuracy.insert(c.accuracy.begin() + q, 0.0f);
        c.accuracy.pop_back();
        if (with_profile)
          for (int k = 1; k <= N_PROFILE_VALUES; ++k) {
            float* pr = c.profile.column(k);
            std::memmove(pr + q + 1, pr + q, sizeof(float) * static_cast<size_t>(c.len - q));
          }
        ++c.len;
      }
      // Only entry e gets the break letter; the other entries keep the gap of an inserted row.
      c.caln.column(e)[q] = brk;
      c.ialn.column(e)[q] = 0;
      c.accuracy[static_cast<size_t>(q)] = 0.0f;
      if (with_profile)
        for (int k = 1; k <= N_PROFILE_VALUES; ++k) c.profile(q + 1, k) = 0.0f;
    }
  }
}

std::string with_suffix(std::string_view name, std::string_view suffix) {
  std::string n(trim(name));
  n.append(suffix);
  return n;
}

}  // namespace

std::string text_or_default(std::string_view fallback, std::string_view preferred) {
  if (len_trim(preferred) > 0) return std::string(preferred);
  // Example: a fallback of "A" and a blank preferred give "@". A blank fallback is returned as it
  // is.
  if (len_trim(fallback) > 0) return "@";
  return std::string(fallback);
}

int wrqnt(int unit, int log_unit, std::string_view file_name, const Array2<int>& ialn, int nseq, int naln,
          const AlignmentSlot& s) {
  constexpr std::string_view R = "wrqnt";
  // When the unit is the log unit, records go to the already open log, and nothing is opened or
  // closed here.
  const bool own = unit != log_unit;
  if (own) {
    if (open_output(unit, strip_z_suffix(file_name)) != 0) return 1;
  }
  int bad = 0;
  std::string line;
  for (int e = 1; e <= nseq; ++e) {
    line.assign("MOL  ");
    line.append(strip(list_value(s.atom_files, e)));
    line.append(".msf");
    bad |= unit_write_record(unit, line);
  }
  // Per entry: the numbering start, the last residue and the current segment.
  std::vector<int> start(static_cast<size_t>(std::max(nseq, 0)) + 1, 1), last_res(start.size(), 0),
      segment(start.size(), 1);
  for (int e = 1; e <= nseq; ++e) {
    int f = 0;
    // An unreadable start number gives message 314, and numbering starts at 1.
    if (str_to_int(s.range(1, e), f) != 0) {
      wrtmsg(314, R, Msg().S(1, s.range(1, e)));
      f = 1;
    }
    start[static_cast<size_t>(e)] = f;
    const int ns = s.nsegmn(e);
    // The entry's last residue is the end of its last segment, or 0 when it has no segments.
    last_res[static_cast<size_t>(e)] = ns >= 1 ? s.iress2n(ns, e) : 0;
  }
  std::string buf, item, number(5, ' ');
  for (int j = 1; j <= naln; ++j) {
    // Each position gives one record per group of four entries. Each entry takes an 18-wide field
    // from column 7, after the 4-wide position number.
    for (int g = 1; g <= nseq; g += 4) {
      buf.assign(80, ' ');
      const std::string pj = fmt_string("(i4)", {It(j)});
      buf.replace(0, 4, pj.substr(0, 4));
      for (int k = 0; k < 4 && g + k <= nseq; ++k) {
        const int e = g + k;
        const int r = ialn(j, e);
        if (r <= 0) {
          item = "*   *";
        } else {
          // The per-entry segment cursor only moves forward, so it relies on residue numbers
          // rising along the alignment. It stops at the first segment whose end is at least r.
          int& sg = segment[static_cast<size_t>(e)];
          const int nsg = std::min(s.iress2n.ubound(1), s.segidn.ubound(1));
          while (sg < s.nsegmn(e) && sg < nsg && r > s.iress2n(sg, e)) ++sg;
          const std::string& id = s.segidn(std::min(sg, nsg), e);
          // The chain is the first letter of the segment id when that is not blank. Otherwise it
          // is "@" when the entry has a chain, and none when it does not.
          const std::string ch = text_or_default(s.alnchn(1, e), id.empty() ? std::string(" ") : id.substr(0, 1));
          // Residue 1 and the last residue print the range texts as they stand; other residues
          // print start + r - 1. Example: start 10 and r 4 give 13.
          if (r == 1) {
            number = fixed_len(lstrip(s.range(1, e)), 5);
          } else if (r == last_res[static_cast<size_t>(e)]) {
            number = fixed_len(lstrip(s.range(2, e)), 5);
          } else {
            number = fixed_len(lstrip(fmt_string("(i5)", {It(start[static_cast<size_t>(e)] + r - 1)})), 5);
          }
          item = code_to_name3(s.ccaln(r, e));
          item.push_back(' ');
          if (ch[0] != ' ') item.push_back(ch[0]);
          item.push_back(':');
          item.append(number);
        }
        buf.replace(static_cast<size_t>(7 + 18 * k), item.size(), item);
      }
      bad |= unit_write_record(unit, trim(lstrip(buf)));
    }
  }
  if (own) return close_output(unit) != 0 ? 1 : 0;
  return bad != 0 ? 1 : 0;
}

void write_alignment(int unit, int log_unit, std::string_view file_name, std::string_view format,
                     const AlignmentSlot& s, const PapAnnotations& ann, bool open_close) {
  const bool pir = has_keyword(format, "PIR") || has_keyword(format, "FASTA");
  const bool quanta = has_keyword(format, "QUANTA");
  const bool pap = has_keyword(format, "PAP") || has_keyword(format, "INSIGHT");
  // With no recognised word nothing is written, and no copy is built.
  if (!pir && !quanta && !pap) return;
  const int nseq = std::min(s.nseq, slot_maxseq(s));
  WrittenCopy c;
  build_copy(s, nseq, ann, c);
  // Only the first writer uses the bare name. Example: "PIR QUANTA PAP" with "x.ali" writes x.ali,
  // x.ali.qnt and x.ali.pap.
  bool written = false;
  if (pir) {
    wrpir(unit, file_name, c.caln, nseq, c.len, s, has_keyword(format, "FASTA"), open_close);
    written = true;
  }
  if (quanta) {
    wrqnt(unit, log_unit, written ? with_suffix(file_name, ".qnt") : std::string(file_name), c.ialn, nseq, c.len, s);
    written = true;
  }
  if (pap) {
    // The copy's accuracy and profile replace the caller's, so that they line up with the inserted
    // break rows.
    PapAnnotations a = ann;
    a.accuracy = c.accuracy;
    a.profile = c.profile.allocated ? &c.profile : nullptr;
    wrpap(unit, log_unit, written ? with_suffix(file_name, ".pap") : std::string(file_name), s.codes, nseq, c.caln,
          c.len, a, has_keyword(format, "INSIGHT"));
  }
}

}  // namespace trv
