#!/usr/bin/env bash
# Every #include of a zelko header under src/ against the layer table of
# docs/design.md: a file includes its own directory's headers and those of
# lower levels only. A directory without a row fails too, so the table
# stays whole.
#
#   layers_test.sh check DESIGN_MD SRC_DIR
#   layers_test.sh checker DESIGN_MD   the check itself, on small trees made
#                                      here, against the same table
set -u
export LC_ALL=C

usage() { echo "usage: layers_test.sh check DESIGN_MD SRC_DIR | checker DESIGN_MD" >&2; exit 2; }

# The table's rows under "## Layers" as "level directory" lines.
layers() {
  awk '/^## / { inLayers = ($0 == "## Layers"); next }
       inLayers && /^\| *[0-9]+ *\| *`[a-z_]+` *\|/ {
         split($0, f, "|"); lv = f[2]; d = f[3]; gsub(/[ `]/, "", lv); gsub(/[ `]/, "", d)
         print lv, d }' "$1"
}

# Prints one line per include that runs up or sideways; fails if any.
check() {
  local doc=$1 src=$2
  declare -A level
  local lv d
  while read -r lv d; do level[$d]=$lv; done < <(layers "$doc")
  if [[ ${#level[@]} -eq 0 ]]; then
    echo "$doc: no layer table under \"## Layers\"" >&2
    return 1
  fi
  local bad=0 dir name file line text inc to
  for dir in "$src"/*/; do
    name=$(basename "$dir")
    if [[ -z ${level[$name]+x} ]]; then
      echo "src/$name: no row in the layer table of $doc" >&2
      bad=1
      continue
    fi
    # Quoted includes are zelko's; an angle-bracket one is when its first
    # component is a layer (<sys/...> and the libraries' are not).
    while IFS=: read -r file line text; do
      inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"$text")
      [[ $inc == */* ]] || continue   # beside the including file
      to=${inc%%/*}
      if [[ -z ${level[$to]+x} ]]; then
        [[ $text == *'"'* ]] || continue
        echo "$file:$line: includes $inc, of no layer in the table" >&2
        bad=1
      elif [[ $to != "$name" && ${level[$to]} -ge ${level[$name]} ]]; then
        echo "$file:$line: $name (level ${level[$name]}) includes $inc of $to (level ${level[$to]})" >&2
        bad=1
      fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$dir" || true)
  done
  return $bad
}

# Each case: the including file (directory/name), the line it includes, and
# whether the check passes. The levels are the table's, so each case also
# states a rule of the layering.
checker() {
  local doc=$1 tmp fail=0 from inc want got
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  while IFS='|' read -r from inc want; do
    rm -rf "$tmp/src"
    local d
    while read -r _ d; do mkdir -p "$tmp/src/$d"; done < <(layers "$doc")
    mkdir -p "$tmp/src/$(dirname "$from")"
    printf '// fixture\n%s\n' "$inc" >"$tmp/src/$from"
    if check "$doc" "$tmp/src" 2>"$tmp/err"; then got=pass; else got=fail; fi
    if [[ $got != "$want" ]]; then
      echo "FAIL: src/$from with '$inc': the check said $got, wanted $want" >&2
      cat "$tmp/err" >&2
      fail=1
    fi
  done <<'CASES'
term/copy.h|#include "base/util.h"|pass
term/copy.h|#include "term/term.h"|pass
term/copy.h|#include "walk.h"|pass
mpi/main.cpp|#include "driver/driver.h"|pass
view/view.cpp|#include "driver/pipeline.h"|pass
driver/pipeline.cpp|#include "view/trace.h"|fail
search/scheduler.cpp|#include "driver/pipeline.h"|fail
cotree/expand.cpp|#include <sys/mman.h>|pass
base/util.h|#include "term/id.h"|fail
cotree/cotree.h|  #  include "search/worker.h"|fail
guard/guard.cpp|#include "search/options.h"|fail
view/view.cpp|#include "mpi/rank.h"|fail
driver/driver.cpp|#include <mpi/rank.h>|fail
term/term.h|#include "engine/term.h"|fail
newlayer/x.h|#include "base/util.h"|fail
CASES
  return $fail
}

case "${1:-}" in
  check) [[ $# -eq 3 ]] || usage; check "$2" "$3" ;;
  checker) [[ $# -eq 2 ]] || usage; checker "$2" ;;
  *) usage ;;
esac
