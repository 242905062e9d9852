#!/usr/bin/env bash
# Renews the expected files of the golden runs from the current build.
# Only do this when a change of simulated values is intended, and explain the
# change in the commit that renews them.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${GRIDELLE_BIN:-$root/build/gridelle}"
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for d in "$root"/tests/golden/*/; do cases+=("$(basename "$d")"); done
fi
for name in "${cases[@]}"; do
  src="$root/tests/golden/$name"
  [ -f "$src/GridelleSettings.txt" ] || continue
  work="$(mktemp -d)"
  find "$src" -maxdepth 1 -type f -exec cp {} "$work/" \;
  inputs="$(cd "$src" && find . -maxdepth 1 -type f -printf '%f\n')"
  set +e
  (cd "$work" && SOURCE_DATE_EPOCH=0 "$bin" </dev/null >.stdout 2>.stderr)
  status=$?
  set -e
  rm -rf "$src/expected"
  mkdir -p "$src/expected"
  printf '%s' "$status" >"$src/expected/exit_status.txt"
  sed -E 's/normal ending\.\.\.[0-9.]+ seconds/normal ending...<time> seconds/' "$work/.stdout" >"$src/expected/console.txt"
  for f in "$work"/* ; do
    b="$(basename "$f")"
    if ! grep -qxF "$b" <<<"$inputs"; then cp "$f" "$src/expected/$b"; fi
  done
  rm -rf "$work"
  echo "renewed $name (exit $status)"
done
