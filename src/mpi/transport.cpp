#include "mpi/transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

namespace {

bool isLoopback(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    return std::memcmp(&v6.sin6_addr, &in6addr_loopback, sizeof in6addr_loopback) == 0;
  }
  return false;
}

}  // namespace

void SendAtOnceToLocalServer() {
  // The descriptors MPI_Init opened are among the first; a few thousand
  // looks cost microseconds.
  rlimit files{};
  rlim_t last = getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
  last = std::min<rlim_t>(last, 4096);
  for (int fd = 3; fd < static_cast<int>(last); ++fd) {
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) continue;
    sockaddr_storage peer{};
    len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || !isLoopback(peer))
      continue;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
}

}  // namespace zelko
