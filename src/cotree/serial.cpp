// The packed form of a co-tree. Layout, every number a LEB128 varint:
//
//   format(1) steps maxid serial terms regionhint querylength
//   terms records, each after every record it refers to (post-order):
//     variable: link<<1, link 0 when unbound, else 1 + reference;
//               then zigzag(maxid - Id)
//     symbol:   nargs<<2 | ground<<1 | 1; Id; one reference per argument
//   or-nodes in pre-order: head reference, and-nodes, candidates, the
//     candidates' template indices; each and-node before its goals: goals
//   query: one reference per goal
//
// A reference is 2*distance for a term of this tree (distance back from
// the record being written, or from the end of the records) and
// 2*index+1 for a shared term of the program table. Terms are a graph
// within a tree (a variable is one node wherever it occurs), so each node
// is written once and found again through a pointer index.
#include "cotree/serial.h"

#include "cotree/varint.h"

#include <algorithm>
#include <cstring>

namespace zelko {

// ---- PtrIndex ----

size_t PtrIndex::slotOf(const void* p) const {
  uint64_t h = (reinterpret_cast<uintptr_t>(p) >> 3) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> 20) & (slots.size() - 1);
}

void PtrIndex::grow() {
  std::vector<Slot> old = std::move(slots);
  slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  for (const Slot& s : old) {
    if (!s.key) continue;
    size_t i = slotOf(s.key);
    while (slots[i].key) i = (i + 1) & (slots.size() - 1);
    slots[i] = s;
  }
}

int64_t PtrIndex::findOrAdd(const void* p, uint32_t v) {
  if ((count + 1) * 2 > slots.size()) grow();
  size_t i = slotOf(p);
  while (slots[i].key) {
    if (slots[i].key == p) return slots[i].value;
    i = (i + 1) & (slots.size() - 1);
  }
  slots[i] = Slot{p, v};
  ++count;
  return -1;
}

int64_t PtrIndex::find(const void* p) const {
  if (slots.empty()) return -1;
  size_t i = slotOf(p);
  while (slots[i].key) {
    if (slots[i].key == p) return slots[i].value;
    i = (i + 1) & (slots.size() - 1);
  }
  return -1;
}

void PtrIndex::clear() {
  // After one large tree, small ones should not pay for its table.
  if (slots.size() > 1024 && count * 16 < slots.size()) {
    size_t n = 64;
    while (n < count * 4) n *= 2;
    slots.assign(n, Slot{});
  } else {
    std::fill(slots.begin(), slots.end(), Slot{});
  }
  count = 0;
}

// ---- ProgramTable ----

ProgramTable::ProgramTable(const NodeTemplateMap& tmap, Query query) {
  for (Id key : tmap.keys()) {
    for (NodeTemplate* t : tmap.at(key)) {
      tindex.findOrAdd(t, static_cast<uint32_t>(templates.size()));
      templates.push_back(t);
      addTerms(t->Head);
      for (const OrNode* goal : t->Body->And) addTerms(goal->Head);
    }
  }
  for (Term* goal : query) addTerms(goal);
}

// Every shared node below t, subterms of shared nodes included: a copy may
// point at any of them (a variable bound to an argument of a shared term).
void ProgramTable::addTerms(Term* root) {
  std::vector<Term*> stack{root};
  while (!stack.empty()) {
    Term* t = stack.back();
    stack.pop_back();
    if (t->isVar()) continue;  // template and query variables stay unbound
    if (t->shared()) {
      if (sindex.findOrAdd(t, static_cast<uint32_t>(terms.size())) >= 0) continue;
      terms.push_back(t);
    }
    auto args = t->args();
    for (size_t i = args.size(); i-- > 0;) stack.push_back(args[i]);
  }
}

