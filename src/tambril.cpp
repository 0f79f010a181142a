// tambril: turns the global symbol lines of 68HC11 symbol listings into ORG
// entries on standard output, for another program to assemble with.
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "host.h"
#include "translate.h"

namespace {

// The length of the well-formed UTF-8 character that the n bytes at s
// begin with, 0 if none: no overlong form, no surrogate, nothing past
// U+10FFFF.
size_t utf8Length(const char* s, size_t n) {
  auto at = [=](size_t k) { return k < n ? static_cast<unsigned char>(s[k]) : 0u; };
  unsigned b = at(0), lo = b == 0xe0 ? 0xa0 : b == 0xf0 ? 0x90 : 0x80;
  unsigned hi = b == 0xed ? 0x9f : b == 0xf4 ? 0x8f : 0xbf;
  size_t len = b < 0x80 ? 1 : b < 0xc2 ? 0 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : b < 0xf5 ? 4 : 0;
  bool ok = len < 2 || (at(1) >= lo && at(1) <= hi);
  for (size_t k = 2; k < len; ++k) ok = ok && (at(k) & 0xc0) == 0x80;
  return ok ? len : 0;
}

// One message for standard error, collected into a line so that it goes
// out in one write where it fits; a longer one goes out in several, in
// order, with nothing dropped.
class ErrLine {
 public:
  // The line is left unset: only bytes put into it are written.
  // cppcheck-suppress uninitMemberVar
  ErrLine() = default;
  ErrLine(const ErrLine&) = delete;
  ErrLine& operator=(const ErrLine&) = delete;
  ~ErrLine() { host::writeErr(line_, len_); }

  ErrLine& put(std::string_view part) {
    while (!part.empty()) {
      if (len_ == sizeof line_) host::writeErr(line_, std::exchange(len_, 0));  // a full line
      size_t n = part.size() < sizeof line_ - len_ ? part.size() : sizeof line_ - len_;
      std::memcpy(line_ + len_, part.data(), n);
      len_ += n;
      part.remove_prefix(n);
    }
    return *this;
  }

  // A name from a listing, with what could drive a terminal written as
  // \xhh byte by byte, so that what is printed reads back unambiguously:
  // the bytes below 0x20, 0x7f and the backslash, and the C1 controls, both
  // in UTF-8 (0xc2 0x80 to 0xc2 0x9f) and as bytes 0x80 to 0x9f that are no
  // part of a well-formed UTF-8 character. Other bytes go out as they are.
  ErrLine& putEscaped(std::string_view name) {
    size_t i = 0;
    for (size_t j = 0, len = 1; j < name.size(); j += len) {
      auto b = static_cast<unsigned char>(name[j]);
      len = utf8Length(name.data() + j, name.size() - j);
      bool c1 = b == 0xc2 && len == 2 && static_cast<unsigned char>(name[j + 1]) < 0xa0;
      len = len > 1 && !c1 ? len : 1;
      if (!c1 && (b >= 0xa0 || (b >= 0x20 && b < 0x7f && b != '\\'))) continue;
      const char esc[4] = {'\\', 'x', kHexDigits[b >> 4], kHexDigits[b & 0xf]};
      put(std::string_view(name.data() + i, j - i)).put(std::string_view(esc, 4));
      i = j + 1;
    }
    return put(std::string_view(name.data() + i, name.size() - i));
  }

 private:
  char line_[1024];
  size_t len_ = 0;
};

// Writes one message to standard error, as ErrLine does.
void say(std::initializer_list<std::string_view> parts) {
  ErrLine line;
  for (std::string_view part : parts) line.put(part);
}

// The name comes from the listing and is escaped; the file name is the
// user's own and goes out as given.
struct WarnNoAddress final : NoAddressNote {
  void note(std::string_view sym, const char* file) override {
    ErrLine().put("No address for symbol ").putEscaped(sym).put(" in file ").put(file).put("\n");
  }
};

}  // namespace

int tambrilMain(host::Args args) {
  // Standard output, which keeps the rule the set-up found, and the run
  // with its note live in static storage, made here, once: the reader's
  // and the output's buffers are far too large for a low stack limit.
  static host::StdOut stdOut = host::setUp();
  if (args.count < 2) {
    say({"TAMBRIL v" TAMBRIL_VERSION " - Object cross linker tool for 68HC11\n", "\nUsage:\n",
         "\ttambril <file1> <file2> ... <fileN>\n"});
    return 0;
  }

  static WarnNoAddress warnNoAddress;
  static Run run(stdOut, warnNoAddress);
  bool failed = false;  // some operand could not be opened or read to its end
  for (int i = 1; i < args.count; ++i) {
    const host::Arg file = args[i];
    host::InputFile inFile;  // closed where the file's turn ends
    if (!inFile.open(file)) {
      say({"Couldn't open file ", file.shown, "\n"});
      failed = true;
    } else if (!runFile(inFile, file.shown, run)) {
      say({"Couldn't read file ", file.shown, "\n"});
      failed = true;
    }
  }

  bool outOk = run.out.flush();
  outOk = stdOut.close() && outOk;
  if (!outOk) say({"Couldn't write to standard output\n"});
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, run.totSyms).ptr;
  say({"Total number of global symbols: ", std::string_view(digits, end - digits), "\n"});
  return failed || !outOk ? 1 : 0;
}

#ifndef _WIN32
int main(int argc, char** argv) { return tambrilMain({argc, argv, argv}); }
#endif
