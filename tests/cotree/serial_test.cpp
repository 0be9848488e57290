#include "cotree/serial.h"

#include <deque>
#include <random>
#include <unordered_map>

#include "fixture.h"

namespace zelko {
namespace {

// Whether two trees are the same graph: same cells, same bindings, the same
// sharing of nodes within the tree, the same candidates, and program terms
// that are the program's own (at the same table index) on both sides.
class SameGraph {
 public:
  SameGraph(const ProgramTable& pa, const ProgramTable& pb) : pa(pa), pb(pb) {}

  bool terms(const Term* a, const Term* b) {
    std::vector<std::pair<const Term*, const Term*>> stack{{a, b}};
    while (!stack.empty()) {
      auto [x, y] = stack.back();
      stack.pop_back();
      if (x->shared() && pa.termIndex(x) >= 0) {
        if (pb.termAt(static_cast<uint64_t>(pa.termIndex(x))) != y) return false;
        continue;
      }
      if (y->shared()) return false;  // a tree's own node never carries the mark
      auto [it, fresh] = seen.emplace(x, y);
      if (!fresh) {
        if (it->second != y) return false;
        continue;
      }
      if (x->cell != y->cell) return false;
      if (x->isVar()) {
        if ((x->link == nullptr) != (y->link == nullptr)) return false;
        if (x->link) stack.push_back({x->link, y->link});
        continue;
      }
      if (x->args().size() != y->args().size()) return false;
      for (size_t i = 0; i < x->args().size(); ++i) stack.push_back({x->args()[i], y->args()[i]});
    }
    return true;
  }

  bool nodes(const OrNode* a, const OrNode* b) {
    if (a == b) return false;  // a decoded tree has nodes of its own
    if (!terms(a->Head, b->Head)) return false;
    if (a->Open.size() != b->Open.size() || a->Or.size() != b->Or.size()) return false;
    for (size_t i = 0; i < a->Open.size(); ++i) {
      int64_t k = pa.templateIndex(a->Open[i]);
      if (k < 0 || pb.templateAt(static_cast<uint64_t>(k)) != b->Open[i]) return false;
    }
    for (size_t i = 0; i < a->Or.size(); ++i) {
      const Children<OrNode>& x = a->Or[i]->And;
      const Children<OrNode>& y = b->Or[i]->And;
      if (x.size() != y.size()) return false;
      for (size_t k = 0; k < x.size(); ++k)
        if (!nodes(x[k], y[k])) return false;
    }
    return true;
  }

  bool trees(const CoTree& a, const CoTree& b) {
    if (a.Unifications != b.Unifications || a.MaxId != b.MaxId || a.Serial != b.Serial)
      return false;
    if (a.Query.size() != b.Query.size() || !nodes(a.Tree, b.Tree)) return false;
    for (size_t i = 0; i < a.Query.size(); ++i)
      if (!terms(a.Query[i], b.Query[i])) return false;
    return true;
  }

