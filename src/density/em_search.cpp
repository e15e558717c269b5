// The rotational and translational search and its Monte Carlo acceptance.
#include <cmath>
#include <string>
#include <vector>

#include "density/em_search.h"
#include "density/em_state.h"
#include "shell/formatter.h"
#include "shell/strings.h"

namespace trv::em {

namespace {

// Searches, for one model, the orientation and position that best overlap the target map. pdb2map
// runs rounds of exhaustive Euler-angle search, scoring each rotation with the fast
// nearest-grid-point score and narrowing the angle ranges and step around the best. It then
// rescores the winner with the full density score and may enter it into the model's ranked
// solution list through store_solution. translate wraps pdb2map with trial shifts of whole voxels,
// and montecarlomin accepts each better score outright and each worse one with a Metropolis
// probability. They share the model's coordinate copies: xyz is a search's start, work_xyz the
// trial, orient_xyz the best rotation and best_xyz the accepted pose.
constexpr float PI_F = 3.1415927f;
constexpr float HALF_PI_F = 1.5707964f;
constexpr float DEG_F = 57.29578f;               // degrees per radian
constexpr double INV_PI = 0.31830987732601135;   // stored 1/pi
constexpr double BOLTZMANN = static_cast<double>(1.9865f);
// Angle grids: a multiple of the step that matches a limit to within this
// fraction of a step counts as reaching it.
constexpr double GRID_TOLERANCE = 1.0e-6;

double deg(double radians) { return radians * static_cast<double>(DEG_F); }

// The values of one angle in a search round.
void angle_values(bool first_round, double centre, double half_range, double step, double upper_closed_limit,
                  bool closed, std::vector<double>& out) {
  out.clear();
  if (first_round) {
    // [0, limit) or [0, limit]: once around, or the half turn of teta.
    const double ratio = upper_closed_limit / step;
    // With a step of pi/4, the open 2 pi range has ratio 8 and gives ceil(8 - 1e-6) = 8 values, 0
    // to 7 pi/4, while teta's closed pi range gives floor(4 + 1e-6) + 1 = 5 values, 0 to pi.
    const long count = closed ? static_cast<long>(std::floor(ratio + GRID_TOLERANCE)) + 1
                              : static_cast<long>(std::ceil(ratio - GRID_TOLERANCE));
    for (long k = 0; k < count; ++k) out.push_back(static_cast<double>(k) * step);
    return;
  }
  // Later rounds step symmetrically about the centre: half_range 0.349 with step 0.04 gives kmax
  // 8, so 17 values; they are not wrapped into [0, 2 pi).
  const long kmax = static_cast<long>(std::floor(half_range / step + GRID_TOLERANCE));
  for (long k = -kmax; k <= kmax; ++k) out.push_back(centre + static_cast<double>(k) * step);
}

void log_fmt(std::string_view format, Items items) { fmt_write(6, format, items); }
void log_text(std::string_view text) { log_record(text); }

}  // namespace

// Fills the z-x-z Euler rotation matrix in phi, teta and psi; all three at zero give the identity,
// since every cosine is 1 and every sine 0.
void euler_matrix(double phi, double teta, double psi, double a[3][3]) {
  const double cf = std::cos(phi), sf = std::sin(phi);
  const double ct = std::cos(teta), stt = std::sin(teta);
  const double cp = std::cos(psi), sp = std::sin(psi);
  a[0][0] = cp * cf - ct * sf * sp;
  a[0][1] = cp * sf + ct * cf * sp;
  a[0][2] = sp * stt;
  a[1][0] = -sp * cf - ct * sf * cp;
  a[1][1] = -sp * sf + ct * cf * cp;
  a[1][2] = cp * stt;
  a[2][0] = stt * sf;
  a[2][1] = -stt * cf;
  a[2][2] = ct;
}

// Rotates xyz about the coordinate origin into work_xyz, then shifts the result so its
// mass-weighted centre equals md.centre, which turns the model about its centre of mass; the
// removed shift is returned. Precondition: md.centre and total_mass describe xyz, so a caller that
// moves xyz must call centre_of_mass first, as translate's move_to does.
void rotate_about_centre(int model_number, double phi, double teta, double psi, double& sx, double& sy,
                         double& sz) {
  Model& md = model(model_number);
  double a[3][3];
  euler_matrix(phi, teta, psi, a);
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
  const int na = md.atom_count;
  const Vec3* xyz = md.xyz.data();
  Vec3* work = md.work_xyz.data();
  const double* mass = md.mass.data();
  for (int i = 0; i < na; ++i) {
    const double x = xyz[i][0], y = xyz[i][1], z = xyz[i][2];
    const double u = a[0][0] * x + a[0][1] * y + a[0][2] * z;
    const double v = a[1][0] * x + a[1][1] * y + a[1][2] * z;
    const double w = a[2][0] * x + a[2][1] * y + a[2][2] * z;
    work[i] = {u, v, w};
    s0 += mass[i] * u;
    s1 += mass[i] * v;
    s2 += mass[i] * w;
  }
  const double f = 1.0 / md.total_mass;
  sx = s0 * f - md.centre[0];
  sy = s1 * f - md.centre[1];
  sz = s2 * f - md.centre[2];
  for (int i = 0; i < na; ++i) {
    work[i][0] -= sx;
    work[i][1] -= sy;
    work[i][2] -= sz;
  }
}

// Scores are kept per model in descending order by rank, while coordinates sit in slots that
// solution_ranks maps to ranks, so an insertion writes only one slot's coordinates. Inserting 9 at
// rank 2 into 10, 8, 5 gives 10, 9, 8, and each slot ranked 2 or lower moves down one rank.
void store_solution(int model_number, double score, int rank, int& first_flag) {
  State& st = state();
  const int k = st.solutions_kept;
  if (rank < 1 || rank > k) return;
  // A first_flag of 1 restarts the slot counter once and is then cleared, so later calls keep
  // counting.
  if (first_flag == 1) {
    first_flag = 0;
    st.store_counter = 1;
  }
  const int c = st.store_counter;
  ++st.store_counter;
  for (int j = k; j >= rank + 1; --j) st.solution_scores[score_pos(model_number, j)] = st.solution_scores[score_pos(model_number, j - 1)];
  st.solution_scores[score_pos(model_number, rank)] = score;
  int slot = 0;
  // While the counter leaves room, the next slot is taken; otherwise the slot holding rank k,
  // whose score has just dropped off, is reused.
  if (c + 1 <= k) {
    slot = c + 1;
    for (int s = 1; s <= c; ++s)
      if (st.solution_ranks[score_pos(model_number, s)] >= rank) ++st.solution_ranks[score_pos(model_number, s)];
  } else {
    for (int s = 1; s <= k; ++s)
      if (st.solution_ranks[score_pos(model_number, s)] == k) {
        slot = s;
        break;
      }
    if (slot == 0) return;  // not reached: a full list holds every rank
    for (int s = 1; s <= k; ++s)
      if (s != slot && st.solution_ranks[score_pos(model_number, s)] >= rank) ++st.solution_ranks[score_pos(model_number, s)];
  }
  st.solution_ranks[score_pos(model_number, slot)] = rank;
  const Model& md = model(model_number);
  for (int a = 1; a <= md.atom_count; ++a) {
    const size_t pos = solution_atom_pos(model_number, slot, a);
    st.solution_x[pos] = static_cast<float>(md.work_xyz[a - 1][0]);
    st.solution_y[pos] = static_cast<float>(md.work_xyz[a - 1][1]);
    st.solution_z[pos] = static_cast<float>(md.work_xyz[a - 1][2]);
  }
}

void pdb2map(float p, float step, std::string_view /*docking_log*/, int model_number, float q, double& score,
             int& first_flag, int function) {
  State& st = state();
  Model& md = model(model_number);
  st.best = BestOrientation();
  st.round_orientations.clear();
  double centre[3] = {PI_F, HALF_PI_F, PI_F};
  double range[3] = {PI_F, HALF_PI_F, PI_F};
  float s = step;
  // The best must be beaten strictly from 0, so only positive scores count and the first of equal
  // scores stays.
  double best = 0.0;
  int counter = 0;
  // Unrotated until an orientation scores above 0.
  md.orient_xyz = md.xyz;
  std::vector<double> phis, tetas, psis;
  const std::string dashes = "rotate > " + std::string(62, '-');
  // The loop runs while the step exceeds 0.2 degrees: a 30 degree start gives rounds at 30, 6, 1.2
  // and 0.24 degrees, then 0.048 + 0.8 is not above 1.
  while (s * DEG_F + 0.8f > 1.0f) {
    ++counter;
    bool found = false;
    const bool first = counter == 1;
    const double sd = s;
    angle_values(first, centre[0], range[0], sd, 2.0 * static_cast<double>(PI_F), false, phis);
    angle_values(first, centre[1], range[1], sd, static_cast<double>(PI_F), true, tetas);
    angle_values(first, centre[2], range[2], sd, 2.0 * static_cast<double>(PI_F), false, psis);
    long tried = 0;
    for (double phi : phis)
      for (double teta : tetas)
        for (double psi : psis) {
          double sx, sy, sz, sc;
          rotate_about_centre(model_number, phi, teta, psi, sx, sy, sz);
          ccf_pdb2map(model_number, sc, p, q, 1, function);
          ++tried;
          if (sc > best) {
            best = sc;
            st.best = BestOrientation{phi, teta, psi, {sx, sy, sz}};
            found = true;
            md.orient_xyz = md.work_xyz;
          }
        }
    st.round_orientations.push_back(tried);
    if (found) {
      log_fmt("('rotate > Summary of search round',I2,' - increase in the score')", {It(counter)});
      log_text("rotate > Orientation range:");
      log_fmt("('rotate > phi=',F5.1,'->',F5.1,'  teta=',F5.1,'->',F5.1,'  psi=',F5.1,'->',F5.1)",
              {It(deg(centre[0] - range[0])), It(deg(centre[0] + range[0])), It(deg(centre[1] - range[1])),
               It((centre[1] + range[1]) * 180.0 * INV_PI), It(deg(centre[2] - range[2])),
               It(deg(centre[2] + range[2]))});
      log_fmt("('rotate > Step size:',F6.2)", {It(s * DEG_F)});
      log_text("rotate > The rotation angles (phi, teta, psi) for the best fit are:");
      log_fmt("('rotate > ',F5.1,1X,F5.1,1X,F5.1)", {It(deg(st.best.phi)), It(deg(st.best.teta)), It(deg(st.best.psi))});
      log_text("rotate > The translation vector (x, y, z) for the best fit is:");
      log_fmt("('rotate > ',F7.1,1X,F7.1,1X,F7.1)", {It(st.best.shift[0]), It(st.best.shift[1]), It(st.best.shift[2])});
      log_fmt("('rotate > The simple score is:',F10.2)", {It(best)});
      log_text(dashes);
      // Only an improving round recentres; otherwise the next, narrower round stays about the
      // previous centre.
      centre[0] = st.best.phi;
      centre[1] = st.best.teta;
      centre[2] = st.best.psi;
    } else {
      log_fmt("('rotate > Search round',I2,' - no increase in the score')", {It(counter)});
      log_text(dashes);
    }
    // After round one the phi and psi ranges shrink from pi to pi/9 (20 degrees) and teta takes
    // the same range; later rounds divide each range by 8 while the step is divided by 5.
    s = s * 0.2f;
    if (first) {
      range[0] = range[0] * 0.1111111111111111;
      range[2] = range[2] * 0.1111111111111111;
      range[1] = range[0];
    } else {
      for (double& r : range) r = r * 0.125;
    }
  }
  md.work_xyz = md.orient_xyz;
  double final_score = 0.0;
  // Mode 2, the full density score over each atom's box, gives the score that is ranked and
  // returned.
  ccf_pdb2map(model_number, final_score, p, q, 2, function);
  const int k = st.solutions_kept;
  // A non-positive score, or one equal to a held score, is not stored; otherwise it enters at the
  // first rank whose held score is lower. With held 10, 8, 5, a 9 enters at rank 2, while an 8
  // stops at rank 2 unstored.
  for (int rank = 1; rank <= k; ++rank) {
    const double held = st.solution_scores[score_pos(model_number, rank)];
    if (final_score <= 0.0 || final_score == held) break;
    if (final_score > held) {
      store_solution(model_number, final_score, rank, first_flag);
      break;
    }
  }
  // best_xyz follows this orientation whenever its score equals the top rank, whether just stored
  // there or already equal to it.
  if (final_score == st.solution_scores[score_pos(model_number, 1)]) md.best_xyz = md.orient_xyz;
  else log_text("rotate > no increase in the score");
  score = final_score;
}

// A score s above b is accepted outright; otherwise it is accepted when exp((s - b) / (BOLTZMANN
// t)) exceeds a uniform draw. For s - b = -10 and t = 300 that is exp(-10 / 595.95), about 0.983.
// Acceptance sets b to s, even when lower, and copies orient_xyz to best_xyz. The temperature is
// loaded only on round 1 and is not changed here.
void montecarlomin(double s, int model_number, int round, double& b, double tx, double ty, double tz) {
  State& st = state();
  Model& md = model(model_number);
  if (round == 1) st.temperature = st.mc_temperature;
  const double t = st.temperature;
  auto move_lines = [&] {
    log_text("MC_min > The tanslation vector (x, y, z) from last center of mass:");
    log_fmt("('MC_min > ',F7.1,1X,F7.1,1X,F7.1)", {It(tx), It(ty), It(tz)});
  };
  auto centre_line = [&] {
    log_fmt("('MC_min > The new center of mass of the protein (x, y, z):',F5.1,1X,F5.1,1X,F5.1)",
            {It(md.centre[0]), It(md.centre[1]), It(md.centre[2])});
  };
  if (s > b) {
    log_fmt("('MC_min > Summary of minimization step number',I4,1X,/,'MC_min > " + std::string(49, '=') + "')",
            {It(round)});
    log_fmt("('MC_min > T = ',F7.1)", {It(t)});
    move_lines();
    centre_line();
    log_fmt("('MC_min > The global score is:',F15.2,/,'MC_min > " + std::string(65, '-') + "')", {It(s)});
    b = s;
    md.best_xyz = md.orient_xyz;
    return;
  }
  const double prob = std::exp((s - b) / (BOLTZMANN * t));
  const float u = uniform_draw();
  log_fmt("('MC_min > step no. ',I4,3X,'P=',F8.3,3X,'random=',F8.3)", {It(round), It(prob), It(u)});
  if (prob > static_cast<double>(u)) {
    b = s;
    md.best_xyz = md.orient_xyz;
    log_fmt("('MC_min > Summary of minimization step number',I4,1X,'(Monte Carlo)',/,'MC_min > " +
                std::string(40, '=') + "')",
            {It(round)});
    centre_line();
    move_lines();
    log_fmt("('MC_min > T = ',F7.1)", {It(t)});
    log_fmt("('MC_min > The global score is:',F15.2,/,'MC_min > " + std::string(71, '-') + "')", {It(s)});
  } else {
    log_fmt("('MC_min > Minimization step number',I4,1X,/,'MC_min > " + std::string(33, '=') + "')", {It(round)});
    log_text("MC_min > no increase in the score");
    log_fmt("('MC_min > T = ',F7.1)", {It(t)});
    log_fmt("('MC_min > The global score is:',F15.2,/,'MC_min > " + std::string(71, '-') + "')", {It(b)});
  }
}

void translate(float p, float step, std::string_view docking_log, float q, double& score, int model_number,
               int round, int mode, double& current, int& first_flag, int function) {
  State& st = state();
  Model& md = model(model_number);
  double b = st.solution_scores[score_pos(model_number, 1)];
  double rec_t[3] = {0.0, 0.0, 0.0};
  BestOrientation rec_orient;
  const double voxel = p;

  // Each trial shift starts from round_xyz, not from the previous trial, and moves by -t voxels of
  // size p; the centre is recomputed because rotate_about_centre relies on it.
  auto move_to = [&](const double t[3]) {
    for (int a = 0; a < md.atom_count; ++a)
      for (int d = 0; d < 3; ++d) md.xyz[a][d] = md.round_xyz[a][d] - t[d] * voxel;
    centre_of_mass(model_number);
  };
  auto move_lines = [&](const double t[3]) {
    log_fmt("('TranRot> The translation vector in voxel units (x, y, z):',F7.1,1X,F7.1,1X,F7.1)",
            {It(t[0]), It(t[1]), It(t[2])});
    log_text("TranRot> " + std::string(71, '-'));
  };

  // Mode 0 runs one rotational search from the current coordinates; a result not above b leaves
  // them untouched.
  if (mode == 0) {
    double s = 0.0;
    pdb2map(p, step, docking_log, model_number, q, s, first_flag, function);
    score = s;
    if (s <= b) {
      open_docking_log(docking_log);
      put_record(DOCK_UNIT, "TranRot> Summary of global rotation - no increase in the score");
      close_docking_log();
      current = b;
      return;
    }
    b = s;
    rec_orient = st.best;
  } else if (mode == 1) {
    double t[3];
    // One voxel along every axis: one of the 8 diagonal neighbours of the start.
    for (double& tk : t) tk = uniform_draw() < 0.5f ? -1.0 : 1.0;
    move_lines(t);
    move_to(t);
    double s = 0.0;
    pdb2map(p, step, docking_log, model_number, q, s, first_flag, function);
    score = s;
    montecarlomin(s, model_number, round, b, t[0], t[1], t[2]);
    // montecarlomin sets b to s on acceptance, so s < b means rejection, and the model returns to
    // round_xyz.
    if (s < b) {
      md.xyz = md.round_xyz;
      centre_of_mass(model_number);
      current = b;
      return;
    }
    open_docking_log(docking_log);
    put(DOCK_UNIT, "('TranRot> Minimization step no.',I4,1X,/,'TranRot> " + std::string(25, '=') + "')", {It(round)});
    close_docking_log();
    log_fmt("('TranRot> The new center of mass of the protein (x, y, z):',F5.1,1X,F5.1,1X,F5.1)",
            {It(md.centre[0]), It(md.centre[1]), It(md.centre[2])});
    for (int d = 0; d < 3; ++d) rec_t[d] = t[d];
    rec_orient = st.best;
  } else if (mode == 2) {
    open_docking_log(docking_log);
    put(DOCK_UNIT, "('TranRot> Local exhaustive optimization for minimization step no.',I4)", {It(round)});
    close_docking_log();
    // All 26 neighbouring voxels are tried, each judged against the b left by the previous trial;
    // s == b afterwards marks acceptance, and the last accepted trial is reported.
    for (int ta = -1; ta <= 1; ++ta)
      for (int tb = -1; tb <= 1; ++tb)
        for (int tc = -1; tc <= 1; ++tc) {
          if (ta == 0 && tb == 0 && tc == 0) continue;
          const double t[3] = {static_cast<double>(ta), static_cast<double>(tb), static_cast<double>(tc)};
          move_lines(t);
          move_to(t);
          double s = 0.0;
          pdb2map(p, step, docking_log, model_number, q, s, first_flag, function);
          score = s;
          montecarlomin(s, model_number, round, b, t[0], t[1], t[2]);
          if (s == b) {
            for (int d = 0; d < 3; ++d) rec_t[d] = t[d];
            rec_orient = st.best;
          }
        }
  }
  // Any other mode searches nothing and just restores best_xyz. Only mode 2 recomputes the centre,
  // since its last move_to need not be the accepted pose.
  md.xyz = md.best_xyz;
  if (mode == 2) centre_of_mass(model_number);
  open_docking_log(docking_log);
  put(DOCK_UNIT, "('TranRot> The new center of mass of the protein (x, y, z):',F5.1,1X,F5.1,1X,F5.1)",
      {It(md.centre[0]), It(md.centre[1]), It(md.centre[2])});
  put(DOCK_UNIT, "('TranRot> The best translation vector in voxel units (x, y, z):',F7.1,1X,F7.1,1X,F7.1)",
      {It(rec_t[0]), It(rec_t[1]), It(rec_t[2])});
  put_record(DOCK_UNIT, "TranRot> The rotation angles (phi, teta, psi) for the best fit are:");
  put(DOCK_UNIT, "('TranRot> ',F5.1,1X,F5.1,1X,F5.1)",
      {It(deg(rec_orient.phi)), It(deg(rec_orient.teta)), It(deg(rec_orient.psi))});
  put_record(DOCK_UNIT, "TranRot> The second translation vector (x, y, z) for the best fit is:");
  put(DOCK_UNIT, "('TranRot> ',F7.1,1X,F7.1,1X,F7.1)",
      {It(rec_orient.shift[0]), It(rec_orient.shift[1]), It(rec_orient.shift[2])});
  put(DOCK_UNIT, "('TranRot> The global score is:',F15.2,/,'TranRot> " + std::string(63, '-') + "')", {It(b)});
  close_docking_log();
  current = b;
}

// ---- Helpers that nothing calls ---------------------------------------------------

void random_direction(float v[3]) {
  const float u1 = uniform_draw(), u2 = uniform_draw(), u3 = uniform_draw();
  const float two_pi = 2.0f * PI_F;
  v[0] = std::cos(two_pi * u2);
  v[1] = std::sin(two_pi * u2);
  v[2] = u3 * std::sin(two_pi * u1) * std::cos(two_pi * u1);
}

// Atoms are paired by index up to the smaller count, using only those named " CA " in model_a. One
// pair differing by (3, 4, 0) gives sqrt(25 / 1) = 5, and no pair gives -999.
void ca_rms_deviation(int model_a, int model_b, float& result) {
  const Model& a = model(model_a);
  const Model& b = model(model_b);
  float sum = 0.0f;
  int pairs = 0;
  const int na = std::min(a.atom_count, b.atom_count);
  for (int i = 0; i < na; ++i) {
    if (a.atom_name[i] != " CA ") continue;
    for (int d = 0; d < 3; ++d) {
      const float diff = static_cast<float>(a.xyz[i][d] - b.xyz[i][d]);
      sum += diff * diff;
    }
    ++pairs;
  }
  result = pairs > 0 ? std::sqrt(sum * (1.0f / static_cast<float>(pairs))) : -999.0f;
}

// Moves each origin coordinate so the bounding box starts at least 1 above it and ends at most n p
// above it; the second adjustment wins a conflict. Example: n = 50 and p = 2 give edge 100, so a
// box from 10 to 120 with origin 0 moves the origin to 20.
void fit_box_origin(int model_number, double& ox, double& oy, double& oz, float p) {
  const Model& md = model(model_number);
  const double edge = static_cast<double>(state().n) * p;
  double* o[3] = {&ox, &oy, &oz};
  for (int d = 0; d < 3; ++d) {
    if (md.box_min[d] - *o[d] < 1.0) *o[d] = md.box_min[d] - 1.0;
    if (md.box_max[d] - *o[d] > edge) *o[d] = md.box_max[d] - edge;
  }
}

}  // namespace trv::em
