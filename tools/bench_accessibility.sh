#!/usr/bin/env bash
# Times the accessibility benchmark and, beside it, freesasa's Lee-Richards
# method on the same coordinates, radii and slices (21 per atom, one thread).
# The benchmark writes the inputs freesasa reads.
#   tools/bench_accessibility.sh [build-directory]     (default: build)
set -euo pipefail
build=${1:-build}
"$build/bench_accessibility" --benchmark_min_time=0.5 2>/dev/null | grep -E '^(BM_|Benchmark|-)'
command -v freesasa >/dev/null || { echo "freesasa not installed"; exit 0; }
tmp=${TMPDIR:-/tmp}
for name in 1ubq 5eep 1cs4; do
  f="$tmp/trv_bench_psa_$name.pdb"
  [[ -f $f ]] || continue
  runs=20
  start=$(date +%s%N)
  for ((k = 0; k < runs; k++)); do
    freesasa --lee-richards --resolution=21 --n-threads=1 --radius-from-occupancy --format=log "$f" >/dev/null
  done
  end=$(date +%s%N)
  echo "freesasa $name: $(( (end - start) / runs / 1000 )) us per run (program start and file read included)"
done
