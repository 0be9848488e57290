#!/usr/bin/env bash
# A run with one worker is the same on every run, also where the scheduler
# and the worker both print: held solutions (-sorted) and coinductive
# questions. Every CLI case that runs with -workers 1 and either sorts or
# has a coinductive predicate runs RUNS times and must give its expected
# standard output and status each time; the case that shows a held
# solution printed before the question about the tree handed out next runs
# FIRST times.
#
#   one_worker.sh ZELKO CLIDIR [RUNS [FIRST]]    (defaults 50 and 200)
set -u
export LC_ALL=C

zelko=${1:?usage: one_worker.sh ZELKO CLIDIR [RUNS [FIRST]]}
cli=${2:?usage: one_worker.sh ZELKO CLIDIR [RUNS [FIRST]]}
runs=${3:-50}
first=${4:-200}
zelko=$(cd "$(dirname "$zelko")" && pwd)/$(basename "$zelko")
cli=$(cd "$cli" && pwd)
jobs=$(nproc)
((jobs > 8)) && jobs=8
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# qualifies CASEDIR: runs with one worker, and sorts or asks coinductive
# questions.
qualifies() {
  local dir=$1
  [[ -f $dir/args && -f $dir/stdout && -f $dir/status ]] || return 1
  mapfile -t args <"$dir/args"
  local one=0 sorted=0 i
  for ((i = 0; i < ${#args[@]}; i++)); do
    [[ ${args[i]} == -workers && ${args[i + 1]:-} == 1 ]] && one=1
    [[ ${args[i]} == -workers=1 ]] && one=1
    [[ ${args[i]} == -sorted || ${args[i]} == -sorted=true ]] && sorted=1
  done
  ((one)) || return 1
  ((sorted)) && return 0
  # The program is the first argument that is not an option or its value.
  for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
      -workers | -solutions | -maxsubstitutions | -threads | -cpuprofile | -query | -program) i=$((i + 1)) ;;
      -*) ;;
      *)
        grep -q ':- *coinductive' "$dir/${args[i]}" 2>/dev/null
        return
        ;;
    esac
  done
  return 1
}

# once CASEDIR TAG: one run; prints a line unless stdout and status are the
# expected ones.
once() {
  local dir=$1 tag=$2 out
  out=$tmp/$(basename "$dir").$tag
  mapfile -t args <"$dir/args"
  local input=/dev/null
  [[ -f $dir/stdin ]] && input=$dir/stdin
  (cd "$dir" && timeout --kill-after=5 60 "$zelko" "${args[@]}" <"$input" >"$out" 2>/dev/null)
  local status=$?
  if [[ $status != "$(tr -d '[:space:]' <"$dir/status")" ]]; then
    echo "FAIL $(basename "$dir") run $tag: status $status"
  elif ! cmp -s "$out" "$dir/stdout"; then
    echo "FAIL $(basename "$dir") run $tag: standard output differs:"
    diff "$dir/stdout" "$out" | head -n 6 | cut -c 1-200
  fi
  rm -f "$out"
}
export -f once
export zelko tmp

plan=$tmp/plan
: >"$plan"
cases=0
for dir in "$cli"/*/; do
  dir=${dir%/}
  qualifies "$dir" || continue
  n=$runs
  [[ $(basename "$dir") == sorted_coinductive_solution_before_question ]] && n=$first
  for ((r = 1; r <= n; r++)); do echo "$dir $r" >>"$plan"; done
  cases=$((cases + 1))
done
if ((cases == 0)); then
  echo "one_worker: no case found in $cli"
  exit 1
fi
xargs -P "$jobs" -L 1 bash -c 'once "$@"' _ <"$plan" >"$tmp/results"
bad=$(grep -c '^FAIL' "$tmp/results")
head -n 40 "$tmp/results"
echo "one_worker: $(wc -l <"$plan") runs of $cases cases, $bad failed"
((bad == 0))
