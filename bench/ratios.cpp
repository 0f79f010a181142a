// Measures the tool against what it cannot beat (cat copying the listing,
// wc -l counting its lines, grep picking its symbol lines) and against the
// plain fgets/sscanf/printf reading of the job, side by side in one run.
// Times are medians of alternating runs, given as ratios, since absolute
// times on a shared machine do not hold.
//
//   tambril_bench TOOL BASELINE PEAK_RSS IO_FLOOR [--mb N] [--runs N] [--dir DIR]
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Cmd {
  std::string name;
  std::vector<std::string> argv;
  std::string out;  // where standard output goes
};

struct Sample {
  double secs;
};

Sample runOnce(const Cmd& cmd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, cmd.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : cmd.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", args[0]);
    std::exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed with status %d\n", cmd.name.c_str(), status);
    std::exit(2);
  }
  return {double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) * 1e-9};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs the commands in turn, runs times over, and gives each one's median
// time.
std::map<std::string, Sample> measure(const std::vector<Cmd>& cmds, int runs) {
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, Sample> result;
  for (const Cmd& c : cmds) runOnce(c);  // warm the page cache and the binaries
  for (int r = 0; r < runs; ++r) {
    for (const Cmd& c : cmds) {
      times[c.name].push_back(runOnce(c).secs);
    }
  }
  for (auto& [name, t] : times) result[name].secs = median(t);
  return result;
}

std::string randomName(std::mt19937& rng) {
  std::string name = "_";
  size_t len = 3 + rng() % 14;
  for (size_t i = 0; i < len; ++i) name += char('a' + rng() % 26);
  return name;
}

// A symbol list as an assembler writes it: every line a symbol line.
void writeDense(const std::string& path, size_t bytes) {
  std::mt19937 rng(1);
  FILE* f = std::fopen(path.c_str(), "w");
  for (size_t n = 0; n < bytes;) {
    n += std::fprintf(f, "%-24s %04x   %s\n", randomName(rng).c_str(), unsigned(rng() & 0xffff),
                      rng() % 3 ? "(R )" : "    ");
  }
  std::fclose(f);
}

// An assembly listing in which one line in twenty is a symbol line.
void writeSparse(const std::string& path, size_t bytes) {
  static const char* kOps[] = {"ldaa", "staa", "jsr", "bne", "ldx", "inx", "rts", "std"};
  std::mt19937 rng(2);
  FILE* f = std::fopen(path.c_str(), "w");
  for (size_t n = 0, line = 1; n < bytes; ++line) {
    if (line % 20 == 0) {
      n +=
          std::fprintf(f, "%-24s %04x   (R )\n", randomName(rng).c_str(), unsigned(rng() & 0xffff));
    } else {
      n += std::fprintf(f, "%6zu  %04x  %02x %02x %02x\t\t%s\t%s+%u\t; step %u\n", line,
                        unsigned(rng() & 0xffff), unsigned(rng() & 0xff), unsigned(rng() & 0xff),
                        unsigned(rng() & 0xff), kOps[rng() % 8], randomName(rng).c_str() + 1,
                        unsigned(rng() % 64), unsigned(rng() % 1000));
    }
  }
  std::fclose(f);
}

bool sameFile(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), std::streamsize(ba.size()));
    fb.read(bb.data(), std::streamsize(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (std::memcmp(ba.data(), bb.data(), size_t(fa.gcount())) != 0) return false;
    if (fa.gcount() == 0) return true;
  }
}

int missed = 0;

