#!/usr/bin/env bash
# Generated inputs that are too big, too deep or too odd to check in: each
# run must end within its limit with the right status and message, never a
# crash, a hang, an out-of-memory kill or a success that printed nothing.
#   inputs.sh ZELKO [CASE...]     (no CASE: all of them)
# Prints one line per case with its time and peak memory (when GNU time is
# there), and "N passed, N failed" at the end.
set -u
export LC_ALL=C

zelko=${1:?usage: inputs.sh ZELKO [CASE...]}
shift
zelko=$(cd "$(dirname "$zelko")" && pwd)/$(basename "$zelko")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

passed=0
failed=0
question='number of requested solutions reached; continue [y/n/number]? '
gnutime=
[[ -x /usr/bin/time ]] && gnutime=/usr/bin/time

# nest F N INNER: F(F(...F(INNER)...)) with N F's.
nest() { awk -v f="$1" -v n="$2" -v x="$3" 'BEGIN {
  for (i = 0; i < n; i++) printf "%s(", f; printf "%s", x
  for (i = 0; i < n; i++) printf ")" }'; }

# run LIMIT STDIN ARGS...: zelko with a time limit; leaves out, err, status
# and a figure line in note.
run() {
  local limit=$1 input=$2
  shift 2
  local start end
  start=$(date +%s%N)
  if [[ -n $gnutime ]]; then
    timeout --kill-after=5 "$limit" "$gnutime" -o mem -f '%M' "$zelko" "$@" <"$input" >out 2>err
  else
    timeout --kill-after=5 "$limit" "$zelko" "$@" <"$input" >out 2>err
  fi
  echo $? >status
  end=$(date +%s%N)
  local ms=$(((end - start) / 1000000))
  note="${ms} ms"
  peak_kb=
  [[ -s mem ]] && peak_kb=$(tail -n1 mem) && note+=", $((peak_kb / 1024)) MiB"
  rm -f mem
}

# check NAME: compares what run left with the expectations given as
# status=N, out=FILE (byte for byte), outhas=TEXT, err=REGEX (whole
# standard error, extended regex), errempty.
check() {
  local name=$1 ok=1 why=""
  shift
  local got
  got=$(cat status)
  for want in "$@"; do
    case $want in
      status=*)
        [[ $got == "${want#status=}" ]] || { ok=0; why+=" status $got, not ${want#status=};"; } ;;
      out=*)
        cmp -s out "${want#out=}" || { ok=0; why+=" stdout differs from ${want#out=};"; } ;;
      outhas=*)
        grep -qF -- "${want#outhas=}" out || { ok=0; why+=" stdout lacks '${want#outhas=}';"; } ;;
      err=*)
        grep -v -e '__asan_handle_no_return' -e '^False positive error reports may follow' \
          -e 'google/sanitizers/issues/189' err | tr -d '\n' | grep -qE -- "^${want#err=}\$" ||
          { ok=0; why+=" stderr: $(head -c 300 err);"; } ;;
      errempty)
        [[ ! -s err ]] || { ok=0; why+=" stderr: $(head -c 300 err);"; } ;;
    esac
  done
  if ((ok)); then
    passed=$((passed + 1))
    echo "ok    $name ($note)"
  else
    failed=$((failed + 1))
    echo "FAIL  $name ($note):$why"
  fi
}

nat=$'nat(z).\nnat(s(X)) :- nat(X).\n'

case_deep_fact() {
  # A fact whose head is nested a million levels deep, queried by a
  # variable, by a query as deep as one argument may be, and not at all.
  { printf 'p('; nest s 1000000 z; printf ').\n'; } >deep.pl
  { printf 'Program is guarded.\nsolution: 1 p('; nest s 1000000 z; printf ')\n%s' "$question"; } >want
  run 60 /dev/null -workers 1 deep.pl 'p(X)'
  check deep_fact_variable_query status=0 out=want errempty
  # Linux takes at most 128 KiB in one argument: 40,000 levels fit.
  run 60 /dev/null -workers 1 deep.pl "p($(nest s 40000 Y))"
  check deep_fact_deep_query status=0 out=want errempty
  run 60 /dev/null -workers 1 deep.pl
  check deep_fact_guardcheck_only status=0 outhas='Program is guarded.' errempty
}

