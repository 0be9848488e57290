// Identifiers, cells and the symbol tables. Symbols and variables share one
// Id space fed by the single counter genid, so an Id never names two things.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelko {

using Id = int64_t;
using Cell = int64_t;

// Last Id handed out; the first NewId() returns 2. Ids 0 and 1 are never
// handed out (0 is the fixed root constant of every co-tree). Alone on its
// cache line: each worker that takes a block of Ids writes it, and the
// flags that lay beside it (read at every candidate test) were fetched anew
// after each take, a few percent of perm_8's time at 8 workers.
struct alignas(64) IdCounter : std::atomic<Id> {
  using std::atomic<Id>::atomic;
  using std::atomic<Id>::operator=;
};
inline IdCounter genid{1};

// A worker of a search with several workers takes its Ids from genid in
// blocks: one shared atomic per variable cost a fifth of all the work at
// eight workers. Each block lies above every Id handed out before it, and a
// worker takes a new one whenever a tree reaches it whose Ids are not all
// below its next Id (IdsAbove), so every comparison of Ids a step makes
// (the younger variable is bound to the older one) comes out as it would
// with one Id at a time. Off, genid hands out one Id at a time, so a run
// with one worker takes exactly the Ids it always did.
struct IdBlock {
  Id next = 0;
  Id end = 0;  // next == end: the block is used up
  bool on = false;
};
inline constexpr Id kIdBlockSize = 4096;
inline thread_local constinit IdBlock tIdBlock;

// Processes that share one Id space (a search spread over several) take
// their blocks from a source instead of genid: it returns the first of n
// fresh Ids, all above `above`. Set before any search thread starts;
// blocks are then always on.
using IdBlockSource = Id (*)(Id above, Id n);
inline IdBlockSource gIdBlockSource = nullptr;

inline void RefillIds(Id above = 0) {
  IdBlock& b = tIdBlock;
  b.next = gIdBlockSource ? gIdBlockSource(above, kIdBlockSize)
                          : genid.fetch_add(kIdBlockSize, std::memory_order_relaxed) + 1;
  b.end = b.next + kIdBlockSize;
}

// Switches blocks on or off for the calling thread; a new block is taken
// at the next Id.
inline void UseIdBlocks(bool on) { tIdBlock = IdBlock{0, 0, on || gIdBlockSource != nullptr}; }

inline Id NewId() {
  IdBlock& b = tIdBlock;
  if (!b.on) return genid.fetch_add(1, std::memory_order_relaxed) + 1;
  if (b.next == b.end) RefillIds();
  return b.next++;
}

// The shortcuts that leave out work whose Ids the output depends on, each
// named where it takes the Ids of the work it skips (SkipIds). Each can be
// switched off, and then does that work instead, with the same Ids and the
// same output: the tests and the search fuzz target compare all on against
// all off.
enum class IdSkip : uint8_t {
  FrozenCopy,       // Subsumes: the frozen copy of the specific term
  ClashingHead,     // a candidate whose argument symbols clash with its goal: head copy, test
  SubsumingHead,    // a head that subsumes its goal, asked first (IsInstance): head copy, test
  SubsumptionCopy,  // a head that unifies with its goal: the goal's copy to test subsumption
  IndexedClash,     // the clause index passes over candidates that clash with the goal
  DistinctVarGoal,  // a goal of distinct variables: its candidates' tests, told by their heads
  RenamedGoal,      // a copied goal that renames its source's: its candidates' tests again
  HeadCopy,         // SubstitutionsList: the head copy that TermSubstitutions copies again
  UnsolvableChild,  // a child that cannot be solved: its whole copy (cotree/expand.cpp)
  // The guardedness check's (guard/guard.cpp), switched with its own
  // option (GuardOptions::shortcuts) where they can be.
  GuardScan,         // the match tests of projections passed over
  GuardWalked,       // the walk below an acyclic goal met before
  GuardClauseIndex,  // clauses the index passes over
  GuardDangling,     // the trail's copy, for its variables the goal does not hold
  Count
};
const char* IdSkipName(IdSkip s);

