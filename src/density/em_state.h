// Density-map fitting: the module data shared by every routine of the fit.
//
// One state object holds the cubic grid and its maps, the models being
// fitted, the settings of the fit, the solution store and the random source.
// The fitting command sizes it on every call; `reset_state` empties it (tests
// start from a clean state with it).
//
// Grid conventions: every map is an n x n x n cube of doubles; grid point
// (i, j, k) (x, y, z index, each 1..n) lies at (i p, j p, k p) and is stored at
// the 0-based position (k-1) + (j-1) n + (i-1) n^2 (z fastest, x slowest).  A
// position belongs to grid point nint(coordinate / p) on each axis, halves
// away from zero; an index outside 1..n lies outside the grid.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/formatter.h"
#include "shell/messages.h"

namespace trv::em {

using Vec3 = std::array<double, 3>;

// Private units of the fit (outside every range of the TOP user units).
constexpr int MAP_UNIT = 1008;    // map files
constexpr int MODEL_UNIT = 1012;  // model files read
constexpr int DOCK_UNIT = 1030;   // the docking log
constexpr int SCORE_UNIT = 1060;  // best-score and solution files
constexpr int START_UNIT = 1080;  // start files

// Message numbers of the fit.
constexpr int MSG_NO_MEMORY = 970;
constexpr int MSG_OPEN_READ = 971;
constexpr int MSG_MAP_SIZE = 972;
constexpr int MSG_BAD_RECORD = 973;
constexpr int MSG_NO_ATOMS = 974;
constexpr int MSG_BAD_OPTION = 975;
constexpr int MSG_BAD_TEMPERATURE = 976;
constexpr int MSG_BAD_STEP = 977;
constexpr int MSG_WRITE_FAILED = 978;
constexpr int MSG_FLAT_MAP = 979;
constexpr int MSG_NO_ELEMENT = 980;
constexpr int MSG_OVERLAP_LIMIT = 981;
constexpr int MSG_MAP_BOUNDS = 982;
constexpr int MSG_BAD_SETTING = 983;
constexpr int MSG_SEED = 984;

// One model: its `em_protein` record and its `em_atom` rows as parallel arrays
// (index 0 is atom 1).
struct Model {
  int atom_count = 0;
  Vec3 centre{};      // centre of mass
  Vec3 box_max{};
  Vec3 box_min{};
  double total_mass = 0.0;
  double extent = 0.0;    // largest edge of the bounding box
  std::string file_name;  // 80 characters, blank-padded
  Vec3 map_offset{};      // read by the map-to-map comparison only
  int unmatched = 0;      // atoms that matched no element (carbon's values)

  std::vector<std::string> atom_name;   // columns 13-16
  std::vector<std::string> res_name;    // columns 18-21
  std::vector<std::string> res_number;  // columns 24-27
  std::vector<std::string> seg_id;      // columns 73-76
  std::vector<Vec3> xyz;         // current coordinates
  std::vector<Vec3> work_xyz;    // the placement being scored
  std::vector<Vec3> orient_xyz;  // best orientation of the current rotational search
  std::vector<Vec3> best_xyz;    // the accepted placement
  std::vector<Vec3> round_xyz;   // xyz at the start of a translation round
  std::vector<Vec3> input_xyz;   // as read
  std::vector<double> mass;
  std::vector<double> radius;
  std::vector<int32_t> serial;
  std::vector<int32_t> atomic_number;
};

// The best orientation of the last rotational search: angles (radians) and
// the shift that the rotation about the centre applied.
struct BestOrientation {
  double phi = 0.0, teta = 0.0, psi = 0.0;
  Vec3 shift{};
};

struct State {
  // Grid.
  int n = 0;  // grid points per axis (all three axes)
  float grid_step = 1.0f;  // p, the cell of written maps is n p
  std::vector<double> main_map, model_map, output_map;
  std::vector<int32_t> occupancy_mask;
  int further_count = 0;               // maps numbered 2.. of further_maps
  std::vector<double> further_maps;    // (map number - 1) fastest, then z, y, x
  int rot_models = 0, rot_nx = 0, rot_ny = 0, rot_nz = 0;
  std::vector<double> rotated_maps;    // model fastest, then z, y, x

  // Settings of the fit.
  int model_count = 0;
  int filter_code = 0;          // 0..3, -1 unknown
  double filter_threshold = 0.0;
  int search_rounds = 0;
  int solutions_kept = 1;       // K
  double mc_temperature = 1.0;
  int largest_atom_count = 0;

