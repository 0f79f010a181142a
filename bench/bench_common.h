// What the two benchmark programs share: running a command with its output
// redirected and timing it, medians, comparing outputs, and making the
// listings the tool is measured on.
#pragma once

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
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct Cmd {
  std::string name;
  std::vector<std::string> argv;
  std::string out;  // where standard output goes
};

// Runs cmd with standard input from /dev/null, standard output to cmd.out
// and standard error dropped, and gives its wall time in seconds. A command
// that cannot be run or fails ends the benchmark with status 2.
inline double runOnce(const Cmd& cmd) {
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
  return double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs the commands back to back, rounds times over, and gives each
// command's time in every round (times[command][round]). The order turns
// by one from round to round, so that no command always runs first, after
// the same one, or last.
inline std::vector<std::vector<double>> runRounds(const std::vector<Cmd>& cmds, int rounds) {
  std::vector<std::vector<double>> times(cmds.size());
  for (const Cmd& c : cmds) runOnce(c);  // warm the page cache and the binaries
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < cmds.size(); ++k) {
      size_t i = (k + size_t(r)) % cmds.size();
      times[i].push_back(runOnce(cmds[i]));
    }
  }
  return times;
}

// The median over the rounds of a's time divided by b's in the same round.
inline double medianRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
  return median(r);
}

inline long long fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

inline bool sameFile(const std::string& a, const std::string& b) {
  FILE* fa = std::fopen(a.c_str(), "rb");
  FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa && fb;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (same) {
    size_t na = std::fread(ba.data(), 1, ba.size(), fa);
    size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) same = false;
    if (na == 0) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

// A symbol name: "_" and then letters, digits and "_", len characters in
// all.
inline std::string randomName(std::mt19937& rng, size_t len) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz0123456789_";
  std::string name = "_";
  name += char('a' + rng() % 26);
  while (name.size() < len) name += kChars[rng() % (sizeof kChars - 1)];
  return name;
}

// The layout of a symbol list in which every line is a symbol line: names
// of minLen to maxLen characters, either in a field column characters wide,
// then a space, the address, gap spaces and a mark: dasm's "(R )" or blank
// (four spaces) on one line in three, or the given mark on every line
// (" hhhh   (R )", " hhhh       "); or, with column 0, followed by one
// space and the address and nothing else ("_abc f830").
struct DenseShape {
  const char* name;
  int column;
  size_t minLen, maxLen;
  int gap = 3;
  const char* mark = nullptr;
};

// The dense shapes the benchmark measures, in the order of its report.
// wide is the layout dasm writes once a name is longer than 41 characters:
// the name field 47 characters wide, so that the address begins at column
// 48 (counted from 0), then 14 spaces and the mark, 71 bytes a line. Its
// lines are longer than the 64-byte blocks the tool's reader classes.
// long pads the names to column 120, so that every line runs past its
// piece's 127th character and the piece the tool reads is a cut one, with
// its line's next piece; comment follows each address with a comment, a
// word that begins with ";"; segment with a segment's name, a word that
// begins with "s" as dasm's mark "str" does, which the tool reads byte by
// byte.
inline constexpr DenseShape kDenseShapes[] = {
    {"col 24", 24, 4, 20},                        // names of 4-20 characters in a field of 24
    {"col 36", 36, 5, 30},                        // 5-30 in a field of 36
    {"col 48", 48, 8, 40},                        // 8-40 in a field of 48
    {"tight", 0, 4, 12},                          // 4-12, one space, the address, nothing after
    {"wide", 47, 8, 40, 14, "(R )"},              // 8-40 in a field of 47, every line marked
    {"long", 120, 8, 40, 14, "(R )"},             // 8-40 in a field of 120: 144-byte lines
    {"comment", 24, 4, 20, 3, "; from rom.asm"},  // col 24 with a comment after each address
    {"segment", 24, 4, 20, 3, "seg code"},        // col 24 with a word that begins with "s"
};
inline constexpr size_t kDenseCount = sizeof kDenseShapes / sizeof kDenseShapes[0];

// The seed of each listing: the dense shape at index s, and the sparse one.
inline unsigned denseSeed(size_t s) { return 1 + unsigned(s); }
inline constexpr unsigned kSparseSeed = 2;

inline FILE* openForWriting(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
  static char buf[1 << 20];
  std::setvbuf(f, buf, _IOFBF, sizeof buf);
  return f;
}

inline void writeDense(const std::string& path, size_t bytes, const DenseShape& shape,
                       unsigned seed) {
  std::mt19937 rng(seed);
  FILE* f = openForWriting(path);
  for (size_t n = 0; n < bytes;) {
    std::string name = randomName(rng, shape.minLen + rng() % (shape.maxLen - shape.minLen + 1));
    unsigned addr = rng() & 0xffff;
    if (shape.column > 0) {
      const char* mark = shape.mark ? shape.mark : rng() % 3 ? "(R )" : "    ";
      n += size_t(std::fprintf(f, "%-*s %04x%*s%s\n", shape.column, name.c_str(), addr, shape.gap,
                               "", mark));
    } else {
      n += size_t(std::fprintf(f, "%s %04x\n", name.c_str(), addr));
    }
  }
  std::fclose(f);
}

// An assembly listing in which one line in twenty is a symbol line. Of the
// others, two in three are code whose operand names a symbol ("jsr _putc",
// "ldx #_table+12"), an underscore inside the line but not at its start;
// the rest are code with plain operands.
inline void writeSparse(const std::string& path, size_t bytes, unsigned seed) {
  static const char* kOps[] = {"ldaa", "staa", "jsr", "bne", "ldx", "inx", "rts", "std"};
  static const char* kCalls[] = {"jsr\t", "jmp\t", "ldx\t#", "ldd\t", "staa\t", "bsr\t"};
  std::mt19937 rng(seed);
  FILE* f = openForWriting(path);
  for (size_t n = 0, line = 1; n < bytes; ++line) {
    unsigned addr = rng() & 0xffff;
    if (line % 20 == 0) {
      n += size_t(
          std::fprintf(f, "%-24s %04x   (R )\n", randomName(rng, 4 + rng() % 17).c_str(), addr));
      continue;
    }
    switch (rng() % 3) {
      case 0:
        n += size_t(std::fprintf(f, "%6zu  %04x  %02x %02x %02x\t\t%s\t%s+%u\t; step %u\n", line,
                                 addr, unsigned(rng() & 0xff), unsigned(rng() & 0xff),
                                 unsigned(rng() & 0xff), kOps[rng() % 8],
                                 randomName(rng, 4 + rng() % 13).c_str() + 1, unsigned(rng() % 64),
                                 unsigned(rng() % 1000)));
        break;
      case 1:
        n += size_t(std::fprintf(f, "%6zu  %04x  bd %02x %02x\t\t%s%s\n", line, addr,
                                 unsigned(rng() & 0xff), unsigned(rng() & 0xff), kCalls[rng() % 6],
                                 randomName(rng, 4 + rng() % 17).c_str()));
        break;
      default:
        n += size_t(std::fprintf(f, "%6zu  %04x  ce %02x %02x\t\t%s%s+%u\t; %s\n", line, addr,
                                 unsigned(rng() & 0xff), unsigned(rng() & 0xff), kCalls[rng() % 6],
                                 randomName(rng, 4 + rng() % 13).c_str(), unsigned(rng() % 64),
                                 randomName(rng, 5).c_str() + 1));
        break;
    }
  }
  std::fclose(f);
}

}  // namespace bench
