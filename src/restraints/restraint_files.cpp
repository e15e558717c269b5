/*
 * Reads and writes restraint files in two line formats: the program's own, which gives atoms by
 * index, and the USER format, which gives them by identifier. Writing puts a header line first,
 * then one R line per selected restraint in selection order, then E lines for excluded pairs and P
 * lines for pseudo atoms. Reading uses a Reader. It appends each parsed R record after the
 * existing restraints, checks the atom indices only once the whole file is read, and restores the
 * state it started from when anything fails. rdcsrs picks the format from the header and then
 * selects the restraints just read.
 */
#include "restraints/restraint_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/checks.h"
#include "data/model_groups.h"
#include "data/specs.h"
#include "libfiles/restraint_libs.h"
#include "restraints/restraint_set.h"
#include "restraints/splines.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// rsrtyp only looks for "USER" in the first 80 characters of the first line, so any header holding
// that word is read as the USER format.
constexpr std::string_view OWN_HEADER = "TREVANIX5 VERSION: TREVANIX FORMAT";
constexpr std::string_view USER_HEADER = "TREVANIX5 VERSION: USER FORMAT";
constexpr int MAX_ID_MATCHES = 10;   // atoms one USER identifier may name
constexpr int MAX_ID_LEN = 20;       // characters of a USER identifier
constexpr int MAX_USER_WORDS = 1000; // words of a USER R line
// Message used when a parameter is refused by restraint_values_fault; the reason is passed as its
// third string.
constexpr int MSG_OUT_OF_SENSE = 858;
// The largest magnitude of a mean or bound: no feature (a distance in
// angstroms, an angle) comes near it, and written with four significant
// digits (the wide form of the parameters) it does not grow beyond it.
constexpr float MAX_MEAN = 90000.0f;

// ---- Writing -------------------------------------------------------------------------

// Right-justified integer in w columns.  A number that fills its field or is
// wider than it keeps a blank before it, so that it never runs into the field
// before it.
void put_int(std::string& s, long long v, int w) {
  // Example: v = 7, w = 4 appends "   7". v = 12345, w = 4 appends " 12345" when s ends in a
  // non-blank, and "12345" when s ends in a blank.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  const int len = static_cast<int>(r.ptr - buf);
  if (len >= w) {
    if (!s.empty() && s.back() != ' ') s += ' ';
  } else {
    s.append(static_cast<size_t>(w - len), ' ');
  }
  s.append(buf, static_cast<size_t>(len));
}

// The value rounded to four decimals (exact binary value, halves away from
// zero), as a count of ten-thousandths.  A float times 10^4 is exact in double.
double ten_thousandths(float v) { return std::round(static_cast<double>(v) * 10000.0); }

// The range in ten-thousandths is -999.9999 to 9999.9999: nine columns with four decimals, and one
// column fewer for the digits of a negative value because of its sign.
bool fits_f94(float v) {
  const double r = ten_thousandths(v);
  return r >= -9999999.0 && r <= 99999999.0;  // NaN fails both
}

// F9.4 with a zero before the point ("   0.2000"); the value fits.
void put_f94(std::string& s, float v) {
  const double r = ten_thousandths(v);
  const long long q = static_cast<long long>(std::fabs(r));
  char buf[24];
  int n = 0;
  // A value that rounds to zero is written without a sign. For example, -0.00001 gives "
  // 0.0000".
  if (r < 0.0 && q != 0) buf[n++] = '-';
  auto res = std::to_chars(buf + n, buf + sizeof buf, q / 10000);
  n = static_cast<int>(res.ptr - buf);
  buf[n++] = '.';
  const long long f = q % 10000;
  buf[n++] = static_cast<char>('0' + f / 1000);
  buf[n++] = static_cast<char>('0' + f / 100 % 10);
  buf[n++] = static_cast<char>('0' + f / 10 % 10);
  buf[n++] = static_cast<char>('0' + f % 10);
  // Example: -1.5 gives r = -15000, q = 15000 and "-1.5000" (n = 7), so two blanks pad it to nine
  // columns.
  s.append(static_cast<size_t>(9 - n), ' ');
  s.append(buf, static_cast<size_t>(n));
}

// One value outside F9.4 switches the whole record to g14.4. Each value is followed by a blank,
// which is why restraint_line counts 15 or 10 columns per parameter.
void put_params(std::string& s, std::span<const float> p) {
  s.append(3, ' ');
  if (params_need_wide_format(p)) {
    for (float v : p) {
      s += fmt_string("(g14.4)", {It(v)});
      s += ' ';
    }
  } else {
    for (float v : p) {
      put_f94(s, v);
      s += ' ';
    }
  }
}

// Parameters a restraint writes: a spline its first n + 6.
int written_param_count(const RestraintSet& rs, int k) {
  const int np = rs.itcsr(REC_NPARAMS, k);
  // A spline in memory holds n values followed by their n second derivatives after its header.
  // Only the values are written, because reading recomputes the derivatives. Example: with n = 10,
  // memory holds 20 + SPLINE_HEADER parameters and 10 + SPLINE_HEADER are written.
  if (rs.itcsr(REC_FORM, k) == FORM_SPLINE) return std::min(np, rs.itcsr(REC_MODALITY, k) + SPLINE_HEADER);
  return np;
}