  // Models, index 0 is model 1.
  std::vector<Model> models;

  // Solution store: scores by rank, ranks and coordinates by slot.
  std::vector<double> solution_scores;  // (M-1) K + (k-1)
  std::vector<int32_t> solution_ranks;  // (M-1) K + (s-1)
  std::vector<float> solution_x, solution_y, solution_z;  // ((M-1) K + (s-1)) A + (atom-1)
  int store_counter = 0;

  BestOrientation best;
  std::vector<long> round_orientations;  // orientations tried per round of the last rotational search
  double temperature = 0.0;  // the Metropolis temperature in use

  // Random source: one generator per fit, seeded once.  Tests may script the
  // draws: scripted values are used first, in order.
  int32_t seed_used = 0;
  int32_t rng_state = 0;
  std::vector<float> scripted;
  size_t scripted_pos = 0;
};

State& state();
// Frees everything and restores the defaults.
void reset_state();

inline Model& model(int m) { return state().models[static_cast<size_t>(m - 1)]; }

// Position of grid point (i, j, k) in a map of n points per axis.
inline size_t grid_pos(int i, int j, int k, int n) {
  return static_cast<size_t>(k - 1) + static_cast<size_t>(j - 1) * n + static_cast<size_t>(i - 1) * n * n;
}
// The grid index of a coordinate: nint(v / p), halves away from zero; a value
// too large for an index becomes a point outside every grid.
inline int grid_index(double v, double p) {
  // Out of range (and NaN) becomes a point far outside every grid.
  const double r = std::fmin(std::fmax(v / p, -1.0e9), 1.0e9);
  // r - trunc(r) is exact, so the half tests are exact too (and branch-free).
  const long long t = static_cast<long long>(r);
  const double f = r - static_cast<double>(t);
  return static_cast<int>(t) + static_cast<int>(f >= 0.5) - static_cast<int>(f <= -0.5);
}
inline bool inside(int i, int j, int k, int n) {
  return i >= 1 && i <= n && j >= 1 && j <= n && k >= 1 && k <= n;
}

// Solution-store addressing of model M.
inline size_t score_pos(int m, int k) { return static_cast<size_t>(m - 1) * state().solutions_kept + (k - 1); }
inline size_t solution_atom_pos(int m, int s, int atom) {
  const State& st = state();
  return (static_cast<size_t>(m - 1) * st.solutions_kept + (s - 1)) * static_cast<size_t>(st.largest_atom_count) +
         (atom - 1);
}

// Seeds the random source; seed 0 takes one from the clock.  Returns the seed used.
int32_t seed_random(int32_t seed);
// One uniform draw in [0, 1), single precision.
float uniform_draw();

// Text padded with blanks or cut to `len` characters.
std::string fixed(std::string_view s, size_t len);
// Text output helpers: one record on the log, one on the docking log.
void log_record(std::string_view record);
// Opens a private unit through the file services (formatted, no messages);
// returns the opener status.  Status "REPLACE" and access "APPEND" open an
// output (shell/output_files.h): a replaced file changes only when the output
// is completed by `close_unit`; "APPEND" (of a file that exists: status "OLD")
// adds records in place.
int open_unit(int unit, std::string_view name, std::string_view status, std::string_view access);
// Closes a private unit; an output is completed, and when that fails (a write,
// the flush or the rename) the fit stops (message 978).
void close_unit(int unit, std::string_view routine);
// Opens the docking log for appending; the fit stops when it cannot.
void open_docking_log(std::string_view name);
void close_docking_log();
// Formatted output on a private unit; a failed write stops the fit (the output
// is abandoned, except the docking log, which keeps what it had).
void put(int unit, std::string_view format, Items items);
void put_record(int unit, std::string_view record);
// The records of one formatted statement to the docking log (open), then the
// same records to the log.
void put_both(std::string_view format, Items items);

// The end of a fit that cannot go on: the message (level 4, severity 1), every
// private unit closed (a file being written is abandoned: the file it was to
// replace stays as it was), the run ended with exit status 1.
[[noreturn]] void stop_fit(int number, std::string_view routine, const Msg& args);
// A write that failed: the output is abandoned and the fit stops (message 978).
[[noreturn]] void write_failed(int unit, std::string_view name, std::string_view routine, bool remove = true);

}  // namespace trv::em
