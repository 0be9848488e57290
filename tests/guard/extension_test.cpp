#include "guard/extension.h"

#include <gtest/gtest.h>

#include "guard/reduct.h"
#include "termtext.h"

namespace zelko {
namespace {

TEST(Extension, OfGroundTerms) {
  Region r;
  Terms terms{r};
  using E = Extension;
  struct Case {
    const char* t;
    const char* g;
    Extension expected;
  };
  const Case kCases[] = {
      {"p(s(z))", "p(s(s(z)))", E::Strict},
      {"p(s(z))", "p(s(z))", E::Same},
      {"p(a, b)", "p(c, b)", E::Same},  // any constant where t has one
      {"p(a, b)", "p(f(c), b)", E::Strict},
      {"p(f(a))", "p(a)", E::None},  // t has arguments where g has none
      {"p(f(a))", "p(g(a))", E::None},
      {"p(s(s(z)))", "p(s(z))", E::None},
      {"p(n(f(c), z))", "p(n(a, n(f(c), z)))", E::None},
      {"p(n(a, z))", "p(n(f(c), n(a, z)))", E::Strict},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.t) + " in " + c.g);
    Term* t = terms(c.t);
    Term* g = terms(c.g);
    ExtensionMemo memo;
    uint64_t charge = 0;
    EXPECT_EQ(memo.extends(t, g, charge), c.expected);
    EXPECT_GT(charge, 0u);
    // What the loop test relies on: a strict extension has a reduct.
    if (c.expected == E::Strict) {
      EXPECT_TRUE(anyReduct(g, t));
    }
    // Nodes of the program are shared: their pairs are kept, and a walk
    // that finds a pair kept gets the same answer and the same charge.
    MarkGround(t, true);
    MarkGround(g, true);
    ExtensionMemo kept;
    uint64_t first = 0, again = 0;
    EXPECT_EQ(kept.extends(t, g, first), c.expected);
    EXPECT_EQ(kept.extends(t, g, again), c.expected);
    EXPECT_EQ(first, again);
  }
}

}  // namespace
}  // namespace zelko
