/*
 * Reads the main-chain class library files into tables the caller passes: a class letter per
 * phi/psi grid cell for each residue type, per-class means, deviations and correlations for each
 * residue type, and prior class weights keyed by one, two or three residue types. Each reader
 * first sizes its target as 1-based arrays with default values and only then opens the file, so a
 * file that cannot be opened leaves just those defaults. A block or line whose residue type is
 * unknown or past the table is still read, to stay in step with the file, and then dropped. The
 * three weight readers share one line parser.
 */
#include "libfiles/mainchain.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "data/scalars.h"
#include "libfiles/lib_io.h"
#include "libfiles/resdih.h"
#include "shell/alloc.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

MainchainClassMaps mainchain_class_maps;
MainchainClassLibrary mainchain_class_library;
MainchainClassWeights mainchain_class_weights;

void rdcorvel(int unit, std::string_view file_name, MainchainClassMaps& m, int nslots) {
  // At least one slot, so the map array is never empty; blocks whose type lies past nslots are
  // read but not stored.
  nslots = std::max(nslots, 1);
  // The fill of 0 leaves every cell that no block covers in class 0.
  realloc3(m.maps, 1, MNCH_GRID, 1, MNCH_GRID, 1, nslots, 0, "rdcorvel", "mnchmap");
  // Reset before the open, so a file that cannot be opened leaves no letters and zero classes.
  m.letters.assign(CLASS_LETTERS_LEN, ' ');
  m.nclass = 0;
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  // The first line, padded or cut to 64 characters, is the letter string; nclass is its length
  // without trailing blanks, so "ABCDEF" gives 6.
  if (read_line(f, rec)) m.letters = fixed_len(rec, CLASS_LETTERS_LEN);
  m.nclass = len_trim(m.letters);
  wrtmsg(274, "rdcorvel", Msg().S(1, trim(m.letters)));

  // The class of each character: its first place among the class letters
  // (1-based), 0 when it is none of them.
  std::array<int, 256> class_of{};
  // Walking backwards lets the first place of a repeated letter win: in "ABA", 'A' gets 1, not 3.
  // The padding blanks get a number too (7 after "ABCDEF"), and that number is past nclass.
  for (size_t i = m.letters.size(); i-- > 0;) class_of[static_cast<unsigned char>(m.letters[i])] = static_cast<int>(i) + 1;
  int nblocks = 0;
  bool ended = false;
  while (!ended && read_line(f, rec)) {
    const std::string head = head_of(rec, 20);
    // Any line that does not open a block is passed over, including lines between blocks.
    if (head.compare(0, 7, "RESIDUE") != 0) continue;
    ++nblocks;
    const std::string name = head.substr(8, 12);
    int it = restyp_from_alt_name(name);
    if (it == 0) wrtmsg(255, "rdcorvel", Msg().S(1, trim(name.substr(0, 3))));
    // Type 0 keeps the 36 rows of this block being read, so the next header is found in its place,
    // but nothing is stored.
    if (it > nslots) it = 0;
    // The line after the header is skipped; a file that ends there is reported below as ending
    // inside a block.
    if (!read_line(f, rec)) {
      ended = true;
      break;
    }
    for (int r = 1; r <= MNCH_GRID; ++r) {
      if (!read_line(f, rec)) {
        ended = true;
        break;
      }
      const std::string row = head_of(rec, 2 + MNCH_GRID);
      for (int c = 1; c <= MNCH_GRID; ++c) {
        // The letter of column c is at index c + 1: c = 1 reads the third character, c = 36 the
        // 38th.
        const char letter = row[static_cast<size_t>(c + 1)];
        const int k = class_of[static_cast<unsigned char>(letter)];
        // A letter outside the first nclass places is reported but still stored, as 0 or as its
        // place past nclass.
        if (k < 1 || k > m.nclass) wrtmsg(271, "rdrrwgh", Msg().S(1, std::string_view(&letter, 1)));
        if (it > 0) m.maps(c, r, it) = k;
      }
    }
  }
  // A file that ends inside a map block.
  if (ended) wrtmsg(261, "rdcorvel", Msg().S(1, f.name));
  close_library(f);
  // Every header is counted, including those whose type was unknown or out of range.
  m.nblocks = nblocks;
  // Twenty blocks are expected; any other count is reported, and the maps read are kept.
  if (nblocks != 20) wrtmsg(272, "rdrrwgh");
}

