/*
 * Keeps the index form (`ialn`, residue number per position and entry, 0 for none) and the text
 * form (`caln`, one letter per position and entry) of an alignment slot consistent, and derives
 * per-entry data from them. Both arrays are indexed (position, entry) from 1. `slot_view` and
 * `slot2_view` bind either global store into one `AlignmentSlot`, so every routine here serves
 * both. `defaln` and `defseg` set entry defaults and segments from break letters. The compaction
 * routines drop columns, and `index_alignment`, `invert_alignment` and `alignment_text_from_index`
 * rebuild `invaln`, `ccaln` and `irestypn` after `ialn` or `caln` change.
 */
#include "alignment/alignment_core.h"

#include <algorithm>
#include <vector>

#include "data/allocators.h"
#include "data/residue_types.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

char gap_letter() { return residue_type_library.gap_letter; }
char break_letter() { return residue_type_library.break_letter; }

// `defseg` grows segment arrays only when the slot's `iress1n` has the address of one of the two
// global stores, so only slots built by these two views can gain segments beyond their current
// extent.
AlignmentSlot slot_view(AlignmentData& a, int& nseq, StrVar& codes, StrVar& atom_files) {
  return AlignmentSlot{a.naln,   nseq,      a.ialn,    a.caln,    a.invaln,  a.irestypn, a.ccaln,
                       a.nresn,  a.nsegmn,  a.iress1n, a.iress2n, a.segidn,  a.range,    a.alnchn,
                       a.prottyp, a.name,   a.source,  a.resol,   a.rfactr,  a.codein,   a.comments,
                       a.ncomments, codes, atom_files};
}

AlignmentSlot slot2_view(Alignment2Data& a, int& nseq, StrVar& codes, StrVar& atom_files) {
  return AlignmentSlot{a.naln2,   nseq,       a.ialn2,    a.caln2,    a.invaln2, a.irestypn2, a.ccaln2,
                       a.nresn2,  a.nsegmn2,  a.iress1n2, a.iress2n2, a.segidn2, a.range2,    a.alnchn2,
                       a.prottyp2, a.name2,   a.source2,  a.resol2,   a.rfactr2, a.codein2,   a.comments2,
                       a.ncomments2, codes, atom_files};
}

// Returns a reference to a static empty string when i is below 1, beyond the listed values or
// beyond the allocated array, so callers never index out of range.
const std::string& list_value(const StrVar& v, int i) {
  static const std::string blank;
  if (i < 1 || i > num_strvals(v) || !v.val.allocated || i > v.val.ubound()) return blank;
  return v.val(i);
}

// Does nothing unless `flag` is set; otherwise every entry gets the defaults of `defaln` with type
// "structureX" and segments rebuilt from the alignment text.
void init_alignment_entries(bool flag, AlignmentSlot& s) {
  if (!flag) return;
  defaln(true, "structureX", s.nseq, s);
  defseg(s, 1, s.nseq, ENTRY_MAXSEG);
}

// An entry with no atom file, or a blank one, takes its code as the atom file. Range and chain
// fields ("FIRST"/"LAST", chain "@" then blank) are reset only with `range_flag`.
void defaln(bool range_flag, std::string_view type, int nseq, AlignmentSlot& s) {
  const std::string t = fixed_len(type, ENTRY_TEXT_LEN);
  const std::string undefined = fixed_len("undefined", ENTRY_TEXT_LEN);
  for (int i = 1; i <= nseq; ++i) {
    s.prottyp(i) = t;
    if (num_strvals(s.atom_files) < i || len_trim(get_strval(s.atom_files, i)) == 0)
      set_strval(s.atom_files, i, list_value(s.codes, i), "defaln");
    s.name(i) = undefined;
    s.source(i) = undefined;
    s.resol(i) = -1.0f;
    s.rfactr(i) = -1.0f;
    if (range_flag) {
      s.range(1, i) = fixed_len("FIRST", RESIDUE_NUMBER_LEN);
      s.range(2, i) = fixed_len("LAST", RESIDUE_NUMBER_LEN);
      s.alnchn(1, i) = fixed_len("@", CHAIN_ID_LEN);
      s.alnchn(2, i) = fixed_len("", CHAIN_ID_LEN);
    }
  }
}

