/*
 * Loads a sequence database into the shared sequence_db and the code list codep, either from PIR
 * or FASTA text or from binary records, and writes them back in either form. The text reader
 * indexes every entry in one pass and maps each listed code to an entry. It then counts residues
 * to size the buffers, and finally decodes each sequence, cleans it if asked, filters it by length
 * and copies it into a NewDatabase. The binary reader checks its counts against the file size and
 * the extent of each sequence. Both readers build the new database aside and install it by
 * swapping only after it is complete, so a failed read leaves the previous database and codes in
 * place. Each sequence i occupies seqdb(iseqdb(i)) onward for nseqdb(i) residues.
 */
#include "sequences/sequence_db.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "data/allocators.h"
#include "data/capacities.h"
#include "data/memory_report.h"
#include "data/residue_types.h"
#include "data/sequence_groups.h"
#include "alignment/pir.h"
#include "sequences/binary_records.h"
#include "sequences/text_file.h"
#include "shell/alloc.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "shell/variables.h"

namespace trv {

namespace {

constexpr int CODE_LEN = TOP_STR_LEN;   // codes of the database
// Codes that agree on their first 40 characters match the same entries.
constexpr size_t MATCH_LEN = 40;        // an entry's code is matched on its first 40 characters

// ---------------------------------------------------------------------------
// Cleaning

}  // namespace

// Builds a type map in which -1 marks a type to drop: the standard types 1..20 map to themselves,
// ASX goes to ASN, GLX to GLN, and UNK goes to ALA only when asked.
CleanMap clean_type_map(bool unknown_to_alanine) {
  CleanMap m;
  // Every type not set below stays -1, so clean_sequence removes it.
  std::fill(std::begin(m.to), std::end(m.to), static_cast<int8_t>(-1));
  for (int t = 1; t <= 20; ++t) m.to[t] = static_cast<int8_t>(t);
  auto rule = [&](std::string_view from, std::string_view to) {
    const int a = restyp_from_alt_name(from), b = restyp_from_alt_name(to);
    // A rule applies only when the source index fits the table and the target is a standard type.
    if (a > 0 && a < 128 && b >= 1 && b <= 20) m.to[a] = static_cast<int8_t>(b);
  };
  rule("ASX", "ASN");
  rule("GLX", "GLN");
  if (unknown_to_alanine) rule("UNK", "ALA");
  return m;
}

// Compacts in place: k never passes i, so no write overtakes an unread entry. Entries whose mapped
// type is not positive are dropped, and the new length is returned.
int clean_sequence(int8_t* c, int n, const CleanMap& map) {
  int k = 0;
  for (int i = 0; i < n; ++i) {
    const int8_t t = map(c[i]);
    if (t > 0) c[k++] = t;
  }
  return k;
}

// The default map leaves unknown residues to be dropped.
int clean_sequence(int8_t* c, int n) { return clean_sequence(c, n, clean_type_map(false)); }

int longest_db_sequence(int n) {
  int m = 0;
  const auto& D = sequence_db;
  // n is clamped to the allocated size of nseqdb, and the result is 0 when n <= 0 or nothing is
  // allocated.
  n = std::min(n, D.nseqdb.allocated ? D.nseqdb.ubound() : 0);
  for (int i = 1; i <= n; ++i) m = std::max(m, D.nseqdb(i));
  return m;
}

namespace {

// ---------------------------------------------------------------------------
// The entries of a PIR or FASTA file

struct Entry {
  std::string code;       // as the code-list reader gives it
  size_t first = 0;       // first sequence line
  size_t last = 0;        // one past the last sequence line
  int length = 0;         // letters
  // -1 when the header has no ninth field or it does not read as a number.
  float resol = -1.0f;
  // True when the header's first field contains "structure".
  bool structure = false;
};

struct EntryIndex {
  std::vector<Entry> entries;
  // Entry indices are pushed in file order, so each list is ascending, which std::upper_bound in
  // find_entry relies on.
  std::unordered_map<std::string, std::vector<int>> by_code;  // first 40 characters -> entries in file order
  int longest = 0;
};

// An unreadable field gives the same -1 as a missing one.
float header_real(std::string_view f) {
  float x = -1.0f;
  if (str_r(std::string(strip(f)), x) != 0) return -1.0f;
  return x;
}

// Blanks and tabs inside a FASTA line (sequences written in blocks of ten)
// are no letters, as for the alignment reader.
bool skipped_in_fasta(char c) { return c == ' ' || c == '\t'; }

// The letters of one sequence line: its trimmed text, less a final '*'.
std::string_view line_letters(std::string_view line, bool& ends_entry, bool fasta) {
  // len_trim drops trailing blanks, so a '*' followed by blanks is still found.
  size_t len = static_cast<size_t>(len_trim(line));
  ends_entry = false;
  if (len > 0 && line[len - 1] == '*') {
    --len;
    // In FASTA a final '*' is dropped but does not end the entry; in PIR it does.
    if (!fasta) ends_entry = true;
  }
  return line.substr(0, len);
}

// One pass over the file: every entry with its code, header values and the
// lines of its letters.  Returns 0, or 1 after message 270 (an entry cut by
// the end of the file).
int index_entries(const TextFile& f, std::string_view fname, bool fasta, EntryIndex& ix) {
  const size_t n = f.count();
  size_t i = 0;
  while (i < n) {
    const std::string_view rec = f.line(i);
    // Lines before the first entry line, and any stray lines between entries, are skipped.
    const bool start = fasta ? rec.starts_with(">") : rec.starts_with(">P1;");
    if (!start) {
      ++i;
      continue;
    }
    Entry e;
    if (fasta) {
      // The FASTA code is the first word after '>': ">abc some text" gives "abc".
      const std::string_view t = lstrip(rec.substr(1));
      size_t b = 0;
      while (b < t.size() && t[b] != ' ' && t[b] != '\t') ++b;
      e.code = std::string(t.substr(0, b));
    } else {
      e.code = std::string(trim(lstrip(rec.substr(4))));
    }
    if (e.code.size() > static_cast<size_t>(CODE_LEN)) e.code.resize(CODE_LEN);
    const size_t entry_line = i;
    ++i;
    if (!fasta) {
      // A PIR entry needs a header line after its entry line; a file ending there is refused.
      if (i >= n) {
        wrtmsg(270, "read_sequence_db", Msg().S(1, fname).S(2, " line " + std::to_string(entry_line + 1)));
        return 1;
      }
      // The header: type, atom file, ..., resolution (field 9).
      const std::string_view h = f.line(i);
      size_t b = 0;
      // Header fields are separated by ':'. A header with fewer than nine fields leaves resol at
      // -1.
      for (int field = 1; field <= 9; ++field) {
        const size_t c = h.find(':', b);
        const std::string_view v = h.substr(b, c == std::string_view::npos ? std::string_view::npos : c - b);
        if (field == 1) e.structure = v.find("structure") != std::string_view::npos;
        if (field == 9) e.resol = header_real(v);
        if (c == std::string_view::npos) break;
        b = c + 1;
      }
      ++i;
    }
    e.first = i;
    bool done = false;
    while (i < n && !done) {
      const std::string_view line = f.line(i);
      // A FASTA entry runs to the next ">" line; its empty lines add no letter.
      if (fasta && (line.starts_with(">") || line.starts_with("C;"))) break;
      bool ends = false;
      for (const char c : line_letters(line, ends, fasta))
        if (!fasta || !skipped_in_fasta(c)) ++e.length;
      done = ends;
      ++i;
    }
    e.last = i;
    // A PIR entry whose letters reach the end of the file without a '*' is refused.
    if (!fasta && !done) {
      wrtmsg(270, "read_sequence_db", Msg().S(1, fname).S(2, " line " + std::to_string(n)));
      return 1;
    }
    // length applies the same filter as decode_entry, so it equals the decoded count, and
    // ix.longest bounds the stage buffer in read_text_db.
    ix.longest = std::max(ix.longest, e.length);
    const std::string key = e.code.substr(0, std::min(MATCH_LEN, e.code.size()));
    ix.by_code[key].push_back(static_cast<int>(ix.entries.size()));
    ix.entries.push_back(std::move(e));
  }
  return 0;
}

// The entry a listed code reads: the first entry after `pos` (in file order)
// whose code is a word of the value, else the first from the start of the
// file; -1 when there is none.  Codes are compared on their first 40
// characters.
int find_entry(const EntryIndex& ix, std::string_view value, int pos) {
  // after is the smallest matching index past pos, and from_start is the smallest matching index
  // overall.
  int after = -1, from_start = -1;
  std::string_view v = value;
  while (true) {
    v = lstrip(v);
    if (v.empty()) break;
    // The value is split at blanks only, and each word is cut to 40 characters before lookup.
    size_t b = 0;
    while (b < v.size() && v[b] != ' ') ++b;
    std::string key(v.substr(0, std::min(b, MATCH_LEN)));
    v = v.substr(b);
    auto it = ix.by_code.find(key);
    if (it == ix.by_code.end()) continue;
    const std::vector<int>& l = it->second;
    if (from_start < 0 || l.front() < from_start) from_start = l.front();
    // upper_bound finds the first index strictly above pos; pos -1 accepts the first entry.
    auto up = std::upper_bound(l.begin(), l.end(), pos);
    if (up != l.end() && (after < 0 || *up < after)) after = *up;
  }
  // Example: if code A is at entries 2 and 5, pos 2 gives 5, and pos 5 wraps around to 2.
  return after >= 0 ? after : from_start;
}

// The residue-type index of every byte.
struct TypeTable {
  int8_t t[256];
  TypeTable() {
    for (int c = 0; c < 256; ++c) {
      const int k = restyp_from_code(static_cast<char>(c));
      // Type values that do not fit int8 are stored as 0.
      t[c] = static_cast<int8_t>(k >= -128 && k <= 127 ? k : 0);
    }
  }
};

// Decodes an entry's letters into `out` (sized for the longest entry).
int decode_entry(const TextFile& f, const Entry& e, bool fasta, const TypeTable& tt, int8_t* out) {
  // out must hold e.length bytes; the filter matches index_entries, so k ends equal to e.length.
  int k = 0;
  for (size_t i = e.first; i < e.last; ++i) {
    bool ends = false;
    const std::string_view l = line_letters(f.line(i), ends, fasta);
    for (char c : l)
      if (!fasta || !skipped_in_fasta(c)) out[k++] = tt.t[static_cast<uint8_t>(c)];
  }
  return k;
}

void report_database(int log_unit, const SequenceDbSource& src) {
  const auto& D = sequence_db;
  const int n = num_strvals(codep);
  long long total = 0;
  for (int i = 1; i <= n; ++i) total += D.nseqdb(i);
  const int longest = longest_db_sequence(n);
  // The total is clamped so it fits the i9 field.
  const int tot = static_cast<int>(std::min<long long>(total, INT32_MAX));
  fmt_write(log_unit, "(/2a)", {It(std::string_view("SEQ_DATABASE_FILE         : ")), It(trim(src.db_file))});
  fmt_write(log_unit, "(2a)", {It(std::string_view("SEQ_DATABASE_FORMAT       : ")), It(trim(src.format))});
  fmt_write(log_unit, "(2a)", {It(std::string_view("CHAINS_LIST               : ")), It(trim(src.chain_list))});
  fmt_write(log_unit, "(a,l9)", {It(std::string_view("CLEAN_SEQUENCES           : ")), It(src.clean)});
  fmt_write(log_unit, "(a,2i9)",
            {It(std::string_view("MINMAX_DB_SEQ_LEN         : ")), It(src.min_length), It(src.max_length)});
  fmt_write(log_unit, "(a,i9)", {It(std::string_view("Number of sequences       : ")), It(n)});
  fmt_write(log_unit, "(a,i9)", {It(std::string_view("Number of residues        : ")), It(tot)});
  fmt_write(log_unit, "(a,i9/)", {It(std::string_view("Length of longest sequence: ")), It(longest)});
}

// A database built aside, swapped in only when complete.
struct NewDatabase {
  SequenceDb db;
  StrVar codes;
  // At least 1 each, the sequence slots and residue bytes that are allocated.
  int maxchn = 1, mresdb = 1;
  NewDatabase() { codes.val.text_len = TOP_STR_LEN; }
};

void allocate(NewDatabase& nd, int maxchn, int mresdb) {
  // Minimums of 1 let an empty database still allocate its arrays.
  nd.maxchn = std::max(maxchn, 1);
  nd.mresdb = std::max(mresdb, 1);
  realloc1(nd.db.iseqdb, 1, nd.maxchn, 0, "amaxchn", "iseqdb");
  realloc1(nd.db.nseqdb, 1, nd.maxchn, 0, "amaxchn", "nseqdb");
  realloc1(nd.db.resoldb, 1, nd.maxchn, 0, "amaxchn", "resoldb");
  realloc1(nd.db.prottypdb, 1, nd.maxchn, 0, "amaxchn", "prottypdb");
  realloc1(nd.db.seqdb, 1, nd.mresdb, 0, "amresdb", "seqdb");
}

void commit(NewDatabase& nd, int verbosity) {
  // After the swaps nd holds the previous database and codes; resetting nd.db releases the old
  // arrays at once, and the old codes go when nd is destroyed.
  std::swap(sequence_db, nd.db);
  std::swap(codep.val, nd.codes.val);
  codep.nvals = nd.codes.nvals;
  cap::MAXCHN = nd.maxchn;
  cap::MRESDB = nd.mresdb;
  nd.db = SequenceDb{};
  if (verbosity >= 1) {
    mem_allocated(verbosity, "amaxchn");
    mem_allocated(verbosity, "amresdb");
  }
}

void set_code(StrVar& v, int k, std::string_view code) { set_strval(v, k, code, "read_sequence_db"); }

// ---------------------------------------------------------------------------
// Text form

int read_text_db(int in_unit, const SequenceDbSource& src, bool fasta) {
  constexpr std::string_view R = "read_sequence_db";
  TextFile f;
  if (load_text_file(in_unit, src.db_file, f) != 0) return 1;
  EntryIndex ix;
  if (index_entries(f, strip(src.db_file), fasta, ix) != 0) return 1;
  // A file with no entry line is no database (the database in memory stays).
  if (ix.entries.empty()) {
    wrtmsg(824, R, Msg().S(1, strip(src.db_file)).S(2, fasta ? "no \">\" entry line" : "no \">P1;\" entry line"));
    return 1;
  }

  // The code list.
  std::vector<std::string> listed;
  std::vector<int> entry_of;
  // With "all", every entry is taken in file order under its own code.
  if (has_keyword(src.chain_list, "all")) {
    listed.reserve(ix.entries.size());
    for (size_t i = 0; i < ix.entries.size(); ++i) {
      listed.push_back(ix.entries[i].code);
      entry_of.push_back(static_cast<int>(i));
    }
  } else {
    if (read_sequence_list2(in_unit, src.chain_list, listed) != 0) return 1;
    // pos carries the last entry found, so a code listed twice reads successive entries: entries 2
    // and 5 for code A give 2, then 5.
    int pos = -1;
    entry_of.reserve(listed.size());
    for (const std::string& c : listed) {
      const int e = find_entry(ix, c, pos);
      entry_of.push_back(e);
      if (e >= 0) pos = e;
    }
  }
  // Codes beyond CAPACITY_LIMIT are ignored.
  const int n = static_cast<int>(std::min<size_t>(listed.size(), static_cast<size_t>(cap::CAPACITY_LIMIT)));

  // Count pass: the residues of the entries that can be kept.
  long long total = 0;
  for (int d = 0; d < n; ++d) {
    const int len = entry_of[static_cast<size_t>(d)] >= 0 ? ix.entries[static_cast<size_t>(entry_of[static_cast<size_t>(d)])].length : 0;
    // Only the minimum length is applied here; cleaning only shortens a sequence and the maximum
    // is tested later, so total is an upper bound on what is stored.
    if (len >= src.min_length) total += len;
  }
  if (total > cap::CAPACITY_LIMIT) {
    wrtmsg(223, R, Msg().I(1, INT32_MAX).I(2, cap::CAPACITY_LIMIT).S(1, "MRESDB"));
    return 1;
  }

  // Fill pass: stage, clean, test the length, then store.
  NewDatabase nd;
  // Slots are allocated for all n codes, though fewer may be kept.
  allocate(nd, n, static_cast<int>(total));
  resize_strvals(nd.codes, 0, R);
  const TypeTable tt;
  const CleanMap cm = clean_type_map(false);
  std::vector<int8_t> stage(static_cast<size_t>(std::max(ix.longest, 1)));
  int k = 0, next = 1;
  for (int d = 0; d < n; ++d) {
    const int ei = entry_of[static_cast<size_t>(d)];
    int len = 0;
    const Entry* e = ei >= 0 ? &ix.entries[static_cast<size_t>(ei)] : nullptr;
    if (e) len = decode_entry(f, *e, fasta, tt, stage.data());
    if (src.clean) len = clean_sequence(stage.data(), len, cm);
    // A code with no entry decodes to length 0, so it is kept, as an empty "S" sequence with
    // resolution -1, only when min_length <= 0.
    if (len < src.min_length || len > src.max_length) continue;
    // The limit is tested before the copy, so seqdb is never written past mresdb.
    if (static_cast<long long>(next) - 1 + len > nd.mresdb) {
      wrtmsg(223, R, Msg().I(1, next + len - 1).I(2, nd.mresdb).S(1, "MRESDB"));
      return 1;
    }
    ++k;
    nd.db.iseqdb(k) = next;
    nd.db.nseqdb(k) = len;
    nd.db.resoldb(k) = e ? e->resol : -1.0f;
    // "X" marks a structure entry and "S" a sequence; write_sequence_db1 maps "X" back to
    // "structure".
    nd.db.prottypdb(k) = (e && e->structure) ? "X" : "S";
    if (len > 0) std::memcpy(&nd.db.seqdb(next), stage.data(), static_cast<size_t>(len));
    next += len;
    set_code(nd.codes, k, listed[static_cast<size_t>(d)]);
  }
  // The code list shrinks to the sequences actually kept.
  resize_strvals(nd.codes, k, R);
  nd.db.nresdb = next - 1;
  // The file text is released before the swap.
  f = TextFile{};
  commit(nd, src.verbosity);
  return 0;
}

// ---------------------------------------------------------------------------
// Binary form

int read_binary_db(int in_unit, const SequenceDbSource& src) {
  constexpr std::string_view R = "read_sequence_db2";
  BinaryReader in;
  if (in.open(in_unit, src.db_file, R) != 0) return 1;
  // The first record is 8 bytes: the sequence count and the residue total, as little-endian 32-bit
  // integers.
  if (in.next(8) != 0) return in.fail("counts");
  const int32_t n = in.i32(0), total = in.i32(1);
  if (n < 0 || total < 0) return in.fail("negative count");
  // Each sequence takes at least its start, length, resolution, type and
  // code, and every residue a byte: counts the file cannot hold are refused
  // before anything is allocated.
  if (!in.holds(n, 13 + CODE_LEN, total)) return in.fail("counts larger than the file");
  NewDatabase nd;
  nd.db.nresdb = total;
  // At least the current MAXCHN slots are allocated, even when the file holds fewer sequences.
  allocate(nd, std::max(cap::MAXCHN, n), total);
  const size_t nn = static_cast<size_t>(n);
  if (in.next(4 * nn) != 0) return in.fail("starts");
  for (int i = 1; i <= n; ++i) nd.db.iseqdb(i) = in.i32(static_cast<size_t>(i - 1));
  if (in.next(4 * nn) != 0) return in.fail("lengths");
  long long sum = 0;
  for (int i = 1; i <= n; ++i) {
    nd.db.nseqdb(i) = in.i32(static_cast<size_t>(i - 1));
    sum += nd.db.nseqdb(i);
  }
  if (in.next(4 * nn) != 0) return in.fail("resolutions");
  // Resolutions are little-endian 32-bit floats.
  for (int i = 1; i <= n; ++i) nd.db.resoldb(i) = get_le_r32(in.rec.data() + 4 * (i - 1));
  if (in.next(nn) != 0) return in.fail("entry types");
  // One type byte per sequence, stored as a one-character string.
  for (int i = 1; i <= n; ++i) nd.db.prottypdb(i) = std::string(1, in.rec[static_cast<size_t>(i - 1)]);
  // A length sum that differs from the total is only a warning (severity 0); the extent check
  // below is the one that refuses a file.
  if (sum != total)
    wrtmsg(650, R, Msg().sev(0).I(1, static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX))).I(2, total));
  // Every sequence must lie inside the residue buffer.
  for (int i = 1; i <= n; ++i) {
    const long long a = nd.db.iseqdb(i), l = nd.db.nseqdb(i);
    // A nonempty sequence must lie within 1..total; an empty one may have any start.
    if (l < 0 || (l > 0 && (a < 1 || a + l - 1 > total)))
      return in.fail("sequence " + std::to_string(i) + " lies outside the residue buffer");
  }
  resize_strvals(nd.codes, n, R);
  for (int i = 1; i <= n; ++i) {
    if (in.next(static_cast<size_t>(CODE_LEN)) != 0) return in.fail("code " + std::to_string(i));
    // Each code is one record of CODE_LEN bytes, stored as read.
    nd.codes.val(i) = in.rec;
  }
  for (int i = 1; i <= n; ++i) {
    if (in.next(static_cast<size_t>(nd.db.nseqdb(i))) != 0) return in.fail("residues of sequence " + std::to_string(i));
    // Each sequence's residues are copied to seqdb starting at its own start.
    if (!in.rec.empty()) std::memcpy(&nd.db.seqdb(nd.db.iseqdb(i)), in.rec.data(), in.rec.size());
  }
  in.close();
  commit(nd, src.verbosity);
  return 0;
}