case_deep_rule() {
  # The guardedness check walks a head a million levels deep.
  { printf 'p('; nest s 1000000 X; printf ') :- p(X).\np(z).\n'; } >deeprule.pl
  run 120 /dev/null -workers 1 deeprule.pl
  check deep_rule_head_guardcheck status=0 outhas='Program is guarded.' errempty
  printf 'n\n' >n
  run 120 n -workers 1 -output=false -solutions 3 deeprule.pl 'p(X)'
  check deep_rule_three_answers status=0 outhas="$question" errempty
}

case_deep_query() {
  # As deep as one argument allows, ground and with a variable at the bottom.
  printf '%s' "$nat" >nat.pl
  local q
  q="nat($(nest s 40000 z))"
  printf 'Program is guarded.\nsolution: 0 %s\n%s' "$q" "$question" >want
  run 60 /dev/null -workers 1 nat.pl "$q"
  check deep_query_ground status=0 out=want errempty
  # Nothing is ground here, so every level of the unrolling walks the rest
  # of the goal: 20,000 levels keep that within seconds.
  q="nat($(nest s 20000 z))"
  printf 'Program is guarded.\nsolution: 1 %s\n%s' "$q" "$question" >want
  printf 'n\n' >n
  run 120 n -workers 1 nat.pl "nat($(nest s 20000 X))"
  check deep_query_variable status=0 out=want errempty
}

case_search_depth() {
  # The search builds every answer one level deeper than the one before.
  printf '%s' "$nat" >nat.pl
  printf 'n\n' >n
  run 120 n -workers 1 -solutions 20000 -output=false nat.pl 'nat(X)'
  check nat_20000th_answer status=0 out=<(printf 'Program is guarded.\n%s' "$question") errempty
}

case_endless_unrolling() {
  # Without the check, left recursion through subsuming heads unrolls for
  # ever; the bound stops it with a message.
  printf 'anc(X, Y) :- parent(X, Z), anc(Z, Y).\nanc(X, Y) :- parent(X, Y).\nparent(a, b).\nparent(b, c).\n' >anc.pl
  run 120 /dev/null -workers 1 -guardcheck=false anc.pl 'anc(X, Y)'
  # The tree's size bound comes first; under AddressSanitizer, whose frames
  # are several times larger, the stack's end (the depth bound's message).
  check endless_unrolling_ancestors status=1 \
    err='zelko: unrolling the goal .* (made the co-tree grow past 512 MiB: most likely the unrolling does not end and the program is not guarded|does not end: clauses whose heads subsume their own calls) .*'
  printf 'p :- p.\n' >p.pl
  run 120 /dev/null -workers 4 -guardcheck=false p.pl 'p'
  check endless_unrolling_p_four_workers status=1 err='zelko: unrolling the goal p does not end: .*'
  # Goals that gain a fresh variable at every level: counting a goal's
  # variables must not walk the whole goal again at each level, or the bound
  # is a day away.
  printf 'p1(X) :- p1(c(Z, X)).\n' >fresh.pl
  run 60 /dev/null -workers 1 -guardcheck=false fresh.pl 'p1(B)'
  check endless_unrolling_fresh_variables status=1 err='zelko: unrolling the goal p1\(c\(v[0-9]+,c\(.*\.\.\. does not end: .*'
  printf 'p(f(X)) :- p(f(c(Z, X))).\n' >freshw.pl
  run 60 /dev/null -workers 4 -guardcheck=false freshw.pl 'p(Y)'
  check endless_unrolling_fresh_variables_in_a_worker status=1 err='zelko: unrolling the goal p\(f\(c\(v[0-9]+,.*\.\.\. (does not end|made the co-tree grow past 512 MiB): .*'
}

case_big_programs() {
  # A million body goals, and a name of ten million characters.
  awk 'BEGIN { printf "p :- "; for (i = 0; i < 1000000; i++) printf "%sq(a%d)", (i ? ", " : ""), i % 1000; print ".\nq(X)." }' >body.pl
  run 120 /dev/null -workers 1 body.pl 'p'
  check million_body_goals status=0 out=<(printf 'Program is guarded.\nsolution: 0 p\n%s' "$question") errempty
  awk 'BEGIN { printf "p"; for (i = 0; i < 100000; i++) printf "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"; print "(a)." }' >long.pl
  local name
  name=$(head -c 100001 long.pl)
  run 60 /dev/null -workers 1 long.pl "$name(X)"
  check hundred_thousand_character_query_name status=0 out=<(printf 'Program is guarded.\n') \
    err='query:1:1: warning: no clause for px{23}\.\.\./1; the goal can never be solved'

  awk 'BEGIN { for (i = 0; i < 200000; i++) printf "e(n%d, n%d).\n", i, (i * 7919) % 200003 }' >facts.pl
  run 60 /dev/null -workers 1 -guardcheck=false facts.pl 'e(n199999, X)'
  check two_hundred_thousand_facts status=0 outhas='solution: 1 e(n199999,n' errempty
}

