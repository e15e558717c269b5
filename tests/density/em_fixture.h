// Shared set-up of the density-fitting tests.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "density/em_search.h"
#include "density/em_state.h"
#include "test_support.h"

namespace em_test {

// Runs the test body in a fresh directory (the fit writes its files in the
// current directory) and restores the old one afterwards.
struct InDir {
  std::string old;
  std::string dir;
  explicit InDir(const std::string& name) {
    char buf[4096];
    old = getcwd(buf, sizeof buf) ? buf : ".";
    dir = trv_test::temp_dir("density_" + name);
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
  }
  ~InDir() {
    if (chdir(old.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old;
  }
};

inline std::string oracle() { return std::string(TRV_SOURCE_DIR) + "/tests/density/em_oracle.py"; }

// A clean state with an n^3 grid of step p, every map zero.
inline void make_grid(int n, float p) {
  trv::em::reset_state();
  trv::em::State& st = trv::em::state();
  st.n = n;
  st.grid_step = p;
  const size_t cells = static_cast<size_t>(n) * n * n;
  st.main_map.assign(cells, 0.0);
  st.model_map.assign(cells, 0.0);
  st.output_map.assign(cells, 0.0);
  st.occupancy_mask.assign(cells, 0);
}

struct TestAtom {
  double x, y, z, mass, radius;
  std::string name = " CA ";
};

// Appends a model of the given atoms (xyz and work_xyz set, centre, box).
inline int add_model(const std::vector<TestAtom>& atoms, const std::string& file = "model.pdb") {
  trv::em::State& st = trv::em::state();
  trv::em::Model md;
  md.file_name = trv::em::fixed(file, 80);
  md.atom_count = static_cast<int>(atoms.size());
  for (const TestAtom& a : atoms) {
    md.atom_name.push_back(a.name);
    md.res_name.push_back("ALA ");
    md.res_number.push_back("   1");
    md.seg_id.push_back("    ");
    md.xyz.push_back({a.x, a.y, a.z});
    md.mass.push_back(a.mass);
    md.radius.push_back(a.radius);
    md.serial.push_back(0);
    md.atomic_number.push_back(6);
  }
  md.work_xyz = md.xyz;
  md.orient_xyz = md.xyz;
  md.best_xyz = md.xyz;
  md.round_xyz = md.xyz;
  md.input_xyz = md.xyz;
  md.total_mass = 0.0;
  for (double m : md.mass) md.total_mass += m;
  st.models.push_back(md);
  st.model_count = static_cast<int>(st.models.size());
  const int m = st.model_count;
  trv::em::centre_of_mass(m);
  trv::em::bounding_box(m);
  st.largest_atom_count = std::max(st.largest_atom_count, md.atom_count);
  return m;
}

// Sizes the solution store for the models present and K solutions.
inline void make_store(int k) {
  trv::em::State& st = trv::em::state();
  st.solutions_kept = k;
  const size_t slots = static_cast<size_t>(st.model_count) * k;
  st.solution_scores.assign(slots, 0.0);
  st.solution_ranks.assign(slots, 0);
  const size_t coords = slots * static_cast<size_t>(st.largest_atom_count);
  st.solution_x.assign(coords, 0.0f);
  st.solution_y.assign(coords, 0.0f);
  st.solution_z.assign(coords, 0.0f);
}

// Runs f and returns the exit status of the run it ends (-1 when it returns).
template <class F>
int ended_status(F&& f) {
  try {
    f();
  } catch (const trv_test::RunEnded& e) {
    return e.status;
  }
  return -1;
}

}  // namespace em_test
