/*
 * Trims the edited entries of an alignment slot to the columns that enough base entries cover.
 * `entries_of` turns each word list into a mask over entries 1..nseq, and the base mask for "rest"
 * depends on the edited mask, so the edited mask is built first. Walks from each end find where
 * `min_base` base entries have started; that span, widened by the overhang, is kept and everything
 * outside it becomes gaps in the edited entries. Each edited entry then gets its structure ranges
 * re-read, its residues renumbered from 1 and its segments clipped, before blank columns go and
 * the slot is reindexed.
 */
#include "alignment/trim_overhangs.h"

#include <algorithm>
#include <vector>

#include "alignment/alignment_core.h"
#include "alignment/rdseqpdb.h"
#include "data/pdb_entries.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Entries named by a list: "all", the keyword (`last` or `rest`), or codes.
std::vector<bool> entries_of(std::span<const std::string> list, int nseq, const StrVar& codes, std::string_view word,
                             const std::vector<bool>* edited) {
  // Index 0 is unused, so entry e is at on[e].
  std::vector<bool> on(static_cast<size_t>(nseq) + 1, false);
  bool any_all = false, any_word = false;
  for (const std::string& v : list) {
    any_all = any_all || has_keyword(v, "all");
    any_word = any_word || has_keyword(v, word);
  }
  // "all" anywhere wins over the keyword and over any codes in the same list.
  if (any_all) {
    std::fill(on.begin() + 1, on.end(), true);
  } else if (any_word) {
    // For the base list, the keyword means every entry that is not edited; for the edited list it
    // means only the last entry, and nothing when nseq is 0.
    if (edited) {
      for (int e = 1; e <= nseq; ++e) on[static_cast<size_t>(e)] = !(*edited)[static_cast<size_t>(e)];
    } else if (nseq >= 1) {
      on[static_cast<size_t>(nseq)] = true;
    }
  } else {
    // Codes are looked up among the first min(nseq, number of codes) codes only; a word that
    // matches none of them marks nothing.
    const std::span<const std::string> cl(codes.val.allocated ? codes.val.begin_ptr() : nullptr,
                                          static_cast<size_t>(std::min(nseq, num_strvals(codes))));
    for (const std::string& v : list) {
      const int e = find_word_in_list(strip(v), cl);
      if (e >= 1 && e <= nseq) on[static_cast<size_t>(e)] = true;
    }
  }
  return on;
}

}  // namespace

