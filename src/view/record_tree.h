// A recorded or-node read back from its JSON array (see trace.cpp), for
// the outputs that walk trees: DOT and the proofs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zelko::view {

// One or-node of a recorded root, read back from its JSON array.
struct RecordNode {
  int64_t goal = 0;
  int64_t predicate = -1;
  struct And {
    int64_t clause = -1;
    std::vector<RecordNode> goals;
  };
  std::vector<And> applied;
  std::vector<int64_t> candidates;
};

// The recorded form holds only brackets, commas and integers.
struct RecordReader {
  std::string_view s;
  size_t at = 0;
  void expect(char c) {
    if (at < s.size() && s[at] == c) ++at;
  }
  bool next(char c) { return at < s.size() && s[at] == c; }
  int64_t number() {
    bool neg = next('-');
    if (neg) ++at;
    int64_t v = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') v = v * 10 + (s[at++] - '0');
    return neg ? -v : v;
  }
  template <class F>
  void list(F each) {
    expect('[');
    while (!next(']') && at < s.size()) {
      each();
      if (next(',')) ++at;
    }
    expect(']');
  }
  RecordNode orNode() {
    RecordNode n;
    expect('[');
    n.goal = number();
    expect(',');
    n.predicate = number();
    expect(',');
    list([&] {
      RecordNode::And a;
      expect('[');
      a.clause = number();
      expect(',');
      list([&] { a.goals.push_back(orNode()); });
      expect(']');
      n.applied.push_back(std::move(a));
    });
    expect(',');
    list([&] { n.candidates.push_back(number()); });
    expect(']');
    return n;
  }
};

}  // namespace zelko::view
