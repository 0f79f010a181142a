// Measures the tool on the shapes of listing it meets, side by side in one
// run, against what it cannot beat: io_floor (the reads and writes the tool
// can't avoid for that shape's input and output), cat copying the listing,
// wc -l counting its lines; and against the plain fgets/sscanf/printf
// reading of the job (baseline.cpp). Times on a shared machine do not hold,
// so every figure is a ratio: in every round the commands run back to back,
// and the median over the rounds of the per-round ratio is what counts.
//
// The shapes, output to DIR (a tmpfs, /dev/shm by default):
//   col 24   dense, names of 4-20 characters padded to column 24
//   col 36   dense, names of 5-30 characters padded to column 36
//   col 48   dense, names of 8-40 characters padded to column 48
//   tight    dense, names of 4-12 characters, one space, the address, nothing after
//   wide     dense, names of 8-40 characters in a field of 47, the address at
//            column 48, 14 spaces and "(R )": lines of 71 bytes, longer than
//            the 64-byte blocks the tool's reader classes
//   long     dense, names of 8-40 characters padded to column 120, then 14
//            spaces and "(R )": lines of 144 bytes, each cut after its 127th
//   comment  col 24 with a comment after every address ("; from rom.asm")
//   segment  col 24 with a segment's name after every address ("seg code"),
//            a word that may be one of dasm's marks by its first byte
//   sparse   an assembly listing with one symbol line in 20, the others code,
//            most of whose operands name symbols ("jsr _putc")
// and start-up on an empty file, and the peak resident size for the whole
// col-24 listing against a tenth of it.
//
//   tambril_bench TOOL BASELINE PEAK_RSS IO_FLOOR
//                 [--mb N] [--sparse-mb N] [--runs N] [--dir DIR]
//
// The report gives every target beside its figure, met or MISSED. A speed
// target says how fast the tool is on this machine, not whether it works,
// so a missed one does not fail the run. Exit status: 0 when every output
// is byte-identical to the baseline's, whatever the targets; 1 when some
// output differs from the baseline's; 2 when the benchmark itself cannot
// run (usage, a command that fails).
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"

using bench::Cmd;

