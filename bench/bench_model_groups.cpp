// Growing and shrinking the model groups: the time per cycle should grow
// linearly with the number of residues (every array is copied once out and
// once back, over the overlap only), and every cycle keeps the contents.
#include <benchmark/benchmark.h>

#include "data/allocators.h"
#include "data/groups.h"

using namespace trv;

namespace {

void resize_model(int residues) {
  cap::MAXRES = residues;
  amaxres(0);
  cap::MAXIMP = 5 * residues;
  amaximp(0);
  cap::MAXATM = 12 * residues;
  amaxatm(0);
  cap::MAXBND = cap::MAXATM;
  amaxbnd(0);
  cap::MAXANG = 2 * cap::MAXATM;
  amaxang(0);
  cap::MAXDIH = 3 * cap::MAXATM;
  amaxdih(0);
  cap::MAXLIC = 4 * cap::MAXATM;
  amaxlic(0);
}

void BM_GrowAndShrinkModelGroups(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  reset_capacities();
  allocate_all_data(0);
  cap::MAXSEQ = 3;
  amaxseq(0);
  resize_model(n / 2);
  const int na = 6 * n;  // atoms of the smaller size
  for (int i = 1; i <= na; ++i) {
    model_atoms.x(i) = static_cast<float>(i);
    model_atoms.iresatm(i) = i / 12 + 1;
  }
  for (int r = 1; r <= n / 2; ++r) model_residues.iatmr1(r) = 12 * (r - 1) + 1;
  for (auto _ : state) {
    resize_model(n);
    resize_model(n / 2);
    benchmark::DoNotOptimize(model_atoms.x.begin_ptr());
  }
  for (int i = 1; i <= na; ++i)
    if (model_atoms.x(i) != static_cast<float>(i) || model_atoms.iresatm(i) != i / 12 + 1) {
      state.SkipWithError("atom contents lost");
      break;
    }
  for (int r = 1; r <= n / 2; ++r)
    if (model_residues.iatmr1(r) != 12 * (r - 1) + 1) {
      state.SkipWithError("residue contents lost");
      break;
    }
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_GrowAndShrinkModelGroups)->RangeMultiplier(2)->Range(256, 8192)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
