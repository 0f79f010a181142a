// The whole flow with a real 68HC11 assembler: dasm assembles the example
// monitor and writes its symbol list, tambril turns the list into an
// include file, and dasm assembles the example application with it. Every
// reference the application makes to a monitor symbol must carry, in the
// application's binary, the address dasm gave that symbol in the monitor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expected.h"
#include "run_tool.h"

namespace {

const std::string kExamples = TAMBRIL_EXAMPLES;
const std::string kDasm = TAMBRIL_DASM;  // empty when CMake found none

// The symbols of a dasm symbol list; only the global ones, whose names
// begin with "_", unless all is set.
std::map<std::string, unsigned> readSymbols(const std::string& symList, bool all = false) {
  std::map<std::string, unsigned> syms;
  std::istringstream in(symList);
  std::string name;
  std::string addr;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    if (line.empty() || (!all && line[0] != '_') || line[0] == '-' || !(fields >> name >> addr))
      continue;
    syms[name] = static_cast<unsigned>(std::stoul(addr, nullptr, 16));
  }
  return syms;
}

bool isByte(const std::string& t) {
  return t.size() == 2 && isxdigit(static_cast<unsigned char>(t[0])) &&
         isxdigit(static_cast<unsigned char>(t[1]));
}

class DasmFlow : public testing::Test {
 protected:
  void SetUp() override {
    // The configure step said why; with TAMBRIL_REQUIRE_ALL_TESTS it stops.
    if (kDasm.empty()) GTEST_SKIP() << "dasm is not installed";
    for (const char* f : {"monitor.asm", "app.asm"}) dir.write(f, readFile(kExamples + "/" + f));
    in.cwd = dir.path();
  }

  void dasm(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kDasm};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult r = runTool(argv, in);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }

  ScratchDir dir;
  ToolOptions in;
};

TEST_F(DasmFlow, ApplicationGetsTheMonitorsAddresses) {
  ASSERT_NO_FATAL_FAILURE(dasm({"monitor.asm", "-f3", "-omonitor.bin", "-smonitor.sym"}));
  std::map<std::string, unsigned> monitor = readSymbols(readFile(dir.path() + "/monitor.sym"));
  ASSERT_GE(monitor.size(), 8u);

  ToolResult inc = runTambril({"monitor.sym"}, in);
  EXPECT_EQ(inc.status, 0);
  EXPECT_EQ(inc.err, totalLine(monitor.size()));
  dir.write("monitor.inc", inc.out);
  ASSERT_NO_FATAL_FAILURE(dasm({"app.asm", "-f3", "-oapp.bin", "-lapp.lst", "-sapp.sym"}));

  // The application's own symbol table agrees with the monitor's.
  std::map<std::string, unsigned> app = readSymbols(readFile(dir.path() + "/app.sym"), true);
  for (const auto& [name, addr] : monitor) EXPECT_EQ(app[name], addr) << name;

  // Each instruction of app.asm that names a monitor symbol, found in the
  // listing, and its operand checked in the binary itself.
  std::string bin = readFile(dir.path() + "/app.bin");
  const unsigned origin = app.at("main");
  std::istringstream lst(readFile(dir.path() + "/app.lst"));
  std::string line;
  bool inApp = false;
  std::set<std::string> referenced;
  int checked = 0;
  while (std::getline(lst, line)) {
    if (line.rfind("------- FILE", 0) == 0) {
      inApp = line.find("app.asm") != std::string::npos;
      continue;
    }
    std::istringstream fields(line.substr(0, line.find(';')));
    std::vector<std::string> t;
    for (std::string f; fields >> f;) t.push_back(f);
    if (!inApp || t.size() < 4 || t[1][0] == 'U' || !isByte(t[2])) continue;
    size_t nbytes = 2;
    while (nbytes < t.size() && isByte(t[nbytes])) ++nbytes;
    nbytes -= 2;
    std::string operand = t.back();
    if (operand[0] == '#') operand.erase(0, 1);
    auto sym = monitor.find(operand);
    if (sym == monitor.end()) continue;

    unsigned at = static_cast<unsigned>(std::stoul(t[1], nullptr, 16)) - origin;
    ASSERT_LE(at + nbytes, bin.size()) << line;
    auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bin[at + i]); };
    for (size_t i = 0; i < nbytes; ++i)
      EXPECT_EQ(byteAt(i), std::stoul(t[2 + i], nullptr, 16)) << line;
    unsigned got = nbytes == 2 ? byteAt(1) : byteAt(nbytes - 2) << 8 | byteAt(nbytes - 1);
    EXPECT_EQ(got, sym->second) << line;
    referenced.insert(sym->first);
    ++checked;
  }
  EXPECT_GE(checked, 15);
  EXPECT_EQ(referenced, (std::set<std::string>{"_delay", "_getc", "_putc", "_puts", "_rxbuf",
                                               "_rxlen", "_ticks"}));
}

