#!/usr/bin/env bash
# zelko-mpi with one rank is zelko: every CLI case, run through mpirun -np 1,
# gives zelko's expected standard output, standard error and status.
#
#   cli_np1.sh ZELKO_MPI CLI_DIR
#
# The rank runs under the name "zelko" (a link in a scratch directory on the
# PATH), so the usage line reads as zelko's.
set -u
mpi=${1:?usage: cli_np1.sh ZELKO_MPI CLI_DIR}
cli=${2:?usage: cli_np1.sh ZELKO_MPI CLI_DIR}
mpi=$(cd "$(dirname "$mpi")" && pwd)/$(basename "$mpi")
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ln -s "$mpi" "$tmp/zelko"
cat >"$tmp/np1" <<'WRAP'
#!/usr/bin/env bash
exec mpirun --oversubscribe --bind-to none -q -np 1 zelko "$@"
WRAP
chmod +x "$tmp/np1"
export PATH="$tmp:$PATH"

# One case: prints a failure report, nothing when it passes.
one() {
  if ! out=$(bash "$cli/run_case.sh" "$tmp/np1" "$1" 2>&1); then
    echo "FAIL $(basename "$1")"
    echo "$out" | head -n 20
  fi
}
export -f one
export cli tmp
jobs=$(nproc)
((jobs > 8)) && jobs=8
cases=()
for dir in "$cli"/*/; do [[ -f $dir/args ]] && cases+=("$dir"); done
printf '%s\n' "${cases[@]}" | xargs -P "$jobs" -I{} bash -c 'one "$@"' _ {} >"$tmp/results"
cat "$tmp/results"
failed=$(grep -c '^FAIL' "$tmp/results")
echo "cli_np1: ${#cases[@]} cases, $failed failed"
((failed == 0))
