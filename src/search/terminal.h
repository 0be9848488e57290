// The terminal shared by the scheduler and the workers. Every write of a
// search task to standard output, and every question together with the
// reading of its answer, is one exchange under one lock, so no task's
// output can split another's line or land between a question and its
// answer. Callers build the whole text first; nothing else is locked while
// the terminal lock is held.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zelko {

// Writes text to standard output in one write and flushes it.
void TerminalWrite(std::string_view text);

// Writes the question, then reads one line of the answer, with leading and
// trailing white space stripped. At end of input the answer is empty.
std::string TerminalAsk(std::string_view question);

// For tests: where the text goes and where the answer lines come from
// (false at end of input). An empty function restores the default.
using TerminalSink = std::function<void(std::string_view)>;
using LineSource = std::function<bool(std::string& line)>;
void SetTerminal(TerminalSink sink, LineSource source);

}  // namespace zelko