case_big_fact_table() {
  # 100 MB of facts of one predicate (4.7 million), and a query that one of
  # them answers. Not in the default list: 20 s and 2 GiB.
  awk 'BEGIN { for (i = 0; i < 4700000; i++) printf "e(n%d, n%d).\n", i, (i * 7919) % 1000003 }' >table.pl
  run 300 /dev/null -workers 1 table.pl 'e(n5, X)'
  check hundred_megabyte_fact_table status=0 outhas='solution: 1 e(n5,n39595)' errempty
}

case_endless_program_file() {
  # A device that never ends is read up to the program size bound, then
  # refused with its own message.
  run 60 /dev/null -workers 1 /dev/zero 'p'
  check program_file_without_end status=1 \
    err='[0-9/]{10} [0-9:]{8} program file /dev/zero is longer than 1 GiB, more than zelko can hold'
}

case_address_space_limit() {
  # Under ulimit -v the workers' stacks shrink to fit instead of failing to
  # start. The sanitizers reserve terabytes of address space; not for them.
  if ldd "$zelko" 2>/dev/null | grep -qE 'libasan|libtsan'; then
    echo "skip  address_space_limit (sanitizer build)"
    return
  fi
  # One answer, so that the output does not depend on the workers' order.
  printf 'p(a).\nq(b).\n' >a.pl
  printf 'Program is guarded.\nsolution: 1 p(a)\n%s' "$question" >want
  (
    ulimit -v 1000000
    run 30 /dev/null -workers 32 a.pl 'p(X)'
  )
  note="ulimit -v 1 GB"
  check thirty_two_workers_in_one_gigabyte status=0 out=want errempty
  # The first workers' allocator heaps once took the address space that the
  # later ones' stacks needed, in a few runs in a hundred when several start
  # at once: 64 runs, 16 at a time.
  local failures
  failures=$(
    ulimit -v 1000000
    seq 64 | xargs -P 16 -I{} sh -c \
      '"$0" -workers 32 a.pl "p(X)" </dev/null >/dev/null 2>&1 || echo failed' "$zelko" | wc -l
  )
  note="ulimit -v 1 GB, $failures of 64 runs failed"
  if ((failures == 0)); then
    echo "ok    thirty_two_workers_in_one_gigabyte_at_once ($note)"
    passed=$((passed + 1))
  else
    echo "FAIL  thirty_two_workers_in_one_gigabyte_at_once ($note)"
    failed=$((failed + 1))
  fi
}

oom='zelko: out of memory; a search is bounded by -maxsubstitutions \(expansion steps of a co-tree\) and -solutions'

