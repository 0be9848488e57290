#!/usr/bin/env bash
# Runs every transcript that README.md and the manual's examples show and
# compares what they print (standard output and standard error, in one
# stream) with the transcript.
#
#   transcripts_test.sh REPO ZELKO
#
# A transcript is a code block (indented in README.md, .EX/.EE in zelko.1)
# holding lines "$ command", each followed by its output. The commands of
# one block run in order in one shell, so "echo $?" sees the command before
# it, in a directory of the document's own: README.md's holds build/zelko
# and examples/ of the tree, the manual's has zelko on the PATH. A
# "$ cat FILE" whose FILE is not there writes it from the transcript, so a
# page can show a program and then run it in that block and the later ones. A command without a pipe or a "<" of its own reads the
# answers the transcript shows typed after the questions ("...]? y"), which
# do not show in a pipe, so there the question runs into the next line; a
# "$" right after a final question is the shell's next prompt. Log
# timestamps and spans are masked on both sides.
set -u
export LC_ALL=C

[[ $# -eq 2 ]] || { echo "usage: transcripts_test.sh REPO ZELKO" >&2; exit 2; }
repo=$1
zelko=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Blocks as records: a line "@@ SOURCE:LINE" starts each, then its lines.
readme_blocks() {
  awk '
    /^    / { if (!inb) { inb = 1; start = FNR; n = 0 } b[n++] = substr($0, 5); next }
    { flush() }
    END { flush() }
    function flush(  i, has) {
      if (!inb) return
      inb = 0
      for (i = 0; i < n; i++) if (b[i] ~ /^\$ /) has = 1
      if (!has) return
      print "@@ README.md:" start
      for (i = 0; i < n; i++) print b[i]
    }' "$repo/README.md"
}

man_blocks() {
  awk '
    /^\.EX/ { inb = 1; start = FNR + 1; n = 0; next }
    /^\.EE/ && inb {
      inb = 0; has = 0
      for (i = 0; i < n; i++) if (b[i] ~ /^\$ /) has = 1
      if (has) { print "@@ zelko.1:" start; for (i = 0; i < n; i++) print b[i] }
      next
    }
    inb {
      s = $0
      gsub(/\\-/, "-", s); gsub(/\\\(aq/, "\047", s); gsub(/\\\(dq/, "\"", s)
      gsub(/\\&/, "", s); gsub(/\\e/, "\\", s)
      b[n++] = s
    }' "$repo/zelko.1"
}

mask() {
  sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} #TIMESTAMP #; s#(took|completed in) [0-9][^ ]*$#\1 SPAN#'
}

fail=0 blocks=0
# run_block WHERE KIND: the block's lines are in $tmp/block.
run_block() {
  local where=$1 kind=$2 dir="$tmp/run.$2" k=0 cmd="" line
  if [[ ! -d $dir ]]; then
    mkdir -p "$dir/bin"
    if [[ $kind == readme ]]; then
      mkdir -p "$dir/build" && ln -s "$zelko" "$dir/build/zelko" && ln -s "$repo/examples" "$dir/examples"
    else
      ln -s "$zelko" "$dir/bin/zelko"
    fi
  fi
  : >"$tmp/script" && : >"$tmp/want"
  # One command at a time: its output lines go to $tmp/out.K.
  finish() {
    [[ -n $cmd ]] || return 0
    local out="$tmp/out.$k" input=/dev/null
    if [[ $cmd =~ ^cat\ ([^ |<>]+)$ && ! -e $dir/${BASH_REMATCH[1]} ]]; then
      cp "$out" "$dir/${BASH_REMATCH[1]}"
    fi
    if [[ $cmd != *"|"* && $cmd != *"<"* ]]; then
      input="$tmp/in.$k"
      sed -nE 's/.*\]\? ([^ ]+)$/\1/p' "$out" >"$input"
      # Typed answers do not show in a pipe: the question runs on.
      awk '{ if (match($0, /\]\? [^ ]+$/)) { printf "%s", substr($0, 1, RSTART + 2); next } print }' \
        "$out" >"$out.want"
    else
      cp "$out" "$out.want"
    fi
    # A prompt after a final question that ends without a line break.
    if [[ $(tail -n 1 "$out.want") == *"? \$" ]]; then
      head -c -2 "$out.want" >"$out.cut" && mv "$out.cut" "$out.want"
    fi
    cat "$out.want" >>"$tmp/want"
    printf '{ %s\n} <%q 2>&1\n' "$cmd" "$input" >>"$tmp/script"
    k=$((k + 1))
  }
  while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then
      finish
      cmd=${line#\$ }
      : >"$tmp/out.$k"
    elif [[ -n $cmd ]]; then
      printf '%s\n' "$line" >>"$tmp/out.$k"
    fi
  done <"$tmp/block"
  finish
  blocks=$((blocks + 1))
  (cd "$dir" && PATH="$dir/bin:$PATH" timeout 120 bash "$tmp/script") </dev/null >"$tmp/got" 2>&1
  if ! diff <(mask <"$tmp/want") <(mask <"$tmp/got") >"$tmp/diff"; then
    echo "FAIL: the transcript at $where does not match what it runs:" >&2
    cat "$tmp/diff" >&2
    fail=1
  fi
}

# run_all KIND: blocks on standard input.
run_all() {
  local kind=$1 where="" line
  : >"$tmp/block"
  while IFS= read -r line; do
    if [[ $line == "@@ "* ]]; then
      [[ -n $where ]] && run_block "$where" "$kind"
      where=${line#@@ }
      : >"$tmp/block"
    else
      printf '%s\n' "$line" >>"$tmp/block"
    fi
  done
  [[ -n $where ]] && run_block "$where" "$kind"
}

run_all readme < <(readme_blocks)
run_all man < <(man_blocks)
((blocks > 0)) || { echo "FAIL: no transcripts found" >&2; exit 1; }
exit $fail
