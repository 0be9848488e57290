// The transport a rank asks Open MPI for, chosen before MPI_Init.
#pragma once

namespace zelko {

// When every rank of the job runs on this machine (as mpirun tells each
// rank in its environment), the ranks talk through shared memory alone:
// asks for the ob1 layer, whose shared-memory transport that is, unless
// the user chose a layer (OMPI_MCA_pml, which mpirun's --mca pml sets).
// Left to choose, Open MPI first tries the network layers, 0.2 s of every
// run's start on a machine without such a network.
void PreferSharedMemoryOnOneNode();

}  // namespace zelko
