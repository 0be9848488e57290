#!/usr/bin/env bash
# How runs end when the search is cut short, again and again, many at a
# time: after the user's n (or a negative number) nothing more is asked or
# written and the process ends by itself, also when its reader stops
# reading; and a run that runs out of memory, searching or compiling, ends
# with its message and status 1, never an abort.
#
#   endings.sh ZELKO DIALOGUE [RUNS [MEMORY_RUNS]]
#
# Defaults: 100 runs of each case, 100 of running out of memory (a few
# seconds each).
set -u
export LC_ALL=C

zelko=${1:?usage: endings.sh ZELKO DIALOGUE [RUNS]}
dialogue=${2:?usage: endings.sh ZELKO DIALOGUE [RUNS]}
runs=${3:-100}
memory_runs=${4:-100}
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

# The search queue grows for ever: two recursive clauses.
printf 't(a).\nt(f(X)) :- t(X).\nt(g(X)) :- t(X).\n' >t.pl
# A fact with a million distinct variables (11 MB): compiling it is what
# takes the memory.
awk 'BEGIN { printf "p("; for (i = 0; i < 1000000; i++) printf "%sVar%d", (i ? ", " : ""), i; print ")." }' >vars.pl

# out_of_memory KB ARGS...: zelko under an address-space cap of KB must end
# with status 1, the one message, and whole lines on standard output.
out_of_memory() {
  local out err status cap=$1
  shift
  out=$(mktemp -p .) err=$(mktemp -p .)
  (
    ulimit -v "$cap"
    exec "$zelko" "$@" </dev/null >"$out" 2>"$err"
  )
  status=$?
  local want='zelko: out of memory; a search is bounded by -maxsubstitutions (expansion steps of a co-tree) and -solutions'
  local ok=1
  if ((status != 1)) || [[ $(cat "$err") != "$want" ]]; then
    echo "status $status, stderr: $(head -c 200 "$err")" >&2
    ok=0
  elif [[ -s $out && $(tail -c 1 "$out" | od -An -c | tr -d ' ') != '\n' ]]; then
    echo "standard output ends inside a line" >&2
    ok=0
  fi
  rm -f "$out" "$err"
  ((ok))
}
export -f out_of_memory

# name|command line (run from the temporary folder)
cases=(
  "late_question|$dialogue 20 n $zelko -workers 16 bits.pl 'bits(X), bits(Y)'"
  "late_question_negative|$dialogue 20 -1 $zelko -workers 16 -solutions 2 bits.pl 'bits(X), bits(Y)'"
  "full_pipe|$dialogue 20 n $zelko -workers 16 big.pl 'big(B), bits(X), bits(Y)'"
)
# The sanitizers reserve terabytes of address space: no cap for them.
if ! ldd "$zelko" 2>/dev/null | grep -qE 'libasan|libtsan'; then
  cases+=("out_of_memory|out_of_memory 300000 -workers 4 -solutions 100000000 t.pl 't(X)'")
  cases+=("compile_out_of_memory|out_of_memory 400000 -workers 4 vars.pl 'p(A)'")
fi

once() {
  local name=$1 tag=$2 entry="" c
  for c in "${cases[@]}"; do [[ ${c%%|*} == "$name" ]] && entry=${c#*|}; done
  if ! timeout --kill-after=5 120 bash -c "$entry" 2>"$name.$tag.err" >/dev/null; then
    echo "FAIL $name run $tag: $(head -c 300 "$name.$tag.err")"
  fi
  rm -f "$name.$tag.err"
}
export -f once
export zelko dialogue
CASES_ENV=$(printf '%s\n' "${cases[@]}")
export CASES_ENV

for c in "${cases[@]}"; do
  n=$runs
  [[ ${c%%|*} == *out_of_memory ]] && n=$memory_runs
  for ((r = 1; r <= n; r++)); do echo "${c%%|*} $r"; done
done >plan
start=$(date +%s)
xargs -P "$jobs" -L 1 bash -c 'mapfile -t cases <<<"$CASES_ENV"; once "$@"' _ <plan >results
bad=$(grep -c '^FAIL' results)
head -n 40 results
echo "endings: $(wc -l <plan) runs of ${#cases[@]} cases, $(($(date +%s) - start)) s, $bad failed"
((bad == 0))
