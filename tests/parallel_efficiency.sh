#!/usr/bin/env bash
# Parallel efficiency of Parallel_Threads (not part of the test suite):
#
#   parallel_efficiency.sh GRIDELLE WORKDIR [DATA_SETS] [THREADS...]
#
# Runs the same independent run (DATA_SETS data sets, 120 by default: at least
# 4 per thread up to 30 threads) with each thread count (1 2 4 8 and every
# core by default), best of two runs each, checks that the files are the same,
# and prints the speed-up over one thread and the efficiency (speed-up /
# threads). For comparison it also times a pure arithmetic loop run as that
# many processes at once: the efficiency the machine itself gives.
set -euo pipefail
gridelle="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$2"
runs="${3:-120}"
shift $(( $# >= 3 ? 3 : 2 ))
cores="$(nproc)"
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 2 4 8 "$cores")

rm -rf "$work"
mkdir -p "$work"
cd "$work"
settings() {
  cat <<EOF
Data_File_Name=eff
Run_Number=$runs
Random_Seeds=777
Independent_Data_Sets=true
Parallel_Threads=$1
Locus_Number=10
Min_Allele_Number=1
Max_Allele_Number=200
Mutation_Rate=0.0005
Mutation_Model=SMM
Allelic_Lower_Bound=1
Allelic_Upper_Bound=200
Ploidy=Diploid
Generic_Computations=true
Hexp_Nei=true
Allelic_Variance=true
Iterative_Statistics=true
Iterative_Identity_Probability=true
Prob_Id_Matrix=true
Effective_Dispersal=true
Lattice_Boundaries=Circular
Max_Lattice_SizeX=30
Max_Lattice_SizeY=30
Sample_SizeX=4
Sample_SizeY=4
Min_Sample_CoordinateX=2
Min_Sample_CoordinateY=2
Ind_Per_Pop_Sampled=5
Void_Sample_Node=2
Ind_Per_Pop0=10
Lattice_SizeX0=30
Lattice_SizeY0=30
Void_Nodes0=1
Dispersal_Distribution0=g
Total_Emigration_Rate0=0.5
Geometric_Shape0=0.5
disp_max0=4
Gn1=2147483647
Gn2=2147483647
Gn3=2147483647
Lattice_SizeX1=30
Lattice_SizeY1=30
Void_Nodes1=1
Lattice_SizeX2=30
Lattice_SizeY2=30
Void_Nodes2=1
Lattice_SizeX3=30
Lattice_SizeY3=30
Void_Nodes3=1
EOF
}

cat >spin.cpp <<'EOF'
#include <cstdint>
#include <cstdio>
int main() {
  std::uint64_t x = 1;
  for (std::uint64_t i = 0; i < 600000000ULL; ++i) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
  std::printf("%d\n", static_cast<int>(x & 1));
}
EOF
c++ -O2 spin.cpp -o spin

now() { date +%s.%N; }
best_of_two() {  # best_of_two COMMAND...: the shorter wall time of two runs
  local best="" s e t
  for _ in 1 2; do
    s=$(now)
    "$@"
    e=$(now)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
run_threads() { (cd "t$1" && "$gridelle" </dev/null >/dev/null); }
spin_many() { local i; for ((i = 0; i < $1; ++i)); do ./spin >/dev/null & done; wait; }

printf "%-8s %-10s %-9s %-11s %s\n" threads seconds speed-up efficiency "machine (arithmetic loop)"
t1="" s1=""
for n in "${threads[@]}"; do
  mkdir -p "t$n"
  settings "$n" >"t$n/GridelleSettings.txt"
  t=$(best_of_two run_threads "$n")
  s=$(best_of_two spin_many "$n")
  [ -n "$t1" ] || { t1=$t; s1=$s; }
  if ! diff -rq -x GridelleSettings.txt "t${threads[0]}" "t$n" >/dev/null; then
    echo "the files of $n threads differ from those of ${threads[0]}"
    exit 1
  fi
  printf "%-8s %-10.2f %-9.2f %-11.2f %.2f\n" "$n" "$t" "$(echo "$t1 / $t" | bc -l)" \
    "$(echo "$t1 / $t / $n" | bc -l)" "$(echo "$s1 / $s" | bc -l)"
done