// The symbol list with CR LF line ends: as dasm writes it, with a CR after
// the last column; cut after each address, so that the CR ends it; and
// with a CR ending each name too. Each gives the entries, and so the
// application, of the list with LF line ends.
TEST_F(DasmFlow, CrLfSymbolListGivesTheSameApplication) {
  ASSERT_NO_FATAL_FAILURE(dasm({"monitor.asm", "-f3", "-omonitor.bin", "-smonitor.sym"}));
  const std::string symList = readFile(dir.path() + "/monitor.sym");
  std::string cut, crNames;
  std::istringstream lines(symList);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name, addr;
    if (line.empty() || line[0] != '_' || !(fields >> name >> addr)) {
      cut += line + "\r\n";
      crNames += line + "\r\n";
      continue;
    }
    cut += name + "   " + addr + "\r\n";
    crNames += name + "\r  " + addr + "\r\n";
  }
  dir.write("monitor-crlf.sym", withCrLf(symList));
  dir.write("monitor-cut.sym", cut);
  dir.write("monitor-crnames.sym", crNames);

  ToolResult a = runTambril({"monitor.sym"}, in);
  ASSERT_EQ(a.status, 0);
  dir.write("monitor.inc", a.out);
  ASSERT_NO_FATAL_FAILURE(dasm({"app.asm", "-f3", "-oapp-lf.bin"}));
  for (const char* list : {"monitor-crlf.sym", "monitor-cut.sym", "monitor-crnames.sym"}) {
    SCOPED_TRACE(list);
    ToolResult b = runTambril({list}, in);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.err, a.err);
    dir.write("monitor.inc", b.out);
    ASSERT_NO_FATAL_FAILURE(dasm({"app.asm", "-f3", "-oapp-crlf.bin"}));
    EXPECT_EQ(readFile(dir.path() + "/app-crlf.bin"), readFile(dir.path() + "/app-lf.bin"));
  }
}

// What the tool makes of a dasm symbol list, by dasm's own mark after the
// value. dasm ends with status 0 where it could not resolve a symbol, and
// lists it with the value it could make of it and the word "????"; a
// string symbol it lists with the word "str", its value being the string's
// bytes. Either global symbol gets one warning, with the name as the
// line's first piece of 127 characters holds it, and no entry; every other
// one gets its entry with dasm's address, in the list's order. The lines
// of dasm's lists are quoted below with its runs of spaces shortened.
struct Expected {
  std::string out;
  std::string err;
  std::set<std::string> noAddress;
  std::set<std::string> entries;
};

Expected expectedFor(const std::string& symList, const std::string& file) {
  Expected e;
  std::string warnings;
  std::istringstream lines(symList);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name, addr, mark;
    if (line.empty() || line[0] != '_' || !(fields >> name >> addr)) continue;
    fields >> mark;
    if (mark == "????" || mark == "str") {
      warnings += "No address for symbol " + name.substr(0, 127) + " in file " + file + "\n";
      e.noAddress.insert(name);
      continue;
    }
    // An address that runs past the first piece gives no entry either; no
    // resolved symbol of these lists comes near that.
    EXPECT_LE(line.find_first_not_of(" \t", name.size()) + addr.size(), 127u) << line;
    e.out += orgEntry(addr, name);
    e.entries.insert(name);
  }
  e.err = warnings + totalLine(e.entries.size());
  return e;
}

// The tool run on monitor.sym in the folder in runs in gives what e says,
// with status 0.
void expectTheToolGives(const ToolOptions& in, const Expected& e) {
  ToolResult r = runTambril({"monitor.sym"}, in);
  EXPECT_EQ(r.out, e.out);
  EXPECT_EQ(r.err, e.err);
  EXPECT_EQ(r.status, 0);
}

