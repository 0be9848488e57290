// The terminal shared by the scheduler and the workers. Every write of a
// search task to standard output, and every question together with the
// reading of its answer, is one exchange under one lock, so no task's
// output can split another's line or land between a question and its
// answer. Callers build the whole text first; nothing else is locked while
// the terminal lock is held.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace zelko {

// Writes text to standard output in one write and flushes it.
void TerminalWrite(std::string_view text);

// The answers a question takes. From a file or a pipe every answer is
// taken as it reads (scripts rely on that: anything else goes on); typed at
// a terminal, one that the question does not take gets a hint on standard
// error and the question again, so that a slip such as "no" cannot set off a
// search without end.
enum class Answers {
  Any,
  YesNo,        // y, n, either in upper case, or an empty line
  YesNoNumber,  // those, or a decimal number within 64 bits
};

// Writes the question, then reads one line of the answer, with leading and
// trailing white space stripped. At end of input the answer is empty. When
// `ends` holds for the answer, the terminal ends (TerminalEnd) before any
// other task may write.
using AnswerEnds = std::function<bool(const std::string& answer)>;
std::string TerminalAsk(std::string_view question, Answers takes = Answers::Any,
                        const AnswerEnds& ends = nullptr);

// Whether what is written is seen as it comes: standard output is a
// terminal. A test's sink does not count, so tests run the search as it runs
// into a file or a pipe.
bool TerminalIsLive();

// Once a search is over, standard output belongs to the task that started
// it (the driver), whichever task ended it: other tasks' writes are dropped
// and their questions are neither written nor read (the answer is empty).
// Takes no lock, so a task blocked in a write cannot hold the end up.
void TerminalEnd();
// Every task may write again; called by the task that starts a search.
void TerminalOpen();

// The status line of a long search on standard error (see Progress).
// Whether there is one: standard error is a terminal and no test has taken
// the terminal.
bool TerminalHasStatusLine();
// Shows `line` as the status line, cut to the terminal's width, unless the
// terminal is busy (a question waits for its answer), something was written
// or answered within `quiet`, standard output's terminal is left in the
// middle of a line, or the search is over.
void TerminalShowStatus(const std::string& line, std::chrono::milliseconds quiet);
// Erases the status line if it is shown. Waits for the terminal only a
// moment: a task blocked in a write holds it, and then no line is shown.
void TerminalEraseStatus();
// One line for the person at the terminal, on standard error, after
// standard output (the status line erased first).
void TerminalNote(std::string_view line);

// Where the text goes and where the answer lines come from (false at end
// of input), for tests and for a rank that passes its workers' text on;
// whether those lines count as typed at a terminal; and where questions
// go, if not with the text. An empty function restores the default.
using TerminalSink = std::function<void(std::string_view)>;
using LineSource = std::function<bool(std::string& line)>;
void SetTerminal(TerminalSink sink, LineSource source, bool typed = false,
                 TerminalSink questions = nullptr);

}  // namespace zelko
