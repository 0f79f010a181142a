// Measures the aarch64 build with NEON against the aarch64 build of the
// plain C++ path (TAMBRIL_NO_SIMD), both run under qemu user emulation, on
// a col-24 listing (names of 4-20 characters padded to column 24). Emulated
// times say nothing by themselves; only the ratio of the two, the median of
// the per-round ratios, counts. Both outputs must be byte-identical to the
// baseline's, run natively.
//
//   tambril_bench_qemu QEMU SYSROOT NEON_TOOL PLAIN_TOOL BASELINE
//                      [--mb N] [--runs N] [--dir DIR]
//
// Exit status as tambril_bench's: 0 when both outputs are identical to the
// baseline's, whether the target is met or MISSED; 1 when some output
// differs from the baseline's; 2 when the benchmark cannot run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_common.h"

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s QEMU SYSROOT NEON_TOOL PLAIN_TOOL BASELINE [--mb N] [--runs N]"
                 " [--dir DIR]\n",
                 argv[0]);
    return 2;
  }
  const std::string qemu = argv[1], sysroot = argv[2], neon = argv[3], plain = argv[4],
                    baseline = argv[5];
  size_t mb = 16;
  int runs = 7;
  std::string dir = "/dev/shm/tambril-bench-qemu." + std::to_string(getpid());
  for (int i = 6; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mb"))
      mb = std::strtoul(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--runs"))
      runs = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--dir"))
      dir = argv[i + 1];
  }
  if (runs < 1 || mb < 1) {
    std::fprintf(stderr, "--mb and --runs want a positive number\n");
    return 2;
  }
  if (mkdir(dir.c_str(), 0755) != 0) {
    std::fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 2;
  }
  const std::string listing = dir + "/col24.sym", neonOut = dir + "/neon.out",
                    plainOut = dir + "/plain.out", baseOut = dir + "/base.out";
  static std::string files[] = {listing, neonOut, plainOut, baseOut};
  static std::string dirName = dir;
  std::atexit([] {
    for (const std::string& f : files) unlink(f.c_str());
    rmdir(dirName.c_str());
  });

  std::printf("%d rounds under %s; a col-24 listing of %zu MB in %s\n", runs, qemu.c_str(), mb,
              dir.c_str());
  std::fflush(stdout);
  bench::writeDense(listing, mb << 20, {"col 24", 24, 4, 20}, 1);
  bench::runOnce({"baseline", {baseline, listing}, baseOut});
  auto t = bench::runRounds({{"neon", {qemu, "-L", sysroot, neon, listing}, neonOut},
                             {"plain", {qemu, "-L", sysroot, plain, listing}, plainOut}},
                            runs);
  const bool sameNeon = bench::sameFile(neonOut, baseOut);
  const bool samePlain = bench::sameFile(plainOut, baseOut);
  const double ratio = bench::medianRatio(t[0], t[1]);
  const bool met = ratio <= 0.6;

  std::printf("\nmedians of %d rounds, emulated: NEON build %.1f ms, plain C++ build %.1f ms\n",
              runs, bench::median(t[0]) * 1e3, bench::median(t[1]) * 1e3);
  std::printf("  %-46s %8.2f  <= %6.2f  %s\n", "col 24 under qemu: NEON / plain C++", ratio, 0.6,
              met ? "met" : "MISSED");
  std::printf("  %-46s %8s  %s\n", "output identical to the baseline's: NEON",
              sameNeon ? "yes" : "NO", sameNeon ? "met" : "FAILED");
  std::printf("  %-46s %8s  %s\n", "output identical to the baseline's: plain C++",
              samePlain ? "yes" : "NO", samePlain ? "met" : "FAILED");
  return sameNeon && samePlain ? 0 : 1;
}