// An equate that names a symbol no line defines, as a mistyped alias does:
// dasm lists it, and the symbol it names, as "_outch 0000 ????" and
// "_pputc 0000 ????  (R )", and "_x equ undefd+1" as "_x 0001 ????".
TEST_F(DasmFlow, UnresolvedSymbolsGetNoEntry) {
  dir.write("monitor.asm",
            readFile(kExamples + "/monitor.asm") + "_outch\tequ\t_pputc\n_x\tequ\tundefd+1\n");
  ASSERT_NO_FATAL_FAILURE(dasm({"monitor.asm", "-f3", "-omonitor.bin", "-smonitor.sym"}));
  Expected e = expectedFor(readFile(dir.path() + "/monitor.sym"), "monitor.sym");
  ASSERT_EQ(e.noAddress, (std::set<std::string>{"_outch", "_pputc", "_x"}));
  ASSERT_GE(e.entries.size(), 8u);
  expectTheToolGives(in, e);
}

// String symbols, which have no address: dasm lists "_msg equ \"hello\"" as
// "_msg 68656c6c6f  str  \"hello\"", "_name setstr _cnt" as
// "_name 5f636e74  str  \"_cnt\"", "_size eqm 3+4" as
// "_size 0000  str eqm ( S) \"3+4\"", and -M_REGS=$1000 on its command line
// as "_REGS 0000  str eqm ( S) \"$1000\"". The -D defines are numbers,
// listed as "_DEF 1234" and, without a value, "_ON 0000", and keep their
// entries, as does "_cnt equ 5".
TEST_F(DasmFlow, StringSymbolsGetNoEntryAndDefinesKeepTheirs) {
  dir.write("monitor.asm", readFile(kExamples + "/monitor.asm") +
                               "_msg\tequ\t\"hello\"\n_cnt\tequ\t5\n_name\tsetstr\t_cnt\n"
                               "_size\teqm\t3+4\n");
  ASSERT_NO_FATAL_FAILURE(dasm({"monitor.asm", "-f3", "-omonitor.bin", "-smonitor.sym",
                                "-D_DEF=$1234", "-D_ON", "-M_REGS=$1000"}));
  Expected e = expectedFor(readFile(dir.path() + "/monitor.sym"), "monitor.sym");
  ASSERT_EQ(e.noAddress, (std::set<std::string>{"_msg", "_name", "_REGS", "_size"}));
  for (const char* name : {"_cnt", "_DEF", "_ON", "_reset"}) EXPECT_EQ(e.entries.count(name), 1u);
  ASSERT_GE(e.entries.size(), 13u);
  expectTheToolGives(in, e);
}

// Names of 112 to 126 characters and one of 140. A name this long dasm
// follows by one space, so that a name of n characters
// has its four digits in columns n+2 to n+5, and then an unresolved one
// ("equ undefd+1", listed "NAME 0001 ????") its "????" in columns n+7 to
// n+10, a string macro ("eqm 3+4", listed "NAME 0000  str eqm ( S)
// \"3+4\"") its "str" in columns n+12 to n+14. So the mark ends within the
// line's first piece of 127 characters, crosses its end (118 to 120 for
// "????", 114 and 115 for "str") or lies wholly in the next piece (up to
// 122), and from 123 on the address itself crosses it. A resolved one
// ("equ $1234", listed "NAME 1234") of every length up to 122 keeps its
// entry whatever follows in the next piece.
TEST_F(DasmFlow, LongNamesGetNoEntryWhereTheMarkLiesPastThePiece) {
  struct Kind {
    char letter;
    const char* operation;
    size_t longest;
  };
  const Kind kinds[] = {
      {'u', "equ\tundefd+1", 140}, {'s', "eqm\t3+4", 140}, {'r', "equ\t$1234", 122}};
  std::vector<size_t> lengths;
  for (size_t len = 112; len <= 126; ++len) lengths.push_back(len);
  lengths.push_back(140);
  std::string source = readFile(kExamples + "/monitor.asm");
  std::set<std::string> marked, resolved;
  for (const Kind& k : kinds) {
    for (size_t len : lengths) {
      if (len > k.longest) continue;
      std::string name(1, '_');
      name += k.letter;
      name += std::to_string(len);
      name.resize(len, k.letter);
      source += name + "\t" + k.operation + "\n";
      (k.letter == 'r' ? resolved : marked).insert(name);
    }
  }
  dir.write("monitor.asm", source);
  ASSERT_NO_FATAL_FAILURE(dasm({"monitor.asm", "-f3", "-omonitor.bin", "-smonitor.sym"}));
  Expected e = expectedFor(readFile(dir.path() + "/monitor.sym"), "monitor.sym");
  ASSERT_EQ(e.noAddress, marked);
  for (const std::string& name : resolved) EXPECT_EQ(e.entries.count(name), 1u) << name;
  ASSERT_GE(e.entries.size(), resolved.size() + 8);
  expectTheToolGives(in, e);
}

}  // namespace