// A segment ends at a break letter only after at least one residue since the segment began (b <=
// c). Example: residues 1-50, a break, residues 51-80 give segments (1,50) and (51,80) and
// `nsegmn` 2. A break before any residue, or one right after another, is ignored. A trailing break
// leaves an empty last segment, which `c < b` drops from the count.
void defseg(AlignmentSlot& s, int first, int last, int maxseg) {
  const char brk = break_letter();
  const int naln = s.naln;
  // The segment arrays of the two alignments grow up to `limit` segments.
  const int limit = maxseg;
  // Unallocated segment arrays count as extent 0, so the routine returns before writing anything.
  maxseg = std::min({limit, s.iress1n.allocated ? s.iress1n.ubound(1) : 0, s.iress2n.allocated ? s.iress2n.ubound(1) : 0,
                     s.segidn.allocated ? s.segidn.ubound(1) : 0});
  if (maxseg < 1) return;
  for (int e = std::max(first, 1); e <= last; ++e) {
    s.segidn(1, e) = fixed_len(s.alnchn(1, e), SEGMENT_ID_LEN);
    const int* ia = s.ialn.column(e);
    const char* ca = s.caln.column(e);
    int c = 0, seg = 1, b = 1;
    bool reported = false;
    s.iress1n(1, e) = 1;
    for (int j = 0; j < naln; ++j) {
      if (ia[j] > 0) {
        ++c;
      } else if (ca[j] == brk && b <= c) {
        if (seg >= maxseg && seg < limit && (&s.iress1n == &alignment_data.iress1n ||
                                              &s.iress1n == &alignment2_data.iress1n2) &&
            ensure_entry_segments(seg + 1))
          maxseg = std::min({limit, s.iress1n.ubound(1), s.iress2n.ubound(1), s.segidn.ubound(1)});
        // Once the limit is reached, message 223 is written only once per entry and later breaks
        // are skipped, so the remaining residues extend the last segment.
        if (seg >= maxseg) {
          // Residues beyond the last segment the entry can hold join it.
          if (!reported) wrtmsg(223, "defseg", Msg().I(1, seg + 1).I(2, maxseg).S(1, "MAXSEG"));
          reported = true;
          continue;
        }
        s.iress2n(seg, e) = c;
        ++seg;
        s.iress1n(seg, e) = c + 1;
        b = c + 1;
      }
    }
    s.iress2n(seg, e) = c;
    s.nsegmn(e) = c < b ? seg - 1 : seg;
  }
}

// Keeps the positions where any entry has a residue, moving them up in order. `map[j-1]` gets each
// old position's new index, 0 for a dropped one or beyond `naln`. Example: 5 positions with 2 and
// 4 empty give map 1,0,2,0,3 and naln 3. Rows past the kept ones are zeroed to the array's extent;
// `caln` is not touched.
void remove_gap_columns(Array2<int>& ialn, int nseq, int& naln, std::span<int> map) {
  const int maxres = ialn.ubound(1);
  for (int& m : map) m = 0;
  int kept = 0;
  for (int j = 1; j <= naln; ++j) {
    bool any = false;
    for (int e = 1; e <= nseq && !any; ++e) any = ialn(j, e) > 0;
    if (!any) continue;
    ++kept;
    if (kept != j)
      for (int e = 1; e <= nseq; ++e) ialn(kept, e) = ialn(j, e);
    if (static_cast<size_t>(j) <= map.size()) map[static_cast<size_t>(j - 1)] = kept;
  }
  for (int e = 1; e <= nseq; ++e)
    for (int j = kept + 1; j <= maxres; ++j) ialn(j, e) = 0;
  naln = kept;
}

// A column survives when any entry shows a letter other than the gap letter or blank. Index and
// text move together, and only the vacated positions up to the old `naln` are reset.
void remove_blank_columns(Array2<int>& ialn, Array2<char>& caln, int nseq, int& naln) {
  const char gap = gap_letter();
  int kept = 0;
  for (int j = 1; j <= naln; ++j) {
    bool any = false;
    for (int e = 1; e <= nseq && !any; ++e) any = caln(j, e) != gap && caln(j, e) != ' ';
    if (!any) continue;
    ++kept;
    if (kept != j)
      for (int e = 1; e <= nseq; ++e) {
        ialn(kept, e) = ialn(j, e);
        caln(kept, e) = caln(j, e);
      }
  }
  for (int e = 1; e <= nseq; ++e)
    for (int j = kept + 1; j <= naln; ++j) {
      ialn(j, e) = 0;
      caln(j, e) = gap;
    }
  naln = kept;
}

