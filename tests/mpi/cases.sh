#!/usr/bin/env bash
# zelko-mpi across ranks, each case against zelko's own run: the answers,
# -sorted's order, -benchmark's bound, the continue question's n, errors
# reported once, and a rank that dies ending the run.
#
#   cases.sh ZELKO ZELKO_MPI [NP]
set -u
export LC_ALL=C
zelko=${1:?usage: cases.sh ZELKO ZELKO_MPI [NP]}
mpi=${2:?usage: cases.sh ZELKO ZELKO_MPI [NP]}
np=${3:-3}
zelko=$(cd "$(dirname "$zelko")" && pwd)/$(basename "$zelko")
mpi=$(cd "$(dirname "$mpi")" && pwd)/$(basename "$mpi")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
run() { timeout --kill-after=5 60 mpirun --oversubscribe --bind-to none -q -np "$np" "$mpi" "$@"; }

failed=0
fail() {
  echo "FAIL $1"
  shift
  [[ $# -gt 0 ]] && printf '%s\n' "$@" | head -n 20
  failed=$((failed + 1))
}

graph=$repo/examples/graph.pl
nat=$repo/examples/nat.pl
solutions() { grep -o 'solution: [0-9]* [^?]*' "$1"; }

# The example of the README answers as zelko does: three questions, three
# different answers of zelko's. Which three may differ, as with zelko's own
# workers: a solution with more steps can arrive before one with fewer.
printf 'y\ny\nn\n' >yyn
run "$nat" 'nat(X)' <yyn >nat.out 2>nat.err
"$zelko" -workers 1 -solutions 10 "$nat" 'nat(X)' <<<n >nat.want
unknown=$(comm -23 <(solutions nat.out | sort) <(solutions nat.want | sort))
[[ -z $unknown && $(solutions nat.out | sort -u | wc -l) -eq 3 &&
  $(head -n 1 nat.out) == "Program is guarded." && $(grep -o 'continue' nat.out | wc -l) -eq 3 &&
  ! -s nat.err ]] ||
  fail "nat example" "$(cat nat.out)" "$(cat nat.err)"

# -sorted: every solution in ascending order of steps, and the same
# solutions with the same steps as zelko's (equal steps may come in another
# order).
args=(-workers 2 -sorted -solutions 1000 -maxsubstitutions 9 "$graph" 'path(X, Y, N), path(Y, e, M)')
run "${args[@]}" </dev/null >sorted.out
"$zelko" "${args[@]}" </dev/null >sorted.want
solutions sorted.out | awk '{print $2}' | sort -n -C || fail "sorted: steps out of order" "$(cat sorted.out)"
[[ $(solutions sorted.out | awk '{print $2}') == $(solutions sorted.want | awk '{print $2}') &&
  $(solutions sorted.out | sort) == $(solutions sorted.want | sort) ]] ||
  fail "sorted: other solutions than zelko's" "$(diff <(solutions sorted.want) <(solutions sorted.out))"

# The selection rule reaches every rank: under -select determinate the
# answers, with their steps, are zelko's under it, as a multiset; and the
# 6th Fibonacci number is found in the steps that rule takes (45; the
# default rule's derivation takes 37).
args=(-select determinate -workers 2 -sorted -solutions 1000 -maxsubstitutions 9 "$graph"
      'path(X, Y, N), path(Y, e, M)')
run "${args[@]}" </dev/null >select.out
"$zelko" "${args[@]}" </dev/null >select.want
[[ $(solutions select.out | sort) == $(solutions select.want | sort) ]] ||
  fail "select: other solutions than zelko's" "$(diff <(solutions select.want) <(solutions select.out))"
fib=$repo/tests/cli/select_determinate_equals_form/program.pl
run -select=determinate -guardcheck=false -solutions 1 "$fib" 'fib(s(s(s(s(s(s(z)))))), F)' \
  <<<n >fib.out
[[ $(solutions fib.out) == "solution: 45 fib(s(s(s(s(s(s(z)))))),s(s(s(s(s(s(s(s(z)))))))))" ]] ||
  fail "select: fib" "$(cat fib.out)"

# -benchmark: the bound ends the search, nothing is printed but the
# verdict, and the log lines are zelko's.
run -workers 2 -benchmark -solutions 40 "$graph" 'path(X, Y, N), path(Y, Z, M)' </dev/null \
  >bench.out 2>bench.err
status=$?
[[ $status -eq 0 && $(cat bench.out) == "Program is guarded." ]] || fail "benchmark: output" "$(cat bench.out)"
[[ $(sed -E 's/^[0-9/]+ [0-9:]+ //; s/ (took|completed in) [^ ]*$/ \1/' bench.err) == $'starting guardednesschecks\nguardednesschecks completed in\nstart with 2 workers\nfunction main took' ]] ||
  fail "benchmark: log lines" "$(cat bench.err)"

# n stops every rank at once, while standard input stays open.
start=$(date +%s%N)
run -workers 2 "$nat" 'nat(X)' < <(printf 'y\nn\n'; sleep 20) >stop.out
took=$((($(date +%s%N) - start) / 1000000))
[[ $(solutions stop.out | wc -l) -eq 2 ]] || fail "n: solutions" "$(cat stop.out)"
((took < 10000)) || fail "n: the run took ${took} ms to end"

# Errors are reported once, by rank 0, with zelko's status.
printf 'p(a) :- .\n' >bad.pl
for c in "bad.pl|p(X)" "$graph|edge(X,"; do
  IFS='|' read -r prog query <<<"$c"
  run "$prog" "$query" </dev/null >err.out 2>err.err
  status=$?
  "$zelko" "$prog" "$query" </dev/null >err.want 2>err.wanterr
  want=$?
  [[ $status -eq $want ]] && cmp -s err.out err.want && cmp -s err.err err.wanterr ||
    fail "error reported once: $prog $query" "status $status, want $want" "$(cat err.out err.err)"
done
# A run-time stop that several ranks meet at once (the endless unrolling
# of r, reached after the numbers below 9 spread the work) is printed once,
# whole, by rank 0, with zelko's status.
cat >endless.pl <<'PROGRAM'
r(b, Y).
r(X, X) :- r(Z, Z).
nat(z).
nat(s(N)) :- nat(N).
lt(s(s(s(s(s(s(s(s(z))))))))).
lt(s(N)) :- lt(N).
q(N, X, W) :- nat(N), lt(N), r(X, W).
PROGRAM
"$zelko" -guardcheck=false endless.pl 'q(N, X, W)' </dev/null >/dev/null 2>endless.want
want=$?
for i in $(seq 10); do
  run -workers 2 -guardcheck=false endless.pl 'q(N, X, W)' </dev/null >/dev/null 2>endless.err
  status=$?
  # Only zelko's lines: a sanitizer build adds notes of its own.
  [[ $status -eq $want && $(grep '^zelko' endless.err | sed -E 's/v[0-9]+/V/g') == \
    $(grep '^zelko' endless.want | sed -E 's/v[0-9]+/V/g') ]] ||
    { fail "run-time stop once (run $i): status $status, want $want" "$(cut -c1-200 endless.err)"; break; }
done
run -v >v.out 2>&1
[[ $(cat v.out) == "zelko version 2.1.0" ]] || fail "version" "$(cat v.out)"
run "$graph" >noquery.out 2>&1
[[ $(cat noquery.out) == "Program is guarded." ]] || fail "no query" "$(cat noquery.out)"

# mpirun with its standard input closed (as a service manager may start it)
# gives rank 0 a pipe that never ends: read as its end, as zelko reads a
# closed standard input, the finite search ends with every solution.
for i in $(seq 150); do echo "p(c$i)."; done >many.pl
run -workers 1 many.pl 'p(X)' <&- >closed.out 2>closed.err
status=$?
[[ $status -eq 0 && $(solutions closed.out | wc -l) -eq 150 ]] ||
  fail "stdin closed: status $status, $(solutions closed.out | wc -l) solutions" "$(cat closed.err)"

# mpirun drops what it cannot write; rank 0 writing a file itself (as the
# manual shows) reports the full disk, and the job ends with status 1.
timeout --kill-after=5 60 mpirun --oversubscribe --bind-to none -q -np "$np" sh -c \
  'if [ "$OMPI_COMM_WORLD_RANK" = 0 ]; then exec "$0" "$@" >/dev/full; else exec "$0" "$@"; fi' \
  "$mpi" -workers 1 "$nat" 'nat(X)' </dev/null 2>full.err
status=$?
[[ $status -eq 1 ]] && grep -q '^zelko: cannot write to standard output: No space left on device$' full.err ||
  fail "rank 0 into a full disk: status $status" "$(cat full.err)"

# The memory budget holds on every rank: a search that grows for ever ends
# with the message and status 1.
cat >grow.pl <<'PROGRAM'
t(a).
t(f(X)) :- t(X).
t(g(X)) :- t(X).
PROGRAM
run -workers 2 -maxmemory 200 -solutions 1000000000 grow.pl 't(X)' </dev/null >/dev/null 2>budget.err
status=$?
[[ $status -eq 1 ]] &&
  grep -q '^zelko: out of memory: the budget of 200 MiB (-maxmemory) is reached; ' budget.err ||
  fail "budget: status $status" "$(head -c 600 budget.err)"

# Ctrl-C at a question, typed at mpirun's terminal, ends the run at once
# with nothing more printed, as in zelko (whose status is 130; mpirun's is
# its own, 1). mpirun closes rank 0's input, which reads as "go on", before
# it signals the ranks: about 80 more solutions printed in between.
if command -v python3 >/dev/null; then
  for i in 1 2 3; do
    read -r status after took < <(python3 "$here/interrupt.py" mpirun --oversubscribe --bind-to none \
      -q -np "$np" "$mpi" -workers 1 "$nat" 'nat(X)')
    [[ $after -eq 0 && $status -ne 0 ]] ||
      fail "Ctrl-C: status $status, $after solutions after it"
    ((took < 10000)) || fail "Ctrl-C: the run took ${took} ms to end"
  done
fi

# A long search, and its rank 1, for the faults of a rank below.
perm='perm(cons(1,cons(2,cons(3,cons(4,cons(5,cons(6,cons(7,cons(8,cons(9,nil))))))))), P)'
# This job's processes only: other runs of zelko-mpi on the machine (other
# test runs, a benchmark) are not ours to kill.
descendants() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      for (p in parent) {
        for (q = p; q != "" && q > 1; q = parent[q]) if (q == root) { print p; break }
      }
    }'
}
# Rank 1 of the job: a rank is the child of its supervisor, both named
# zelko-mpi.
rankOne() {
  local p parent
  for _ in $(seq 100); do
    sleep 0.1
    for p in $(descendants "$1"); do
      [[ $(ps -o comm= -p "$p" 2>/dev/null) == zelko-mpi ]] || continue
      parent=$(ps -o ppid= -p "$p" | tr -d ' ')
      [[ $(ps -o comm= -p "$parent" 2>/dev/null) == zelko-mpi ]] || continue
      grep -qz '^OMPI_COMM_WORLD_RANK=1$' "/proc/$p/environ" 2>/dev/null && { echo "$p"; return; }
    done
  done
}
# The long search in the background (job), for a case named $1 (its output
# in $1.out and $1.err), with its rank 1 found (victim).
longRun() {
  run -workers 1 -benchmark -solutions 100000000 "$repo/bench/programs/perm_8/program.pl" "$perm" \
    </dev/null >"$1.out" 2>"$1.err" &
  job=$!
  victim=$(rankOne "$job")
  [[ -n $victim ]] && return
  fail "$1: no rank 1 found"
  kill "$job" 2>/dev/null
}
# A rank killed mid-search ends the run within seconds, naming the rank.
longRun kill
if [[ -n $victim ]]; then
  sleep 0.5
  kill -9 "$victim"
  start=$(date +%s%N)
  wait "$job"
  status=$?
  took=$((($(date +%s%N) - start) / 1000000))
  echo "kill: the run ended ${took} ms after rank 1 was killed"
  [[ $status -eq 1 ]] || fail "kill: status $status"
  grep -q '^zelko-mpi: rank 1 ended by signal 9' kill.err || fail "kill: message" "$(cat kill.err)"
  # Seconds on a quiet machine; the bound leaves room for a sanitizer build on a
  # loaded one, where mpirun's own teardown takes several seconds.
  ((took < 30000)) || fail "kill: the run took ${took} ms to end"
