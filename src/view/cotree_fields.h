// The members of a recorded co-tree, in the order -format json writes them.
// The page embeds the same members by name and kind (page_data.cpp), and its
// script reads them generically, so a new member is one line here.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "view/trace.h"

namespace zelko::view {

// A sink has number(name, int64_t), text(name, string_view),
// flag(name, bool), goals(name, query goal indices) and json(name, JSON
// text) members.
template <class Sink>
void CoTreeFields(const Recorder& r, size_t i, Sink& s) {
  const CoTreeRecord& c = r.cotrees()[i];
  s.number("id", static_cast<int64_t>(i));
  s.number("parent", c.parent);
  s.number("steps", c.steps);
  s.number("born", c.born);
  s.number("ended", c.ended);
  s.text("status", StatusName(c.status));
  s.number("candidate", c.candidate);
  s.number("clause", c.clause);
  s.text("substitution", c.substitution);
  s.number("pushed", c.pushed);
  s.number("queueLength", c.queueLength);
  s.goals("query", c.query);
  s.number("open", c.open);
  s.flag("coinductive", c.coinductive);
  s.json("root", c.root);
}

}  // namespace zelko::view
