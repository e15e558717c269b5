/*
 * Reads and writes PAP and INSIGHT alignment files, where an alignment is split into blocks of
 * columns and each block holds one line per entry: a code field of fixed width, then that block's
 * letters. Reading takes two passes over the file. lencod or lencod2 first opens it to find the
 * code field width from its first entry line. rdpap then reopens it and walks the blocks, placing
 * each entry line by its code (or by its order within the block in "all" mode) and numbering
 * residues across blocks. wrpap writes the same layout, plus optional annotation and gap-summary
 * lines that the reader skips.
 */
#include "alignment/pap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "alignment/alignment_core.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Each block line fills at most 78 columns, so the letters per block are 78 less the code field
// width: a width of 10 gives 68 positions per block.
constexpr int PAP_LINE = 78;  // code field plus the letters of a block

// Catches lines whose first non-blank is '#', such as the " #LENGTH" and " #GAP" lines wrpap
// writes. is_pap_data_line lets these through because it only looks at column 1.
bool is_hash_line(std::string_view line) {
  const std::string_view t = lstrip(line);
  return !t.empty() && t[0] == '#';
}

// An entry line: not an annotation or comment line, not a gap-summary line.
bool is_entry_candidate(std::string_view line) { return is_pap_data_line(line) && !is_hash_line(line); }

// Each open for reading is paired with a close_file that gets the compressed flag openfz sets
// here.
int open_old(int unit, std::string_view file_name, int& compressed) {
  compressed = 0;
  return openfz(unit, file_name, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed);
}

// Closes the unit first, then hands rmfz the name and the flag from open_old; lencod, lencod2 and
// rdpap end this way on each exit after a successful open.
void close_file(int unit, std::string_view file_name, int compressed) {
  unit_close(unit);
  rmfz(file_name, compressed);
}

// The code of an entry line: its code field left-adjusted, without the
// INSIGHT colon and the blanks before it, cut to the longest code.
std::string code_of(std::string_view line, int w, bool insight) {
  // Only the first w columns form the code field; a line shorter than w is taken whole.
  std::string_view f = line.substr(0, std::min(line.size(), static_cast<size_t>(w)));
  f = strip(f);
  // Example with w = 10: "1abc:     ABCD" gives the field "1abc:     ", stripped to "1abc:", and
  // removing the colon leaves "1abc".
  if (insight && !f.empty() && f.back() == ':') f = trim(f.substr(0, f.size() - 1));
  std::string c(f);
  // This is the same 40-character cut wrpap applies before writing, so a written code and the code
  // read back agree.
  if (c.size() > static_cast<size_t>(PAP_CODE_LEN)) c.resize(PAP_CODE_LEN);
  return c;
}

// Truncates toward zero: 1.0 gives 9, 0.5 gives 4 (from 4.75) and 0.95 gives 9. Values above about
// 1.053 give 10 and those below about -0.105 give negatives, which wrpap's digits lambda prints as
// blanks.
int annotation_digit(float v) { return static_cast<int>(v * 9.499f); }

}  // namespace

// Only column 1 is checked for comments; indented "#" lines pass here and are caught by
// is_hash_line in the readers.
bool is_pap_data_line(std::string_view line) {
  // " _" in columns 1 and 2 marks annotation lines such as " _aln.pos" and " _consrvd" from wrpap.
  if (line.size() >= 2 && line[0] == ' ' && line[1] == '_') return false;
  if (!line.empty() && (line[0] == '#' || line[0] == ';')) return false;
  return true;
}

// Returns 0 without a message when the file cannot be opened.
int lencod2(int unit, std::string_view file_name, bool report) {
  int compressed = 0;
  if (open_old(unit, file_name, compressed) != 0) return 0;
  std::string rec;
  int w = -1;
  // Only the first non-blank entry line decides the width; the loop stops there.
  while (unit_read_record(unit, rec) == 0) {
    tabs_to_blanks(rec);
    if (!is_entry_candidate(rec) || len_trim(rec) == 0) continue;
    // a is the code's first column, b the blank ending it, and c the first letter after it, so c
    // counts the columns before the letters. Example: "1abc      ABCD" gives a = 0, b = 4, c = 10,
    // hence w = 10.
    const size_t a = rec.find_first_not_of(' ');
    const size_t b = rec.find(' ', a);
    const size_t c = b == std::string::npos ? std::string::npos : rec.find_first_not_of(' ', b);
    // With no letters after the code, a line with at least two columns past its last non-blank is
    // taken as an entry of an alignment without positions. wrpap writes w columns plus one blank,
    // so the width is the length less one.
    if (c == std::string::npos && rec.size() >= static_cast<size_t>(len_trim(rec)) + 2) {
      // An alignment without positions: its entry lines hold the code field
      // and the blank after it, as `wrpap` writes them.
      w = static_cast<int>(rec.size()) - 1;
    } else if (c == std::string::npos) {
      // A code with nothing after it and no trailing padding leaves the width unknown, giving
      // message 380 and a width of 0.
      if (report) wrtmsg(380, "lencod2", Msg().S(1, trim(rec)));
      w = 0;
    } else {
      w = static_cast<int>(c);
    }
    break;
  }
  close_file(unit, file_name, compressed);
  // w stays -1 only when the file holds no entry line at all.
  if (w < 0) {
    if (report) wrtmsg(381, "lencod2", Msg().S(1, strip(file_name)));
    w = 0;
  }
  return w;
}

