#!/usr/bin/env bash
# The VCF files of a SNP run and of a DNA run read by the tools people
# analyse them with: bcftools converts the file to an indexed BCF and counts
# its records, and the allele counts of vcftools --counts and plink1.9 --freq
# counts equal those of the Genepop file of the same data set, site by site
# (under DNA through the haplotypes of the Genepop file). The README's PLINK
# 1.9 and PLINK 2 command lines are run as they stand on every file.
#
#   vcf_tools.sh GRIDELLE WORKDIR
#
# Installs Debian's bcftools, vcftools and plink1.9 when they are missing
# (as root). Exit status 0 when every check passes, 1 when one fails, 77
# when a tool cannot be had.
set -euo pipefail
gridelle="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$2"

missing() {
  for t in bcftools vcftools plink1.9; do command -v "$t" >/dev/null 2>&1 || return 0; done
  return 1
}
if missing && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq bcftools vcftools plink1.9 >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq bcftools vcftools plink1.9 >/dev/null 2>&1; } ||
    true
fi
if missing; then
  echo "bcftools, vcftools or plink1.9 is not installed and cannot be installed here"
  exit 77
fi
if ! command -v plink2 >/dev/null 2>&1 && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  apt-get install -y -qq plink2 >/dev/null 2>&1 || true
fi
# The README's PLINK command lines, for name_1.vcf.
readme="$(cd "$(dirname "$0")/.." && pwd)/README.md"
plink_lines="$(grep -E '^    plink(1\.9|2) --vcf name_1\.vcf ' "$readme" | sed 's/^    //')"
[ "$(printf '%s\n' "$plink_lines" | grep -c .)" = 2 ] ||
  { echo "the README does not give the two PLINK command lines"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
cat >GridelleSettings.txt <<'SETTINGS'
% Two data sets of 60 SNP loci, 3 x 3 demes of 4 diploids on a torus
Data_File_Name=snp
Run_Number=2
Random_Seeds=31
Locus_Number=60
Mutation_Model=SNP
SNP_Min_Allele_Frequency=0.05
Ploidy=Diploid
genepop=true
VCF_Output=true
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
EndOfSettings
SETTINGS
"$gridelle" </dev/null >run.log 2>&1 || { echo "gridelle failed:"; cat run.log; exit 1; }

fail=0
# Asking for VCF files changes no simulated value: the Genepop files are
# those of the same run without them.
mkdir -p without
sed 's/^VCF_Output=true/VCF_Output=false/' GridelleSettings.txt >without/GridelleSettings.txt
(cd without && "$gridelle" </dev/null >run.log 2>&1) || { echo "gridelle failed without VCF_Output"; fail=1; }
for k in 1 2; do
  cmp -s "snp_$k" "without/snp_$k" || { echo "data set $k: the Genepop file changes with VCF_Output"; fail=1; }
  [ ! -e "without/snp_$k.vcf" ] || { echo "data set $k: a VCF file without VCF_Output"; fail=1; }
done
# The tools on one VCF file: bcftools converts it to an indexed BCF (which
# needs its records sorted) and counts records, SNPs and samples; the
# allele counts of vcftools --counts and plink1.9 --freq counts, per record
# as "contig position REF-count ALT-count", must equal $3; the sample file
# lists the VCF samples.
#   check_tools LABEL VCF EXPECTED_COUNTS SAMPLES_TSV
check_tools() {
  local label="$1" vcf="$2" expected="$3" samples="$4"
  local records
  records=$(wc -l <"$expected")
  bcftools view -Ob -o tools.bcf "$vcf" || { echo "$label: bcftools view -Ob refused the file"; fail=1; }
  bcftools index -f tools.bcf || { echo "$label: bcftools index refused the BCF (records out of order?)"; fail=1; }
  bcftools stats "$vcf" >stats.txt || { echo "$label: bcftools stats refused the file"; fail=1; }
  local n_records snps n_samples
  n_records=$(awk -F'\t' '$1 == "SN" && $3 == "number of records:" { print $4 }' stats.txt)
  snps=$(awk -F'\t' '$1 == "SN" && $3 == "number of SNPs:" { print $4 }' stats.txt)
  n_samples=$(awk -F'\t' '$1 == "SN" && $3 == "number of samples:" { print $4 }' stats.txt)
  [ "$n_records" = "$records" ] && [ "$snps" = "$records" ] && [ "$n_samples" = 36 ] ||
    { echo "$label: bcftools stats: $n_records records, $snps SNPs, $n_samples samples (expected $records)"; fail=1; }
  [ "$(bcftools view -H tools.bcf | wc -l)" = "$records" ] || { echo "$label: the BCF lost records"; fail=1; }

  vcftools --vcf "$vcf" --counts --out vcftools >/dev/null 2>&1 || { echo "$label: vcftools failed"; fail=1; }
  awk 'NR > 1 { split($5, r, ":"); split($6, a, ":"); print $1, $2, r[2], a[2] }' vcftools.frq.count >vcftools.counts
  if ! cmp -s "$expected" vcftools.counts; then
    echo "$label: vcftools --counts differs from the Genepop file:"
    diff "$expected" vcftools.counts | head -5
    fail=1
  fi

  plink1.9 --vcf "$vcf" --allow-extra-chr --freq counts --out plink >/dev/null 2>&1 ||
    { echo "$label: plink1.9 failed:"; cat plink.log; fail=1; }
  # PLINK's A1 may be REF or ALT: put the counts back in REF, ALT order.
  grep -v '^#' "$vcf" | cut -f1,2,4,5 >refalt.txt
  awk 'NR > 1 { print $3, $4, $5, $6 }' plink.frq.counts |
    paste -d' ' refalt.txt - |
    awk '{ split($0, v, /[ \t]+/); ref = v[3]; a1 = v[5]; c1 = v[7]; c2 = v[8];
           if (a1 == ref) print v[1], v[2], c1, c2; else print v[1], v[2], c2, c1 }' >plink.counts
  if ! cmp -s "$expected" plink.counts; then
    echo "$label: plink1.9 --freq counts differs from the Genepop file:"
    diff "$expected" plink.counts | head -5
    fail=1
  fi
  # The README's lines, as they stand, on a copy named as there; every
  # variant keeps its own ID.
  mkdir -p readme_plink
  while IFS= read -r line; do
    local tool=${line%% *}
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$label: $tool is not installed: the README line for it is not run"
      continue
    fi
    (cd readme_plink && rm -f name_1.* && cp ../"$vcf" name_1.vcf && sh -c "$line" >/dev/null 2>&1) ||
      { echo "$label: the README line failed: $line"; cat readme_plink/name_1.log; fail=1; continue; }
    local ids
    if [ "$tool" = plink2 ]; then ids=$(grep -v '^#' readme_plink/name_1.pvar | cut -f3); else ids=$(cut -f2 readme_plink/name_1.bim); fi
    [ "$(printf '%s\n' "$ids" | sort -u | wc -l)" = "$records" ] && [ "$(printf '%s\n' "$ids" | head -1)" = "$(grep -v '^#' "$vcf" | head -1 | cut -f3)" ] ||
      { echo "$label: $tool did not keep the $records variant IDs"; fail=1; }
  done <<<"$plink_lines"
  [ "$(tail -n +2 "$samples" | cut -f1 | tr '\n' ' ')" = \
    "$(grep '^#CHROM' "$vcf" | cut -f10- | tr '\t' ' ') " ] ||
    { echo "$label: the sample file does not list the VCF samples"; fail=1; }
}

