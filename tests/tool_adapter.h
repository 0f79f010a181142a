// The one place where the tests and the fuzz target call the tool's
// reader, scanner, writer, output buffer and input file; everything else
// speaks in the terms of the reference, so that a change to these
// interfaces changes only this file.
#ifndef TAMBRIL_TESTS_TOOL_ADAPTER_H_
#define TAMBRIL_TESTS_TOOL_ADAPTER_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "host.h"
#include "mem_io.h"
#include "reference.h"
#include "translate.h"

// valgrind's client requests, which cost nothing outside valgrind. The
// memcheck run needs them (tests/CMakeLists.txt); without valgrind there
// is no memcheck to tell, and its queries answer as outside valgrind.
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_UNDEFINED(addr, len) static_cast<void>(0)
#define VALGRIND_MAKE_MEM_DEFINED(addr, len) static_cast<void>(0)
#define VALGRIND_MAKE_MEM_NOACCESS(addr, len) static_cast<void>(0)
#define VALGRIND_GET_VBITS(addr, bits, len) 0u
#define RUNNING_ON_VALGRIND 0
#endif
// AddressSanitizer's poisoning, which does nothing in a build without it.
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) static_cast<void>(0)
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) static_cast<void>(0)
#endif

namespace tool {

// The size of the tool's output blocks, where entries may end exactly.
constexpr size_t kOutBlock = OutBuf::kSize;

// The most characters a piece holds.
constexpr size_t kMaxPiece = Piece::kMaxSize;
// The bytes a piece's masks stand for, and the blocks the reader classes.
constexpr size_t kBlock = bytemask::kBlock;
// The bytes that can be read from a piece's start, past its end too.
constexpr size_t kReadable = Piece::kReadable;

// What may follow a piece where the reader holds it, each filling the
// reader's readable bytes past the piece: the rest of a long line (one to
// three more digits, then a column), the next line of a listing, a line of
// a sign and digits, white space and an address, a NUL and then digits,
// dasm's two marks after white space, and the zeros the reader puts after
// the bytes it has read. A scan that looked past the piece, or past a cut
// piece's next piece (InBuffer), would find a longer name or address in
// one of them, or an address where there is none.
inline const std::vector<std::string>& followers() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> f;
    for (std::string_view next :
         {std::string_view("4   (R )\n"), std::string_view("34  (R )\n"),
          std::string_view("234 (R )\n"), std::string_view("_next    f800   (R )\n"),
          std::string_view("-0x12\n"), std::string_view(" \t$1f "),
          std::string_view("\0a123 9\n", 8), std::string_view(" ???? "),
          std::string_view(" str ")}) {
      std::string s;
      while (s.size() < kReadable) s += next;
      f.push_back(s.substr(0, kReadable));
    }
    f.emplace_back(kReadable, '\0');
    return f;
  }();
  return all;
}

// A piece as it lies in the reader's buffer, with bytes after it, and its
// mask and flag of NULs classed as the reader classes two blocks. Where
// the piece is cut, its line's next piece comes first, as the reader reads
// it after it: the first piece of rest, what follows the piece in its
// text.
class InBuffer {
 public:
  InBuffer(std::string_view piece, std::string_view after, std::string_view rest = {})
      : next_(nextPiece(piece, rest)),
        buf_(std::string(piece) + next_ + std::string(after)),
        piece_{Piece::Readable(buf_.data(), kReadable), piece.size(),
               bytemask::bytesIn(buf_.data(), isSpace),
               bytemask::anyIn(buf_.data(), isNul) | bytemask::anyIn(buf_.data() + kBlock, isNul)
                   ? 0
                   : ~uint64_t{0},
               std::string_view(buf_.data() + piece.size(), next_.size())} {}
  const Piece& piece() const { return piece_; }

  static std::string nextPiece(std::string_view piece, std::string_view rest) {
    if (piece.size() < kMaxPiece || piece.back() == '\n' || rest.empty()) return {};
    return std::string(ref::firstPiece(rest));
  }

 private:
  std::string next_;
  std::string buf_;
  Piece piece_;
};

// A name is made only from its piece, and the writer takes nothing else:
// bytes can't be paired with a size past their piece.
static_assert(!std::is_constructible_v<PieceName, Piece::Readable, size_t>);
static_assert(!std::is_aggregate_v<PieceName>);
static_assert(
    !std::is_invocable_v<decltype(&writeOrgEntry), OutBuf&, AddrDigits, std::string_view>);

