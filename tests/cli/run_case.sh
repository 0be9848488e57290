#!/usr/bin/env bash
# Runs one CLI golden case: zelko, started as "zelko" from inside the case
# folder with the arguments in `args` (one per line) and standard input from
# `stdin` or /dev/null, against the expected `stdout`, `stderr` and `status`.
# Standard error is masked first (log timestamps, spans, the CPU count in the
# usage listing). ZELKO_UPDATE_GOLDEN=1 rewrites the expected files instead.
set -u
export LC_ALL=C

if [[ $# -ne 2 ]]; then
  echo "usage: run_case.sh ZELKO CASEDIR" >&2
  exit 2
fi
bin=$1
dir=$2
if [[ ! -x $bin ]]; then
  echo "not an executable: $bin" >&2
  exit 1
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
cd "$dir" || exit 1
if [[ ! -f args ]]; then
  echo "$dir: no args file" >&2
  exit 1
fi

mapfile -t args <args
input=/dev/null
[[ -f stdin ]] && input=stdin
limit=60
[[ -f timeout ]] && limit=$(tr -d '[:space:]' <timeout)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# exec -a fixes argv[0], so the usage line does not depend on the build path.
timeout --kill-after=5 "$limit" bash -c 'exec -a zelko "$0" "$@"' "$bin" "${args[@]}" \
  <"$input" >"$tmp/stdout" 2>"$tmp/stderr.raw"
status=$?
if [[ $status -eq 124 || $status -eq 137 ]]; then
  echo "$dir: timed out after ${limit}s" >&2
  exit 1
fi
echo "$status" >"$tmp/status"

# Same count as the program's: the CPUs this process may run on.
ncpu=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
# AddressSanitizer warns, on stderr, when a fatal exit leaves from a stack
# deeper than it unpoisons (an endless unrolling); that note is the build's,
# not zelko's.
sed -E -e '/^==[0-9]+==WARNING: ASan is ignoring requested __asan_handle_no_return/,+2d' \
  -e 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} #TIMESTAMP #' \
  -e 's#(took|completed in) -?([0-9]+h)?([0-9]+m)?[0-9]+(\.[0-9]+)?(ns|us|\xc2\xb5s|ms|s)#\1 <DURATION>#g' "$tmp/stderr.raw" |
  awk -v n="$ncpu" '
    prev ~ /^  -(threads|workers) int$/ && $0 ~ "\\(default " n "\\)$" {
      sub("\\(default " n "\\)$", "(default NPROC)")
    }
    { print; prev = $0 }' >"$tmp/stderr"
# awk ends every record with a newline; keep a missing final one missing.
if [[ -s $tmp/stderr.raw && $(tail -c1 "$tmp/stderr.raw" | od -An -c | tr -d ' ') != '\n' ]]; then
  truncate -s -1 "$tmp/stderr"
fi

if [[ ${ZELKO_UPDATE_GOLDEN:-} == 1 ]]; then
  cp "$tmp/stdout" "$tmp/stderr" "$tmp/status" .
  echo "$dir: expected files rewritten"
  exit 0
fi

failed=0
for f in stdout stderr status; do
  if [[ ! -f $f ]]; then
    echo "$dir: missing expected file $f" >&2
    failed=1
  elif ! diff -u --label "expected/$f" --label "actual/$f" "$f" "$tmp/$f"; then
    failed=1
  fi
done
exit $failed
