/*
 * Loads the feature definitions (an ini file of per-feature data items, precalculation kinds and
 * levels, and a bin file of bin counts, names and bounds), reads one feature table in its text or
 * binary form, and prepares it for deriving restraints. The definitions, the table and the
 * prepared state live in shared globals, and each preparation resets them. kdtrsr drives the work:
 * it calls initusekdt, which runs initkdtd (rdini, then rdbin), rdkdt, initialize (positions,
 * range defaults, strides) and irddata, and then fetches template data. Every per-feature and
 * per-dimension array is 1-based, with element 0 unused.
 */
#include "data/allocators.h"
#include "restraints/feature_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "alignment/block_routines.h"
#include "data/alignment_groups.h"
#include "data/checks.h"
#include "data/model_groups.h"
#include "data/residue_types.h"
#include "libfiles/lib_io.h"
#include "libfiles/mainchain.h"
#include "libfiles/resdih.h"
#include "libfiles/restraint_libs.h"
#include "restraints/feature_precalc.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/library_list.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

// Made on first use: the feature names and bin labels are thousands of texts,
// which a run that derives no restraints never touches.
FeatureDefinitions& feature_table_definitions() {
  // A function-local static, so every caller shares one instance; initkdtd overwrites it wholesale
  // at each preparation.
  static FeatureDefinitions d;
  return d;
}
// Filled by rdkdt through initusekdt; kdtrsr resets it to a default table whenever preparation
// fails.
FeatureTable feature_table;
PreparedTable prepared_table;