// The name that is the piece's first n bytes, made as the scanner makes
// it.
inline std::string nameOf(std::string_view piece, size_t n) {
  InBuffer in(piece, followers().front());
  return std::string(PieceName(in.piece(), n).view());
}

// The value of the four digits an entry shows.
inline uint16_t valueOf(AddrDigits addr) {
  return static_cast<uint16_t>(std::stoul(std::string(addr.digits, 4), nullptr, 16));
}

inline ref::Line asLine(const SymbolLine& line) {
  if (!line.addr) return {ref::Kind::kNoAddress, std::string(line.sym.view()), 0};
  return {ref::Kind::kEntry, std::string(line.sym.view()), valueOf(*line.addr)};
}

// What the tool makes of a piece, followed in its text by rest. It scans
// only those that begin with "_": the reader passes over the others. The
// piece is scanned with each of the followers after it; where they don't
// all give the same, the result is a line that no piece scans to, which
// says what followed.
inline ref::Line scan(std::string_view piece, std::string_view rest = {}) {
  if (piece.empty() || piece[0] != '_') return {};
  ref::Line first;
  for (const std::string& after : followers()) {
    InBuffer in(piece, after, rest);
    ref::Line line = asLine(scanSymbolLine(in.piece()));
    if (&after == &followers().front()) {
      first = line;
    } else if (line != first) {
      std::ostringstream why;
      why << "followed by \"" << ref::shown(followers().front()) << "\": " << first
          << "; followed by \"" << ref::shown(after) << "\": " << line;
      return {ref::Kind::kOther, why.str(), 0};
    }
  }
  return first;
}

// The same through the scanner's byte-by-byte path alone.
inline ref::Line scanByteByByte(std::string_view piece, std::string_view rest = {}) {
  if (piece.empty() || piece[0] != '_') return {};
  InBuffer in(piece, followers().front(), rest);
  return asLine(scanSymbolLineByteByByte(in.piece()));
}

// The scanner, or its byte-by-byte path, handed any piece, also one that
// does not begin with "_", which the reader never hands it.
inline ref::Line scanAnyPiece(std::string_view piece, bool byteByByte) {
  InBuffer in(piece, followers().front());
  return asLine(byteByByte ? scanSymbolLineByteByByte(in.piece()) : scanSymbolLine(in.piece()));
}

inline std::string_view textOf(const Piece& piece) { return {piece.readable.data(), piece.size}; }

struct Read {
  ref::Pieces pieces;  // those that begin with "_", as the tool reads them
  // What the tool makes of each piece, scanned as it lies in the reader's
  // buffer with the reader's own masks.
  std::vector<ref::Line> lines;
  bool failed = false;
};

// Every reader the tests and the fuzz target read through is made by
// makeUnwritten, in memory that holds kUnwrittenByte at every byte and
// that valgrind's memcheck (the memcheck workflow) is then told holds
// nothing written. The 0xff bytes catch, natively, masks the reader hands
// out without having classed them. An unclassed flag reads as all ones,
// no NUL in the blocks, which sends the scan down the mask's path, and an
// unclassed white space mask as white space at every byte, which the scan
// trusts there: the name comes out empty, and the sweeps, the cut pieces'
// tests and the translation tests fail. A flag left unclassed where the
// masks are classed lets the mask's path read on past a NUL, which the
// sweep of pieces around block ends catches on its line with one. The
// zeros of a fresh heap page or a static would read as a NUL in every
// block instead, and send the scan to the bytes one by one and to the
// right fields. Other bytes or masks read without having been written, as
// by a refill one newline mask short or a constructor that writes
// nothing, may still give the right pieces and fields: memcheck alone
// reports those, where their value decides a branch or an address. As
// text, 0xff is no newline, white space, NUL, "?" or "_", and no byte the
// reader puts in its padding.
inline constexpr unsigned char kUnwrittenByte = 0xff;