namespace {

using Reader = VarintReader;

constexpr uint8_t kFormat = 1;

struct NodeFrame {
  const OrNode* n;
  size_t a;
  size_t o;
};

struct TermFrame {
  const Term* t;
  size_t next;
  size_t refs;  // where the references of its record begin in refs
};

// What packing reuses from tree to tree, empty between two packs: the
// threads that pack (the search's, a rank's) are not steps and own no
// context, so each keeps one of these.
struct PackScratch {
  std::vector<NodeFrame> walk;
  PtrIndex local;
  std::vector<uint8_t> terms;
  std::vector<uint8_t> nodes;
  std::vector<TermFrame> stack;
  std::vector<uint64_t> refs;
  std::vector<uint64_t> heads;
  std::vector<uint8_t> buf;
};
thread_local PackScratch tPack;

// Pre-order over the or-nodes; onAnd runs as each and-node begins, before
// its goals. An explicit stack: a tree is as deep as the proof it holds.
template <class OnOr, class OnAnd>
void walkNodes(const OrNode* root, OnOr onOr, OnAnd onAnd) {
  std::vector<NodeFrame>& stack = tPack.walk;
  stack.clear();
  onOr(root);
  if (!root->Or.empty()) onAnd(root->Or[0]);
  stack.push_back({root, 0, 0});
  while (!stack.empty()) {
    NodeFrame& f = stack.back();
    if (f.a == f.n->Or.size()) {
      stack.pop_back();
      continue;
    }
    const AndNode* a = f.n->Or[f.a];
    if (f.o < a->And.size()) {
      const OrNode* child = a->And[f.o++];
      onOr(child);
      if (!child->Or.empty()) onAnd(child->Or[0]);
      stack.push_back({child, 0, 0});  // f is not used after this
    } else {
      f.o = 0;
      if (++f.a < f.n->Or.size()) onAnd(f.n->Or[f.a]);
    }
  }
}

class Encoder {
 public:
  Encoder(const ProgramTable& prog, Id maxId) : prog(prog), maxId(maxId) {
    local.clear();
    terms.clear();
    nodes.clear();
  }

  // Writes the records of root and of every term below it not written yet,
  // each after those it refers to, and returns root's reference. Each term
  // met is looked up once: its parent's record takes the reference found
  // (or made) then.
  uint64_t visit(const Term* root) {
    if (uint64_t c = lookup(root); c != kNone) return c;
    stack.clear();
    refs.clear();
    stack.push_back({root, 0, 0});
    while (!stack.empty()) {
      TermFrame& f = stack.back();
      const Term* t = f.t;
      const Term* child = nullptr;
      if (t->isVar()) {
        if (f.next == 0 && t->link) child = t->link;
      } else if (f.next < t->args().size()) {
        child = t->args()[f.next];
      }
      if (child) {
        ++f.next;
        if (uint64_t c = lookup(child); c != kNone) refs.push_back(c);
        else stack.push_back({child, 0, refs.size()});  // f is not used after this
        continue;
      }
      size_t base = f.refs;
      emit(t, base);
      refs.resize(base);
      stack.pop_back();
      refs.push_back(2 * (count - 1));
    }
    return refs.back();
  }

  // A reference as visit gives it, as a record written now refers to it.
  uint64_t written(uint64_t ref) const { return ref & 1 ? ref : 2 * count - ref; }

  // n's record, head the reference visit gave for its head.
  void orNode(const OrNode* n, uint64_t head) {
    PutVarint(nodes, written(head));
    PutVarint(nodes, n->Or.size());
    PutVarint(nodes, n->Open.size());
    for (const NodeTemplate* t : n->Open) PutVarint(nodes, static_cast<uint64_t>(prog.templateIndex(t)));
    bytes += sizeof(OrNode) + n->Open.size() * sizeof(NodeTemplate*);
    if (n->Or.size() > 1) bytes += sizeof(Children<AndNode>) + n->Or.size() * sizeof(AndNode*);
  }
  void andNode(const AndNode* a) {
    PutVarint(nodes, a->And.size());
    bytes += sizeof(AndNode) + a->And.size() * sizeof(OrNode*);
  }

  uint64_t count = 0;
  size_t bytes = 0;  // what the decoded tree takes in its region
  PtrIndex& local = tPack.local;
  std::vector<uint8_t>& terms = tPack.terms;
  std::vector<uint8_t>& nodes = tPack.nodes;

 private:
  // t's reference if it has one: 2*index+1 for a shared term of the
  // program table, 2*position for a record of this tree (which becomes its
  // distance back when written).
  static constexpr uint64_t kNone = ~uint64_t{0};
  uint64_t lookup(const Term* t) const {
    if (t->shared()) {
      if (int64_t s = prog.termIndex(t); s >= 0) return 2 * static_cast<uint64_t>(s) + 1;
    }
    int64_t i = local.find(t);
    return i < 0 ? kNone : 2 * static_cast<uint64_t>(i);
  }