// Each entry is compacted on its own, with letter and index moving together, so positions no
// longer line up across entries. `naln` is unchanged and the tail of each column is filled with
// gaps and 0.
void ungap_alignment_text(Array2<int>& ialn, Array2<char>& caln, int nseq, int naln) {
  const char gap = gap_letter();
  for (int e = 1; e <= nseq; ++e) {
    int* ia = ialn.column(e);
    char* ca = caln.column(e);
    int k = 0;
    for (int j = 0; j < naln; ++j) {
      if (ca[j] == gap) continue;
      ca[k] = ca[j];
      ia[k] = ia[j];
      ++k;
    }
    for (int j = k; j < naln; ++j) {
      ca[j] = gap;
      ia[j] = 0;
    }
  }
}

// Walking from the end turns every break of a run except the first into a gap. Example: three
// breaks in a row become one break followed by two gaps.
void merge_break_runs(Array2<char>& caln, int nseq, int naln) {
  const char gap = gap_letter(), brk = break_letter();
  for (int e = 1; e <= nseq; ++e)
    for (int j = naln; j >= 2; --j)
      if (caln(j, e) == brk && caln(j - 1, e) == brk) caln(j, e) = gap;
}

void breaks_to_gaps(Array2<char>& caln, int nseq, int naln) {
  const char gap = gap_letter(), brk = break_letter();
  for (int e = 1; e <= nseq; ++e) {
    char* ca = caln.column(e);
    for (int j = 0; j < naln; ++j)
      if (ca[j] == brk) ca[j] = gap;
  }
}

// Fills `invaln`, `ccaln` and `irestypn` at each aligned residue and sets `nresn` to the residue
// index at the last aligned position. That equals the residue count only when indices rise without
// skips. Entries of residues not in `ialn` keep their old values.
void index_alignment(AlignmentSlot& s, int nseq, int naln) {
  // Residue types of the 256 letters, looked up once (a letter that is no
  // residue code is the unknown residue).
  int type_of[256];
  // Built once so that the inner loop indexes a table instead of calling the lookup for every
  // letter.
  for (int c = 0; c < 256; ++c) type_of[c] = residue_type_of_letter(static_cast<char>(c));
  for (int e = 1; e <= nseq; ++e) {
    const int* ia = s.ialn.column(e);
    const char* ca = s.caln.column(e);
    int* inv = s.invaln.column(e);
    int* typ = s.irestypn.column(e);
    char* cc = s.ccaln.column(e);
    int n = 0;
    for (int j = 0; j < naln; ++j) {
      const int r = ia[j];
      if (r <= 0) continue;
      n = r;
      inv[r - 1] = j + 1;
      cc[r - 1] = ca[j];
      typ[r - 1] = type_of[static_cast<unsigned char>(ca[j])];
    }
    s.nresn(e) = n;
  }
}

// Each column of `invaln` is cleared over its whole extent first. Residue indices beyond that
// extent are skipped rather than written.
void invert_alignment(const Array2<int>& ialn, Array2<int>& invaln, int naln, int nseq) {
  const int maxres = invaln.ubound(1);
  for (int e = 1; e <= nseq; ++e) {
    int* inv = invaln.column(e);
    std::fill(inv, inv + maxres, 0);
    const int* ia = ialn.column(e);
    for (int j = 0; j < naln; ++j)
      if (ia[j] > 0 && ia[j] <= maxres) inv[ia[j] - 1] = j + 1;
  }
}