void trim_alignment_overhangs(int atom_unit, AlignmentSlot& s, std::span<const std::string> edited_list,
                              std::span<const std::string> base_list, int& min_base, const TrimOptions& opt) {
  constexpr std::string_view R = "trim_alignment_overhangs";
  const int nseq = std::min(s.nseq, slot_maxseq(s));
  const int naln = s.naln;
  const std::vector<bool> edited = entries_of(edited_list, nseq, s.codes, "last", nullptr);
  const std::vector<bool> base = entries_of(base_list, nseq, s.codes, "rest", &edited);
  const int nbase = static_cast<int>(std::count(base.begin() + 1, base.end(), true));
  // The replaced value is written back through the reference, so the caller sees the count used.
  if (min_base < 0) min_base = nbase;
  const int t = min_base;

  // The covered span: where t base entries have started, and not yet ended.
  auto walk = [&](int from, int to, int step, int fallback) {
    std::vector<bool> seen(static_cast<size_t>(nseq) + 1, false);
    int counted = 0;
    // The loop runs from `from` to `to` inclusive in either direction. Example: t = 2, base
    // entries 2 and 3 start at columns 4 and 6, so the forward walk returns 6. With t = 0 it
    // returns `from` at once, and if fewer than t base entries ever have a residue, the fallback
    // leaves that side uncut.
    for (int j = from; j != to + step; j += step) {
      for (int e = 1; e <= nseq; ++e)
        if (base[static_cast<size_t>(e)] && !seen[static_cast<size_t>(e)] && s.ialn(j, e) > 0) {
          seen[static_cast<size_t>(e)] = true;
          ++counted;
        }
      if (counted >= t) return j;
    }
    return fallback;
  };
  int start = naln >= 1 ? walk(1, naln, 1, 1) : 1;
  int end = naln >= 1 ? walk(naln, 1, -1, naln) : naln;
  // Example: start 6 with overhang 2 becomes 4; a result below 1 is clamped to 1.
  start = std::max(start - opt.overhang, 1);
  end = std::min(end + opt.overhang, naln);

  const char gap = gap_letter();
  bool changed = false;
  for (int e = 1; e <= nseq; ++e) {
    if (!edited[static_cast<size_t>(e)]) continue;
    // Set for every edited entry even when no column is cut, so the tidy-up at the end still runs.
    changed = true;
    int* ia = s.ialn.column(e);
    char* ca = s.caln.column(e);
    for (int j = 1; j <= naln; ++j) {
      if (j >= start && j <= end) continue;
      ia[j - 1] = 0;
      ca[j - 1] = gap;
    }
    // The first and last residues kept.
    int first = 0, last = 0;
    // first and last are residue numbers, not columns: the indices at the first and last positions
    // that still hold a residue.
    for (int j = 0; j < naln; ++j)
      if (ia[j] > 0) {
        if (first == 0) first = ia[j];
        last = ia[j];
      }
    if (s.prottyp(e).find("structure") != std::string::npos && first > 0) {
      ResidueRange range;
      range.id1 = s.range(1, e);
      range.id2 = s.range(2, e);
      range.chain1 = s.alnchn(1, e).empty() ? ' ' : s.alnchn(1, e)[0];
      range.chain2 = s.alnchn(2, e).empty() ? ' ' : s.alnchn(2, e)[0];
      // rdseqpdb is called twice: first with `counting` set and no buffers to get n, then with
      // buffers of n items to read them.
      int status = 0, compressed = 0, n = 0;
      const std::string path = pdbnam(opt.atom_dirs, list_value(s.atom_files, e), status, compressed, 0, 0);
      SeqPdbRequest req{range, opt.water, opt.hetero, opt.hydrogen, true};
      rdseqpdb(atom_unit, path, req, 0, n, {}, {}, {}, status);
      std::vector<std::string> codes, nums, chains;
      if (status == 0) {
        codes.assign(static_cast<size_t>(n), std::string(1, ' '));
        nums.assign(static_cast<size_t>(n), std::string(RESIDUE_NUMBER_LEN, ' '));
        chains.assign(static_cast<size_t>(n), std::string(1, ' '));
        int got = 0;
        req.counting = false;
        rdseqpdb(atom_unit, path, req, n, got, codes, nums, chains, status);
        n = got;
      }
      // A failed read, or a file with fewer residues than `last`, gives message 378 and leaves the
      // entry's ranges and chains unchanged.
      if (status != 0 || last > n) {
        wrtmsg(378, R, Msg().I(1, status != 0 ? status : SEQPDB_READ_ERROR).S(1, path));
      } else {
        s.range(1, e) = fixed_len(lstrip(nums[static_cast<size_t>(first - 1)]), RESIDUE_NUMBER_LEN);
        s.alnchn(1, e) = chains[static_cast<size_t>(first - 1)];
        s.range(2, e) = fixed_len(lstrip(nums[static_cast<size_t>(last - 1)]), RESIDUE_NUMBER_LEN);
        s.alnchn(2, e) = chains[static_cast<size_t>(last - 1)];
      }
    }
    // Renumber from 1 and clip the segments to the residues kept.
    const int shift = first > 0 ? first - 1 : 0;
    for (int j = 0; j < naln; ++j)
      if (ia[j] > 0) ia[j] -= shift;
    int kept = 0;
    const int nseg = std::min({s.nsegmn(e), s.iress1n.ubound(1), s.iress2n.ubound(1), s.segidn.ubound(1)});
    for (int sg = 1; sg <= nseg && first > 0; ++sg) {
      // Each segment is cut to [first, last] in the old numbering, then shifted. Example: segment
      // 1..10 with first 5 becomes 5..10, then 1..6; segments wholly outside are dropped and later
      // ones move down.
      const int a = std::max(s.iress1n(sg, e), first), b = std::min(s.iress2n(sg, e), last);
      if (a > b) continue;
      ++kept;
      s.iress1n(kept, e) = a - shift;
      s.iress2n(kept, e) = b - shift;
      if (kept != sg) s.segidn(kept, e) = s.segidn(sg, e);
    }
    s.nsegmn(e) = kept;
  }
  // With no edited entry the slot is left exactly as it was.
  if (!changed) return;
  // Blank columns go first, so that the reindexing uses the new s.naln.
  remove_blank_columns(s.ialn, s.caln, nseq, s.naln);
  index_alignment(s, nseq, s.naln);
}

}  // namespace trv
