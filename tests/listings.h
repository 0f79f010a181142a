// Listings made for the sweeps: lines whose fields end where a scan or a
// reader may change its way of working (32 and 64 bytes into a line, the
// 127th byte of a piece), and symbol lines whose entries have a given size.
#ifndef TAMBRIL_TESTS_LISTINGS_H_
#define TAMBRIL_TESTS_LISTINGS_H_

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace listings {

// "_" and then more of fill, len bytes in all.
inline std::string name(size_t len, char fill) {
  std::string s(len, fill);
  s[0] = '_';
  return s;
}

// Symbol lines of every name length up to 70 with the address forms in
// turn, long gaps that cross 32 and 64, and lines that fill a whole piece
// with the name or the digits reaching its 127th byte.

inline std::vector<std::string> baseLines() {
  const char* addrs[] = {"f80a", "12345", "0x1F", "-7", "ABC", "0", "+0Xbeef9", "$F80A"};
  const char* tails[] = {"\n", "   (R )\n", "", " 1 2\n"};
  std::vector<std::string> lines;
  for (size_t nameLen = 1; nameLen <= 70; ++nameLen) {
    lines.push_back(name(nameLen, 'n') + std::string(1 + nameLen % 3, ' ') +
                    addrs[nameLen % std::size(addrs)] +
                    tails[nameLen / std::size(addrs) % std::size(tails)]);
  }
  for (size_t gap : {28, 29, 30, 31, 32, 33, 34, 60, 61, 62, 63, 64, 65})
    lines.push_back("_g" + std::string(gap, gap % 2 ? ' ' : '\t') + "beef\n");
  for (size_t digits : {1, 3, 4, 5, 8})
    lines.push_back(name(126 - digits, 'm') + " " + std::string(digits, '9'));
  lines.push_back(name(127, 'm'));
  lines.push_back(name(126, 'm') + " ");
  lines.push_back(name(122, 'm') + " 9ab\n");
  // dasm's symbols that it could not resolve, and its string symbols.
  lines.push_back("_outch                   0000 ????             \n");
  lines.push_back("_pputc                   0000 ????         (R )\n");
  lines.push_back(name(45, 'q') + "      0000           ????   (R )\n");  // past the masks
  lines.push_back("_size                    0000      str eqm ( S) \"3+4\"\n");
  lines.push_back(name(50, 'q') + " 0000      str eqm ( S) \"3+4\"\n");  // past the masks
  lines.push_back(name(40, 'w') + " 1234              (R )\n");          // a word past them
  return lines;
}

// Symbol lines whose number, or dasm's mark or its start, ends at a piece's 127th
// character, with the line going on there ("x5\n") or ending with the
// input, and two where this is the second piece of a line; each byte value
// in each place after it stands for every way the line may go on.
inline std::vector<std::string> linesAcrossAPiecesEnd() {
  std::vector<std::string> lines;
  for (std::string end :
       {"f8", "f800", "0", "-0", "$0", "0x", "-0x", "0000 ????", "0000 ???", "0000", "0000 st"}) {
    for (const char* goesOn : {"x5\n", ""})
      lines.push_back(name(126 - end.size(), 'c') + " " + end + goesOn);
  }
  // The same in the second piece of a line, which begins with "_".
  for (std::string end : {"f8", "0"})
    lines.push_back(std::string(127, 'x') + name(126 - end.size(), 'd') + " " + end + "05\n");
  return lines;
}

// Lines of lengths around the reader's block and piece ends, each twice
// starting with "x" and holding "_" further on (at its 128th byte when it
// is that long, where a second piece begins), right after a symbol line and
// right after a line to pass over, and once starting with "_"; then
// lines with dasm's marks within the masks and past them, and the lines
// whose number or mark ends at a piece's 127th character.
inline std::string linesAroundEnds() {
  using namespace std::string_literals;
  std::string text;
  for (size_t len : {0,  1,   2,   30,  31,  32,  33,  61,  62,  63,  64, 65,
                     66, 125, 126, 127, 128, 129, 191, 253, 254, 255, 256}) {
    std::string other(len, 'x');
    if (len > 5) other[5] = '_';
    if (len > 127) other[127] = '_';
    std::string sym(len, 's');
    if (len > 0) sym[0] = '_';
    text += "_s 1\n" + other + "\nx\n" + other + "\n" + sym + "\n";
  }
  // dasm's marks, within the masks and past them.
  text += "_outch                   0000 ????             \n";
  text += name(45, 'q') + "      0000           ????   (R )\n";
  text += "_size                    0000      str eqm ( S) \"3+4\"\n";
  text += name(50, 'q') + " 0000      str eqm ( S) \"3+4\"\n";
  // A NUL, which ends what is seen, in the name and after the address.
  text += "_n"s + '\0' + "ul 1234\n_nul 12" + '\0' + "34\n";
  for (const std::string& line : linesAcrossAPiecesEnd())
    text += line.back() == '\n' ? line : line + "\n";
  return text;
}

// Every line that differs from line in one byte, each byte value in each
// place from from on; f is called with each.
template <typename F>
void forEachMutation(const std::string& line, F f, size_t from = 0) {
  std::string mutated = line;
  for (size_t at = from; at < line.size(); ++at) {
    for (int b = 0; b < 256; ++b) {
      mutated[at] = static_cast<char>(b);
      f(mutated);
    }
    mutated[at] = line[at];
  }
}

// A symbol line whose entry carries a name of len bytes (1 to 124) and the
// address 1; padded, the line is at least 40 bytes long.
inline std::string symbolLine(size_t len, bool padded, char fill = 'n') {
  return name(len, fill) + std::string(padded && len < 39 ? 40 - len : 1, ' ') + "1\n";
}

// Symbol lines whose entries come to exactly n bytes, n at least 13.
inline std::string fillerLines(size_t n) {
  std::string lines;
  for (; n > 112; n -= 100) lines += symbolLine(88, false, 'f');
  return lines + symbolLine(n - 12, false, 'f');
}

}  // namespace listings

#endif  // TAMBRIL_TESTS_LISTINGS_H_