// Residue letters come from `ccaln` by residue index, and every other position gets the gap
// letter. `invaln` entries are only set at aligned residues, never cleared.
void alignment_text_from_index(const Array2<int>& ialn, int nseq, int naln, const Array2<char>& ccaln,
                               Array2<int>& invaln, Array2<char>& caln) {
  const char gap = gap_letter();
  for (int e = 1; e <= nseq; ++e) {
    const int* ia = ialn.column(e);
    const char* cc = ccaln.column(e);
    int* inv = invaln.column(e);
    char* ca = caln.column(e);
    for (int j = 0; j < naln; ++j) {
      const int r = ia[j];
      if (r > 0) {
        inv[r - 1] = j + 1;
        ca[j] = cc[r - 1];
      } else {
        ca[j] = gap;
      }
    }
  }
}

// Splits "residue:chain", trimming only the chain part. Without a colon it writes message 287,
// takes the whole trimmed text as the residue and clears the chain. A leading colon also gives 287
// but still splits, leaving the residue empty.
void rngchn(std::string& chain, std::string& residue, std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    wrtmsg(287, "rngchn", Msg().S(1, trim(text)));
    if (colon == std::string_view::npos) {
      residue = std::string(trim(text));
      chain.clear();
      return;
    }
  }
  residue = std::string(text.substr(0, colon));
  chain = std::string(trim(text.substr(colon + 1)));
}

// Writes on unit 6 and only when output-control flag 2 is on; codes and atom files beyond their
// lists print blank.
void descaln(std::string_view file_name, int naln, int nseq, const StrVar& codes, const Array<int>& nresn,
             const Array<int>& nsegmn, const StrVar& atom_files, const Array<std::string>& name) {
  if (!msglevel_on(2)) return;
  const std::string_view fname = strip(file_name);
  const std::string dashes(79, '-');
  fmt_write(6, "(/2a/a,i5//a/a)",
            {It(std::string_view("Read the alignment from file       : ")), It(fname),
             It(std::string_view("Total number of alignment positions: ")), It(naln),
             It(std::string_view("  #  Code        #_Res #_Segm PDB_code    Name")), It(dashes)});
  for (int i = 1; i <= nseq; ++i) {
    const std::string_view code = strip(list_value(codes, i));
    const std::string_view file = strip(list_value(atom_files, i));
    const std::string_view nm = strip(name(i));
    const int nr = nresn(i), ns = nsegmn(i);
    fmt_write(6, "(i3,2x,a9,1x,2i7,1x,a11,1x,a)", {It(i), It(code), It(nr), It(ns), It(file), It(nm)});
  }
}

// At each position, k is the number of distinct types 1..20 among entries first..last, and an
// entry of type t gains 1/(k*count[t]). Example: types A, A, G give k=2, 1/4 to each A and 1/2 to
// G. Each sum is averaged over the positions where the entry had a type, then all are normalised
// to total 1.
void position_weights20(const Array2<int>& irestypn, const Array2<int>& ialn, int first, int last, int npos,
                        std::span<float> weights) {
  const int n = last - first + 1;
  if (n <= 0) return;
  std::vector<double> w(static_cast<size_t>(n), 0.0);
  std::vector<int> counted(static_cast<size_t>(n), 0), type_at(static_cast<size_t>(n), 0);
  for (int p = 1; p <= npos; ++p) {
    int count[21] = {};
    int k = 0;
    for (int e = first; e <= last; ++e) {
      const int r = ialn(p, e);
      const int t = r > 0 ? irestypn(r, e) : 0;
      type_at[static_cast<size_t>(e - first)] = (t >= 1 && t <= 20) ? t : 0;
      if (t >= 1 && t <= 20 && count[t]++ == 0) ++k;
    }
    for (int e = first; e <= last; ++e) {
      const int t = type_at[static_cast<size_t>(e - first)];
      if (t == 0) continue;
      w[static_cast<size_t>(e - first)] += 1.0 / (static_cast<double>(k) * count[t]);
      ++counted[static_cast<size_t>(e - first)];
    }
  }
  double sum = 0.0;
  for (size_t i = 0; i < w.size(); ++i) {
    w[i] /= std::max(counted[i], 1);
    sum += w[i];
  }
  // With no typed residue anywhere the sum stays 0; setting it to 1 makes every weight 0 instead
  // of dividing by zero.
  if (sum <= 0.0) sum = 1.0;
  for (size_t i = 0; i < w.size() && i < weights.size(); ++i) weights[i] = static_cast<float>(w[i] / sum);
}

}  // namespace trv
