// The tool's output and messages as the tests expect them.
#ifndef TAMBRIL_TESTS_EXPECTED_H_
#define TAMBRIL_TESTS_EXPECTED_H_

#include <string>
#include <string_view>

// One ORG entry: the address as it stands in it, then the name.
inline std::string orgEntry(std::string_view addr, std::string_view sym) {
  return "\tORG\t$" + std::string(addr) + "\n" + std::string(sym) + "\n";
}

inline std::string totalLine(unsigned long n) {
  return "Total number of global symbols: " + std::to_string(n) + "\n";
}

// The text with every LF made CR LF.
inline std::string withCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

#endif  // TAMBRIL_TESTS_EXPECTED_H_