// Memory for objects of T, each in a block of its own on the heap, where
// the sanitizers catch a write past its end. The block of the last one
// freed is kept for the next one (the one kept before is freed), poisoned
// for AddressSanitizer and off limits to memcheck while it waits, so that
// a read of an object that is gone is reported as a read of freed memory
// would be. Only while it waits: once the next object of T is made in it,
// a read through a pointer to the one that is gone reads the new object,
// and neither AddressSanitizer nor memcheck reports it. The kept block
// pays in the fuzz target, whose readers of 180 KiB AddressSanitizer's
// allocator maps and unmaps one by one: its first 3,000 inputs took about
// 10,100 maps and 7,800 unmaps without the kept block and 3,400 and 26
// with it, and it ran about 540 inputs a second without it and 2,800 with
// it. (Under glibc's allocator, in the other builds, a sweep that makes
// thousands of readers takes 23 maps in all, kept block or not.)
template <class T>
struct BlockCache {
  // A block that can be written, and that holds nothing written as far as
  // memcheck can tell.
  static void* take() {
    void* block = std::exchange(kept(), nullptr);
    if (!block) return ::operator new (sizeof(T), std::align_val_t{alignof(T)});
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(T));
    VALGRIND_MAKE_MEM_UNDEFINED(block, sizeof(T));
    return block;
  }
  static void give(void* block) {
    if (void* older = std::exchange(kept(), block))
      ::operator delete (older, std::align_val_t{alignof(T)});
    ASAN_POISON_MEMORY_REGION(block, sizeof(T));
    VALGRIND_MAKE_MEM_NOACCESS(block, sizeof(T));
  }
  static void*& kept() {
    static void* block = nullptr;
    return block;
  }
};

template <class T>
struct UnwrittenDeleter {
  void operator()(T* obj) const {
    obj->~T();
    BlockCache<T>::give(obj);
  }
};

// A T in memory of its own that held kUnwrittenByte at every byte before
// T was made in it, and nothing written as far as memcheck can tell.
template <class T>
using UnwrittenPtr = std::unique_ptr<T, UnwrittenDeleter<T>>;

// Makes a T in such memory: what T reads there before writing it is
// garbage. Without arguments T is default-initialised, so that a default
// constructor that is not T's own leaves the bytes as they are rather than
// zeroing them first.
template <class T, class... Args>
UnwrittenPtr<T> makeUnwritten(Args&&... args) {
  void* block = BlockCache<T>::take();
  std::memset(block, kUnwrittenByte, sizeof(T));
  VALGRIND_MAKE_MEM_UNDEFINED(block, sizeof(T));
  if constexpr (sizeof...(Args) == 0) {
    return UnwrittenPtr<T>(new (block) T);
  } else {
    return UnwrittenPtr<T>(new (block) T(std::forward<Args>(args)...));
  }
}

// Reads text in reads of the given sizes, taken in turn (none: as large as
// the reader asks for), then meets its end, or a read error if failAtEnd.
inline Read read(std::string_view text, std::vector<size_t> chunks = {}, bool failAtEnd = false) {
  UnwrittenPtr<PieceReader> reader = makeUnwritten<PieceReader>();
  MemSource src(text, std::move(chunks), failAtEnd);
  reader->reset(src);
  Read r;
  Piece piece;
  while (reader->readPiece(&piece)) {
    r.pieces.emplace_back(textOf(piece));
    r.lines.push_back(asLine(scanSymbolLine(piece)));
  }
  r.failed = reader->failed();
  return r;
}

// Reads from a reader that has never been reset: it has no input to give
// pieces of.
inline Read readUnreset() {
  UnwrittenPtr<PieceReader> reader = makeUnwritten<PieceReader>();
  Read r;
  Piece piece;
  while (r.pieces.size() < 3 && reader->readPiece(&piece)) r.pieces.emplace_back(textOf(piece));
  r.failed = reader->failed();
  return r;
}

// A run of the tool's own over a sink in memory, which is also the run's
// note: it hands the name of each symbol line without an address to
// onNoAddress.
struct MemRun final : NoAddressNote {
  MemRun() : run(sink, *this) {}
  void note(std::string_view sym, const char*) override { onNoAddress(sym); }
  // What the run has written so far, once flushed; a sink in memory takes
  // every write.
  const std::string& text() {
    static_cast<void>(run.out.flush());
    return sink.text;
  }
  MemSink sink;
  Run run;
  std::function<void(std::string_view)> onNoAddress = [](std::string_view) {};
};

// Translates pieces into one output buffer, as one run of the tool does.
class Writer {
 public:
  Writer() : mem_(makeUnwritten<MemRun>()) {}
  // One piece, followed in its text by rest.
  void translate(std::string_view piece, std::string_view rest = {}) {
    if (piece.empty() || piece[0] != '_') return;
    InBuffer in(piece, followers().front(), rest);
    translateLine(in.piece(), "", mem_->run);
  }
  // Everything written so far, once flushed.
  const std::string& text() { return mem_->text(); }
  uint64_t entries() const { return mem_->run.totSyms; }
  // Starts over as a new run, with the same buffer.
  void clear() {
    text();
    mem_->sink.text.clear();
    mem_->run.totSyms = 0;
  }

 private:
  UnwrittenPtr<MemRun> mem_;
};

