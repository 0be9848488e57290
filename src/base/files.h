// Files as both programs read and write them: a program read whole, and
// an output made beside its target so that it can be moved into place once
// complete.
#pragma once

#include <cstddef>
#include <string>

namespace zelko {

// The whole file, byte for byte. A directory, a file that cannot be opened,
// one longer than kMaxProgram and a read that fails part way (an I/O error,
// /proc/self/mem) are all fatal: a failed read must never pass for a short
// or empty program.
std::string readProgram(const std::string& filename);

// A program takes about twenty times its text in memory once compiled, so
// past this it could not be run; a device without end (/dev/zero) stops
// here too instead of filling the memory.
inline constexpr size_t kMaxProgram = size_t{1} << 30;

// Whether both names reach the same file, however they are spelled (./, a
// link, another path).
bool sameFile(const std::string& a, const std::string& b);

// Where an output named on the command line goes. A regular file, or a
// name not taken yet, is written beside and moved into place once complete
// (Replace); a device or a FIFO is written directly (Direct), since moving a
// file over it would replace the device or starve the FIFO's reader.
// Symbolic links are followed to the name they end at, so a link stays a
// link. Anything else (a directory, a socket, a loop of links) is Refused,
// with the reason in `why`.
struct OutputTarget {
  enum Kind { Replace, Direct, Refused } kind = Refused;
  std::string path;  // where to write (Replace: what to move over)
  std::string why;
};
OutputTarget ResolveOutput(const std::string& name);

// A new empty file beside `target`, its name in `temp`, with the mode a new
// file gets under the umask (mkstemp alone would make it private). Returns
// its descriptor, or -1 with errno set.
int createBeside(const std::string& target, std::string& temp);

}  // namespace zelko
