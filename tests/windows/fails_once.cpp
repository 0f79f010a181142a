// For the Windows tests under wine: a program whose first run in a folder
// fails and whose later ones work, so that the harness's rerun can be seen
// to go again where wine failed around a program and to hand back the
// failure where the program itself failed.
//   fails_once crash   the first run crashes, writing through a null
//                      pointer, which wine reports as its unhandled page
//                      fault
//   fails_once quiet   the first run writes nothing and exits 1, as a run
//                      does when wine fails around the program
// Every run first adds the line "run" to the file "runs" in the current
// folder; a run that finds the file there writes "second run" to standard
// error and exits 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Adds a line to the runs file, and says whether the file was there
// before. A run that can't add it exits with status 3, so that no test
// takes it for either run.
bool ranBefore() {
  std::FILE* old = std::fopen("runs", "rb");
  const bool before = old != nullptr;
  if (old != nullptr) std::fclose(old);
  std::FILE* f = std::fopen("runs", "ab");
  if (f == nullptr || std::fputs("run\n", f) < 0 || std::fclose(f) != 0) {
    std::fputs("fails_once: can't write runs\n", stderr);
    std::exit(3);
  }
  return before;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc == 2 ? argv[1] : "";
  if (std::strcmp(mode, "crash") != 0 && std::strcmp(mode, "quiet") != 0) return 2;
  if (ranBefore()) {
    std::fputs("second run\n", stderr);
    return 0;
  }
  if (std::strcmp(mode, "crash") == 0) {
    // The address comes through a volatile, so that the compiler can't see
    // that it is null and drop the write.
    volatile std::uintptr_t address = 0;
    *reinterpret_cast<volatile int*>(address) = 1;
  }
  return 1;
}