int write_record(int unit, const std::string& b) {
  // The whole string is written as one unformatted record.
  return unit_write_unformatted(unit, b.data(), static_cast<uint32_t>(b.size()));
}

}  // namespace

// Gives the codes of every entry in file order without building a database.
int read_sequence_list1(int unit, std::string_view db_file, bool fasta, std::vector<std::string>& codes) {
  TextFile f;
  if (load_text_file(unit, db_file, f) != 0) return 1;
  EntryIndex ix;
  if (index_entries(f, strip(db_file), fasta, ix) != 0) return 1;
  codes.clear();
  for (Entry& e : ix.entries) codes.push_back(std::move(e.code));
  return 0;
}

int read_sequence_list2(int unit, std::string_view list_file, std::vector<std::string>& codes) {
  TextFile f;
  if (load_text_file(unit, list_file, f) != 0) return 1;
  codes.clear();
  codes.reserve(f.count());
  // Each line becomes a code padded or cut to CODE_LEN characters.
  for (size_t i = 0; i < f.count(); ++i) codes.push_back(fixed_len(f.line(i), CODE_LEN));
  return 0;
}

int read_sequence_db(int in_unit, int log_unit, const SequenceDbSource& src) {
  // FASTA is tested first; a format naming neither FASTA nor PIR is read as binary.
  const bool fasta = has_keyword(src.format, "FASTA");
  const bool text = fasta || has_keyword(src.format, "PIR");
  const int st = text ? read_text_db(in_unit, src, fasta) : read_binary_db(in_unit, src);
  // The report is written only after a successful read.
  if (st != 0) return st;
  report_database(log_unit, src);
  return 0;
}

