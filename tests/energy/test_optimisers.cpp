// The conjugate-gradient minimiser on analytic functions (a badly scaled
// quadratic, the extended Rosenbrock function, the evaluation limit, an empty
// variable set, failed line searches, an update that is no descent direction)
// and molecular dynamics (the integrator on a two-atom oscillator, starting
// velocities, rescaling, reproducibility, the returned structure, no step).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "energy/cg_routines.h"
#include "energy/md.h"
#include "shell/output_files.h"
#include "shell/units.h"
#include "test_support.h"

using namespace trv;

namespace {

// n atoms of free coordinates with a gradient of their own; the objective
// sees the 3n variables as v[3 (a - 1) + k].
struct Vars {
  int n;
  std::vector<float> x, y, z, gx, gy, gz;
  std::vector<int> list;
  std::function<double(const std::vector<double>& v, std::vector<double>& g)> f;
  int evaluations = 0;
  explicit Vars(int atoms) : n(atoms), x(atoms), y(atoms), z(atoms), gx(atoms), gy(atoms), gz(atoms), list(atoms) {
    std::iota(list.begin(), list.end(), 1);
  }
  float& var(int i) { return i % 3 == 0 ? x[i / 3] : i % 3 == 1 ? y[i / 3] : z[i / 3]; }
  std::vector<double> values() {
    std::vector<double> v(3 * n);
    for (int i = 0; i < 3 * n; ++i) v[i] = var(i);
    return v;
  }
  CgProblem problem() {
    CgProblem p;
    p.n = n;
    p.list = list.data();
    p.x = x.data(), p.y = y.data(), p.z = z.data();
    p.gx = gx.data(), p.gy = gy.data(), p.gz = gz.data();
    p.evaluate = [this](int dflag) {
      ++evaluations;
      std::vector<double> g(3 * n, 0.0);
      const double e = f(values(), g);
      if (dflag)
        for (int i = 0; i < 3 * n; ++i) (i % 3 == 0 ? gx : i % 3 == 1 ? gy : gz)[i / 3] = static_cast<float>(g[i]);
      return e;
    };
    p.error_raised = [] { return false; };
    return p;
  }
};

// sum c_i (v_i - m_i)^2 / 2, condition number 1000.
double quadratic(const std::vector<double>& v, std::vector<double>& g) {
  double e = 0.0;
  const int n = static_cast<int>(v.size());
  for (int i = 0; i < n; ++i) {
    const double c = std::pow(1000.0, static_cast<double>(i) / (n - 1)), t = v[i] - 0.1 * (i + 1);
    e += 0.5 * c * t * t;
    g[i] = c * t;
  }
  return e;
}

double rosenbrock(const std::vector<double>& v, std::vector<double>& g) {
  double e = 0.0;
  for (size_t i = 0; i + 1 < v.size(); i += 2) {
    const double a = v[i + 1] - v[i] * v[i], b = 1.0 - v[i];
    e += 100.0 * a * a + b * b;
    g[i] = -400.0 * v[i] * a - 2.0 * b;
    g[i + 1] = 200.0 * a;
  }
  return e;
}

}  // namespace

