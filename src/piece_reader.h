// Splits an input stream into line pieces: what one bounded line read of
// 127 characters yields. A piece ends after a newline (which it keeps),
// after its 127th character, or at the end of the input, and the next one
// begins there. It hands out only the pieces that begin with "_".
//
// How the tool reads a listing fast. Its whole job is one loop (runFile,
// translate.cpp): ask the reader for the next piece that begins with "_",
// scan its name and address, write its ORG entry. What follows says how
// that loop is made fast, what each special path saves, and which shape of
// the benchmark (bench/) shows it, so that a change can tell what to keep.
//
// The reader's stages:
// 1. Read 128 KiB at a time into one buffer; the few bytes of a piece left
//    open at its end move to the front first, as does a cut piece whose
//    line's next piece is not read in full yet (Piece::next).
//    Zeros follow the bytes read (kPadding, two blocks: what the masks at
//    the last byte read reach, and a piece's readable bytes).
// 2. After each read, class every 64-byte block (bytemask::kBlock) into
//    the bit mask of its newlines.
// 3. Walk: where a piece ends comes from those masks (pieceLength); skipTo
//    passes over the pieces that do not begin with "_" a block at a time,
//    from the line starts (each newline shifted by one) and the block's
//    "_" bytes.
// 4. Only for a wanted piece are its block and the next one classed once
//    more, into the mask of white space and whether they hold a NUL,
//    which the scan leaves to its byte-by-byte path (classFields); in a
//    symbol list, where the blocks classed last reach the piece's block,
//    eight blocks are classed in one run, as far as the refill wrote them.
//
// The contract between reader, scanner and writer is the Piece (piece.h).
//
// Each special path, taken out alone: the tool's time without it over its
// time as it is; whole-process timings of the Release build, median of 41
// alternating pairs pinned to one core, on the benchmark's listings (60 MB
// dense, 95 MB sparse). The machine is shared, and under load the
// memory-bound differences shrink: where a quiet spell gave more, that
// figure follows in brackets. A path stays where it gains 5 % or more on
// some shape.
//
//   taken out                             col24 col36 col48 tight sparse
//   skipTo (walk piece by piece)           0.98  0.99  1.01  0.99  1.03 (1.17-1.22)  kept
//   four digits at once (fourDigits)       1.81  1.64  1.53  2.41  1.06              kept
//   field masks (scan byte by byte)        2.30  2.06  1.96  2.31  1.09              kept
//   fixed-size name copies (one memcpy)    1.22  1.16  1.10  1.37  1.01              kept
//   vector compares (TAMBRIL_NO_SIMD)      3.29  3.12  3.33  2.57  3.16              kept
//   fields on demand (every block, read)   0.97  1.02  0.97  0.96  1.11 (1.28)      kept
//   eight blocks at a time (two)           1.10  1.07  1.07  1.07  1.01              kept
//   newline masks (memchr a piece)         1.12  1.08  1.09  1.10  1.00              kept
//
// These, measured with the wide shape too (11 pairs in each order; the
// mean of the two medians; "-": not measured):
//
//   taken out                             col24 col36 col48 tight  wide sparse
//   the word from the masks (byte by byte) 3.36  3.11  2.64  3.95  2.70  1.20      kept
//   the next 16 bytes' mask (byte by byte)   -   0.98    -     -   2.69    -       kept
//   classing call out of the way (inline)  1.03  1.04  1.07  1.03  1.05  1.00      kept
//
// Which shape shows which path:
// - skipTo saves looking at the 19 pieces in 20 of an assembly listing that
//   are no symbol lines: sparse.
// - Classing the fields on demand saves classing the blocks that hold no
//   symbol line: sparse. In a symbol list every block is needed, and
//   classing eight at a time wins back what a pass of its own costs: col24,
//   col36, col48, tight.
// - Four digits at once: symbol lists write four hex digits and white
//   space, checked and lower-cased as one 32-bit word: every dense shape,
//   tight most, where the address is most of the line.
// - The field masks give the name's end and the address's start with two
//   bit counts in place of a loop: every dense shape, col36 and col48 most,
//   where the padding is long.
// - The fixed-size name copies (32, 32 and 64 bytes, within the piece's
//   readable bytes) in place of a copy of variable length: tight and col24,
//   where names are short and entries many.
// - The vector compares class 16 bytes at once: every shape.
// - The word after four digits, whose first byte, looked up in a table,
//   tells whether it may be one of dasm's marks, found with a bit count
//   where the masks hold it: every dense shape. Where it may, its first
//   bytes tell whether they spell one: segment, which takes 3.3 times as
//   long where every such word sends its line byte by byte.
// - The mask of the 16 bytes after a piece's mask, classed where the white
//   space after the address runs past it: wide, 14 spaces after it.
// - The call that classes a piece's blocks, laid out of the way of the
//   loop, as most pieces of a symbol list find theirs classed: col48 and
//   wide, and comment (1.07).
// - A line longer than the masks' 64 bytes has its end found byte by byte
//   from its 65th (wide); a name or address past them is read byte by byte
//   (long), from the masks' end where they show white space up to it: from
//   the name's end, long takes 1.28 times as long.
//
// How the tool as a whole holds against earlier builds: bench/README.md.
#ifndef TAMBRIL_PIECE_READER_H_
#define TAMBRIL_PIECE_READER_H_

