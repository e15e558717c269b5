/*
 * Fills a RadiiLibrary from one radii file, and scales a list of radii. rdvdw sizes the name and
 * radius tables and zeroes both counts before opening the file. A file that cannot be opened, or
 * whose model count does not read, therefore leaves an empty library. It then stores one type per
 * line until a line fails to read, the file ends or the type limit is hit. scale_radii does not
 * depend on the reader.
 */
#include "libfiles/radii.h"

#include <algorithm>
#include <vector>

#include "libfiles/lib_io.h"
#include "shell/alloc.h"
#include "shell/formatter.h"
#include "shell/messages.h"

namespace trv {


void rdvdw(int unit, std::string_view file_name, RadiiLibrary& lib, int mattyp, int maxmod) {
  // Limits below 1 are raised to 1, so the arrays are never sized to nothing.
  mattyp = std::max(mattyp, 1);
  maxmod = std::max(maxmod, 1);
  set_text_length(lib.names, ATOM_TYPE_LEN);
  realloc1(lib.names, 1, mattyp, 0, "rdvdw", "atmtyp");
  realloc2(lib.radii, 1, mattyp, 1, maxmod, 0, "rdvdw", "radii");
  lib.ntypes = 0;
  lib.nmodels = 0;

  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  if (!skip_to_start(f, rec)) {
    close_library(f);
    return;
  }
  int nmod = 0;
  if (!read_line(f, rec) || free_read_internal(rec, {It(nmod)}) != 0) {
    close_library(f);
    return;
  }
  if (nmod > maxmod) {
    wrtmsg(223, "rdvdw", Msg().I(1, nmod).I(2, maxmod).S(1, "MAXMOD"));
    nmod = maxmod;
  }
  // The line format repeats its radius field 99 times, so no more models than that are read.
  nmod = std::clamp(nmod, 0, 99);
  lib.nmodels = nmod;
  read_line(f, rec);  // column header

  std::string name;
  std::vector<float> r(static_cast<size_t>(nmod));
  while (read_line(f, rec)) {
    // Each line starts from zero radii, so no value from the previous line stays in the buffer.
    std::fill(r.begin(), r.end(), 0.0f);
    if (fmt_read_internal(rec, "(3x,1x,a4,99(1x,f5.2))", {It(name, ATOM_TYPE_LEN), It(std::span<float>(r))}) > 0)
      break;
    const int t = lib.ntypes + 1;
    if (t > mattyp) {
      wrtmsg(223, "rdvdw", Msg().I(1, t).I(2, mattyp).S(1, "MATTYP"));
      break;
    }
    lib.names(t) = name;
    for (int m = 1; m <= nmod; ++m) lib.radii(t, m) = r[static_cast<size_t>(m - 1)];
    lib.ntypes = t;
  }
  close_library(f);
}

void scale_radii(std::span<const float> radii, int count, float factor, std::span<float> scaled, float& contact) {
  float biggest = -1.0f;
  for (int t = 0; t < count; ++t) {
    const size_t i = static_cast<size_t>(t);
    scaled[i] = factor * radii[i];
    biggest = std::max(biggest, scaled[i]);
  }
  // Example: radii 1.5 and 2.0 with factor 1.1 give 1.65 and 2.2, so contact is 4.4.
  contact = 2.0f * biggest;
}

}  // namespace trv
