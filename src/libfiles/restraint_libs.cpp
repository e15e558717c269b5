/*
 * Readers for five small libraries, each kept in one of the globals below: a list of paired file
 * names, feature-constraint counts and names, atom equivalences between types, numeric parameter
 * sets, and text groups of residues. Each reader reads its records in order, reports a limit
 * passed with message 223 and keeps what fits. rdkdtfil, rdfeats, rdamod and rdresgrp zero their
 * counts before opening the file, so a file that cannot be opened leaves them 0. rdatmeqv
 * allocates only at the end, in store.
 */
#include "libfiles/restraint_libs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/scalars.h"
#include "libfiles/lib_io.h"
#include "shell/alloc.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

KdtFileList kdt_file_list;
FeatureLibrary feature_library;
AtomEquivalenceLibrary atom_equivalence_library;
NumericParameterSets numeric_parameter_sets;
ResidueGroupLibrary residue_group_library;

namespace {

std::string cut(const std::string& rec, size_t n) { return rec.size() > n ? rec.substr(0, n) : rec; }

}  // namespace

// A relative name is read relative to the list file's directory: list "lib/kdt.lst" and word
// "a.kdt" give "lib/a.kdt". Empty words, "-", absolute paths, names starting "$" and lists without
// "/" leave the word unchanged.
std::string list_relative(const std::string& word, std::string_view list_name) {
  if (word.empty() || word == "-" || word[0] == '/' || word[0] == '$') return word;
  const std::string list(trim(list_name));
  const size_t slash = list.rfind('/');
  if (slash == std::string::npos) return word;
  return list.substr(0, slash + 1) + word;
}

void rdkdtfil(int unit, std::string_view file_name, KdtFileList& list, int max_kdtfiles) {
  max_kdtfiles = std::max(max_kdtfiles, 1);
  set_text_length(list.names, KDT_NAME_LEN);
  realloc2(list.names, 1, 2, 1, max_kdtfiles, 0, "rdkdtfil", "kdtfil");
  list.nentries = 0;
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  std::vector<std::string> words(4);
  while (read_line(f, rec)) {
    rec = cut(rec, 4096);
    if (!rec.empty() && rec[0] == '#') continue;
    // Every line not starting "#" is an entry, blank lines included; its third and fourth words
    // are its two names, stored blank when missing.
    const int k = list.nentries + 1;
    if (k > max_kdtfiles) {
      wrtmsg(223, "rdkdtfil", Msg().I(1, k).I(2, max_kdtfiles).S(1, "MAX_KDTFILES"));
      break;
    }
    // Cleared on each line so that a short line does not keep names from the previous one.
    std::fill(words.begin(), words.end(), std::string());
    const int nw = split_words(rec, std::span<std::string>(words), KDT_NAME_LEN);
    list.names(1, k) = fixed_len(nw >= 3 ? list_relative(words[2], file_name) : std::string(), KDT_NAME_LEN);
    list.names(2, k) = fixed_len(nw >= 4 ? list_relative(words[3], file_name) : std::string(), KDT_NAME_LEN);
    list.nentries = k;
  }
  close_library(f);
}

void rdfeats(int unit, std::string_view file_name, FeatureLibrary& lib, int mmthcns, int mfeats, int mphycns) {
  mphycns = std::max(mphycns, 1);
  set_text_length(lib.phycns_names, PHYCNS_NAME_LEN);
  realloc1(lib.phycns_names, 1, mphycns, 0, "rdfeats", "phycns");
  lib.nmthcns = lib.nfeats = lib.nphycns = 0;
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  auto early_end = [&]() {
    wrtmsg(261, "rdfeats", Msg().S(1, f.name));
    close_library(f);
  };
  // Three count lines come first, in the order of limits; each is cut to its limit and then raised
  // to 0.
  int counts[3] = {0, 0, 0};
  const int limits[3] = {mmthcns, mfeats, mphycns};
  const std::string_view names[3] = {"MMTHCNS", "MFEATS", "MPHYCNS"};
  for (int i = 0; i < 3; ++i) {
    if (!read_line(f, rec) || free_read_internal(rec, {It(counts[i])}) != 0) return early_end();
    if (counts[i] > limits[i]) {
      wrtmsg(223, "rdfeats", Msg().I(1, counts[i]).I(2, limits[i]).S(1, names[i]));
      counts[i] = limits[i];
    }
    counts[i] = std::max(counts[i], 0);
  }
  // The counts are set before the names are read, so a short file leaves nphycns above the number
  // of names read.
  lib.nmthcns = counts[0];
  lib.nfeats = counts[1];
  lib.nphycns = counts[2];
  if (!read_line(f, rec)) return early_end();  // heading
  std::string name;
  for (int g = 1; g <= lib.nphycns; ++g) {
    if (!read_line(f, rec)) return early_end();
    // Only these names are kept, each taken from column 6 on; the other two counts are only
    // recorded.
    fmt_read_internal(rec, "(5x,a)", {It(name, PHYCNS_NAME_LEN)});
    lib.phycns_names(g) = name;
  }
  close_library(f);
}