fi

# A rank's supervisor killed: the rank says so and ends; mpirun's status is
# its own (137, for its child killed by SIGKILL).
longRun orphan
if [[ -n $victim ]]; then
  sleep 0.5
  kill -9 "$(ps -o ppid= -p "$victim" | tr -d ' ')"
  wait "$job"
  status=$?
  [[ $status -ne 0 ]] || fail "supervisor killed: status 0"
  grep -q '^zelko-mpi: rank 1 lost its supervising process (killed); the run stops$' orphan.err ||
    fail "supervisor killed: message" "$(cat orphan.err)"
fi

# A rank stopped by SIGSTOP holds the run up: that is said once, and the
# run, continued, ends as it would have.
longRun stopped
if [[ -n $victim ]]; then
  kill -STOP "$victim"
  for _ in $(seq 50); do
    grep -q 'is stopped' stopped.err && break
    sleep 0.1
  done
  grep -q "^zelko-mpi: rank 1 (process $victim) is stopped; the run waits until it is continued (SIGCONT)$" \
    stopped.err || fail "stopped: message" "$(cat stopped.err)"
  kill -CONT "$victim"
  wait "$job"
  status=$?
  [[ $status -eq 0 && $(grep -c 'is stopped' stopped.err) -eq 1 ]] ||
    fail "stopped: status $status" "$(cat stopped.err)"
fi

echo "cases: $failed failed"
((failed == 0))
