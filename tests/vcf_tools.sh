#!/usr/bin/env bash
# The VCF files of a SNP run read by the tools people analyse them with:
# bcftools converts the file to BCF and counts its records, and the allele
# counts of vcftools --counts and plink1.9 --freq counts equal those of the
# Genepop file of the same data set, locus by locus.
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
for k in 1 2; do
  vcf="snp_$k.vcf"
  # Locus, REF count, ALT count from the Genepop file (state 1 is REF, 2 ALT).
  awk 'BEGIN { p = 0 }
       /^pop/ { p = 1; next }
       p && /,/ { sub(/^[^,]*,/, ""); n = split($0, f, " ");
                  for (i = 1; i <= n; i++) { c[i, substr(f[i], 1, 3) + 0]++; c[i, substr(f[i], 4, 3) + 0]++ }
                  if (n > L) L = n }
       END { for (i = 1; i <= L; i++) printf "locus%d %d %d\n", i, c[i, 1], c[i, 2] }' "snp_$k" >genepop.counts
  loci=$(wc -l <genepop.counts)
  [ "$loci" = 60 ] || { echo "data set $k: $loci loci in the Genepop file"; fail=1; }

  bcftools view -Ob -o "snp_$k.bcf" "$vcf" || { echo "data set $k: bcftools view -Ob refused the file"; fail=1; }
  bcftools stats "$vcf" >stats.txt || { echo "data set $k: bcftools stats refused the file"; fail=1; }
  records=$(awk -F'\t' '$1 == "SN" && $3 == "number of records:" { print $4 }' stats.txt)
  snps=$(awk -F'\t' '$1 == "SN" && $3 == "number of SNPs:" { print $4 }' stats.txt)
  samples=$(awk -F'\t' '$1 == "SN" && $3 == "number of samples:" { print $4 }' stats.txt)
  [ "$records" = 60 ] && [ "$snps" = 60 ] && [ "$samples" = 36 ] ||
    { echo "data set $k: bcftools stats: $records records, $snps SNPs, $samples samples"; fail=1; }
  [ "$(bcftools view -H "snp_$k.bcf" | wc -l)" = 60 ] || { echo "data set $k: the BCF lost records"; fail=1; }

  vcftools --vcf "$vcf" --counts --out vcftools >/dev/null 2>&1 || { echo "data set $k: vcftools failed"; fail=1; }
  awk 'NR > 1 { split($5, r, ":"); split($6, a, ":"); print $1, r[2], a[2] }' vcftools.frq.count >vcftools.counts
  if ! cmp -s genepop.counts vcftools.counts; then
    echo "data set $k: vcftools --counts differs from the Genepop file:"
    diff genepop.counts vcftools.counts | head -5
    fail=1
  fi

  plink1.9 --vcf "$vcf" --allow-extra-chr --freq counts --out plink >/dev/null 2>&1 ||
    { echo "data set $k: plink1.9 failed:"; cat plink.log; fail=1; }
  # PLINK's A1 may be REF or ALT: put the counts back in REF, ALT order.
  grep -v '^#' "$vcf" | cut -f1,4,5 >refalt.txt
  awk 'NR > 1 { print $3, $4, $5, $6 }' plink.frq.counts |
    paste -d' ' refalt.txt - |
    awk '{ split($0, v, /[ \t]+/); ref = v[2]; a1 = v[4]; c1 = v[6]; c2 = v[7];
           if (a1 == ref) print v[1], c1, c2; else print v[1], c2, c1 }' >plink.counts
  if ! cmp -s genepop.counts plink.counts; then
    echo "data set $k: plink1.9 --freq counts differs from the Genepop file:"
    diff genepop.counts plink.counts | head -5
    fail=1
  fi
  # The sample file: a header and one row per VCF sample, in the same order.
  [ "$(tail -n +2 "snp_$k.samples.tsv" | cut -f1 | tr '\n' ' ')" = \
    "$(grep '^#CHROM' "$vcf" | cut -f10- | tr '\t' ' ') " ] ||
    { echo "data set $k: the sample file does not list the VCF samples"; fail=1; }
done
[ "$fail" = 0 ] && echo "bcftools, vcftools and plink1.9 read the VCF files; allele counts equal the Genepop files"
exit "$fail"
