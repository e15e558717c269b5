/*
 * Moves electron-density grids of n points per axis between XPLOR text files and the shared state,
 * and compares and turns them on integer grid cells. read_grid fills main_map (map 1) or the
 * interleaved further maps; write_grid writes output_map in the layout read_grid takes, with mean
 * and standard deviation. map2map must size rotated_maps before rotate_map copies a further map
 * into it and ccf_map2map scores it against main_map; rotateandtranslatemap and ccf_map2mapnew
 * work on model_map, output_map and main_map instead.
 */
#include "density/em_maps.h"

#include <cmath>
#include <string>
#include <vector>

#include "density/em_search.h"
#include "density/em_state.h"
#include "shell/formatter.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv::em {

namespace {

// Only the trimmed word "xplor" counts; any other format makes read_grid and write_grid skip the
// file.
bool is_xplor(std::string_view format) { return trim(format) == "xplor"; }

// Reads the next record of the map file; a missing one stops the fit.
void next_record(std::string_view file, int& line, std::string& rec) {
  // The counter moves before the read, so errors name the 1-based line of the record that failed.
  ++line;
  if (unit_read_record(MAP_UNIT, rec) != 0)
    stop_fit(MSG_BAD_RECORD, "read_grid", Msg().S(1, trim(file)).I(1, line).S(2, "the file ends early"));
}

// Reads the first eight characters of the record as an integer; anything else there stops the fit.
int read_int_field(std::string_view file, int line, const std::string& rec) {
  int32_t v = 0;
  if (fmt_read_internal(rec, "(i8)", {It(v)}) != 0)
    stop_fit(MSG_BAD_RECORD, "read_grid", Msg().S(1, trim(file)).I(1, line).S(2, "not an integer"));
  return v;
}

// Storage of map `map_number` of n points per axis: main_map or a further map.
double* map_storage(int map_number, size_t& stride) {
  State& st = state();
  const size_t cells = static_cast<size_t>(st.n) * st.n * st.n;
  if (map_number == 1) {
    stride = 1;
    // resize keeps values already present when the size is unchanged.
    st.main_map.resize(cells, 0.0);
    return st.main_map.data();
  }
  const int count = map_number - 1;
  if (count > st.further_count || st.further_maps.size() != cells * static_cast<size_t>(st.further_count)) {
    // The map number is the fastest index: grow by copying every map over.
    const int old = st.further_maps.size() == cells * static_cast<size_t>(st.further_count) ? st.further_count : 0;
    const int now = std::max(count, old);
    std::vector<double> grown(cells * static_cast<size_t>(now), 0.0);
    for (size_t c = 0; c < cells && old > 0; ++c)
      for (int m = 0; m < old; ++m) grown[c * now + m] = st.further_maps[c * old + m];
    st.further_maps.swap(grown);
    st.further_count = now;
  }
  stride = static_cast<size_t>(st.further_count);
  return st.further_maps.data() + (count - 1);
}

}  // namespace

