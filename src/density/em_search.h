// Density-map fitting: models, model density and score, the rotational and
// translational search with Monte Carlo acceptance, the search driver and the
// fitting command.
#pragma once

#include <string>
#include <string_view>
#include <cstdint>
#include <span>
#include <vector>

#include "density/em_state.h"

namespace trv::em {

// ---- Models -----------------------------------------------------------------

// Reads the models (every ATOM record of the first model of each file, up to
// ENDMDL or END); order 2 sorts them by atom count, largest first.  Raises
// `largest_atom_count`.  An unreadable file, a bad record or a file without
// atoms stops the fit.
void read_pdb(int& largest_atom_count, int order, std::span<const std::string> files);
// Mass, radius and atomic number of one atom: from the element of columns
// 77-78 when it is in the table, else from the atom name; carbon's values when
// nothing matches (counted in the model's `unmatched`).  Returns false then.
bool element_table(int model_number, int atom, std::string_view element = {});
void centre_of_mass(int model_number);
void bounding_box(int model_number);
void centre_of_mass_work(int model_number);
void bounding_box_work(int model_number);

// ---- Density and score --------------------------------------------------------

enum DensityFunction { SPHERE = 1, GAUSS = 2, HYBRID = 3, GAUSS_NORM = 4, TRACE = 5 };

// The filtered target-map value at grid point (i, j, k).
double filtered_map_value(int i, int j, int k);
// Density of one atom (mass m, radius r) at squared distance d2.
double density_value(int function, double m, double r, double d2, float q);
// Half-width of an atom's box for a density function, at most the grid's n.
int box_half_width(int function, float p, float q, int n);
// Score of model M's work_xyz: mode 1 fast, 2 full (logged), 3 marks the
// occupancy mask.  Any other mode gives 0.
void ccf_pdb2map(int model_number, double& score, float p, float q, int mode, int function);
// model_map := the normalised density of model M's work_xyz.
void convert2map(int model_number, float p, float q, std::string_view format, int function);
// Adds every atom's density into model_map.
void density_kernels(int model_number, float p, float q, int function);

// ---- Search -------------------------------------------------------------------

// The z-x-z Euler matrix A = Rz(psi) Rx(teta) Rz(phi), rows first.
void euler_matrix(double phi, double teta, double psi, double a[3][3]);
// work_xyz := A xyz, moved back so that its centre of mass is `centre`.
void rotate_about_centre(int model_number, double phi, double teta, double psi, double& sx, double& sy,
                         double& sz);
// The rotational search; score := the full score of the best orientation.
void pdb2map(float p, float step, std::string_view docking_log, int model_number, float q, double& score,
             int& first_flag, int function);
// Inserts `score` at `rank` into the model's solution list.
void store_solution(int model_number, double score, int rank, int& first_flag);
// One translation round (mode 0 rotation in place, 1 random move, 2 the 26
// neighbour moves).
void translate(float p, float step, std::string_view docking_log, float q, double& score, int model_number,
               int round, int mode, double& current, int& first_flag, int function);
// Metropolis acceptance of a new score S against the current score B.
void montecarlomin(double s, int model_number, int round, double& b, double tx, double ty, double tz);

// Uncalled helpers.
void random_direction(float v[3]);
void ca_rms_deviation(int model_a, int model_b, float& result);
void fit_box_origin(int model_number, double& ox, double& oy, double& oz, float p);

// ---- Driver and command ----------------------------------------------------------

// The settings every placement search of one fit uses.
struct PlacementSearch {
  float p = 0.0f;     // grid step
  float step = 0.0f;  // angular step (radians)
  float q = 0.0f;     // resolution
  std::string_view docking_log;
  int mode = 0;       // 0 none, 1 random, 2 exhaustive
  int function = 0;   // DensityFunction
  std::string_view format;  // map format
};

// Fits model M in grid section N from the start placement xyz - shift.
void runsearch(double sx, double sy, double sz, double& score, const PlacementSearch& search, int model_number,
               int section, std::string_view score_file);

// The settings of the fitting command (the settings file of the driver).
struct FitSettings {
  std::string map_file, map_format = "xplor", order = "INPUT", region, search, filter = "NONE", docking_log,
                        density_function;
  int grid_size = 0, model_count = 0, rounds = 0, solutions_kept = 0;
  float threshold[2] = {0.0f, 0.0f};
  float grid_step = 0, resolution = 0, angular_step = 0, temperature = 0;
  std::vector<std::string> model_files;
  int32_t seed = 0;  // 0: from the clock
};

// The fitting command on the first model_count models.  `angular_step` is
// degrees on entry, radians on return.  `seed` 0 takes a seed from the clock;
// the seed used goes to the docking log.
void em_grid_search(FitSettings& s);

// File names of the fit.
std::string start_file_name(int section);
std::string solution_file_name(int model_number, int section, int rank);
std::string score_file_name(int model_number);
// One ATOM record (76 columns) of atom `atom` of model M at (x, y, z).
std::string atom_record(int model_number, int atom, double x, double y, double z);

}  // namespace trv::em
