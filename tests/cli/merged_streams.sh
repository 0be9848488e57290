#!/usr/bin/env bash
# Standard output goes out in blocks when it is not a terminal; where both
# streams go to one file, every line must still come in the order it was
# written. Each case runs zelko with 2>&1 into one file.
#
#   merged_streams.sh ZELKO
set -u
export LC_ALL=C

zelko=${1:?usage: merged_streams.sh ZELKO}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'nat(z).\nnat(s(X)) :- nat(X).\n' >"$tmp/nat.pl"

# Timestamps, spans and the worker count masked.
mask() {
  sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} #LOG #; s#(in|took) [0-9.]+[^ ]*$#\1 SPAN#; s#with [0-9]+ workers#with N workers#'
}

fail=0
check() {
  local name=$1 want=$2
  shift 2
  "$zelko" "$@" </dev/null >"$tmp/out" 2>&1
  if ! diff <(printf '%s' "$want") <(mask <"$tmp/out") >"$tmp/diff"; then
    echo "FAIL $name"
    cat "$tmp/diff"
    fail=1
  fi
}

check "benchmark log lines around the verdict" \
  'LOG starting guardednesschecks
Program is guarded.
LOG guardednesschecks completed in SPAN
LOG start with N workers
LOG function main took SPAN
' -benchmark -solutions 3 "$tmp/nat.pl" 'nat(X)'

check "syntax error in the query after the verdict" \
  "Program is guarded.
syntax error:  syntax error
query:1:5: syntax error in Query: unexpected end of the query; expected a name
  nat(
      ^
" -workers 1 "$tmp/nat.pl" 'nat('

exit $fail