// One reader through its own interface, a call at a time, over texts in
// memory: for what it promises across calls, resets and read errors.
class Reader {
 public:
  Reader() : reader_(makeUnwritten<PieceReader>()) {}
  // Starts over on text, handed out in reads of the given sizes, taken in
  // turn, then its end, or a read error if failAtEnd.
  void reset(std::string text, std::vector<size_t> chunks = {}, bool failAtEnd = false) {
    auto kept = std::make_unique<std::string>(std::move(text));
    auto src = std::make_unique<MemSource>(*kept, std::move(chunks), failAtEnd);
    reader_->reset(*src);
    src_ = std::move(src);  // the one before is dropped only now
    text_ = std::move(kept);
  }
  // The next piece that begins with "_", or none at the end of the input
  // or after a read error.
  std::optional<std::string> next() {
    Piece piece;
    if (!reader_->readPiece(&piece)) return {};
    return std::string(textOf(piece));
  }
  bool failed() const { return reader_->failed(); }

 private:
  UnwrittenPtr<PieceReader> reader_;
  std::unique_ptr<std::string> text_;
  std::unique_ptr<MemSource> src_;
};

// What the tool's loop makes of a whole listing, run as the tool runs a
// file: a line for each piece that begins with "_", in order, taken from
// the entries written and the names noted without an address.
struct Translated {
  std::vector<ref::Line> lines;  // one for each piece that begins with "_"
  std::string out;
  uint64_t entries = 0;
  bool readToEnd = false;  // what the loop returned: no read error cut it short
};

// The listing is read whole, then meets its end, or a read error if
// failAtEnd.
inline Translated translateListing(std::string_view text, bool failAtEnd = false) {
  UnwrittenPtr<MemRun> mem = makeUnwritten<MemRun>();
  Translated t;
  size_t parsed = 0;  // of the output, the entries made lines of
  auto addEntries = [&] {
    const std::string& out = mem->text();
    while (parsed < out.size()) {
      size_t nameAt = parsed + 11, nameEnd = out.find('\n', nameAt);
      uint16_t addr = static_cast<uint16_t>(std::stoul(out.substr(parsed + 6, 4), nullptr, 16));
      t.lines.push_back({ref::Kind::kEntry, out.substr(nameAt, nameEnd - nameAt), addr});
      parsed = nameEnd + 1;
    }
  };
  mem->onNoAddress = [&](std::string_view sym) {
    addEntries();
    t.lines.push_back({ref::Kind::kNoAddress, std::string(sym), 0});
  };
  MemSource src(text, {}, failAtEnd);
  t.readToEnd = runFile(src, "", mem->run);
  addEntries();
  t.out = mem->sink.text;
  t.entries = mem->run.totSyms;
  return t;
}

// The output buffer through its own interface, over a sink in memory that
// fails every write while broken is set. On the heap, where a write past
// its end is caught.
class Output {
 public:
  Output() : out_(std::make_unique<OutBuf>(sink_)) {}
  // Puts text in, reserving room for all of it and committing all of it.
  void append(std::string_view text) {
    char* p = out_->reserve(text.size());
    std::memcpy(p, text.data(), text.size());
    out_->commit(p + text.size());
  }
  // Reserves room for n bytes (at most kOutBlock) and fills all of it,
  // then commits only the first of them, set to c.
  void reserveAndKeepOne(size_t n, char c) {
    char* p = out_->reserve(n);
    std::memset(p, 'x', n);  // all the room asked for is there
    p[0] = c;
    out_->commit(p + 1);
  }
  bool flush() { return out_->flush(); }
  // What the sink has taken, and in how many writes.
  const std::string& taken() const { return sink_.text; }
  size_t writes() const { return sink_.writes; }
  void breakSink(bool broken) { sink_.broken = broken; }

 private:
  MemSink sink_;
  std::unique_ptr<OutBuf> out_;
};

// The host's set-up, called n times in the process.
inline void setUpTimes(int n) {
  for (int i = 0; i < n; ++i) [[maybe_unused]] host::StdOut out = host::setUp();
}

// The host's input file through its own interface.
class InputFile {
 public:
  bool open(const std::string& path) { return file_.open({path.c_str(), path.c_str()}); }
  void close() { file_.close(); }
  // Everything left to read, in small reads.
  std::string readAll() {
    std::string text;
    char buf[64];
    for (long n; (n = file_.readSome(buf, sizeof buf)) > 0;)
      text.append(buf, static_cast<size_t>(n));
    return text;
  }

 private:
  host::InputFile file_;
};

}  // namespace tool

#endif  // TAMBRIL_TESTS_TOOL_ADAPTER_H_
