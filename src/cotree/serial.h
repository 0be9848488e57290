// A compact serial form of a co-tree: its tree, query, step count and Id
// mark in one contiguous run of bytes, which can wait in a queue or travel
// to another process as it is, and decodes into a working tree in a region
// of its own. Decoding takes no Ids: every variable keeps its Id, every
// binding its target, every or-node its candidates in order, so the decoded
// tree prints, expands and numbers its copies exactly as the encoded one.
//
// What is the program's, not the tree's, is not in the bytes: the clause
// templates of candidate lists and the ground terms shared from the
// run-long region are written as indices into a ProgramTable. A process
// that compiles the same program text and converts the same query with the
// same options builds the same table (conversion is deterministic and
// takes the same Ids), so the indices hold across processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cotree/cotree.h"

namespace zelko {

// Pointer -> index, open addressing: the encoder looks up every node of a
// tree once.
class PtrIndex {
 public:
  // Returns the index of p, or adds p with index v and returns -1.
  int64_t findOrAdd(const void* p, uint32_t v);
  int64_t find(const void* p) const;
  void clear();
  size_t size() const { return count; }

 private:
  struct Slot {
    const void* key = nullptr;
    uint32_t value = 0;
  };
  size_t slotOf(const void* p) const;
  void grow();
  std::vector<Slot> slots;
  size_t count = 0;
};

// The program-wide things a packed tree refers to: every clause template,
// in the order of the map's keys and then program order, and every shared
// ground term reachable from the templates and the query, in depth-first
// order. Built once before the search; read-only afterwards.
class ProgramTable {
 public:
  ProgramTable(const NodeTemplateMap& tmap, Query query);
  ProgramTable(const ProgramTable&) = delete;
  ProgramTable& operator=(const ProgramTable&) = delete;

  int64_t templateIndex(const NodeTemplate* t) const { return tindex.find(t); }
  int64_t termIndex(const Term* t) const { return sindex.find(t); }
  NodeTemplate* templateAt(uint64_t i) const { return i < templates.size() ? templates[i] : nullptr; }
  Term* termAt(uint64_t i) const { return i < terms.size() ? terms[i] : nullptr; }

 private:
  void addTerms(Term* t);
  std::vector<NodeTemplate*> templates;
  std::vector<Term*> terms;
  PtrIndex tindex;
  PtrIndex sindex;
};

// Appends the encoding of t to out. The source tree is only read.
void Pack(const CoTree& t, const ProgramTable& prog, std::vector<uint8_t>& out);

// The tree encoded at the start of in, in a new region of its own; *used,
// when given, receives the number of bytes it took. Malformed bytes (cut
// short, references out of range) give a tree with a null root.
CoTree Unpack(std::span<const uint8_t> in, const ProgramTable& prog, size_t* used = nullptr);

// The step count, read from the first bytes without decoding the tree.
int64_t PackedSteps(std::span<const uint8_t> in);

// A tree waiting in its packed form: the step count kept beside the bytes
// for ordering, and the bytes held exactly (no spare capacity).
struct PackedTree {
  int64_t Unifications = 0;
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;

  std::span<const uint8_t> bytes() const { return {data.get(), size}; }
};
PackedTree PackTree(const CoTree& t, const ProgramTable& prog);
PackedTree PackedFromBytes(std::span<const uint8_t> in);
CoTree UnpackTree(const PackedTree& p, const ProgramTable& prog);

}  // namespace zelko