TEST(Conmin, ReachesTheMinimumOfAnalyticFunctions) {
  trv_test::fresh_status();
  struct Case {
    const char* name;
    double (*f)(const std::vector<double>&, std::vector<double>&);
    std::function<double(int)> start, minimum;
    double tol;
  };
  const std::vector<Case> cases = {
      {"quadratic", quadratic, [](int i) { return std::sin(1.0 + i); }, [](int i) { return 0.1 * (i + 1); }, 1e-4},
      {"rosenbrock", rosenbrock, [](int i) { return i % 2 == 0 ? -1.2 : 1.0; }, [](int) { return 1.0; }, 1e-3},
  };
  for (const Case& c : cases) {
    Vars v(10);
    v.f = c.f;
    for (int i = 0; i < 30; ++i) v.var(i) = static_cast<float>(c.start(i));
    // The base value of every line search goes to the progress records.
    const std::string dir = trv_test::temp_dir("conmin_progress");
    ASSERT_EQ(open_output(18, dir + "/p.dat"), 0);
    ProgressReport pr;
    pr.frequency = 1;
    CgProblem p = v.problem();
    p.progress = &pr;
    int counters[5] = {0, 7, 7, 0, 0};
    float shift = 0.0f;
    const CgResult r = conmin(p, 20000, 1e-7f, counters, shift);
    ASSERT_EQ(close_output(18), 0);
    EXPECT_NE(r.status, 3) << c.name;
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(v.var(i), c.minimum(i), c.tol) << c.name << " variable " << i;
    EXPECT_EQ(counters[2] + 1, v.evaluations) << c.name;  // the search's own plus the final comparison
    EXPECT_GT(shift, 0.0f);
    const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(dir + "/p.dat"));
    ASSERT_GT(lines.size(), 5u) << c.name;
    double last = 1e300;
    for (const std::string& l : lines) {
      const double f0 = std::stod(l.substr(14, 16));
      EXPECT_LE(f0, last) << c.name << ": " << l;
      last = f0;
    }
    EXPECT_EQ(std::stoi(lines.front().substr(0, 7)), 0);  // the record of iteration 0 comes first
  }
}