// ---------------------------------------------------------------------------
// Writers

int write_sequence_list(int unit, std::string_view list_file) {
  if (open_output(unit, list_file) != 0) return 1;
  const int n = num_strvals(codep);
  // Codes are written trimmed, one per line.
  for (int i = 1; i <= n; ++i) unit_write_record(unit, trim(get_strval(codep, i)));
  return close_output(unit) != 0 ? 1 : 0;
}

int write_sequence_db1(int unit, std::string_view db_file, std::string_view format) {
  if (open_output(unit, db_file) != 0) return 1;
  const auto& D = sequence_db;
  const bool fasta = has_keyword(format, "FASTA");
  const int n = num_strvals(codep);
  std::string text;
  text.reserve(static_cast<size_t>(longest_db_sequence(n)));
  for (int i = 1; i <= n; ++i) {
    text.clear();
    const int a = D.iseqdb(i), l = D.nseqdb(i);
    // Each stored type is written back as its one-letter code.
    for (int j = 0; j < l; ++j) text.push_back(restyp_code(D.seqdb(a + j)));
    const std::string_view code = trim(get_strval(codep, i));
    PirEntryHeader h;
    h.type = D.prottypdb(i) == "X" ? "structure" : "sequence";
    h.atom_file = code;
    h.id1 = "FIRST";
    h.id2 = "LAST";
    h.resol = D.resoldb(i);
    h.rfactr = -1.0f;
    if (!fasta) unit_write_record(unit, "");  // the entry's one (blank) comment line
    write_pir_entry(unit, code, h, text, fasta);
    // An empty PIR entry still needs its terminating "*" to be read back.
    if (!fasta && text.empty()) unit_write_record(unit, "*");
  }
  return close_output(unit) != 0 ? 1 : 0;
}

