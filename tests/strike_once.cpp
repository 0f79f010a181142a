// Preloaded into a program (LD_PRELOAD), makes one chosen call go wrong
// once, as a signal or a slow device makes it go in real life, where the
// kernel can't be made to do it on cue. TAMBRIL_STRIKE names the call as
// "call fd nth how": the nth call of open, read, write or close on
// descriptor fd (for open, the nth open of any name, and fd is left out of
// the count), and how it goes wrong:
//   eintr          the call fails with EINTR, having done nothing; a close
//                  frees the descriptor first, as Linux's close does
//   one            a read or write moves one byte at most
//   eintr-nothing  a write fails with EINTR, and every later write on fd
//                  takes nothing (returns 0)
// Every call struck is noted, one line each, in the file TAMBRIL_STRIKE_LOG
// names, so that a test knows that its fault was played.
//
// The library defines open and open64, each under its own name, so that it
// strikes whichever the program calls; with large-file support the
// headers would give open the name open64.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Strike {
  bool read = false;  // TAMBRIL_STRIKE has been read
  char call[8] = "";
  int fd = -1;
  long nth = 0;
  char how[16] = "";
  long seen = 0;  // calls of that kind so far
  bool struck = false;
} strike;

template <class Fn>
Fn real(Fn& fn, const char* name) {
  if (!fn) fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
  return fn;
}

int (*realOpen)(const char*, int, ...);
ssize_t (*realRead)(int, void*, size_t);
ssize_t (*realWrite)(int, const void*, size_t);
int (*realClose)(int);

void note(const char* call) {
  const char* path = std::getenv("TAMBRIL_STRIKE_LOG");
  if (!path) return;
  int fd = real(realOpen, "open")(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[64];
  int n =
      std::snprintf(line, sizeof line, "%s %d %ld %s\n", call, strike.fd, strike.nth, strike.how);
  if (n > 0) real(realWrite, "write")(fd, line, static_cast<size_t>(n));
  real(realClose, "close")(fd);
}

// Whether this call is the one to strike.
bool hits(const char* call, int fd) {
  if (!strike.read) {
    strike.read = true;
    if (const char* setting = std::getenv("TAMBRIL_STRIKE"))
      std::sscanf(setting, "%7s %d %ld %15s", strike.call, &strike.fd, &strike.nth, strike.how);
  }
  if (strike.struck || std::strcmp(strike.call, call) != 0) return false;
  if (std::strcmp(call, "open") != 0 && fd != strike.fd) return false;
  if (++strike.seen != strike.nth) return false;
  strike.struck = true;
  note(call);
  return true;
}

bool how(const char* h) { return std::strcmp(strike.how, h) == 0; }

int openOnce(const char* path, int flags, va_list ap) {
  mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
  if (hits("open", -1)) {
    errno = EINTR;
    return -1;
  }
  return real(realOpen, "open")(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  int fd = openOnce(path, flags, ap);
  va_end(ap);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  int fd = openOnce(path, flags, ap);
  va_end(ap);
  return fd;
}

ssize_t read(int fd, void* dst, size_t n) {
  if (hits("read", fd)) {
    if (how("one")) return real(realRead, "read")(fd, dst, n < 1 ? n : 1);
    errno = EINTR;
    return -1;
  }
  return real(realRead, "read")(fd, dst, n);
}

ssize_t write(int fd, const void* src, size_t n) {
  if (strike.struck && how("eintr-nothing") && fd == strike.fd) return 0;
  if (hits("write", fd)) {
    if (how("one")) return real(realWrite, "write")(fd, src, n < 1 ? n : 1);
    errno = EINTR;
    return -1;
  }
  return real(realWrite, "write")(fd, src, n);
}

int close(int fd) {
  if (hits("close", fd)) {
    real(realClose, "close")(fd);
    errno = EINTR;
    return -1;
  }
  return real(realClose, "close")(fd);
}

}  // extern "C"
