/*
 * Reads alignment entries in PIR or FASTA form into an AlignmentSlot and writes them back. rdpir
 * keeps a ReaderState per unit in a static map, so one file can be read over several calls, each
 * going on from where the last stopped. A FASTA header that ended an entry is kept as pending and
 * handed back first by next_line. A counting pass reopens the file on a scratch unit, skips to
 * where the real reading stands and only sizes the slot, leaving the real reading where it was.
 * PIR structure entries may take their residues from an atom file through rdseqpdb, and open
 * residue ranges are filled in by finding the sequence in that file.
 */
#include "alignment/pir.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "alignment/alignment_core.h"
#include "alignment/rdseqpdb.h"
#include "data/pdb_entries.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "structure/atom_files.h"

namespace trv {

namespace {

// Fields of a PIR header line, split at colons: type, atom file, id1, chain1, id2, chain2, name,
// source, resol and rfactr.
constexpr int HEADER_FIELDS = 10;
// Letters per sequence line written by write_pir_entry.
constexpr int PIR_LINE = 75;
// A counting pass opens and closes this unit within one call.
constexpr int SCRATCH_UNIT = 90;  // the counting pass reads here

// What a unit keeps between calls: the file it reads, the line count, and the
// line that ended the last FASTA entry (read again by the next call).
struct ReaderState {
  // line counts records read from the unit, for messages and for a counting pass to skip to the
  // same place; a pending line is not counted again.
  std::string file;
  int line = 0;
  int compressed = 0;
  bool has_pending = false;
  std::string pending;
};

std::unordered_map<int, ReaderState>& reader_states() {
  // One state per unit for the program's run; rdpir_forget, opt.close or a fatal error in rdpir
  // removes it.
  static std::unordered_map<int, ReaderState> m;
  return m;
}

int next_line(int unit, ReaderState& st, std::string& rec) {
  // A pending line was counted when first read, so it comes back without touching st.line.
  if (st.has_pending) {
    st.has_pending = false;
    rec.swap(st.pending);
    return 0;
  }
  const int rd = unit_read_record(unit, rec);
  if (rd == 0) ++st.line;
  return rd;
}

std::string where(const ReaderState& st) { return std::string(trim(st.file)) + " line " + std::to_string(st.line); }

// The parsed header of a PIR entry.
struct Header {
  std::string type, atom_file, id1, chain1, id2, chain2, name, source;
  float resol = -1.0f, rfactr = -1.0f;
};

float header_real(const std::string& f) {
  float x = -1.0f;
  if (str_r(f, x) != 0) return -1.0f;
  return x;
}

void parse_header(const std::string& line, Header& h, const ReaderState& st, bool report) {
  std::vector<std::string> f;
  size_t b = 0;
  for (;;) {
    const size_t c = line.find(':', b);
    // Each colon ends a field and only leading blanks are removed. Text after the last colon forms
    // the last field, so nine colons give ten fields.
    f.emplace_back(lstrip(std::string_view(line).substr(b, c == std::string::npos ? std::string::npos : c - b)));
    if (c == std::string::npos) break;
    b = c + 1;
  }
  const int nf = static_cast<int>(f.size());
  if (report && nf < HEADER_FIELDS)
    wrtmsg(376, "rdpir", Msg().I(1, nf).I(2, HEADER_FIELDS).S(1, line).S(2, where(st)));
  else if (report && nf > HEADER_FIELDS)
    wrtmsg(377, "rdpir", Msg().I(1, nf).I(2, HEADER_FIELDS).S(1, line).S(2, where(st)));
  // After messages 376 or 377, missing fields become empty and extra ones are dropped.
  f.resize(HEADER_FIELDS);
  h.type = f[0];
  h.atom_file = f[1];
  h.id1 = f[2];
  h.chain1 = f[3];
  h.id2 = f[4];
  h.chain2 = f[5];
  h.name = f[6];
  h.source = f[7];
  // An unreadable number gives -1, the same as Header's defaults.
  h.resol = header_real(f[8]);
  h.rfactr = header_real(f[9]);
}

// An empty chain field reads as a blank chain.
char first_char(const std::string& s) { return s.empty() ? ' ' : s[0]; }

// Residues of a range of an atom file: count, then letters, numbers, chains.
struct AtomResidues {
  int status = 0;
  int n = 0;
  std::vector<std::string> codes, resnum, chains;
};

// Calls rdseqpdb twice, first with room for no residues to learn the count, then with arrays of
// that size. A counting pass stops after the first call, leaving only out.n.
void read_atom_residues(int unit, const std::string& path, const ResidueRange& range, const PirReadOptions& opt,
                        bool counting, AtomResidues& out) {
  out.n = 0;
  SeqPdbRequest req{range, opt.water, opt.hetero, opt.hydrogen, true};
  rdseqpdb(unit, path, req, 0, out.n, {}, {}, {}, out.status);
  if (out.status != 0 || counting) return;
  const size_t n = static_cast<size_t>(out.n);
  out.codes.assign(n, std::string(1, ' '));
  out.resnum.assign(n, std::string(RESIDUE_NUMBER_LEN, ' '));
  out.chains.assign(n, std::string(1, ' '));
  int got = 0;
  req.counting = false;
  rdseqpdb(unit, path, req, out.n, got, out.codes, out.resnum, out.chains, out.status);
  // out.n takes the count actually read, which may be fewer than counted.
  out.n = got;
}

std::string atom_file_path(const PirReadOptions& opt, const std::string& atom_file, const std::string& code) {
  return entry_atom_file(opt.atom_dirs, atom_file, code, 0);
}

// Fills all maxres positions with gap letters and residue number 0, so no letters remain from an
// earlier read.
void clear_column(AlignmentSlot& s, int place, int maxres) {
  const char gap = gap_letter();
  std::fill(s.ialn.column(place), s.ialn.column(place) + maxres, 0);
  std::fill(s.caln.column(place), s.caln.column(place) + maxres, gap);
}

void store_header(AlignmentSlot& s, int place, const Header& h) {
  // Text fields are padded or cut to fixed lengths, and only the first character of each chain
  // field is kept.
  s.prottyp(place) = fixed_len(h.type, ENTRY_TEXT_LEN);
  set_strval(s.atom_files, place, h.atom_file, "rdpir");
  s.range(1, place) = fixed_len(h.id1, RESIDUE_NUMBER_LEN);
  s.alnchn(1, place) = std::string(1, first_char(h.chain1));
  s.range(2, place) = fixed_len(h.id2, RESIDUE_NUMBER_LEN);
  s.alnchn(2, place) = std::string(1, first_char(h.chain2));
  s.name(place) = fixed_len(h.name, ENTRY_TEXT_LEN);
  s.source(place) = fixed_len(h.source, ENTRY_TEXT_LEN);
  s.resol(place) = h.resol;
  s.rfactr(place) = h.rfactr;
}

// Blank header of an entry that holds nothing (also the header of FASTA entries,
// with the type "sequence").
void store_blank_header(AlignmentSlot& s, int place, std::string_view type) {
  Header h;
  h.type = std::string(type);
  store_header(s, place, h);
}

// Any type containing "structure" counts, such as "structureX".
bool is_structure_type(const std::string& t) { return t.find("structure") != std::string::npos; }

bool entry_type_wanted(std::string_view filter, const std::string& type) {
  // An "@" in the filter admits every type; otherwise a blank type is never admitted.
  return has_keyword(filter, "@") || (len_trim(type) > 0 && has_keyword(filter, trim(type)));
}

}  // namespace

// Drops the state only; the unit is not closed here.
void rdpir_forget(int unit) { reader_states().erase(unit); }

void rdpir(int unit, int atom_unit, std::string_view file_name, int maxseq, int maxres, AlignmentSlot& s,
           const PirReadOptions& opt, int& eof) {
  constexpr std::string_view R = "rdpir";
  const bool counting = opt.counting;
  const char gap = gap_letter(), brk = break_letter();
  // Comments are reset along with the entries when not appending.
  if (!opt.append) {
    s.nseq = 0;
    s.naln = 0;
    s.ncomments = 0;
  }
  eof = 0;
  const int first = s.nseq;
  const int ncodes = num_strvals(s.codes);
  bool all_mode = false, one_mode = false;
  for (int i = first + 1; i <= ncodes; ++i)
    if (has_keyword(get_strval(s.codes, i), "all")) all_mode = true;
  // "@oNe@" as the first code this read owns takes the next entry whatever its code, one entry per
  // call.
  if (first + 1 <= ncodes && trim(lstrip(get_strval(s.codes, first + 1))) == "@oNe@") one_mode = true;
  // In sequential mode each entry read goes to the next free place.
  const bool sequential = all_mode || one_mode;
  if (!counting && s.codein.allocated)
    for (int i = first + 1; i <= std::min(maxseq, s.codein.ubound()); ++i) s.codein(i) = false;
  // Capacities as the arrays really are.
  if (!counting) {
    // Capacities are cut to what the slot's arrays hold.
    maxres = std::min(maxres, slot_maxres(s));
    maxseq = std::min(maxseq, slot_maxseq(s));
  }

  // Open, or go on in the file the unit reads.  A counting pass reads through
  // a scratch unit from the same place, so it never moves the real reading.
  const std::string fname(strip(file_name));
  auto& states = reader_states();
  ReaderState scratch_state;
  const int u = counting ? SCRATCH_UNIT : unit;
  {
    auto it = states.find(unit);
    // Reading goes on only when the unit is still open on the same file.
    const bool same = it != states.end() && unit_is_open(unit) && it->second.file == fname;
    if (counting) {
      int compressed = 0;
      // The counting pass always opens the file afresh. When reading is to continue, it skips the
      // lines already read and copies any pending line, so both passes see the same entries.
      if (openfz(u, fname, "OLD", "SEQUENTIAL", "FORMATTED", 0, 0, compressed) != 0) return;
      scratch_state.file = fname;
      scratch_state.compressed = compressed;
      if (same && !opt.reopen) {
        std::string skip;
        for (int k = 0; k < it->second.line && unit_read_record(u, skip) == 0; ++k) ++scratch_state.line;
        scratch_state.pending = it->second.pending;
        scratch_state.has_pending = it->second.has_pending;
      }
    } else if (opt.reopen || !same) {
      // A new file, or opt.reopen, first drops whatever the unit held.
      if (it != states.end()) {
        if (unit_is_open(unit)) unit_close(unit);
        rmfz(it->second.file, it->second.compressed);
        states.erase(it);
      }
      int compressed = 0;
      if (openfz(unit, fname, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed) != 0) return;
      ReaderState st;
      st.file = fname;
      st.compressed = compressed;
      states[unit] = st;
    }
  }
  // The real reading works on the map entry itself, so its line count and pending line carry over
  // to the next call.
  ReaderState& st = counting ? scratch_state : states[unit];

  int nread = 0;          // entries completed in this call
  bool stop = false;      // a fatal reader error: finish at once
  std::string rec, code;
  std::vector<std::string> code_view;

  // The counting pass always closes its scratch unit. The real reading keeps the file open for the
  // next call unless opt.close or a fatal error. s.nseq grows by the entries completed, and in
  // sequential mode the code list is cut to match.
  auto finish = [&] {
    if (counting) {
      unit_close(u);
      rmfz(st.file, st.compressed);
    } else if (opt.close || stop) {
      unit_close(unit);
      rmfz(st.file, st.compressed);
      states.erase(unit);
    }
    if (sequential) resize_strvals(s.codes, first + nread, R);
    s.nseq = first + nread;
  };

  auto keep_comment = [&](const std::string& line) {
    // Past MCOMMENT the count stays at the limit, so each further comment overwrites the last one
    // kept, after message 223. A counting pass counts comments but stores none.
    if (s.ncomments < MCOMMENT) {
      ++s.ncomments;
    } else if (!counting) {
      wrtmsg(223, R, Msg().sev(0).I(1, s.ncomments + 1).I(2, MCOMMENT).S(1, "MCOMMENT"));
    }
    if (!counting) s.comments[static_cast<size_t>(s.ncomments)] = fixed_len(line, ALIGNMENT_COMMENT_LEN);
  };

  // The place of an entry of the given code; 0 when it has none.
  auto place_of = [&](const std::string& c) {
    if (sequential) return first + nread + 1;
    // In named mode a code absent from the list values from first+1 on gives 0.
    if (ncodes <= first) return 0;
    const std::span<const std::string> rest(s.codes.val.begin_ptr() + first, static_cast<size_t>(ncodes - first));
    const int k = find_word_in_list(c, rest);
    return k > 0 ? first + k : 0;
  };

  int rd = next_line(u, st, rec);
  for (;;) {
    // A read error and the end of the file both end the call with eof = 1; only the error sets
    // stop, which closes the file.
    if (rd != 0) {
      if (rd > 0) {
        if (!counting) wrtmsg(270, R, Msg().S(1, where(st)));
        stop = true;
      }
      eof = 1;
      break;
    }
    // Between entries.
    const bool pir_start = !opt.fasta && rec.starts_with(">P1;");
    const bool fasta_start = opt.fasta && rec.starts_with(">");
    // Lines between entries are skipped, except "C;" and "R;" lines, which are kept as comments.
    if (!pir_start && !fasta_start) {
      if (rec.starts_with("C;") || rec.starts_with("R;")) keep_comment(rec);
      rd = next_line(u, st, rec);
      continue;
    }
    // A PIR code runs to the end of its line; a FASTA code ends at the first blank.
    if (pir_start) {
      code = std::string(trim(lstrip(std::string_view(rec).substr(4))));
    } else {
      const std::string_view t = lstrip(std::string_view(rec).substr(1));
      code = std::string(t.substr(0, std::min(t.find(' '), t.size())));
    }
    // The code is cut before the lookup, so list values are compared with the cut code.
    if (code.size() > static_cast<size_t>(ENTRY_CODE_LEN)) code.resize(ENTRY_CODE_LEN);
    int place = place_of(code);
    // An entry whose place is too high is skipped; in sequential mode each later entry gets the
    // same place and is skipped too.
    if (place > 0 && place > maxseq && !counting) {
      wrtmsg(223, R, Msg().I(1, place).I(2, maxseq).S(1, "MAXSEQ"));
      place = 0;
    }
    Header h;
    if (pir_start) {
      // A PIR header line must follow. End of file here is fatal, and eof is set only when the
      // file really ended.
      rd = next_line(u, st, rec);
      if (rd != 0) {
        if (!counting) wrtmsg(270, R, Msg().S(1, where(st)));
        eof = rd < 0 ? 1 : 0;
        stop = true;
        break;
      }
      parse_header(rec, h, st, !counting);
      // The type filter applies to PIR only; FASTA entries are always of type "sequence".
      if (!entry_type_wanted(opt.entry_filter, h.type)) place = 0;
    } else {
      h.type = "sequence";
    }
    // The lines of a skipped entry are then read as lines between entries, so only its "C;" and
    // "R;" lines are kept.
    if (place == 0) {
      rd = next_line(u, st, rec);
      continue;
    }
    if (!counting) {
      store_header(s, place, h);
      // The column is cleared first, so positions past this entry's end hold gaps.
      clear_column(s, place, maxres);
      if (pir_start && has_keyword(h.type, "structure") && len_trim(h.atom_file) == 0)
        wrtmsg(372, R, Msg().S(1, code).S(2, rec));
      set_strval(s.codes, place, code, R);
    }

    // The sequence lines.
    int* ia = counting ? nullptr : s.ialn.column(place);
    char* ca = counting ? nullptr : s.caln.column(place);
    int npos = 0, nres = 0;
    bool from_atom_file = false, entry_done = false, dropped = false;
    while (!entry_done) {
      rd = next_line(u, st, rec);
      if (rd != 0) {
        // A PIR entry must end with '*': end of file before it, or any read error, drops the
        // entry. A FASTA entry simply ends at the end of the file.
        if (rd > 0 || pir_start) {
          // An entry cut by the end of the file (or an unreadable line) is not kept.
          if (!counting) wrtmsg(270, R, Msg().S(1, where(st)));
          dropped = true;
          stop = true;
          eof = rd < 0 ? 1 : 0;
        } else {
          eof = 1;
        }
        break;
      }
      size_t len = static_cast<size_t>(len_trim(rec));
      if (opt.fasta) {
        if (rec.starts_with(">")) {
          // The next '>' line ends this entry and is kept as pending, for the outer loop or for
          // the next call.
          st.pending.swap(rec);
          st.has_pending = true;
          break;
        }
        // A "C;" line ends a FASTA entry and is consumed, not kept as a comment.
        if (rec.starts_with("C;")) {
          entry_done = true;
          break;
        }
        // An entry runs to the next ">" line: an empty line inside its
        // sequence (text pasted from a page or a mail) adds nothing.
        if (len == 0) continue;
        if (rec[len - 1] == '*') --len;
      } else {
        // A final '*' ends a PIR entry and is not a position.
        if (len > 0 && rec[len - 1] == '*') {
          entry_done = true;
          // A '*' opening the line of a structure entry, before any residue, means the sequence
          // comes from the atom file; for example, a lone "*" line after a structureX header.
          if (rec[0] == '*' && nres == 0 && is_structure_type(h.type)) {
            from_atom_file = true;
            break;
          }
          --len;
        }
      }
      // A digit or a '*' before the end of the sequence is no residue letter
      // (only the "_fix_pos" entry holds digits): the file is refused rather
      // than read into a sequence with a residue that cannot be built.
      if (!counting && code != "_fix_pos") {
        // len leaves out a final '*'; message 833 drops the entry and stops the call.
        const std::string_view letters(rec.data(), len);
        const size_t bad = letters.find_first_of("0123456789*");
        if (bad != std::string_view::npos) {
          wrtmsg(833, R,
                 Msg()
                     .I(1, st.line)
                     .S(1, std::string(trim(st.file)))
                     .S(2, code)
                     .S(3, "'" + std::string(1, rec[bad]) + "'"));
          dropped = true;
          stop = true;
          break;
        }
      }
      // In PIR every character up to len is a position, blanks included.
      for (size_t k = 0; k < len; ++k) {
        const char c = rec[k];
        // FASTA sequences are often written in blocks of ten letters: the
        // blanks and tabs between them are no positions.
        if (opt.fasta && (c == ' ' || c == '\t')) continue;
        ++npos;
        if (!counting) {
          if (npos > maxres) {
            // Overflow drops the entry and stops the call.
            wrtmsg(223, R, Msg().sev(0).I(1, npos).I(2, maxres).S(1, "MAXRES"));
            dropped = true;
            stop = true;
            break;
          }
          ca[npos - 1] = c;
        }
        // Gap and break letters keep residue number 0 from clear_column; every other letter gets
        // the next number.
        if (c != gap && c != brk) {
          ++nres;
          if (!counting) ia[npos - 1] = nres;
        }
      }
      if (dropped) break;
    }
    // A dropped entry is not counted in nread, its place stays marked absent, and its column and
    // header are blanked.
    if (dropped) {
      if (!counting) {
        clear_column(s, place, maxres);
        store_blank_header(s, place, "");
      } else {
        // Room for the cut entry, so that the reading pass reaches the
        // place where the file ends and names it.
        s.naln = std::max(s.naln, npos);
      }
      // Only a maxres overflow is abandoned through recover(1); other drops end through finish
      // with stop set, which closes the file.
      if (npos > maxres && !counting) {
        finish();
        recover(1);
        return;
      }
      break;
    }

    if (from_atom_file) {
      // The residues of the entry's range in its atom file.
      ResidueRange range;
      range.id1 = h.id1;
      range.id2 = h.id2;
      range.chain1 = first_char(h.chain1);
      range.chain2 = first_char(h.chain2);
      const std::string path = atom_file_path(opt, h.atom_file, code);
      AtomResidues ar;
      read_atom_residues(atom_unit, path, range, opt, counting, ar);
      // An unreadable atom file gives message 826 and an entry of no positions, still counted as
      // read.
      if (ar.status != 0) {
        if (!counting) wrtmsg(826, R, Msg().I(1, ar.status).S(1, path).S(2, code));
        ar.n = 0;
      } else if (!counting && ar.n == 0) {
        // The range names a start the file does not hold: the entry would
        // be read with no residue.
        wrtmsg(850, R, Msg().S(1, path).S(2, code).S(3, std::string(strip(h.id1)) + ":" + first_char(h.chain1)));
      } else if (!counting && ar.n > maxres) {
        wrtmsg(223, R, Msg().sev(0).I(1, ar.n).I(2, maxres).S(1, "MAXRES"));
        clear_column(s, place, maxres);
        store_blank_header(s, place, "");
        stop = true;
        finish();
        recover(1);
        return;
      }
      // In a counting pass the first rdseqpdb call supplies the count, so naln is sized for the
      // atom file's residues.
      npos = ar.n;
      if (!counting)
        for (int k = 0; k < ar.n; ++k) {
          // Each position gets the first letter of the residue's code, and its 1-based index as
          // residue number.
          ca[k] = ar.codes[static_cast<size_t>(k)][0];
          ia[k] = k + 1;
        }
    } else if (nres > 0 && is_structure_type(h.type)) {
      // Complete an open residue range from the atom file.
      std::string id1 = h.id1, id2 = h.id2;
      // A blank id, or one starting with '.', is open: the start becomes FIRST and the end END. A
      // '.' chain becomes '@' at the start and a blank at the end. Nothing is read unless some
      // part was open.
      char c1 = first_char(h.chain1), c2 = first_char(h.chain2);
      bool replaced = false;
      auto open_id = [](const std::string& id) { return len_trim(id) == 0 || lstrip(id).starts_with("."); };
      if (open_id(id1)) { id1 = "FIRST"; replaced = true; }
      if (open_id(id2)) { id2 = "END"; replaced = true; }
      if (c1 == '.') { c1 = '@'; replaced = true; }
      if (c2 == '.') { c2 = ' '; replaced = true; }
      if (replaced) {
        ResidueRange range;
        range.id1 = id1;
        range.id2 = id2;
        range.chain1 = c1;
        range.chain2 = c2;
        const std::string path = atom_file_path(opt, h.atom_file, code);
        AtomResidues ar;
        read_atom_residues(atom_unit, path, range, opt, counting, ar);
        if (ar.status != 0) {
          if (!counting) wrtmsg(826, R, Msg().I(1, ar.status).S(1, path).S(2, code));
        } else if (counting) {
          // In a counting pass npos takes the larger of the entry's positions and the atom file's
          // residue count.
          npos = std::max(npos, ar.n);
        }
        if (!counting) {
          // The entry's residue letters, gaps left out, are looked for as one run in the atom
          // file's letters; the run's first and last residues give the range. Example: "KLM" in
          // "AKLMV" starts at index 1, so the range runs from resnum[1] to resnum[3].
          std::string letters, file_letters;
          letters.reserve(static_cast<size_t>(nres));
          for (int j = 0; j < npos; ++j)
            if (ia[j] > 0) letters.push_back(ca[j]);
          file_letters.reserve(ar.codes.size());
          for (const std::string& c : ar.codes) file_letters.push_back(c.empty() ? ' ' : c[0]);
          const size_t at = ar.status == 0 ? file_letters.find(letters) : std::string::npos;
          if (at != std::string::npos) {
            const size_t last = at + letters.size() - 1;
            id1 = ar.resnum[at];
            c1 = first_char(ar.chains[at]);
            id2 = ar.resnum[last];
            c2 = first_char(ar.chains[last]);
          } else if (ar.status == 0) {
            wrtmsg(648, R, Msg().I(1, place).S(1, path));
          }
          // The range is stored whether or not a match was found.
          s.range(1, place) = fixed_len(lstrip(id1), RESIDUE_NUMBER_LEN);
          s.range(2, place) = fixed_len(lstrip(id2), RESIDUE_NUMBER_LEN);
          s.alnchn(1, place) = std::string(1, c1);
          s.alnchn(2, place) = std::string(1, c2);
        }
      }
    }
    // naln is the longest entry held in the slot so far, not just in this call.
    s.naln = std::max(s.naln, npos);
    if (!counting) s.codein(place) = true;
    ++nread;
    // The call ends at end of file, after one entry in "@oNe@" mode, or in named mode once as many
    // entries as codes to find have been read. In "all" mode it runs to the end of the file.
    if (eof || one_mode || (!all_mode && nread == ncodes - first)) break;
    rd = next_line(u, st, rec);
  }
  finish();
}

int write_pir_entry(int unit, std::string_view code, const PirEntryHeader& h, std::string_view text, bool fasta) {
  int bad = 0;
  std::string line;
  // A PIR entry starts with a blank line and ">P1;code", then a header with eight text fields,
  // each ending in ':', and resol and rfactr in F5.2. A FASTA entry has only ">code".
  if (!fasta) {
    bad |= unit_write_record(unit, "");
    line.assign(">P1;");
    line.append(strip(code));
    bad |= unit_write_record(unit, line);
    const std::string_view type = strip(h.type), file = strip(h.atom_file), nm = strip(h.name), src = strip(h.source);
    const std::string id1 = fixed_len(h.id1, RESIDUE_NUMBER_LEN), id2 = fixed_len(h.id2, RESIDUE_NUMBER_LEN);
    const std::string c1 = fixed_len(h.chain1, CHAIN_ID_LEN), c2 = fixed_len(h.chain2, CHAIN_ID_LEN);
    const float resol = h.resol, rfactr = h.rfactr;
    bad |= fmt_write(unit, "(8(a,':'),f5.2,':',f5.2)",
                     {It(type), It(file), It(id1), It(c1), It(id2), It(c2), It(nm), It(src), It(resol), It(rfactr)});
  } else {
    line.assign(">");
    line.append(strip(code));
    bad |= unit_write_record(unit, line);
  }
  const size_t n = text.size();
  // Letters go out 75 to a line, with '*' after the last letter in PIR. Example: 160 letters give
  // lines of 75, 75 and 10, the last ending in '*'.
  for (size_t p = 0; p < n; p += PIR_LINE) {
    const size_t k = std::min<size_t>(PIR_LINE, n - p);
    line.assign(text.substr(p, k));
    if (!fasta && p + k >= n) line.push_back('*');
    bad |= unit_write_record(unit, line);
  }
  // An entry of no positions still ends with its "*".
  if (!fasta && n == 0) bad |= unit_write_record(unit, "*");
  return bad;
}

int wrpir(int unit, std::string_view file_name, const Array2<char>& caln, int nseq, int naln, const AlignmentSlot& s,
          bool fasta, bool open_close) {
  if (open_close) {
    if (open_output(unit, strip_z_suffix(file_name)) != 0) return 1;
  }
  int bad = 0;
  // Comments are written only in PIR form, before the entries.
  if (!fasta)
    for (int i = 1; i <= s.ncomments; ++i) bad |= unit_write_record(unit, trim(s.comments[static_cast<size_t>(i)]));
  // Each entry's header comes from the slot at the same index. Its letters are the first naln of
  // column e of the caln passed in, which may differ from s.caln.
  for (int e = 1; e <= nseq; ++e) {
    PirEntryHeader h;
    h.type = s.prottyp(e);
    h.atom_file = list_value(s.atom_files, e);
    h.id1 = s.range(1, e);
    h.chain1 = s.alnchn(1, e);
    h.id2 = s.range(2, e);
    h.chain2 = s.alnchn(2, e);
    h.name = s.name(e);
    h.source = s.source(e);
    h.resol = s.resol(e);
    h.rfactr = s.rfactr(e);
    bad |= write_pir_entry(unit, list_value(s.codes, e), h,
                           std::string_view(caln.column(e), static_cast<size_t>(std::max(naln, 0))), fasta);
  }
  // With open_close the result is close_output's; otherwise it is 1 when any write failed.
  if (open_close) return close_output(unit) != 0 ? 1 : 0;
  return bad != 0 ? 1 : 0;
}

}  // namespace trv
