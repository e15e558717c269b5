/*
 * Searches the database chains for similarity to a target sequence and turns the best of them into
 * the current alignment. sequence_search reads the 21-type matrix and the target entry, then
 * scores each chain against the target: a batched local scan, a batched global scan for chains
 * whose band covers every cell, or one alignment per chain. It derives three z-scores: SIGNI from
 * shuffled pairs, and SIGNI2 and SIGNI3 from a 21-chain window of identities and scores. sortlist
 * ranks the chains, and the top ones go to the log and the optional table. The groups of accepted
 * chains are read from the database file into the slot, or the target alone is kept. Identical
 * pairs are counted only for chains that a report or z-score reads.
 */
#include "sequences/sequence_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "alignment/alignment_core.h"
#include "alignment/block_routines.h"
#include "alignment/dp_align.h"
#include "alignment/pap.h"
#include "data/residue_types.h"
#include "data/scalars.h"
#include "libfiles/score_matrix.h"
#include "sequences/local_scan.h"
#include "shell/alloc.h"
#include "sequences/sequence_matrix.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/random.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "shell/variables.h"

namespace trv {

namespace {

constexpr int NT = SEQ_NTYPES;
constexpr float NOT_COMPUTED = -999.0f;
constexpr const char* R = "sequence_search";

// Any type outside 1..21 is scored as the gap type 21; for example, a type of 0 or 25 reads row or
// column 21 of the matrix.
inline int scored(int t) { return (t >= 1 && t <= NT) ? t : NT; }

// The position-score matrix of two type lists (target rows, chain columns).
void position_scores(const std::vector<float>& M, std::span<const int> t1, std::span<const int> t2,
                     std::vector<float>& P) {
  // P is column-major with m rows: P[i + m * j] is score(t1[i], t2[j]), read from column t2[j] of
  // M, whose 21 entries are contiguous.
  const size_t m = t1.size(), n = t2.size();
  P.resize(m * n);
  for (size_t j = 0; j < n; ++j) {
    const float* col = &M[static_cast<size_t>(NT) * static_cast<size_t>(scored(t2[j]) - 1)];
    float* out = &P[m * j];
    for (size_t i = 0; i < m; ++i) out[i] = col[scored(t1[i]) - 1];
  }
}

// The scores of the target rows against each residue type: S[i + m * (b - 1)]
// = M(t1(i), b), and the column of each chain residue, for the alignment
// routine's distinct-column form (no whole position-score matrix).
void type_columns(const std::vector<float>& M, std::span<const int> t1, std::span<const int> t2, std::vector<float>& S,
                  std::vector<int>& src) {
  // Only 21 columns of m scores are built, however long the chain is, and src[j] is the 0-based
  // column that chain residue j uses; a chain of 300 residues costs 21 * m floats instead of 300 *
  // m.
  const size_t m = t1.size();
  S.resize(m * static_cast<size_t>(NT));
  for (int b = 0; b < NT; ++b) {
    const float* col = &M[static_cast<size_t>(NT) * static_cast<size_t>(b)];
    float* out = &S[m * static_cast<size_t>(b)];
    for (size_t i = 0; i < m; ++i) out[i] = col[scored(t1[i]) - 1];
  }
  src.resize(t2.size());
  for (size_t j = 0; j < t2.size(); ++j) src[j] = scored(t2[j]) - 1;
}

std::vector<int> chain_types(const SequenceDb& db, int c) {
  // A negative database length gives an empty list, and the start index is then never read.
  const int len = std::max(db.nseqdb(c), 0);
  std::vector<int> t(static_cast<size_t>(len));
  for (int i = 0; i < len; ++i) t[static_cast<size_t>(i)] = db.seqdb(db.iseqdb(c) + i);
  return t;
}

// What a database file holds: its entry codes as the PIR reader takes them,
// and whether it is FASTA.  `binary` when it is not a text file.
struct DatabaseFile {
  bool ok = false, binary = false, fasta = false;
  std::unordered_set<std::string> codes;
};

DatabaseFile scan_database_file(std::string_view name) {
  DatabaseFile d;
  if (!is_regular_file(name)) return d;  // a device never ends: its reader refuses it
  std::ifstream in{std::string(expand_env(name)), std::ios::binary};
  if (!in) return d;
  d.ok = true;
  std::string line;
  bool first_entry = true;
  // A NUL byte anywhere marks the file as binary and stops the scan with the codes gathered so
  // far. Carriage returns at line ends are dropped, so files with either line end give the same
  // codes.
  while (std::getline(in, line)) {
    if (line.find('\0') != std::string::npos) {
      d.binary = true;
      return d;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != '>') continue;
    // The first '>' line alone decides the format. In a PIR file, later '>' lines without "P1;"
    // are skipped. In a FASTA file, every '>' line gives a code: its first blank-delimited word.
    if (first_entry) {
      d.fasta = !line.starts_with(">P1;");
      first_entry = false;
    }
    std::string code;
    if (!d.fasta) {
      if (!line.starts_with(">P1;")) continue;
      code = std::string(trim(lstrip(std::string_view(line).substr(4))));
    } else {
      const std::string_view t = lstrip(std::string_view(line).substr(1));
      code = std::string(t.substr(0, std::min(t.find(' '), t.size())));
    }
    // Codes are cut to ENTRY_CODE_LEN characters; the lookup in sequence_search cuts its codes the
    // same way before matching.
    if (code.size() > static_cast<size_t>(ENTRY_CODE_LEN)) code.resize(ENTRY_CODE_LEN);
    d.codes.insert(code);
  }
  return d;
}

// Whether a text file's first entry line is FASTA (">" without "P1;").
bool is_fasta_file(std::string_view name) {
  // False for a file that is not regular, cannot be opened or has no '>' line, so such a file is
  // read as PIR.
  if (!is_regular_file(name)) return false;
  std::ifstream in{std::string(expand_env(name))};
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] == '>') return !line.starts_with(">P1;");
  return false;
}

