// POSIX hosts: files are byte streams, with no text translation.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host.h"

namespace host {

bool InputFile::open(Arg name) {
  close();
  do {
    fd_ = ::open(name.native, O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

void InputFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

long InputFile::readSome(char* dst, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, dst, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
  }
}

// A reader of standard error that went away must not end the run, so the
// tool ignores SIGPIPE and a message that can't be written is dropped.
// Standard output keeps the filter's convention: the tool ends by SIGPIPE
// when its reader goes, unless whoever started it ignored the signal.
StdOut setUp() { return StdOut(std::signal(SIGPIPE, SIG_IGN) == SIG_DFL); }

// A write that takes nothing without an error would take nothing the next
// time too: that is a failure, like an error other than EINTR. With
// pipeKills, a reader that has gone ends the tool by SIGPIPE.
static bool writeFd(int fd, const char* src, size_t n, bool pipeKills) {
  while (n > 0) {
    ssize_t put = ::write(fd, src, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EPIPE && pipeKills) {
      std::signal(SIGPIPE, SIG_DFL);
      std::raise(SIGPIPE);  // returns only where SIGPIPE is blocked
    }
    if (put <= 0) return false;
    src += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool StdOut::writeAll(const char* src, size_t n) { return writeFd(1, src, n, pipeKills_); }

bool StdOut::close() {
  // A file system may report a lost write only when the file is closed,
  // and a close interrupted by a signal may not have written what it held.
  // EBADF means there was no standard output; any write to it already
  // failed on its own.
  return ::close(1) == 0 || errno == EBADF;
}

void writeErr(const char* src, size_t n) { writeFd(2, src, n, false); }

}  // namespace host
