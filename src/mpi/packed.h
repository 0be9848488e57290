// A tree that travels between ranks packed: one that arrives waits as a
// co-tree in its packed form, to be unpacked by the worker that takes it
// (WaitingTrees::unpack), and one given away is packed by the main thread
// unless it waits packed already.
#pragma once

#include <utility>

#include "cotree/cotree.h"
#include "cotree/serial.h"

namespace zelko {

inline CoTree AsWaiting(PackedTree p) {
  CoTree t;
  t.Unifications = p.Unifications;
  t.packed = std::move(p.data);
  t.packedSize = p.size;
  return t;
}

inline PackedTree AsPacked(CoTree t, const ProgramTable& prog) {
  if (!t.packed) return PackTree(t, prog);
  PackedTree p;
  p.Unifications = t.Unifications;
  p.data = std::move(t.packed);
  p.size = t.packedSize;
  return p;
}

}  // namespace zelko
