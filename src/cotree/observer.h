// What the search tells an observer: trees pushed, goals chosen, clauses
// applied, solutions and dropped trees. zelko attaches none; every event
// site costs one test of a null pointer. An observer may read what it is
// shown but must take no Ids (no copy, no unification), so a run with one
// attached prints the same Ids as one without. Events of one search come
// from the worker and the scheduler threads; with one worker they are
// ordered by the channels between them.
#pragma once

#include <cstddef>
#include <vector>

#include "cotree/cotree.h"

namespace zelko {

class SearchObserver {
 public:
  enum class Drop {
    Unsolvable,  // a worker found it can no longer be solved
    PastBound,   // its batch lies past maxsubstitutions
  };

  virtual ~SearchObserver() = default;

  // A worker selected the goal to expand (open.ropennode null: none), after
  // any question; t is not changed yet.
  virtual void chosen(const CoTree& t, const OpenNode& open) = 0;
  // Expansion of t applies candidate i of the chosen goal under s (the
  // goal's own variables bound, before the values are renamed).
  virtual void applying(const CoTree& t, size_t i, const TermMap& s) = 0;
  // The successors of one expansion, the source last with its Serial; the
  // observer numbers them through their Serial fields.
  virtual void expanded(std::vector<CoTree>& successors) = 0;
  virtual void dropped(const CoTree& t, Drop why) = 0;
  // The scheduler pushed t on the search queue, which now holds queueLength.
  virtual void pushed(const CoTree& t, size_t queueLength) = 0;
  // The scheduler received a solution; kept is false when maxsubstitutions
  // drops it.
  virtual void solution(const CoTree& t, bool kept) = 0;
  // Asked by the scheduler after each message: true ends the search.
  virtual bool enough() = 0;
};

}  // namespace zelko
