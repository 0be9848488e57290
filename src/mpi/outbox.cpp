/*
 * Sends messages without blocking and picks up arrived ones. Each buffer stays with its request
 * until complete() finds that MPI is done with it, so complete() has to be called repeatedly for
 * empty() to turn true.
 */
#include "mpi/outbox.h"

#include <utility>

namespace zelko {

void Outbox::send(int dest, Msg m, std::vector<uint8_t> buf) {
  if (Counted(m)) ++counter;
  ++sentBy[static_cast<size_t>(m) % sentBy.size()];
  auto o = std::make_unique<Outgoing>();
  o->buf = std::move(buf);
  MPI_Isend(o->buf.data(), static_cast<int>(o->buf.size()), MPI_BYTE, dest, kTag, comm, &o->req);
  sends.push_back(std::move(o));
}

void Outbox::complete() {
  for (size_t i = 0; i < sends.size();) {
    int flag = 0;
    MPI_Test(&sends[i]->req, &flag, MPI_STATUS_IGNORE);
    if (flag) {
      // The last entry fills the gap, so i stays put to test it next.
      sends[i] = std::move(sends.back());
      sends.pop_back();
    } else {
      ++i;
    }
  }
}

int Inbox::receive() {
  int flag = 0;
  MPI_Status st;
  MPI_Iprobe(MPI_ANY_SOURCE, kTag, comm, &flag, &st);
  if (!flag) return -1;
  int n = 0;
  MPI_Get_count(&st, MPI_BYTE, &n);
  data.resize(static_cast<size_t>(n));
  MPI_Recv(data.data(), n, MPI_BYTE, st.MPI_SOURCE, kTag, comm, MPI_STATUS_IGNORE);
  return st.MPI_SOURCE;
}

}  // namespace zelko