// Expects an empty line, a title count and that many titles, a line whose first field is n, a cell
// line, the ZYX line, then for each section k an index line and the n x n values of the plane, six
// per line, x fastest. Formats other than xplor return without reading.
void read_grid(std::string_view format, std::string_view file, int map_number) {
  if (!is_xplor(format)) return;
  State& st = state();
  const int n = st.n;
  if (open_unit(MAP_UNIT, file, "OLD", "SEQUENTIAL") != 0) {
    log_record("read_data> Error opening file:" + std::string(file));
    stop_fit(MSG_OPEN_READ, "read_grid", Msg().S(1, "map").S(2, trim(file)));
  }
  if (map_number == 1) free_write(6, {It(std::string_view("read_data> Reading electon density of the main map"))});
  else fmt_write(6, "('read_data> Reading electon density no.',I2)", {It(map_number)});

  std::string rec;
  int line = 0;
  next_record(file, line, rec);  // empty line
  next_record(file, line, rec);
  const int titles = read_int_field(file, line, rec);
  // A negative title count is refused before any titles are skipped.
  if (titles < 0) stop_fit(MSG_BAD_RECORD, "read_grid", Msg().S(1, trim(file)).I(1, line).S(2, "bad title count"));
  for (int t = 0; t < titles; ++t) next_record(file, line, rec);
  next_record(file, line, rec);
  const int size = read_int_field(file, line, rec);
  // Only the first eight-character field of the size line is compared with n.
  if (size != n) {
    fmt_write(6, "('read_data> Error: the data in map no.',I2,1X,'does not match the size of the grid you specified')",
              {It(map_number)});
    unit_close(MAP_UNIT);
    stop_fit(MSG_MAP_SIZE, "read_grid", Msg().S(1, trim(file)).I(1, line).I(2, size).I(3, n));
  }
  next_record(file, line, rec);  // cell
  next_record(file, line, rec);  // ZYX

  size_t stride = 1;
  double* map = map_storage(map_number, stride);
  const size_t plane = static_cast<size_t>(n) * n;
  std::vector<double> values(6);
  int last_index = 0;
  for (int k = 1; k <= n; ++k) {
    next_record(file, line, rec);
    // The section's index is read to check that it is an integer, but its value is not used.
    last_index = read_int_field(file, line, rec);
    (void)last_index;
    size_t m = 0;
    while (m < plane) {
      const size_t take = std::min<size_t>(6, plane - m);
      next_record(file, line, rec);
      // A record must be long enough for every value it should hold: a 64 x 64 plane leaves 4096
      // mod 6 = 4 values for its last record, which needs 48 characters.
      if (rec.size() < take * 12)
        stop_fit(MSG_BAD_RECORD, "read_grid", Msg().S(1, trim(file)).I(1, line).S(2, "too few values"));
      const int status = fmt_read_internal(rec, "(6e12.5)", {It(std::span<double>(values.data(), take))});
      if (status != 0)
        stop_fit(MSG_BAD_RECORD, "read_grid",
                 Msg().S(1, trim(file)).I(1, line).S(2, status < 0 ? "too few values" : "not a number"));
      for (size_t v = 0; v < take; ++v, ++m) {
        // Value m of a plane is x = m mod n + 1, y = m / n + 1: with n = 64, m = 65 gives x = 2, y
        // = 2.
        const int i = static_cast<int>(m % n) + 1;
        const int j = static_cast<int>(m / n) + 1;
        map[grid_pos(i, j, k, n) * stride] = values[v];
      }
    }
  }
  free_write(6, {It(n)});
  unit_close(MAP_UNIT);
}