void rdclass(int unit, std::string_view file_name, MainchainClassLibrary& lib, int& nclass, int maxmnch, int mrestyp,
             int radians) {
  maxmnch = std::max(maxmnch, 1);
  mrestyp = std::max(mrestyp, 1);
  realloc3(lib.mean, 1, 2, 1, maxmnch, 1, mrestyp, 0, "rdclass", "avmnch");
  realloc3(lib.sd, 1, 2, 1, maxmnch, 1, mrestyp, 0, "rdclass", "sdmnch");
  realloc2(lib.corr, 1, maxmnch, 1, mrestyp, 0, "rdclass", "crmnch");
  // -999 marks class and type slots the file does not supply; corr keeps the fill of 0 from its
  // allocation.
  std::fill(lib.mean.data.begin(), lib.mean.data.end(), -999.0f);
  std::fill(lib.sd.data.begin(), lib.sd.data.end(), -999.0f);

  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  if (!skip_to_start(f, rec)) {
    wrtmsg(258, "rdclass", Msg().S(1, f.name));
    close_library(f);
    return;
  }
  int nblocks = 0, n = 0;
  // The first line after the start marker gives the block count and the class count.
  if (!read_line(f, rec) || free_read_internal(rec, {It(nblocks), It(n)}) != 0) {
    wrtmsg(261, "rdclass", Msg().S(1, f.name));
    close_library(f);
    return;
  }
  // nclass gets the file's count as read, even if it is negative or above maxmnch; n is clamped at
  // 0 only to size the lists.
  nclass = n;
  n = std::max(n, 0);
  if (nblocks > mrestyp) wrtmsg(223, "rdclass", Msg().I(1, nblocks).I(2, mrestyp).S(1, "MRESTYP"));
  if (n > maxmnch) wrtmsg(223, "rdclass", Msg().I(1, n).I(2, maxmnch).S(1, "MAXMNCH"));
  // All n values of each list are read, but only the first nc are stored: with n = 8 and maxmnch =
  // 6, classes 7 and 8 are dropped.
  const int nc = std::min(n, maxmnch);
  std::vector<float> list[5];
  bool ended = false;
  for (int b = 1; b <= nblocks && !ended; ++b) {
    if (!read_line(f, rec)) {
      ended = true;
      break;
    }
    const std::string name = head_of(rec, 3);
    int it = restyp_from_alt_name(name);
    if (it == 0) wrtmsg(255, "rdclass", Msg().S(1, trim(name)));
    if (it > mrestyp) it = 0;
    for (auto& l : list) {
      l.assign(static_cast<size_t>(n), 0.0f);
      // A negative status ends the reading at the file's end; a block cut short is not stored.
      const int st = free_read(unit, {It(std::span<float>(l))});
      if (st < 0) ended = true;  // the file ends inside the block
      if (ended) break;
    }
    // A block of unknown type has been fully read by now, so skipping it keeps the next block's
    // name line in place.
    if (ended || it == 0) continue;
    for (int k = 1; k <= nc; ++k) {
      const size_t i = static_cast<size_t>(k - 1);
      float v[4] = {list[0][i], list[1][i], list[2][i], list[3][i]};
      // With radians 0 the file is in degrees: all four values, the deviations too, are converted,
      // and only then is the correlation checked.
      if (radians == 0) {
        for (float& x : v) x = deg_to_rad_wrapped(x);
        const float c = list[4][i];
        // The negated test also catches a NaN; a correlation outside (-1, 1) is still stored.
        if (!(c > -1.0f && c < 1.0f)) wrtmsg(256, "rdclass", Msg().I(1, k).I(2, it).R(1, c));
      }
      lib.mean(1, k, it) = v[0];
      lib.mean(2, k, it) = v[1];
      lib.sd(1, k, it) = v[2];
      lib.sd(2, k, it) = v[3];
      lib.corr(k, it) = list[4][i];
    }
  }
  if (ended) wrtmsg(261, "rdclass", Msg().S(1, f.name));
  close_library(f);
  wrtmsg(257, "rdclass", Msg().I(1, nclass));
}

