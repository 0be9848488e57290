// Copying terms apart, applying substitutions on the way, and collecting
// variables. Every walk keeps the recursive order exactly (depth first, left
// to right), since the Ids of fresh variables come from it.
#pragma once

#include <vector>

#include "term/scratch.h"
#include "term/termmap.h"

namespace zelko {

// The copy of t under tmap: a variable in tmap is replaced by its entry
// (shared, not copied); every other variable by a fresh one, recorded in
// tmap. Bindings in force are followed; the copy has no links of its own.
Term* Copy_(TermScratch& s, Term* t, TermMap& tmap, Region& r);
Term* Copy(TermScratch& s, Term* t, Region& r);

// A copy of several terms under one renaming (a co-tree and its query),
// kept in the sources' own variables instead of a map: while it lives, each
// unbound source variable met holds its copy in its link word, tagged in
// the low bits (terms are 8-aligned), so a repeated variable costs no
// lookup. The copies take exactly the Ids of Copy_ with one map over the
// same terms in the same order. A marked variable must be read by nothing
// but this copy, so only the variables of a tree the thread holds alone may
// be met, never a template's; release() (at the latest the destructor, or
// ReleaseLinkedCopy on a fatal path that prints a source) restores them.
// It works in s's storage, and is s's live copy while it lives.
class LinkedCopy {
 public:
  explicit LinkedCopy(TermScratch& s);
  ~LinkedCopy();
  LinkedCopy(const LinkedCopy&) = delete;
  LinkedCopy& operator=(const LinkedCopy&) = delete;

  // var, an unbound source variable, copies to `to`, shared, not copied.
  void preset(Term* var, Term* to);
  Term* copy(Term* t, Region& r);
  // The same, telling whether the copy is a renaming of t (isVariant) and
  // how many distinct unbound variables it holds (countVars, while the
  // copy's variables stay unbound).
  struct Renaming {
    bool same = false;
    size_t vars = 0;
  };
  Term* copyHead(Term* t, Region& r, Renaming& out);
  void release();
  // The source variables holding a mark: the presets and every one met.
  size_t marks() const { return marked.size(); }

 private:
  template <bool Track>
  Term* run(Term* t, Region& r);
  bool presetsInjective();
  size_t countHeadVars();

  std::vector<Term*> marked;     // every variable holding a mark
  std::vector<Term*> presetTo;   // the presets' values that are variables
  std::vector<Term*> met;        // variables met in the head being copied
  std::vector<Term*> presetVars;  // countHeadVars' scratch
  bool renaming = true;          // so far in the head being copied
  int injective = -1;            // presetsInjective() once known
  TermScratch& scratch;
  LinkedCopy* outer;
  friend void ReleaseLinkedCopy(TermScratch& s);
};

// Releases s's live LinkedCopies, if any.
void ReleaseLinkedCopy(TermScratch& s);

// tmap[Id] = node for every unbound variable, in order of first occurrence.
void CollectVids_(Term* t, TermMap& tmap);
// Counts every symbol occurrence; bound variables count nothing.
void CollectPids_(Term* t, PidCountMap& counts);

}  // namespace zelko
