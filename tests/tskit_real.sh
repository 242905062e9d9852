#!/usr/bin/env bash
# The tree sequences loaded by the real tskit library: for SNP, SMM and DNA
# data sets, tskit.load takes each file, it holds one tree a locus and the
# sampled genes as its samples, and the genotypes it decodes are the states
# of the Genepop file gene by gene (under DNA, the haplotypes numbered in
# order of first appearance); the individuals are named as in the sample
# files; ts.write_vcf, with the position shift and the sample names the README
# gives, writes a file bcftools reads.
#
#   tskit_real.sh GRIDELLE WORKDIR
#
# Uses an installed tskit, or builds tskit's public source from the folder of
# outside libraries beside the checkout (GRIDELLE_OUTSIDE, by default
# ../shared/outside from the source folder). Exit status 0 when every check
# passes, 1 when one fails, 77 when tskit cannot be had.
set -euo pipefail
gridelle="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$2"
src="$(cd "$(dirname "$0")/.." && pwd)"
py=/usr/bin/python3
[ -x "$py" ] || { echo "no /usr/bin/python3: the real tskit is not run"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cd "$work"
pythonpath=""
if ! "$py" -c "import tskit" >/dev/null 2>&1; then
  builder="${GRIDELLE_OUTSIDE:-$src/../shared/outside}/build-tskit.sh"
  [ -f "$builder" ] || { echo "tskit is not installed and there is no $builder: the real tskit is not run"; exit 77; }
  pythonpath="$(bash "$builder" 2>build.err)" ||
    { echo "tskit cannot be built here ($(cat build.err)): the real tskit is not run"; exit 77; }
fi
command -v bcftools >/dev/null 2>&1 || { echo "bcftools is not installed: the real tskit is not run"; exit 77; }

settings() {  # model, extra lines
  cat <<SETTINGS
Data_File_Name=ts
Run_Number=2
Random_Seeds=41
Locus_Number=12
Mutation_Model=$1
Ploidy=Diploid
genepop=true
Tree_Sequence_Output=true
Lattice_Boundaries=Circular
Max_Lattice_SizeX=8
Max_Lattice_SizeY=8
Sample_SizeX=3
Sample_SizeY=3
Min_Sample_CoordinateX=2
Min_Sample_CoordinateY=2
Void_Sample_Node=2
Ind_Per_Pop_Sampled=4
Ind_Per_Pop0=10
Lattice_SizeX0=8
Lattice_SizeY0=8
Void_Nodes0=1
Dispersal_Distribution0=g
Total_Emigration_Rate0=0.4
Geometric_Shape0=0.5
disp_max0=3
Gn1=2147483647
Gn2=2147483647
Gn3=2147483647
Lattice_SizeX1=8
Lattice_SizeY1=8
Void_Nodes1=1
Lattice_SizeX2=8
Lattice_SizeY2=8
Void_Nodes2=1
Lattice_SizeX3=8
Lattice_SizeY3=8
Void_Nodes3=1
$2
EndOfSettings
SETTINGS
}

fail=0
for model in SNP SMM DNA; do
  mkdir -p "$model"
  case $model in
    SNP) extra=$'VCF_Output=true\nSNP_Min_Allele_Frequency=0.05' ;;
    SMM) extra=$'Mutation_Rate=0.001\nAllelic_Lower_Bound=1\nAllelic_Upper_Bound=200\nMin_Allele_Number=1\nMax_Allele_Number=200' ;;
    DNA) extra=$'VCF_Output=true\nMutation_Rate=0.0000015\nSequence_Length=400' ;;
  esac
  settings "$model" "$extra" >"$model/GridelleSettings.txt"
  (cd "$model" && SOURCE_DATE_EPOCH=0 "$gridelle" </dev/null >run.log 2>&1) ||
    { echo "$model: gridelle failed:"; cat "$model/run.log"; fail=1; continue; }
  for k in 1 2; do
    PYTHONPATH="$pythonpath" "$py" - "$model" "$model/ts_$k" "$model/ts_$k.trees" "$model/ts_$k.tskit.vcf" <<'PY' ||