// The reader's settings for a file read afresh: any entry type, the slot
// replaced, the file opened and closed by this read.
PirReadOptions fresh_read_options(const PirReadOptions& reader, bool counting, bool fasta) {
  // A copy of the caller's settings, so only the fields set below differ from them.
  PirReadOptions o = reader;
  o.entry_filter = "@";
  o.append = false;
  o.reopen = true;
  o.close = true;
  o.counting = counting;
  o.fasta = fasta;
  return o;
}

// The reader's settings for the target entry.
PirReadOptions target_options(const PirReadOptions& reader, std::string_view target_file, bool counting) {
  return fresh_read_options(reader, counting, is_fasta_file(target_file));
}

// The group records of a group file: key (text before the first ":", blanks
// at its end dropped) to the rest of the first record with that key.
bool read_group_file(int unit, std::string_view name, std::unordered_map<std::string, std::string>& groups) {
  // False only when the file cannot be opened. Records without a colon are ignored, and a key seen
  // again keeps its first record, stored as the whole line with the colon.
  int compressed = 0;
  if (openfz(unit, name, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed) != 0) return false;
  std::string rec;
  while (unit_read_record(unit, rec) == 0) {
    const size_t colon = rec.find(':');
    if (colon == std::string::npos) continue;
    std::string key(trim(std::string_view(rec).substr(0, colon)));
    if (!groups.count(key)) groups.emplace(std::move(key), rec);
  }
  unit_close(unit);
  return true;
}

}  // namespace

// Flag 0 divides by the shorter of the two lengths and any other flag by the longer; a divisor
// below 1 becomes 1, so two empty sequences give 0. For example, nid 30, tlen 100 and clen 150
// give 30.0 with flag 0 and 20.0 with flag 1.
float sequence_identity(int flag, int nid, int tlen, int clen) {
  int d = flag == 0 ? std::min(tlen, clen) : std::max(tlen, clen);
  if (d < 1) d = 1;
  return static_cast<float>(nid) * 100.0f * (1.0f / static_cast<float>(d));
}

void shuffle_sequence(std::span<int> types, int n, int32_t& seed) {
  // The seed is made non-negative before use; INT32_MIN, which has no positive counterpart,
  // becomes INT32_MAX.
  if (seed < 0) seed = seed == INT32_MIN ? INT32_MAX : -seed;
  // n x 0.01 x 150.0 with single-precision constants, the product taken
  // without rounding between the factors: 149 for 100, 4 for 3.
  const int exchanges = static_cast<int>(static_cast<double>(n) * static_cast<double>(0.01f) * 150.0);
  // Each exchange swaps two positions drawn from 1..n with the shared seed, possibly the same
  // position twice. Only the first n entries move, and an n of 0 makes no draw.
  for (int e = 0; e < exchanges; ++e) {
    const int b = lcg_int_random(seed, 1, n);
    const int c = lcg_int_random(seed, 1, n);
    std::swap(types[static_cast<size_t>(b - 1)], types[static_cast<size_t>(c - 1)]);
  }
}

void window_statistics(std::span<const float> values, int c, int first, int last, float& mean, float& sd) {
  double sum = 0.0;
  for (int k = first; k <= last; ++k)
    if (k != c) sum += values[static_cast<size_t>(k - 1)];
  // The divisors 20 and 19 are fixed: they hold for a window of 21 entries that contains c, as
  // window_of in sequence_search always gives. For example, with values 1..21 and c = 11, the
  // other 20 sum to 220 and the mean is 11.0.
  const double m = sum / 20.0;
  double ss = 0.0;
  for (int k = first; k <= last; ++k)
    if (k != c) ss += (values[static_cast<size_t>(k - 1)] - m) * (values[static_cast<size_t>(k - 1)] - m);
  mean = static_cast<float>(m);
  sd = static_cast<float>(std::sqrt(ss / 19.0));
}