// Returns 0 without a message when the file cannot be opened.
int lencod(int unit, std::string_view file_name, bool report) {
  int compressed = 0;
  if (open_old(unit, file_name, compressed) != 0) return 0;
  std::string rec;
  int w = 0;
  // Only the first record is examined, whatever kind of line it is.
  if (unit_read_record(unit, rec) != 0) {
    if (report) wrtmsg(383, "lencod", Msg().S(1, strip(file_name)));
  } else {
    const size_t colon = rec.find(':');
    if (colon == std::string::npos) {
      if (report) wrtmsg(382, "lencod", Msg().S(1, strip(file_name)));
    } else {
      // The field runs through the colon and one column beyond, matching wrpap, which puts the
      // colon at 0-based index w - 2. Example: a colon at index 8 gives w = 10.
      w = static_cast<int>(colon) + 2;
    }
  }
  close_file(unit, file_name, compressed);
  return w;
}

// With counting set, only s.naln, s.nseq and, in "all" mode, the size of s.codes change. The
// MAXRES and MAXSEQ limits are not applied, so this pass can size the slot for a later reading
// pass.
void rdpap(int unit, std::string_view file_name, int maxseq, int maxres, AlignmentSlot& s, bool insight, bool append,
           bool counting) {
  constexpr std::string_view R = "rdpap";
  // Without append the read starts a new alignment; with it, new entries go after the s.nseq
  // already held.
  if (!append) {
    s.nseq = 0;
    s.naln = 0;
  }
  // Places first+1 onward belong to this read; earlier places are not touched.
  const int first = s.nseq;
  if (!counting) {
    maxres = std::min(maxres, slot_maxres(s));
    maxseq = std::min(maxseq, slot_maxseq(s));
    // Clears residue numbers and presence flags for every place this read could fill. Gaps then
    // read as no residue, and entries the file lacks stay absent.
    for (int i = first + 1; i <= maxseq; ++i) {
      s.codein(i) = false;
      std::fill(s.ialn.column(i), s.ialn.column(i) + maxres, 0);
    }
  }
  // A list value with the keyword "all" at any place this read owns switches to placing entries by
  // their order within each block.
  const int ncodes = num_strvals(s.codes);
  bool all_mode = false;
  for (int i = first + 1; i <= ncodes; ++i)
    if (has_keyword(get_strval(s.codes, i), "all")) all_mode = true;

  // Only a reading pass lets the width pass report; a width of 0 ends the read here.
  const int w = insight ? lencod(unit, file_name, !counting) : lencod2(unit, file_name, !counting);
  if (w <= 0) return;
  bool long_code = false;

  int compressed = 0;
  if (open_old(unit, file_name, compressed) != 0) return;
  // Indexed by place, so each entry's residue numbering carries on from one block to the next.
  std::vector<int> residues(static_cast<size_t>(std::max(maxseq, 0)) + 1, 0);
  std::string rec;
  int line_no = 0;
  int file_len = 0;       // positions of the file so far (blocks count from its own first position)
  int block_start = 0;    // positions before the current block
  int block_width = 0;
  int in_block = 0;       // entries of the current block; 0 outside a block
  int last_block = 0;     // entries of the last block
  for (;;) {
    const int rd = unit_read_record(unit, rec);
    if (rd < 0) break;
    ++line_no;
    // A read error gives message 270 and returns before s.nseq is set.
    if (rd > 0) {
      if (!counting) wrtmsg(270, R, Msg().S(1, std::string(strip(file_name)) + " line " + std::to_string(line_no)));
      close_file(unit, file_name, compressed);
      return;
    }
    tabs_to_blanks(rec);
    // A comment, annotation or gap line ends the current block; last_block keeps its entry count.
    if (!is_entry_candidate(rec)) {
      if (in_block) last_block = in_block;
      in_block = 0;
      continue;
    }
    const std::string code = code_of(rec, w, insight);
    // Warns once per read when the trimmed code field exceeds 40 characters, or 41 for INSIGHT,
    // whose field holds the colon.
    if (!long_code && !counting && static_cast<int>(len_trim(lstrip(std::string_view(rec).substr(0, std::min<size_t>(rec.size(), w))))) > PAP_CODE_LEN + (insight ? 1 : 0)) {
      long_code = true;
      wrtmsg(223, R, Msg().I(1, len_trim(lstrip(std::string_view(rec).substr(0, std::min<size_t>(rec.size(), w))))).I(2, PAP_CODE_LEN).S(1, "LEN(CODE)"));
    }
    // A blank code field, which includes the blank lines wrpap puts between blocks, also ends a
    // block.
    if (code.empty()) {
      if (in_block) last_block = in_block;
      in_block = 0;
      continue;
    }
    if (in_block == 0) {
      block_start = file_len;
      // The block's first entry line fixes its width for all its lines: its trimmed length less w.
      // Example: w = 10 and a line trimmed to 78 columns give 68 positions, placed after the
      // file_len positions already read.
      block_width = std::max(len_trim(rec) - w, 0);
      file_len += block_width;
      // Past maxres the file is closed and recover(1) is called, with s.nseq left as reset above.
      if (!counting && file_len > maxres) {
        wrtmsg(223, R, Msg().sev(0).I(1, file_len).I(2, maxres).S(1, "MAXRES"));
        close_file(unit, file_name, compressed);
        recover(1);
        return;
      }
      s.naln = std::max(s.naln, file_len);
    }
    ++in_block;
    // The entry's place.
    int place = 0;
    // The code is looked up among the list values from first+1 on; the k-th of them gives place
    // first + k.
    if (ncodes > first) {
      const std::span<const std::string> rest(s.codes.val.begin_ptr() + first, static_cast<size_t>(ncodes - first));
      const int k = find_word_in_list(code, rest);
      if (k > 0) place = first + k;
    }
    // An unnamed line in "all" mode takes its order within the block, so each block must list the
    // entries in the same order for columns to line up.
    if (place == 0 && all_mode) place = first + in_block;
    if (place == 0) continue;
    if (counting) continue;
    if (place > maxseq) {
      wrtmsg(223, R, Msg().I(1, place).I(2, maxseq).S(1, "MAXSEQ"));
      continue;
    }
    // The code read replaces the list value at its place, so in "all" mode the list ends up
    // holding the file's codes.
    set_strval(s.codes, place, code, R);
    s.codein(place) = true;
    const char gap = gap_letter(), brk = break_letter();
    int* ia = s.ialn.column(place);
    char* ca = s.caln.column(place);
    int& nr = residues[static_cast<size_t>(place)];
    // Columns past the end of a shorter line count as blanks. Gap and break letters keep the 0 set
    // above, and other letters get the entry's next residue number; for example, "A-B" in a first
    // block sets ia to 1, 0, 2.
    for (int k = 1; k <= block_width; ++k) {
      const size_t col = static_cast<size_t>(w + k - 1);
      const char c = col < rec.size() ? rec[col] : ' ';
      const int p = block_start + k - 1;  // 0-based position
      ca[p] = c;
      if (c != gap && c != brk) ia[p] = ++nr;
    }
  }
  // Closes a block that runs to the end of the file.
  if (in_block) last_block = in_block;
  close_file(unit, file_name, compressed);
  // s.nseq counts the entry lines of the last block in both modes; in "all" mode the code list is
  // cut to match.
  if (all_mode) resize_strvals(s.codes, first + last_block, R);
  s.nseq = first + last_block;
}

