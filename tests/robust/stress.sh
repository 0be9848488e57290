#!/usr/bin/env bash
# The parallel search under stress: finite searches whose answers are known
# (the run with one worker is the reference) run again and again with 2 to
# 32 workers, many processes at a time. Every run must end by itself within
# its limit (no deadlock), exit 0 with nothing on stderr, and print exactly
# the reference lines as a multiset: no solution lost or doubled, and no
# line split by another task's write. The continue question and the
# coinductive questions share the terminal with the solutions, so the cases
# ask both, many times, from several workers at once.
#
#   stress.sh ZELKO [RUNS [WORKERS...]]
#
# Defaults: 100 runs for each of 2, 3, 4, 8, 16 and 32 workers (10 runs with
# 2, 4, 8 and 32 under ThreadSanitizer). By hand, the full version:
#   stress.sh build/zelko 200 $(seq 2 32)
set -u
export LC_ALL=C

zelko=${1:?usage: stress.sh ZELKO [RUNS [WORKERS...]]}
shift
zelko=$(cd "$(dirname "$zelko")" && pwd)/$(basename "$zelko")
tsan=0
if command -v ldd >/dev/null && ldd "$zelko" 2>/dev/null | grep -q libtsan; then tsan=1; fi
runs=${1:-}
[[ $# -gt 0 ]] && shift
workers=("$@")
if [[ -z $runs ]]; then
  runs=100
  ((tsan)) && runs=10
fi
if [[ ${#workers[@]} -eq 0 ]]; then
  workers=(2 3 4 8 16 32)
  ((tsan)) && workers=(2 4 8 32)
fi
limit=30
((tsan)) && limit=120
jobs=$(nproc)
((jobs > 8)) && jobs=8

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

# Finite and guarded; every answer ground, so no variable Id (which depends
# on the order of the work) shows in a solution.
cat >program.pl <<'EOF'
:- coinductive(bit/1).
bit(0).
bit(1).
len(nil, z).
len(c(X, T), s(N)) :- bit(X), len(T, N).
append(nil, L, L).
append(c(H, T), L, c(H, R)) :- append(T, L, R).
edge(a, b).
edge(b, c).
edge(c, d).
edge(a, d).
edge(d, e).
edge(b, e).
path(X, Y, s(z)) :- edge(X, Y).
path(X, Y, s(N)) :- edge(X, Z), path(Z, Y, N).
EOF

# Answers for the questions: always go on.
yes y 2>/dev/null | head -n 100000 >yes

# name|options|query|stdin
cases=(
  "append|-solutions 0|append(X, Y, c(1, c(2, c(3, c(4, c(5, c(6, c(7, c(8, nil)))))))))|/dev/null"
  "paths|-solutions 0|path(a, Y, N), path(Y, Z, M)|/dev/null"
  # 32 lists, each bit a coinductive goal: the workers ask about them while
  # the scheduler asks after every solution.
  "bits_questions|-solutions 1|len(L, s(s(s(s(s(z))))))|yes"
  "paths_sorted_questions|-solutions 3 -sorted|path(X, Y, N), path(Y, e, M)|yes"
)

question='number of requested solutions reached; continue [y/n/number]? '

# Splits the output after each continue question (it has no line break),
# writes each coinductive question with its variable Ids masked, and checks
# that every line is one whole line of a known kind.
normalize() {
  awk -v q="$question" '
    {
      line = $0
      while (index(line, q) == 1) { print "<continue>"; line = substr(line, length(q) + 1) }
      if (line == "") next
      if (line ~ /^solution: [0-9]+ [^?]*$/ || line == "Program is guarded.") { print line; next }
      if (line ~ /^expand coinductive node .* \[y\/n\]\?$/) { gsub(/v[0-9]+/, "V", line); print line; next }
      print "BROKEN LINE: " line
    }' "$1" | sort
}

# launch CASE WORKERS TAG: one run into CASE.WORKERS.TAG.out; prints a
# failure line unless it ended by itself with status 0 and a clean stderr.
launch() {
  local name=$1 w=$2 tag=$3
  local entry=""
  for c in "${cases[@]}"; do [[ ${c%%|*} == "$name" ]] && entry=$c; done
  IFS='|' read -r _ opts query input <<<"$entry"
  local out=$name.$w.$tag
  # STRESS_REFERENCE, when set, makes the one-worker reference runs (the
  # one-process zelko beside a zelko-mpi wrapper under test).
  local bin=$zelko
  [[ -n ${STRESS_REFERENCE:-} && ($tag == ref || $tag == again) ]] && bin=$STRESS_REFERENCE
  # shellcheck disable=SC2086
  timeout --kill-after=5 "$limit" "$bin" -workers "$w" $opts program.pl "$query" <"$input" \
    >"$out.out" 2>"$out.err"
  local status=$?
  if ((status == 124 || status == 137)); then
    echo "FAIL $name -workers $w run $tag: no end within ${limit}s (deadlock?)"
  elif ((status != 0)) || [[ -s $out.err ]]; then
    echo "FAIL $name -workers $w run $tag: status $status, stderr: $(head -c 300 "$out.err")"
  else
    return 0
  fi
  return 1
}

# run CASE WORKERS TAG: one run, compared with the reference; prints
# nothing when they match.
run() {
  local name=$1 w=$2 tag=$3 out=$1.$2.$3
  launch "$@" || return
  if ! normalize "$out.out" | cmp -s - "$name.want"; then
    echo "FAIL $name -workers $w run $tag: lines differ from one worker's:"
    normalize "$out.out" | diff "$name.want" - | head -n 10
  else
    rm -f "$out.out" "$out.err"
  fi
}
export -f launch run normalize
export zelko limit question

failed=0
start=$(date +%s)
for c in "${cases[@]}"; do
  name=${c%%|*}
  if ! launch "$name" 1 ref || ! normalize "$name.1.ref.out" >"$name.want" ||
    grep -q 'BROKEN LINE' "$name.want"; then
    echo "FAIL $name: the reference run with one worker failed"
    rm -f "$name.want"
    failed=$((failed + 1))
    continue
  fi
  # One worker runs the same every time.
  if ! launch "$name" 1 again || ! cmp -s "$name.1.ref.out" "$name.1.again.out"; then
    echo "FAIL $name: two runs with one worker differ"
    failed=$((failed + 1))
  fi
done
# All runs of all cases, several processes at a time.
{
  for c in "${cases[@]}"; do
    name=${c%%|*}
    [[ -f $name.want ]] || continue
    for w in "${workers[@]}"; do
      for ((r = 1; r <= runs; r++)); do echo "$name $w $r"; done
    done
  done
} >plan
total=$(wc -l <plan)
# Arrays do not pass to the runs; the cases go as lines.
CASES_ENV=$(printf '%s\n' "${cases[@]}")
export CASES_ENV
xargs -P "$jobs" -L 1 bash -c 'mapfile -t cases <<<"$CASES_ENV"; run "$@"' _ <plan >results
bad=$(grep -c '^FAIL' results)
head -n 60 results
failed=$((failed + bad))
echo "stress: $total runs of ${#cases[@]} cases, workers ${workers[*]}, $(($(date +%s) - start)) s"
echo "$((total - bad)) passed, $failed failed"
((failed == 0))