void sortlist(int ntop, int n, int key, std::span<const float> signi, std::span<const float> signi2,
              std::span<const float> pid, std::span<const float> score, std::span<const int> lengths,
              std::vector<int>& order, std::span<const float> tie) {
  // The order starts as 1..n, so with a key outside 1..5 it stays in input order after message
  // 235.
  order.resize(static_cast<size_t>(std::max(n, 0)));
  for (int k = 0; k < n; ++k) order[static_cast<size_t>(k)] = k + 1;
  if (key < 1 || key > 5) {
    wrtmsg(235, "sortlist", Msg().I(1, key));
    return;
  }
  auto value = [&](int c) -> double {
    const size_t i = static_cast<size_t>(c - 1);
    switch (key) {
      case 1: return signi[i];
      case 2: return signi2[i];
      case 3: return pid[i];
      case 4: return score[i];
      default: return lengths[i];
    }
  };
  // c goes ahead of d on a larger key. Equal keys are broken by the larger `tie` value when one is
  // given; otherwise neither goes ahead, and the one earlier in the current order stays first.
  auto ahead = [&](int c, int d) {
    const double vc = value(c), vd = value(d);
    if (vc != vd || tie.empty()) return vc > vd;
    return tie[static_cast<size_t>(c - 1)] > tie[static_cast<size_t>(d - 1)];
  };
  // A selection sort of only the first min(ntop, n) places, each taking the best entry not yet
  // placed; the entries after them are in no defined order. For example, ranking the top 3 of 1000
  // chains costs about 3000 comparisons.
  for (int j = 1; j <= std::min(ntop, n); ++j) {
    int b = j;
    for (int k = j + 1; k <= n; ++k)
      if (ahead(order[static_cast<size_t>(k - 1)], order[static_cast<size_t>(b - 1)])) b = k;
    std::swap(order[static_cast<size_t>(j - 1)], order[static_cast<size_t>(b - 1)]);
  }
}

// Reads the entry `code` with counting on into a scratch alignment and returns the number of
// alignment positions the reader reports, or 0 when it is negative; the caller's alignment is not
// touched.
int target_positions(int in_unit, int struct_unit, std::string_view target_file, std::string_view code,
                     const PirReadOptions& reader) {
  StrVar codes, files;
  set_strval(codes, 1, code, R);
  int nseq = 0;
  AlignmentData scratch;
  AlignmentSlot slot = slot_view(scratch, nseq, codes, files);
  int eof = 0;
  rdpir(in_unit, struct_unit, target_file, 1, 1, slot, target_options(reader, target_file, true), eof);
  return std::max(slot.naln, 0);
}