std::string atom_identifier(int a, const RestraintModelView& m) {
  const size_t i = static_cast<size_t>(a - 1);
  // An index outside the model gives an all-blank label of ATOM_LABEL_LEN characters.
  if (a < 1 || i >= m.atmnam.size() || i >= m.iresatm.size()) return std::string(ATOM_LABEL_LEN, ' ');
  const int r = m.iresatm[i];
  // Leading blanks of the name and the residue number are dropped too, so
  // that every identifier is one word when it is read back.
  if (r < 1 || static_cast<size_t>(r) > m.resnum.size()) return atom_id_label(strip(m.atmnam[i]), "", ' ');
  // A residue beyond the chain list gets an empty chain string, and chain_char decides its
  // character.
  const std::string_view ch = static_cast<size_t>(r) <= m.chain.size() ? std::string_view(m.chain[static_cast<size_t>(r - 1)]) : "";
  return atom_id_label(strip(m.atmnam[i]), strip(m.resnum[static_cast<size_t>(r - 1)]), chain_char(ch));
}

std::string e_line(const std::array<int, 2>& p) {
  std::string s = "E ";
  put_int(s, p[0], 6);
  put_int(s, p[1], 6);
  return s;
}

// Atoms come from the shared pool indpsd, starting at ipsdatm. A position outside the pool is
// written as 0, and the read check refuses that later.
std::string p_line(const PseudoAtomList& ps, int i) {
  std::string s = "P ";
  put_int(s, ps.ipsdnum[static_cast<size_t>(i)], 6);
  put_int(s, ps.ipsdtyp[static_cast<size_t>(i)], 6);
  const int n = ps.npsdatm[static_cast<size_t>(i)];
  put_int(s, n, 6);
  for (int j = 0; j < n; ++j) {
    const int at = ps.ipsdatm[static_cast<size_t>(i)] + j;
    put_int(s, at >= 1 && at <= MAXPSDATM ? ps.indpsd[static_cast<size_t>(at)] : 0, 6);
  }
  return s;
}

int write_file(int unit, std::string_view file, const RestraintSet& rs, const ExcludedPairs& ex,
               const PseudoAtomList& ps, bool user, const RestraintModelView& m, std::string_view routine) {
  // The output is opened under the name with its Z suffix removed; a nonzero open status is
  // returned as it is.
  const int st = open_output(unit, strip_z_suffix(file));
  if (st != 0) return st;
  (void)routine;
  unit_write_record(unit, user ? USER_HEADER : OWN_HEADER);
  for (int d = 1; d <= rs.nselcsr; ++d) {
    // restraint_line returns an empty string for a record too long to write; that restraint is
    // left out and writing goes on.
    const std::string line = restraint_line(rs, rs.indcsr(d), user, m);
    if (!line.empty()) unit_write_record(unit, line);
  }
  // The counts are capped at the array limits, so corrupted counts cannot index beyond the arrays.
  for (int k = 1; k <= std::min(ex.nexcl, MAXEXCL); ++k) unit_write_record(unit, e_line(ex.iexcl[static_cast<size_t>(k)]));
  for (int i = 1; i <= std::min(ps.npsd, MAXPSD); ++i) unit_write_record(unit, p_line(ps, i));
  return close_output(unit);
}

// ---- Reading ---------------------------------------------------------------------------

// Splits text into words separated by blanks or commas.
void split_words(std::string_view s, std::vector<std::string_view>& out) {
  // Tabs separate words as well. Runs of separators give no empty words, so "1,,2" yields two
  // words.
  out.clear();
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    while (i < n && (s[i] == ' ' || s[i] == ',' || s[i] == '\t')) ++i;
    if (i >= n) break;
    const size_t b = i;
    while (i < n && s[i] != ' ' && s[i] != ',' && s[i] != '\t') ++i;
    out.push_back(s.substr(b, i - b));
  }
}

bool parse_int(std::string_view w, int& v) {
  if (!w.empty() && w[0] == '+') w.remove_prefix(1);
  auto r = std::from_chars(w.data(), w.data() + w.size(), v);
  // Only a full match counts; "12x" falls through to the free-form read rather than giving 12.
  if (r.ec == std::errc() && r.ptr == w.data() + w.size()) return true;
  // A free-form read of the word decides anything unusual.
  int32_t t = 0;
  if (free_read_internal(w, {It(t)}) != 0) return false;
  v = t;
  return true;
}

// A parameter: a finite number (nan, inf and numbers beyond the float range
// are refused, as the objective function could not use them).
bool parse_real(std::string_view w, float& v) {
  if (!w.empty() && w[0] == '+') w.remove_prefix(1);
  float t = 0.0f;
  auto r = std::from_chars(w.data(), w.data() + w.size(), t);
  if (r.ec == std::errc() && r.ptr == w.data() + w.size()) {
    if (!std::isfinite(t)) return false;
    v = t;
    return true;
  }
  // A number beyond the float range is refused at once instead of being handed to the free-form
  // read.
  if (r.ec == std::errc::result_out_of_range) return false;
  t = 0.0f;
  if (free_read_internal(w, {It(t)}) != 0 || !std::isfinite(t)) return false;
  v = t;
  return true;
}

// What a reader keeps to undo a read that stops.
struct ReadStart {
  int ncsr, natmcsr, nprmcsr;
  ExcludedPairs ex;
  PseudoAtomList ps;
};