case_out_of_memory() {
  # Running out of memory is a message and status 1 in every thread and at
  # every stage, with whole lines on standard output; never an abort. The
  # sanitizers reserve terabytes of address space; not for them.
  if ldd "$zelko" 2>/dev/null | grep -qE 'libasan|libtsan'; then
    echo "skip  out_of_memory (sanitizer build)"
    return
  fi
  # The queue grows for ever: two recursive clauses.
  printf 't(a).\nt(f(X)) :- t(X).\nt(g(X)) :- t(X).\n' >t.pl
  # A fact with a million distinct variables (11 MB): compiling it is what
  # takes the memory.
  awk 'BEGIN { printf "p("; for (i = 0; i < 1000000; i++) printf "%sVar%d", (i ? ", " : ""), i; print ")." }' >vars.pl
  local w
  for w in 1 4; do
    (
      ulimit -v 300000
      run 120 /dev/null -workers $w -solutions 100000000 t.pl 't(X)'
    )
    note="ulimit -v 300 MB"
    [[ -s out && $(tail -c 1 out | od -An -c | tr -d ' ') == '\n' ]] || echo "cut line" >>err
    check "search_out_of_memory_workers_$w" status=1 err="$oom"
    (
      ulimit -v 400000
      run 120 /dev/null -workers $w vars.pl 'p(A)'
    )
    note="ulimit -v 400 MB"
    check "compile_out_of_memory_workers_$w" status=1 err="$oom"
  done
  # The guardedness check's goal doubles at every level and gives up only
  # at 2 GiB of terms: the cap comes first, and no verdict is printed. (q's
  # clauses keep the check from knowing that every loop finds a reduct.)
  printf 'p(f(X), A) :- p(Y, g(A, A)).\nq(s(X)) :- q(X).\nr :- q(s(s(s(s(s(z)))))).\n' >double.pl
  (
    ulimit -v 300000
    run 120 /dev/null -workers 1 double.pl
  )
  note="ulimit -v 300 MB"
  check check_out_of_memory status=1 out=/dev/null err="$oom"
  [[ -n $view ]] || return
  # zelko-view's recorder: the same end, with its own bounds named.
  printf 'nat(z).\nnat(s(X)) :- nat(X).\npair(X, Y) :- nat(X), nat(Y).\n' >pair.pl
  (
    ulimit -v 500000
    timeout 120 "$view" -solutions 0 -maxcotrees 1000000 -format json -o pair.json pair.pl \
      'pair(X, Y)' </dev/null >out 2>err
    echo $? >status
  )
  note="ulimit -v 500 MB"
  compgen -G 'pair.json*' >/dev/null && echo "left behind: $(echo pair.json*)" >>err
  check view_out_of_memory status=1 \
    err='zelko-view: out of memory; the record is bounded by -maxcotrees, -solutions and -maxsubstitutions'
}

case_closed_streams() {
  printf 'p(a).\np(b).\n' >ab.pl
  printf 'Program is guarded.\nsolution: 1 p(a)\n%ssolution: 1 p(b)\n%s' "$question" "$question" >want
  # Closed standard input reads as its end: every answer is empty and the
  # search goes on to its end.
  timeout 30 "$zelko" -workers 1 ab.pl 'p(X)' <&- >out 2>err
  echo $? >status
  note="stdin closed"
  check stdin_closed_answers_go_on status=0 out=want errempty
  timeout 30 "$zelko" -workers 1 ab.pl 'p(X)' </dev/null >/dev/full 2>err
  echo $? >status
  note="stdout full"
  check stdout_full_is_failure status=1 err='zelko: cannot write to standard output.*'
  timeout 30 "$zelko" -workers 1 ab.pl 'p(X)' </dev/null >&- 2>err
  echo $? >status
  note="stdout closed"
  check stdout_closed_is_failure status=1 err='zelko: cannot write to standard output.*'
  # Under benchmark the log lines are the run's only result.
  printf '%s' "$nat" >nat.pl
  timeout 30 "$zelko" -workers 1 -benchmark -solutions 3 nat.pl 'nat(X)' </dev/null >out 2>/dev/full
  echo $? >status
  : >err
  note="stderr full"
  check stderr_full_is_failure status=1
  timeout 30 "$zelko" -workers 1 -benchmark -solutions 3 nat.pl 'nat(X)' </dev/null >out 2>&-
  echo $? >status
  note="stderr closed"
  check stderr_closed_is_failure status=1
  timeout 30 "$zelko" -v >/dev/full 2>err
  echo $? >status
  note="version line, stdout full"
  check version_stdout_full_is_failure status=1 err='zelko: cannot write to standard output.*'
  # 200 MB of answer without a line feed is one (cut) answer, not 200 MB
  # of memory.
  head -c 200000000 /dev/zero >zeros
  run 60 zeros -workers 1 ab.pl 'p(X)'
  check stdin_without_line_feeds status=0 out=want errempty
  rm -f zeros
  # A pipe the program is read from, as with <(...).
  run 30 /dev/null -workers 1 <(printf 'p(a).\np(b).\n') 'p(X)'
  check program_from_a_pipe status=0 out=want errempty
}

