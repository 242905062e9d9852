#!/usr/bin/env bash
# The GNU parallel recipe of the README, run on this machine: a run split into
# four shards run side by side (locally, and once more through --sshlogin ':',
# GNU parallel's name for this machine), merged, and every file compared with
# the same run made by one process.
#
#   shards_gnu_parallel.sh GRIDELLE WORKDIR
#
# Installs Debian's parallel when it is missing (as root). Exit status 0 when
# every file is the same, 1 when one differs or a step fails, 77 when GNU
# parallel cannot be had.
set -euo pipefail
gridelle="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$2"

if ! command -v parallel >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq parallel >/dev/null 2>&1 ||
      { apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq parallel >/dev/null 2>&1; } || true
  fi
fi
if ! command -v parallel >/dev/null 2>&1 || ! parallel --version 2>/dev/null | grep -q "GNU parallel"; then
  echo "GNU parallel is not installed and cannot be installed here"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/single"
cd "$work"
cat >GridelleSettings.txt <<'EOF'
% Twelve independent data sets with every run-level file
Data_File_Name=recipe
Run_Number=12
Random_Seeds=2024
Independent_Data_Sets=true
Locus_Number=4
Min_Allele_Number=1
Max_Allele_Number=200
Mutation_Rate=0.0005
Mutation_Model=SMM
Allelic_Lower_Bound=1
Allelic_Upper_Bound=200
Ploidy=Diploid
Migrate=true
Generic_Computations=true
Hexp_Nei=true
Allelic_Variance=true
Iterative_Statistics=true
Iterative_Identity_Probability=true
Prob_Id_Matrix=true
Effective_Dispersal=true
Lattice_Boundaries=Circular
Max_Lattice_SizeX=10
Max_Lattice_SizeY=10
Sample_SizeX=3
Sample_SizeY=3
Min_Sample_CoordinateX=2
Min_Sample_CoordinateY=2
Ind_Per_Pop_Sampled=2
Void_Sample_Node=2
Ind_Per_Pop0=10
Lattice_SizeX0=10
Lattice_SizeY0=10
Void_Nodes0=1
Dispersal_Distribution0=g
Total_Emigration_Rate0=0.5
Geometric_Shape0=0.5
disp_max0=4
Gn1=2147483647
Gn2=2147483647
Gn3=2147483647
Lattice_SizeX1=10
Lattice_SizeY1=10
Void_Nodes1=1
Lattice_SizeX2=10
Lattice_SizeY2=10
Void_Nodes2=1
Lattice_SizeX3=10
Lattice_SizeY3=10
Void_Nodes3=1
EOF
cp GridelleSettings.txt single/
(cd single && "$gridelle" </dev/null >console.txt)

# The recipe, as the README gives it.
ranges() { for ((a = 1; a <= $1; a += $2)); do b=$((a + $2 - 1)); echo "$a-$((b < $1 ? b : $1))"; done; }
recipe() {  # recipe OUTDIR [parallel options]
  local out="$1"
  shift
  rm -rf shard_* "$out"
  ranges 12 3 | parallel --will-cite "$@" \
    "mkdir -p shard_{} && cp GridelleSettings.txt shard_{}/ && cd shard_{} && '$gridelle' --data-sets={} </dev/null >console.txt"
  "$gridelle" --merge "$out" shard_* >/dev/null
  for d in shard_*/; do
    find "$d" -maxdepth 1 -type f ! -name GridelleSettings.txt ! -name simul_pars.txt \
      ! -name ShardRecord.txt ! -name console.txt -exec mv -t "$out/" {} +
  done
}

status=0
compare() {  # compare OUTDIR
  local out="$1" f
  for f in single/*; do
    f="$(basename "$f")"
    case "$f" in GridelleSettings.txt | console.txt) continue ;; esac
    if ! cmp -s "single/$f" "$out/$f"; then
      echo "$out/$f differs from the single-process run"
      status=1
    fi
  done
  for f in "$out"/*; do
    [ -e "single/$(basename "$f")" ] || { echo "$f is not written by the single-process run"; status=1; }
  done
}

recipe merged -j 4
compare merged
recipe merged_ssh --sshlogin 4/: --workdir .
compare merged_ssh
[ "$status" = 0 ] && echo "every file of the four merged shards is the same as in the single run"
exit "$status"
