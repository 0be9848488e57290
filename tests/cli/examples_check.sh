#!/usr/bin/env bash
# Keeps the example gallery true. The cases tests/cli/example_*/ run the
# programs in examples/ and pin their output; this script checks that the
# transcript of every such case (the command, then its standard output)
# stands word for word in examples/README.md and, as a comment, in the
# example file itself, and that every example file has a case.
#
#   examples_check.sh REPO
#
# Lines are compared without trailing blanks: a question ends in a blank, and
# editors strip those.
set -u
export LC_ALL=C

[[ $# -eq 1 ]] || { echo "usage: examples_check.sh REPO" >&2; exit 2; }
repo=$1
cases=$repo/tests/cli
readme=$repo/examples/README.md

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# An argument as a shell would need it typed.
quote() {
  if [[ $1 =~ ^[A-Za-z0-9_./=:+-]+$ ]]; then
    printf '%s' "$1"
  else
    printf "'%s'" "$1"
  fi
}

# contains NEEDLE HAYSTACK PREFIX: the needle's lines, each after PREFIX,
# stand as consecutive lines of the haystack.
contains() {
  awk -v prefix="$3" '
    { sub(/[ \t]+$/, "") }
    FNR == NR { want[n++] = prefix $0; sub(/[ \t]+$/, "", want[n - 1]); next }
    { have[m++] = $0 }
    END {
      for (i = 0; i + n <= m; i++) {
        for (j = 0; j < n && have[i + j] == want[j]; j++) {}
        if (j == n) exit 0
      }
      exit 1
    }' "$1" "$2"
}

fail=0
declare -A covered
for dir in "$cases"/example_*/; do
  name=$(basename "$dir")
  mapfile -t args <"$dir/args"
  file=
  cmd=build/zelko
  for a in "${args[@]}"; do
    if [[ $a == ../../../examples/* ]]; then
      a=${a#../../../}
      file=$repo/$a
    fi
    cmd+=" $(quote "$a")"
  done
  if [[ -z $file ]]; then
    echo "$name: no argument names a file in examples/" >&2
    fail=1
    continue
  fi
  covered[$(basename "$file")]=1
  if [[ -f $dir/stdin ]]; then
    if grep -q "['\\\\%]" "$dir/stdin"; then
      echo "$name: stdin holds a character the printf command cannot show" >&2
      fail=1
      continue
    fi
    input=$(awk '{ printf "%s\\n", $0 }' "$dir/stdin")
    cmd="printf '$input' | $cmd"
  else
    cmd+=" </dev/null"
  fi
  {
    printf '$ %s\n' "$cmd"
    cat "$dir/stdout"
    [[ -s $dir/stdout && $(tail -c1 "$dir/stdout" | od -An -c | tr -d ' ') != '\n' ]] && echo
  } >"$tmp/$name"
  if ! contains "$tmp/$name" "$readme" ""; then
    echo "$name: examples/README.md does not show this transcript:" >&2
    cat "$tmp/$name" >&2
    fail=1
  fi
  if ! contains "$tmp/$name" "$file" "%   "; then
    echo "$name: the comment of ${file#"$repo"/} does not show this transcript (each line after \"%   \"):" >&2
    cat "$tmp/$name" >&2
    fail=1
  fi
done

for f in "$repo"/examples/*.pl; do
  if [[ -z ${covered[$(basename "$f")]:-} ]]; then
    echo "examples/$(basename "$f"): no case tests/cli/example_*/ runs it" >&2
    fail=1
  fi
done
exit $fail