  // t's record: the references of its link or arguments are refs[base..].
  void emit(const Term* t, size_t base) {
    if (t->isVar()) {
      PutVarint(terms, t->link ? (written(refs[base]) + 1) << 1 : 0);
      PutVarint(terms, Zigzag(maxId - t->id()));
      bytes += sizeof(Term);
    } else {
      auto args = t->args();
      PutVarint(terms, (static_cast<uint64_t>(args.size()) << 2) | (t->knownGround() ? 2 : 0) | 1);
      PutVarint(terms, static_cast<uint64_t>(t->id()));
      for (size_t k = base; k < refs.size(); ++k) PutVarint(terms, written(refs[k]));
      bytes += sizeof(Term) + args.size() * sizeof(Term*);
    }
    local.findOrAdd(t, static_cast<uint32_t>(count++));
  }

  const ProgramTable& prog;
  const Id maxId;
  std::vector<TermFrame>& stack = tPack.stack;
  std::vector<uint64_t>& refs = tPack.refs;
};

}  // namespace

void Pack(const CoTree& t, const ProgramTable& prog, std::vector<uint8_t>& out) {
  Encoder e(prog, t.MaxId);
  // The references of the heads in pre-order, then of the query's goals.
  std::vector<uint64_t>& heads = tPack.heads;
  heads.clear();
  walkNodes(t.Tree, [&](const OrNode* n) { heads.push_back(e.visit(n->Head)); },
            [](const AndNode*) {});
  for (const Term* g : t.Query) heads.push_back(e.visit(g));
  size_t next = 0;
  walkNodes(t.Tree, [&](const OrNode* n) { e.orNode(n, heads[next++]); },
            [&](const AndNode* a) { e.andNode(a); });
  out.push_back(kFormat);
  PutVarint(out, static_cast<uint64_t>(t.Unifications));
  PutVarint(out, static_cast<uint64_t>(t.MaxId));
  PutVarint(out, static_cast<uint64_t>(t.Serial));
  PutVarint(out, e.count);
  PutVarint(out, e.bytes + t.Query.size() * sizeof(Term*) + 64);
  PutVarint(out, t.Query.size());
  out.insert(out.end(), e.terms.begin(), e.terms.end());
  out.insert(out.end(), e.nodes.begin(), e.nodes.end());
  for (size_t i = next; i < heads.size(); ++i) PutVarint(out, e.written(heads[i]));
}

int64_t PackedSteps(std::span<const uint8_t> in) {
  Reader rd(in);
  if (rd.get() != kFormat) return 0;
  return static_cast<int64_t>(rd.get());
}