// Holds the state of one read. line and words are reused for every line. record_lines is parallel
// to the restraints stored since the first new one, so a late atom check can report the right
// line. id_cache lives only as long as the read.
struct Reader {
  int unit;
  std::string_view file;
  RestraintSet& rs;
  const RestraintCodeLimits& lim;
  ExcludedPairs& ex;
  PseudoAtomList& ps;
  bool append, count_only, user;
  const RestraintModelView& m;
  std::string_view routine;
  Reader(int u, std::string_view f, RestraintSet& r, const RestraintCodeLimits& l, ExcludedPairs& e, PseudoAtomList& p,
         bool a, bool c, bool us, const RestraintModelView& mv, std::string_view rt)
      : unit(u), file(f), rs(r), lim(l), ex(e), ps(p), append(a), count_only(c), user(us), m(mv), routine(rt) {}
  int line_no = 0;
  std::string line;
  std::vector<std::string_view> words;
  std::vector<int> record_lines;  // line of each stored restraint (atom checks at the end)
  std::unordered_map<std::string, std::vector<int>> id_cache;
  // USER restraints dropped because an identifier did not resolve; they do not stop the read.
  int skipped = 0;

  void stop(int msg, std::string_view why = "") {
    // At most 200 characters of the offending line go into the message.
    std::string shown = line.substr(0, std::min<size_t>(line.size(), 200));
    wrtmsg(msg, routine, Msg().I(1, line_no).S(1, shown).S(2, file).S(3, why));
  }

  // Checks the record's codes and counts; false (with a message) to refuse.
  bool record_fits(const int r[7], int k) {
    const int form = r[0], n = r[1], feat = r[2], grp = r[3], na = r[4], np = r[5];
    // Codes outside the library's limits get their own message from check_restraint_codes; every
    // other inconsistency below gets message 308.
    if (form < 1 || form > lim.nforms || feat < 1 || feat > lim.nfeatures || grp < 0 || grp > lim.ngroups) {
      check_restraint_codes(form, feat, grp, lim.nforms, lim.nfeatures, lim.ngroups, k, routine,
                            " (" + std::string(trim(file)) + ", line " + std::to_string(line_no) + ")");
      return false;
    }
    bool ok = na >= 0 && np >= 0;
    if (ok && (form == FORM_MULTI_GAUSSIAN || form == FORM_BINORMAL || form == FORM_SPLINE || form == FORM_COSINE))
      ok = n >= 1;
    if (ok && form != FORM_NONE) {
      const int want = form_parameter_count(form, n);
      // A spline may carry either the in-memory count or n + SPLINE_HEADER, the count a written
      // file has.
      ok = np == want || (form == FORM_SPLINE && np == n + SPLINE_HEADER);
    }
    if (ok && feat != FEAT_UNSUPPORTED && form != FORM_NONE) ok = feature_atoms_fit(feat, na);
    // A binormal dihedral pair needs exactly eight atoms.
    if (ok && feat == FEAT_DIHEDRAL_PAIR) ok = form != FORM_BINORMAL || na == 8;
    if (!ok) stop(308);
    return ok;
  }

  // Parameters the record takes in memory.
  static long long memory_params(const int r[7]) {
    // A spline written with n + SPLINE_HEADER parameters takes 2n + SPLINE_HEADER in memory once
    // its second derivatives are added. Example: n = 10 takes 20 + SPLINE_HEADER. A negative count
    // is taken as 0.
    if (r[0] == FORM_SPLINE && r[5] == r[1] + SPLINE_HEADER && r[1] >= 1) return 2LL * r[1] + SPLINE_HEADER;
    return std::max(r[5], 0);
  }

  // Resolves one USER identifier to its atoms (cached for the read).
  const std::vector<int>& resolve(std::string_view word) {
    // The key is cut to MAX_ID_LEN characters, so two words that differ only after that share one
    // entry. The returned reference stays valid as the map grows, since unordered_map does not
    // move its elements on rehash.
    std::string key(word.substr(0, MAX_ID_LEN));
    auto it = id_cache.find(key);
    if (it != id_cache.end()) return it->second;
    int out[MAX_ID_MATCHES];
    int count = 0;
    indxatm3(key, std::span<int>(out, MAX_ID_MATCHES), count, m.resnum, m.chain, m.nres, m.atmnam, m.iatmr1,
             m.natm);
    std::vector<int> v;
    // At most MAX_ID_MATCHES matches are kept, and matches outside 1..natm are dropped. No match
    // leaves an empty list, which the caller reports.
    for (int i = 0; i < std::min(count, MAX_ID_MATCHES); ++i)
      if (out[i] >= 1 && out[i] <= m.natm) v.push_back(out[i]);
    return id_cache.emplace(std::move(key), std::move(v)).first->second;
  }

  // The atom index of a resolved multi-atom identifier: an existing kind-1
  // pseudo atom on the same atoms in the same order, or a new one.  0 when
  // the limits are reached (message 223).
  int pseudo_for(const std::vector<int>& atoms) {
    // find_pseudo_atom compares atoms and order only, not kind, so any existing pseudo atom on the
    // same atoms is reused.
    const int found = find_pseudo_atom(atoms, ps);
    if (found > 0) return m.natm + found;
    const int n = static_cast<int>(atoms.size());
    if (ps.npsd + 1 > MAXPSD) {
      wrtmsg(223, routine, Msg().I(1, ps.npsd + 1).I(2, MAXPSD).S(1, "MAXPSD"));
      return 0;
    }
    if (ps.nindpsd + n > MAXPSDATM) {
      wrtmsg(223, routine, Msg().I(1, ps.nindpsd + n).I(2, MAXPSDATM).S(1, "MAXPSDATM"));
      return 0;
    }
    // A new pseudo atom gets natm + i as both its recorded number and its atom index. Example:
    // natm = 100 and two pseudo atoms already defined give 103.
    const int i = ++ps.npsd;
    ps.ipsdtyp[static_cast<size_t>(i)] = 1;
    ps.ipsdnum[static_cast<size_t>(i)] = m.natm + i;
    ps.npsdatm[static_cast<size_t>(i)] = n;
    ps.ipsdatm[static_cast<size_t>(i)] = ps.nindpsd + 1;
    for (int a : atoms) ps.indpsd[static_cast<size_t>(++ps.nindpsd)] = a;
    return m.natm + i;
  }

