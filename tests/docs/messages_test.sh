#!/usr/bin/env bash
# The messages on standard error that the manual's DIAGNOSTICS describe, as
# zelko prints them. One case per line below, fields joined by "|": the
# program text (printf escapes; "-": no program file), the options (split at blanks), the query
# ("-": none), a line of standard error (log timestamps taken away), and the
# exit status. An expected line ending in "..." is matched as a prefix.
#
#   messages_test.sh ZELKO
set -u
export LC_ALL=C

[[ $# -eq 1 ]] || { echo "usage: messages_test.sh ZELKO" >&2; exit 2; }
zelko=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

cases=$(cat <<'CASES'
p(a)\nq(b).\n||-|prog.pl:2:1: syntax error in Rules: unexpected name 'q'; expected '.' or ':-'|2
p(a)||-|prog.pl:1:5: syntax error in Rules: unexpected end of the text; does every clause end with a full stop?|2
p(a).\nq(b)\n%% last line\n||-|prog.pl:2:5: syntax error in Rules: unexpected end of the text; expected '.' or ':-'|2
%% only a comment\n||-|prog.pl:1:1: syntax error in Rules: the program has no clauses|2
p(a).\n||p(X).|query:1:5: syntax error in Query: a query has no final full stop|2
p(a).\n||p(X|query:1:4: syntax error in Query: unexpected end of the query; expected ',' or ')'|2
p(a).\n|||query:1:1: syntax error in Query: the query has no goals|2
p(a).\n||p(a), q(b) r|query:1:12: syntax error in Query: unexpected name 'r'; expected ',' or the end of the query|2
p(a).\n||p(X.|query:1:4: syntax error in Query: unexpected '.'; expected ',' or ')'|2
nat(z).\n||nats(X)|query:1:1: warning: no clause for nats/1; did you mean nat/1?|0
nat(z).\n||nta(X)|query:1:1: warning: no clause for nta/1; did you mean nat/1?|0
:- coinductive(nta/1).\nnat(z).\n||-|prog.pl:1:16: warning: coinductive nta/1 has no clauses; did you mean nat/1?|0
:- coinductive(s/1).\n||-|prog.pl:1:16: warning: coinductive s/1 has no clauses; its goals can never be solved|0
Nat(z).\nnat(s(X)) :- nat(X).\n||-|prog.pl:1:1: warning: the head Nat starts with a capital letter: it is a variable, and the clause defines no predicate; did you mean nat/1?|0
Start.\n||-|prog.pl:1:1: warning: the head Start starts with a capital letter: it is a variable, and the clause defines no predicate; name a predicate in lower case|0
p(a).\n||-solutions|hint: -solutions is read as the query: options go before the program file|2
p(X) :- p(X).\n||-|prog.pl:1:1: note: the path applies clause 1 of p/1: p(X) :- p(X).|1
p(X) :- p(X).\n||-|note: each time p/1 comes back through the same clause, the check wants an argument that the call takes apart: ...|1
p(X) :- p(X).\n||-|hint: count the steps in an extra argument, which every call then takes apart, ...|1
p :- q(a).\n||-|prog.pl:1:6: warning: no clause for q/1; the goal can never be solved|0
p("Hello").\n||-|prog.pl:1:3: warning: "Hello" reads as the variable Hello; quotes make no string|0
p :- X = 1.5.\n||-|prog.pl:1:11: warning: '1.5' reads as 1, a full stop and 5; there are no decimal numbers|0
p(a).\n|-workers 0|-|invalid value "0" for flag -workers: must be from 1 to 1024|2
p(a).\n|-workers 1025|-|invalid value "1025" for flag -workers: must be from 1 to 1024|2
-||-|cant find/open file nofile.pl|1
p(a).\n|-cpuprofile nodir/p.prof|-|cannot create profile file nodir/p.prof: No such file or directory|1
p :- p.\n|-guardcheck=false -workers 1|p|zelko: unrolling the goal p does not end: ...|1
CASES
)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

fail=0
while IFS='|' read -r program options query want wantstatus; do
  file=nofile.pl
  [[ $program == - ]] || { file=prog.pl; printf "$program" >prog.pl; }
  read -r -a opts <<<"$options"
  args=("${opts[@]}" "$file")
  [[ $query == - ]] || args+=("$query")
  timeout 60 "$zelko" "${args[@]}" </dev/null >/dev/null 2>err
  status=$?
  sed -Ei 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ##' err
  # Any line may be the one: sanitizer builds add notes of their own.
  ok=0
  while IFS= read -r got; do
    if [[ $want == *... ]]; then
      [[ $got == "${want%...}"* ]] && ok=1
    else
      [[ $got == "$want" ]] && ok=1
    fi
  done <err
  got=$(head -n 1 err)
  [[ $status -eq $wantstatus ]] || ok=0
  if [[ $ok -eq 0 ]]; then
    echo "FAIL: zelko ${args[*]} with program '$program':" >&2
    echo "  want [$want] status $wantstatus" >&2
    echo "  got  [$got] status $status" >&2
    fail=1
  fi
done <<<"$cases"
exit $fail
