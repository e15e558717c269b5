// Feature tables and the restraints derived through them and from the
// templates' distances and the force field.
//
// BM_ReadTable: reading a table file (text or binary) of n cells, which
// should grow linearly with n.
// BM_DeriveJob: a job of the program on 4Q2KD (232 residues) with one (1FI8)
// or three (1FI8, 3G01B, 1EUFA) templates; argument 2 names what it derives:
// 0 nothing (the job's own cost), 1 the CHI1 and PHI-PSI_BINORMAL restraints
// of the shipped tables (their preparation included), 2 the DISTANCE
// restraints of the main-chain atoms, 3 those of the CB atoms.  The
// difference to argument 0 is the derivation.
// BM_StereoJob: the model's topology generated for 4Q2KD's sequence repeated
// n times in one chain (n = 1, 2, 4), without (argument 2 = 0) and with
// (1) the STEREO restraints: their cost should grow linearly with the atoms.
// The templates are aligned globally with BLOSUM62 by gemmi (python3); the
// jobs are skipped without it or without the structures of the t-coffee
// examples.  The program and its library list are taken from the build tree
// named by TRV_BUILD (default: build/).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "restraints/feature_tables.h"
#include "shell/formatter.h"
#include "shell/units.h"

namespace {

namespace fs = std::filesystem;

const fs::path SRC = TRV_BENCH_SOURCE_DIR;
// The build tree of the program (TRV_BUILD, else build/ of the sources).
const fs::path BIN = std::getenv("TRV_BUILD") ? fs::path(std::getenv("TRV_BUILD")) : SRC / "build";

fs::path scratch() {
  static fs::path p = fs::temp_directory_path() / "trv_bench_feature_tables";
  fs::create_directories(p);
  return p;
}

// A table of two dimensions (residue type, 22 bins; a class feature of
// n / 22 bins) in the text form, and its binary twin.
void write_tables(int ncells, const std::string& text, const std::string& bin) {
  const int m = ncells / 22;
  std::ofstream o(text);
  o << "OUTPUT OF PROGRAM: bench\n  #  FEATURE NBINS NAME\n";
  char buf[512];
  std::snprintf(buf, sizeof buf, "%6d%6d%6d %s\n%6d%6d%6d %s\n\n", 1, 1, 22, "          residue type", 2, 59, m,
                "          class");
  o << buf << "  # ISTART   IEND  ISTEP  NBINS\n 1 1 22 1 22\n 2 1 " << m << " 1 " << m << "\n";
  std::snprintf(buf, sizeof buf, "%-44s%10d\n%-45s%10d\n%-45s%10d\n%-45s%10.1f\n%-45s%10.1f\n", "Number of alignments",
                1, "h2", 0, "h3", 0, "total", 1.0, "check", 1.0);
  o << buf;
  std::snprintf(buf, sizeof buf, "KDT TABLE START:%9d\n", 22 * m);
  o << buf;
  std::vector<float> cells(static_cast<size_t>(22 * m));
  for (size_t c = 0; c < cells.size(); ++c) {
    cells[c] = 0.001f * static_cast<float>(c % 997);
    std::snprintf(buf, sizeof buf, "%.4f\n", static_cast<double>(cells[c]));
    o << buf;
  }
  o << "KDT TABLE END: PDF\n";
  o.close();
  trv::unit_open(90, bin, trv::UnitStatus::Replace, trv::UnitAccess::Sequential, false);
  bool dummy = false, density = true;
  int ndim = 2, one = 1, two = 2, f1 = 1, f2 = 59, n1 = 22, s = 1, al = 1, zero = 0;
  float tot = 1.0f;
  std::string n1s(50, ' '), n2s(50, ' ');
  trv::unf_write(90, {trv::It(dummy)});
  trv::unf_write(90, {trv::It(ndim)});
  trv::unf_write(90, {trv::It(one), trv::It(f1), trv::It(n1), trv::It(n1s, 50)});
  trv::unf_write(90, {trv::It(two), trv::It(f2), trv::It(m), trv::It(n2s, 50)});
  trv::unf_write(90, {trv::It(one), trv::It(s), trv::It(n1), trv::It(s)});
  trv::unf_write(90, {trv::It(two), trv::It(s), trv::It(m), trv::It(s)});
  trv::unf_write(90, {trv::It(al), trv::It(zero), trv::It(zero), trv::It(tot), trv::It(tot)});
  int n = 22 * m;
  trv::unf_write(90, {trv::It(n)});
  trv::unf_write(90, {trv::It(std::span<float>(cells))});
  trv::unf_write(90, {trv::It(density)});
  trv::unit_close(90);
}

void BM_ReadTable(benchmark::State& state) {
  trv_bench::start_quiet_run();
  const int ncells = static_cast<int>(state.range(0));
  const bool binary = state.range(1) != 0;
  const std::string text = (scratch() / ("t" + std::to_string(ncells) + ".kdt")).string();
  const std::string bin = (scratch() / ("t" + std::to_string(ncells) + ".bin")).string();
  write_tables(ncells, text, bin);
  trv::FeatureTable t;
  for (auto _ : state) {
    trv::rdkdt(11, binary ? bin : text, binary ? "UNFORMATTED" : "FORMATTED", t);
    benchmark::DoNotOptimize(t.values.data());
  }
  state.SetComplexityN(ncells);
  state.counters["cells"] = static_cast<double>(t.nelems);
}
BENCHMARK(BM_ReadTable)
    ->ArgsProduct({{8800, 17600, 35200, 69960}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The job directory: the structures and the alignment of 4Q2KD with its
// templates (false when something is missing).
bool job_files(const fs::path& dir) {
  static int ready = -1;
  if (ready >= 0) return ready == 1;
  ready = 0;
  const fs::path ex = "/usr/share/doc/t-coffee/examples";
  const char* codes[] = {"1FI8", "3G01B", "1EUFA", "4Q2KD"};
  for (const char* c : codes) {
    const fs::path gz = ex / (std::string(c) + ".pdb.gz");
    if (!fs::exists(gz)) return false;
    const std::string cmd = "gzip -dc " + gz.string() + " > " + (dir / (std::string(c) + ".pdb")).string();
    if (std::system(cmd.c_str()) != 0) return false;
  }
  const std::string py =
      "import gemmi,sys\n"
      "d=sys.argv[1]\n"
      "codes=['1FI8','3G01B','1EUFA','4Q2KD']\n"
      "seqs={}\n"
      "for c in codes:\n"
      "  ch=gemmi.read_structure(d+'/'+c+'.pdb')[0][0]\n"
      "  seqs[c]=gemmi.one_letter_code([r.name for r in ch if r.het_flag=='A'])\n"
      "sc=gemmi.prepare_blosum62_scoring()\n"
      "t=seqs['4Q2KD']\n"
      "# Every template against the target; the target's gaps merged.\n"
      "al={c:gemmi.align_string_sequences(list(seqs[c]),list(t),[],sc) for c in codes[:3]}\n"
      "rows={}\n"
      "for c in codes[:3]:\n"
      "  a=al[c]; rows[c]=(a.add_gaps(seqs[c],1),a.add_gaps(t,2))\n"
      "# Columns of the target: insertions before each target residue.\n"
      "def split(tr,tt):\n"
      "  ins=[[] for _ in range(len(t)+1)]; col=[None]*len(t); k=0\n"
      "  for x,y in zip(tr,tt):\n"
      "    if y=='-': ins[k].append(x)\n"
      "    else: col[k]=x; k+=1\n"
      "  return ins,col\n"
      "parts={c:split(*rows[c]) for c in codes[:3]}\n"
      "width=[max(len(parts[c][0][k]) for c in codes[:3]) for k in range(len(t)+1)]\n"
      "out={c:'' for c in codes}\n"
      "for k in range(len(t)+1):\n"
      "  for c in codes[:3]:\n"
      "    out[c]+=''.join(parts[c][0][k]).ljust(width[k],'-')\n"
      "    if k<len(t): out[c]+=parts[c][1][k]\n"
      "  out['4Q2KD']+='-'*width[k]+(t[k] if k<len(t) else '')\n"
      "f=open(d+'/a.ali','w')\n"
      "for c in codes:\n"
      "  f.write('>P1;%s\\nstructureX:%s:FIRST:@:LAST:@::::\\n%s*\\n\\n'%(c.lower(),c,out[c]))\n";
  std::ofstream(dir / "align.py") << py;
  const std::string cmd = "/usr/bin/python3 " + (dir / "align.py").string() + " " + dir.string() + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  ready = 1;
  return true;
}

// Runs the job script `text` in `dir` once per iteration; the counter
// job_cpu_ms is the job's processor time (user and system) per run, which a
// shared machine disturbs less than the wall time.
void run_job(benchmark::State& state, const fs::path& dir, const std::string& text) {
  std::ofstream(dir / "job.top") << text;
  const std::string cmd = "cd " + dir.string() + " && LIBS_LIB100=" + (BIN / "libs.lib").string() + " " +
                          (BIN / "trevanix").string() + " job.top > /dev/null 2>&1";
  const double before = trv_bench::children_cpu_seconds();
  for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
  if (state.iterations() > 0)
    state.counters["job_cpu_ms"] =
        1e3 * (trv_bench::children_cpu_seconds() - before) / static_cast<double>(state.iterations());
}

void BM_DeriveJob(benchmark::State& state) {
  const fs::path dir = scratch() / "job";
  fs::create_directories(dir);
  if (!job_files(dir)) {
    state.SkipWithError("structures of the t-coffee examples or gemmi missing");
    return;
  }
  const int ntemplates = static_cast<int>(state.range(0));
  std::string codes = ntemplates == 1 ? "'1fi8'" : "'1fi8' '3g01b' '1eufa'";
  std::string derive;
  auto pairs_of = [](const char* atoms) {
    return std::string("SELECT_ATOMS SELECTION_SET = 2, SELECTION_SEARCH = 'SEGMENT', SELECTION_SEGMENT = 'FIRST:@' "
                       "'END:', SELECTION_STATUS = 'INITIALIZE', SELECTION_SCOPE = 'ALL', ATOM_TYPES = ") +
           atoms + "\nSELECT_ATOMS SELECTION_SET = 3\n";
  };
  switch (state.range(1)) {
    case 1:
      derive = "MAKE_RESTRAINTS RESTRAINT_TYPE = 'CHI1_DIHEDRAL'\n"
               "MAKE_RESTRAINTS RESTRAINT_TYPE = 'PHI-PSI_BINORMAL', ADD_RESTRAINTS = ON\n";
      break;
    case 2:
      derive = pairs_of("'N' 'CA' 'C' 'O'") +
               "MAKE_RESTRAINTS RESTRAINT_TYPE = 'DISTANCE', RESTRAINT_SPAN_RANGE = 2 99999, "
               "MAX_TEMPLATE_DISTANCE = 10.0, DISTANCE_SD_MODEL = 3\n";
      break;
    case 3:
      derive = pairs_of("'CB'") +
               "MAKE_RESTRAINTS RESTRAINT_TYPE = 'DISTANCE', RESTRAINT_SPAN_RANGE = 1 99999, "
               "MAX_TEMPLATE_DISTANCE = 10.0, DISTANCE_SD_MODEL = 4\n";
      break;
    default:
      break;
  }
  run_job(state, dir,
          "NO_OPERATION STOP_ON_ERROR = 99\nREAD_TOPOLOGY FILE_NAME = '$(LIB)topology_heavy_atoms.lib'\n"
          "READ_MODEL FILE_NAME = '4Q2KD.pdb'\nREAD_ALIGNMENT FILE_NAME = 'a.ali', ALIGN_CODES = " +
              codes + " '4q2kd', ATOM_FILES_DIRECTORY = '.'\n" + derive);
}
BENCHMARK(BM_DeriveJob)
    ->ArgsProduct({{1, 3}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

void BM_StereoJob(benchmark::State& state) {
  const fs::path dir = scratch() / "job";
  fs::create_directories(dir);
  if (!job_files(dir)) {
    state.SkipWithError("structures of the t-coffee examples or gemmi missing");
    return;
  }
  // The target's sequence from the job's alignment, repeated.
  std::string seq, line;
  {
    std::ifstream in(dir / "a.ali");
    bool target = false;
    int after = 0;
    while (std::getline(in, line)) {
      if (line.rfind(">P1;", 0) == 0) {
        target = line == ">P1;4q2kd";
        after = 0;
        continue;
      }
      if (target && ++after >= 2)
        for (char c : line)
          if (c != '-' && c != '*') seq += c;
    }
  }
  std::string chain;
  for (int k = 0; k < state.range(0); ++k) chain += seq;
  std::ofstream(dir / "s.ali") << ">P1;m\nsequence:m::::::::\n" << chain << "*\n";
  run_job(state, dir,
          std::string("NO_OPERATION STOP_ON_ERROR = 99\nREAD_TOPOLOGY FILE_NAME = '$(LIB)topology_heavy_atoms.lib'\n"
                      "READ_PARAMETERS FILE_NAME = '$(LIB)parameters.lib'\n"
                      "READ_ALIGNMENT FILE_NAME = 's.ali', ALIGN_CODES = 'm'\n"
                      "GENERATE_TOPOLOGY MODEL_ENTRY_CODE = 'm'\n"
                      "SELECT_ATOMS SELECTION_SET = 1, SELECTION_SEARCH = 'SEGMENT', SELECTION_SEGMENT = 'FIRST:@' "
                      "'END:', SELECTION_STATUS = 'INITIALIZE', SELECTION_SCOPE = 'ALL', ATOM_TYPES = 'ALL', "
                      "RES_TYPES = 'ALL'\n") +
              (state.range(1) ? "MAKE_RESTRAINTS RESTRAINT_TYPE = 'STEREO', ADD_RESTRAINTS = OFF\n" : ""));
}
BENCHMARK(BM_StereoJob)->ArgsProduct({{1, 2, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
