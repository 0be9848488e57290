// The memory of the trees that wait, in the shared queue and in the
// workers' own heaps, and their packed form: once the trees waiting as they
// are hold the threshold (packfrom bytes), new ones wait packed. A packed
// tree costs a packing and an unpacking, worth it only where the queue's
// memory matters; counted in bytes, not trees, since one tree may be a
// thousand times the size of another. Packing and unpacking are done by
// the workers, outside the search's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "cotree/cotree.h"
#include "cotree/serial.h"
#include "cotree/template.h"

namespace zelko {

class WaitingTrees {
 public:
  // With no program (null) trees always wait as they are.
  WaitingTrees(const NodeTemplateMap* program, const Query& query, int64_t packfrom);
  // With a table made by the caller, which outlives this: trees that come
  // packed from elsewhere are unpacked even where none is packed here.
  WaitingTrees(const ProgramTable& table, int64_t packfrom);

  bool packing() const {
    return prog && static_cast<int64_t>(bytes.load(std::memory_order_relaxed)) >= packfrom;
  }
  void pack(std::vector<CoTree>& batch) const;
  void unpack(CoTree& t) const;

  // The memory of a tree that waits as it is; a packed one counts nothing.
  static uint64_t bytesOf(const CoTree& t) { return t.region ? t.region->reserved() : 0; }
  void add(int64_t n) { bytes.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed); }
  void remove(const CoTree& t) { bytes.fetch_sub(bytesOf(t), std::memory_order_relaxed); }

 private:
  const std::unique_ptr<ProgramTable> own;
  const ProgramTable* const prog;  // null: trees wait as they are
  const int64_t packfrom;
  // A contended line: the workers' own heaps add to it in steps.
  alignas(64) std::atomic<uint64_t> bytes{0};
};

}  // namespace zelko