import sys
import tskit

model, genepop, trees, vcf_out = sys.argv[1:5]
ts = tskit.load(trees)
# The Genepop file: per individual, per locus, its two genes' states.
states = []
with open(genepop) as f:
    lines = f.read().splitlines()
in_pop = False
for line in lines:
    if line.strip().lower() == "pop":
        in_pop = True
        continue
    if in_pop and "," in line:
        fields = line.split(",", 1)[1].split()
        states.append([(int(g[:3]), int(g[3:])) for g in fields])
loci = len(states[0])
genes = 2 * len(states)
bad = []
if ts.num_samples != genes:
    bad.append(f"{ts.num_samples} samples for {genes} genes")
if ts.num_trees != loci:
    bad.append(f"{ts.num_trees} trees for {loci} loci")
span = ts.sequence_length / loci
# Per locus, the state of each sample decoded from the sites of its tree.
decoded = [[None] * genes for _ in range(loci)]
haplotypes = [[""] * genes for _ in range(loci)]
for v in ts.variants():
    locus = int(v.site.position // span)
    for g in range(genes):
        allele = v.alleles[v.genotypes[g]]
        if model == "DNA":
            haplotypes[locus][g] += allele
        elif model == "SNP":
            decoded[locus][g] = 1 if v.genotypes[g] == 0 else 2
        else:
            decoded[locus][g] = int(allele)
if model == "DNA":
    for locus in range(loci):
        seen = {}
        for g in range(genes):
            decoded[locus][g] = seen.setdefault(haplotypes[locus][g], len(seen) + 1)
for i, individual in enumerate(states):
    for locus, (a, b) in enumerate(individual):
        if model == "SNP" and decoded[locus][2 * i] is None:
            bad.append(f"locus {locus + 1}: no site")
            break
        if (decoded[locus][2 * i], decoded[locus][2 * i + 1]) != (a, b):
            bad.append(f"individual {i + 1} locus {locus + 1}: tskit {decoded[locus][2 * i]}/{decoded[locus][2 * i + 1]}, Genepop {a}/{b}")
# The individuals' names, those of the sample file beside the VCF file.
names = [ind.metadata["name"] for ind in ts.individuals()]
if model != "SMM":
    listed = [line.split("\t")[0] for line in open(genepop + ".samples.tsv").read().splitlines()[1:]]
    if names != listed:
        bad.append(f"individual names {names[:3]}... are not the sample file's {listed[:3]}...")
# tskit's own VCF writer, as the README has it.
if model != "SMM":
    with open(vcf_out, "w") as f:
        ts.write_vcf(f, position_transform=lambda x: [int(p) + 1 for p in x], individual_names=names)
if bad:
    print(f"{trees}: " + "; ".join(bad[:5]))
    sys.exit(1)
PY
      { echo "$model data set $k: the real tskit does not read what the Genepop file holds"; fail=1; continue; }
    if [ "$model" != SMM ]; then
      bcftools view -H "$model/ts_$k.tskit.vcf" >"$model/records.txt" 2>"$model/bcftools.err" ||
        { echo "$model data set $k: bcftools refused ts.write_vcf's file: $(head -3 "$model/bcftools.err")"; fail=1; }
      [ "$(wc -l <"$model/records.txt")" = "$(grep -vc '^#' "$model/ts_$k.vcf")" ] ||
        { echo "$model data set $k: ts.write_vcf wrote another number of records than our VCF"; fail=1; }
      [ "$(grep '^#CHROM' "$model/ts_$k.tskit.vcf" | cut -f10-)" = "$(grep '^#CHROM' "$model/ts_$k.vcf" | cut -f10-)" ] ||
        { echo "$model data set $k: ts.write_vcf's sample names are not ours"; fail=1; }
    fi
  done
done
[ "$fail" = 0 ] && echo "the real tskit loads the SNP, SMM and DNA tree sequences and decodes the Genepop states"
exit "$fail"