 private:
  const ProgramTable& pa;
  const ProgramTable& pb;
  std::unordered_map<const Term*, const Term*> seen;
};

std::string shown(const CoTree& t) {
  return std::to_string(t.Unifications) + " " + String(t.Tree) + " | " +
         prettyString(t.Tree, gpidmap) + " | " + prettyString(t.Query, gpidmap);
}

// Packs and unpacks t, checks the copy against it and that decoding took
// no Id, and returns the copy.
CoTree roundTrip(const CoTree& t, const ProgramTable& prog) {
  std::vector<uint8_t> bytes;
  Pack(t, prog, bytes);
  Id before = genid.load();
  size_t used = 0;
  CoTree u = Unpack(bytes, prog, &used);
  EXPECT_EQ(genid.load(), before);
  EXPECT_EQ(used, bytes.size());
  EXPECT_EQ(PackedSteps(bytes), t.Unifications);
  EXPECT_NE(u.Tree, nullptr);
  if (!u.Tree) return u;
  EXPECT_EQ(shown(u), shown(t));
  EXPECT_TRUE(SameGraph(prog, prog).trees(t, u)) << shown(t);
  std::vector<uint8_t> again;
  Pack(u, prog, again);
  EXPECT_EQ(again, bytes);
  return u;
}

// A bounded breadth-first search, one worker step at a time; with pack set,
// every tree waits in the queue packed and is decoded when taken. Returns a
// trace of every tree made, Ids and bindings included.
std::string search(Program& p, size_t steps, int64_t maxDepth, bool pack) {
  StepContext step;
  ProgramTable prog(p.tmap(), p.query);
  std::deque<PackedTree> packed;
  std::deque<CoTree> plain;
  int64_t serials = 0;
  auto push = [&](CoTree t) {
    t.Serial = ++serials;  // an observer's number travels too
    if (pack) {
      CoTree u = roundTrip(t, prog);
      packed.push_back(PackTree(u, prog));
    } else {
      plain.push_back(std::move(t));
    }
  };
  push(NewStartCoTree(p.query, p.tmap()));
  std::string trace;
  for (size_t n = 0; n < steps && !(pack ? packed.empty() : plain.empty()); ++n) {
    CoTree t;
    if (pack) {
      t = UnpackTree(packed.front(), prog);
      packed.pop_front();
    } else {
      t = std::move(plain.front());
      plain.pop_front();
    }
    if (isSolved(t.Tree)) {
      trace += "solution " + shown(t) + "\n";
      continue;
    }
    OpenNode open = findOpen(t.Tree, 0);
    for (CoTree& c : expansions(step, std::move(t), open.ropennode)) {
      trace += shown(c) + "\n";
      if (canBeSolved(c.Tree) && c.Unifications <= maxDepth) push(std::move(c));
    }
    step.region.reset();
  }
  return trace;
}

TEST(Serial, RoundTripOfRealSearchesKeepsIdsBindingsAndCandidates) {
  struct Case {
    const char* program;
    const char* query;
  } cases[] = {
      {"nat(z). nat(s(X)) :- nat(X).", "nat(X)"},
      // Variables bound to the program's ground terms and to each other.
      {"app(nil, L, L). app(c(H, T), L, c(H, R)) :- app(T, L, R).",
       "app(X, Y, c(a, c(b, c(g(a, b), nil))))"},
      {":- coinductive(bits/1). bits(c(0, T)) :- bits(T). bits(c(1, T)) :- bits(T).", "bits(X)"},
      // Several goals, a shared variable, applied facts shown as "!".
      {"q(a). q(X) :- r(X). r(a). r(f(b)). p(X, Y) :- q(X), q(Y).", "p(A, B), q(A)"},
      // A query with no goal at all and a goal without clauses.
      {"p(a).", "z(W), p(V)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    Program p(c.program, c.query);
    std::string plain = search(p, 60, 6, false);
    Program q(c.program, c.query);
    EXPECT_EQ(search(q, 60, 6, true), plain);
  }
}

TEST(Serial, IndicesHoldAcrossSeparateCompilations) {
  StepContext step;
  // Another process compiles the same text: here a second compilation with
  // the counter started afresh, so its Ids are the same.
  const char* text = "app(nil, L, L). app(c(H, T), L, c(H, R)) :- app(T, L, R).";
  const char* query = "app(X, Y, c(a, c(b, nil)))";
  Program a(text, query);
  ProgramTable ta(a.tmap(), a.query);
  CoTree start = NewStartCoTree(a.query, a.tmap());
  OpenNode open = findOpen(start.Tree, 0);
  std::vector<CoTree> kids = expansions(step, std::move(start), open.ropennode);
  std::vector<std::vector<uint8_t>> bytes(kids.size());
  std::vector<std::string> expected;
  for (size_t i = 0; i < kids.size(); ++i) {
    Pack(kids[i], ta, bytes[i]);
    expected.push_back(shown(kids[i]));
  }
  Program b(text, query);
  ProgramTable tb(b.tmap(), b.query);
  for (size_t i = 0; i < kids.size(); ++i) {
    CoTree u = Unpack(bytes[i], tb);
    ASSERT_NE(u.Tree, nullptr);
    EXPECT_EQ(shown(u), expected[i]);
    EXPECT_TRUE(SameGraph(ta, tb).trees(kids[i], u));
  }
}

TEST(Serial, DeepTreesNeedNoDeepStack) {
  // A chain of 300,000 or-nodes, each over a term one level deeper, as a
  // deep proof unrolls; packing and unpacking walk with explicit stacks.
  Program p("nat(z). nat(s(X)) :- nat(X).", "nat(X)");
  ProgramTable prog(p.tmap(), p.query);
  Id s = p.id("s", 1);
  auto region = std::make_unique<Region>();
  Region& r = *region;
  Term* arg = NewVariable(r);
  OrNode* root = NewOrNode(NewSymbol(0, 0, r), r);
  OrNode* n = root;
  for (int i = 0; i < 300000; ++i) {
    Term* t = NewSymbol(s, 1, r);
    t->args()[0] = arg;
    arg = t;
    AndNode* a = NewAndNode(1, r);
    OrNode* child = NewOrNode(t, r);
    a->And.push_back(child);
    n->Or.push_back(a, r);
    n = child;
  }
  n->Or.push_back(NewAndNode(0, r), r);
  Term** goals = r.array<Term*>(1);
  goals[0] = arg;
  CoTree deep;
  deep.Tree = root;
  deep.Query = Query(goals, 1);
  deep.region = std::move(region);
  std::vector<uint8_t> bytes;
  Pack(deep, prog, bytes);
  CoTree u = Unpack(bytes, prog);
  ASSERT_NE(u.Tree, nullptr);
  EXPECT_TRUE(isSolved(u.Tree));
  EXPECT_EQ(prettyString(u.Query, gpidmap), prettyString(deep.Query, gpidmap));
  std::vector<uint8_t> again;
  Pack(u, prog, again);
  EXPECT_EQ(again, bytes);
}

TEST(Serial, MalformedBytesGiveNoTree) {
  Program p("app(nil, L, L). app(c(H, T), L, c(H, R)) :- app(T, L, R).",
            "app(X, Y, c(a, c(b, nil)))");
  ProgramTable prog(p.tmap(), p.query);
  CoTree start = NewStartCoTree(p.query, p.tmap());
  std::vector<uint8_t> bytes;
  Pack(start, prog, bytes);
  // Every proper prefix is cut short somewhere.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_EQ(Unpack(std::span(bytes).first(n), prog).Tree, nullptr) << n;
  // Corrupted bytes decode to something or to nothing, never out of bounds.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> b = bytes;
    b[rng() % b.size()] = static_cast<uint8_t>(rng());
    Unpack(b, prog);
  }
}

// Random programs whose unrolling ends: a body calls only later predicates,
// or its own predicate on a strict subterm of the head.
std::string randomProgram(std::mt19937& rng, std::string& query) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int arity[] = {1, 2, 1, 2};
  std::function<std::string(int, const char*)> term = [&](int depth, const char* vars) {
    int k = pick(depth > 0 ? 6 : 4);
    if (k == 0) return std::string(1, vars[pick(3)]);
    if (k == 1) return std::string("a");
    if (k == 2) return std::string("b");
    if (k == 3) return std::string(1, vars[pick(3)]);
    if (k == 4) return "f(" + term(depth - 1, vars) + ")";
    return "g(" + term(depth - 1, vars) + ", " + term(depth - 1, vars) + ")";
  };
  auto goal = [&](int pred, int depth, const char* vars) {
    std::string g = "p" + std::to_string(pred) + "(" + term(depth, vars);
    if (arity[pred] == 2) g += ", " + term(depth, vars);
    return g + ")";
  };
  std::string text;
  if (pick(2)) text += ":- coinductive(p0/1).\n";
  for (int pred = 0; pred < 4; ++pred) {
    for (int c = pick(3) + 1; c > 0; --c) {
      std::string head = goal(pred, 2, "XYZ");
      std::string body;
      for (int later = pred + 1; later < 4; ++later)
        if (pick(3) == 0) body += (body.empty() ? "" : ", ") + goal(later, 1, "XYW");
      text += head + (body.empty() ? "" : " :- " + body) + ".\n";
    }
    std::string rec = arity[pred] == 2 ? "p" + std::to_string(pred) + "(f(X), Y) :- p" +
                                             std::to_string(pred) + "(X, Y).\n"
                                       : "p" + std::to_string(pred) + "(g(X, Y)) :- p" +
                                             std::to_string(pred) + "(Y).\n";
    if (pick(2)) text += rec;
  }
  query = goal(pick(4), 1, "ABC");
  if (pick(2)) query += ", " + goal(pick(4), 1, "ABC");
  return text;
}

TEST(Serial, LawDecodedTreesSearchAsTheOriginalsDo) {
  std::mt19937 rng(20261230);
  for (int i = 0; i < 200; ++i) {
    std::string query;
    std::string text = randomProgram(rng, query);
    SCOPED_TRACE(text + "?- " + query);
    Program a(text, query);
    std::string plain = search(a, 150, 5, false);
    Program b(text, query);
    ASSERT_EQ(search(b, 150, 5, true), plain);
  }
}

}  // namespace
}  // namespace zelko
