// The I/O that the tool can't avoid on a listing, with no work between:
// reads the listing in 128 KiB reads, as the tool does, and writes as many
// bytes as the tool's output has, in 64 KiB writes, keeping pace with the
// reading.
//
//   tambril_io_floor LISTING OUTPUT_BYTES > out
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LISTING OUTPUT_BYTES\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 2;
  off_t inBytes = lseek(fd, 0, SEEK_END);
  lseek(fd, 0, SEEK_SET);
  const double outPerIn = inBytes > 0 ? std::strtod(argv[2], nullptr) / double(inBytes) : 0;
  static char in[128 * 1024], out[64 * 1024];
  std::memset(out, 'x', sizeof out);
  double owed = 0;
  for (ssize_t got; (got = read(fd, in, sizeof in)) > 0;) {
    for (owed += double(got) * outPerIn; owed >= sizeof out; owed -= sizeof out) {
      if (write(1, out, sizeof out) != ssize_t(sizeof out)) return 1;
    }
  }
  if (owed >= 1 && write(1, out, size_t(owed)) != ssize_t(owed)) return 1;
  close(fd);
  return 0;
}