// The switches, a bit per IdSkip, set: off. Read from the environment
// (ZELKO_SHORTCUTS_OFF: "all", or names separated by commas) before main,
// otherwise all on; SetShortcutsOff changes it, before any thread starts.
// An environment variable, not an option: every program (zelko, zelko-view,
// zelko-mpi's ranks, the fuzz targets) sees it without an entry in each
// option table, and no user needs it.
extern uint32_t gShortcutsOff;  // in id.cpp, with what reads the environment
inline bool ShortcutOn(IdSkip s) { return !(gShortcutsOff >> static_cast<int>(s) & 1); }
inline constexpr uint32_t kAllShortcuts = (uint32_t{1} << static_cast<int>(IdSkip::Count)) - 1;
void SetShortcutsOff(uint32_t mask);
// The mask a ZELKO_SHORTCUTS_OFF value names; false when it names
// something unknown.
bool ParseShortcutsOff(const char* text, uint32_t& mask);

// Advances the Ids as if n had been handed out, for the work the shortcut
// why skips.
inline void SkipIds([[maybe_unused]] IdSkip why, Id n) {
  IdBlock& b = tIdBlock;
  if (!b.on) {
    genid.fetch_add(n, std::memory_order_relaxed);
  } else if (n < b.end - b.next) {
    b.next += n;
  } else {
    b.next = b.end;  // the next block lies above all of them
  }
}

// The highest Id the calling thread may have handed out so far: a bound on
// every Id in the trees it made.
inline Id IdMark() {
  const IdBlock& b = tIdBlock;
  return b.on ? b.next - 1 : genid.load(std::memory_order_relaxed);
}

// Makes the calling thread's next Ids, and with them IdMark(), lie above
// mark: the mark of a tree it is about to work on.
inline void IdsAbove(Id mark) {
  IdBlock& b = tIdBlock;
  if (b.on && b.next <= mark) RefillIds(mark);
}

// While it lives, the calling thread is the only one that takes Ids (a
// search with one worker runs its steps on the thread that started it): it
// counts them in a block without end instead of one atomic add each, which
// was a tenth of the tree copy, and puts the count back into genid when it
// ends. The Ids are the same, one after the other. A thread that already
// takes blocks keeps them.
class SoleIdTaker {
 public:
  SoleIdTaker() : active(!tIdBlock.on && gIdBlockSource == nullptr) {
    if (active) tIdBlock = IdBlock{genid.load(std::memory_order_relaxed) + 1, kNoEnd, true};
  }
  ~SoleIdTaker() {
    if (!active) return;
    genid.store(tIdBlock.next - 1, std::memory_order_relaxed);
    tIdBlock = IdBlock{};
  }
  SoleIdTaker(const SoleIdTaker&) = delete;
  SoleIdTaker& operator=(const SoleIdTaker&) = delete;

 private:
  static constexpr Id kNoEnd = Id{1} << 62;  // above every Id a cell can hold
  const bool active;
};

// Where the calling thread's Ids stand, to be put back by RewindIds once
// everything made since is dropped: Ids are never handed out twice, as no
// term that holds them is left. Only a thread that takes its Ids alone
// (blocks, or a sole taker) can; for the others, and across a new block,
// it does nothing.
struct IdPlace {
  Id next = 0;
  Id end = -1;
};
inline IdPlace IdsHere() {
  const IdBlock& b = tIdBlock;
  return b.on ? IdPlace{b.next, b.end} : IdPlace{};
}
inline bool RewindIds(IdPlace p) {
  IdBlock& b = tIdBlock;
  if (!b.on || b.end != p.end || b.next < p.next) return false;
  b.next = p.next;
  return true;
}

