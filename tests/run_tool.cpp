#include "run_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tambril-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

namespace {

// Gives back the permissions a test may have taken from folders in dir.
void allowRemoval(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_symlink(ec) && e.is_directory(ec)) allowRemoval(e.path());
  }
}

}  // namespace

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (std::filesystem::remove_all(path_, ec) == static_cast<std::uintmax_t>(-1) || ec) {
    allowRemoval(path_);
    std::filesystem::remove_all(path_, ec);
  }
}

std::string ScratchDir::write(const std::string& name, const std::string& text) const {
  std::string path = path_ + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
  return path;
}

namespace {

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#elif defined(__s390x__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_S390X;
#elif defined(__i386__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_I386;
#else
constexpr uint32_t kAuditArch = 0;  // no filter is made here
#endif

using Filter = std::vector<sock_filter>;

// A call the filter answers in place of the kernel: ret is its SECCOMP_RET_
// action.
struct Answer {
  uint32_t nr;
  uint32_t ret;
};

// Answers each of the calls on descriptor 1 as given, without making it;
// lets every other call through. Descriptors are ints: the low half of the
// 64-bit argument.
Filter stdoutFilter(std::initializer_list<Answer> answers) {
  const uint32_t fdLow =
      offsetof(seccomp_data, args[0]) + (std::endian::native == std::endian::big ? 4 : 0);
  // Two instructions for each answer, then the one that allows the call.
  const auto toAllow = [&](std::size_t from) {
    return static_cast<uint8_t>(5 + 2 * answers.size() - from - 1);
  };
  Filter filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 0, toAllow(1)),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, fdLow),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, toAllow(3)),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const Answer& a : answers) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, a.nr, 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, a.ret));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return filter;
}

// Safe after a fork.
bool installFilter(Filter& filter) {
  sock_fprog prog = {static_cast<unsigned short>(filter.size()), filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

}  // namespace

bool canFilterSystemCalls() {
  static const bool can = [] {
    if (kAuditArch == 0) return false;
    // An emulator answers the filter's installation with an error.
    Filter filter = stdoutFilter({{SYS_getpid, SECCOMP_RET_ALLOW}});
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) _exit(installFilter(filter) ? 0 : 1);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
  }();
  return can;
}

#ifndef TAMBRIL_STRIKE_LIB
#define TAMBRIL_STRIKE_LIB ""
#endif

bool canStrikeOnce() { return *TAMBRIL_STRIKE_LIB != '\0'; }

namespace {

// The program's environment: the test's, and for a strike the preloaded
// library and what it reads. The sanitizers' runtime wants to come first
// among the libraries; after the preloaded one it works as well.
std::vector<std::string> environment(const ToolOptions& opts, const std::string& strikeLog) {
  std::vector<std::string> env;
  std::string asan;  // the value of ASAN_OPTIONS
  for (char** e = environ; *e; ++e) {
    std::string var = *e;
    if (var.rfind("ASAN_OPTIONS=", 0) == 0) {
      asan = var.substr(13);
    } else if (opts.strike.empty() ||
               (var.rfind("LD_PRELOAD=", 0) != 0 && var.rfind("TAMBRIL_STRIKE", 0) != 0)) {
      env.push_back(var);
    }
  }
  if (!opts.strike.empty()) {
    env.push_back("LD_PRELOAD=" TAMBRIL_STRIKE_LIB);
    env.push_back("TAMBRIL_STRIKE=" + opts.strike);
    env.push_back("TAMBRIL_STRIKE_LOG=" + strikeLog);
    asan += asan.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
  }
  if (!asan.empty()) env.push_back("ASAN_OPTIONS=" + asan);
  return env;
}

}  // namespace

int openFifoForWriting(const std::string& path, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Without a reader a non-blocking open fails with ENXIO at once.
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      if (fcntl(fd, F_SETFL, 0) == 0) return fd;
      close(fd);
      return -1;
    }
    if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

