// Windows hosts: the C runtime's text mode does the DOS conventions for us.
// Reading drops the CR of every CR LF pair and stops at a 0x1A byte;
// writing turns every LF into CR LF.
//
// Windows holds file names and the command line in UTF-16. The tool takes
// its arguments through wmain and opens each operand with _wopen on the
// UTF-16 it came in, so that no name passes through the ANSI code page,
// which can't spell most of them and turns a name it can't spell into
// another (Ω into O, 日本 into ??), nor through any other conversion. Only
// the messages see a name in UTF-8; a lone surrogate, which a Windows name
// may hold but UTF-8 can't, shows there as U+FFFD.
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "host.h"

namespace host {

namespace {

// Windows bounds a command line at 32,767 UTF-16 units with its terminator
// (a UNICODE_STRING's length is 16 bits, in bytes), and the C runtime
// makes every argument of it, expanding no wildcard and adding nothing: a
// word takes at least one unit and a separator or its end, so the words,
// each with a terminator, hold at most kMaxUnits units, and there are at
// most kMaxUnits of them. In UTF-8 a unit takes at most three bytes (a
// surrogate pair four for its two, a lone surrogate U+FFFD's three), and
// a terminator one.
constexpr int kMaxUnits = 32767;

// The arguments wmain gets, with each word also in UTF-8 for the
// messages.
Args args(int argc, wchar_t** wargv) {
  static char utf8Bytes[3 * kMaxUnits + 1];  // the last byte, never written, ends any string
  static char* utf8Args[kMaxUnits + 1];      // with argv[argc] null
  // Within the bound argc always is, and the conversions always fit; the
  // storage's own ends are kept all the same, so that nothing could be
  // written past them.
  argc = argc < kMaxUnits ? argc : kMaxUnits;
  char* at = utf8Bytes;
  for (int i = 0; i < argc; ++i) {
    const int room = static_cast<int>(utf8Bytes + sizeof utf8Bytes - 1 - at);
    utf8Args[i] = at;
    // The count includes the NUL, which the conversion also writes.
    at += WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, at, room, nullptr, nullptr);
  }
  utf8Args[argc] = nullptr;
  return {argc, utf8Args, wargv};
}

}  // namespace

StdOut setUp() {
  ::_setmode(1, _O_TEXT);
  return StdOut(false);
}

bool InputFile::open(Arg name) {
  close();
  fd_ = ::_wopen(name.native, _O_RDONLY | _O_TEXT);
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

// Windows gives wmain the arguments as it holds them, in UTF-16, whatever
// the ANSI code page can spell; the files open by them.
extern "C" int wmain(int argc, wchar_t** wargv) { return tambrilMain(host::args(argc, wargv)); }