void report(const char* what, double value, const char* op, double target) {
  bool ok = op[0] == '<' ? value <= target : value >= target;
  if (!ok) ++missed;
  std::printf("  %-52s %7.2f  (target %s %.2f)  %s\n", what, value, op, target,
              ok ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s TOOL BASELINE PEAK_RSS IO_FLOOR [--mb N] [--runs N] [--dir DIR]\n",
                 argv[0]);
    return 2;
  }
  std::string tool = argv[1], baseline = argv[2], trampoline = argv[3], ioFloor = argv[4];
  size_t mb = 100;
  int runs = 7;
  std::string dir = "/dev/shm/tambril-bench." + std::to_string(getpid());
  for (int i = 5; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mb"))
      mb = std::strtoul(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--runs"))
      runs = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--dir"))
      dir = argv[i + 1];
  }
  mkdir(dir.c_str(), 0755);
  const std::string dense = dir + "/dense.sym", sparse = dir + "/sparse.lst";
  const std::string small = dir + "/small.sym", empty = dir + "/empty.sym";
  const std::string tenth = dir + "/tenth.sym";
  std::printf("making listings of %zu MB in %s\n", mb, dir.c_str());
  writeDense(dense, mb << 20);
  writeSparse(sparse, mb << 20);
  writeDense(small, 1024);
  writeDense(tenth, (mb << 20) / 10);
  std::fclose(std::fopen(empty.c_str(), "w"));

  auto out = [&](const char* n) { return dir + "/" + n + ".out"; };
  // What the tool can't avoid on the dense listing, for comparison: reading
  // it, and writing as much as its entries come to.
  const std::string entries = dir + "/entries.txt";
  runOnce({"tool", {tool, dense}, entries});
  struct stat entriesStat;
  const std::string entryBytes = std::to_string(
      stat(entries.c_str(), &entriesStat) == 0 ? static_cast<long long>(entriesStat.st_size) : 0);
  std::vector<Cmd> denseCmds = {
      {"tool", {tool, dense}, out("tool-dense")},
      {"baseline", {baseline, dense}, out("base-dense")},
      {"cat", {"cat", dense}, out("cat")},
      {"grep", {"grep", "^_", dense}, out("grep")},
      {"io", {ioFloor, dense, entryBytes}, out("io")},
  };
  std::vector<Cmd> sparseCmds = {
      {"tool", {tool, sparse}, out("tool-sparse")},
      {"baseline", {baseline, sparse}, out("base-sparse")},
      {"wc", {"wc", "-l", sparse}, out("wc")},
  };
  std::vector<Cmd> startCmds = {
      {"tool", {tool, empty}, out("tool-empty")},
      {"cat", {"cat", empty}, out("cat-empty")},
  };
  // Peak sizes, each command started through the small static helper.
  const std::string rss = out("rss");
  auto peakKb = [&](std::vector<std::string> argv, const std::string& outPath) {
    argv.insert(argv.begin(), {trampoline, rss});
    // Which shared pages a run finds already mapped varies by 100 KiB or
    // so from run to run, whatever the input; the least of several runs is
    // what the process itself needed.
    long least = 0;
    for (int r = 0; r < 7; ++r) {
      runOnce({"peak", argv, outPath});
      long kb = 0;
      if (FILE* f = std::fopen(rss.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &kb) != 1) kb = 0;
        std::fclose(f);
      }
      least = r == 0 ? kb : std::min(least, kb);
    }
    return least;
  };

  auto d = measure(denseCmds, runs);
  auto s = measure(sparseCmds, runs);
  auto st = measure(startCmds, runs * 40);
  long toolKb = peakKb({tool, dense}, out("tool-dense"));
  long catKb = peakKb({"cat", dense}, out("cat"));
  long smallKb = peakKb({tool, small}, out("tool-small"));
  long tenthKb = peakKb({tool, tenth}, out("tool-tenth"));
  bool sameDense = sameFile(out("tool-dense"), out("base-dense"));
  bool sameSparse = sameFile(out("tool-sparse"), out("base-sparse"));

  std::printf("\nmedians of %d alternating runs (start-up: %d)\n", runs, runs * 40);
  std::printf("  dense:  tool %.1f ms, cat %.1f ms, grep %.1f ms, baseline %.1f ms\n",
              d["tool"].secs * 1e3, d["cat"].secs * 1e3, d["grep"].secs * 1e3,
              d["baseline"].secs * 1e3);
  std::printf("  dense, reading it and writing as much as its entries alone: %.1f ms\n",
              d["io"].secs * 1e3);
  std::printf("  sparse: tool %.1f ms, wc -l %.1f ms, baseline %.1f ms\n", s["tool"].secs * 1e3,
              s["wc"].secs * 1e3, s["baseline"].secs * 1e3);
  std::printf("  start:  tool %.3f ms, cat %.3f ms\n", st["tool"].secs * 1e3, st["cat"].secs * 1e3);
  std::printf(
      "  peak resident: tool %ld KiB (a tenth of the input: %ld KiB, 1 KB: %ld KiB),"
      " cat %ld KiB\n\n",
      toolKb, tenthKb, smallKb, catKb);

  report("dense: tool time / cat time", d["tool"].secs / d["cat"].secs, "<=", 1.0);
  std::printf("  %-52s %7.2f  (no target: the I/O the tool can't avoid)\n",
              "dense: that I/O alone / cat time", d["io"].secs / d["cat"].secs);
  report("dense: baseline time / tool time", d["baseline"].secs / d["tool"].secs, ">=", 6.0);
  report("dense: grep time / tool time", d["grep"].secs / d["tool"].secs, ">=", 1.0);
  report("sparse: tool time / wc -l time", s["tool"].secs / s["wc"].secs, "<=", 2.0);
  report("sparse: baseline time / tool time", s["baseline"].secs / s["tool"].secs, ">=", 4.0);
  report("start-up: tool / cat on an empty file", st["tool"].secs / st["cat"].secs, "<=", 1.2);
  report("memory: tool peak / cat peak, dense", double(toolKb) / double(catKb), "<=", 2.0);
  // Streaming: ten times the input, the same peak. A 1 KB input leaves most
  // pages of the fixed buffers (192 KiB) and of the code that refills and
  // flushes them untouched, so its peak is lower by about that much.
  report("memory: KiB more for the whole input than for a tenth", double(toolKb - tenthKb),
         "<=", 128.0);
  report("memory: KiB more for the whole input than for 1 KB", double(toolKb - smallKb),
         "<=", 512.0);
  std::printf("  output identical to the baseline's: dense %s, sparse %s\n",
              sameDense ? "yes" : "NO", sameSparse ? "yes" : "NO");

  for (const char* f : {"tool-dense", "base-dense", "cat", "grep", "tool-sparse", "base-sparse",
                        "wc", "io", "tool-empty", "cat-empty", "tool-small", "tool-tenth", "rss"})
    unlink(out(f).c_str());
  for (const std::string& f : {dense, sparse, small, empty, tenth, entries}) unlink(f.c_str());
  rmdir(dir.c_str());
  return sameDense && sameSparse && missed == 0 ? 0 : 1;
}