ToolResult runTool(const std::vector<std::string>& argv, const ToolOptions& opts) {
  ScratchDir io;
  std::string outPath = opts.stdoutPath.empty() ? io.path() + "/out" : opts.stdoutPath;
  std::string errPath = io.path() + "/err";

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::string strikeLog = io.path() + "/struck";
  std::vector<std::string> envVars = environment(opts, strikeLog);
  std::vector<char*> env;
  for (const std::string& e : envVars) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  using Fault = ToolOptions::StdoutFault;
  // A write that takes nothing comes with a close of descriptor 1 that
  // reports success but leaves it open: a file the program opens after
  // that close would get descriptor 1, and its writes would take nothing
  // too (a coverage build's data files, written at exit, whose writer
  // tries again for ever).
  Filter filter =
      opts.stdoutFault == Fault::kWriteTakesNothing
          ? stdoutFilter({{SYS_write, SECCOMP_RET_ERRNO | 0}, {SYS_close, SECCOMP_RET_ERRNO | 0}})
          : stdoutFilter({{SYS_close, SECCOMP_RET_ERRNO | EIO}});

  pid_t test = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only calls that are safe after a fork until the exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test) _exit(126);
    const int kWrite = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    int in = opts.closeStdin ? -1 : open(opts.stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
    int out = opts.stdoutFd >= 0 ? opts.stdoutFd
              : opts.closeStdout ? -1
                                 : open(outPath.c_str(), kWrite, 0644);
    int err = opts.stderrFd >= 0 ? opts.stderrFd : open(errPath.c_str(), kWrite, 0644);
    if ((in < 0 && !opts.closeStdin) || (out < 0 && !opts.closeStdout) || err < 0) _exit(126);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) dup2(out, 1);
    dup2(err, 2);
    if (opts.closeStdin) close(0);
    if (opts.closeStdout) close(1);
    // Nothing the test has open reaches the program, where the host can
    // close it all at once.
    close_range(3, ~0u, 0);
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) _exit(126);
    if (opts.stackLimitKb != 0) {
      struct rlimit lim;
      lim.rlim_cur = lim.rlim_max = opts.stackLimitKb * 1024;
      if (setrlimit(RLIMIT_STACK, &lim) != 0) _exit(126);
    }
    struct rlimit size = {static_cast<rlim_t>(opts.outputLimit),
                          static_cast<rlim_t>(opts.outputLimit)};
    struct rlimit none = {0, 0};
    struct rlimit files = {static_cast<rlim_t>(opts.maxOpenFiles),
                           static_cast<rlim_t>(opts.maxOpenFiles)};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0 || setrlimit(RLIMIT_CORE, &none) != 0 ||
        (opts.maxOpenFiles > 0 && setrlimit(RLIMIT_NOFILE, &files) != 0))
      _exit(126);
    // Started as a shell starts it, whatever the test did with these.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    // Last, as the filter also holds for what the child does before exec.
    if (opts.stdoutFault != Fault::kNone && !installFilter(filter)) _exit(126);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }

  // The watchdog kills the program once its time is up; the program is
  // reaped only after the watchdog is done with its process id.
  std::mutex m;
  std::condition_variable cv;
  bool ended = false, killed = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::duration<double>(opts.timeLimit), [&] { return ended; })) {
      kill(pid, SIGKILL);
      killed = true;
    }
  });
  if (opts.whileRunning) opts.whileRunning(pid);
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> lock(m);
    ended = true;
  }
  cv.notify_one();
  watchdog.join();
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }

  ToolResult r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (killed) {
    ADD_FAILURE() << argv[0] << " was still running after " << opts.timeLimit
                  << " s and was killed";
  } else if (WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGXFSZ) {
    ADD_FAILURE() << argv[0] << " wrote more than " << opts.outputLimit
                  << " bytes to a file and was stopped";
  }
  r.out =
      opts.stdoutPath.empty() && !opts.closeStdout && opts.stdoutFd < 0 ? readFile(outPath) : "";
  r.err = opts.stderrFd < 0 ? readFile(errPath) : "";
  r.struck = readFile(strikeLog);
  return r;
}
