#!/usr/bin/env bash
# The GNU parallel recipes of the README, read from README.md and run as
# printed on this machine: the shards side by side, then the merge (locally,
# and once more through --sshlogin with ':', GNU parallel's name for this
# machine, in place of the README's machine list); every file of the merged
# folder compared with the same run made by one process.
#
#   shards_gnu_parallel.sh GRIDELLE WORKDIR
#
# Installs Debian's parallel when it is missing (as root). Exit status 0 when
# every file is the same, 1 when one differs or a step fails, 77 when GNU
# parallel cannot be had.
set -euo pipefail
gridelle="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$2"
source "$(dirname "${BASH_SOURCE[0]}")/shards_recipe_lib.sh"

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
mkdir -p "$work"
cd "$work"
write_study .
run_single "$gridelle" .

readme_block "shards.sh: runs one shard" >shards.sh
readme_block "parallel --will-cite sh shards.sh" >local.sh
readme_block "--sshlogin" | sed 's#--sshlogin 8/node1,8/node2,:#--sshlogin 4/:#' >ssh.sh
grep -q -- "--sshlogin 4/:" ssh.sh || { echo "the README's --sshlogin recipe has another machine list"; exit 1; }
export GRIDELLE="$gridelle"

status=0
for recipe in local.sh ssh.sh; do
  rm -rf shard_* out
  echo "== $recipe"
  cat "$recipe"
  sh "$recipe" >"$recipe.log" 2>&1 || { echo "$recipe failed:"; cat "$recipe.log"; status=1; }
  compare single out
  grep -q "^Merged [0-9]* shards: data sets 1 to 12 of recipe_" "$recipe.log" ||
    { echo "the merge did not say what it did:"; cat "$recipe.log"; status=1; }
done

# A study drawing from a priors file in a folder of its own: the script
# copies it into each shard at the same place.
mkdir priors
(
  cd priors
  write_study .
  cp ../shards.sh .
  sed -i 's/^Run_Number=12$/Run_Number=6/' GridelleSettings.txt
  echo "Priors_File=in/p.txt" >>GridelleSettings.txt
  mkdir in
  printf '[PARAMETERS]\n1 Ind_Per_Pop0 unif 5 20 output\n0 Total_Emigration_Rate0 unif 0.2 0.6 output\n' >in/p.txt
  mkdir single
  cp -r GridelleSettings.txt in single/
  (cd single && "$gridelle" </dev/null >console.txt)
  rm -r single/in
  echo "== local.sh, with a priors file"
  sh ../local.sh >local.log 2>&1 || { echo "local.sh failed:"; cat local.log; exit 1; }
  grep -q "^Merged [0-9]* shards: data sets 1 to 6 of recipe_" local.log ||
    { echo "the merge did not say what it did:"; cat local.log; exit 1; }
  status=0
  compare single out
  exit "$status"
) || status=1
[ "$status" = 0 ] && echo "every file of the merged shards is the same as in the single run, with both recipes"
exit "$status"
