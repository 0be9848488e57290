#!/usr/bin/env bash
# Runs one fuzz target: first every checked-in regression input, then the
# fuzzer itself for SECONDS, starting from seeds cut from the repository's
# programs (examples/, tests/cli/) and from what earlier runs kept in WORK.
#   run.sh FUZZER TARGET SECONDS WORK
# A crash, an abort, a timeout (30 s on one input: the guardedness check may
# take 15 s on a small program in this build) or an input that
# takes more than 4 GiB fails the run; the input is kept in WORK/artifacts.
set -euo pipefail

fuzzer=$1 target=$2 seconds=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
seeds=$work/$target/seeds
corpus=$work/$target/corpus
artifacts=$work/artifacts
mkdir -p "$seeds" "$corpus" "$artifacts"

# Seeds: every program, and for the search target program NUL query.
n=0
for p in "$repo"/examples/*.pl "$repo"/tests/cli/*/program.pl; do
  [[ -f $p ]] || continue
  n=$((n + 1))
  if [[ $target == search ]]; then
    args=$(dirname "$p")/args
    query=
    # The query is the argument after the program file.
    [[ -f $args ]] && query=$(awk 'found { print; exit } $0 == "program.pl" { found = 1 }' "$args")
    [[ -z $query ]] && query='p(X)'
    { cat "$p"; printf '\0%s' "$query"; } >"$seeds/$n"
  else
    cp "$p" "$seeds/$n"
  fi
done
for q in 'nat(X)' 'p(X), q(X)' 'anc(a, Y)' 'f(X, g(Y), "q r")'; do
  n=$((n + 1))
  [[ $target == guard ]] || printf '%s' "$q" >"$seeds/$n"
done

regressions=$here/regressions/$target
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
opts=(-timeout=30 -rss_limit_mb=4096 -max_len=4096 -artifact_prefix="$artifacts/$target-")

mapfile -t replay < <(find "$regressions" -type f ! -name README 2>/dev/null | sort)
if ((${#replay[@]} > 0)); then
  "$fuzzer" "${opts[@]}" "${replay[@]}"
fi
"$fuzzer" "${opts[@]}" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "$seeds"