case_unreadable() {
  printf 'p(a).\n' >secret.pl
  chmod 000 secret.pl
  if [[ $(id -u) -ne 0 ]]; then
    run 30 /dev/null -workers 1 secret.pl 'p(X)'
  elif command -v setpriv >/dev/null; then
    # Root reads any file; a user without rights does not.
    chmod 755 "$tmp"
    local start end
    start=$(date +%s%N)
    timeout 30 setpriv --reuid=65534 --regid=65534 --clear-groups "$zelko" -workers 1 secret.pl 'p(X)' \
      </dev/null >out 2>err
    echo $? >status
    end=$(date +%s%N)
    note="$(((end - start) / 1000000)) ms"
  else
    echo "skip  unreadable_program_file (root, and no setpriv)"
    return
  fi
  check unreadable_program_file status=1 err='[0-9/]{10} [0-9:]{8} cant find/open file secret\.pl'
}

case_profile_paths() {
  # The profile never destroys a file: a name that is the program file,
  # however spelled, is refused, and a run that fails before its end leaves
  # the target as it was and nothing beside it.
  mkdir -p prof && cd prof || return
  printf 'p(a).\n' >prog.pl
  cp prog.pl want.pl
  ln -sf prog.pl link.pl
  ln -f prog.pl hard.pl
  local p
  for p in prog.pl ./prog.pl link.pl hard.pl "$PWD/prog.pl" ../prof/prog.pl; do
    run 30 /dev/null -workers 1 "-cpuprofile=$p" prog.pl 'p(X)'
    cmp -s prog.pl want.pl || echo "program file changed" >>err
    check "profile_named_$p" status=1 \
      err="[0-9/]{10} [0-9:]{8} cannot create profile file $p: it is the program file"
  done
  # The profile's name forgotten: the program is taken for it, the query
  # for the program.
  run 30 /dev/null -workers 1 -cpuprofile prog.pl 'p(X)'
  cmp -s prog.pl want.pl || echo "program file changed" >>err
  check profile_name_forgotten status=1 err='[0-9/]{10} [0-9:]{8} cant find/open file p\(X\)'
  printf 'old profile\n' >old.prof
  printf 'p(a) :- .\n' >bad.pl
  run 30 /dev/null -workers 1 -cpuprofile=old.prof bad.pl 'p(X)'
  [[ $(cat old.prof) == 'old profile' ]] || echo "old profile changed" >>err
  check profile_kept_after_syntax_error status=2 outhas='syntax error'
  run 30 /dev/null -workers 1 -cpuprofile=new.prof prog.pl 'p(X)'
  [[ -s new.prof ]] || echo "no profile" >>err
  check profile_written_at_the_end status=0 outhas='solution: 1 p(a)'
  local left
  left=$(ls | grep -v -x -e prog.pl -e want.pl -e link.pl -e hard.pl -e old.prof -e bad.pl \
    -e new.prof -e out -e err -e status)
  [[ -z $left ]] && echo "ok    profile_leaves_no_file_behind" && passed=$((passed + 1)) ||
    { echo "FAIL  profile_leaves_no_file_behind: $left"; failed=$((failed + 1)); }
  cd ..
}

# zelko-view beside zelko in the build tree, if it was built.
view=$(dirname "$zelko")/../view/zelko-view
[[ -x $view ]] || view=

# sanitized: whether the build runs under a sanitizer, which reserves
# terabytes of address space and keeps freed memory in quarantine.
sanitized() { ldd "$zelko" 2>/dev/null | grep -qE 'libasan|libtsan'; }

# pass NAME / fail NAME WHY: a case checked by hand.
pass() { passed=$((passed + 1)); echo "ok    $1${note:+ ($note)}"; }
fail() { failed=$((failed + 1)); echo "FAIL  $1${note:+ ($note)}: $2"; }

# whole_nat_lines FILE: FILE ends with a line feed, and its last line is a
# whole solution of nat(X).
whole_nat_lines() {
  [[ -s $1 && $(tail -c 1 "$1" | od -An -tx1 | tr -d ' ') == 0a ]] &&
    tail -n 1 "$1" | grep -qE '^solution: [0-9]+ nat\((s\()*z\)*$' &&
    tail -n 1 "$1" | awk '{ o = gsub(/\(/, "("); c = gsub(/\)/, ")"); exit o != c }'
}

