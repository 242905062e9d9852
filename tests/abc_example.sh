#!/usr/bin/env bash
# The example examples/abc_neighbourhood run from end to end as its README
# section tells: the reference table of the priors, the statistics of the
# observed Genepop file, and the R script that trains a ranger random forest
# on the table and estimates D*sigma^2 of the observed sample, whose true
# value is 10 (Ind_Per_Pop0=20, Total_Emigration_Rate0=0.5).
#
#   abc_example.sh GRIDELLE WORKDIR
#
# Installs Debian's r-base-core and r-cran-ranger when they are missing (as
# root). ABC_DATA_SETS, when set, replaces the example's Run_Number. Exit
# status 0 when every check passes, 1 when one fails, 77 when R or ranger
# cannot be had.
set -euo pipefail
gridelle="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$2"
example="$(cd "$(dirname "$0")/../examples/abc_neighbourhood" && pwd)"

have_ranger() {
  command -v Rscript >/dev/null 2>&1 && Rscript -e 'library(ranger)' >/dev/null 2>&1
}
if ! have_ranger && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends r-base-core r-cran-ranger >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 &&
      apt-get install -y -qq --no-install-recommends r-base-core r-cran-ranger >/dev/null 2>&1; } ||
    true
fi
if ! have_ranger; then
  echo "R (Rscript) or its ranger package is not installed and cannot be installed here"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
cp "$example"/* "$work"/
cd "$work"
if [ -n "${ABC_DATA_SETS:-}" ]; then
  sed -i "s/^Run_Number=.*/Run_Number=$ABC_DATA_SETS/" GridelleSettings.txt
fi
runs=$(sed -n 's/^Run_Number=\([0-9]*\).*/\1/p' GridelleSettings.txt)

"$gridelle" </dev/null >run.log 2>&1 || { echo "the reference table run failed:"; tail -20 run.log; exit 1; }
"$gridelle" SettingsFile=GridelleSettings.txt --observed=observed_1 --coordinates=observed_1.coordinates.txt \
  </dev/null >observed.log 2>&1 || { echo "the observed statistics failed:"; cat observed.log; exit 1; }

fail=0
[ "$(wc -l <ReferenceTable.txt)" = $((runs + 1)) ] ||
  { echo "ReferenceTable.txt holds $(wc -l <ReferenceTable.txt) lines for $runs data sets"; fail=1; }
[ "$(wc -l <ObservedStatistics.txt)" = 2 ] || { echo "ObservedStatistics.txt is not a header and one row"; fail=1; }
[ "$(head -1 ReferenceTable.txt)" = "$(head -1 ObservedStatistics.txt)" ] ||
  { echo "the observed row has not the columns of the reference table"; fail=1; }

Rscript estimate_neighbourhood.R >estimate.log 2>&1 || { echo "the R script failed:"; cat estimate.log; exit 1; }
cat estimate.log
# estimate, low, high, out-of-bag R^2: the true value 10 lies in the 95 %
# interval, the estimate within a factor 2 of it, and the forest explains
# most of the variance of log(D*sigma^2) in the table.
read -r estimate low high r2 < <(tail -n +2 estimate.txt)
awk -v e="$estimate" -v l="$low" -v h="$high" -v r="$r2" 'BEGIN {
  ok = (l <= 10 && 10 <= h && e >= 5 && e <= 20 && l <= e && e <= h && r > 0.5);
  exit ok ? 0 : 1 }' || { echo "estimate $estimate ($low to $high, R^2 $r2) does not fit the true value 10"; fail=1; }
[ "$fail" = 0 ] && echo "the forest estimates D*sigma^2 = $estimate ($low to $high) for a true value of 10"
exit "$fail"
