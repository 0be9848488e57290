// A proof, made without walking, that the guardedness walk can meet no
// unguarded loop: every goal the walk can enter is covered by one of a
// finite set of abstract goals, and each of them has a reduct against every
// clause head that a loop could pair it with. Where the proof holds the walk
// can only end guarded or go on for ever, so a walk that is too long to
// finish may be cut with the verdict "guarded".
#pragma once

#include <cstddef>

#include "cotree/template.h"

namespace zelko {

struct AbstractLimits {
  // Subterms deeper than this (the predicate symbol at depth 0) stand for
  // any term: the set of abstract goals is then finite.
  size_t depth = 4;
  // The proof gives up (false) past this many abstract goals or nodes.
  size_t goals = 20000;
  size_t nodes = size_t{4} << 20;
};

// True when every loop test of the walk of every clause finds a reduct.
// False means only "not shown". Takes no Ids and binds nothing.
bool LoopsAlwaysReduce(const NodeTemplateMap& tmap, const AbstractLimits& limits = {});

}  // namespace zelko