case_lost_output() {
  # An endless search stops at the first write that fails, the question's
  # (flushed at once) or a block's: a full disk, a pipe whose reader left
  # while SIGPIPE is ignored.
  printf '%s' "$nat" >nat.pl
  local w bound start
  for w in 1 4; do
    for bound in 0 1000000000; do
      start=$(date +%s%N)
      timeout -s KILL 10 "$zelko" -workers $w -solutions $bound nat.pl 'nat(X)' </dev/null \
        >/dev/full 2>err
      echo $? >status
      note="$((($(date +%s%N) - start) / 1000000)) ms"
      (($(date +%s%N) - start < 1000000000)) || echo "took $note" >>err
      check "full_disk_workers_${w}_solutions_$bound" status=1 \
        err='zelko: cannot write to standard output: No space left on device'
      start=$(date +%s%N)
      (
        trap '' PIPE
        timeout -s KILL 10 "$zelko" -workers $w -solutions $bound nat.pl 'nat(X)' </dev/null \
          2>err | head -c 1000 >/dev/null
        echo "${PIPESTATUS[0]}" >status
      )
      note="$((($(date +%s%N) - start) / 1000000)) ms"
      (($(date +%s%N) - start < 1000000000)) || echo "took $note" >>err
      check "reader_left_workers_${w}_solutions_$bound" status=1 \
        err='zelko: cannot write to standard output: Broken pipe'
    done
  done
}

# reap PID SECONDS: sets reaped to the status of PID once it ends, or to
# "hung" if it has not ended within SECONDS (it is then killed).
reap() {
  local i
  for ((i = 0; i < $2 * 100; i++)); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1" 2>/dev/null
      reaped=$?
      return
    fi
    sleep 0.01
  done
  kill -9 "$1"
  wait "$1"
  reaped=hung
}

# soon SECONDS COMMAND...: waits until COMMAND holds, at most SECONDS.
soon() {
  local i limit=$1
  shift
  for ((i = 0; i < limit * 100; i++)); do
    "$@" && return 0
    sleep 0.01
  done
  return 1
}

case_signals() {
  # SIGINT, SIGTERM and SIGHUP while an endless search writes into a file
  # in blocks (no question flushes them): the run ends by the same signal
  # (status 128+N), the file ends in a whole line, and the unfinished
  # profile is gone. env resets the signals
  # for the child: a background job of a script ignores SIGINT.
  if ! env --default-signal true 2>/dev/null; then
    echo "skip  signals (env has no --default-signal)"
    return
  fi
  printf '%s' "$nat" >nat.pl
  local sig w pid got
  for sig in INT TERM HUP; do
    for w in 1 4; do
      rm -f nat.out nat.prof*
      (
        trap - EXIT  # a signal before the exec must not take the folder
        ulimit -f 1000000  # 1 GB at most, whatever happens
        exec env --default-signal "$zelko" -workers $w -solutions 1000000000 -cpuprofile nat.prof \
          nat.pl 'nat(X)' \
          </dev/null >nat.out 2>err
      ) &
      pid=$!
      soon 10 test -s nat.out
      kill -s $sig $pid
      reap $pid 10 2>/dev/null
      got=$reaped
      note="$(($(stat -c %s nat.out) / 1000000)) MB written"
      local want=$((128 + $(kill -l $sig)))
      if [[ $got != "$want" ]]; then
        fail "sig${sig}_workers_$w" "status $got, not $want; $(head -c 300 err)"
      elif ! whole_nat_lines nat.out; then
        fail "sig${sig}_workers_$w" "cut line: $(tail -c 80 nat.out)"
      elif compgen -G 'nat.prof*' >/dev/null; then
        fail "sig${sig}_workers_$w" "left behind: $(echo nat.prof*)"
      else
        pass "sig${sig}_workers_$w"
      fi
    done
  done
  rm -f nat.out
  # Into a pipe that is never read the whole lines cannot go out: the end
  # waits for them a bounded time, then comes by the same signal.
  mkfifo stuck
  (
    trap - EXIT
    exec sleep 30 <stuck
  ) &
  local sleeper=$!
  (
    trap - EXIT
    exec env --default-signal "$zelko" -workers 4 -solutions 1000000000 nat.pl 'nat(X)' \
      </dev/null >stuck 2>err
  ) &
  pid=$!
  soon 10 eval "cat /proc/$pid/task/*/wchan 2>/dev/null | grep -q pipe_write"  # the pipe is full
  local start=$(date +%s%N)
  kill -s TERM $pid
  reap $pid 10 2>/dev/null
  note="ended $((($(date +%s%N) - start) / 1000000)) ms after the signal"
  kill $sleeper 2>/dev/null
  wait $sleeper 2>/dev/null
  [[ $reaped == 143 ]] && pass sigTERM_into_a_pipe_never_read ||
    fail sigTERM_into_a_pipe_never_read "status $reaped, not 143"
  rm -f stuck
  [[ -n $view ]] || return
  # zelko-view killed while it writes its trace leaves neither the trace
  # nor the file it was writing.
  printf 'nat(z).\nnat(s(X)) :- nat(X).\npair(X, Y) :- nat(X), nat(Y).\n' >pair.pl
  for sig in INT TERM; do
    rm -f pair.json*
    (
      trap - EXIT
      exec env --default-signal "$view" -solutions 0 -maxcotrees 100000 -format json -o pair.json \
        pair.pl 'pair(X, Y)' 2>err
    ) &
    pid=$!
    soon 30 compgen -G 'pair.json.*' >/dev/null
    kill -s $sig $pid
    reap $pid 10 2>/dev/null
    got=$reaped
    note=
    local want=$((128 + $(kill -l $sig)))
    if [[ $got != "$want" ]]; then
      fail "view_sig${sig}_while_writing" "status $got, not $want; $(head -c 300 err)"
    elif compgen -G 'pair.json*' >/dev/null; then
      fail "view_sig${sig}_while_writing" "left behind: $(echo pair.json*)"
    else
      pass "view_sig${sig}_while_writing"
    fi
  done
}

