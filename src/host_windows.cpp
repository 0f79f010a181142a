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
#include <cstdlib>

#include "host.h"

namespace host {

namespace {

int argCount;
wchar_t** wideArgs;
char** utf8Args;

// The arguments wmain gets, in UTF-16, as UTF-8 strings for the messages,
// with argv[argc] null; null if there is no memory for them. InputFile
// opens an operand by its string from here.
char** args(int argc, wchar_t** wargv) {
  utf8Args = static_cast<char**>(std::calloc(static_cast<size_t>(argc) + 1, sizeof(char*)));
  if (!utf8Args) return nullptr;
  for (int i = 0; i < argc; ++i) {
    // The length counts the NUL, which the conversion also writes.
    int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
    if (!(utf8Args[i] = static_cast<char*>(std::malloc(static_cast<size_t>(n))))) return nullptr;
    WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, utf8Args[i], n, nullptr, nullptr);
  }
  argCount = argc;
  wideArgs = wargv;
  return utf8Args;
}

}  // namespace

bool InputFile::open(const char* name) {
  close();
  for (int i = 0; i < argCount; ++i) {
    if (utf8Args[i] == name) fd_ = ::_wopen(wideArgs[i], _O_RDONLY | _O_TEXT);
  }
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

// Windows gives wmain the arguments as it holds them, in UTF-16, whatever
// the ANSI code page can spell; the files open by them.
extern "C" int wmain(int argc, wchar_t** wargv) {
  char** argv = host::args(argc, wargv);
  if (!argv) {
    host::writeErr("Out of memory\n", 14);
    return 1;
  }
  return tambrilMain(argc, argv);
}
