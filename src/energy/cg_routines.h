// The conjugate-gradient minimiser (Shanno and Phua's method with Beale
// restarts, Powell's restart test and a cubic-interpolation line search) and
// the progress records and snapshots of both optimisers.
//
// `conmin` is generic over the objective: it moves the x, y, z coordinates
// of the listed atoms and reads the gradient the objective leaves in the
// gradient arrays.  The optimiser command hands it the model's objective
// function; tests hand it analytic functions.
#pragma once

#include <functional>
#include <string>

namespace trv {

// Where progress records and snapshots go (the optimiser command's settings).
struct ProgressReport {
  std::string options;        // the option words ("REPORT_PDB": a snapshot with each record)
  int frequency = 0;          // a record every that many iterations or steps; none when <= 0
  int unit = 18;              // the auxiliary file
  int second_number = 0;      // second number of the snapshot names
  std::string root = "model", part = "DEFAULT", extension, directory;
  // Writes the model to a snapshot file (set by the command action).
  std::function<void(const std::string& name)> write_snapshot;
  bool warned_no_file = false, warned_number = false;  // one warning each per command
  int last_record = -1;       // the first counter of the last record made
};

// One progress record: mode 0 during the run (written when c1 is a multiple
// of the frequency), any other mode the final one (written unless the last
// record already had this counter: a run that ends on a multiple of the
// frequency, inside a line search or with the final step number, still
// reports its final state).
// Format "(2i7,f16.5,2f8.4,g16.5,f16.5,f9.2,f16.5)": c1, c2, e, mean shift,
// largest shift, v5, v6, v7, v8.  Without an open auxiliary file the records
// are dropped (message 605 once per command).  With "REPORT_PDB" a snapshot
// numbered c1 / frequency follows (none above 9999: message 663 once).
void wrdeb(ProgressReport& r, int mode, int c1, int c2, double e, double v5, double v6, double v7, double v8,
           float mean_shift, float max_shift);

// The function being minimised and its variables.
struct CgProblem {
  int n = 0;                       // atoms moved
  const int* list = nullptr;       // their indices (1-based), list[0..n-1]
  float* x = nullptr;              // coordinates, atom a at x[a - 1]
  float* y = nullptr;
  float* z = nullptr;
  const float* gx = nullptr;       // gradient left by the objective, atom a at gx[a - 1]
  const float* gy = nullptr;
  const float* gz = nullptr;
  std::function<double(int dflag)> evaluate;   // the value; dflag 1 also fills the gradient
  std::function<bool()> error_raised;          // the error-status test after each evaluation
  ProgressReport* progress = nullptr;          // none: no records
};

struct CgResult {
  int status = 0;              // 0 converged, 1 evaluation limit, 3 error or no descent direction
  double initial = 0.0;        // value at the starting point
  double current = 0.0;        // value of the returned point
  float max_shift = 0.0f;      // largest atom shift of the last completed line search
  float mean_shift = 0.0f;     // its mean atom shift
};

// Minimises: at most max_evaluations evaluations of the search (the first
// counts), converged when a line search moves no atom further than
// min_shift or the gradient vanishes.  counters[1] iterations, counters[2]
// evaluations (both set to 0 on entry; counters[3], [4] are the objective's);
// `shift` gains the largest atom shift of every line search.  Failed line
// searches restart from the gradient (610, 611 for the first two in a
// gradient direction).  At the end the better of the last two points is kept.
CgResult conmin(const CgProblem& p, int max_evaluations, float min_shift, int* counters, float& shift);

}  // namespace trv