// Returns the path written, or an empty string for a format other than xplor, after announcing the
// model in either case.
std::string write_grid(int model_number, std::string_view format, std::string_view root) {
  State& st = state();
  const int n = st.n;
  // A model number out of range leaves the name blank.
  std::string name80(80, ' ');
  if (model_number >= 1 && model_number <= static_cast<int>(st.models.size()))
    name80 = fixed(model(model_number).file_name, 80);
  fmt_write(6, "('MAP   > Writing grid of protein no.',I3,': ',A50,/,'dock   > " + std::string(68, '=') + "')",
            {It(model_number), It(name80)});
  if (!is_xplor(format)) return "";

  std::string name(30, ' ');
  // The root and format fill five characters each, so "first" and "xplor" give "first.xplor"; the
  // blanks are stripped from the path.
  fmt_write_internal(name, "(A5,'.',A5)", {It(fixed(root, std::max<size_t>(len_trim(root), 1))), It(std::string(trim(format)))});
  const std::string path(strip(name));
  if (open_unit(MAP_UNIT, path, "REPLACE", "SEQUENTIAL") != 0) {
    log_record("read_data> Error opening file:" + name);
    stop_fit(MSG_WRITE_FAILED, "write_grid", Msg().S(1, path));
  }
  fmt_write(6, "('read_data> Writing density map no.',I2)", {It(model_number)});

  const float p = st.grid_step;
  const float cell = static_cast<float>(n) * p;
  const float right = 90.0f;
  // The header matches what read_grid reads: an empty line, one title, the grid line (n, 1, n per
  // axis), the cell (edge n p, angles 90) and ZYX; n = 64, p = 2 gives edge 128.
  put_record(MAP_UNIT, "");
  put(MAP_UNIT, "(i8)", {It(1)});
  put(MAP_UNIT, "(a20,'written by Trv-EM')", {It(name, 20)});
  put(MAP_UNIT, "(9i8)", {It(n), It(1), It(n), It(n), It(1), It(n), It(n), It(1), It(n)});
  put(MAP_UNIT, "(6e12.5)", {It(cell), It(cell), It(cell), It(right), It(right), It(right)});
  put_record(MAP_UNIT, "ZYX");
  const size_t plane = static_cast<size_t>(n) * n;
  std::vector<double> section(plane);
  double sum = 0.0;
  // Planes go out in the same x-fastest order read_grid takes them in.
  for (int k = 1; k <= n; ++k) {
    for (size_t m = 0; m < plane; ++m) {
      const int i = static_cast<int>(m % n) + 1;
      const int j = static_cast<int>(m / n) + 1;
      section[m] = st.output_map[grid_pos(i, j, k, n)];
      sum += section[m];
    }
    put(MAP_UNIT, "(i8)", {It(k)});
    put(MAP_UNIT, "(6e12.5)", {It(std::span<double>(section))});
  }
  // The mean uses the written cells; the deviation sums over all of output_map with n^3 cells as
  // divisor.
  const double cells = static_cast<double>(plane) * n;
  const double mean = cells > 0 ? sum / cells : 0.0;
  double ss = 0.0;
  for (double v : st.output_map) ss += (v - mean) * (v - mean);
  const double sd = cells > 0 ? std::sqrt(ss / cells) : 0.0;
  // The -9999 line separates the planes from the line holding mean and standard deviation.
  put(MAP_UNIT, "(i8)", {It(-9999)});
  put(MAP_UNIT, "(2(e12.4,1x))", {It(mean), It(sd)});
  close_unit(MAP_UNIT, "write_grid");
  return path;
}

// ---- Map-to-map comparison and transforms ---------------------------------------

namespace {

bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

void bounds_warning(std::string_view routine) {
  wrtmsg(MSG_MAP_BOUNDS, routine, Msg());
}

// Rotated maps put the model number fastest, then z, y and x: (p-1) + models ((z-1) + nz ((y-1) +
// ny (x-1))).
size_t rotated_pos(int p, int z, int y, int x) {
  const State& st = state();
  return static_cast<size_t>(p - 1) +
         static_cast<size_t>(st.rot_models) *
             (static_cast<size_t>(z - 1) +
              static_cast<size_t>(st.rot_nz) * (static_cast<size_t>(y - 1) + static_cast<size_t>(st.rot_ny) * (x - 1)));
}

}  // namespace

// Sums rotated map p times main_map over the box 1..nx, 1..ny, 1..nz; a box or map number outside
// the stored maps gives a warning and score 0, and nz < 1 gives 0 with no warning. The score is
// always printed.
void ccf_map2map(int p, int nx, int ny, int nz, double& score) {
  State& st = state();
  score = 0.0;
  if (nz >= 1) {
    if (!within(p, 1, st.rot_models) || nx > st.rot_nx || ny > st.rot_ny || nz > st.rot_nz || nx > st.n ||
        ny > st.n || nz > st.n || st.main_map.empty()) {
      bounds_warning("ccf_map2map");
    } else {
      for (int z = 1; z <= nz; ++z)
        for (int y = 1; y <= ny; ++y)
          for (int x = 1; x <= nx; ++x)
            score += st.rotated_maps[rotated_pos(p, z, y, x)] * st.main_map[grid_pos(x, y, z, st.n)];
    }
  }
  fmt_write(6, "('CCF    > score=',F10.2)", {It(score)});
}

