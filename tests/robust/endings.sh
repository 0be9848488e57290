#!/usr/bin/env bash
# How runs end when the search is cut short, again and again, many at a
# time: after the user's n nothing more is asked or written and the process
# ends by itself, also when its reader stops reading; and a search that
# runs out of memory ends with its message and status 1, never an abort.
#
#   endings.sh ZELKO DIALOGUE [RUNS]    (default 100 runs of each case)
set -u
export LC_ALL=C

zelko=${1:?usage: endings.sh ZELKO DIALOGUE [RUNS]}
dialogue=${2:?usage: endings.sh ZELKO DIALOGUE [RUNS]}
runs=${3:-100}
zelko=$(cd "$(dirname "$zelko")" && pwd)/$(basename "$zelko")
dialogue=$(cd "$(dirname "$dialogue")" && pwd)/$(basename "$dialogue")
jobs=$(nproc)
((jobs > 8)) && jobs=8
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

# Streams of bits: every goal of bits is a coinductive question.
cat >bits.pl <<'EOF'
:- coinductive(bits/1).
bit(0).
bit(1).
bits(nil).
bits(cons(B, T)) :- bit(B), bits(T).
EOF
# The same with a 100 KB term in every tree: one question fills a pipe.
{
  cat bits.pl
  printf 'big(f('
  awk 'BEGIN { for (i = 0; i < 25000; i++) printf "ab, " }'
  printf 'z)).\n'
} >big.pl

# name|command (run from the temporary folder)
cases=(
  "late_question|$dialogue 20 $zelko -workers 16 bits.pl bits(X),bits(Y)"
  "full_pipe|$dialogue 20 $zelko -workers 16 big.pl big(B),bits(X),bits(Y)"
)

once() {
  local name=$1 tag=$2 entry="" c
  for c in "${cases[@]}"; do [[ ${c%%|*} == "$name" ]] && entry=${c#*|}; done
  # shellcheck disable=SC2086
  if ! timeout --kill-after=5 60 $entry 2>"$name.$tag.err" >/dev/null; then
    echo "FAIL $name run $tag: $(head -c 300 "$name.$tag.err")"
  fi
  rm -f "$name.$tag.err"
}
export -f once
export zelko dialogue
CASES_ENV=$(printf '%s\n' "${cases[@]}")
export CASES_ENV

for c in "${cases[@]}"; do
  for ((r = 1; r <= runs; r++)); do echo "${c%%|*} $r"; done
done >plan
start=$(date +%s)
xargs -P "$jobs" -L 1 bash -c 'mapfile -t cases <<<"$CASES_ENV"; once "$@"' _ <plan >results
bad=$(grep -c '^FAIL' results)
head -n 40 results
echo "endings: $(wc -l <plan) runs of ${#cases[@]} cases, $(($(date +%s) - start)) s, $bad failed"
((bad == 0))