CoTree Unpack(std::span<const uint8_t> in, const ProgramTable& prog, size_t* used) {
  Reader rd(in);
  CoTree t;
  if (used) *used = 0;
  if (rd.get() != kFormat) return t;
  int64_t steps = static_cast<int64_t>(rd.get());
  Id maxId = static_cast<Id>(rd.get());
  int64_t serial = static_cast<int64_t>(rd.get());
  uint64_t nterms = rd.count();
  uint64_t hint = rd.get();
  uint64_t nquery = rd.count();
  if (rd.bad) return t;
  // The hint sizes one first block; bytes that claim more than their own
  // size could ever decode to are not trusted with it.
  hint = std::min<uint64_t>(hint, 64 * in.size() + Region::kFirstBlock);
  auto region = std::make_unique<Region>(std::max<size_t>(hint, Region::kFirstBlock));
  Region& r = *region;

  std::vector<Term*> terms;
  terms.reserve(nterms);
  auto resolve = [&](uint64_t code) -> Term* {
    if (code & 1) {
      Term* s = prog.termAt(code >> 1);
      if (!s) rd.bad = true;
      return s;
    }
    uint64_t dist = code >> 1;
    if (dist == 0 || dist > terms.size()) {
      rd.bad = true;
      return nullptr;
    }
    return terms[terms.size() - dist];
  };

  for (uint64_t i = 0; i < nterms && !rd.bad; ++i) {
    uint64_t h = rd.get();
    if (h & 1) {
      uint64_t n = h >> 2;
      if (n > rd.left()) {
        rd.bad = true;
        break;
      }
      Id id = static_cast<Id>(rd.get());
      Term* s = static_cast<Term*>(r.allocate(sizeof(Term) + n * sizeof(Term*), alignof(Term)));
      s->cell = MakeCell(id, 1) | ((h & 2) ? kGroundBit : 0);
      s->nargs = n;
      Term** args = reinterpret_cast<Term**>(s + 1);
      for (uint64_t k = 0; k < n; ++k) args[k] = resolve(rd.get());
      terms.push_back(s);
    } else {
      uint64_t link = h >> 1;
      Term* v = static_cast<Term*>(r.allocate(sizeof(Term), alignof(Term)));
      v->link = link ? resolve(link - 1) : nullptr;
      v->cell = MakeCell(maxId - Unzigzag(rd.get()), 0);
      terms.push_back(v);
    }
  }
  if (rd.bad) return t;

  // A node's child lists hold at most 2^32-1 entries.
  auto listCount = [&]() -> uint64_t {
    uint64_t n = rd.count();
    if (n <= UINT32_MAX) return n;
    rd.bad = true;
    return 0;
  };
  // One or-node record; nor receives its number of and-nodes.
  auto readOr = [&](uint64_t& nor) -> OrNode* {
    Term* head = resolve(rd.get());
    nor = listCount();
    uint64_t nopen = rd.count();
    if (rd.bad) return nullptr;
    OrNode* n = NewOrNode(head, r);
    n->Or.reserve(nor, r);
    if (nopen == 0) return n;
    NodeTemplate** open = r.array<NodeTemplate*>(nopen);
    for (uint64_t k = 0; k < nopen; ++k) {
      NodeTemplate* tp = prog.templateAt(rd.get());
      if (!tp) {
        rd.bad = true;
        return nullptr;
      }
      open[k] = tp;
    }
    n->Open = OpenList::Owned(open, nopen);
    return n;
  };
  struct Frame {
    OrNode* n;
    uint64_t nor;   // and-nodes still to read after the current one
    uint64_t nand;  // goals of the current and-node still to read
  };
  std::vector<Frame> stack;
  // Pushes n and begins its first and-node.
  auto enter = [&](OrNode* n, uint64_t nor) {
    Frame f{n, 0, 0};
    if (nor > 0) {
      f.nor = nor - 1;
      f.nand = listCount();
      n->Or.push_back(NewAndNode(f.nand, r), r);
    }
    stack.push_back(f);
    return nor > 0;
  };
  uint64_t nor = 0;
  OrNode* root = readOr(nor);
  if (!root) return t;
  if (!enter(root, nor)) stack.clear();
  while (!stack.empty() && !rd.bad) {
    Frame& f = stack.back();
    if (f.nand > 0) {
      --f.nand;
      OrNode* child = readOr(nor);
      if (!child) break;
      f.n->Or.back()->And.push_back(child);
      if (nor > 0) enter(child, nor);  // f is not used after this
    } else if (f.nor > 0) {
      --f.nor;
      f.nand = listCount();
      f.n->Or.push_back(NewAndNode(f.nand, r), r);
    } else {
      stack.pop_back();
    }
  }
  if (rd.bad) return t;

  Term** goals = r.array<Term*>(nquery);
  for (uint64_t k = 0; k < nquery; ++k) goals[k] = resolve(rd.get());
  if (rd.bad) return t;

  t.Unifications = steps;
  t.MaxId = maxId;
  t.Serial = serial;
  t.Tree = root;
  t.Query = Query(goals, nquery);
  t.region = std::move(region);
  if (used) *used = static_cast<size_t>(rd.p - in.data());
  return t;
}

PackedTree PackTree(const CoTree& t, const ProgramTable& prog) {
  std::vector<uint8_t>& buf = tPack.buf;
  buf.clear();
  Pack(t, prog, buf);
  return PackedFromBytes(buf);
}

PackedTree PackedFromBytes(std::span<const uint8_t> in) {
  PackedTree p;
  p.Unifications = PackedSteps(in);
  p.size = in.size();
  p.data = std::make_unique_for_overwrite<uint8_t[]>(in.size());
  if (!in.empty()) std::memcpy(p.data.get(), in.data(), in.size());
  return p;
}

CoTree UnpackTree(const PackedTree& p, const ProgramTable& prog) {
  return Unpack(p.bytes(), prog);
}

}  // namespace zelko