namespace {

std::string gDir;

// Removes what the benchmark wrote, also when it ends early.
void cleanUp() {
  if (gDir.empty()) return;
  if (DIR* d = opendir(gDir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
        unlink((gDir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(gDir.c_str());
}

struct ShapeResult {
  std::string name;
  double inMb = 0, outMb = 0;
  double toolMs = 0, floorMs = 0, catMs = 0, baseMs = 0, wcMs = -1;
  double toolFloor = 0, toolCat = 0, baseTool = 0, toolWc = -1;
  bool same = false;
};

struct Target {
  std::string what;
  double value;
  bool atMost;
  double target;
  bool met() const { return atMost ? value <= target : value >= target; }
};

// The speed target of each shape: the dense ones against the floor, the
// sparse one against wc -l, which also only reads and looks for newlines.
struct ShapeTarget {
  const char* ratio;  // the table's column the target is on
  double atMost;
};
// The dense shapes come first, in the order of bench::kDenseShapes, and the
// sparse one last.
constexpr int kSparse = int(bench::kDenseCount);
const ShapeTarget kShapeTargets[] = {
    {"tool/floor", 1.35}, {"tool/floor", 1.35}, {"tool/floor", 1.35},
    {"tool/floor", 1.6},  {"tool/floor", 1.35}, {"tool/floor", 1.35},
    {"tool/floor", 1.35}, {"tool/floor", 1.35}, {"tool/wc", 1.2},
};
static_assert(sizeof kShapeTargets / sizeof kShapeTargets[0] == bench::kDenseCount + 1);

double shapeFigure(const ShapeResult& r, int s) { return s == kSparse ? r.toolWc : r.toolFloor; }

double msOf(const std::vector<double>& t) { return bench::median(t) * 1e3; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s TOOL BASELINE PEAK_RSS IO_FLOOR [--mb N] [--sparse-mb N] [--runs N]"
                 " [--dir DIR]\n",
                 argv[0]);
    return 2;
  }
  const std::string tool = argv[1], baseline = argv[2], trampoline = argv[3], ioFloor = argv[4];
  size_t mb = 60, sparseMb = 95;
  int runs = 11;
  std::string dir = "/dev/shm/tambril-bench." + std::to_string(getpid());
  for (int i = 5; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mb"))
      mb = std::strtoul(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--sparse-mb"))
      sparseMb = std::strtoul(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--runs"))
      runs = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--dir"))
      dir = argv[i + 1];
  }
  if (runs < 1 || mb < 1 || sparseMb < 1) {
    std::fprintf(stderr, "--mb, --sparse-mb and --runs want a positive number\n");
    return 2;
  }
  if (mkdir(dir.c_str(), 0755) != 0) {
    std::fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 2;
  }
  gDir = dir;
  std::atexit(cleanUp);
  auto path = [&](const std::string& n) { return dir + "/" + n; };

  std::printf("%d rounds; dense listings of %zu MB, sparse %zu MB, in %s\n", runs, mb, sparseMb,
              dir.c_str());
  std::fflush(stdout);

  // Peak sizes, each command started through the small static helper.
  const std::string rss = path("rss");
  auto peakKb = [&](std::vector<std::string> args, const std::string& outPath) {
    args.insert(args.begin(), {trampoline, rss});
    // Which shared pages a run finds already mapped varies by 100 KiB or
    // so from run to run, whatever the input; the least of several runs is
    // what the process itself needed.
    long least = 0;
    for (int r = 0; r < 7; ++r) {
      bench::runOnce({"peak", args, outPath});
      long kb = 0;
      if (FILE* f = std::fopen(rss.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &kb) != 1) kb = 0;
        std::fclose(f);
      }
      least = r == 0 ? kb : std::min(least, kb);
    }
    return least;
  };
  long toolKb = 0, tenthKb = 0, smallKb = 0, catKb = 0;

  std::vector<ShapeResult> results;
  for (int s = 0; s <= kSparse; ++s) {
    const bool sparse = s == kSparse;
    ShapeResult res;
    res.name = sparse ? "sparse" : bench::kDenseShapes[s].name;
    const std::string listing = path(sparse ? "sparse.lst" : "dense.sym");
    if (sparse)
      bench::writeSparse(listing, sparseMb << 20, bench::kSparseSeed);
    else
      bench::writeDense(listing, mb << 20, bench::kDenseShapes[s], bench::denseSeed(size_t(s)));
    const std::string toolOut = path("tool.out"), baseOut = path("base.out");
    // The floor writes as much as the tool does for this listing.
    bench::runOnce({"tool", {tool, listing}, toolOut});
    const long long outBytes = bench::fileSize(toolOut);
    std::vector<Cmd> cmds = {
        {"tool", {tool, listing}, toolOut},
        {"floor", {ioFloor, listing, std::to_string(outBytes)}, path("floor.out")},
        {"cat", {"cat", listing}, path("cat.out")},
        {"baseline", {baseline, listing}, baseOut},
    };
    if (sparse) cmds.push_back({"wc", {"wc", "-l", listing}, path("wc.out")});
    auto t = bench::runRounds(cmds, runs);
    res.inMb = double(bench::fileSize(listing)) / (1 << 20);
    res.outMb = double(outBytes) / (1 << 20);
    res.toolMs = msOf(t[0]);
    res.floorMs = msOf(t[1]);
    res.catMs = msOf(t[2]);
    res.baseMs = msOf(t[3]);
    res.toolFloor = bench::medianRatio(t[0], t[1]);
    res.toolCat = bench::medianRatio(t[0], t[2]);
    res.baseTool = bench::medianRatio(t[3], t[0]);
    if (sparse) {
      res.wcMs = msOf(t[4]);
      res.toolWc = bench::medianRatio(t[0], t[4]);
    }
    res.same = bench::sameFile(toolOut, baseOut);

    if (s == 0) {
      // Streaming: the whole listing, a tenth of it (the same lines) and
      // 1 KB of it should need the same pages, but for those of the fixed
      // buffers that a small input leaves untouched.
      const std::string tenth = path("tenth.sym"), small = path("small.sym");
      bench::writeDense(tenth, (mb << 20) / 10, bench::kDenseShapes[0], bench::denseSeed(0));
      bench::writeDense(small, 1024, bench::kDenseShapes[0], bench::denseSeed(0));
      toolKb = peakKb({tool, listing}, toolOut);
      tenthKb = peakKb({tool, tenth}, toolOut);
      smallKb = peakKb({tool, small}, toolOut);
      catKb = peakKb({"cat", listing}, path("cat.out"));
      unlink(tenth.c_str());
      unlink(small.c_str());
    }
    for (const Cmd& c : cmds) unlink(c.out.c_str());
    unlink(listing.c_str());
    results.push_back(res);
    std::printf("  %s done\n", res.name.c_str());
    std::fflush(stdout);
  }

  const std::string empty = path("empty.sym");
  std::fclose(std::fopen(empty.c_str(), "w"));
  const int startRuns = runs * 40;
  auto st = bench::runRounds({{"tool", {tool, empty}, path("tool-empty.out")},
                              {"cat", {"cat", empty}, path("cat-empty.out")}},
                             startRuns);

  std::printf(
      "\nmedians of %d rounds; times in ms; each ratio is the median of the per-round ratios\n\n",
      runs);
  std::printf("%-7s %6s %6s %8s %8s %8s %8s %8s %10s %8s %9s %7s %9s  %s\n", "shape", "in MB",
              "out MB", "tool", "floor", "cat", "baseline", "wc -l", "tool/floor", "tool/cat",
              "base/tool", "tool/wc", "identical", "target");
  for (size_t s = 0; s < results.size(); ++s) {
    const ShapeResult& r = results[s];
    char wc[16] = "-", toolWc[16] = "-";
    if (r.wcMs >= 0) {
      std::snprintf(wc, sizeof wc, "%.1f", r.wcMs);
      std::snprintf(toolWc, sizeof toolWc, "%.2f", r.toolWc);
    }
    const ShapeTarget& t = kShapeTargets[s];
    std::printf(
        "%-7s %6.1f %6.1f %8.1f %8.1f %8.1f %8.1f %8s %10.2f %8.2f %9.2f %7s %9s  %s <= %.2f %s\n",
        r.name.c_str(), r.inMb, r.outMb, r.toolMs, r.floorMs, r.catMs, r.baseMs, wc, r.toolFloor,
        r.toolCat, r.baseTool, toolWc, r.same ? "yes" : "NO", t.ratio, t.atMost,
        shapeFigure(r, int(s)) <= t.atMost ? "met" : "MISSED");
  }
  std::printf("start-up on an empty file (%d rounds): tool %.3f ms, cat %.3f ms\n", startRuns,
              msOf(st[0]), msOf(st[1]));
  std::printf(
      "peak resident, col 24: tool %ld KiB (a tenth of the input: %ld KiB, 1 KB: %ld KiB),"
      " cat %ld KiB\n\n",
      toolKb, tenthKb, smallKb, catKb);

  std::vector<Target> targets;
  for (size_t s = 0; s < results.size(); ++s)
    targets.push_back({results[s].name + ": " + kShapeTargets[s].ratio,
                       shapeFigure(results[s], int(s)), true, kShapeTargets[s].atMost});
  targets.insert(
      targets.end(),
      {
          {"col 24: baseline / tool", results[0].baseTool, false, 8.0},
          {"start-up on an empty file: tool / cat", bench::medianRatio(st[0], st[1]), true, 1.2},
          // Run-to-run noise in the peak is about 100 KiB.
          {"peak KiB, col 24: whole input minus a tenth", double(toolKb - tenthKb), true, 128},
      });
  int missed = 0;
  std::printf("targets (a missed one is reported, and does not fail the run)\n");
  for (const Target& t : targets) {
    if (!t.met()) ++missed;
    std::printf("  %-46s %8.2f  %s %6.2f  %s\n", t.what.c_str(), t.value,
                t.atMost ? "<=" : ">=", t.target, t.met() ? "met" : "MISSED");
  }
  bool allSame = true;
  for (const ShapeResult& r : results) allSame = allSame && r.same;
  std::printf("  %-46s %8s  %s\n", "output identical to the baseline's, every shape",
              allSame ? "yes" : "NO", allSame ? "met" : "FAILED");
  std::printf("%d of %zu speed and memory targets met\n", int(targets.size()) - missed,
              targets.size());
  return allSame ? 0 : 1;
}
