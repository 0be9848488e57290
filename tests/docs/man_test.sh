#!/usr/bin/env bash
# Checks the manual page against the binary it documents.
#
#   man_test.sh options ZELKO MANPAGE   every option of the usage listing, in
#                                       order, with its kind and default; the
#                                       synopsis and the version
#   man_test.sh groff MANPAGE           groff -ww reports nothing (77: no groff)
#   man_test.sh install CMAKE BUILD PREFIX MANPAGE
#                                       cmake --install puts the page where man
#                                       finds it; BUILD/zelko runs
set -u
export LC_ALL=C

fail=0
problem() {
  echo "FAIL: $*" >&2
  fail=1
}

# The usage listing as "name kind default" lines; kind is bool, int or
# string; default is "-" where the listing shows none.
usage_options() {
  awk '
    function emit(help,   d) {
      d = "-"
      if (match(help, /\(default [^)]*\)$/)) d = substr(help, RSTART + 9, RLENGTH - 10)
      print name, kind, d
    }
    NR == 1 { next }
    /^  -/ {
      line = substr($0, 3)
      tab = index(line, "\t")
      head = tab ? substr(line, 1, tab - 1) : line
      n = split(head, f, " ")
      name = substr(f[1], 2)
      kind = (n > 1) ? f[2] : "bool"
      if (tab) emit(substr(line, tab + 1)); else pending = 1
      next
    }
    pending { sub(/^[ \t]+/, ""); emit($0); pending = 0 }
  '
}

# The OPTIONS section of the page as "name kind default" lines: each entry is
# a .TP whose tag line is ".B \-name" or ".BI \-name " kind"", and whose
# paragraph has a line "Default: text." (a trailing parenthesis is a remark).
man_options() {
  awk '
    function flush() {
      if (name != "") print name, kind, (dflt == "" ? "?" : dflt)
      name = ""; dflt = ""
    }
    /^\.SH/ { flush(); inopts = ($0 ~ /^\.SH +"?OPTIONS"?$/); next }
    !inopts { next }
    /^\.(TP|PP|SS|P|LP)( |$)/ { flush(); tag = ($1 == ".TP"); next }
    tag {
      tag = 0
      if (match($0, /^\.BI? \\-[A-Za-z0-9]+/)) {
        name = substr($0, RSTART, RLENGTH); sub(/^\.BI? \\-/, "", name)
        kind = "bool"
        if (match($0, /" (int|string)"$/)) kind = substr($0, RSTART + 2, RLENGTH - 3)
      }
      next
    }
    name != "" && /^Default: / {
      d = substr($0, 10); sub(/\.$/, "", d); sub(/ \([^)]*\)$/, "", d)
      dflt = d
    }
    END { flush() }
  '
}

check_options() {
  local zelko=$1 page=$2
  local err status
  err=$("$zelko" 2>&1 >/dev/null)
  status=$?
  [[ $status -eq 2 ]] || problem "zelko without arguments: status $status, want 2"

  local cpus
  cpus=$(nproc)
  local -a want got
  mapfile -t want < <(printf '%s\n' "$err" | usage_options)
  mapfile -t got < <(man_options <"$page")
  [[ ${#want[@]} -gt 0 ]] || problem "no options parsed from the usage listing"

  local -A listed documented
  local w g name kind d expect
  for w in "${want[@]}"; do
    read -r name kind d <<<"$w"
    listed[$name]=1
  done
  for g in "${got[@]}"; do
    read -r name kind d <<<"$g"
    documented[$name]="$kind $d"
    [[ -n ${listed[$name]:-} ]] || problem "the page documents -$name, which the listing lacks"
  done

  local order=()
  for w in "${want[@]}"; do
    read -r name kind d <<<"$w"
    order+=("$name")
    if [[ -z ${documented[$name]:-} ]]; then
      problem "-$name is in the listing but not in the page's OPTIONS"
      continue
    fi
    read -r gkind gdefault <<<"${documented[$name]}"
    [[ $gkind == "$kind" ]] || problem "-$name: the page says kind $gkind, the listing $kind"
    case $name in
      threads | workers)
        # The computed default: the listing shows the CPU count, the page words.
        [[ $d == "$cpus" ]] || problem "-$name: the listing's default is $d, want the CPU count $cpus"
        expect="the number of CPUs"
        ;;
      *)
        if [[ $d != "-" ]]; then
          expect=$d
        else
          case $kind in bool) expect=false ;; int) expect=0 ;; *) expect=empty ;; esac
        fi
        ;;
    esac
    [[ $gdefault == "$expect" ]] ||
      problem "-$name: the page's default is \"$gdefault\", the listing's \"$expect\""
  done

  local gotorder=()
  for g in "${got[@]}"; do gotorder+=("${g%% *}"); done
  [[ "${order[*]}" == "${gotorder[*]}" ]] ||
    problem "options out of the listing's order: page has ${gotorder[*]}"

  # The synopsis, with the macros and quotes taken away, reads as the usage line.
  local usage synopsis
  usage=$(printf '%s\n' "$err" | head -n 1 | sed -E 's/^usage: [^ ]+ //; s/ //g')
  synopsis=$(awk '/^\.SH/ { on = ($2 == "SYNOPSIS"); next } on' "$page" |
    sed -E 's/^\.[A-Z]+ ?//; s/"//g; s/ //g' | tr -d '\n' | sed -E 's/^zelko//')
  [[ $synopsis == "$usage" ]] || problem "synopsis \"$synopsis\" differs from the usage line \"$usage\""

  local version
  version=$("$zelko" -v | sed -E 's/^zelko version //')
  grep -q "^\.TH ZELKO 1 .*\"zelko $version\"" "$page" ||
    problem "the page's title line does not name zelko $version"
}

check_groff() {
  local page=$1
  if ! command -v groff >/dev/null; then
    echo "groff is not installed; skipped" >&2
    exit 77
  fi
  local out
  out=$(groff -ww -z -man "$page" 2>&1)
  [[ $? -eq 0 && -z $out ]] || problem "groff -ww -z -man reports:"$'\n'"$out"
}

check_install() {
  local cmake=$1 build=$2 prefix=$3 page=$4
  rm -rf "$prefix"
  "$cmake" --install "$build" --prefix "$prefix" >/dev/null || problem "cmake --install failed"
  local installed=$prefix/share/man/man1/zelko.1
  cmp -s "$page" "$installed" || problem "$installed is missing or differs from the page"
  [[ -x $prefix/bin/zelko ]] || problem "$prefix/bin/zelko was not installed"
  if command -v man >/dev/null; then
    local found
    found=$(MANPATH=$prefix/share/man man -w zelko 2>/dev/null)
    [[ $found == "$installed" ]] || problem "man -w zelko with MANPATH set finds \"$found\""
  fi
  # The set-up command in the README runs the binary from the top of the build.
  local v
  v=$("$build/zelko" -v 2>&1)
  [[ $v == "zelko version "* ]] || problem "$build/zelko -v printed \"$v\""
  rm -rf "$prefix"
}

case "${1:-} $#" in
  "options 3") check_options "$2" "$3" ;;
  "groff 2") check_groff "$2" ;;
  "install 5") check_install "$2" "$3" "$4" "$5" ;;
  *) echo "usage: man_test.sh options ZELKO MANPAGE | groff MANPAGE | install CMAKE BUILD PREFIX MANPAGE" >&2; exit 2 ;;
esac
exit $fail
