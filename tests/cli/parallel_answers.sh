#!/usr/bin/env bash
# With several workers a finite search prints its lines in an order that
# depends on timing, but not which lines: every solved tree is reported once,
# with the same step count, and one continue question follows each solution.
# For each query below, the output of one worker is the reference; runs with
# 2, 4, 8 and 16 workers must give the same lines, as a multiset.
#
#   parallel_answers.sh ZELKO [RUNS]
#
# A question ends in "? " without a line break, so the next line is glued to
# it; the lines are split after each question before they are compared.
set -u
export LC_ALL=C

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: parallel_answers.sh ZELKO [RUNS]" >&2
  exit 2
fi
zelko=$1
runs=${2:-20}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Finite, guarded, and every answer ground, so that no variable Id (which
# depends on the order of the work) shows in a solution.
cat >"$tmp/program.pl" <<'EOF'
append(nil, L, L).
append(cons(H, T), L, cons(H, R)) :- append(T, L, R).
edge(a, b).
edge(b, c).
edge(c, d).
edge(a, d).
edge(d, e).
edge(b, e).
path(X, Y, s(N)) :- path(X, Z, N), edge(Z, Y).
path(X, Y, s(z)) :- edge(X, Y).
parent(tom, bob).
parent(tom, liz).
parent(bob, ann).
parent(bob, pat).
parent(pat, jim).
parent(liz, joe).
grandparent(G, C) :- parent(G, P), parent(P, C).
EOF

# Each case is the options (split at blanks) and the query, joined by "|".
# The third one sorts, with a question after every 4th solution; the last
# two expand goals with one candidate first.
cases=(
  "|append(X, Y, cons(a, cons(b, cons(c, cons(d, cons(e, cons(f, nil)))))))"
  "|append(X, Y, cons(a, cons(b, cons(c, nil)))), grandparent(G, C)"
  "-sorted -solutions 4|grandparent(G, C), path(a, Y, s(s(z)))"
  "-select determinate|append(X, Y, cons(a, cons(b, cons(c, nil)))), grandparent(G, C)"
  "-select determinate -sorted -solutions 4|grandparent(G, C), path(a, Y, s(s(z)))"
)

# One run's lines, sorted; the run must end with status 0 within 20 s.
lines() {
  local workers=$1 mode=$2 query=$3
  local -a opts
  read -r -a opts <<<"$mode"
  timeout 20 "$zelko" -workers "$workers" "${opts[@]}" "$tmp/program.pl" "$query" \
    </dev/null >"$tmp/out" 2>"$tmp/err"
  local status=$?
  if [[ $status -ne 0 ]]; then
    echo "-workers $workers $mode '$query': status $status" >&2
    cat "$tmp/err" >&2
    return 1
  fi
  sed 's/? /?\n/g' "$tmp/out" | sort
}

fail=0
for case in "${cases[@]}"; do
  mode=${case%%|*}
  query=${case#*|}
  lines 1 "$mode" "$query" >"$tmp/want" || { fail=1; continue; }
  if ! grep -q '^solution: ' "$tmp/want"; then
    echo "$mode '$query': no solution with one worker" >&2
    fail=1
    continue
  fi
  for workers in 2 4 8 16; do
    for ((run = 1; run <= runs; run++)); do
      lines "$workers" "$mode" "$query" >"$tmp/got" || { fail=1; break; }
      if ! diff -u --label "workers 1" --label "workers $workers, run $run" \
        "$tmp/want" "$tmp/got" >&2; then
        echo "-workers $workers $mode '$query': other lines than with one worker" >&2
        fail=1
        break
      fi
    done
  done
done
exit $fail