int wrpap(int unit, int log_unit, std::string_view file_name, const StrVar& codes, int nseq, const Array2<char>& caln,
          int naln, const PapAnnotations& ann, bool insight) {
  constexpr std::string_view R = "wrpap";
  // Writing to the log skips the code checks and the open and close.
  const bool own = unit != log_unit;
  if (own) {
    // A PAP line's code ends at its first blank: an entry without a code, or
    // with a blank in it, would give a file that reads back as other entries.
    for (int e = 1; e <= nseq && !insight; ++e) {
      const std::string c(strip(list_value(codes, e)));
      if (c.empty() || c.find_first_of(" \t") != std::string::npos) {
        const std::string shown = c.empty() ? std::string("none") : "'" + c + "'";
        output_refused(strip_z_suffix(file_name), "entry " + std::to_string(e) +
                                                      " has a code that the PAP form cannot hold (" + shown +
                                                      "; its code ends at the first blank)");
        return 1;
      }
    }
    // The reader puts each entry line at the entry its code names: a code that
    // names an earlier entry (cut to the longest code read back) would read
    // back into that entry.
    std::vector<std::string> seen;
    // Codes are compared after the 40-character cut, as a reader sees only those characters; k is
    // the earlier entry's 1-based index.
    for (int e = 1; e <= nseq; ++e) {
      std::string c(strip(list_value(codes, e)));
      if (c.size() > static_cast<size_t>(PAP_CODE_LEN)) c.resize(PAP_CODE_LEN);
      const int k = c.empty() ? 0 : find_word_in_list(c, seen);
      if (k > 0) {
        output_refused(strip_z_suffix(file_name), "entry " + std::to_string(e) + " repeats the code of entry " +
                                                      std::to_string(k) + " ('" + c +
                                                      "'); the file would read back as other entries");
        return 1;
      }
      seen.push_back(c);
    }
    // The file is opened only once every check passes, so a refused file leaves nothing written.
    if (open_output(unit, strip_z_suffix(file_name)) != 0) return 1;
  }
  const char gap = gap_letter(), brk = break_letter();
  // Codes, cut to the longest code read back.
  std::vector<std::string> code(static_cast<size_t>(std::max(nseq, 0)) + 1);
  int longest = 0;
  bool cut = false;
  for (int e = 1; e <= nseq; ++e) {
    std::string c(strip(list_value(codes, e)));
    if (c.size() > static_cast<size_t>(PAP_CODE_LEN)) {
      // Warns once, with the first over-long code's length, however many are cut.
      if (!cut) wrtmsg(223, R, Msg().I(1, static_cast<int>(c.size())).I(2, PAP_CODE_LEN).S(1, "LEN(CODE)"));
      cut = true;
      c.resize(PAP_CODE_LEN);
    }
    longest = std::max(longest, static_cast<int>(c.size()));
    code[static_cast<size_t>(e)] = c;
  }
  // Keeps at least two columns after the longest code, one for the INSIGHT colon and one blank,
  // and never fewer than 10 columns in all. Example: a longest code of 12 gives w = 14 and 64
  // positions per block.
  const int w = std::max(longest + 2, 10);
  const int per_block = PAP_LINE - w;
  const bool all = has_keyword(ann.words, "ALL");
  // INSIGHT output gets no annotation lines; ALL turns each kind on.
  auto wanted = [&](std::string_view word) { return !insight && (all || has_keyword(ann.words, word)); };
  const bool indices = wanted("INDICES"), accuracy = wanted("ACCURACY"), conservation = wanted("CONSERVATION");
  const bool helix = wanted("HELIX"), beta = wanted("BETA"), buried = wanted("ACCESSIBILITY");
  const bool straight = wanted("STRAIGHTNESS"), gaps = wanted("GAPS");
  auto profile_value = [&](int p, int k) -> float {
    // Positions or columns outside the profile, or a null or unallocated profile, read as 0.
    if (!ann.profile || !ann.profile->allocated || p > ann.profile->ubound(1) || k > ann.profile->ubound(2)) return 0.0f;
    return (*ann.profile)(p, k);
  };
  // Without pairs, a position is conserved when at least two entries all hold entry 1's letter and
  // that letter is no gap or break. With pairs, entry i is compared with entry n + i for i in
  // 1..n. A group running past nseq is never conserved, and a group below 1 always is.
  auto conserved = [&](int p) {
    if (!ann.conservation_pairs) {
      if (nseq < 2) return false;
      const char c = caln(p, 1);
      if (c == gap || c == brk) return false;
      for (int e = 2; e <= nseq; ++e)
        if (caln(p, e) != c) return false;
      return true;
    }
    const int n = ann.conservation_group;
    if (n < 1) return true;
    for (int i = 1; i <= n; ++i) {
      if (n + i > nseq || i > nseq) return false;
      if (caln(p, i) != caln(p, n + i)) return false;
    }
    return true;
  };

  int bad = 0;
  std::string line;
  auto label_line = [&](std::string_view label) {
    line.assign(static_cast<size_t>(w), ' ');
    // The label starts the w-column field and is cut to w.
    line.replace(0, std::min(label.size(), line.size()), label.substr(0, line.size()));
  };
  // An alignment without positions still gets its entry lines (one block of
  // no letters), so that it reads back as the same entries.
  for (int b = 0; b == 0 || b * per_block < naln; ++b) {
    const int p0 = b * per_block + 1;
    const int p1 = std::min((b + 1) * per_block, naln);
    const int np = p1 - p0 + 1;
    // Blocks are parted by one blank line (two for INSIGHT), whose blank code field ends the block
    // for the reader.
    if (b > 0) bad |= fmt_write(unit, insight ? "(//)" : "(/)", {});
    if (indices) {
      label_line(" _aln.pos");
      line.append(static_cast<size_t>(np), ' ');
      for (int p = p0; p <= p1; ++p) {
        // Every tenth position is printed right-aligned, its last digit in that position's column;
        // a number that would start before column 1 is left out. Example: w = 10, p0 = 1 puts "10"
        // in columns 19 and 20.
        if (p % 10 != 0) continue;
        const std::string n = std::to_string(p);
        const int end = w + (p - p0 + 1);  // 1-based column of the position
        const int start = end - static_cast<int>(n.size()) + 1;
        if (start >= 1) line.replace(static_cast<size_t>(start - 1), n.size(), n);
      }
      bad |= unit_write_record(unit, trim(line));
    }
    for (int e = 1; e <= nseq; ++e) {
      line.assign(static_cast<size_t>(w), ' ');
      const std::string& c = code[static_cast<size_t>(e)];
      line.replace(0, c.size(), c);
      // The colon goes where lencod expects it, one column before the end of the field.
      if (insight) line[static_cast<size_t>(w - 2)] = ':';
      line.append(caln.column(e) + (p0 - 1), static_cast<size_t>(np));
      // Entry lines are not trimmed and end with a blank, so an entry of no letters is still w + 1
      // long, the form lencod2 recognises.
      line.push_back(' ');
      bad |= unit_write_record(unit, line);
    }
    // lo is the smallest digit shown: helix and beta print 0 as blank, while accuracy, buried and
    // straightness show it.
    auto digits = [&](std::string_view label, int lo, auto value) {
      label_line(label);
      for (int p = p0; p <= p1; ++p) {
        const int d = annotation_digit(value(p));
        line.push_back(d >= lo && d <= 9 ? static_cast<char>('0' + d) : ' ');
      }
      bad |= unit_write_record(unit, trim(line));
    };
    if (accuracy)
      digits(" _accurac", 0, [&](int p) {
        return static_cast<size_t>(p) <= ann.accuracy.size() ? ann.accuracy[static_cast<size_t>(p - 1)] : 0.0f;
      });
    if (conservation) {
      label_line(" _consrvd");
      for (int p = p0; p <= p1; ++p) line.push_back(conserved(p) ? '*' : ' ');
      bad |= unit_write_record(unit, trim(line));
    }
    if (helix) digits(" _helix", 1, [&](int p) { return profile_value(p, 1); });
    if (beta) digits(" _beta", 1, [&](int p) { return profile_value(p, 2); });
    if (buried) digits(" _buried", 0, [&](int p) { return profile_value(p, 3); });
    if (straight) digits(" _straigt ", 0, [&](int p) { return profile_value(p, 4); });
  }
  if (gaps) {
    // Summaries cover at most the first two entries; any other count draws message 315 but still
    // writes those entries.
    if (nseq != 2) wrtmsg(315, R, Msg().I(1, nseq));
    bad |= free_write(unit, {});
    const int ne = std::min(nseq, 2);
    for (int e = 1; e <= ne; ++e) {
      int n = 0;
      // The length counts positions that are neither gap nor break.
      for (int p = 1; p <= naln; ++p)
        if (caln(p, e) != gap && caln(p, e) != brk) ++n;
      const std::string label = e == 1 ? " #LENGTH SEQ.1 : " : " #LENGTH SEQ.2 : ";
      bad |= fmt_write(unit, "(a,i5)", {It(label), It(n)});
    }
    for (int e = 1; e <= ne; ++e) {
      const std::string label = e == 1 ? " #GAP1 (i1,len): " : " #GAP2 (i1,len): ";
      // Each run of gap or break letters is written as the residues before it and its length.
      // Example: "AB--C-" gives (2, 2), then (3, 1) for the trailing run.
      int before = 0, run = 0;
      for (int p = 1; p <= naln; ++p) {
        const char c = caln(p, e);
        if (c == gap || c == brk) {
          ++run;
          continue;
        }
        if (run > 0) bad |= fmt_write(unit, "(a,2i5)", {It(label), It(before), It(run)});
        run = 0;
        ++before;
      }
      if (run > 0) bad |= fmt_write(unit, "(a,2i5)", {It(label), It(before), It(run)});
    }
  }
  // With its own file the result is close_output's; otherwise it is 1 when any write failed.
  if (own) return close_output(unit) != 0 ? 1 : 0;
  return bad != 0 ? 1 : 0;
}

}  // namespace trv
