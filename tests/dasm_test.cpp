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

// dasm ends with status 0 where an equate names a symbol that no line
// defines, as a mistyped alias does, and lists the symbol, and the one it
// names, with the value it could not resolve and the word "????". Each
// such global symbol gets the warning and no entry; every resolved one
// keeps its entry, in the list's order.
TEST_F(DasmFlow, UnresolvedSymbolsGetNoEntry) {
  dir.write("monitor.asm",
            readFile(kExamples + "/monitor.asm") + "_outch\tequ\t_pputc\n_x\tequ\tundefd+1\n");
  ASSERT_NO_FATAL_FAILURE(dasm({"monitor.asm", "-f3", "-omonitor.bin", "-smonitor.sym"}));
  std::istringstream lines(readFile(dir.path() + "/monitor.sym"));
  std::string out, warnings;
  std::set<std::string> unresolved;
  size_t resolved = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name, addr, mark;
    if (line.empty() || line[0] != '_' || !(fields >> name >> addr)) continue;
    if (fields >> mark && mark == "????") {
      unresolved.insert(name);
      warnings += "No address for symbol " + name + " in file monitor.sym\n";
    } else {
      out += orgEntry(addr.c_str(), name);
      ++resolved;
    }
  }
  ASSERT_EQ(unresolved, (std::set<std::string>{"_outch", "_pputc", "_x"}));
  ASSERT_GE(resolved, 8u);
  ToolResult r = runTambril({"monitor.sym"}, in);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, warnings + totalLine(resolved));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
