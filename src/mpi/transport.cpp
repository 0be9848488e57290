#include "mpi/transport.h"

#include <cstdlib>
#include <string_view>

namespace zelko {

void PreferSharedMemoryOnOneNode() {
  const char* all = std::getenv("OMPI_COMM_WORLD_SIZE");
  const char* here = std::getenv("OMPI_COMM_WORLD_LOCAL_SIZE");
  if (!all || !here || std::string_view(all) != here) return;
  // Not overwritten: the user's choice stands.
  setenv("OMPI_MCA_pml", "ob1", 0);
  // Nor are the machine's devices looked for, which only place a rank
  // near its network card: each rank read every PCI device's
  // configuration, 0.05 CPU-seconds a rank.
  setenv("HWLOC_COMPONENTS", "-pci,-linuxio", 0);
}

}  // namespace zelko
