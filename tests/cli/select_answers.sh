#!/usr/bin/env bash
# Whichever goal the selection rule expands first, a search that ends by
# itself finds the same answers: for every bench program and every CLI case
# whose search runs to its end, the answers under -select determinate must be
# those under the default rule, as a multiset. Step counts and variable
# numbers depend on the order of the work and are left out; variables are
# renamed in order of first occurrence within each answer.
#
#   select_answers.sh ZELKO SOURCE_DIR
#
# A case is left out when something other than the end of the search stops
# it or chooses what it finds: -maxsubstitutions (a solution's step count
# depends on the rule), -benchmark (prints nothing), or an answer on
# standard input other than y or an empty line (a bound on the solutions, or
# a refused coinductive expansion, cuts the search at a point that depends
# on the rule).
set -u
export LC_ALL=C

if [[ $# -ne 2 ]]; then
  echo "usage: select_answers.sh ZELKO SOURCE_DIR" >&2
  exit 2
fi
zelko=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$2" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The answers of one run, normalised and sorted; status 0 and within 60 s.
answers() {
  local dir=$1 input=$2 out=$3
  shift 3
  (cd "$dir" && timeout 60 "$zelko" "$@" <"$input" >"$tmp/raw" 2>/dev/null)
  local status=$?
  [[ $status -eq 0 ]] || return $status
  sed 's/? /?\n/g' "$tmp/raw" | sed -n 's/^solution: [0-9]* //p' |
    perl -pe 'my %n; my $k = 0; s{\bv([0-9]+)\b}{"V" . ($n{$1} //= $k++)}ge' | sort >"$out" ||
    return 1
  [[ -n ${VERBOSE:-} ]] && echo "$dir $*: $(wc -l <"$out") answers" >&2
  return 0
}

# Whether a case's settings let its search run to its end.
runsToEnd() {
  local argsfile=$1 input=$2
  grep -qx -e '-maxsubstitutions' -e '-benchmark' -e '-maxsubstitutions=.*' -e '-benchmark=.*' \
    "$argsfile" && return 1
  grep -qvx -e 'y' -e '' "$input" && return 1
  return 0
}

fail=0
compared=0
# compare NAME DIR INPUT ARGS...: the default rule's answers against the
# determinate rule's. A case whose default run does not end in time is left
# out; one that ends under the default rule must end under the other.
compare() {
  local name=$1 dir=$2 input=$3
  shift 3
  if ! answers "$dir" "$input" "$tmp/want" -workers 1 "$@"; then
    return 0
  fi
  if ! answers "$dir" "$input" "$tmp/got" -workers 1 -select determinate "$@"; then
    echo "$name: the run under -select determinate failed or did not end" >&2
    fail=1
    return 0
  fi
  compared=$((compared + 1))
  if ! cmp -s "$tmp/want" "$tmp/got"; then
    echo "$name: the answers differ (< depth, > determinate):" >&2
    diff "$tmp/want" "$tmp/got" | head -20 >&2
    fail=1
  fi
}

# A bench program's answers are checked with the arguments in `check` when
# it has them (its timed run prints nothing). The options stand before the
# program file; a case's own -workers comes after ours and wins.
for dir in "$src"/bench/programs/*/ "$src"/tests/cli/*/; do
  [[ -f $dir/args ]] || continue
  name=$(basename "$(dirname "$dir")")/$(basename "$dir")
  argsfile=$dir/args
  [[ -f $dir/check ]] && argsfile=$dir/check
  input=/dev/null
  [[ -f $dir/stdin ]] && input=$dir/stdin
  runsToEnd "$argsfile" "$input" || continue
  mapfile -t args <"$argsfile"
  compare "$name" "$dir" "$input" "${args[@]}"
done

if [[ $compared -lt 20 ]]; then
  echo "only $compared searches compared" >&2
  fail=1
fi
[[ $fail -eq 0 ]] && echo "select answers: $compared searches give the same answers under both rules"
exit $fail