  // An R line; false to stop the read.
  bool read_r(RestraintFileCounts& cnt) {
    // The substring drops the leading 'R' before splitting.
    split_words(std::string_view(line).substr(1), words);
    int r[7] = {0, 0, 0, 0, 0, 0, 0};
    bool head_ok = words.size() >= 7;
    for (int i = 0; head_ok && i < 7; ++i) head_ok = parse_int(words[static_cast<size_t>(i)], r[i]);
    // In the counting pass every R line counts, even a malformed one. Atoms and parameters are
    // added only when the seven integers parse, and parameters are counted at their in-memory
    // size, so pools sized from these counts can hold splines.
    if (count_only) {
      ++rs.ncsr;
      ++cnt.restraints;
      if (head_ok) {
        cnt.atoms += std::max(r[4], 0);
        cnt.params += memory_params(r);
      }
      return true;
    }
    if (!head_ok) {
      stop(308);
      return false;
    }
    if (!record_fits(r, rs.ncsr + 1)) return false;
    const int na = r[4], np = r[5];
    const long long mp = memory_params(r);
    // The word count must match exactly: seven codes, na atoms and np parameters.
    if (static_cast<long long>(words.size()) != 7LL + na + np || (user && words.size() > MAX_USER_WORDS)) {
      stop(308);
      return false;
    }
    // Room for exactly this record.
    const int maxcns = std::min({rs.itcsr.allocated ? rs.itcsr.ubound(2) : 0, rs.iatm.allocated ? rs.iatm.ubound() : 0,
                                 rs.ipcsr.allocated ? rs.ipcsr.ubound() : 0});
    const int mprm = rs.pcsr.allocated ? rs.pcsr.ubound() : 0;
    const int matm = rs.indatm.allocated ? rs.indatm.ubound() : 0;
    if (rs.ncsr + 1LL > maxcns || rs.nprmcsr + mp > mprm || rs.natmcsr + static_cast<long long>(na) > matm) {
      check_restraint_capacity(rs.ncsr, 1, maxcns, rs.nprmcsr, static_cast<int>(std::min<long long>(mp, INT32_MAX)),
                               mprm, rs.natmcsr, na, matm, routine);
      return false;
    }
    // The own format gives atoms before parameters; the USER format gives parameters before
    // identifiers.
    const size_t first_param = user ? 7 : 7 + static_cast<size_t>(na);
    const size_t first_atom = user ? 7 + static_cast<size_t>(np) : 7;
    // Parameters.
    for (int j = 0; j < np; ++j) {
      float v = 0.0f;
      if (!parse_real(words[first_param + static_cast<size_t>(j)], v)) {
        stop(308);
        return false;
      }
      // Values go past nprmcsr before the record is committed. The counts move only when it is
      // stored, so a refused record leaves the pools' counts as they were.
      rs.pcsr(rs.nprmcsr + 1 + j) = v;
    }
    // Atoms.
    if (!user) {
      for (int j = 0; j < na; ++j) {
        int a = 0;
        if (!parse_int(words[first_atom + static_cast<size_t>(j)], a)) {
          stop(308);
          return false;
        }
        rs.indatm(rs.natmcsr + 1 + j) = a;
      }
    } else {
      // The pseudo atom counts are saved so that skipping this restraint also removes the pseudo
      // atoms made for it; reused ones are kept.
      const int psd0 = ps.npsd, ind0 = ps.nindpsd;
      bool ok = true;
      // The loop ends at the first atom that fails; its 0 is stored, but the record is never
      // committed.
      for (int j = 0; j < na && ok; ++j) {
        const std::string_view w = words[first_atom + static_cast<size_t>(j)];
        const std::vector<int>& atoms = resolve(w);
        int a = 0;
        if (atoms.empty()) {
          wrtmsg(306, routine, Msg().I(1, line_no).S(1, w.substr(0, MAX_ID_LEN)).S(2, file));
        } else if (atoms.size() == 1) {
          a = atoms[0];
        } else {
          a = pseudo_for(atoms);
        }
        if (a == 0) ok = false;
        rs.indatm(rs.natmcsr + 1 + j) = a;
      }
      if (!ok) {  // this restraint only is skipped
        ps.npsd = psd0;
        ps.nindpsd = ind0;
        ++skipped;
        return true;
      }
    }
    if (np > 0) {
      // The values are checked only after the atoms resolve. A fault stops the whole read with
      // message 858, unlike an unresolved identifier.
      const std::string why =
          restraint_values_fault(r[0], r[1], std::span<const float>(&rs.pcsr(rs.nprmcsr + 1), static_cast<size_t>(np)));
      if (!why.empty()) {
        stop(MSG_OUT_OF_SENSE, why);
        return false;
      }
    }
    const int k = ++rs.ncsr;
    for (int i = 0; i < 7; ++i) rs.itcsr(i + 1, k) = r[i];
    rs.ipcsr(k) = rs.nprmcsr + 1;
    rs.iatm(k) = rs.natmcsr + 1;
    rs.nprmcsr += np;
    rs.natmcsr += na;
    // For a spline read in its written form, this computes the second derivatives into the n slots
    // after the values, sets the parameter count to 2n + SPLINE_HEADER and adds n more to nprmcsr.
    // The room for that was checked with mp.
    if (r[0] == FORM_SPLINE && np == r[1] + SPLINE_HEADER)
      setup_spline_restraint(std::span<float>(&rs.pcsr(rs.ipcsr(k)), static_cast<size_t>(mp)), rs, k);
    record_lines.push_back(line_no);
    return true;
  }