void rdatmeqv(int unit, std::string_view file_name, int ntypes, int natoms, AtomEquivalenceLibrary& lib) {
  ntypes = std::max(ntypes, 1);
  natoms = std::max(natoms, 1);
  // The pairs are read first and stored with room for the longest list, not
  // for `natoms` names each (most pairs have a few).
  struct Pair {
    int a, b;
    std::vector<std::string> na, nb;  // the names kept
  };
  // longest starts at 1, so store allocates at least one name slot even when the file cannot be
  // opened.
  std::vector<Pair> pairs;
  int longest = 1;
  auto store = [&]() {
    set_text_length(lib.eqv_atoms, 4);
    realloc2(lib.neqv, 1, ntypes, 1, ntypes, 0, "rdatmeqv", "neqvatm");
    realloc3(lib.eqv_atoms, 1, longest, 1, ntypes, 1, ntypes, 0, "rdatmeqv", "eqvatm");
    // Both orders are filled: eqv_atoms(k,a,b) holds the first list's names and eqv_atoms(k,b,a)
    // the second's, and neqv is symmetric.
    for (const Pair& p : pairs) {
      const int kept = static_cast<int>(p.na.size());
      for (int k = 1; k <= kept; ++k) {
        lib.eqv_atoms(k, p.a, p.b) = p.na[static_cast<size_t>(k - 1)];
        lib.eqv_atoms(k, p.b, p.a) = p.nb[static_cast<size_t>(k - 1)];
      }
      lib.neqv(p.a, p.b) = kept;
      lib.neqv(p.b, p.a) = kept;
    }
  };
  LibFile f = open_library(unit, file_name);
  if (!f.ok) {
    store();
    return;
  }
  std::string rec;
  std::vector<std::string> na, nb;
  // One group of lines per type pair in order (1,2), (1,3), …, (2,3), …: a count line and two name
  // lines, so 3 types take 9 lines. Any early end still stores the pairs read so far.
  for (int a = 1; a < ntypes; ++a) {
    for (int b = a + 1; b <= ntypes; ++b) {
      int n = 0;
      if (!read_line(f, rec) || fmt_read_internal(rec, "(4x,1x,4x,1x,i4)", {It(n)}) > 0) {
        wrtmsg(261, "rdatmeqv", Msg().S(1, f.name));
        close_library(f);
        store();
        return;
      }
      n = std::clamp(n, 0, 999);
      na.assign(static_cast<size_t>(n), std::string(4, ' '));
      nb = na;
      for (std::vector<std::string>* names : {&na, &nb}) {
        if (!read_line(f, rec)) {
          wrtmsg(261, "rdatmeqv", Msg().S(1, f.name));
          close_library(f);
          store();
          return;
        }
        // Names are 4 characters from column 3, one blank apart; a name line is consumed even when
        // n is 0.
        if (n > 0) fmt_read_internal(rec, "(2x,999(a4,1x))", {It(std::span<std::string>(*names), 4)});
      }
      Pair p{a, b, {}, {}};
      // A position where either name is "-" is dropped, and at most natoms positions are kept per
      // pair.
      for (int k = 0; k < n && static_cast<int>(p.na.size()) < natoms; ++k) {
        const size_t i = static_cast<size_t>(k);
        if (trim(na[i]) == "-" || trim(nb[i]) == "-") continue;
        p.na.push_back(na[i]);
        p.nb.push_back(nb[i]);
      }
      longest = std::max(longest, static_cast<int>(p.na.size()));
      pairs.push_back(std::move(p));
    }
  }
  close_library(f);
  store();
}

