// peak_rss FILE COMMAND [ARG...]: runs the command and writes its peak
// resident size in KiB to FILE.
//
// A process's peak includes what the image it was exec'd from had touched,
// so the benchmark cannot weigh its commands itself: this small static
// program starts them from an image of almost nothing.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &status, 0, &ru) < 0) return 2;
  FILE* f = std::fopen(argv[1], "w");
  if (!f) return 2;
  std::fprintf(f, "%ld\n", ru.ru_maxrss);
  std::fclose(f);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
