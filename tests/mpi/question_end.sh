#!/usr/bin/env bash
# The continue question's n ends zelko-mpi at once, with nothing after it:
# while it waits, workers of every rank put coinductive questions (each
# answered n as it comes), and none of them, nor any text, may reach the
# output once the n that ended the search is read. Three ranks of two
# workers, many runs, four at a time.
#
#   question_end.sh ZELKO_MPI [RUNS]
set -u
mpi=${1:?usage: question_end.sh ZELKO_MPI [RUNS]}
runs=${2:-100}
mpi=$(cd "$(dirname "$mpi")" && pwd)/$(basename "$mpi")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

# A solution and a coinductive question at every number.
cat >co.pl <<'PROGRAM'
:- coinductive(bits/1).
bits(cons(B, T)) :- bit(B), bits(T).
bit(0).
bit(1).
nat(z).
nat(s(N)) :- nat(N).
q(X) :- nat(X), bits(S).
q(X) :- nat(X).
PROGRAM
yes n | head -n 1000 >answers

one() {
  local start took
  start=$(date +%s%N)
  timeout --kill-after=5 30 mpirun --oversubscribe --bind-to none -q -np 3 "$mpi" -workers 2 \
    -solutions 6 co.pl 'q(X)' <answers >"out.$1" 2>&1
  echo "status $? took $((($(date +%s%N) - start) / 1000000))" >"end.$1"
}

for ((i = 0; i < runs; i += 4)); do
  for j in 0 1 2 3; do one $((i + j)) & done
  wait
done

failed=0
for ((i = 0; i < runs; i++)); do
  read -r _ status _ took <"end.$i"
  # The question is the last text, with no line after it.
  if [[ $(tail -c 30 "out.$i") != *'continue [y/n/number]? ' ]] || ((status != 0 || took > 10000))
  then
    failed=$((failed + 1))
    ((failed <= 3)) && { echo "FAIL run $i: status $status, $took ms"; cut -c1-160 "out.$i" | tail -n 6; }
  fi
done
echo "question_end: $failed of $runs runs failed"
((failed == 0))