#include "byte_io.h"
#include "byte_mask.h"
#include "piece.h"

class PieceReader {
 public:
  // Only what a call before any reset reads is set here: the padding at
  // the buffer's start and its blocks' newline masks. The rest of the
  // buffer and of the newline masks is written by a refill (reset makes
  // the first), and a block's separator masks by classFields, before
  // anything reads them; setting them all would write 180 KiB at every
  // start.
  // cppcheck-suppress uninitMemberVar
  PieceReader() {
    std::memset(buf_, 0, kPadding);
    newline_[0] = newline_[1] = 0;
  }
  PieceReader(const PieceReader&) = delete;  // a buffer of 128 KiB, not to be copied by mistake
  PieceReader& operator=(const PieceReader&) = delete;
  // Starts over on a new input, reading its first bytes; whatever was
  // left of the previous one is dropped.
  void reset(ByteSource& in) {
    in_ = &in;
    pos_ = end_ = 0;
    refill();
  }

  // Sets piece to the next line piece that begins with "_", passing over
  // the others; it lies in the reader's buffer until the next call.
  // Returns false at the end of the input or after a read error; the piece
  // during which the error struck is not delivered.
  [[nodiscard]] bool readPiece(Piece* piece);

  // Whether the input ended with a read error rather than its end.
  [[nodiscard]] bool failed() const { return err_; }

 private:
  // Large reads keep the number of system calls down; the few bytes of a
  // piece left open at the end of a read move to the front first.
  static constexpr size_t kSize = 128 * 1024;
  // Zeros after the bytes read: at least the rest of end_'s block and the
  // block after it, which the masks at end_ reach, and a piece's readable
  // bytes past the last byte read.
  static constexpr size_t kPadding = 2 * bytemask::kBlock;
  static_assert(kPadding >= Piece::kReadable - 1 && kSize % bytemask::kBlock == 0);
  // Every block that holds bytes read or padding.
  static constexpr size_t kBlocks = (kSize + kPadding) / bytemask::kBlock;
  // The blocks a refill that read up to end writes the newline masks of,
  // and the most that anything classes: those up to end's and the one
  // after it.
  static constexpr size_t blocksWritten(size_t end) { return end / bytemask::kBlock + 2; }

  static constexpr char kFirst = '_';  // of every piece handed out: the symbol lines

  void skipTo();
  // Inlined at both calls: the second, a cut piece's next, makes the
  // compiler call it for every piece instead, which makes a symbol list
  // take 1.28 times as long (col24).
  [[gnu::always_inline]] inline size_t pieceLength() const;
  void classFields(size_t block);
  void refill();

  ByteSource* in_ = nullptr;
  size_t pos_ = 0;  // where the next piece begins
  size_t end_ = 0;  // where the bytes read so far end; kPadding zeros follow
  bool eof_ = true;
  bool err_ = false;
  alignas(bytemask::kBlock) char buf_[kSize + kPadding];
  uint64_t newline_[kBlocks];
  // The white space masks and the flags of blocks without a NUL (see
  // Piece), classed for the blocks before classedTo_ that wanted pieces
  // lie in: the walk only moves on.
  uint64_t space_[kBlocks], noNul_[kBlocks];
  size_t classedTo_ = 0;
};

#endif  // TAMBRIL_PIECE_READER_H_