  bool read_e() {
    if (count_only) return true;
    split_words(std::string_view(line).substr(1), words);
    int i = 0, j = 0;
    if (words.size() != 2 || !parse_int(words[0], i) || !parse_int(words[1], j) || i < 1 || j < 1 ||
        (m.natm >= 1 && (i > m.natm || j > m.natm))) {
      stop(308);
      return false;
    }
    // Reaching MAXEXCL stops the whole read, and read_file then restores the earlier state.
    if (ex.nexcl + 1 > MAXEXCL) {
      wrtmsg(223, routine, Msg().I(1, ex.nexcl + 1).I(2, MAXEXCL).S(1, "MAXEXCL"));
      return false;
    }
    // Pairs are stored with the smaller index first.
    if (j < i) std::swap(i, j);
    ex.iexcl[static_cast<size_t>(++ex.nexcl)] = {i, j};
    return true;
  }

  bool read_p() {
    if (count_only) return true;
    split_words(std::string_view(line).substr(1), words);
    int num = 0, kind = 0, n = 0;
    if (words.size() < 3 || !parse_int(words[0], num) || !parse_int(words[1], kind) || !parse_int(words[2], n) ||
        !pseudo_definition_fits(kind, n) || words.size() != 3 + static_cast<size_t>(n)) {
      stop(308);
      return false;
    }
    std::vector<int> atoms(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      if (!parse_int(words[3 + static_cast<size_t>(j)], atoms[static_cast<size_t>(j)]) || atoms[static_cast<size_t>(j)] < 1 ||
          (m.natm >= 1 && atoms[static_cast<size_t>(j)] > m.natm)) {
        stop(308);
        return false;
      }
    }
    return append_pseudo_atom(ps, num, kind, atoms, routine);
  }

  // Atom indices of the restraints read, against the model's atoms and the
  // pseudo atoms known at the end of the file.
  bool atoms_in_range(int first) {
    // Without model atoms there is no upper bound, so only indices below 1 are refused.
    if (m.natm < 1) {
      for (int k = first; k <= rs.ncsr; ++k)
        for (int a : restraint_atoms(rs, k))
          if (a < 1) return refuse_record(k, first);
      return true;
    }
    // Pseudo atoms count as they stand at the end of the file, so a P line may follow the R lines
    // that use it.
    const int top = m.natm + ps.npsd;
    for (int k = first; k <= rs.ncsr; ++k)
      for (int a : restraint_atoms(rs, k))
        if (a < 1 || a > top) return refuse_record(k, first);
    return true;
  }
  bool refuse_record(int k, int first) {
    // The stored line number of the record replaces the current one, and the text shown is
    // replaced by a description because the original line is gone.
    line_no = record_lines[static_cast<size_t>(k - first)];
    line = "R (atom index outside the model)";
    stop(308);
    return false;
  }
};

