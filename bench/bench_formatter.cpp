// Writing and reading PDB-like atom records through the record formatter.
#include <benchmark/benchmark.h>

#include <string>

#include "shell/formatter.h"

namespace {

// Fortran-style edit descriptors for a PDB-like atom record: name (a6), serial (i5), atom (a4),
// alternate location, residue, chain, residue number, insertion code, then three coordinates
// (3f8.3), occupancy and B (2f6.2).
constexpr const char* ATOM_FORMAT = "(a6,i5,1x,a4,a1,a3,1x,a1,a4,a1,3x,3f8.3,2f6.2)";

void BM_WriteAtomRecord(benchmark::State& state) {
  std::string rec_name = "ATOM  ", atom = " CA ", alt = " ", res = "GLY", chain = "A", num = "  12", ins = " ";
  float xyz[3] = {-12.345f, 3.5f, 0.125f};
  float occ = 1.0f, b = 23.45f;
  int32_t serial = 0;
  for (auto _ : state) {
    // The serial and x change each iteration, so each call formats a different record.
    ++serial;
    xyz[0] += 0.001f;
    std::string line = trv::fmt_string(
        ATOM_FORMAT, {trv::It(rec_name), trv::It(serial), trv::It(atom), trv::It(alt), trv::It(res), trv::It(chain),
                      trv::It(num), trv::It(ins), trv::It(std::span<const float>(xyz)), trv::It(occ), trv::It(b)});
    benchmark::DoNotOptimize(line.data());
  }
  // One item is one formatted record.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteAtomRecord);

void BM_ReadAtomRecord(benchmark::State& state) {
  // The line follows ATOM_FORMAT column for column; the third coordinate is written as "    .125",
  // without a leading zero.
  const std::string line = "ATOM     17  CA  GLY A  12     -12.345   3.500    .125  1.00 23.45";
  // The strings are sized to the widths of their a-descriptors (6, 4, 1, 3, 1, 4, 1).
  std::string rec_name(6, ' '), atom(4, ' '), alt(1, ' '), res(3, ' '), chain(1, ' '), num(4, ' '), ins(1, ' ');
  float xyz[3] = {}, occ = 0, b = 0;
  int32_t serial = 0;
  for (auto _ : state) {
    // st is the status of the read; it and x are both kept alive.
    int st = trv::fmt_read_internal(
        line, ATOM_FORMAT, {trv::It(rec_name), trv::It(serial), trv::It(atom), trv::It(alt), trv::It(res),
                            trv::It(chain), trv::It(num), trv::It(ins), trv::It(std::span<float>(xyz)), trv::It(occ),
                            trv::It(b)});
    benchmark::DoNotOptimize(st);
    benchmark::DoNotOptimize(xyz[0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadAtomRecord);

void BM_FreeFormReals(benchmark::State& state) {
  // The twenty values run from 0.37 to 7.4 in steps of 0.37.
  float v[20];
  for (int i = 0; i < 20; ++i) v[i] = 0.37f * static_cast<float>(i + 1);
  for (auto _ : state) {
    std::string s = trv::free_string({trv::It(std::span<const float>(v))});
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_FreeFormReals);

}  // namespace
