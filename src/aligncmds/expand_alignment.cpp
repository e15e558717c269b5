/*
 * Replaces the tail of an alignment slot with model entries copied from its last entry. The range
 * values are checked first, then the new entry count is computed and the template's columns and
 * identifiers are saved. The code and atom file lists are grown next, and each new entry is filled
 * from the saved copy. nseq is set only at the end.
 */
#include "aligncmds/expand_alignment.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "shell/files.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

void expand_alignment(AlignmentSlot& s, const int (&v)[5], std::string_view root, std::string_view id,
                      std::string_view ext, int maxseq, int maxres) {
  constexpr std::string_view R = "expand_alignment";
  const int n = num_strvals(s.codes);
  const int i1 = v[0], i2 = v[1], i3 = v[2], i4 = v[3], i5 = v[4];
  if (i2 < 0 || i4 < 0 || i2 < i1 || i4 < i3 || n < 1 || i5 < -1 || i5 > n - 1) {
    wrtmsg(354, R, Msg().I(1, i1).I(2, i2).I(3, i3).I(4, i4).I(5, i5));
    return;
  }
  // The 64-bit products keep large ranges from overflowing. Entries 1..n-1-i5 stay and the copies
  // follow them. With n = 4, i5 = 0 and ranges 1..2 by 1..3: copies = 6, count = 3 + 6 = 9, and
  // entries 4..9 are written, the template's own place included. With i5 = -1 the template is
  // kept.
  const int64_t copies = (static_cast<int64_t>(i2) - i1 + 1) * (static_cast<int64_t>(i4) - i3 + 1);
  const int64_t count = static_cast<int64_t>(n) - 1 - i5 + copies;
  maxseq = std::min(maxseq, slot_maxseq(s));
  maxres = std::min(maxres, slot_maxres(s));
  if (count > maxseq) {
    wrtmsg(355, R, Msg().I(1, static_cast<int>(std::min<int64_t>(count, INT32_MAX))).I(2, maxseq));
    return;
  }
  // The template, saved before its place may be overwritten.
  const int t = n;
  const std::string tcode(strip(get_strval(s.codes, t)));
  const int nres = std::min(s.nresn(t), maxres);
  const int naln = std::min(s.naln, maxres);
  // The columns are copied out because k can equal t, and writing entry k would then overwrite
  // them.
  const std::vector<int> ia(s.ialn.column(t), s.ialn.column(t) + naln);
  const std::vector<char> ca(s.caln.column(t), s.caln.column(t) + naln);
  const std::vector<char> cc(s.ccaln.column(t), s.ccaln.column(t) + nres);
  const std::vector<int> inv(s.invaln.column(t), s.invaln.column(t) + nres);
  const std::vector<int> typ(s.irestypn.column(t), s.irestypn.column(t) + nres);
  const std::string r1 = s.range(1, t), r2 = s.range(2, t), c1 = s.alnchn(1, t), c2 = s.alnchn(2, t);

  resize_strvals(s.codes, static_cast<int>(count), R);
  // The atom file list only grows, while the code list is resized to count exactly.
  if (num_strvals(s.atom_files) < count) resize_strvals(s.atom_files, static_cast<int>(count), R);
  int k = n - i5;
  const std::string model = fixed_len("model", ENTRY_TEXT_LEN);
  for (int i = i1; i <= i2; ++i)
    for (int j = i3; j <= i4; ++j, ++k) {
      std::string code = "default";
      gennam2(tcode, "_", "_", i, j, code, "");
      set_strval(s.codes, k, code, R);
      std::string file = "default";
      gennam2(root, id, ".B", i, j, file, ext);
      set_strval(s.atom_files, k, file, R);
      s.prottyp(k) = fixed_len("structureM", ENTRY_TEXT_LEN);
      s.range(1, k) = r1;
      s.range(2, k) = r2;
      s.alnchn(1, k) = c1;
      s.alnchn(2, k) = c2;
      s.name(k) = model;
      s.source(k) = model;
      s.resol(k) = -1.0f;
      s.rfactr(k) = -1.0f;
      s.nsegmn(k) = 1;
      s.iress1n(1, k) = 1;
      s.iress2n(1, k) = nres;
      s.nresn(k) = nres;
      std::copy(ia.begin(), ia.end(), s.ialn.column(k));
      std::copy(ca.begin(), ca.end(), s.caln.column(k));
      std::copy(cc.begin(), cc.end(), s.ccaln.column(k));
      std::copy(inv.begin(), inv.end(), s.invaln.column(k));
      std::copy(typ.begin(), typ.end(), s.irestypn.column(k));
      s.codein(k) = true;
    }
  s.nseq = static_cast<int>(count);
}

}  // namespace trv
