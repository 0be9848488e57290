#!/usr/bin/env bash
# The standard-error lines of syntax errors, hints and warnings, exactly,
# from a table of cases (diagnostics.table). A case starts with "== name";
# then "program TEXT" (printf escapes, written to prog.pl), "query TEXT"
# (absent: no query; "query" alone: the empty query), optionally "after
# WORDS" (arguments after the query, split at blanks), "status N", a line
# "--", and the expected standard error up to the next case. Every run has
# -workers 1 and standard input /dev/null.
#
#   diagnostics.sh ZELKO TABLE
set -u
export LC_ALL=C

[[ $# -eq 2 ]] || { echo "usage: diagnostics.sh ZELKO TABLE" >&2; exit 2; }
zelko=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") table=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

body=0 fail=0 cases=0 name="" program="" query="" hasquery=0 after=() status=0 want=""
run() {
  [[ -n $name ]] || return 0
  cases=$((cases + 1))
  # Blank lines only separate cases.
  while [[ $want == *$'\n\n' || $want == $'\n' ]]; do want=${want%$'\n'}; done
  printf "$program" >"$tmp/prog.pl"
  local args=(-workers 1 prog.pl)
  ((hasquery)) && args+=("$query")
  args+=("${after[@]}")
  (cd "$tmp" && timeout 60 "$zelko" "${args[@]}" </dev/null >/dev/null 2>err)
  local got=$?
  # Sanitizer builds may add notes of their own after a deep exit.
  grep -v -e '^==[0-9]*==' -e 'google/sanitizers/issues/189' "$tmp/err" >"$tmp/errm"
  if ! diff <(printf '%s' "$want") "$tmp/errm" >"$tmp/diff" || [[ $got -ne $status ]]; then
    echo "FAIL $name: status $got (want $status)"
    cat "$tmp/diff"
    fail=1
  fi
}

while IFS= read -r line || [[ -n $line ]]; do
  if [[ $line == "== "* ]]; then
    run
    name=${line#== } program="" query="" hasquery=0 after=() status=0 want="" body=0
  elif ((body)); then
    want+="$line"$'\n'
  elif [[ $line == -- ]]; then
    body=1
  elif [[ $line == "program "* ]]; then
    program=${line#program }
  elif [[ $line == "after "* ]]; then
    read -r -a after <<<"${line#after }"
  elif [[ $line == query* ]]; then
    hasquery=1 query=${line#query}
    query=${query# }
  elif [[ $line == "status "* ]]; then
    status=${line#status }
  fi
done <"$table"
run
((cases > 0)) || { echo "no cases in $table"; exit 1; }
exit $fail