TEST(Conmin, EvaluationLimitEmptySetAndFailedSearches) {
  trv_test::fresh_status();
  {  // One evaluation allowed: the better of the start and the first trial point.
    Vars v(2);
    v.f = quadratic;
    for (int i = 0; i < 6; ++i) v.var(i) = 3.0f;
    std::vector<double> g(6);
    const double e0 = quadratic(v.values(), g);
    int counters[5] = {};
    float shift = 0.0f;
    const CgResult r = conmin(v.problem(), 1, 0.01f, counters, shift);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(counters[2], 2);
    EXPECT_EQ(r.initial, e0);
    EXPECT_LT(r.current, e0);
    EXPECT_NEAR(quadratic(v.values(), g), r.current, 1e-9 * e0);
  }
  {  // No variables: one evaluation, converged.
    Vars v(0);
    v.f = quadratic;
    int counters[5] = {};
    float shift = 0.0f;
    const CgResult r = conmin(v.problem(), 100, 0.01f, counters, shift);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(counters[2], 1);
    EXPECT_EQ(counters[1], 0);
  }
  {  // A gradient that points uphill: every line search fails; 610 and 611
     // report the first two, the search restarts until the limit.
    Vars v(1);
    v.f = [](const std::vector<double>& x, std::vector<double>& g) {
      double e = 0.0;
      for (size_t i = 0; i < x.size(); ++i) e += x[i] * x[i], g[i] = -2.0 * x[i];
      return e;
    };
    v.var(0) = 1.0f, v.var(1) = -2.0f, v.var(2) = 0.5f;
    const std::vector<double> start = v.values();
    int counters[5] = {};
    float shift = 0.0f;
    CgResult r;
    const std::string log = trv_test::logged([&] { r = conmin(v.problem(), 300, 0.01f, counters, shift); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(trv_test::message_numbers(log), (std::vector<int>{610, 611})) << log;
    // The second failure does not stop the search either.
    const size_t at = trv_test::message_pos(log, 611);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(log.find("restarting from the gradient", at), std::string::npos) << log;
    EXPECT_EQ(v.values(), start);  // no trial point was better, every restart is at the start
  }
}

TEST(Conmin, ErrorStatusEndsTheSearchAtAPoint) {
  trv_test::fresh_status();
  Vars v(2);
  v.f = quadratic;
  for (int i = 0; i < 6; ++i) v.var(i) = 2.0f;
  CgProblem p = v.problem();
  p.error_raised = [&v] { return v.evaluations >= 4; };
  int counters[5] = {};
  float shift = 0.0f;
  const CgResult r = conmin(p, 100, 0.01f, counters, shift);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(v.evaluations, 4);  // no final comparison after the error
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(std::isfinite(v.var(i)));
}

// A saddle whose cross curvature across the first search line is 2^50
// times the curvature along it:
//   E = (u^2 + v^2) / 2 - a (u + v) + (1 + c) w^2 / 2 - w + B (u - v) w
// with (u, v, w) the coordinates relative to (1, 2, 3), a = 2^-15, c = 2^-30,
// B = 2^50.  The first line search accepts its first trial point, start +
// (a, a, 1), with the slope c along the line.  The exact update direction
// there is downhill, but its small components vanish when it is stored in
// single precision: what is left is the step just made, along which the
// slope is +c, so the update is no descent direction.  Every quantity is a
// power of two or a sum that single precision holds exactly, so the run is
// the same on every conforming machine.
TEST(Conmin, NoDescentDirectionReturnsTheAcceptedPoint) {
  trv_test::fresh_status();
  const double a = std::ldexp(1.0, -15), c = std::ldexp(1.0, -30), B = std::ldexp(1.0, 50);
  const double P[3] = {1.0, 2.0, 3.0};
  auto saddle = [&](const std::vector<double>& x, std::vector<double>& g) {
    const double u = x[0] - P[0], v = x[1] - P[1], w = x[2] - P[2];
    g[0] = u - a + B * w, g[1] = v - a - B * w, g[2] = (1.0 + c) * w - 1.0 + B * (u - v);
    return 0.5 * (u * u + v * v) - a * (u + v) + 0.5 * (1.0 + c) * w * w - w + B * (u - v) * w;
  };
  Vars v(1);
  v.f = saddle;
  v.x[0] = 1.0f, v.y[0] = 2.0f, v.z[0] = 3.0f;
  std::vector<std::vector<double>> points;
  std::vector<double> values;
  CgProblem p = v.problem();
  auto base = p.evaluate;
  p.evaluate = [&](int dflag) {
    points.push_back(v.values());
    values.push_back(base(dflag));
    return values.back();
  };
  p.error_raised = [] { return false; };  // status 3 can only come from the direction test
  int counters[5] = {};
  float shift = 0.0f;
  CgResult r;
  const std::string log = trv_test::logged([&] { r = conmin(p, 100, 1e-6f, counters, shift); });
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(counters[1], 1);
  EXPECT_EQ(counters[2], 2);
  EXPECT_TRUE(trv_test::message_numbers(log).empty()) << log;  // no line search failed
  // The accepted point with its value, and no evaluation after it: the
  // direction left in the work vector is never tried as a point.  Here it
  // is (a, a, 1), whose value (about -2 B) is far below the accepted one.
  const std::vector<double> accepted = {1.0 + a, 2.0 + a, 4.0};
  EXPECT_EQ(v.values(), accepted);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1], accepted);
  EXPECT_EQ(r.current, values[1]);
  EXPECT_LT(r.current, r.initial - 0.4);
  std::vector<double> g(3);
  EXPECT_LT(saddle({a, a, 1.0}, g), -B);
  EXPECT_FLOAT_EQ(r.max_shift, static_cast<float>(std::sqrt(1.0 + 2.0 * a * a)));
}

namespace {

constexpr double ACCEL = 4.1868e-7 * 83.25701;  // velocity change per unit gradient and fs^2

// Two atoms on the x axis under E = K/2 (d - d0)^2.
struct Oscillator {
  Vars v{2};
  std::vector<float> vx{0, 0}, vy{0, 0}, vz{0, 0}, xmin{0, 0}, ymin{0, 0}, zmin{0, 0};
  double k, d0 = 4.0;
  explicit Oscillator(double omega) : k(omega * omega / (2.0 * ACCEL)) {
    v.f = [this](const std::vector<double>& c, std::vector<double>& g) {
      const double dx = c[3] - c[0], dy = c[4] - c[1], dz = c[5] - c[2];
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz), t = d - d0;
      const double s = k * t / d;
      g[0] = -s * dx, g[1] = -s * dy, g[2] = -s * dz, g[3] = s * dx, g[4] = s * dy, g[5] = s * dz;
      return 0.5 * k * t * t;
    };
    v.x = {0.0f, 4.5f};
  }
  MdArrays arrays() {
    MdArrays a;
    a.vx = vx.data(), a.vy = vy.data(), a.vz = vz.data();
    a.xmin = xmin.data(), a.ymin = ymin.data(), a.zmin = zmin.data();
    return a;
  }
};

}  // namespace