// Sums main_map at (x, y, z) times output_map at the cell shifted back by the model's map offset,
// truncated toward zero (2.7 gives 2, -2.7 gives -2). Cells where either position leaves the grid
// are skipped, with one warning for the whole box.
void ccf_map2mapnew(int x1, int y1, int z1, int x2, int y2, int z2, double& score, int model_number) {
  State& st = state();
  score = 0.0;
  if (z2 >= z1) {
    if (!within(model_number, 1, static_cast<int>(st.models.size())) || st.main_map.empty() ||
        st.output_map.size() != st.main_map.size()) {
      bounds_warning("ccf_map2mapnew");
    } else {
      const Vec3& off = model(model_number).map_offset;
      const int ox = static_cast<int>(std::trunc(off[0]));
      const int oy = static_cast<int>(std::trunc(off[1]));
      const int oz = static_cast<int>(std::trunc(off[2]));
      const int n = st.n;
      bool clipped = false;
      for (int z = z1; z <= z2; ++z)
        for (int y = y1; y <= y2; ++y)
          for (int x = x1; x <= x2; ++x) {
            if (!inside(x, y, z, n) || !inside(x - ox, y - oy, z - oz, n)) {
              clipped = true;
              continue;
            }
            score += st.main_map[grid_pos(x, y, z, n)] * st.output_map[grid_pos(x - ox, y - oy, z - oz, n)];
          }
      if (clipped) bounds_warning("ccf_map2mapnew");
    }
  }
  fmt_write(6, "('CCF    > score=',F10.2)", {It(score)});
}

// Sizes rotated_maps to models x nz x ny x nx zeros, with negative extents taken as 0, and writes
// one docking header per model to a new file.
void map2map(int nx, int ny, int nz, int /*unused1*/, int /*unused2*/, std::string_view file) {
  State& st = state();
  const int models = st.model_count;
  st.rot_models = std::max(models, 0);
  st.rot_nx = std::max(nx, 0);
  st.rot_ny = std::max(ny, 0);
  st.rot_nz = std::max(nz, 0);
  const size_t cells = static_cast<size_t>(st.rot_models) * st.rot_nz * st.rot_ny * st.rot_nx;
  try {
    st.rotated_maps.assign(cells, 0.0);
  } catch (const std::bad_alloc&) {
    free_write(6, {It(std::string_view("dock   > Error allocating memory"))});
    stop_fit(MSG_NO_MEMORY, "map2map", Msg().S(1, "rotated maps"));
  }
  if (open_unit(SCORE_UNIT, file, "REPLACE", "SEQUENTIAL") != 0)
    stop_fit(MSG_WRITE_FAILED, "map2map", Msg().S(1, trim(file)));
  for (int m = 1; m <= models; ++m) put(SCORE_UNIT, "('dock   > Docking protein no.',I2)", {It(m)});
  close_unit(SCORE_UNIT, "map2map");
}

