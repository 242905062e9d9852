# Shared by the cluster recipe tests (sourced by bash): the README's shell
# blocks, the study they run, and the comparison with a single-process run.

readme="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/README.md"

# readme_block TEXT: the block of README.md marked sh that holds a line
# containing TEXT (the first such block); status 1 when there is none.
readme_block() {
  awk -v want="$1" '
    /^```/ {
      if (!open) { open = 1; inside = ($0 == "```sh"); text = ""; found = 0 }
      else { if (inside && found) { printf "%s", text; done = 1; exit } open = 0; inside = 0 }
      next
    }
    inside { text = text $0 "\n"; if (index($0, want)) found = 1 }
    END { exit done ? 0 : 1 }' "$readme"
}

# write_study DIR: twelve independent data sets with every run-level file and
# Migrate files, on every core.
write_study() {
  cat >"$1/GridelleSettings.txt" <<'EOF'
% Twelve independent data sets with every run-level file
Data_File_Name=recipe
Run_Number=12
Random_Seeds=2024
Independent_Data_Sets=true
Parallel_Threads=0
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
}

# run_single GRIDELLE DIR: the study run by one process in DIR/single.
run_single() {
  mkdir -p "$2/single"
  cp "$2/GridelleSettings.txt" "$2/single/"
  (cd "$2/single" && "$1" </dev/null >console.txt)
}

# compare SINGLE OUT: every file of the single run (but its settings and
# console) is in OUT, byte for byte, and OUT holds nothing else. Sets
# status=1 when they differ.
compare() {
  local single="$1" out="$2" f
  if [ ! -d "$out" ]; then
    echo "$out was not written"
    status=1
    return
  fi
  for f in "$single"/*; do
    f="$(basename "$f")"
    case "$f" in GridelleSettings.txt | console.txt) continue ;; esac
    if ! cmp -s "$single/$f" "$out/$f"; then
      echo "$out/$f differs from the single-process run"
      status=1
    fi
  done
  for f in "$out"/*; do
    [ -e "$single/$(basename "$f")" ] || { echo "$f is not written by the single-process run"; status=1; }
  done
}