for k in 1 2; do
  # Locus, position 1, REF count, ALT count from the Genepop file (state 1
  # is REF, 2 ALT).
  awk 'BEGIN { p = 0 }
       /^pop/ { p = 1; next }
       p && /,/ { sub(/^[^,]*,/, ""); n = split($0, f, " ");
                  for (i = 1; i <= n; i++) { c[i, substr(f[i], 1, 3) + 0]++; c[i, substr(f[i], 4, 3) + 0]++ }
                  if (n > L) L = n }
       END { for (i = 1; i <= L; i++) printf "locus%d 1 %d %d\n", i, c[i, 1], c[i, 2] }' "snp_$k" >genepop.counts
  loci=$(wc -l <genepop.counts)
  [ "$loci" = 60 ] || { echo "data set $k: $loci loci in the Genepop file"; fail=1; }
  check_tools "data set $k" "snp_$k.vcf" genepop.counts "snp_$k.samples.tsv"
done

# DNA loci of 400 sites: several segregating sites per locus, and none at
# some loci. The Genepop file holds haplotypes, numbered by first appearance
# in gene order; the VCF file the sites. Gene by gene the two must tell the
# same haplotypes (one number for one sequence of sites, the numbers in
# order of first appearance), and each site's allele counts follow from the
# Genepop haplotype counts.
mkdir -p dna
sed -e 's/^Data_File_Name=snp/Data_File_Name=dna/' -e 's/^Mutation_Model=SNP/Mutation_Model=DNA/' \
  -e '/^SNP_Min_Allele_Frequency/d' -e 's/^Run_Number=2/Run_Number=1/' GridelleSettings.txt >dna/GridelleSettings.txt
