// Windows hosts: the C runtime's text mode does the DOS conventions for us.
// Reading drops the CR of every CR LF pair and stops at a 0x1A byte;
// writing turns every LF into CR LF.
//
// Windows holds file names and the command line in UTF-16. The tool takes
// them through wmain and the wide file functions, so that no name passes
// through the ANSI code page, which can't spell most of them and turns a
// name it can't spell into another (Ω into O, 日本 into ??). The tool itself
// sees UTF-8, which is also how its messages show a name. A lone surrogate,
// which is no character but may stand in a Windows name, gets the three
// bytes UTF-8 would give its value, so that every name goes back to the
// UTF-16 it came from.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "host.h"

namespace host {

namespace {

// A Windows name is at most 32767 UTF-16 units long.
wchar_t wideName[32768];

bool isHighSurrogate(uint32_t u) { return u >= 0xd800 && u < 0xdc00; }
bool isLowSurrogate(uint32_t u) { return u >= 0xdc00 && u < 0xe000; }

// Writes the UTF-8 of s to dst, without a NUL, and returns its length in
// bytes; with dst null, only the length.
size_t toUtf8(const wchar_t* s, char* dst) {
  size_t n = 0;
  auto put = [&](uint32_t b) {
    if (dst) dst[n] = static_cast<char>(b);
    ++n;
  };
  for (; *s; ++s) {
    uint32_t c = static_cast<uint16_t>(*s);
    if (isHighSurrogate(c) && isLowSurrogate(static_cast<uint16_t>(s[1]))) {
      ++s;
      c = 0x10000 + ((c - 0xd800) << 10) + (static_cast<uint16_t>(*s) - 0xdc00);
    }
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xc0 | c >> 6);
      put(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      put(0xe0 | c >> 12);
      put(0x80 | (c >> 6 & 0x3f));
      put(0x80 | (c & 0x3f));
    } else {
      put(0xf0 | c >> 18);
      put(0x80 | (c >> 12 & 0x3f));
      put(0x80 | (c >> 6 & 0x3f));
      put(0x80 | (c & 0x3f));
    }
  }
  return n;
}

// The UTF-16 of the UTF-8 name into dst, which holds cap units, NUL
// included; false for bytes that are no UTF-8, or a name longer than dst.
bool toWide(const char* name, wchar_t* dst, size_t cap) {
  auto s = reinterpret_cast<const unsigned char*>(name);
  size_t n = 0;
  while (*s) {
    uint32_t c = *s++;
    int more = 0;
    uint32_t least = 0;  // the smallest value of that length: no overlong forms
    if (c >= 0xc2 && c < 0xe0) {
      more = 1;
      c &= 0x1f;
      least = 0x80;
    } else if (c >= 0xe0 && c < 0xf0) {
      more = 2;
      c &= 0x0f;
      least = 0x800;
    } else if (c >= 0xf0 && c < 0xf5) {
      more = 3;
      c &= 0x07;
      least = 0x10000;
    } else if (c >= 0x80) {
      return false;
    }
    for (; more > 0; --more, ++s) {
      if ((*s & 0xc0) != 0x80) return false;  // also the NUL of a cut sequence
      c = c << 6 | (*s & 0x3f);
    }
    if (c < least || c > 0x10ffff) return false;
    size_t units = c < 0x10000 ? 1 : 2;
    if (n + units >= cap) return false;
    if (units == 1) {
      dst[n++] = static_cast<wchar_t>(c);
    } else {
      dst[n++] = static_cast<wchar_t>(0xd800 + ((c - 0x10000) >> 10));
      dst[n++] = static_cast<wchar_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
    }
  }
  dst[n] = 0;
  return true;
}

}  // namespace

char** utf8Args(int argc, wchar_t** wargv) {
  size_t bytes = 0;
  for (int i = 0; i < argc; ++i) bytes += toUtf8(wargv[i], nullptr) + 1;
  size_t table = (static_cast<size_t>(argc) + 1) * sizeof(char*);
  auto argv = static_cast<char**>(std::malloc(table + bytes));
  if (!argv) return nullptr;
  char* p = reinterpret_cast<char*>(argv) + table;
  for (int i = 0; i < argc; ++i) {
    argv[i] = p;
    p += toUtf8(wargv[i], p);
    *p++ = '\0';
  }
  argv[argc] = nullptr;
  return argv;
}

bool InputFile::open(const char* name) {
  close();
  if (!toWide(name, wideName, sizeof wideName / sizeof *wideName)) return false;
  fd_ = ::_wopen(wideName, _O_RDONLY | _O_TEXT);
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
