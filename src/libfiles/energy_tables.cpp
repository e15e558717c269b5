/*
 * Reads two kinds of library tables and builds atom-type pair tables. rdpsdlib and rdlnrd each
 * open a library and read a counted list line by line; a short file ends the read early, and count
 * is left at the last entry stored. The two mix functions fill column-major ntypes × ntypes tables
 * addressed with leading dimension ld, dividing every entry by factor.
 */
#include "libfiles/energy_tables.h"

#include <cmath>
#include <vector>

#include "data/scalars.h"
#include "libfiles/lib_io.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/units.h"

namespace trv {

void rdpsdlib(int unit, std::string_view file_name, std::span<std::string> names, int& count) {
  count = 0;
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec, name;
  int n = 0;
  if (read_line(f, rec) && free_read_internal(rec, {It(n)}) == 0) {
    const int cap = static_cast<int>(names.size());
    // Lines beyond the capacity are still read but not stored, so count stops at the capacity.
    if (n > cap) wrtmsg(223, "rdpsdlib", Msg().I(1, n).I(2, cap).S(1, "MPSDALIB"));
    for (int k = 1; k <= n; ++k) {
      // A short file stops the loop, and count keeps the last name stored.
      if (!read_line(f, rec)) break;
      if (k > cap) continue;
      fmt_read_internal(rec, "(a4)", {It(name, 4)});
      names[static_cast<size_t>(k - 1)] = name;
      count = k;
    }
  }
  close_library(f);
}

void rdlnrd(int msg_unit, int unit, std::string_view file_name, int mattyp, std::span<float> second,
            std::span<float> first, int& count) {
  count = 0;
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  auto skip = [&](long n) {
    for (long k = 0; k < n; ++k)
      if (!read_line(f, rec)) return false;
    return true;
  };
  int n = 0;
  // A missing title or count line leaves count at 0.
  if (!skip(1) || !read_line(f, rec) || free_read_internal(rec, {It(n)}) != 0) {
    close_library(f);
    return;
  }
  // The count must fit mattyp and both output spans; otherwise the run stops.
  if (n > mattyp || n > static_cast<int>(first.size()) || n > static_cast<int>(second.size())) {
    close_library(f);
    unit_write_record(msg_unit, "rdlnrd__E> increase mattyp");
    stop_error();
  }
  int sections[4] = {0, 0, 0, 0};
  if (!skip(2L * n) || !read_line(f, rec) || free_read_internal(rec, {It(std::span<int>(sections, 4))}) != 0) {
    close_library(f);
    return;
  }
  // The four section counts are summed as long.
  if (!skip(static_cast<long>(sections[0]) + sections[1] + sections[2] + sections[3])) {
    close_library(f);
    return;
  }
  for (int t = 1; t <= n; ++t) {
    if (!read_line(f, rec)) break;
    float a = 0.0f, b = 0.0f;
    // For example, ten leading characters followed by "   1.50" and "    120.0" give first = 1.50
    // and second = 120.0.
    fmt_read_internal(rec, "(10x,f7.2,f9.1)", {It(a), It(b)});
    first[static_cast<size_t>(t - 1)] = a;
    second[static_cast<size_t>(t - 1)] = b;
    count = t;
    // The separator line after each type is also read; if it is missing, the loop ends with count
    // already at t.
    if (!skip(1)) break;
  }
  close_library(f);
}

void mix_pair_parameters(float factor, std::span<const float> radii, std::span<const float> polar,
                         std::span<const float> electrons, std::span<float> repulsion, std::span<float> dispersion,
                         int ntypes, int ld) {
  // The negated comparison also rejects a NaN factor.
  if (!(factor > 1.0e-6f) || ntypes < 1) return;
  const double avogadro = 6.022045e23, coupling = 2.5174497e-33, scale = std::pow(10.0, 3.5);
  for (int j = 0; j < ntypes; ++j) {
    for (int i = 0; i < ntypes; ++i) {
      const size_t ui = static_cast<size_t>(i), uj = static_cast<size_t>(j);
      // Dispersion coefficient from the two types' polarisabilities, with the square roots of
      // polarisability over electron number in the denominator.
      const double d = avogadro * (coupling * static_cast<double>(polar[ui]) * polar[uj]) * scale /
                       (std::sqrt(static_cast<double>(polar[uj]) / electrons[uj]) +
                        std::sqrt(static_cast<double>(polar[ui]) / electrons[ui]));
      // The contact radius is the arithmetic mean of the two radii, and repulsion is d·r⁶.
      const double r = 0.5 * (static_cast<double>(radii[ui]) + radii[uj]);
      // For example, ld = 10, i = 2 and j = 1 give element 12.
      const size_t e = ui + static_cast<size_t>(ld) * uj;
      dispersion[e] = static_cast<float>(d / factor);
      repulsion[e] = static_cast<float>(d * std::pow(r, 6) / factor);
    }
  }
}

void mix_pair_products(float factor, std::span<const float> u, std::span<const float> v, int ntypes,
                       std::span<float> first, std::span<float> second, int ld) {
  if (!(factor > 1.0e-6f)) return;
  for (int j = 0; j < ntypes; ++j) {
    for (int i = 0; i < ntypes; ++i) {
      const size_t ui = static_cast<size_t>(i), uj = static_cast<size_t>(j);
      const size_t e = ui + static_cast<size_t>(ld) * uj;
      // Entries are products of per-type values converted by kcal_to_kj; with ntypes < 1 the loops
      // do not run and both tables are left untouched.
      first[e] = kcal_to_kj(u[ui] * u[uj]) / factor;
      second[e] = kcal_to_kj(v[ui] * v[uj]) / factor;
    }
  }
}

}  // namespace trv
