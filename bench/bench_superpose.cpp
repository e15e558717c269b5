// Superposition of two structures on 10,000 equivalent atom pairs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/structure_fixture.h"
#include "data/geometry.h"
#include "data/superpose.h"

namespace {

// Parallel per-atom coordinates and names; first holds the 1-based index of each residue's first
// atom, as make_chain fills it.
struct Chain {
  std::vector<float> x, y, z;
  std::vector<std::string> names;
  std::vector<int> first;
  trv::StructureRef ref() { return trv_test::vector_structure(x, y, z, names, first); }
};

// nres residues of four atoms on a self-avoiding-ish random walk inside a
// globule, so that the internal distances look like a protein's.
Chain make_chain(int nres, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> u(0.0f, 1.0f);
  Chain c;
  const char* names[] = {" N  ", " CA ", " C  ", " O  "};
  // The walk stays inside a sphere of radius 2.2 times the cube root of the atom count: 2,500
  // residues give 10,000 atoms and a radius of about 47.4.
  const float radius = 2.2f * std::cbrt(static_cast<float>(4 * nres));
  float px = 0, py = 0, pz = 0;
  for (int r = 0; r < nres; ++r) {
    c.first.push_back(static_cast<int>(c.x.size()) + 1);
    for (const char* nm : names) {
      float dx = u(gen), dy = u(gen), dz = u(gen);
      // Each step is a unit direction scaled to 1.5; the added 1e-3 keeps the divisor above zero.
      const float l = std::sqrt(dx * dx + dy * dy + dz * dz) + 1e-3f;
      px += 1.5f * dx / l;
      py += 1.5f * dy / l;
      pz += 1.5f * dz / l;
      const float d = std::sqrt(px * px + py * py + pz * pz);
      // A step that leaves the sphere is pulled back radially onto its surface.
      if (d > radius) { px *= radius / d; py *= radius / d; pz *= radius / d; }
      c.x.push_back(px);
      c.y.push_back(py);
      c.z.push_back(pz);
      c.names.push_back(nm);
    }
  }
  return c;
}

void BM_SuperposeAlignedStructures(benchmark::State& state) {
  // The argument counts atoms, four per residue: 10,000 gives 2,500 residues.
  const int nres = static_cast<int>(state.range(0)) / 4;
  const Chain s1 = make_chain(nres, 1);
  Chain s2 = s1;
  std::mt19937 gen(2);
  std::normal_distribution<float> noise(0.0f, 0.7f);
  // The copy gets noise of standard deviation 0.7 on each coordinate, then a rotation of 0.5 about
  // the normalised axis (1, 2, 3) and a shift of (5, -2, 7), which the fit has to undo.
  for (size_t i = 0; i < s2.x.size(); ++i) { s2.x[i] += noise(gen); s2.y[i] += noise(gen); s2.z[i] += noise(gen); }
  float u[] = {1, 2, 3};
  trv::norml1(u[0], u[1], u[2]);
  float q[9];
  trv::axis_angle_matrix(u, 0.5f, q);
  const float t0[] = {5, -2, 7};
  trv::transform_xyz(s2.x.data(), s2.y.data(), s2.z.data(), static_cast<int>(s2.x.size()), q, t0);
  std::vector<int> list(nres);
  // The same 1-based list on both sides pairs residue r of s1 with residue r of s2.
  for (int r = 0; r < nres; ++r) list[r] = r + 1;
  std::vector<int> flags(s1.x.size(), 1);
  std::vector<float> mean_dist(nres), drms_pos(nres);
  int npairs = 0;
  for (auto _ : state) {
    // A fresh copy, made outside the timed part, so every call starts from the same coordinates
    // whatever it does to v2.
    state.PauseTiming();
    Chain moving = s2;
    state.ResumeTiming();
    const trv::StructureRef v2 = moving.ref(), v1 = const_cast<Chain&>(s1).ref();
    trv::FitResult f;
    trv::superpose_aligned_structures(1, v1.view(), v2, trv::AlignedResidues{list.data(), list.data(), nres}, flags.data(),
                                      trv::SuperposeCriteria{0, 3.5f, 1.0f, 10.0f, std::string("    "), 0.0f}, f,
                                      mean_dist.data(), drms_pos.data());
    npairs = f.npairs;
    benchmark::DoNotOptimize(f.rms_after);
    benchmark::DoNotOptimize(drms_pos.data());
  }
  state.counters["pairs"] = npairs;
}

}  // namespace

BENCHMARK(BM_SuperposeAlignedStructures)->Arg(10000)->Unit(benchmark::kMillisecond);