TEST(MolecularDynamics, IntegratorOfATwoAtomOscillator) {
  trv_test::fresh_status();
  const double omega = 0.01;  // per fs, time step 1 fs
  Oscillator o(omega);
  MdSettings s;
  s.equilibrate = 0;  // no rescaling
  s.init_velocities = false;
  s.temperature = 300.0f;
  s.time_step = 1.0f;
  s.cap_shift = 1.0e6f;
  s.returned = "FINAL";
  const int per_period = static_cast<int>(std::lround(2.0 * M_PI / omega));
  const int periods = 100;
  std::vector<double> d, h;
  CgProblem p = o.v.problem();
  auto base = p.evaluate;
  p.evaluate = [&](int dflag) {
    const double e = base(dflag);
    d.push_back(o.v.x[1] - o.v.x[0]);
    h.push_back(e + kinetic_energy(2, o.v.list.data(), o.vx.data(), o.vy.data(), o.vz.data()));
    return e;
  };
  s.steps = per_period * periods;
  int32_t seed = 1;
  int counters[5] = {};
  float shift = 0.0f;
  const MdResult r = md(p, o.arrays(), s, seed, counters, shift);
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.returned, "FINAL");
  // The period from the upward zero crossings of d - d0.
  std::vector<double> up;
  for (size_t i = 1; i < d.size(); ++i)
    if (d[i - 1] < o.d0 && d[i] >= o.d0)
      up.push_back(static_cast<double>(i - 1) + (o.d0 - d[i - 1]) / (d[i] - d[i - 1]));
  ASSERT_GE(up.size(), 90u);
  const double period = (up.back() - up.front()) / static_cast<double>(up.size() - 1);
  EXPECT_NEAR(period, 2.0 * M_PI / omega, 0.01 * 2.0 * M_PI / omega);
  // E + KE.
  const double mean = std::accumulate(h.begin() + 1, h.end(), 0.0) / static_cast<double>(h.size() - 1);
  for (size_t i = 1; i < h.size(); ++i) ASSERT_LT(std::fabs(h[i] - mean), 0.01 * mean) << i;
  std::vector<double> means;
  for (int k = 0; k < periods; ++k)
    means.push_back(std::accumulate(h.begin() + 1 + k * per_period, h.begin() + 1 + (k + 1) * per_period, 0.0) /
                    per_period);
  EXPECT_LT(std::fabs(means.back() - means.front()), 0.001 * means.front());
}

