// The tool's one window on the host: input files by name, standard output
// and standard error. Each host's text conventions live behind it: the POSIX
// build passes bytes through, the Windows build uses its C runtime's text
// mode (CR LF reads as LF, 0x1A ends the input, LF is written as CR LF).
#ifndef TAMBRIL_HOST_H_
#define TAMBRIL_HOST_H_

#include <cstddef>

#include "byte_io.h"

namespace host {

// An input file opened by name for reading in text mode. On POSIX the name
// is the bytes given. On Windows it is one of the strings args gave, and
// the file opened is the one its argument names in UTF-16, as Windows gave
// it; any other name opens nothing.
class InputFile final : public ByteSource {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(); }

  bool open(const char* name);
  void close();
  long readSome(char* dst, size_t n) override;

 private:
  int fd_ = -1;
};

// Standard output, written as the caller hands it over.
class StdOut final : public ByteSink {
 public:
  StdOut();
  bool writeAll(const char* src, size_t n) override;
  // Closes standard output; false if the host reports that earlier output
  // was lost.
  bool close();
};

// Writes to standard error. A message that can't be written has nowhere to
// be reported: it is dropped, and the run goes on as if it had been written.
void writeErr(const char* src, size_t n);

}  // namespace host

// The tool on its arguments, the program's name first: the driver's, which
// the host's entry calls (on Windows wmain, with the arguments in UTF-8).
int tambrilMain(int argc, char** argv);

#endif  // TAMBRIL_HOST_H_