namespace {

// The common reader of the weight files: k residue names and n weights a line,
// stored at w[(class - 1) + maxmnch * ((t1 - 1) + ntypes * ((t2 - 1) + ...))].
void read_weights(int unit, std::string_view file_name, int k, std::span<float> w, int maxmnch, int ntypes, int& nclass,
                  std::string_view routine, std::string_view routine_end) {
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  if (!skip_to_start(f, rec)) {
    wrtmsg(258, routine_end, Msg().S(1, f.name));
    wrtmsg(261, routine_end, Msg().S(1, f.name));
    close_library(f);
    return;
  }
  int n = 0;
  if (!read_line(f, rec) || free_read_internal(rec, {It(n)}) != 0) {
    wrtmsg(261, routine_end, Msg().S(1, f.name));
    close_library(f);
    return;
  }
  // nclass gets the raw count; nc is clamped to 0..maxmnch for storing.
  nclass = n;
  if (n > maxmnch) wrtmsg(223, routine, Msg().I(1, n).I(2, maxmnch).S(1, "MAXMNCH"));
  const int nc = std::clamp(n, 0, maxmnch);
  std::vector<std::string> words(20);
  std::vector<float> wl(static_cast<size_t>(nc));
  // The type of each residue name met so far: the files name the same few
  // types on line after line.
  std::vector<std::pair<std::string, int>> known_types;
  // Unknown names are cached as type 0 too, so they are reported again on every line that holds
  // them.
  auto type_of = [&](std::string_view name) {
    for (const auto& [known, type] : known_types)
      if (known == name) return type;
    const int type = restyp_from_alt_name(name);
    known_types.emplace_back(std::string(name), type);
    return type;
  };
  while (read_line(f, rec)) {
    const int nw = str_sn2(rec, std::span<std::string>(words), 20);
    // A line with the wrong word count is reported but still used: missing names read as empty and
    // missing weights as 0.
    if (nw != k + n) wrtmsg(259, routine, Msg().S(1, trim(rec)));
    size_t offset = 0, stride = static_cast<size_t>(maxmnch);
    int idx[3] = {0, 0, 0};
    bool good = true;
    // Each type adds (type - 1) times the current stride, and the stride grows by ntypes. For k =
    // 2, maxmnch 6, ntypes 21 and types 3 and 5: 6·2 + 126·4 = 516, so class c lands at 516 + c.
    for (int j = 0; j < k; ++j) {
      const std::string_view name = j < nw ? std::string_view(words[static_cast<size_t>(j)]) : std::string_view();
      const int it = type_of(name);
      // A bad name drops the whole line, but the loop goes on so that every bad name on it is
      // reported.
      if (it < 1 || it > ntypes) {
        wrtmsg(260, routine, Msg().S(1, trim(name)));
        good = false;
        continue;
      }
      idx[j] = it;
      offset += stride * static_cast<size_t>(it - 1);
      stride *= static_cast<size_t>(ntypes);
    }
    if (!good) continue;
    for (int c = 0; c < nc; ++c) {
      float x = 0.0f;
      if (k + c < nw) str_r(words[static_cast<size_t>(k + c)], x);
      wl[static_cast<size_t>(c)] = x;
    }
    // wghnorm gets the first type and, for one-type tables, that type again, otherwise the second;
    // the third type of a triple is never passed.
    wghnorm(std::span<float>(wl), nc, idx[0], k == 1 ? idx[0] : idx[1]);
    // A later line for the same types overwrites the earlier one.
    for (int c = 0; c < nc; ++c) w[offset + static_cast<size_t>(c)] = wl[static_cast<size_t>(c)];
  }
  close_library(f);
}

}  // namespace

void rdrwgh1(int unit, Array2<float>& w, int maxmnch, int ntypes, int& nclass, std::string_view file_name) {
  maxmnch = std::max(maxmnch, 1);
  ntypes = std::max(ntypes, 1);
  realloc2(w, 1, maxmnch, 1, ntypes, 0, "rdrwgh1", "wmnch1");
  // The parser writes through one flat span over the whole allocated array, with class as the
  // fastest index.
  read_weights(unit, file_name, 1, std::span<float>(w.data.data(), w.size()), maxmnch, ntypes, nclass, "rdrwgh1", "rdwgh1");
}

void rdrwgh2(int unit, Array3<float>& w, int maxmnch, int ntypes, int& nclass, std::string_view file_name) {
  maxmnch = std::max(maxmnch, 1);
  ntypes = std::max(ntypes, 1);
  realloc3(w, 1, maxmnch, 1, ntypes, 1, ntypes, 0, "rdrwgh2", "wmnch2");
  read_weights(unit, file_name, 2, std::span<float>(w.data.data(), w.size()), maxmnch, ntypes, nclass, "rdrwgh2", "rdrwgh2");
}

void rdrwgh3(int unit, std::span<float> w, int maxmnch, int ntypes, int& nclass, std::string_view file_name) {
  maxmnch = std::max(maxmnch, 1);
  ntypes = std::max(ntypes, 1);
  const size_t need = static_cast<size_t>(maxmnch) * static_cast<size_t>(ntypes) * static_cast<size_t>(ntypes) *
                      static_cast<size_t>(ntypes);
  // Nothing is allocated here: for maxmnch 6 and ntypes 21 the table needs 6·21³ = 55,566 floats,
  // and a smaller one returns without reading, leaving nclass unchanged.
  if (w.size() < need) return;  // the caller's table cannot hold the weights
  read_weights(unit, file_name, 3, w, maxmnch, ntypes, nclass, "rdrwgh3", "rdrwgh3");
}

}  // namespace trv