// Returns 0 on success and 1 on failure. A counting pass returns 0 once the file opens, whatever
// it meets, and leaves the restraint count at the number of R lines.
int read_file(int unit, std::string_view file, RestraintSet& rs, const RestraintCodeLimits& lim, ExcludedPairs& ex,
              PseudoAtomList& ps, bool append, bool count_only, const RestraintModelView& m,
              RestraintFileCounts* counts, bool user, std::string_view routine) {
  RestraintFileCounts cnt;
  // The snapshot is taken before anything is cleared, so failing restores what the caller had.
  const ReadStart start{rs.ncsr, rs.natmcsr, rs.nprmcsr, ex, ps};
  if (count_only) {
    // Only the restraint count moves in the counting pass.
    if (!append) rs.ncsr = 0;
  } else if (!append) {
    // Replacing clears pairs and pseudo atoms now, but keeps the old restraints until the whole
    // file has been read.
    ex.nexcl = 0;
    ps.npsd = 0;
    ps.nindpsd = 0;
  }
  // Baselines for message 307, which reports only what this file added.
  const int ex0 = ex.nexcl, ps0 = ps.npsd;

  int compressed = 0;
  const int st = openfz(unit, file, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed);
  if (st != 0) {
    rs.ncsr = start.ncsr;
    // After a failed open, the restraint pools were never touched, so only the count and the lists
    // are put back.
    if (!count_only) ex = start.ex, ps = start.ps;
    return 1;
  }
  // With no model atoms, no USER identifier can resolve; message 594 is given but the read goes
  // on.
  if (user && m.natm < 1 && !count_only) wrtmsg(594, routine);

  Reader rd(unit, file, rs, lim, ex, ps, append, count_only, user, m, routine);
  bool ok = true;
  // Stored restraints go after the existing ones also when replacing; they
  // move down once the whole file has been read.
  const int first = start.ncsr + 1;
  if (!count_only) rs.ncsr = start.ncsr;
  while (ok && unit_read_record(unit, rd.line) == 0) {
    ++rd.line_no;
    const char c = rd.line.empty() ? ' ' : rd.line[0];
    // An overlong line stops a full read but is only passed over in the counting pass.
    if (rd.line.size() > static_cast<size_t>(MAX_RECL)) {
      if (!count_only) {
        rd.stop(308);
        ok = false;
      }
      continue;
    }
    switch (c) {
      // Any line starting with 'T' is taken as a header and ignored.
      case 'T': break;
      case 'R': ok = rd.read_r(cnt); break;
      // E and P lines are ignored in USER files.
      case 'E': ok = user ? true : rd.read_e(); break;
      case 'P': ok = user ? true : rd.read_p(); break;
      case ' ':
      // Blank, empty and '#' lines are ignored in the own format and refused in the USER format.
      case '#':
        if (user && !count_only) {
          rd.stop(305);
          ok = false;
        }
        break;
      default:
        if (!count_only) {
          rd.stop(305);
          ok = false;
        }
        break;
    }
  }
  unit_close(unit);
  // rmfz gets the compressed flag that openfz set when the file was opened.
  rmfz(file, compressed);
  // A file without a single record is no restraint file (one the program
  // writes has its header line even when it holds no restraint).
  if (ok && !count_only && rd.line_no == 0) {
    rd.line_no = 1;
    rd.line = "(the file is empty)";
    rd.stop(308);
    ok = false;
  }
  if (ok && !count_only) ok = rd.atoms_in_range(first);

  // The counting pass leaves pairs and pseudo atoms untouched and reports the counts even for a
  // file a full read would refuse.
  if (count_only) {
    if (counts) *counts = cnt;
    return 0;
  }
  if (!ok) {
    rs.ncsr = start.ncsr;
    rs.natmcsr = start.natmcsr;
    rs.nprmcsr = start.nprmcsr;
    ex = start.ex;
    ps = start.ps;
    return 1;
  }
  const int added = rs.ncsr - start.ncsr;
  if (!append && start.ncsr > 0) {
    // Move the new restraints to the front of the set and pools.
    for (int k = 1; k <= added; ++k) {
      const int e = start.ncsr + k;
      for (int i = 1; i <= RESTRAINT_RECORD_LEN; ++i) rs.itcsr(i, k) = rs.itcsr(i, e);
      rs.iatm(k) = rs.iatm(e) - start.natmcsr;
      rs.ipcsr(k) = rs.ipcsr(e) - start.nprmcsr;
    }
    for (int a = 1; a <= rs.natmcsr - start.natmcsr; ++a) rs.indatm(a) = rs.indatm(start.natmcsr + a);
    for (int p = 1; p <= rs.nprmcsr - start.nprmcsr; ++p) rs.pcsr(p) = rs.pcsr(start.nprmcsr + p);
    rs.ncsr = added;
    rs.natmcsr -= start.natmcsr;
    rs.nprmcsr -= start.nprmcsr;
  }
  // Reports the restraints, excluded pairs and pseudo atoms this file added.
  wrtmsg(307, routine, Msg().I(1, added).I(2, ex.nexcl - ex0).I(3, ps.npsd - ps0));
  if (counts) *counts = cnt;
  return 0;
}

}  // namespace

// Returns an empty string when every value is acceptable, and otherwise a description of the first
// bad one. Every value must be finite; means, bounds and deviations are then checked by position
// for each form. Forms not listed check finiteness only.
std::string restraint_values_fault(int form, int n, std::span<const float> p) {
  auto fault = [&](size_t i, std::string_view what, std::string_view why) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, p[i]);
    return "parameter " + std::to_string(i + 1) + " (" + std::string(what) + ") is " +
           std::string(buf, static_cast<size_t>(r.ptr - buf)) + ", " + std::string(why);
  };
  for (size_t i = 0; i < p.size(); ++i)
    if (!std::isfinite(p[i])) return fault(i, "a value", "not a finite number");
  const size_t m = static_cast<size_t>(std::max(n, 0));
  // Parameters [first, first + count) of one kind, within the file's
  // range; standard deviations above 0 as the file writes them as well.
  std::string why;
  auto check = [&](size_t first, size_t count, std::string_view what, bool positive) {
    for (size_t i = first; i < first + count && i < p.size() && why.empty(); ++i) {
      // The negated comparison also refuses NaN.
      if (!(std::fabs(p[i]) <= MAX_MEAN)) why = fault(i, what, "beyond 90000");
      else if (positive && !(p[i] > 0.0f)) why = fault(i, what, "not above 0");
      // The file keeps four decimals: a deviation below 0.00005 is written
      // as 0 and would be refused on reading.
      else if (positive && !(ten_thousandths(p[i]) >= 1.0)) why = fault(i, what, "written as 0 (below 0.00005)");
    }
  };
  constexpr std::string_view MEAN = "a mean or bound", SD = "a standard deviation";
  switch (form) {
    case FORM_LOWER_BOUND:
    case FORM_UPPER_BOUND:
    case FORM_GAUSSIAN:
      check(0, 1, MEAN, false);
      check(1, 1, SD, true);
      break;
    case FORM_MULTI_GAUSSIAN:
      // With m modes, the first m values are not checked here; the means are [m, 2m) and the
      // deviations [2m, 3m).
      check(m, m, MEAN, false);
      check(2 * m, m, SD, true);
      break;
    case FORM_BINORMAL:
      // The means are [m, 3m) and the deviations [3m, 5m), two per mode.
      check(m, 2 * m, MEAN, false);
      check(3 * m, 2 * m, SD, true);
      break;
    case FORM_SPLINE:
      // A spline too short to hold its header is passed over here.
      if (p.size() < static_cast<size_t>(SPLINE_HEADER)) break;
      check(P_SPL_XMIN - 1, 2, "an end of the spline's table", false);
      if (why.empty() && p[P_SPL_XMAX - 1] < p[P_SPL_XMIN - 1])
        why = fault(P_SPL_XMAX - 1, "the upper end of the spline's table", "below its lower end");
      if (why.empty() && !(p[P_SPL_DX - 1] > 0.0f)) why = fault(P_SPL_DX - 1, "the spline's step", "not above 0");
      break;
    default:
      break;
  }
  return why;
}