void rdamod(int unit, std::string_view file_name, NumericParameterSets& sets, int maxna, int maxnx, int maxamod) {
  maxna = std::max(maxna, 1);
  maxamod = std::max(maxamod, 1);
  realloc1(sets.nvars, 1, maxamod, 0, "rdamod", "nxamod");
  realloc1(sets.ncoef, 1, maxamod, 0, "rdamod", "naamod");
  realloc2(sets.coef, 1, maxna, 1, maxamod, 0, "rdamod", "amod");
  sets.nsets = 0;
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  std::vector<float> v(100);
  while (read_line(f, rec)) {
    rec = cut(rec, 1024);
    if (!rec.empty() && rec[0] == '#') continue;
    int count = 0;
    std::fill(v.begin(), v.end(), 0.0f);
    parse_reals(rec, std::span<float>(v), count);
    // A line gives nx, na and then na coefficients, with coef(i,k) taken from number i+2: "2 3 0.5
    // 1.0 1.5" is 2 variables and coefficients 0.5, 1.0, 1.5. A mismatch is reported but the set
    // is kept, so a blank line becomes an empty set with message 259.
    const int nx = count >= 1 ? nearest_int(v[0]) : 0;
    const int na = count >= 2 ? nearest_int(v[1]) : 0;
    if (count - 2 != na) wrtmsg(259, "rdamod", Msg().S(1, trim(rec)));
    const int k = sets.nsets + 1;
    if (k > maxamod) {
      wrtmsg(223, "rdamod", Msg().I(1, k).I(2, maxamod).S(1, "MAXAMOD"));
      break;
    }
    if (nx > maxnx) wrtmsg(223, "rdamod", Msg().I(1, nx).I(2, maxnx).S(1, "MAXNX"));
    if (na > maxna) wrtmsg(223, "rdamod", Msg().I(1, na).I(2, maxna).S(1, "MAXNA"));
    sets.nvars(k) = std::min(nx, maxnx);
    sets.ncoef(k) = std::min(na, maxna);
    // Only the numbers present are stored, so ncoef can exceed the coefficients the line gave.
    for (int i = 1; i <= std::min({na, maxna, count - 2}); ++i) sets.coef(i, k) = v[static_cast<size_t>(i + 1)];
    sets.nsets = k;
  }
  close_library(f);
}

void rdresgrp(int unit, std::string_view file_name, ResidueGroupLibrary& lib, int mresgrp, int mrescls) {
  mresgrp = std::max(mresgrp, 1);
  mrescls = std::max(mrescls, 1);
  set_text_length(lib.lines, RESGRP_LINE_LEN);
  realloc1(lib.nlines, 1, mresgrp, 0, "rdresgrp", "nresgrp");
  realloc2(lib.lines, 1, mrescls, 1, mresgrp, 0, "rdresgrp", "resgrp");
  lib.ngroups = 0;
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  bool inside = false, storing = false, overflow_reported = false;
  int seen = 0, nline = 0;
  while (read_line(f, rec)) {
    rec = cut(rec, 256);
    if (!inside) {
      // Markers are matched at the start of a line; text outside groups is ignored, and a
      // BEGIN_GROUP inside a group is stored as a line.
      if (rec.compare(0, 11, "BEGIN_GROUP") != 0) continue;
      inside = true;
      ++seen;
      // Groups past mresgrp are each reported and read through without being stored, so ngroups
      // stays at the limit.
      storing = seen <= mresgrp;
      if (!storing) wrtmsg(223, "rdresgrp", Msg().I(1, seen).I(2, mresgrp).S(1, "MRESGRP"));
      if (storing) lib.ngroups = seen;
      nline = 0;
      overflow_reported = false;
      continue;
    }
    if (rec.compare(0, 9, "END_GROUP") == 0) {
      inside = false;
      continue;
    }
    if (!storing) continue;
    ++nline;
    // Lines past mrescls are reported once per group and dropped.
    if (nline > mrescls) {
      if (!overflow_reported) wrtmsg(223, "rdresgrp", Msg().I(1, nline).I(2, mrescls).S(1, "MRESCLS"));
      overflow_reported = true;
      continue;
    }
    lib.lines(nline, seen) = fixed_len(rec, RESGRP_LINE_LEN);
    lib.nlines(seen) = nline;
  }
  close_library(f);
  wrtmsg(266, "rdresgrp", Msg().I(1, lib.ngroups));
}

}  // namespace trv