int write_sequence_db2(int unit, std::string_view db_file) {
  OutputOptions o;
  o.formatted = false;
  o.status = "REPLACE";
  if (open_output(unit, db_file, o) != 0) return 1;
  const auto& D = sequence_db;
  const int n = num_strvals(codep);
  long long total = 0;
  for (int i = 1; i <= n; ++i) total += D.nseqdb(i);
  std::string b;
  // Records follow the order read_binary_db expects: counts, starts, lengths, resolutions, type
  // bytes, codes, then one record of residues per sequence.
  put_le_i32(b, n);
  put_le_i32(b, static_cast<int32_t>(total));
  write_record(unit, b);
  b.clear();
  for (int i = 1; i <= n; ++i) put_le_i32(b, D.iseqdb(i));
  write_record(unit, b);
  b.clear();
  for (int i = 1; i <= n; ++i) put_le_i32(b, D.nseqdb(i));
  write_record(unit, b);
  b.clear();
  for (int i = 1; i <= n; ++i) put_le_r32(b, D.resoldb(i));
  write_record(unit, b);
  b.clear();
  // A sequence with an empty type string is written with a blank type byte.
  for (int i = 1; i <= n; ++i) b.push_back(D.prottypdb(i).empty() ? ' ' : D.prottypdb(i)[0]);
  write_record(unit, b);
  for (int i = 1; i <= n; ++i) write_record(unit, fixed_len(get_strval(codep, i), CODE_LEN));
  for (int i = 1; i <= n; ++i) {
    const int l = D.nseqdb(i);
    // An empty sequence still writes an empty record, so the reader's record count stays in step.
    unit_write_unformatted(unit, l > 0 ? &D.seqdb(D.iseqdb(i)) : nullptr, static_cast<uint32_t>(std::max(l, 0)));
  }
  return close_output(unit) != 0 ? 1 : 0;
}

