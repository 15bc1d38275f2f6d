#!/usr/bin/env bash
# Compares `movrel-cli add` (one thread and one per core) with Info-ZIP zip,
# 7-Zip (with its threads) and bsdtar on the corpora silesia and srctree:
# median wall time of RUNS runs, peak memory, and archive size at each
# level, side by side. Every archive is tested with `unzip -t` before its
# time counts. The last column is the time as a fraction of zip's time at
# the same level (below 1: faster than zip).
#
#   bench/compare_add.sh [BUILD_DIR]     (default: build)
#   RUNS=3 CORPUS=/tmp/corpus OUT=/tmp/movrel-compare-add LEVELS="1 6 9" CORPORA="silesia srctree" bench/compare_add.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cli=${MOVREL_CLI:-$here/$build/cli/movrel-cli}
runs=${RUNS:-3}
corpus=${CORPUS:-/tmp/corpus}
out=${OUT:-/tmp/movrel-compare-add}
levels=${LEVELS:-1 6 9}
corpora=${CORPORA:-silesia srctree}

[ -x "$cli" ] || { echo "no movrel-cli at $cli (build first, or set MOVREL_CLI)" >&2; exit 1; }
if [ ! -d "$corpus/silesia" ] || [ ! -d "$corpus/srctree" ]; then
  "$here/../shared/corpus/prepare.sh" "$corpus"
fi
seven=$(command -v 7z || command -v 7zz || true)
mkdir -p "$out"

# median wall time (s), median peak RSS (KiB) and median processor time
# (user + system, s; less disturbed by other load than the wall time) of
# $runs runs of "$@", which writes $archive
measure() {
  : > "$out/.times"
  for _ in $(seq "$runs"); do
    rm -f "$archive"
    /usr/bin/time -f "%e %M %U %S" -o "$out/.time" "$@" >/dev/null 2>&1 || true
    tail -1 "$out/.time" | awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' >> "$out/.times"
  done
  local mid=$(((runs + 1) / 2))
  echo "$(sort -n -k1,1 "$out/.times" | sed -n "${mid}p" | cut -d' ' -f1)" \
    "$(sort -n -k2,2 "$out/.times" | sed -n "${mid}p" | cut -d' ' -f2)" \
    "$(sort -n -k3,3 "$out/.times" | sed -n "${mid}p" | cut -d' ' -f3)"
}

zip_time=""
row() {  # corpus tool level archive command... (the command writes the archive)
  local name=$1 tool=$2 level=$3; archive=$4; shift 4
  local t mem cpu
  read -r t mem cpu < <(cd "$corpus" && measure "$@")
  if [ ! -f "$archive" ] || ! unzip -tqq "$archive" >/dev/null 2>&1; then
    printf "| %s | %s | %s | failed | - | - | - | - |\n" "$name" "$tool" "$level"
    return
  fi
  [ "$tool" = zip ] && zip_time=$t
  local frac=-
  [ -n "$zip_time" ] && frac=$(awk -v a="$t" -v b="$zip_time" 'BEGIN { printf "%.2f", a / b }')
  printf "| %s | %s | %s | %s | %s | %d | %s | %s |\n" "$name" "$tool" "$level" "$t" "$cpu" "$((mem / 1024))" \
    "$(stat -c %s "$archive")" "$frac"
}

echo "Median of $runs runs; $(nproc) cores; $(date -u +%Y-%m-%d)"
echo
echo "| corpus | program | level | time (s) | user+sys (s) | peak RSS (MiB) | size (bytes) | time / zip's |"
echo "|---|---|---|---|---|---|---|---|"
for name in $corpora; do
  for level in $levels; do
    zip_time=""
    row "$name" zip "$level" "$out/$name-zip-$level.zip" sh -c "zip -q -r -$level \"\$0\" $name" "$out/$name-zip-$level.zip"
    row "$name" "movrel 1 thread" "$level" "$out/$name-movrel1-$level.zip" \
      sh -c "\"$cli\" add -q -r --threads 1 -$level \"\$0\" $name" "$out/$name-movrel1-$level.zip"
    row "$name" "movrel $(nproc) threads" "$level" "$out/$name-movrelN-$level.zip" \
      sh -c "\"$cli\" add -q -r -$level \"\$0\" $name" "$out/$name-movrelN-$level.zip"
    if ! cmp -s "$out/$name-movrel1-$level.zip" "$out/$name-movrelN-$level.zip"; then
      echo "| $name | movrel | $level | the one-thread and threaded archives differ | | | | |"
    fi
    # 7-Zip's levels 1, 5 and 9 are its fastest, normal and smallest
    seven_level=$level; [ "$level" = 6 ] && seven_level=5
    if [ -n "$seven" ]; then
      row "$name" 7z "$seven_level" "$out/$name-7z-$seven_level.zip" sh -c "\"$seven\" a -tzip -mx=$seven_level \"\$0\" $name" \
        "$out/$name-7z-$seven_level.zip"
    fi
    row "$name" bsdtar "$level" "$out/$name-bsdtar-$level.zip" sh -c "bsdtar --options zip:compression-level=$level -a -cf \"\$0\" $name" \
      "$out/$name-bsdtar-$level.zip"
  done
done