TEST(MolecularDynamics, VelocitiesRescalingSeedsAndTheReturnedModel) {
  trv_test::fresh_status();
  // Starting velocities of 2,000 atoms at 300 K.
  Vars many(2000);
  many.f = [](const std::vector<double>&, std::vector<double>&) { return 0.0; };
  std::vector<float> vx(2000), vy(2000), vz(2000), xm(2000), ym(2000), zm(2000);
  MdArrays a;
  a.vx = vx.data(), a.vy = vy.data(), a.vz = vz.data(), a.xmin = xm.data(), a.ymin = ym.data(), a.zmin = zm.data();
  MdSettings s;
  s.steps = 0;
  int32_t seed = -1357;
  int counters[5] = {};
  float shift = 0.0f;
  MdResult r = md(many.problem(), a, s, seed, counters, shift);
  EXPECT_EQ(many.evaluations, 1);
  EXPECT_EQ(r.mean, r.initial);
  EXPECT_EQ(r.stdev, 0.0);
  const double t0 = md_temperature(kinetic_energy(2000, many.list.data(), vx.data(), vy.data(), vz.data()), 2000);
  EXPECT_NEAR(t0, 300.0, 0.08 * 300.0);
  EXPECT_NE(seed, -1357);
  // One step with rescaling every step gives exactly the temperature.
  s.steps = 1;
  s.equilibrate = 1;
  s.init_velocities = false;
  s.cap_shift = 1e6f;
  r = md(many.problem(), a, s, seed, counters, shift);
  const double t1 = md_temperature(kinetic_energy(2000, many.list.data(), vx.data(), vy.data(), vz.data()), 2000);
  EXPECT_NEAR(t1, 300.0, 1e-5 * 300.0);

  // One seed, bit-identical runs; FINAL keeps the last structure, otherwise
  // the lowest one comes back.
  auto run = [](const std::string& returned, int32_t sd, std::vector<float>& out, MdResult& res) {
    Oscillator o(0.05);
    MdSettings m;
    m.steps = 60;
    m.time_step = 1.0f;
    m.temperature = 5000.0f;
    m.returned = returned;
    int c[5] = {};
    float sh = 0.0f;
    res = md(o.v.problem(), o.arrays(), m, sd, c, sh);
    out = {o.v.x[0], o.v.y[0], o.v.z[0], o.v.x[1], o.v.y[1], o.v.z[1]};
    if (returned != "FINAL") {
      EXPECT_EQ(out[0], o.xmin[0]);
      EXPECT_EQ(out[4], o.ymin[1]);
    }
  };
  std::vector<float> f1, f2, low;
  MdResult r1, r2, rl;
  run("FINAL", -77, f1, r1);
  run("FINAL", -77, f2, r2);
  run("LOWEST", -77, low, rl);
  EXPECT_EQ(f1, f2);
  EXPECT_EQ(r1.current, r2.current);
  EXPECT_NE(f1, low);
  EXPECT_EQ(rl.returned, "LOWEST");
  EXPECT_LE(rl.lowest, rl.initial);
  EXPECT_GE(rl.highest, rl.lowest);
  // A time step of 0 or a negative temperature: 609 and no step.
  for (const auto& [step, temp] : {std::pair{0.0f, 300.0f}, std::pair{1.0f, -1.0f}}) {
    Oscillator o(0.05);
    MdSettings m;
    m.time_step = step, m.temperature = temp;
    int c[5] = {};
    float sh = 0.0f;
    int32_t sd = 3;
    MdResult res;
    const std::string log = trv_test::logged([&] { res = md(o.v.problem(), o.arrays(), m, sd, c, sh); });
    EXPECT_FALSE(res.ran);
    EXPECT_EQ(o.v.evaluations, 0);
    EXPECT_EQ(trv_test::message_numbers(log), std::vector<int>{609});
  }
}

// Progress records at frequency 10: regular records on multiples; the final
// record unless the last record already had its counter (a run ending on a
// multiple inside a line search still reports its final state).
TEST(Wrdeb, FinalRecordOnlyWhenNotYetReported) {
  trv_test::fresh_status();
  struct Case {
    std::vector<std::pair<int, int>> calls;  // (mode, first counter)
    std::vector<int> written;
  };
  const std::vector<Case> cases = {
      {{{0, 0}, {0, 10}, {0, 20}, {1, 25}}, {0, 10, 20, 25}},
      {{{0, 0}, {0, 10}, {0, 20}, {1, 30}}, {0, 10, 20, 30}},
      {{{0, 0}, {0, 5}, {0, 10}, {1, 10}}, {0, 10}},
      {{{0, 0}, {0, 9}, {0, 10}, {0, 11}, {1, 11}}, {0, 10, 11}},
  };
  for (const Case& c : cases) {
    const std::string dir = trv_test::temp_dir("wrdeb_records");
    ASSERT_EQ(open_output(18, dir + "/p.dat"), 0);
    ProgressReport pr;
    pr.frequency = 10;
    for (const auto& [mode, c1] : c.calls) wrdeb(pr, mode, c1, c1, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0f, 0.0f);
    ASSERT_EQ(close_output(18), 0);
    std::vector<int> got;
    for (const std::string& l : trv_test::lines_of(trv_test::read_file(dir + "/p.dat"))) got.push_back(std::stoi(l.substr(0, 7)));
    EXPECT_EQ(got, c.written) << "final counter " << c.calls.back().second;
  }
}