case_output_kinds() {
  # -cpuprofile and zelko-view's -o replace regular files only: a device (a
  # copy of /dev/null made by mknod, where that is allowed) and a FIFO are
  # written directly and stay what they are, a link is followed and stays
  # a link, a dangling one makes its target, a directory is refused.
  mkdir -p kinds && cd kinds || return
  printf 'p(a).\n' >p.pl
  mkfifo fifo
  local have_dev=0
  mknod null c 1 3 2>/dev/null && have_dev=1
  local prog stamp='[0-9/]{10} [0-9:]{8}' refused reader
  for prog in zelko view; do
    local -a cmd
    if [[ $prog == zelko ]]; then
      cmd=("$zelko" -workers 1 -cpuprofile)
      refused="$stamp cannot create profile file dir: Is a directory"
    else
      [[ -n $view ]] || continue
      cmd=("$view" -format json -o)
      refused="$stamp cannot write dir: Is a directory"
    fi
    note="$prog"
    # NAME WANT TEST...: runs PROG with NAME as its output, then checks its
    # status and that TEST holds.
    out_to() {
      local name=$1 want=$2
      shift 2
      timeout 30 "${cmd[@]}" "$name" p.pl 'p(X)' </dev/null >out 2>err
      local got=$?
      if [[ $got != "$want" ]]; then
        fail "${prog}_into_$name" "status $got, not $want; $(head -c 300 err)"
      elif ! "$@"; then
        fail "${prog}_into_$name" "$(ls -l)"
      else
        pass "${prog}_into_$name"
      fi
    }
    cat fifo >from_fifo &
    reader=$!
    out_to fifo 0 true
    reap $reader 5  # a FIFO replaced would keep its reader waiting
    [[ -p fifo && -s from_fifo ]] && pass "${prog}_fifo_read" ||
      fail "${prog}_fifo_read" "$(ls -l fifo from_fifo)"
    ((have_dev)) && out_to null 0 test -c null
    printf 'old\n' >target
    ln -sfn target link
    out_to link 0 eval '[[ -L link && $(readlink link) == target && -s target ]] &&
      ! cmp -s target <(printf "old\n")'
    rm -f made
    ln -sfn made dangling
    out_to dangling 0 eval '[[ -L dangling && -s made ]]'
    mkdir -p dir
    out_to dir 1 eval 'tr -d "\n" <err | grep -qE "^$refused\$"'
  done
  local left
  left=$(ls | grep -v -x -e p.pl -e fifo -e null -e from_fifo -e target -e link -e made -e dangling \
    -e dir -e out -e err -e status)
  note=
  [[ -z $left ]] && pass outputs_leave_no_file_behind || fail outputs_leave_no_file_behind "$left"
  cd ..
}