// An empty list needs no wide format.
bool params_need_wide_format(std::span<const float> params) {
  for (float v : params)
    if (!fits_f94(v)) return true;
  return false;
}

std::string restraint_line(const RestraintSet& rs, int k, bool user, const RestraintModelView& m) {
  const int na = rs.itcsr(REC_NATOMS, k);
  const int np = written_param_count(rs, k);
  const std::span<const float> p = restraint_params(rs, k).first(static_cast<size_t>(std::max(np, 0)));
  const bool wide = params_need_wide_format(p);
  // An estimate of the record's width: 13 columns per identifier or 6 per index, and 15 or 10 per
  // parameter. Above MAX_RECL the record is refused with message 223 and an empty string.
  const long long len = 33LL + (user ? 13LL : 6LL) * na + (wide ? 15LL : 10LL) * np;
  if (len > MAX_RECL) {
    wrtmsg(223, user ? "wrcsrs1" : "wrcsrs2",
           Msg().I(1, static_cast<int>(std::min<long long>(len, INT32_MAX))).I(2, MAX_RECL).S(1, "MAX_RECL"));
    return {};
  }
  std::string s;
  s.reserve(static_cast<size_t>(len) + 1);
  s += "R ";
  // The count field holds the written count, so a spline's record says n + SPLINE_HEADER, which
  // record_fits accepts on reading.
  for (int i = 1; i <= RESTRAINT_RECORD_LEN; ++i) put_int(s, i == REC_NPARAMS ? np : rs.itcsr(i, k), 4);
  s += ' ';
  const std::span<const int> atoms = restraint_atoms(rs, k);
  if (!user) {
    for (int a : atoms) {
      put_int(s, a, 5);
      s += ' ';
    }
    put_params(s, p);
  } else {
    put_params(s, p);
    for (int a : atoms) {
      s += atom_identifier(a, m);
      s += ' ';
    }
  }
  // The trailing blank is dropped only when parameters, or USER identifiers, were written after
  // the separator.
  if (!s.empty() && s.back() == ' ' && (np > 0 || (user && na > 0))) s.pop_back();
  return s;
}

int wrcsrs2(int unit, std::string_view file, const RestraintSet& rs, const ExcludedPairs& ex,
            const PseudoAtomList& ps) {
  // The own format writes indices, so an empty model view is enough.
  return write_file(unit, file, rs, ex, ps, false, RestraintModelView{}, "wrcsrs2");
}

int wrcsrs1(int unit, std::string_view file, const RestraintSet& rs, const ExcludedPairs& ex,
            const PseudoAtomList& ps, const RestraintModelView& m) {
  return write_file(unit, file, rs, ex, ps, true, m, "wrcsrs1");
}

int write_restraints(int unit, std::string_view file, const RestraintSet& rs, const ExcludedPairs& ex,
                     const PseudoAtomList& ps, const RestraintModelView& m, std::string_view format_option) {
  // Any option holding the USER keyword selects identifiers; everything else writes indices.
  if (has_keyword(format_option, "USER")) return wrcsrs1(unit, file, rs, ex, ps, m);
  return wrcsrs2(unit, file, rs, ex, ps);
}

bool rsrtyp(int unit, std::string_view file) {
  int compressed = 0;
  // An unreadable or empty file is taken as the own format, whose reader then reports it.
  if (openfz(unit, file, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed) != 0) return false;
  std::string first;
  const bool got = unit_read_record(unit, first) == 0;
  unit_close(unit);
  rmfz(file, compressed);
  if (!got) return false;
  return std::string_view(first).substr(0, 80).find("USER") != std::string_view::npos;
}

bool append_pseudo_atom(PseudoAtomList& ps, int num, int kind, std::span<const int> atoms, std::string_view routine) {
  const int n = static_cast<int>(atoms.size());
  // Both limits are checked before anything changes, so a refusal leaves the list as it was.
  if (ps.npsd + 1 > MAXPSD) {
    wrtmsg(223, routine, Msg().I(1, ps.npsd + 1).I(2, MAXPSD).S(1, "MAXPSD"));
    return false;
  }
  if (ps.nindpsd + n > MAXPSDATM) {
    wrtmsg(223, routine, Msg().I(1, ps.nindpsd + n).I(2, MAXPSDATM).S(1, "MAXPSDATM"));
    return false;
  }
  const int i = ++ps.npsd;
  ps.ipsdnum[static_cast<size_t>(i)] = num;
  ps.ipsdtyp[static_cast<size_t>(i)] = kind;
  ps.npsdatm[static_cast<size_t>(i)] = n;
  ps.ipsdatm[static_cast<size_t>(i)] = ps.nindpsd + 1;
  for (int a : atoms) ps.indpsd[static_cast<size_t>(++ps.nindpsd)] = a;
  return true;
}

