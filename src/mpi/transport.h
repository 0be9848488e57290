// The transport a rank asks Open MPI for, chosen before MPI_Init, and the
// rank's line to mpirun's process server on its machine, mended after.
#pragma once

namespace zelko {

// When every rank of the job runs on this machine (as mpirun tells each
// rank in its environment), the ranks talk through shared memory alone:
// asks for the ob1 layer, whose shared-memory transport that is, unless
// the user chose a layer (OMPI_MCA_pml, which mpirun's --mca pml sets).
// Left to choose, Open MPI first tries the network layers, 0.2 s of every
// run's start on a machine without such a network.
void PreferSharedMemoryOnOneNode();

// After MPI_Init: the rank's TCP connections to a server on this machine
// (loopback; mpirun's or its daemon's process server) send small messages
// at once (TCP_NODELAY). Left as Open MPI makes them, each of the
// server's collective steps waited for the kernel's delayed
// acknowledgement: MPI_Finalize took 45 ms, 4 ms with this.
void SendAtOnceToLocalServer();

}  // namespace zelko
