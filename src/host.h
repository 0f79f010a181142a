// The tool's one window on the host: the command line, input files,
// standard output and standard error. Each host's text conventions live
// behind it: the POSIX build passes bytes through, the Windows build uses
// its C runtime's text mode (CR LF reads as LF, 0x1A ends the input, LF is
// written as CR LF).
#ifndef TAMBRIL_HOST_H_
#define TAMBRIL_HOST_H_

#include <cassert>
#include <cstddef>

#include "byte_io.h"

namespace host {

// A name as the host's own calls take it: bytes on POSIX, UTF-16 on
// Windows.
#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif

// One word of the command line: as the messages show it (UTF-8 on
// Windows) and as the host opens it. A copy names the same file.
struct Arg {
  const char* shown;
  const NativeChar* native;
};

// The words of the command line, the program's name first, as the host's
// entry hands them to the driver.
struct Args {
  int count;
  char* const* shown;
  const NativeChar* const* native;
  Arg operator[](int i) const { return {shown[i], native[i]}; }
};

// An input file, opened for reading in text mode by its native name.
class InputFile final : public ByteSource {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(); }

  [[nodiscard]] bool open(Arg name);
  void close();
  [[nodiscard]] long readSome(char* dst, size_t n) override;

 private:
  int fd_ = -1;
};

class StdOut;
// Readies the standard streams for the run and hands over standard
// output: on POSIX, SIGPIPE's action; on Windows, standard output's text
// mode. The driver calls it first, and once in a process: a second call
// would find the rule the first one set (on POSIX, SIGPIPE ignored) in
// place of the one the tool was started with, so in a build with
// assertions it stops the process.
[[nodiscard]] StdOut setUp();

// Standard output, written as the caller hands it over.
class StdOut final : public ByteSink {
 public:
  StdOut(const StdOut&) = delete;
  StdOut& operator=(const StdOut&) = delete;
  [[nodiscard]] bool writeAll(const char* src, size_t n) override;
  // Closes standard output; false if the host reports that earlier output
  // was lost.
  [[nodiscard]] bool close();

 private:
  friend StdOut setUp();
  explicit StdOut(bool pipeKills) : pipeKills_(pipeKills) { assert(firstOne()); }
  // Whether no StdOut was made before in the process: setUp makes each.
  static bool firstOne() {
    static bool made = false;
    const bool first = !made;
    made = true;
    return first;
  }
  // Whether the tool ends by SIGPIPE when standard output's reader goes,
  // as the filter's convention has it; never on Windows, which has no
  // such signal.
  bool pipeKills_;
};

// Writes to standard error. A message that can't be written has nowhere to
// be reported: it is dropped, and the run goes on as if it had been written.
void writeErr(const char* src, size_t n);

}  // namespace host

// The tool on its command line: the driver's, which the host's entry calls
// (main on POSIX, wmain on Windows).
int tambrilMain(host::Args args);

#endif  // TAMBRIL_HOST_H_
