/*
 * Reads a program into memory within a size limit, tells whether two names reach one file, and
 * prepares outputs. ResolveOutput sorts an output name into written directly, refused or replaced;
 * for the last it follows the links first, because a rename over a link would replace the link and
 * not its target. createBeside then makes the temporary next to that resolved path, so the later
 * move stays within one directory.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/util.h"

namespace zelko {

std::string readProgram(const std::string& filename) {
  int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  // Opening a directory read-only succeeds, so it has to be turned away here.
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    logFatal("cant find/open file " + filename);
  }
  std::string text;
  // The size is only a hint: a pipe reports none and a file may grow, so the loop reads until end
  // of file.
  if (S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= kMaxProgram)
    text.reserve(static_cast<size_t>(st.st_size));
  char block[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      if (text.size() + static_cast<size_t>(n) > kMaxProgram) {
        ::close(fd);
        logFatal("program file " + filename + " is longer than 1 GiB, more than zelko can hold");
      }
      text.append(block, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      logFatal("cant find/open file " + filename);
    }
  }
  ::close(fd);
  return text;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // stat follows links, so a link equals its target; if either name is missing the answer is
  // false.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

OutputTarget ResolveOutput(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) {
    // Opened by its name, links and all: /dev/stdout ends at a name such
    // as pipe:[123] that no path reaches.
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode))
      return {OutputTarget::Direct, name, ""};
    if (S_ISDIR(st.st_mode)) return {OutputTarget::Refused, name, std::strerror(EISDIR)};
    if (!S_ISREG(st.st_mode))
      return {OutputTarget::Refused, name, "not a regular file, a device or a FIFO"};
  }
  // A regular file or none: the name the links end at, to move a file over.
  std::string path = name;
  // As many links as the system follows in a path.
  for (int links = 0; links <= 40; links++) {
    if (::lstat(path.c_str(), &st) != 0) {
      // A new name, or a link whose target doesn't exist yet: the file is created at the end of
      // the chain.
      if (errno == ENOENT) return {OutputTarget::Replace, path, ""};
      return {OutputTarget::Refused, path, std::strerror(errno)};
    }
    if (S_ISREG(st.st_mode)) return {OutputTarget::Replace, path, ""};
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode))
      return {OutputTarget::Direct, path, ""};
    if (S_ISDIR(st.st_mode)) return {OutputTarget::Refused, path, std::strerror(EISDIR)};
    if (!S_ISLNK(st.st_mode))
      return {OutputTarget::Refused, path, "not a regular file, a device or a FIFO"};
    // One spare byte shows truncation: a 10-byte link gets 11 bytes, and a result filling all 11
    // means it grew meanwhile.
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size())
      return {OutputTarget::Refused, path,
              std::strerror(n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG)};
    link.resize(static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    // A relative link counts from its own directory: out/a pointing to b becomes out/b.
    path = link.front() == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  return {OutputTarget::Refused, name, std::strerror(ELOOP)};
}

int createBeside(const std::string& target, std::string& temp) {
  temp = target + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return -1;
  // mkstemp creates the file as 0600; this gives it the mode of an ordinary new file, 0644 under
  // umask 022. umask reports the mask only by replacing it, hence the second call.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return fd;
}

}  // namespace zelko