namespace {

// A text file read record by record with its line number.
struct TextReader {
  // line counts the records read so far, so after a failed next() it still names the last record
  // that was read.
  LibFile f;
  int line = 0;
  bool next(std::string& rec) {
    if (!read_line(f, rec)) return false;
    ++line;
    return true;
  }
};

// The table cannot be used: the reader's message was given; this one names
// the file and line.
int unusable(std::string_view routine, std::string_view file, int line, std::string_view why) {
  // Always returns 1, so callers can return its result directly as their failure code.
  wrtmsg(404, routine, Msg().S(1, trim(file)).I(1, line).S(2, why));
  return 1;
}

int unreadable(std::string_view routine, std::string_view file, int line) {
  // Gives message 270 with the line, then 404 through unusable, so every unreadable record yields
  // both messages.
  wrtmsg(270, routine, Msg().S(1, trim(file)).S(2, " (line " + std::to_string(line) + ")"));
  return unusable(routine, file, line, "unreadable record");
}

// Strips the text and then fixes it to BIN_NAME_LEN (5) characters, so bin names and labels always
// have the same width.
std::string left5(std::string_view s) { return fixed_len(strip(s), BIN_NAME_LEN); }

std::string pad(std::string_view s, size_t n) { return fixed_len(s, n); }

// Columns a..b (1-based) of a record, blank where the record is short.
std::string_view columns(std::string_view rec, size_t a, size_t b) {
  if (rec.size() < a) return {};
  return rec.substr(a - 1, std::min(b, rec.size()) - (a - 1));
}

// The first integer anywhere in a field.
bool first_integer(std::string_view s, int& v) {
  // Skips to the first digit, or to a sign directly followed by a digit; for " n= -12x" the scan
  // stops at '-', and j then collects "-12".
  size_t i = 0;
  while (i < s.size() && !(s[i] >= '0' && s[i] <= '9') &&
         !((s[i] == '-' || s[i] == '+') && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9'))
    ++i;
  if (i >= s.size()) return false;
  // j starts one past i so that a leading sign is kept in the parsed text.
  size_t j = i + 1;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  return str_to_int(s.substr(i, j - i), v) == 0;
}

bool read_words_real(std::string_view rec, std::span<float> out) {
  int count = 0;
  parse_reals(rec, out, count);
  // Succeeds only when parse_reals counted at least as many values as the span holds; extra values
  // on the record are allowed.
  return count >= static_cast<int>(out.size());
}

}  // namespace

// ---- Definitions --------------------------------------------------------------

int rdini(int unit, std::string_view file_name, FeatureDefinitions& d) {
  // Layout: header records up to a line of ten dashes, then MAXFEAT feature blocks in order, with
  // no END marker. A block missing anywhere counts as a failure.
  TextReader r{open_library(unit, file_name)};
  if (!r.f.ok) return unusable("rdini", file_name, 0, "missing file");
  std::string rec;
  auto fail = [&]() {
    close_library(r.f);
    return unreadable("rdini", file_name, r.line);
  };
  bool found = false;
  while (r.next(rec))
    if (head_of(rec, 10) == "----------") {
      found = true;
      break;
    }
  // Without the dash line the file has no feature blocks, so it is rejected.
  if (!found) return fail();
  for (int f = 1; f <= MAXFEAT; ++f) {
    int v[5] = {0, 0, 0, 0, 0};
    if (!r.next(rec)) return fail();  // title
    if (!r.next(rec) || read_ints(rec, std::span<int>(v, 5)) != 0) return fail();
    // Bounding the count keeps the item read inside the MAXDATAITEMS buffer and keeps items[f]
    // indexable.
    if (v[0] < 0 || v[0] > MAXDATAITEMS) return fail();
    d.nitems[f] = v[0];
    d.precalc_kind[f] = v[1];
    d.level[f] = v[2];
    d.ini4[f] = v[3];
    d.ini5[f] = v[4];
    // Cleared first, so slots beyond the feature's own item count read as 0.
    d.items[f].fill(0);
    if (v[0] >= 1) {
      std::array<int, MAXDATAITEMS> it{};
      // Reads exactly v[0] integers; a record with fewer fails the whole file.
      if (!r.next(rec) || read_ints(rec, std::span<int>(it.data(), static_cast<size_t>(v[0]))) != 0) return fail();
      for (int i = 1; i <= v[0]; ++i) {
        // Item numbers must lie in 1..MAXDATAITEMS, because irddata uses them as indices into
        // item_flags.
        if (it[static_cast<size_t>(i - 1)] < 1 || it[static_cast<size_t>(i - 1)] > MAXDATAITEMS) return fail();
        d.items[f][static_cast<size_t>(i)] = it[static_cast<size_t>(i - 1)];
      }
    }
  }
  close_library(r.f);
  return 0;
}

int rdbin(int unit, std::string_view file_name, FeatureDefinitions& d, int ngroup, std::string_view mnch_letters) {
  TextReader r{open_library(unit, file_name)};
  if (!r.f.ok) return unusable("rdbin", file_name, 0, "missing file");
  std::string rec;
  auto fail = [&]() {
    close_library(r.f);
    return unreadable("rdbin", file_name, r.line);
  };
  // have tells whether rec holds a record that has not been handled yet. Branches that already
  // hold the next header continue without reading again.
  bool have = r.next(rec);
  while (have) {
    if (head_of(rec, 3) == "END") break;
    // Records outside a FEATURE section, such as file headers, are skipped one at a time.
    if (head_of(rec, 7) != "FEATURE") {
      have = r.next(rec);
      continue;
    }
    int f = 0;
    // The feature number is the first integer in columns 8..80; "FEATURE   12 ..." gives 12.
    if (!first_integer(columns(rec, 8, 80), f)) return fail();
    // A section that cannot be stored is passed over up to the next one.
    auto skip_section = [&]() {
      // Stops on the next FEATURE or END header and leaves it in rec, so the outer loop handles it
      // without losing a record. At end of file have becomes false.
      while ((have = r.next(rec)))
        if (head_of(rec, 7) == "FEATURE" || head_of(rec, 3) == "END") return;
    };
    if (f < 1 || f > MAXFEAT) {
      wrtmsg(413, "rdbin", Msg().I(1, f));
      skip_section();
      continue;
    }
    if (!r.next(rec)) return fail();
    d.name[f] = pad(columns(rec, 1, FEATURE_NAME_LEN), FEATURE_NAME_LEN);
    int nm[2] = {0, 0};
    if (!r.next(rec) || read_ints(rec, std::span<int>(nm, 2)) != 0) return fail();
    const int n = nm[0], mode = nm[1];
    // An oversized section sets nbins to 0 rather than keeping bins that would not fit, so the
    // feature reads as undefined.
    if (n > MAXRNG) {
      wrtmsg(223, "rdbin", Msg().I(1, n).I(2, MAXRNG).S(1, "MAXRNG"));
      d.nbins[f] = 0;
      skip_section();
      continue;
    }
    d.nbins[f] = n;
    d.bin_mode[f] = mode;
    if (n >= 1) {
      auto& nam = d.bin_name[f];
      auto& lab = d.bin_label[f];
      auto& lo = d.lower[f];
      auto& hi = d.upper[f];
      switch (mode) {
        // Integer mode. With n=4 the names are "1", "2", "3" and the last bin is "U", with bounds
        // 0–1, 1–2, 2–3 and 3–4.
        case 0:
          for (int b = 1; b < n; ++b) {
            std::string s(BIN_NAME_LEN, ' ');
            i_str(b, s, BIN_NAME_LEN);
            nam[b] = lab[b] = left5(s);
            lo[b] = static_cast<float>(b - 1);
            hi[b] = static_cast<float>(b);
          }
          nam[n] = lab[n] = left5("U");
          lo[n] = static_cast<float>(n - 1);
          hi[n] = static_cast<float>(n);
          break;
        // Named mode: one record per bin, with the name in columns 21–25 and the label in 31–35.
        // Bounds are left as they were (zero after initkdtd).
        case 1:
          for (int b = 1; b <= n; ++b) {
            if (!r.next(rec)) return fail();
            nam[b] = pad(columns(rec, 21, 25), BIN_NAME_LEN);
            lab[b] = pad(columns(rec, 31, 35), BIN_NAME_LEN);
          }
          break;
        case 2:
          // Explicit-bounds mode: every bin except the last reads a lower and an upper real. The
          // last bin, the undefined one, copies the previous bin's bounds and reads only names.
          for (int b = 1; b <= n; ++b) {
            if (!r.next(rec)) return fail();
            if (b < n) {
              float v[2] = {0.0f, 0.0f};
              if (!read_words_real(rec, std::span<float>(v, 2))) return fail();
              lo[b] = v[0];
              hi[b] = v[1];
            } else if (b > 1) {
              lo[b] = lo[b - 1];
              hi[b] = hi[b - 1];
            }
            nam[b] = pad(columns(rec, 21, 25), BIN_NAME_LEN);
            lab[b] = pad(columns(rec, 31, 35), BIN_NAME_LEN);
          }
          break;
        // Regular mode: one record gives start s and width w. Bins 1..n-1 cover [s+(b-1)w, s+bw);
        // names show the lower bound and labels the upper bound.
        case 3: {
          float sw[2] = {0.0f, 0.0f};
          if (!r.next(rec) || read_reals(rec, std::span<float>(sw, 2)) != 0) return fail();
          const float s = sw[0], w = sw[1];
          // Decimals are the smallest count with 10^-dec <= w, capped at 10. w=0.5 gives 1 and
          // w=10 gives 0. A stored 0 counts as unset, so it is recomputed for every section of
          // that feature.
          if (d.label_decimals[f] == 0) {
            int dec = 0;
            long double p = 1.0L;
            while (p > static_cast<long double>(w) && dec < 10) {
              p *= static_cast<long double>(0.1f);
              ++dec;
            }
            d.label_decimals[f] = dec;
          }
          const int dec = d.label_decimals[f];
          for (int b = 1; b < n; ++b) {
            lo[b] = static_cast<float>(b - 1) * w + s;
            hi[b] = lo[b] + w;
            std::string a(BIN_NAME_LEN, ' '), c(BIN_NAME_LEN, ' ');
            // The field width 4-dec and dec decimals come from the formatter's width/decimals
            // convention. For s=-180 and w=10, bin 1 spans -180 to -170.
            r_str(lo[b], a, 4 - dec, dec);
            r_str(hi[b], c, 4 - dec, dec);
            nam[b] = left5(a);
            lab[b] = left5(c);
          }
          // The regular-mode undefined bin gets only the "U" name; its bounds are not set here.
          nam[n] = lab[n] = left5("U");
          break;
        }
        default:
          break;
      }
    }
    have = r.next(rec);
  }
  close_library(r.f);
  // Built-in features.
  for (int f : {1, 2, 66, 67, 68, 69}) {
    for (int b = 1; b <= 21; ++b) d.bin_name[f][b] = d.bin_label[f][b] = left5(std::string(1, restyp_code(b)));
    d.bin_name[f][22] = d.bin_label[f][22] = left5("u");
  }
  // Clamped so that the g class bins plus the "U" bin fit in MAXRNG. ngroup=5 gives bins "1".."5"
  // and "U" as bin 6, with bounds 5–6.
  const int g = std::clamp(ngroup, 0, MAXRNG - 1);
  for (int f : {71, 72}) {
    d.nbins[f] = g + 1;
    for (int b = 1; b <= g; ++b) {
      d.bin_name[f][b] = d.bin_label[f][b] = left5(std::to_string(b));
      d.lower[f][b] = static_cast<float>(b - 1);
      d.upper[f][b] = static_cast<float>(b);
    }
    d.bin_name[f][g + 1] = d.bin_label[f][g + 1] = left5("U");
    d.lower[f][g + 1] = static_cast<float>(g);
    d.upper[f][g + 1] = static_cast<float>(g + 1);
  }
  // One bin per main-chain class letter, with the count capped the same way; each bin is named by
  // its letter.
  const int c = std::min(len_trim(mnch_letters), MAXRNG - 1);
  for (int f : {43, 44}) {
    d.nbins[f] = c + 1;
    for (int b = 1; b <= c; ++b) {
      d.bin_name[f][b] = d.bin_label[f][b] = left5(mnch_letters.substr(static_cast<size_t>(b - 1), 1));
      d.lower[f][b] = static_cast<float>(b - 1);
      d.upper[f][b] = static_cast<float>(b);
    }
    d.bin_name[f][c + 1] = d.bin_label[f][c + 1] = left5("U");
    d.lower[f][c + 1] = static_cast<float>(c);
    d.upper[f][c + 1] = static_cast<float>(c + 1);
  }
  return 0;
}

int table_mode_of(std::string_view atom1, std::string_view atom2) {
  auto both = [&](std::string_view w) {
    return atom1.find(w) != std::string_view::npos && atom2.find(w) != std::string_view::npos;
  };
  // Later tests override earlier ones, so "ALL" beats "MNCH", which beats "SDCH". The match is a
  // substring test on both names.
  int mode = 1;
  if (both("SDCH")) mode = 2;
  if (both("MNCH")) mode = 3;
  if (both("ALL")) mode = 4;
  return mode;
}

int initkdtd(int unit, std::string_view bin_file, std::string_view ini_file, std::string_view atom1,
             std::string_view atom2, int ngroup, std::string_view mnch_letters, FeatureDefinitions& d) {
  // Everything is reset, then names are blank-filled to their fixed widths, so features that no
  // file defines read as blanks, not empty strings.
  d = FeatureDefinitions();
  for (int f = 0; f <= MAXFEAT; ++f) {
    d.name[static_cast<size_t>(f)] = std::string(FEATURE_NAME_LEN, ' ');
    d.bin_name[static_cast<size_t>(f)].fill(std::string(BIN_NAME_LEN, ' '));
    d.bin_label[static_cast<size_t>(f)].fill(std::string(BIN_NAME_LEN, ' '));
  }
  // The ini file is read before the bin file, and either failure ends the preparation before the
  // table mode is set.
  if (rdini(unit, ini_file, d) != 0) return 1;
  if (rdbin(unit, bin_file, d, ngroup, mnch_letters) != 0) return 1;
  d.table_mode = table_mode_of(atom1, atom2);
  wrtmsg(400, "initkdtd", Msg().I(1, d.table_mode));
  return 0;
}

void irddata(std::span<const int> list, int n, FeatureDefinitions& d) {
  d.item_flags.fill(0);
  bool lev[6] = {false, false, false, false, false, false};
  int top5 = 0;
  // n is also bounded by the span's size, so a larger n cannot read past the list.
  for (int i = 0; i < n && i < static_cast<int>(list.size()); ++i) {
    const int f = list[static_cast<size_t>(i)];
    if (f < 1 || f > MAXFEAT) continue;
    for (int k = 1; k <= d.nitems[f]; ++k) {
      const int item = d.items[f][static_cast<size_t>(k)];
      // Marks every data item that any listed feature needs; kdtrsr later passes these flags to
      // getdata.
      if (item >= 1 && item <= MAXDATAITEMS) d.item_flags[static_cast<size_t>(item)] = 1;
    }
    top5 = std::max(top5, d.ini5[f]);
    if (d.level[f] >= 1 && d.level[f] <= 5) lev[d.level[f]] = true;
  }
  constexpr int setting = 1;  // fixed at start-up
  // With setting fixed at 1, fifth_flag is true exactly when no listed feature has a nonzero fifth
  // ini value.
  d.fifth_flag = setting == 3 || (top5 == 0 && setting != 2);
  wrtmsg(401, "irddata", Msg().I(1, setting).L(1, d.fifth_flag));
  int c = 1;
  // The class is raised by combinations of the levels present, and the later assignment wins.
  // Levels {1,2} give 2, {1,2,4} give 3, {5} alone gives 2 and {2,5} gives 3.
  if ((lev[1] && lev[2]) || (lev[1] && lev[4]) || (lev[2] && lev[4]) || lev[3] || lev[5]) c = 2;
  if ((lev[1] && lev[2] && lev[4]) || (lev[3] && lev[4]) || (lev[3] && lev[5]) || (lev[2] && lev[5])) c = 3;
  d.level_class = c;
}

// ---- Table file ------------------------------------------------------------------

namespace {

bool equal_trimmed_record(std::string_view rec, std::string_view want) { return trim(rec) == trim(want); }

// Scans the whole file and recognizes sections by their header text in any order. Cell values need
// KDT TABLE START, and ranges need the dimension list to have come first, because ndim sets their
// record count.
int rdkdt_text(TextReader& r, std::string_view file_name, FeatureTable& t) {
  std::string rec;
  auto fail = [&]() {
    close_library(r.f);
    return unreadable("rdkdt", file_name, r.line);
  };
  bool have = r.next(rec);
  while (have) {
    // FeatureTable starts with dummy true, so a file with no "OUTPUT OF PROGRAM:" line counts as
    // dummy and its cell values are never read.
    if (rec.find("OUTPUT OF PROGRAM:") != std::string::npos) t.dummy = rec.find("FAKE") != std::string::npos;
    if (equal_trimmed_record(rec, "  #  FEATURE NBINS NAME")) {
      t.ndim = 0;
      while (true) {
        if (!r.next(rec)) return fail();
        // The dimension list ends at the first record whose first six columns are blank.
        if (trim(head_of(rec, 6)).empty()) break;
        if (t.ndim + 1 > MFEATCORR) {
          wrtmsg(223, "rdkdt", Msg().I(1, t.ndim + 1).I(2, MFEATCORR).S(1, "MFEATCORR"));
          close_library(r.f);
          return unusable("rdkdt", file_name, r.line, "too many dimensions");
        }
        int fnum = 0, nb = 0;
        std::string nm;
        if (fmt_read_internal(rec, "(6x,2i6,1x,a60)", {It(fnum), It(nb), It(nm, 60)}) != 0) return fail();
        ++t.ndim;
        t.feature[static_cast<size_t>(t.ndim)] = fnum;
        t.nbins[static_cast<size_t>(t.ndim)] = nb;
        // The 60-character field holds an index before the name; the name is taken from character
        // 11 for FEATURE_NAME_LEN characters.
        t.name[static_cast<size_t>(t.ndim)] = fixed_len(nm, 60).substr(10, FEATURE_NAME_LEN);
      }
      have = r.next(rec);
      continue;
    }
    if (equal_trimmed_record(rec, "  # ISTART   IEND  ISTEP  NBINS")) {
      for (int i = 1; i <= t.ndim; ++i) {
        int v[4] = {0, 0, 0, 0};
        // The first of the four integers is the dimension's index and is ignored; the records are
        // taken in dimension order.
        if (!r.next(rec) || read_ints(rec, std::span<int>(v, 4)) != 0) return fail();
        t.start[static_cast<size_t>(i)] = v[1];
        t.end[static_cast<size_t>(i)] = v[2];
        t.step[static_cast<size_t>(i)] = v[3];
      }
      have = r.next(rec);
      continue;
    }
    // Reads five consecutive header records. After this the last one read stays in rec and still
    // goes through the tests below.
    if (rec.find("Number of alignments") != std::string::npos) {
      float check = 0.0f;
      if (fmt_read_internal(rec, "(44x,i10)", {It(t.nalignments)}) != 0) return fail();
      if (!r.next(rec) || fmt_read_internal(rec, "(45x,i10)", {It(t.header2)}) != 0) return fail();
      if (!r.next(rec) || fmt_read_internal(rec, "(45x,i10)", {It(t.header3)}) != 0) return fail();
      if (!r.next(rec) || fmt_read_internal(rec, "(45x,f10.0)", {It(t.total)}) != 0) return fail();
      if (!r.next(rec) || fmt_read_internal(rec, "(45x,f10.0)", {It(check)}) != 0) return fail();
      // The total is compared exactly with its check value; a mismatch gives only message 415, and
      // the table is still used.
      if (t.total != check) wrtmsg(415, "rdkdt", Msg().R(1, t.total).R(2, check));
    }
    if (rec.find("KDT TABLE START:") != std::string::npos) {
      if (fmt_read_internal(rec, "(16x,i9)", {It(t.nelems)}) != 0) return fail();
      if (!t.dummy) {
        // A negative or oversized count is fatal only when values are read; a dummy table just
        // records the count.
        if (t.nelems > MAXELEMS || t.nelems < 0) {
          wrtmsg(223, "rdkdt", Msg().I(1, t.nelems).I(2, MAXELEMS).S(1, "MAXELEMS"));
          close_library(r.f);
          return unusable("rdkdt", file_name, r.line, "too many cells");
        }
        t.values.assign(static_cast<size_t>(t.nelems), 0.0f);
        for (int c = 0; c < t.nelems; ++c) {
          float v = 0.0f;
          // Exactly one real per record; cell c goes to values[c-1].
          if (!r.next(rec) || read_reals(rec, std::span<float>(&v, 1)) != 0) return fail();
          t.values[static_cast<size_t>(c)] = v;
        }
      }
    }
    // The table is a density when the end line contains "PDF".
    if (rec.find("KDT TABLE END:") != std::string::npos) t.density = rec.find("PDF") != std::string::npos;
    have = r.next(rec);
  }
  close_library(r.f);
  return 0;
}

int rdkdt_binary(int unit, std::string_view file_name, FeatureTable& t, LibFile& f) {
  // rec counts unformatted records read and serves as the record number in messages.
  int rec = 0;
  auto fail = [&]() {
    close_library(f);
    return unreadable("rdkdt", file_name, rec);
  };
  // Reads from unit directly; f is used only to close the file on every exit.
  auto get = [&](Items items) {
    ++rec;
    return unf_read(unit, items) == 0;
  };
  bool dummy = true;
  int ndim = 0;
  if (!get({It(dummy)})) return fail();
  t.dummy = dummy;
  if (!get({It(ndim)})) return fail();
  if (ndim < 0) return fail();
  if (ndim > MFEATCORR) {
    wrtmsg(223, "rdkdt", Msg().I(1, ndim).I(2, MFEATCORR).S(1, "MFEATCORR"));
    close_library(f);
    return unusable("rdkdt", file_name, rec, "too many dimensions");
  }
  t.ndim = ndim;
  for (int i = 1; i <= ndim; ++i) {
    int k = 0;
    std::string nm;
    if (!get({It(k), It(t.feature[static_cast<size_t>(i)]), It(t.nbins[static_cast<size_t>(i)]),
              It(nm, FEATURE_NAME_LEN)}))
      return fail();
    t.name[static_cast<size_t>(i)] = nm;
  }
  for (int i = 1; i <= ndim; ++i) {
    int k = 0;
    if (!get({It(k), It(t.start[static_cast<size_t>(i)]), It(t.end[static_cast<size_t>(i)]),
              It(t.step[static_cast<size_t>(i)])}))
      return fail();
  }
  float check = 0.0f;
  if (!get({It(t.nalignments), It(t.header2), It(t.header3), It(t.total), It(check)})) return fail();
  if (t.total != check) wrtmsg(415, "rdkdt", Msg().R(1, t.total).R(2, check));
  if (!get({It(t.nelems)})) return fail();
  if (!t.dummy) {
    if (t.nelems > MAXELEMS || t.nelems < 0) {
      wrtmsg(223, "rdkdt", Msg().I(1, t.nelems).I(2, MAXELEMS).S(1, "MAXELEMS"));
      close_library(f);
      // rec+1 names the values record that was not read.
      return unusable("rdkdt", file_name, rec + 1, "too many cells");
    }
    t.values.assign(static_cast<size_t>(t.nelems), 0.0f);
    if (!get({It(std::span<float>(t.values))})) return fail();
  }
  bool density = false;
  // The density flag is the last record and is read even for dummy tables.
  if (!get({It(density)})) return fail();
  t.density = density;
  close_library(f);
  return 0;
}

}  // namespace

int rdkdt(int unit, std::string_view file_name, std::string_view form, FeatureTable& t) {
  t = FeatureTable();
  std::string word(form);
  to_upper(word);
  // Only "FORMATTED", in any case and with padding ignored, selects text; any other word selects
  // the unformatted sequential form.
  const bool text = trim(word) == "FORMATTED";
  if (text) {
    TextReader r{open_library(unit, file_name)};
    if (!r.f.ok) return unusable("rdkdt", file_name, 0, "missing file");
    return rdkdt_text(r, file_name, t);
  }
  LibFile f;
  f.unit = unit;
  f.name = std::string(trim(file_name));
  // f.ok is true only when openfz returns 0.
  f.ok = openfz(unit, file_name, "OLD", "SEQUENTIAL", "UNFORMATTED", 3, 1, f.compressed) == 0;
  if (!f.ok) return unusable("rdkdt", file_name, 0, "missing file");
  return rdkdt_binary(unit, file_name, t, f);
}

// ---- Preparation -----------------------------------------------------------------

int getind(std::span<const int> find, std::span<const int> list, std::span<int> positions) {
  // For each wanted feature, a linear search returns its first 1-based position. find {3,7} in
  // list {7,3} gives positions {2,1} and returns 2.
  int found = 0;
  for (size_t i = 0; i < find.size(); ++i) {
    int pos = 0;
    for (size_t j = 0; j < list.size(); ++j)
      if (list[j] == find[i]) {
        pos = static_cast<int>(j) + 1;
        break;
      }
    // Stops at the first missing feature; the entries after it keep their old values, so callers
    // must compare the count with find.size().
    if (pos == 0) {
      if (!list.empty()) positions[i] = static_cast<int>(list.size());
      wrtmsg(411, "getind", Msg().I(1, find[i]));
      return found;
    }
    positions[i] = pos;
    ++found;
  }
  return found;
}

// Column-major: the first dimension varies fastest, and each stride is the product of the stored
// bin counts of the dimensions before it. Stored bins {3,4,5} give strides 1, 3, 12 and 60 cells.
void table_strides(std::span<const int> stored_bins_by_position, std::span<const int> positions, int ndim,
                   std::span<int> strides, int& ncells) {
  if (ndim < 1) {
    ncells = 0;
    return;
  }
  // Callers must pass ndim of at least 1 and positions within stored_bins_by_position; this
  // routine does not check either.
  strides[0] = 1;
  for (int i = 2; i <= ndim; ++i)
    strides[static_cast<size_t>(i - 1)] =
        strides[static_cast<size_t>(i - 2)] *
        stored_bins_by_position[static_cast<size_t>(positions[static_cast<size_t>(i - 2)] - 1)];
  ncells = strides[static_cast<size_t>(ndim - 1)] *
           stored_bins_by_position[static_cast<size_t>(positions[static_cast<size_t>(ndim - 1)] - 1)];
}

// Bins are looked up by position while starts, steps and strides go by dimension. Bins (2,3,1)
// with starts 1, steps 1 and strides 1, 3, 12 give 1+1+6+0 = 8.
int table_cell_index(std::span<const int> bins_by_position, std::span<const int> strides, int ndim,
                     std::span<const int> positions, std::span<const int> starts, std::span<const int> steps) {
  int c = 1;
  for (int i = 0; i < ndim; ++i) {
    const size_t u = static_cast<size_t>(i);
    const int b = bins_by_position[static_cast<size_t>(positions[u] - 1)];
    c += ((b - starts[u]) / steps[u]) * strides[u];
  }
  return c;
}

int initialize(FeatureTable& t, const FeatureDefinitions& d, PreparedTable& p) {
  const int n = t.ndim;
  // A count mismatch only gives a message; the dimensions are matched through getind below.
  if (p.nfeat != n) wrtmsg(403, "ichkkdt", Msg().I(1, p.nfeat).I(2, n));
  if (p.nfeat > MFEATCORR) {
    wrtmsg(223, "ichkkdt", Msg().I(1, p.nfeat).I(2, MFEATCORR).S(1, "MFEATCORR"));
    return 1;
  }
  if (n < 1) return 1;
  const std::span<const int> list(p.features.data() + 1, static_cast<size_t>(p.nfeat));
  const std::span<const int> find(t.feature.data() + 1, static_cast<size_t>(n));
  // positions[i] is where table dimension i sits in p.features; any dimension not found makes the
  // table unusable.
  if (getind(find, list, std::span<int>(p.positions.data() + 1, static_cast<size_t>(n))) < n) return 1;
  for (int i = 1; i <= n; ++i) {
    const int f = t.feature[static_cast<size_t>(i)];
    const int nb = f >= 1 && f <= MAXFEAT ? d.nbins[f] : 0;
    // A bin count unlike the definitions gives message 223 but does not fail here; the cell-count
    // check below still applies.
    if (nb != t.nbins[static_cast<size_t>(i)])
      wrtmsg(223, "ichkkdt", Msg().I(1, nb).I(2, t.nbins[static_cast<size_t>(i)]).I(3, i)
                                 .I(4, p.positions[static_cast<size_t>(i)]).I(5, f));
  }
  for (int i = 1; i <= n; ++i) {
    const size_t u = static_cast<size_t>(i);
    // Unset (below 1) table ranges default to start 1, end nbins and step 1.
    if (t.start[u] < 1) t.start[u] = 1;
    if (t.end[u] < 1) t.end[u] = t.nbins[u];
    if (t.step[u] < 1) t.step[u] = 1;
  }
  for (int i = 1; i <= n; ++i) {
    const size_t u = static_cast<size_t>(i), q = static_cast<size_t>(p.positions[u]);
    // A used value below 1 is relative to the table: used_start -2 with start 1 gives 3, and
    // used_end -1 gives end-1.
    if (p.used_start[q] < 1) p.used_start[q] = std::abs(p.used_start[q]) + t.start[u];
    if (p.used_end[q] < 1) p.used_end[q] = t.end[u] - std::abs(p.used_end[q]);
    if (p.used_step[q] < 1) p.used_step[q] = t.step[u];
    // The used step must be a multiple of the table step, and the used start must lie on the
    // table's grid and not before its start; otherwise the table value replaces it.
    if (p.used_step[q] % t.step[u] != 0) {
      wrtmsg(405, "initialize", Msg().R(1, static_cast<float>(p.used_step[q])).R(2, static_cast<float>(t.step[u]))
                                    .I(1, i));
      p.used_step[q] = t.step[u];
    }
    if ((p.used_start[q] - t.start[u]) % t.step[u] != 0) {
      wrtmsg(406, "initialize", Msg().R(1, static_cast<float>(p.used_start[q])).R(2, static_cast<float>(t.start[u]))
                                    .I(1, i));
      p.used_start[q] = t.start[u];
    }
    if (p.used_start[q] - t.start[u] < 0) {
      wrtmsg(406, "initialize", Msg().R(1, static_cast<float>(p.used_start[q])).R(2, static_cast<float>(t.start[u]))
                                    .I(1, i));
      p.used_start[q] = t.start[u];
    }
    // The used end is clipped to the table end.
    if (p.used_end[q] > t.end[u]) {
      wrtmsg(408, "initialize", Msg().R(1, static_cast<float>(p.used_end[q])).R(2, static_cast<float>(t.end[u]))
                                    .I(1, i));
      p.used_end[q] = t.end[u];
    }
  }
  // An empty used range only gives message 409.
  for (int q = 1; q <= p.nfeat; ++q)
    if (p.used_end[static_cast<size_t>(q)] < p.used_start[static_cast<size_t>(q)])
      wrtmsg(409, "initialize", Msg().I(1, q));
  std::array<int, MFEATCORR> stored{};
  for (int i = 1; i <= n; ++i) {
    const size_t u = static_cast<size_t>(i), q = static_cast<size_t>(p.positions[u]);
    // Stored bins count the grid points: start 1, end 10 and step 3 give 4 (1, 4, 7, 10). stored
    // is indexed by position-1 to match table_strides.
    p.stored_bins[q] = (t.end[u] - t.start[u]) / t.step[u] + 1;
    p.used_bins[q] = (p.used_end[q] - p.used_start[q]) / p.used_step[q] + 1;
    stored[q - 1] = p.stored_bins[q];
  }
  int ncells = 0;
  table_strides(std::span<const int>(stored.data(), static_cast<size_t>(p.nfeat)),
                std::span<const int>(p.positions.data() + 1, static_cast<size_t>(n)), n,
                std::span<int>(p.strides.data() + 1, static_cast<size_t>(n)), ncells);
  // The table is indexable only if its computed cell count equals the element count it declares.
  if (ncells != t.nelems) {
    wrtmsg(410, "initialize", Msg().I(1, ncells).I(2, t.nelems));
    return 1;
  }
  p.ncells = ncells;
  return 0;
}

// Lexicographic order: the rightmost entry that can grow is raised and the entries after it follow
// consecutively. With k=2 and n=4, {1,4} becomes {2,3}; after {3,4} it returns true.
bool next_combination(std::span<int> comb, int k, int n, bool first) {
  if (first) {
    for (int i = 0; i < k; ++i) comb[static_cast<size_t>(i)] = i + 1;
    return true;
  }
  for (int i = k - 1; i >= 0; --i) {
    const size_t u = static_cast<size_t>(i);
    if (comb[u] < n - (k - 1 - i)) {
      ++comb[u];
      for (int j = i + 1; j < k; ++j) comb[static_cast<size_t>(j)] = comb[static_cast<size_t>(j - 1)] + 1;
      return false;
    }
  }
  return true;
}

void saturation_fraction(float x, int c, float r, float& fraction, float& remainder) {
  if (x > 1e-10f) {
    // With x=1, c=2 and r=2, fraction = 1/(1+1) = 0.5 and remainder = 0.5; x at or below 1e-10
    // avoids dividing by zero.
    fraction = 1.0f / (1.0f + r / (x * static_cast<float>(c)));
    remainder = 1.0f - fraction;
  } else {
    fraction = 0.0f;
    remainder = 1.0f;
  }
}

bool feature_refused(int f) {
  switch (f) {
    case 16: case 17: case 24: case 39: case 40: case 48: case 51: case 52: case 68: case 69: case 72:  // pairs
    case 11: case 12: case 25: case 36: case 37: case 49: case 50:                                     // not computed
    case 45: case 46: case 73: case 74: case 13: case 31: case 32: case 33: case 34:
      return true;
    default:
      // Any number outside 1..76 is refused too, including the valid feature numbers 77 and 78.
      return f < 1 || f > 76;
  }
}

bool precalc_kind_refused(int k) { return k == 6 || k == 10 || k == 13 || k == 28; }

int initusekdt(int unit, std::string_view table_file, std::string_view bin_file, std::string_view ini_file,
               std::string_view atom1, std::string_view atom2, int group) {
  FeatureDefinitions& d = feature_table_definitions();
  FeatureTable& t = feature_table;
  PreparedTable& p = prepared_table;
  // The prepared table is reset first, so nothing from an earlier preparation is carried over.
  p = PreparedTable();
  p.residue_group = group;
  const ResidueGroupLibrary& G = residue_group_library;
  // ngroup is the group's line count in the residue group library, or 0 when group is out of
  // range.
  const int ngroup = group >= 1 && group <= G.nlines.extent() ? G.nlines(group) : 0;
  const std::string_view letters(mainchain_class_maps.letters);
  const size_t nletters = static_cast<size_t>(std::clamp(mainchain_class_maps.nclass, 0, CLASS_LETTERS_LEN));
  // Only the first nclass letters, clamped to the buffer length, are passed as main-chain classes.
  if (initkdtd(unit, bin_file, ini_file, atom1, atom2, ngroup, letters.substr(0, std::min(nletters, letters.size())), d) != 0)
    return 1;
  // This path always reads the text form of the table.
  if (rdkdt(unit, table_file, "FORMATTED", t) != 0) return 1;
  // Dummy tables get zero cells of the declared count, so index arithmetic still has storage.
  if (t.dummy) t.values.assign(static_cast<size_t>(std::max(t.nelems, 0)), 0.0f);
  p.ncells = t.nelems;
  p.nfeat = t.ndim;
  // Used ranges start as the table's own; initialize then applies defaults, relative values and
  // clipping.
  for (int i = 1; i <= t.ndim; ++i) {
    const size_t u = static_cast<size_t>(i);
    p.features[u] = t.feature[u];
    p.used_start[u] = t.start[u];
    p.used_end[u] = t.end[u];
    p.used_step[u] = t.step[u];
  }
  if (initialize(t, d, p) != 0) return unusable("initialize", table_file, 0, "table unlike its definitions");
  // The last dimension is the dependent feature whose distribution the table gives; the rest are
  // independent.
  p.ndep_bins = p.used_bins[static_cast<size_t>(p.nfeat)];
  p.nindep = p.nfeat - 1;
  const int last = p.stored_bins[static_cast<size_t>(p.nfeat)];
  if (last > MRNGCORR) {
    wrtmsg(223, "initusekdt", Msg().I(1, last).I(2, MRNGCORR).S(1, "MRNGCORR"));
    return unusable("initusekdt", table_file, 0, "too many bins of the last feature");
  }
  // Features and precalculation kinds nothing computes for a template row.
  for (int i = 1; i <= p.nfeat; ++i) {
    const int f = p.features[static_cast<size_t>(i)];
    if (f < 1 || f > MAXFEAT) {
      wrtmsg(407, "initusekdt", Msg().I(1, f).S(1, "feature number"));
      return unusable("initusekdt", table_file, 0, "feature not usable");
    }
    // The refusal list applies only to independent dimensions, while the precalculation-kind test
    // applies to every dimension.
    if (i < p.nfeat && feature_refused(f)) {
      wrtmsg(407, "initusekdt", Msg().I(1, f).S(1, "no classifier for a template row"));
      return unusable("initusekdt", table_file, 0, "feature not usable");
    }
    const int k = d.precalc_kind[f];
    if (precalc_kind_refused(k)) {
      wrtmsg(407, "initusekdt", Msg().I(1, f).S(1, "precalculation kind " + std::to_string(k)));
      return unusable("initusekdt", table_file, 0, "feature not usable");
    }
  }
  irddata(std::span<const int>(p.features.data() + 1, static_cast<size_t>(p.nfeat)), p.nfeat, d);
  return 0;
}

int kdtrsr(int unit, int type, int n, std::string_view atom1, std::string_view atom2, int group,
           const GetdataSettings& s, int& naln) {
  PreparedTable& p = prepared_table;
  // Cleared first, so every early return leaves the table marked not ready.
  p.ready = false;
  use_structure_data(0);
  AlignedStructures& S = aligned_structures;
  // The model becomes entry n.
  if (n >= 1 && n <= S.natmn.extent()) {
    const ModelResidues& R = model_residues;
    const ModelAtoms& M = model_atoms;
    for (int k = 1; k <= N_DATA_KINDS; ++k) getdata_memorise(k, n, false);
    const int nres = std::min(R.nres, S.iatmr1n.extent(1));
    for (int i = 1; i <= nres; ++i) {
      S.iatmr1n(i, n) = R.iatmr1(i);
      S.resnumn(i, n) = R.resnum(i);
    }
    const int natm = std::min(M.natm, S.atmnamn.extent(1));
    for (int i = 1; i <= natm; ++i) {
      S.atmnamn(i, n) = M.atmnam(i);
      S.elementn(i, n) = M.element(i);
    }
    S.natmn(n) = natm;
  }
  if (type < 1 || type > kdt_file_list.nentries) {
    wrtmsg(235, "kdtrsr", Msg().I(1, type));
    return 1;
  }
  // Row type of the feature-table list gives the table file in column 1 and the bin file in column
  // 2.
  const std::string table_file(trim(kdt_file_list.names(1, type)));
  const std::string bin_file(trim(kdt_file_list.names(2, type)));
  if (initusekdt(unit, table_file, bin_file, library_list::KDT_INI, atom1, atom2, group) != 0) {
    feature_table = FeatureTable();
    return 1;
  }
  const FeatureDefinitions& d = feature_table_definitions();
  p.nindep = p.nfeat - 1;
  const int ndihc = residue_dihedral_library.nclass_max, nmnch = mainchain_class_maps.nclass;
  check_restraint_ranges(type, d.level_class, n, p.ndep_bins, ndihc, nmnch, MRNGCORR, "kdtrsr");
  // Unsuitable when: a level class of 2 or more has no templates; types 1–8 have more dependent
  // bins than dihedral classes plus one; or type 9 has dependent bins unlike the main-chain class
  // count.
  const bool unsuitable = (d.level_class >= 2 && n == 1) || (type <= 8 && p.ndep_bins > ndihc + 1) ||
                          (type == 9 && (p.ndep_bins != nmnch || p.ndep_bins > MRNGCORR));
  if (unsuitable) {
    feature_table = FeatureTable();
    return unusable("kdtrsr", table_file, 0, "table does not suit the restraint type");
  }
  p.restraint_type = type;
  if (n >= 2) {
    // getdata takes a 0-based copy of the item flags that irddata derived.
    std::vector<int> kinds(MAXDATAITEMS, 0);
    for (int i = 1; i <= MAXDATAITEMS; ++i) kinds[static_cast<size_t>(i - 1)] = d.item_flags[static_cast<size_t>(i)];
    int total = 0;
    // Only the n-1 templates are read and precalculated; the model in slot n is not.
    getdata(kinds, n - 1, naln, s, total);
    precalc(n - 1, n, atom1, atom2);
    // Identity classes with the bins of the identity feature, when the table has one.
    for (int i = 1; i <= p.nfeat; ++i)
      if (p.features[static_cast<size_t>(i)] == 15) {
        sequence_identity_classes(n, 15);
        break;
      }
  }
  p.ready = true;
  return 0;
}

}  // namespace trv