printf 'Mutation_Rate=0.0000015\nSequence_Length=400\n' >>dna/GridelleSettings.txt
sed -i '/^EndOfSettings/d' dna/GridelleSettings.txt
echo EndOfSettings >>dna/GridelleSettings.txt
(cd dna && "$gridelle" </dev/null >run.log 2>&1) || { echo "gridelle failed under DNA:"; cat dna/run.log; fail=1; }
cd dna
awk -F'\t' '
  FNR == 1 { file++ }
  file == 1 && /^pop/ { p = 1; next }
  file == 1 && p && /,/ { sub(/^[^,]*,/, ""); n = split($0, f, " ");
                          for (i = 1; i <= n; i++) { num[i, 2 * ind + 1] = substr(f[i], 1, 3) + 0; num[i, 2 * ind + 2] = substr(f[i], 4, 3) + 0 }
                          ind++; loci = n; next }
  file == 2 && /^#/ { next }
  file == 2 { l = substr($1, 6) + 0; s = ++sites[l]; pos[l, s] = $2;
              for (i = 10; i <= NF; i++) { g = 2 * (i - 10); hap[l, g + 1] = hap[l, g + 1] substr($i, 1, 1); hap[l, g + 2] = hap[l, g + 2] substr($i, 3, 1) } }
  END {
    bad = 0; several = 0; none = 0
    for (l = 1; l <= loci; l++) {
      if (sites[l] >= 2) several++
      if (sites[l] == 0) none++
      seen = 0; delete of; delete numbered
      for (g = 1; g <= 2 * ind; g++) {
        h = hap[l, g]; k = num[l, g]
        if (!(k in of)) {
          if (k != seen + 1 || (h in numbered)) { printf "locus%d gene %d: haplotype %d out of order or shared\n", l, g, k; bad = 1 }
          of[k] = h; numbered[h] = k; seen = k; count[k] = 0
        } else if (of[k] != h) { printf "locus%d gene %d: haplotype %d is two sequences\n", l, g, k; bad = 1 }
        count[k]++
      }
      for (s = 1; s <= sites[l]; s++) {
        alt = 0
        for (k = 1; k <= seen; k++) alt += count[k] * substr(of[k], s, 1)
        printf "locus%d %d %d %d\n", l, pos[l, s], 2 * ind - alt, alt > "genepop.counts"
      }
    }
    if (several < 5 || none < 1) { printf "DNA: %d loci with several sites, %d without any\n", several, none; bad = 1 }
    exit bad
  }' dna_1 dna_1.vcf || fail=1
grep -q '^##contig=<ID=locus1,length=400>$' dna_1.vcf || { echo "DNA: no contig of length 400"; fail=1; }
check_tools "DNA data set" dna_1.vcf genepop.counts dna_1.samples.tsv
cd ..
[ "$fail" = 0 ] && echo "bcftools, vcftools and plink1.9 read the SNP and DNA VCF files; allele counts equal the Genepop files"
exit "$fail"