void sequence_search(AlignmentSlot& slot, const PirReadOptions& reader, int32_t& seed, int& deleted_flag,
                     const SequenceSearchSettings& s, int L, const SequenceDb& db, int n,
                     std::span<const std::string> codes) {
  const int in_unit = s.in_unit, group_unit = s.group_unit, struct_unit = s.struct_unit, table_unit = s.table_unit,
            log_unit = s.log_unit;
  // 1. Options.
  const bool shorter = has_keyword(s.identity_option, "SHORTER");
  const bool very_long = has_keyword(s.output_option, "VERY_LONG");
  const bool long_out = has_keyword(s.output_option, "LONG");
  // SHORTER makes idflag 1, so %ID divides by the longer length (see sequence_identity); the
  // report's other %ID column uses the opposite flag.
  const int idflag = shorter ? 1 : 0;

  // 2. Matrix.
  std::vector<float> M;
  float kind = SIMILARITY_MATRIX;
  // A matrix that cannot be read ends the search with the slot and deleted_flag untouched.
  if (!read_matrix21(in_unit, s.matrix_file, M, &kind)) return;

  // 3. Target: entry 1 of the current alignment.
  const int maxres = slot_maxres(slot), maxseq = slot_maxseq(slot);
  if (maxres < 1 || maxseq < 1) return;
  // The target code is kept, padded to 150 characters, before the code list is cut to its first
  // entry for the read.
  const std::string target_code = fixed_len(list_value(slot.codes, 1), 150);
  resize_strvals(slot.codes, 1, R);
  {
    int eof = 0;
    const int before = current_error_status();
    // At most L positions (at least 1), and never more than maxres, are read; a read that raised
    // the error status ends the search.
    rdpir(in_unit, struct_unit, s.target_file, 1, std::min(maxres, std::max(L, 1)), slot,
          target_options(reader, s.target_file, false), eof);
    if (current_error_status() > before) return;
  }

  // 4. Target residues.
  const char gap = gap_letter();
  std::vector<int> t1;
  std::string tletters;
  // Gap letters are dropped. t1 holds the target's residue types and tletters their letters, in
  // the same order, for the PAP output and for the slot when the target is kept alone.
  if (slot.nseq >= 1)
    for (int j = 1; j <= slot.naln; ++j) {
      const char ch = slot.caln(j, 1);
      if (ch == gap) continue;
      tletters.push_back(ch);
      t1.push_back(residue_type_of_letter(ch));
    }
  const int tlen = static_cast<int>(t1.size());
  // An empty target only gets message 366 and the search goes on; the batched global scan is then
  // skipped.
  if (tlen == 0) wrtmsg(366, R);
  // One warning covers the unusual types of both the target and the n chains.
  warn_unusual_types(count_unusual_types(t1) + count_unusual_types(db, n), R);

  // 5. Pairwise search.
  std::vector<float> score(static_cast<size_t>(n), 0.0f), pid(static_cast<size_t>(n), 0.0f);
  std::vector<int> nid(static_cast<size_t>(n), 0), clen(static_cast<size_t>(n), 0);
  // A negative database length counts as 0 everywhere below.
  for (int c = 1; c <= n; ++c) clen[static_cast<size_t>(c - 1)] = std::max(db.nseqdb(c), 0);
  const float k = kind;
  int overhang = s.overhang;
  std::vector<float> P, S;
  std::vector<int> l1, l2, src;
  // Identical pairs are counted only where they are seen: the listed chains
  // and, for the window statistics, their neighbours (every chain when the
  // window's identity z-score ranks them or the long report shows them).
  std::vector<char> have_nid(static_cast<size_t>(n), 0);
  // A chain of length 0 gets a null pointer, so its start is never read.
  std::vector<LocalChain> chains(static_cast<size_t>(n));
  for (int c = 1; c <= n; ++c)
    chains[static_cast<size_t>(c - 1)] =
        LocalChain{clen[static_cast<size_t>(c - 1)] > 0 ? &db.seqdb(db.iseqdb(c)) : nullptr, clen[static_cast<size_t>(c - 1)]};
  // The scan settings match those of the one-by-one alignment: the same matrix, offset and gap
  // penalties, with the matrix kind as the factor. Identity counting is switched on only in
  // count_identities.
  LocalScanSettings ls;
  ls.rule = LocalRule::lingp;
  ls.matrix = M;
  ls.offset = s.offset;
  ls.gap_intro = s.gap_intro;
  ls.gap_ext = s.gap_ext;
  ls.factor = k;
  ls.identity = false;
  // In local mode the overhang takes no part; the message only says so.
  if (s.local && overhang > 0) wrtmsg(250, "align_lingp", Msg().S(1, "overhang ignored in local alignment"));
  // The global alignment of one pair on the distinct-column scores; false
  // when it raised the error status.
  auto global_pair = [&](std::span<const int> a, std::span<const int> b, bool traceback, float& sc, int& len) {
    type_columns(M, a, b, S, src);
    const int m = static_cast<int>(a.size()), nb = static_cast<int>(b.size());
    // cap bounds the alignment path at one pair per residue of either sequence, plus 2. The path
    // arrays are reset only when a traceback is asked for.
    const int cap = m + nb + 2;
    if (traceback) {
      l1.assign(static_cast<size_t>(cap), 0);
      l2.assign(static_cast<size_t>(cap), 0);
    }
    len = 0;
    // A fresh copy of the overhang is made for each call, so whatever the routine does with it
    // cannot carry from one pair into the next.
    int oh = overhang;
    const int before = current_error_status();
    DpSettings dp = dp_settings(s.gap_intro, s.gap_ext, cap, s.diagonal, k, false, s.offset);
    dp.traceback = traceback;
    align_lingp_columns(S, src, m, nb, dp, oh, sc, l1, l2, len);
    return current_error_status() <= before;
  };
  // The global scores of every chain side by side where the band holds every
  // cell; the other chains (and every chain when the values need the
  // routine's float path) one by one.
  std::vector<char> scored_chain(static_cast<size_t>(n), 0);
  // In local mode the scan scores every chain at once; a chain with no hit gets message 251 and
  // still takes the hit's score.
  if (s.local) {
    std::vector<LocalHit> hits(static_cast<size_t>(n));
    local_scan(t1, chains, ls, hits);
    for (int c = 1; c <= n; ++c) {
      const LocalHit& h = hits[static_cast<size_t>(c - 1)];
      if (!h.found) wrtmsg(251, "align_lingp", Msg().R(1, s.offset));
      score[static_cast<size_t>(c - 1)] = h.score;
    }
  } else if (!long_out && tlen > 0) {
    std::vector<LocalChain> sub;
    std::vector<int> idx;
    for (int c = 1; c <= n; ++c) {
      const int cl = clen[static_cast<size_t>(c - 1)];
      if (cl < 1) continue;
      int jlo = 0, jhi = 0, jlo2 = 0, jhi2 = 0;
      const double hw = dp_band_half_width(s.diagonal, tlen, cl);
      dp_band_limits(tlen, tlen, cl, hw, jlo, jhi);
      dp_band_limits(1, tlen, cl, hw, jlo2, jhi2);
      // A chain is batched only when the band of the last target row starts below column 1 and the
      // band of the first row ends beyond column cl. Empty chains and those the band cuts are left
      // to the one-by-one loop below.
      if (jlo >= 1 || jhi2 <= cl) continue;
      sub.push_back(chains[static_cast<size_t>(c - 1)]);
      idx.push_back(c);
    }
    std::vector<LocalHit> hits(sub.size());
    // When the batch scan fails, no chain is marked, and the loop below aligns each of them.
    if (!sub.empty() && global_scan(t1, sub, ls, overhang, hits))
      for (size_t j = 0; j < idx.size(); ++j) {
        score[static_cast<size_t>(idx[j] - 1)] = hits[j].score;
        scored_chain[static_cast<size_t>(idx[j] - 1)] = 1;
      }
  }
  // The identical pairs of the chains `which` (1-based) not yet counted.
  auto count_identities = [&](const std::vector<int>& which) {
    std::vector<LocalChain> sub;
    std::vector<int> idx;
    for (int c : which)
      if (!have_nid[static_cast<size_t>(c - 1)]) {
        have_nid[static_cast<size_t>(c - 1)] = 1;
        sub.push_back(chains[static_cast<size_t>(c - 1)]);
        idx.push_back(c);
      }
    if (sub.empty()) return true;
    if (s.local) {
      LocalScanSettings li = ls;
      li.identity = true;
      std::vector<LocalHit> hits(sub.size());
      local_scan(t1, sub, li, hits);
      // The local scan with identity on gives the identical pairs of each chain's best local
      // alignment.
      for (size_t j = 0; j < idx.size(); ++j) nid[static_cast<size_t>(idx[j] - 1)] = hits[j].identical;
    } else {
      // The alignment itself: its identical pairs follow its tie rules.
      for (int c : idx) {
        const std::vector<int> t2 = chain_types(db, c);
        float sc = 0.0f;
        int len = 0;
        if (!global_pair(t1, t2, true, sc, len)) return false;
        nid[static_cast<size_t>(c - 1)] = count_identical_types(l1, l2, t1, t2, len);
      }
    }
    for (int c : idx) {
      const size_t ci = static_cast<size_t>(c - 1);
      // %ID is set only for the chains counted in this call; the others keep 0.
      pid[ci] = sequence_identity(idflag, nid[ci], tlen, clen[ci]);
    }
    return true;
  };
  for (int c = 1; c <= n; ++c) {
    const size_t ci = static_cast<size_t>(c - 1);
    // Local mode aligns a chain here only for the long report. Global mode aligns every chain the
    // batch did not score, and every chain for the long report.
    if (s.local ? !long_out : (scored_chain[ci] && !long_out)) continue;
    const std::vector<int> t2 = chain_types(db, c);
    int len = 0;
    float sc = 0.0f;
    if (s.local) {
      // The pairs of the alignment the kernel scored (messages given there).
      position_scores(M, t1, t2, P);
      const int cap = tlen + clen[ci] + 2;
      l1.assign(static_cast<size_t>(cap), 0);
      l2.assign(static_cast<size_t>(cap), 0);
      int oh = 0;
      const int before = current_error_status();
      const DpSettings dp = dp_settings(s.gap_intro, s.gap_ext, cap, s.diagonal, k, true, s.offset);
      // The local alignment's own score sc is not stored: score keeps the scan's value, and only
      // the path in l1 and l2 is used, for the identical pairs.
      align_lingp(P, tlen, clen[ci], dp, oh, sc, l1, l2, len);
      if (current_error_status() > before) return;
    } else {
      // In global mode this alignment's score replaces any earlier value, so the long report
      // prints the score of the path it shows.
      if (!global_pair(t1, t2, true, sc, len)) return;
      score[ci] = sc;
    }
    nid[ci] = count_identical_types(l1, l2, t1, t2, len);
    have_nid[ci] = 1;
    pid[ci] = sequence_identity(idflag, nid[ci], tlen, clen[ci]);
    if (long_out) {
      // The long row shows both identities: `other` with the opposite denominator, then pid.
      const float other = sequence_identity(1 - idflag, nid[ci], tlen, clen[ci]);
      fmt_write(log_unit, "(//a,i4,2x,a6,1x,a6,3i5,2f8.2,f11.2/)",
                {It(std::string_view("seqsearc_> ")), It(c), It(target_code), It(codes[ci]), It(tlen), It(clen[ci]),
                 It(nid[ci]), It(other), It(pid[ci]), It(score[ci])});
      // The two sequences in their alignment, in PAP form.
      if (len <= maxres && maxseq >= 2) {
        // Entry 2 of the code list takes the chain's code for the PAP heading; the code list is
        // rebuilt when the result alignment is formed.
        set_strval(slot.codes, 2, codes[ci], R);
        Array2<int> ialn;
        Array2<char> ccaln, caln;
        Array2<int> invaln;
        const int mr = std::max({len, tlen, clen[ci], 1});
        realloc2(ialn, 1, mr, 1, 2, 0, R, "ialn");
        realloc2(ccaln, 1, mr, 1, 2, 0, R, "ccaln");
        realloc2(caln, 1, mr, 1, 2, 0, R, "caln");
        realloc2(invaln, 1, mr, 1, 2, 0, R, "invaln");
        for (int p = 1; p <= len; ++p) {
          ialn(p, 1) = l1[static_cast<size_t>(p - 1)];
          ialn(p, 2) = l2[static_cast<size_t>(p - 1)];
        }
        // Row 1 holds the target's letters and row 2 the chain's letters from its types;
        // alignment_text_from_index places them by the path in ialn.
        for (int i = 1; i <= tlen; ++i) ccaln(i, 1) = tletters[static_cast<size_t>(i - 1)];
        for (int j = 1; j <= clen[ci]; ++j) ccaln(j, 2) = restyp_code(t2[static_cast<size_t>(j - 1)]);
        alignment_text_from_index(ialn, 2, len, ccaln, invaln, caln);
        PapAnnotations ann;
        ann.words = s.annotations;
        wrpap(log_unit, log_unit, "", slot.codes, 2, caln, len, ann, false);
      }
    }
  }

  // 6. Defaults.
  std::vector<float> signi(static_cast<size_t>(n), 0.0f), signi2(static_cast<size_t>(n), NOT_COMPUTED),
      signi3(static_cast<size_t>(n), NOT_COMPUTED);

  // 7. Window z-scores.  The score's (SIGNI3) for every chain; the
  // identity's (SIGNI2) where the ranking or the table reads it.
  const int nrand = s.randomizations;
  // With more than 5 randomisations the ranking uses SIGNI (key 1); otherwise it uses the identity
  // z-score SIGNI2 (key 2).
  const int key = nrand > 5 ? 1 : 2;
  auto window_of = [&](int c, int& first, int& last) {
    const int lo = c > 10 ? c - 10 : 1;
    const int hi = std::min(c + 10, n);
    // The window always spans 21 chains, c and 10 on each side, shifted inward at the ends of the
    // list. For example, with n = 100, c = 5 gives 1..21, c = 50 gives 40..60 and c = 95 gives
    // 80..100. With n = 15, c = 5 gives 1..21, which does not fit, so the result is false.
    first = lo + hi - c - 10;
    last = lo + hi - c + 10;
    return first >= 1 && last <= n;
  };
  // SIGNI2 of the chains `which`, their neighbours' identities counted first.
  auto identity_z = [&](const std::vector<int>& which) {
    // The union of the windows is gathered first, so that each neighbour's identity is counted
    // once however many windows share it. Chains with a score not above 0, or no fitting window,
    // are passed over and keep NOT_COMPUTED.
    std::vector<int> need;
    std::vector<char> mark(static_cast<size_t>(n), 0);
    for (int c : which) {
      int first = 0, last = 0;
      if (!(score[static_cast<size_t>(c - 1)] > 0.0f) || !window_of(c, first, last)) continue;
      for (int d = first; d <= last; ++d)
        if (!mark[static_cast<size_t>(d - 1)]) {
          mark[static_cast<size_t>(d - 1)] = 1;
          need.push_back(d);
        }
    }
    if (!count_identities(need)) return false;
    for (int c : which) {
      int first = 0, last = 0;
      if (!(score[static_cast<size_t>(c - 1)] > 0.0f) || !window_of(c, first, last)) continue;
      float m1, s1;
      window_statistics(pid, c, first, last, m1, s1);
      // A window whose identities are all equal has an sd of 0 and leaves SIGNI2 unset.
      if (s1 != 0.0f) signi2[static_cast<size_t>(c - 1)] = 1.0f / s1 * (pid[static_cast<size_t>(c - 1)] - m1);
    }
    return true;
  };
  if (s.window) {
    for (int c = 1; c <= n; ++c) {
      const size_t ci = static_cast<size_t>(c - 1);
      // Only chains with a positive score get SIGNI3. Message 369 reports the bounds of a window
      // that does not fit, which happens for every such chain when n < 21.
      if (!(score[ci] > 0.0f)) continue;
      int first = 0, last = 0;
      if (!window_of(c, first, last)) {
        wrtmsg(369, R, Msg().I(1, first).I(2, last));
        continue;
      }
      float m2, s2;
      window_statistics(score, c, first, last, m2, s2);
      if (s2 != 0.0f) signi3[ci] = 1.0f / s2 * (score[ci] - m2);
    }
    // When SIGNI2 is the ranking key, every chain needs it before the ranking; with key 1, only
    // the listed chains get it, after the ranking.
    if (key == 2) {
      std::vector<int> all(static_cast<size_t>(n));
      for (int c = 1; c <= n; ++c) all[static_cast<size_t>(c - 1)] = c;
      if (!identity_z(all)) return;
    }
  }

  // 8. Randomisation z-scores.
  if (nrand >= 2) {
    // At least 2 randomisations are needed, since the variance divides by nrand - 1.
    std::vector<int> T1, T2;
    PairScoring pairs;
    if (s.local) {
      int longest = 0;
      for (int c = 1; c <= n; ++c) longest = std::max(longest, clen[static_cast<size_t>(c - 1)]);
      // The local pair scorer is sized once, for the target plus the longest chain.
      prepare_pair_scoring(ls, tlen + longest, pairs);
    }
    for (int c = 1; c <= n; ++c) {
      const size_t ci = static_cast<size_t>(c - 1);
      // With the window on, only chains whose SIGNI3 is above the threshold are shuffled; the
      // rest, NOT_COMPUTED ones included, get SIGNI 0.
      if (s.window && !(signi3[ci] > s.randomize_threshold)) {
        signi[ci] = 0.0f;
        continue;
      }
      // Each chain starts from the unshuffled target and chain. Within a chain the shuffles
      // accumulate, and the seed runs on across chains, so the values depend on the chain order.
      T1 = t1;
      T2 = chain_types(db, c);
      double sum = 0.0, sumsq = 0.0;
      for (int r = 1; r <= nrand; ++r) {
        shuffle_sequence(T1, tlen, seed);
        shuffle_sequence(T2, clen[ci], seed);
        float x = 0.0f;
        if (s.local) {
          // The local score alone, as the alignment routine gives it.
          const LocalHit h = pair_score(pairs, T1, T2);
          if (!h.found) wrtmsg(251, "align_lingp", Msg().R(1, s.offset));
          x = h.score;
        } else {
          int len = 0;
          if (!global_pair(T1, T2, false, x, len)) return;
        }
        if (very_long)
          fmt_write(log_unit, "(2a,1x,a,i6,1x,f10.5)",
                    {It(std::string_view("seqsearc_> randomization score: ")), It(target_code),
                     It(fixed_len(codes[ci], 150)), It(r), It(x)});
        sum += x;
        sumsq += static_cast<double>(x) * static_cast<double>(x);
      }
      const double mean = sum / nrand;
      // The unbiased variance, nrand / (nrand - 1) times the mean square less the squared mean, is
      // clamped at 0 against rounding.
      const double var = std::max(0.0, static_cast<double>(nrand) / (nrand - 1) * (sumsq / nrand - mean * mean));
      int st = 0;
      const float sd = divide(static_cast<float>(std::sqrt(var)), st);
      // Multiplying by the kind makes a better-than-random score positive for either matrix. For
      // example, a similarity score of 50 (kind -1) against a mean of 30 with sd 5 gives SIGNI
      // 4.0, and a distance of 20 (kind +1) against the same mean and sd gives 2.0.
      signi[ci] = -((score[ci] - static_cast<float>(mean)) * k * (1.0f / sd));
    }
  }

  // 9. Ranking.
  const int ntop = std::max(0, std::min(s.listed, n));
  std::vector<int> order;
  // Equal keys (all of them when nothing is randomised and the window is
  // off) go by the alignment score, the better first.
  std::vector<float> better(static_cast<size_t>(n));
  // -k * score turns either kind into larger-is-better: the similarity score itself, or the
  // negated distance.
  for (size_t ci = 0; ci < better.size(); ++ci) better[ci] = -k * score[ci];
  sortlist(ntop, n, key, signi, signi2, pid, score, clen, order, better);
  // The listed chains get their identities, and with key 1 and the window on their SIGNI2, so that
  // every printed column is filled.
  const std::vector<int> listed(order.begin(), order.begin() + ntop);
  if (!count_identities(listed)) return;
  if (s.window && key == 1 && !identity_z(listed)) return;

  // 10. Log report.
  const std::string_view tf = strip(s.target_file), cl = strip(s.chain_list), mf = strip(s.matrix_file);
  // 10 is the half-width that window_of uses.
  const int ten = 10;
  fmt_write(log_unit, "(///2a//2(2a/),a,i8/2a/a,2f8.2/a,i8/a,i8/a,2f8.2/a,i8/a/a//)",
            {It(std::string_view("Searching a list of chains for similarity with a given ")),
             It(std::string_view("sequence:")), It(std::string_view("   Target sequence       : ")), It(tf),
             It(std::string_view("   List of test chains   : ")), It(cl),
             It(std::string_view("   Number of test chains : ")), It(n),
             It(std::string_view("   Residue-residue metric: ")), It(mf),
             It(std::string_view("   Gap penalties U, V    : ")), It(s.gap_intro), It(s.gap_ext),
             It(std::string_view("   Randomizations        : ")), It(nrand),
             It(std::string_view("   +/- range for sig2&3  : ")), It(ten),
             It(std::string_view("   SIGNIF_CUTOFF         : ")), It(s.cutoff1), It(s.cutoff2),
             It(std::string_view("   Top chains are listed : ")), It(s.listed),
             It(std::string_view("   (see the corresponding $TRVINSTALL/trvlib/seqfilt_*.grp ")),
             It(std::string_view("    file for more related PDB codes)"))});
  std::vector<std::string> dashes(80, "-");
  // The code columns widen to the longest listed code (with a blank after
  // it), so that no code is cut.
  size_t w1 = 10, w2 = 7;
  if (trim(target_code).size() > w1) w1 = trim(target_code).size();
  for (int kk = 1; kk <= ntop; ++kk) {
    const size_t len = trim(codes[static_cast<size_t>(order[static_cast<size_t>(kk - 1)] - 1)]).size();
    // For example, a listed code of 9 characters widens CODE_2 to 10, while codes of up to 7
    // characters keep the width 7.
    if (len > 7) w2 = std::max(w2, len + 1);
  }
  const std::string a1 = "a" + std::to_string(w1), a2 = "a" + std::to_string(w2);
  std::string head1 = "CODE_1    ", head2 = "CODE_2";
  if (w1 > 10) head1.resize(w1, ' ');
  // The wider CODE_2 heading starts with a blank, matching the blank kept before each long code.
  if (w2 > 7) head2 = " CODE_2" + std::string(w2 - 7, ' ');
  fmt_write(log_unit, "(a//a4,1x," + a1 + ",1x," + a2 + ",2a5,a4,2a6,a9,3a7/9999a1)",
            {It(std::string_view("RELATED_SEQUENCES")), It(std::string_view("#")), It(head1), It(head2), It(std::string_view("LEN1")), It(std::string_view("LEN2")),
             It(std::string_view("NID")), It(std::string_view("%ID")), It(std::string_view("%ID")),
             It(std::string_view("SCORE")), It(std::string_view("SIGNI")), It(std::string_view("SIGNI2")),
             It(std::string_view("SIGNI3")), It(std::span<const std::string>(dashes))});
  auto row = [&](int unit, int kk) {
    const int c = order[static_cast<size_t>(kk - 1)];
    const size_t ci = static_cast<size_t>(c - 1);
    const float other = sequence_identity(1 - idflag, nid[ci], tlen, clen[ci]);
    // A row is read back as fields: lengths of 1,000 residues and more, or
    // scores that fill their columns, keep a blank before them.
    const SeparateNumberFields apart;
    fmt_write(unit, "(i4,1x," + a1 + ",1x," + a2 + ",2i5,i4,2f6.1,f9.0,3f7.1)",
              {It(kk), It(target_code), It(codes[ci]), It(tlen), It(clen[ci]), It(nid[ci]), It(other), It(pid[ci]),
               It(score[ci]), It(signi[ci]), It(signi2[ci]), It(signi3[ci])});
  };
  for (int kk = 1; kk <= ntop; ++kk) row(log_unit, kk);
  fmt_write(log_unit, "(//)", {});

  // 11. "seqsearch.dat".
  if (s.write_table) {
    // The table gets the same rows as the log, and only when its file opens.
    if (open_output(table_unit, s.table_file) == 0) {
      for (int kk = 1; kk <= ntop; ++kk) row(table_unit, kk);
      close_output(table_unit);
    }
  }

  // 12. Result alignment: the groups of the accepted chains.
  const std::vector<float>& v = key == 1 ? signi : signi2;
  // Acceptance reads the ranking key: a chain is accepted when its value exceeds cutoff1 and lies
  // less than cutoff2 below the top chain's. For example, with cutoff1 3, cutoff2 2 and a top
  // value of 6.0, 5.0 is accepted and 3.5 is not.
  std::vector<int> accepted;
  for (int kk = 1; kk <= ntop; ++kk) {
    const int c = order[static_cast<size_t>(kk - 1)], t = order[0];
    if (v[static_cast<size_t>(c - 1)] > s.cutoff1 && v[static_cast<size_t>(t - 1)] - v[static_cast<size_t>(c - 1)] < s.cutoff2)
      accepted.push_back(c);
  }
  std::vector<std::string> related;
  // No group file, or no accepted chain, leaves the target alone in the result.
  if (!accepted.empty() && !strip(s.group_file).empty()) {
    std::unordered_map<std::string, std::string> groups;
    if (read_group_file(group_unit, s.group_file, groups)) {
      std::set<std::string> seen;
      bool limited = false;
      std::vector<std::string> words;
      for (int c : accepted) {
        const auto it = groups.find(std::string(trim(codes[static_cast<size_t>(c - 1)])));
        if (it == groups.end()) continue;
        wrtmsg(370, "addgrp", Msg().S(1, trim(it->second)));
        const std::string_view rest = std::string_view(it->second).substr(it->second.find(':') + 1);
        words.assign(rest.size() / 2 + 2, std::string());
        const int nw = str_sn2(rest, words);
        for (int w = 0; w < nw; ++w) {
          const std::string code(trim(words[static_cast<size_t>(w)]));
          if (code.empty() || seen.count(code)) continue;
          // Codes are kept unique across all groups and capped at maxseq - 1. Message 223 is given
          // once, and after it each later group stops at its first new code.
          if (static_cast<int>(related.size()) + 1 > maxseq - 1) {
            if (!limited)
              wrtmsg(223, "addgrp", Msg().sev(0).I(1, static_cast<int>(related.size()) + 2).I(2, maxseq).S(1, "MAXSEQ"));
            limited = true;
            break;
          }
          seen.insert(code);
          related.push_back(code);
        }
      }
    }
  }
  // The database file is scanned once for its codes and its format.
  DatabaseFile dbf;
  // The file is read only when codes remain; an unreadable or binary file drops them all after
  // message 368.
  if (!related.empty()) {
    dbf = scan_database_file(s.database_file);
    if (!dbf.ok || dbf.binary) {
      wrtmsg(368, "addgrp", Msg().S(1, strip(s.database_file)));
      related.clear();
    } else {
      std::vector<std::string> present;
      for (const std::string& code : related) {
        // Codes are cut to ENTRY_CODE_LEN as in the scan. A code not in the file gets message 371
        // and is dropped, so rdpir is asked only for entries the file has.
        if (dbf.codes.count(code.substr(0, std::min(code.size(), static_cast<size_t>(ENTRY_CODE_LEN)))))
          present.push_back(code);
        else
          wrtmsg(371, "addgrp", Msg().S(1, code));
      }
      related = std::move(present);
    }
  }
  if (!related.empty()) {
    // The code list is replaced by the related codes, and the slot is refilled from the database
    // file in its own format; the target is in the result only if a group lists it.
    resize_strvals(slot.codes, 0, R);
    set_strvals(slot.codes, 1, static_cast<int>(related.size()), related.data(), R);
    int eof = 0;
    rdpir(in_unit, struct_unit, s.database_file, maxseq, maxres, slot, fresh_read_options(reader, false, dbf.fasta),
          eof);
  } else {
    // The target alone.
    resize_strvals(slot.codes, 0, R);
    set_strval(slot.codes, 1, trim(target_code), R);
    slot.nseq = 1;
    const int len = std::min(tlen, maxres);
    // Every position up to maxres is rewritten, those beyond the target's length with gap letters
    // and index 0, so nothing of the earlier alignment remains in column 1.
    for (int j = 1; j <= maxres; ++j) {
      slot.ialn(j, 1) = j <= len ? j : 0;
      slot.caln(j, 1) = j <= len ? tletters[static_cast<size_t>(j - 1)] : gap;
    }
    slot.naln = len;
  }
  // The alignment is indexed and its segments are defined only over the entries that both the code
  // list and the slot hold. deleted_flag is cleared only on this path, not on the early returns.
  const int nseq = std::min(num_strvals(slot.codes), slot.nseq);
  index_alignment(slot, nseq, slot.naln);
  defseg(slot, 1, nseq, ENTRY_MAXSEG);
  deleted_flag = 0;
}

}  // namespace trv
