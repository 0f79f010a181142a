// The straightforward way to do the tool's job, for the benchmark to measure
// against: a 128-byte fgets buffer, sscanf "%s %x" and printf per entry.
#include <cstdio>

int main(int argc, char** argv) {
  char buf[128];
  char sym[64];
  unsigned addr = 0;
  unsigned totSyms = 0;
  for (int i = 1; i < argc; ++i) {
    FILE* inFp = std::fopen(argv[i], "r");
    if (!inFp) {
      std::fprintf(stderr, "Couldn't open file %s\n", argv[i]);
      continue;
    }
    while (std::fgets(buf, sizeof buf, inFp)) {
      if (buf[0] != '_') continue;
      if (std::sscanf(buf, "%63s %x", sym, &addr) != 2) continue;
      std::printf("\tORG\t$%04x\n%s\n", addr & 0xffff, sym);
      ++totSyms;
    }
    std::fclose(inFp);
  }
  std::fprintf(stderr, "Total number of global symbols: %u\n", totSyms);
  return 0;
}