// Moves each model_map cell to the cell grid_index gives for A (x, y, z) - (dx, dy, dz); cells
// landing outside the grid are dropped, output cells no source reaches stay 0, and of two sources
// reaching one cell the later in loop order stays. The angles are converted to degrees only for
// printing.
void rotateandtranslatemap(int /*unused*/, double phi, double teta, double psi, double dx, double dy, double dz) {
  State& st = state();
  const double deg = 180.0 * 0.31830987732601135;
  fmt_write(6, "('RotTrans> rotation angles (phi, teta, psi)=',3F10.1)",
            {It(phi * deg), It(teta * deg), It(psi * deg)});
  fmt_write(6, "('RotTrans> translation vector (dx, dy, dz)=',3F10.2)", {It(dx), It(dy), It(dz)});
  const int n = st.n;
  const size_t cells = static_cast<size_t>(n) * n * n;
  st.output_map.assign(cells, 0.0);
  // A model map not of n^3 cells leaves output_map all zero.
  if (st.model_map.size() != cells) {
    bounds_warning("rotateandtranslatemap");
    return;
  }
  double a[3][3];
  euler_matrix(phi, teta, psi, a);
  for (int z = 1; z <= n; ++z)
    for (int y = 1; y <= n; ++y)
      for (int x = 1; x <= n; ++x) {
        const double u = a[0][0] * x + a[0][1] * y + a[0][2] * z - dx;
        const double v = a[1][0] * x + a[1][1] * y + a[1][2] * z - dy;
        const double w = a[2][0] * x + a[2][1] * y + a[2][2] * z - dz;
        const int xi = grid_index(u, 1.0), yi = grid_index(v, 1.0), zi = grid_index(w, 1.0);
        if (inside(xi, yi, zi, n)) st.output_map[grid_pos(xi, yi, zi, n)] = st.model_map[grid_pos(x, y, z, n)];
      }
}

// For each axis the offset centres the rotated box on the unrotated one: the rotated row ranges
// over corners 1..extent, and its midpoint minus (extent + 1)/2 is the offset. The identity with
// nx = 10 gives 5.5 - 5.5 = 0. The offsets are returned before any check, even when nz < 1.
void rotate_map(int p, int nx, int ny, int nz, double phi, double teta, double psi, double& ox, double& oy,
                double& oz) {
  State& st = state();
  double a[3][3];
  euler_matrix(phi, teta, psi, a);
  const int ext[3] = {nx, ny, nz};
  double o[3];
  for (int r = 0; r < 3; ++r) {
    double lo = 0.0, hi = 0.0;
    for (int c = 0; c < 3; ++c) {
      const double e1 = a[r][c] * 1.0, en = a[r][c] * ext[c];
      lo += std::min(e1, en);
      hi += std::max(e1, en);
    }
    o[r] = (lo + hi) * 0.5 - (ext[r] + 1.0) * 0.5;
  }
  ox = o[0];
  oy = o[1];
  oz = o[2];
  if (nz < 1) return;
  const int n = st.n;
  const size_t cells = static_cast<size_t>(n) * n * n;
  // Map p must exist both among the rotated maps and among the further maps, and the box must fit
  // both the rotated extents and the grid.
  if (!within(p, 1, std::min(st.rot_models, st.further_count)) || nx > std::min(st.rot_nx, n) ||
      ny > std::min(st.rot_ny, n) || nz > std::min(st.rot_nz, n) ||
      st.further_maps.size() != cells * static_cast<size_t>(st.further_count)) {
    bounds_warning("rotate_map");
    return;
  }
  const size_t fstride = static_cast<size_t>(st.further_count);
  for (int z = 1; z <= nz; ++z)
    for (int y = 1; y <= ny; ++y)
      for (int x = 1; x <= nx; ++x) {
        const double u = a[0][0] * x + a[0][1] * y + a[0][2] * z - o[0];
        const double v = a[1][0] * x + a[1][1] * y + a[1][2] * z - o[1];
        const double w = a[2][0] * x + a[2][1] * y + a[2][2] * z - o[2];
        const int xi = grid_index(u, 1.0), yi = grid_index(v, 1.0), zi = grid_index(w, 1.0);
        // Rotated cells falling outside the box 1..nx, 1..ny, 1..nz are dropped.
        if (xi >= 1 && xi <= nx && yi >= 1 && yi <= ny && zi >= 1 && zi <= nz)
          st.rotated_maps[rotated_pos(p, zi, yi, xi)] =
              st.further_maps[grid_pos(x, y, z, n) * fstride + static_cast<size_t>(p - 1)];
      }
}

}  // namespace trv::em
