#!/usr/bin/env bash
# zelko-mpi under mpirun with ZELKO_NP ranks (default 3), for the scripts
# that take a zelko binary: np.sh [options] PROGRAMFILE [query]. mpirun's
# own notices stay off (-q), so standard error holds only zelko's lines.
exec mpirun --oversubscribe --bind-to none -q -np "${ZELKO_NP:-3}" "${ZELKO_MPI:?ZELKO_MPI names zelko-mpi}" "$@"