// Puts the counter back to mark (an IdMark() taken earlier, before any
// search) once every term made since is dropped, for work done again from
// the same Ids. Nothing is done, and false returned, on a thread that takes
// its Ids in a block: the counter is not where its Ids come from.
inline bool RewindCounter(Id mark) {
  if (tIdBlock.on) return false;
  genid.store(mark, std::memory_order_relaxed);
  return true;
}

// The counter: the last Id handed out to anyone, blocks counted whole.
inline Id CounterNow() { return genid.load(std::memory_order_relaxed); }

// Sets the counter before any term of a run is made from it: at the start
// of a run, or where another process's stood (zelko-mpi's other ranks take
// up the query's Ids from rank 0's count, the guardedness check they skip
// having taken the Ids before).
inline void SetCounter(Id at) { genid.store(at, std::memory_order_relaxed); }

[[noreturn]] void IdRuleBroken(IdSkip why, Id skipped, Id taken);

// The checking build's proof of the Id rule where a shortcut skips work:
// work does what the shortcut why skipped (its copies, into a scratch
// region), which must take exactly the n Ids the shortcut took, or the run
// stops; they are put back after, so the output is that of a build without
// the check. Where they cannot be put back (no block of the thread's own:
// the compile, the start tree; or a new block came in) the check is not
// made. Without ZELKO_CHECK_IDS, nothing.
template <class Work>
inline void CheckSkip([[maybe_unused]] IdSkip why, [[maybe_unused]] Id n,
                      [[maybe_unused]] Work&& work) {
#ifdef ZELKO_CHECK_IDS
  const IdPlace from = IdsHere();
  if (from.end < 0) return;
  work();
  const IdPlace to = IdsHere();
  if (to.end != from.end) return;
  // A block used up may have cut a skip inside the work short.
  if (to.next < to.end && to.next - from.next != n) IdRuleBroken(why, n, to.next - from.next);
  RewindIds(from);
#endif
}

constexpr Cell kIdMask = 0x7ffffffffffffffe;
// Bit 63 is no part of the Id. On a symbol it marks a subterm that holds no
// variable node at all, bound or not, so that nothing can ever change it:
// walks that only look for variables may skip it.
constexpr Cell kGroundBit = static_cast<Cell>(uint64_t{1} << 63);

constexpr Cell MakeCell(Id id, int kind) {
  return static_cast<Cell>(static_cast<uint64_t>(id) << 1) | kind;
}
// Bits 0 and 63 cleared, so a read-back Id lies in 0 .. 2^62-1; a negative
// (frozen) Id reads back as Id + 2^62.
constexpr Id CellId(Cell c) { return (c & kIdMask) >> 1; }
constexpr int CellKind(Cell c) { return static_cast<int>(c & 1); }

struct ptermKey {
  std::string name;
  int64_t arrity;
  bool operator==(const ptermKey&) const = default;
};

struct ptermKeyHash {
  size_t operator()(const ptermKey& k) const {
    return std::hash<std::string>()(k.name) * 31 + std::hash<int64_t>()(k.arrity);
  }
};

struct Term;

using PnameMap = std::unordered_map<ptermKey, Id, ptermKeyHash>;
using PidMap = std::unordered_map<Id, std::string>;
using VnameMap = std::unordered_map<std::string, Term*>;
using PidCountMap = std::unordered_map<Id, int64_t>;

// Symbol Id -> printed name, for everything the user sees. Written by the
// driver before the search, read-only during it.
inline PidMap gpidmap;

// The arity is dropped: symbols that share a name print alike.
PidMap MakePidMap(const PnameMap& names);

// Sorts in ascending signed order.
struct IdSlice {
  std::vector<Id> ids;
  size_t Len() const { return ids.size(); }
  bool Less(size_t i, size_t j) const { return ids[i] < ids[j]; }
  void Swap(size_t i, size_t j) { std::swap(ids[i], ids[j]); }
  void Sort();
};

// First byte taken as the code point of the same value: an upper-case letter
// (A-Z, or U+00C0..U+00DE without U+00D7) starts a variable name.
bool isVariableName(const std::string& s);

}  // namespace zelko
