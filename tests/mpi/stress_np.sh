#!/usr/bin/env bash
# The stress script's finite searches under zelko-mpi at 2, 3 and 4 ranks,
# each run against one zelko process: no answer lost or doubled.
#
#   stress_np.sh ZELKO ZELKO_MPI [RUNS [WORKERS...]]
#
# RUNS is per case and worker count (default 50: with the four cases, 200
# runs at each rank count); WORKERS per rank, default 2.
set -u
zelko=${1:?usage: stress_np.sh ZELKO ZELKO_MPI [RUNS [WORKERS...]]}
mpi=${2:?usage: stress_np.sh ZELKO ZELKO_MPI [RUNS [WORKERS...]]}
runs=${3:-50}
shift $(($# < 3 ? $# : 3))
workers=("$@")
[[ ${#workers[@]} -eq 0 ]] && workers=(2)
here=$(cd "$(dirname "$0")" && pwd)
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export ZELKO_MPI=$(cd "$(dirname "$mpi")" && pwd)/$(basename "$mpi")
export STRESS_REFERENCE=$(cd "$(dirname "$zelko")" && pwd)/$(basename "$zelko")
failed=0
for np in 2 3 4; do
  echo "== $np ranks"
  ZELKO_NP=$np bash "$here/../robust/stress.sh" "$here/np.sh" "$runs" "${workers[@]}" || failed=1
done
exit $failed
