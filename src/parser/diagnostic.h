// Messages for standard error about a program text or a query: where a
// parse stopped, what it found and what would have done, and the places
// that parse but rarely mean what a Prolog user meant. Every line starts
// "where:line:column:" (editors jump there), and quoted input is shown
// escaped and cut short, so a line stays short and holds no control bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "parser/parser.h"

namespace zelko {

// Input as a message quotes it: control bytes and bytes that are not UTF-8
// escaped (\xNN), cut to max characters and "...".
std::string Shown(std::string_view s, size_t max = 24);

// "where:line:column: " of a byte offset in text.
std::string Location(std::string_view where, std::string_view text, size_t offset);

// The first line names the error and what the parse found and expected;
// then the source line with a caret under the column, and a one-line hint
// where the text looks like a construct of Prolog that this language lacks;
// a caller that knows better why the text is wrong gives its own `hint`.
std::string DescribeSyntaxError(std::string_view where, std::string_view text, const SyntaxError& e,
                                std::string_view hint = {});

// One warning line per note.
std::string DescribeNotes(std::string_view where, std::string_view text,
                          std::span<const ParseNote> notes);

}  // namespace zelko
