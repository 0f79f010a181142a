// Windows hosts: the C runtime's text mode does the DOS conventions for us.
// Reading drops the CR of every CR LF pair and stops at a 0x1A byte;
// writing turns every LF into CR LF.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>

#include "host.h"

namespace host {

bool InputFile::open(const char* name) {
  close();
  fd_ = ::_open(name, _O_RDONLY | _O_TEXT);
  return fd_ >= 0;
}

void InputFile::close() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
}

long InputFile::readSome(char* dst, size_t n) {
  if (n > INT_MAX) n = INT_MAX;
  return ::_read(fd_, dst, static_cast<unsigned>(n));
}

StdOut::StdOut() { ::_setmode(1, _O_TEXT); }

static bool writeFd(int fd, const char* src, size_t n) {
  while (n > 0) {
    unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
    int put = ::_write(fd, src, chunk);
    if (put <= 0) return false;
    // In text mode the count is of the bytes taken from src.
    src += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool StdOut::writeAll(const char* src, size_t n) { return writeFd(1, src, n); }

bool StdOut::close() { return ::_close(1) == 0 || errno == EBADF; }

void writeErr(const char* src, size_t n) { writeFd(2, src, n); }

}  // namespace host
