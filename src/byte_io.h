// Byte streams the reader and the writer work over. The tool's own files
// and standard output implement them in the host seam; tests and the fuzz
// target implement them in memory; neither is deleted through these.
#ifndef TAMBRIL_BYTE_IO_H_
#define TAMBRIL_BYTE_IO_H_

#include <cstddef>

class ByteSource {
 public:
  // Reads up to n bytes into dst. Returns the count read, 0 at the end of
  // the input, or -1 on a read error.
  [[nodiscard]] virtual long readSome(char* dst, size_t n) = 0;

 protected:
  ~ByteSource() = default;
};

class ByteSink {
 public:
  // Writes all n bytes; returns false if any of them could not be written.
  [[nodiscard]] virtual bool writeAll(const char* src, size_t n) = 0;

 protected:
  ~ByteSink() = default;
};

#endif  // TAMBRIL_BYTE_IO_H_
