// Atom classes, atom lookups and residue specifications over a model of
// 2,000 residues (about 16,000 atoms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/atom_lookups.h"
#include "data/restraint_groups.h"
#include "data/specs.h"
#include "shell/alloc.h"

namespace {

// 2,000 ARG residues of 8 atoms each, 16,000 atoms in all; atom and residue indices stored here
// are 1-based.
struct BigModel {
  std::vector<std::string> atmnam, resnam, resnum, chain;
  std::vector<int> iresatm, iatmr1;
  BigModel() {
    const char* atoms[] = {"N   ", "CA  ", "C   ", "O   ", "CB  ", "CG  ", "CD  ", "NE  "};
    for (int r = 1; r <= 2000; ++r) {
      resnam.push_back("ARG ");
      std::string num = std::to_string(r % 10000);
      // The number is right-justified to four columns and followed by a blank, e.g. residue 17
      // gives "  17 ".
      resnum.push_back(std::string(4 - num.size(), ' ') + num + " ");
      // Residues 1 to 1000 form chain A and 1001 to 2000 chain B.
      chain.push_back(r <= 1000 ? "A" : "B");
      // The first atom of each residue, e.g. residue 2 starts at atom 9.
      iatmr1.push_back(static_cast<int>(atmnam.size()) + 1);
      for (const char* a : atoms) {
        atmnam.push_back(a);
        iresatm.push_back(r);
      }
    }
    // An atom-class library of 400 members, ARG last.
    trv::AtomClassLibrary& L = trv::atom_class_library;
    trv::reallocate(L.attmod, {1}, {400}, 0, "bench", "attmod");
    trv::reallocate(L.iatmgrp, {1}, {400}, 0, "bench", "iatmgrp");
    // Entries 1 to 392 name residues absent from the model, so any lookup of ARG must pass all of
    // them first.
    for (int k = 1; k <= 392; ++k) {
      L.attmod(k) = "X" + std::to_string(k) + ":CA";
      L.iatmgrp(k) = k;
    }
    for (int k = 0; k < 8; ++k) {
      // Only the first two characters of the atom name are kept, e.g. "ARG:CA" or "ARG:N " with a
      // trailing blank; each entry's group number is its own index.
      L.attmod(393 + k) = std::string("ARG:") + std::string(atoms[k]).substr(0, 2);
      L.iatmgrp(393 + k) = 393 + k;
    }
    L.nattmod = 400;
  }
  int natm() const { return static_cast<int>(atmnam.size()); }
  int nres() const { return static_cast<int>(resnam.size()); }
};

// Built on the first call and shared by every benchmark below, including the class library it
// fills.
const BigModel& model() {
  static const BigModel m;
  return m;
}

void BM_AssignAtomClasses(benchmark::State& state) {
  const BigModel& m = model();
  std::vector<int> iatta(static_cast<size_t>(m.natm()));
  for (auto _ : state) {
    // iatta receives one class per atom.
    trv::assign_atom_classes(m.resnam, m.atmnam, m.natm(), m.nres(), m.iresatm, iatta, 0, {}, m.iatmr1);
    benchmark::DoNotOptimize(iatta.data());
  }
  state.SetItemsProcessed(state.iterations() * m.natm());
}
BENCHMARK(BM_AssignAtomClasses);

void BM_Fndatmi(benchmark::State& state) {
  const BigModel& m = model();
  std::vector<int> out(static_cast<size_t>(m.nres()));
  for (auto _ : state) {
    // out receives one entry per residue for the CB atom.
    trv::fndatmi(m.nres(), m.natm(), m.atmnam, m.iatmr1, "CB", out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * m.nres());
}
BENCHMARK(BM_Fndatmi);

void BM_AtomSpecification(benchmark::State& state) {
  const BigModel& m = model();
  int ires = 0, k = 0;
  // The four specifications are cycled by k & 3; residue 999 lies in chain A here, so "NE:999:B"
  // names no residue of this model.
  const std::vector<std::string> specs{"CA:17:A", "NE:999:B", "O:1500$3:B", "CB:1000:A"};
  for (auto _ : state) {
    // ires is written by the call.
    const int a = trv::indxatm2(specs[static_cast<size_t>(k++ & 3)], m.resnum, m.chain, m.nres(), m.atmnam,
                                m.iatmr1, m.natm(), ires);
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AtomSpecification);

}  // namespace