case_memory_budget() {
  # At its budget a run ends as out of memory does: the message, status 1,
  # whole lines, and a peak within a tenth of the budget. Quicksort of five
  # numbers with every question answered "go on" grows without end, faster
  # with more workers; determinate goals first find its answer at once, so
  # the answer comes before the budget however busy the machine (by depth,
  # 15 workers on a loaded machine reached 256 MiB before it). Not under
  # the sanitizers, whose quarantine and
  # shadow memory count as the process's.
  if sanitized; then
    echo "skip  memory_budget (sanitizer build)"
    return
  fi
  cat >qs.pl <<'PROGRAM'
isnumber(zero).
isnumber(s(X)) :- isnumber(X).
lessthanequal(zero, X) :- isnumber(X).
lessthanequal(s(X), s(Y)) :- lessthanequal(X, Y).
less(zero, s(X)) :- isnumber(X).
less(s(X), s(Y)) :- less(X, Y).
app(nil, L, L).
app(cons(H, T), L, cons(H, R)) :- app(T, L, R).
partition(cons(X, Xs), Y, cons(X, Ls), Bs) :- lessthanequal(X, Y), partition(Xs, Y, Ls, Bs).
partition(cons(X, Xs), Y, Ls, cons(X, Bs)) :- less(Y, X), partition(Xs, Y, Ls, Bs).
partition(nil, Y, nil, nil).
quicksort(cons(X, Xs), Ys) :- partition(Xs, X, Littles, Bigs), quicksort(Littles, Ls), quicksort(Bigs, Bs), app(Ls, cons(X, Bs), Ys).
quicksort(nil, nil).
PROGRAM
  local budget=256 w
  local limit_kb=$((budget * 1024 * 11 / 10))
  local bounds='-maxsubstitutions \(expansion steps of a co-tree\) and -solutions'
  for w in 1 15; do
    run 120 /dev/null -workers $w -select determinate -maxmemory $budget qs.pl \
      'quicksort(cons(s(s(zero)), cons(s(zero), cons(s(s(s(zero))), cons(zero, cons(s(zero), nil))))), Ys)'
    # A question ends without a line feed; what comes before it is whole.
    local size=$(($(stat -c %s out) - ${#question}))
    [[ $(tail -c ${#question} out) == "$question" ]] || size=$((size + ${#question}))
    [[ $(head -c $size out | tail -c 1 | od -An -tx1 | tr -d ' ') == 0a ]] || echo "cut line" >>err
    [[ -z $peak_kb || $peak_kb -le $limit_kb ]] || echo "peak $peak_kb KB" >>err
    check "quicksort_budget_workers_$w" status=1 outhas='solution: ' \
      err="zelko: out of memory: the budget of $budget MiB \(-maxmemory\) is reached; a search is bounded by $bounds"
  done
  run 30 /dev/null -maxmemory -1 qs.pl 'isnumber(X)'
  check negative_budget_refused status=2 \
    err='invalid value "-1" for flag -maxmemory: must not be negative'
  [[ -n $view ]] || return
  # zelko-view's recorder, which a million co-trees would take past 10 GB.
  printf 'nat(z).\nnat(s(X)) :- nat(X).\npair(X, Y) :- nat(X), nat(Y).\n' >pair.pl
  local start=$(date +%s%N)
  timeout 120 $gnutime ${gnutime:+-o mem -f %M} "$view" -solutions 0 -maxcotrees 1000000 \
    -maxmemory $budget -format json -o pair.json pair.pl 'pair(X, Y)' </dev/null >out 2>err
  echo $? >status
  peak_kb=$(tail -n1 mem 2>/dev/null)
  rm -f mem
  note="$((($(date +%s%N) - start) / 1000000)) ms${peak_kb:+, $((peak_kb / 1024)) MiB}"
  [[ -z $peak_kb || $peak_kb -le $limit_kb ]] || echo "peak $peak_kb KB" >>err
  compgen -G 'pair.json*' >/dev/null && echo "left behind: $(echo pair.json*)" >>err
  check view_recorder_budget status=1 \
    err="zelko-view: out of memory: the budget of $budget MiB \(-maxmemory\) is reached; the record is bounded by -maxcotrees, -solutions and -maxsubstitutions"
}

cases=(deep_fact deep_rule deep_query search_depth endless_unrolling big_programs endless_program_file
  address_space_limit out_of_memory closed_streams unreadable profile_paths lost_output signals
  output_kinds memory_budget)
(($# > 0)) && cases=("$@")
for c in "${cases[@]}"; do
  "case_$c"
done
echo "$passed passed, $failed failed"
((failed == 0))
