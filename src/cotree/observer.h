// What the search tells an observer: goals chosen, clauses applied,
// successors, trees pushed, solutions and dropped trees. zelko and
// zelko-mpi attach none (zelko-view attaches its recorder); every event
// site costs one test of a null pointer. With one attached every tree
// passes the shared queue (no worker keeps a heap of its own) and no child
// is left unmade, so it is shown every tree. An observer may read what it
// is shown but must take no Ids (no copy, no unification), so a run with
// one attached prints the same Ids as one without. With one worker every
// event comes from the thread that runs the search, in the search's order;
// with several, from the workers at once: pushed, solution, enough and
// drops past the bound under the search's lock, the others outside it.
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
  // any question: an answer n has cleared the goal's candidates; t is not
  // changed otherwise.
  virtual void chosen(const CoTree& t, const OpenNode& open) = 0;
  // Expansion of t applies candidate i of the chosen goal under s (the
  // goal's own variables bound, before the values are renamed).
  virtual void applying(const CoTree& t, size_t i, const TermMap& s) = 0;
  // The successors of one expansion, the source last with its Serial; the
  // observer numbers them through their Serial fields.
  virtual void expanded(std::vector<CoTree>& successors) = 0;
  virtual void dropped(const CoTree& t, Drop why) = 0;
  // t is pushed on the shared queue; queueLength counts it.
  virtual void pushed(const CoTree& t, size_t queueLength) = 0;
  // A solution is taken in; kept is false when maxsubstitutions drops it.
  virtual void solution(const CoTree& t, bool kept) = 0;
  // Asked after each worker's result is taken in (with one worker, also
  // after each tree is taken from the queue): true ends the search.
  virtual bool enough() = 0;
};

}  // namespace zelko