int write_sequence_db(int out_unit, int log_unit, std::string_view chain_list, std::string_view db_file,
                      std::string_view format) {
  const int n = num_strvals(codep);
  long long total = 0;
  for (int i = 1; i <= n; ++i) total += sequence_db.nseqdb(i);
  const int tot = static_cast<int>(std::min<long long>(total, INT32_MAX));
  const int longest = longest_db_sequence(n);
  fmt_write(log_unit, "(/2a)", {It(std::string_view("SEQ_DATABASE_FILE         : ")), It(trim(db_file))});
  fmt_write(log_unit, "(2a)", {It(std::string_view("SEQ_DATABASE_FORMAT       : ")), It(trim(format))});
  fmt_write(log_unit, "(2a)", {It(std::string_view("SEARCH_CHAINS_LIST        : ")), It(trim(chain_list))});
  fmt_write(log_unit, "(a,i9)", {It(std::string_view("Number of sequences       : ")), It(n)});
  fmt_write(log_unit, "(a,i9)", {It(std::string_view("Number of residues        : ")), It(tot)});
  fmt_write(log_unit, "(a,i9/)", {It(std::string_view("Length of longest sequence: ")), It(longest)});
  if (has_keyword(format, "PIR") || has_keyword(format, "FASTA")) {
    // Text output also writes the code list, unless the list is "all", in which case the reader
    // takes the entries in file order.
    if (!has_keyword(chain_list, "all") && write_sequence_list(out_unit, chain_list) != 0) return 1;
    return write_sequence_db1(out_unit, db_file, format);
  }
  // Any other format is written in the binary form.
  return write_sequence_db2(out_unit, db_file);
}

}  // namespace trv