// Returns the 1-based position of the first pseudo atom with exactly these atoms in this order, or
// 0 when none matches.
int find_pseudo_atom(std::span<const int> atoms, const PseudoAtomList& ps) {
  const int n = static_cast<int>(atoms.size());
  for (int i = 1; i <= std::min(ps.npsd, MAXPSD); ++i) {
    if (ps.npsdatm[static_cast<size_t>(i)] != n) continue;
    const int s = ps.ipsdatm[static_cast<size_t>(i)];
    bool same = true;
    for (int j = 0; j < n && same; ++j) {
      const int at = s + j;
      same = at >= 1 && at <= MAXPSDATM && ps.indpsd[static_cast<size_t>(at)] == atoms[static_cast<size_t>(j)];
    }
    if (same) return i;
  }
  return 0;
}

int rdcsr2(int unit, std::string_view file, RestraintSet& rs, const RestraintCodeLimits& lim, ExcludedPairs& ex,
           PseudoAtomList& ps, bool append, bool count_only, const RestraintModelView& m,
           RestraintFileCounts* counts) {
  return read_file(unit, file, rs, lim, ex, ps, append, count_only, m, counts, false, "rdcsr2");
}

int rdcsr1(int unit, std::string_view file, RestraintSet& rs, const RestraintCodeLimits& lim, ExcludedPairs& ex,
           PseudoAtomList& ps, bool append, bool count_only, const RestraintModelView& m,
           RestraintFileCounts* counts) {
  return read_file(unit, file, rs, lim, ex, ps, append, count_only, m, counts, true, "rdcsr1");
}

int rdcsrs(int unit, std::string_view file, RestraintSet& rs, const RestraintCodeLimits& lim, ExcludedPairs& ex,
           PseudoAtomList& ps, const RestraintModelView& m, bool append, bool count_only,
           RestraintFileCounts* counts) {
  // Appending keeps the old selection and count. Replacing starts both at 0, since read_file moves
  // the new restraints to the front.
  const int S = append ? rs.nselcsr : 0;
  const int N = append ? rs.ncsr : 0;
  const bool user = rsrtyp(unit, file);
  const int st = user ? rdcsr1(unit, file, rs, lim, ex, ps, append, count_only, m, counts)
                      : rdcsr2(unit, file, rs, lim, ex, ps, append, count_only, m, counts);
  if (count_only || st != 0) return st;
  const int added = rs.ncsr - N;
  const int room = rs.indcsr.allocated ? rs.indcsr.ubound() : 0;
  rs.nselcsr = std::min(S + added, room);
  // Example: S = 3, N = 10 and 4 added give indcsr(4..7) = 11..14. When indcsr is too small the
  // selection is cut short.
  for (int i = 1; S + i <= rs.nselcsr; ++i) rs.indcsr(S + i) = N + i;
  wrtmsg(304, "rdcsrs", Msg().I(1, rs.ncsr).I(2, rs.nselcsr).I(3, ex.nexcl).I(4, ps.npsd));
  return 0;
}

void setup_spline_restraint(std::span<float> p, RestraintSet& rs, int k) {
  if (rs.itcsr(REC_FORM, k) != FORM_SPLINE) return;
  const int n = rs.itcsr(REC_MODALITY, k);
  // The span must hold the values and room for as many second derivatives after the header;
  // otherwise nothing changes.
  if (n < 1 || p.size() < 2 * static_cast<size_t>(n) + SPLINE_HEADER) return;
  float* y = p.data() + SPLINE_HEADER;
  float* y2 = y + n;
  natural_spline_coefficients(p[P_SPL_DX - 1], std::span<const float>(y, static_cast<size_t>(n)),
                              std::span<float>(y2, static_cast<size_t>(n)));
  spline_end_slopes(p);
  // The parameter count and the pool total grow by the n derivatives; the caller must already have
  // counted the n written values.
  rs.itcsr(REC_NPARAMS, k) = 2 * n + SPLINE_HEADER;
  rs.nprmcsr += n;
}

// Views over the model's atom and residue arrays, for reading identifiers and checking ranges.
RestraintModelView current_restraint_model() {
  RestraintModelView v;
  v.natm = model_atoms.natm;
  v.nres = model_residues.nres;
  v.atmnam = cspan(model_atoms.atmnam);
  v.iresatm = cspan(model_atoms.iresatm);
  v.resnum = cspan(model_residues.resnum);
  v.chain = cspan(model_residues.chain);
  v.iatmr1 = cspan(model_residues.iatmr1);
  return v;
}

// The form, feature and group codes a record may use come from the feature library's counts.
RestraintCodeLimits current_restraint_code_limits() {
  RestraintCodeLimits l;
  l.nforms = feature_library.nmthcns;
  l.nfeatures = feature_library.nfeats;
  l.ngroups = feature_library.nphycns;
  return l;
}

}  // namespace trv
