// Inflate against oracles (zlib's and zopfli's streams must decode to exactly their input) and on
// hand-made streams for the block layer's edge cases and faults; damaged, cut and endless streams must end
// on the failure path without writing what they decoded since the last full window.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "decode/crypt.h"
#include "decode/inflate_internal.h"
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif
#include "decode_harness.h"
#include "tests/support/canonical_codes.h"
#include "tests/support/deflate_lists.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes the stream; unless a count of input bytes is given, once more with 64 bytes after it, which the
// decoder must ignore and which let its fast loop take the stream, by each build of the fast loop that
// the processor runs (the plain one always, or where the build has none, the careful loop alone): every run
// must agree.
Decoded InflateStream(const std::vector<uint8_t>& stream, int32_t remaining = WholeInput) {
  Decoded plain = RunDecoder(Inflate, stream, remaining);
  if (remaining == WholeInput) {
    std::vector<uint8_t> padded = stream;
    padded.insert(padded.end(), 64, 0x5A);
    int processorBuild = FastLoopBuild;
    for (int build : {1, 0}) {
      SCOPED_TRACE(build == 1 ? "plain fast loop or the careful loop alone" : "the processor's fast loop");
      FastLoopBuild = build == 0 ? processorBuild : build;
      Decoded fast = RunDecoder(Inflate, padded);
      EXPECT_EQ(fast.fault, plain.fault);
      EXPECT_TRUE(fast.bytes == plain.bytes);
      EXPECT_EQ(fast.crc, plain.crc);
      if (build == 0) processorBuild = FastLoopBuild;
    }
  }
  return plain;
}

// ---- Inputs and zlib -------------------------------------------------------------------------------------

Bytes Text(size_t size, unsigned seed) {
  static const char* words[] = {"inflate ", "window ", "the ", "of ", "code\n", "distance ", "a ", "block, "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) s += words[rng() % 8];
  return Bytes(s.begin(), s.begin() + static_cast<long>(size));
}

Bytes Runs(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < size) b.insert(b.end(), 1 + rng() % 300, static_cast<uint8_t>(rng() % 4));
  b.resize(size);
  return b;
}

Bytes ZlibDeflate(const Bytes& input, int level, int strategy, int windowBits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -windowBits, 9, strategy), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(input.size())) + 16);
  z.next_in = const_cast<Bytes::value_type*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void ExpectDecodes(const Bytes& stream, const Bytes& expected) {
  Decoded d = InflateStream(stream);
  ASSERT_EQ(d.fault, InflateOk);
  ASSERT_EQ(d.bytes.size(), expected.size());
  ASSERT_TRUE(d.bytes == expected);
  ASSERT_EQ(d.crc, ZlibCrc(expected));
}

TEST(Inflate, DecodesWhatZlibWrites) {
  struct Input {
    const char* name;
    Bytes data;
  } inputs[] = {
      {"empty", {}},
      {"one byte", {'q'}},
      {"tiny", {'a', 'b', 'a', 'b', 'a', 'b', 'a'}},
      {"text 32767", Text(32767, 1)},
      {"text 32768", Text(32768, 2)},
      {"text 32769", Text(32769, 3)},
      {"runs 65535", Runs(65535, 4)},
      {"text 65536", Text(65536, 5)},
      {"random 65537", RandomBytes(65537, 6)},
      {"runs 100000", Runs(100000, 7)},
  };
  struct Setting {
    int level, strategy, windowBits;
  };
  std::vector<Setting> settings;
  for (int level = 0; level <= 9; ++level) settings.push_back({level, Z_DEFAULT_STRATEGY, 15});
  for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
    settings.push_back({1, strategy, 15});
    settings.push_back({9, strategy, 15});
  }
  for (int windowBits = 9; windowBits <= 14; ++windowBits) settings.push_back({9, Z_DEFAULT_STRATEGY, windowBits});
  for (const Input& input : inputs) {
    for (const Setting& s : settings) {
      SCOPED_TRACE(testing::Message() << input.name << " level " << s.level << " strategy " << s.strategy
                                      << " window bits " << s.windowBits);
      ExpectDecodes(ZlibDeflate(input.data, s.level, s.strategy, s.windowBits), input.data);
    }
  }
}

TEST(Inflate, DecodesWhatZopfliWrites) {
  for (const char* name : {"text_100k", "random_40k", "runs_70k", "window_32768", "window_65537", "one_byte"}) {
    SCOPED_TRACE(name);
    std::string base = FixturePath(std::string("deflate/") + name);
    ExpectDecodes(ReadWholeFile(base + ".zopfli"), ReadWholeFile(base));
  }
}

// ---- Hand-made streams -----------------------------------------------------------------------------------

// Writes a DEFLATE bit stream: fields least significant bit first, Huffman codes most significant first.
struct BitWriter {
  Bytes bytes;
  int used = 0;  // bits used in the last byte
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used == 0) bytes.push_back(0);
      bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << used);
      used = (used + 1) & 7;
    }
  }
  void PutCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Put((code >> i) & 1, 1);
  }
  void Align() { used = 0; }
};

// A Huffman code given by its lengths, for writing symbols.
struct Code {
  std::vector<int> lengths;
  std::vector<uint32_t> codes;
  explicit Code(std::vector<int> l) : lengths(std::move(l)), codes(CanonicalCodes(lengths)) {}
  void Write(BitWriter& out, int symbol) const { out.PutCode(codes[symbol], lengths[symbol]); }
};

Code FixedLiterals() {
  std::vector<int> l(288);
  for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return Code(l);
}
Code FixedDistances() { return Code(std::vector<int>(32, 5)); }

// Writes a length (3 to 258) and a distance (1 to 32768) through the given codes.
void WriteMatch(BitWriter& out, const Code& literals, const Code& distances, int length, int distance) {
  int symbol = 28;
  while (LengthBase[symbol] > length) --symbol;
  literals.Write(out, 257 + symbol);
  out.Put(static_cast<uint32_t>(length - LengthBase[symbol]), LengthExtra[symbol]);
  int d = 29;
  while (DistanceBase[d] > distance) --d;
  distances.Write(out, d);
  out.Put(static_cast<uint32_t>(distance - DistanceBase[d]), DistanceExtra[d]);
}

void FixedHeader(BitWriter& out, bool last) {
  out.Put(last ? 1 : 0, 1);
  out.Put(1, 2);
}

void StoredBlock(BitWriter& out, bool last, const Bytes& data, bool badComplement = false) {
  out.Put(last ? 1 : 0, 1);
  out.Put(0, 2);
  out.Align();
  uint32_t length = static_cast<uint32_t>(data.size());
  out.Put(length, 16);
  out.Put((~length & 0xFFFF) ^ (badComplement ? 1 : 0), 16);
  out.bytes.insert(out.bytes.end(), data.begin(), data.end());
}

// Code-length symbols of a dynamic header: each is a symbol 0 to 18 with its extra-bit value.
using CodeLengthSymbols = std::vector<std::pair<int, int>>;

CodeLengthSymbols Plain(const std::vector<int>& lengths) {
  CodeLengthSymbols symbols;
  for (int l : lengths) symbols.push_back({l, 0});
  return symbols;
}

// A dynamic block header with nl literal/length and nd distance lengths given as code-length symbols,
// coded with a complete code-length code (0..12 of 4 bits, 13..18 of 5 bits).
void DynamicHeader(BitWriter& out, bool last, int nl, int nd, const CodeLengthSymbols& symbols) {
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::vector<int> clLengths(19);
  for (int s = 0; s < 19; ++s) clLengths[s] = s < 13 ? 4 : 5;
  Code cl(clLengths);
  out.Put(last ? 1 : 0, 1);
  out.Put(2, 2);
  out.Put(static_cast<uint32_t>(nl - 257), 5);
  out.Put(static_cast<uint32_t>(nd - 1), 5);
  out.Put(19 - 4, 4);
  for (int j = 0; j < 19; ++j) out.Put(static_cast<uint32_t>(clLengths[order[j]]), 3);
  for (auto [symbol, extra] : symbols) {
    cl.Write(out, symbol);
    if (symbol == 16) out.Put(static_cast<uint32_t>(extra), 2);
    if (symbol == 17) out.Put(static_cast<uint32_t>(extra), 3);
    if (symbol == 18) out.Put(static_cast<uint32_t>(extra), 7);
  }
}

// A complete literal/length code over nl symbols in which every byte and the end of block have a code:
// 0..255 and 256..(nl - 1) get 8 or 9 bits as needed.
std::vector<int> ByteLiteralLengths(int nl) {
  // 256 + (nl - 256) symbols: with nl = 288, 224 of 8 bits and 64 of 9 bits fill the space exactly.
  std::vector<int> l(nl, 9);
  int eights = 2 * 256 - nl;
  for (int i = 0; i < eights && i < nl; ++i) l[i] = 8;
  return l;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The bytes a match produces, computed on the output as a whole.
void Expand(Bytes& out, int length, int distance) {
  for (int i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
}

TEST(Inflate, StoredBlocksWithinAStream) {
  Code lit = FixedLiterals();
  BitWriter out;
  FixedHeader(out, false);
  lit.Write(out, 'a');
  lit.Write(out, 'b');
  lit.Write(out, 256);
  StoredBlock(out, false, {});  // LEN 0
  StoredBlock(out, false, {'c', 'd', 'e'});
  FixedHeader(out, true);
  lit.Write(out, 'f');
  lit.Write(out, 256);
  ExpectDecodes(out.bytes, {'a', 'b', 'c', 'd', 'e', 'f'});

  BitWriter bad;
  StoredBlock(bad, true, {'x'}, true);
  EXPECT_EQ(InflateStream(bad.bytes).fault, InflateBadStoredLength);
}

TEST(Inflate, BlockTypeThreeWritesNothingSinceTheLastFullWindow) {
  Bytes data = RandomBytes(40000, 9);
  BitWriter out;
  StoredBlock(out, false, data);
  out.Put(1, 1);
  out.Put(3, 2);
  Decoded d = InflateStream(out.bytes);
  EXPECT_EQ(d.fault, InflateBadBlockType);
  ASSERT_EQ(d.bytes.size(), 32768u);
  EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), data.begin()));
  EXPECT_NE(d.crc, ZlibCrc(data));
}

TEST(Inflate, BackReferences) {
  Code lit = FixedLiterals();
  Code dist = FixedDistances();
  Bytes prefix = RandomBytes(32760, 10);
  struct Case {
    const char* name;
    size_t prefixLength;  // stored before the fixed block
    int length, distance;
  } cases[] = {
      {"distance 1, length 258", 1, 258, 1},
      {"destination crosses the window end", 32760, 20, 100},
      {"source crosses the window end", 32760, 60, 50},
      {"distance 32768 once the window is full", 32760, 258, 32768},
      {"overlapping run of distance 7", 100, 258, 7},
      {"distance equal to the output so far", 300, 200, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes head(prefix.begin(), prefix.begin() + static_cast<long>(c.prefixLength));
    BitWriter out;
    StoredBlock(out, false, head);
    FixedHeader(out, true);
    Bytes expected = head;
    if (c.distance == 32768) {
      // Fill past the first window so that every distance reaches bytes of the entry.
      WriteMatch(out, lit, dist, 258, 32000);
      Expand(expected, 258, 32000);
    }
    WriteMatch(out, lit, dist, c.length, c.distance);
    Expand(expected, c.length, c.distance);
    if (expected.size() > 32768) {
      // A match whose source starts 20 bytes before the window end and runs past it.
      int back = static_cast<int>(expected.size() % 32768) + 20;
      WriteMatch(out, lit, dist, 40, back);
      Expand(expected, 40, back);
    }
    lit.Write(out, 256);
    ExpectDecodes(out.bytes, expected);
  }
}

TEST(Inflate, DistanceTooFarFails) {
  Code lit = FixedLiterals();
  Code dist = FixedDistances();
  BitWriter out;
  FixedHeader(out, true);
  lit.Write(out, 'a');
  lit.Write(out, 'b');
  WriteMatch(out, lit, dist, 3, 3);
  lit.Write(out, 256);
  Decoded d = InflateStream(out.bytes);
  EXPECT_EQ(d.fault, InflateDistanceTooFar);
  EXPECT_TRUE(d.bytes.empty());

  // A dynamic block whose first match reaches before the start: it must fail rather than yield zeros.
  Bytes zeros = {0x0c, 0xc0, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x90, 0xff, 0x6b, 0x04, 0x00};
  d = InflateStream(zeros);
  EXPECT_EQ(d.fault, InflateDistanceTooFar);
  EXPECT_TRUE(d.bytes.empty());
}

TEST(Inflate, FixedBlocksAroundADynamicOne) {
  Code lit = FixedLiterals();
  Code dist = FixedDistances();
  std::vector<int> dl(2, 1);
  std::vector<int> ll = ByteLiteralLengths(288);
  Code dlit(ll), ddist(dl);
  BitWriter out;
  FixedHeader(out, false);
  lit.Write(out, 'x');
  WriteMatch(out, lit, dist, 10, 1);
  lit.Write(out, 256);
  std::vector<int> all = ll;
  all.insert(all.end(), dl.begin(), dl.end());
  DynamicHeader(out, false, 288, 2, Plain(all));
  dlit.Write(out, 'y');
  WriteMatch(out, dlit, ddist, 5, 2);
  dlit.Write(out, 256);
  FixedHeader(out, true);
  lit.Write(out, 'z');
  WriteMatch(out, lit, dist, 4, 3);
  lit.Write(out, 256);
  Bytes expected = {'x'};
  Expand(expected, 10, 1);
  expected.push_back('y');
  Expand(expected, 5, 2);
  expected.push_back('z');
  Expand(expected, 4, 3);
  ExpectDecodes(out.bytes, expected);
}

TEST(Inflate, DynamicHeaders) {
  std::vector<int> ll = ByteLiteralLengths(288);
  Code dlit(ll);
  std::vector<int> withDistances = ll;
  withDistances.push_back(1);
  withDistances.push_back(1);

  // No distance codes (a single length 0): literals only; a length there is an invalid code.
  {
    std::vector<int> lengths = ll;
    lengths.push_back(0);
    BitWriter out;
    DynamicHeader(out, true, 288, 1, Plain(lengths));
    dlit.Write(out, 'k');
    dlit.Write(out, 256);
    ExpectDecodes(out.bytes, {'k'});
    BitWriter bad;
    DynamicHeader(bad, true, 288, 1, Plain(lengths));
    dlit.Write(bad, 'k');
    dlit.Write(bad, 257);
    dlit.Write(bad, 256);
    EXPECT_EQ(InflateStream(bad.bytes).fault, InflateInvalidCode);
  }
  // A repeat 16 as the first code-length symbol repeats 0: symbols 0 to 2 get no code.
  {
    std::vector<int> lengths = ByteLiteralLengths(288);
    lengths[0] = lengths[1] = lengths[2] = 0;
    lengths[3] = 7;  // keeps the code complete: 3 codes of 8 bits gone, one of 8 bits made 7
    lengths[4] = lengths[5] = 7;
    CodeLengthSymbols symbols = {{16, 0}};
    for (size_t i = 3; i < lengths.size(); ++i) symbols.push_back({lengths[i], 0});
    symbols.push_back({1, 0});
    symbols.push_back({1, 0});
    Code code(lengths);
    BitWriter out;
    DynamicHeader(out, true, 288, 2, symbols);
    code.Write(out, 'a' + 0);
    code.Write(out, 256);
    ExpectDecodes(out.bytes, {'a'});
  }
  // A repeat past nl + nd lengths.
  {
    CodeLengthSymbols symbols = Plain(withDistances);
    symbols.back() = {16, 0};  // 3 copies where 1 length is left
    BitWriter out;
    DynamicHeader(out, true, 288, 2, symbols);
    EXPECT_EQ(InflateStream(out.bytes).fault, InflateBadRepeat);
  }
  // A repeat may run from the literal/length lengths into the distance lengths.
  // Here the last literal/length length (9) is repeated into both distance lengths: an incomplete
  // distance code of two 9-bit codes, which is accepted.
  {
    CodeLengthSymbols symbols = Plain(std::vector<int>(ll.begin(), ll.end() - 1));
    symbols.push_back({16, 0});
    Code dist(std::vector<int>{9, 9});
    BitWriter out;
    DynamicHeader(out, true, 288, 2, symbols);
    dlit.Write(out, 'r');
    WriteMatch(out, dlit, dist, 3, 1);
    dlit.Write(out, 256);
    ExpectDecodes(out.bytes, {'r', 'r', 'r', 'r'});
  }
  // Over-subscribed and incomplete literal/length codes.
  for (int delta : {-1, +1}) {
    std::vector<int> lengths = withDistances;
    lengths[10] += delta;  // 7 bits: over-subscribed; 9 bits: incomplete
    BitWriter out;
    DynamicHeader(out, true, 288, 2, Plain(lengths));
    EXPECT_EQ(InflateStream(out.bytes).fault, InflateBadLiteralCode) << delta;
  }
  // An incomplete distance code is accepted; its free code is invalid.
  {
    std::vector<int> lengths = ll;
    lengths.push_back(1);
    lengths.push_back(0);
    Code dist(std::vector<int>{1, 1});
    BitWriter out;
    DynamicHeader(out, true, 288, 2, Plain(lengths));
    dlit.Write(out, 'm');
    WriteMatch(out, dlit, dist, 3, 1);
    dlit.Write(out, 256);
    ExpectDecodes(out.bytes, {'m', 'm', 'm', 'm'});
    BitWriter bad;
    DynamicHeader(bad, true, 288, 2, Plain(lengths));
    dlit.Write(bad, 'm');
    WriteMatch(bad, dlit, dist, 3, 2);  // distance code 1 is the free one
    dlit.Write(bad, 256);
    EXPECT_EQ(InflateStream(bad.bytes).fault, InflateInvalidCode);
  }
}

TEST(Inflate, InvalidSymbolsOfTheFixedCodes) {
  Code lit = FixedLiterals();
  Code dist = FixedDistances();
  for (int symbol : {286, 287}) {
    BitWriter out;
    FixedHeader(out, true);
    lit.Write(out, 'a');
    lit.Write(out, symbol);
    dist.Write(out, 0);
    lit.Write(out, 256);
    EXPECT_EQ(InflateStream(out.bytes).fault, InflateInvalidCode) << symbol;
  }
  for (int symbol : {30, 31}) {
    BitWriter out;
    FixedHeader(out, true);
    lit.Write(out, 'a');
    lit.Write(out, 257);
    dist.Write(out, symbol);
    lit.Write(out, 256);
    EXPECT_EQ(InflateStream(out.bytes).fault, InflateInvalidCode) << symbol;
  }
}

// ---- Cut, damaged and endless streams --------------------------------------------------------------------

TEST(Inflate, EveryCutOfAValidStreamFails) {
  // Stored, fixed and dynamic blocks in one stream, then a run of empty blocks.
  Bytes data = Concat(Text(3000, 11), RandomBytes(200, 12));
  BitWriter tail;
  StoredBlock(tail, false, {'s', 't'});
  Code lit = FixedLiterals();
  FixedHeader(tail, true);
  lit.Write(tail, 'u');
  lit.Write(tail, 256);
  // zlib's blocks, not marked last: a sync flush ends them with an empty stored block.
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  Bytes body(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = data.data();
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = body.data();
  z.avail_out = static_cast<uInt>(body.size());
  ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  body.resize(z.total_out);
  deflateEnd(&z);
  Bytes full = Concat(body, tail.bytes);
  Bytes expected = Concat(data, {'s', 't', 'u'});
  ExpectDecodes(full, expected);

  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << full.size());
    Decoded d = InflateStream(full, static_cast<int32_t>(cut));
    ASSERT_NE(d.fault, InflateOk);
    ASSERT_TRUE(d.bytes.empty());  // less than a window: nothing may be written
  }
  // The archive itself ending early (InputRemaining beyond the file) fails the same way.
  Bytes cut(full.begin(), full.begin() + static_cast<long>(full.size() / 2));
  Decoded d = InflateStream(cut, static_cast<int32_t>(full.size()));
  EXPECT_EQ(d.fault, InflateInputEnded);
}

TEST(Inflate, CutLargeStreamWritesOnlyFullWindows) {
  Bytes data = Text(100000, 13);
  Bytes stream = ZlibDeflate(data, 6, Z_DEFAULT_STRATEGY, 15);
  for (size_t cut : {stream.size() / 3, stream.size() - 1}) {
    Decoded d = InflateStream(stream, static_cast<int32_t>(cut));
    EXPECT_EQ(d.fault, InflateInputEnded);
    EXPECT_EQ(d.bytes.size() % 32768, 0u);
    EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), data.begin()));
  }
}

TEST(Inflate, EndlessOneBitsEnd) {
  // A fixed block header and nothing more: past the end the ones read as literal 255 without end.
  BitWriter fixed;
  FixedHeader(fixed, true);
  EXPECT_EQ(InflateStream(fixed.bytes, static_cast<int32_t>(fixed.bytes.size())).fault, InflateInputEnded);
  // Ones throughout: a fixed block, never marked last, whose codes are all ones.
  Bytes ones(50000, 0xFF);
  ones[0] = 0xFA;  // 0 (not last), 01 (fixed), then ones
  Decoded d = InflateStream(ones, static_cast<int32_t>(ones.size()));
  EXPECT_EQ(d.fault, InflateInputEnded);
  EXPECT_EQ(d.bytes.size() % 32768, 0u);
  // An empty input.
  EXPECT_EQ(InflateStream({}, 0).fault, InflateInputEnded);
}

TEST(Inflate, ThousandsOfEmptyBlocks) {
  Code lit = FixedLiterals();
  BitWriter out;
  // Over 32768 bytes of 10-bit blocks: block ends meet the input refills and the fast loop's margins.
  for (int i = 0; i < 40000; ++i) {
    FixedHeader(out, false);
    lit.Write(out, 256);
  }
  for (int i = 0; i < 5000; ++i) StoredBlock(out, false, {});
  FixedHeader(out, true);
  lit.Write(out, 256);
  Decoded d = InflateStream(out.bytes);
  EXPECT_EQ(d.fault, InflateOk);
  EXPECT_TRUE(d.bytes.empty());
  EXPECT_EQ(d.crc, 0u);  // RunningCrc stays 0xFFFFFFFF
}

// Code-length symbols for lengths, with runs of zeros as repeats 17 and 18.
CodeLengthSymbols Compact(const std::vector<int>& lengths) {
  CodeLengthSymbols symbols;
  for (size_t i = 0; i < lengths.size();) {
    size_t run = 0;
    while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) ++run;
    if (run >= 11) {
      symbols.push_back({18, static_cast<int>(run - 11)});
    } else if (run >= 3) {
      symbols.push_back({17, static_cast<int>(run - 3)});
    } else {
      symbols.push_back({lengths[i], 0});
      run = 1;
    }
    i += run;
  }
  return symbols;
}

// Small dynamic blocks (a 1-bit literal and a 1-bit end of block) run past the first input refill at
// 32768, shifted by every offset within a block, so that a block's data starts with bits fetched before
// the refill: the hand-over between the careful and the fast loop must keep every bit in its place.
TEST(Inflate, BlocksAcrossTheInputRefill) {
  std::vector<int> lengths(257 + 1, 0);
  lengths['a'] = 1;
  lengths[256] = 1;
  Code code(std::vector<int>(lengths.begin(), lengths.begin() + 257));
  for (int shift = 0; shift < 16; ++shift) {
    SCOPED_TRACE(shift);
    BitWriter out;
    StoredBlock(out, false, Bytes(static_cast<size_t>(shift), 'p'));
    Bytes expected(static_cast<size_t>(shift), 'p');
    while (out.bytes.size() < 34000) {
      DynamicHeader(out, false, 257, 1, Compact(lengths));
      code.Write(out, 'a');
      code.Write(out, 256);
      expected.push_back('a');
    }
    FixedHeader(out, true);
    FixedLiterals().Write(out, 256);
    ExpectDecodes(out.bytes, expected);
  }
}

// ---- Encrypted entries and write failures ----------------------------------------------------------------

// Primes the keys for the entry whose header is at headerOffset in the Info-ZIP archive and returns where its data starts.
size_t PrimeKeys(const Bytes& zip, size_t headerOffset, LocalFileHeader& header) {
  std::memcpy(&header, zip.data() + headerOffset, sizeof header);
  size_t encryption = headerOffset + 30 + header.NameLength + header.ExtraLength;
  uint8_t buffer[24];
  std::memcpy(buffer + 12, zip.data() + encryption, 12);
  Bytes password = ReadWholeFile(FixturePath("deflate/password"));
  EnsureCrcTable();
  EXPECT_TRUE(CheckEncryptionHeader(buffer, 12, EncryptionCheckByte(header), reinterpret_cast<const char*>(password.data()),
                                    static_cast<int>(password.size())));
  return encryption + 12;
}

TEST(Decoders, EncryptedEntriesFromInfoZip) {
  Bytes zip = ReadWholeFile(FixturePath("deflate/encrypted.zip"));
  Bytes plain = ReadWholeFile(FixturePath("deflate/encrypted.plain"));
  size_t offset = 0;
  for (int entry = 0; entry < 2; ++entry) {
    LocalFileHeader header;
    size_t data = PrimeKeys(zip, offset, header);
    ASSERT_TRUE(header.Flags & FlagEncrypted);
    ASSERT_GT(header.CompressedSize - 12, 32768u);  // the keys run on across reads
    bool stored = header.Method == MethodStored;
    SCOPED_TRACE(stored ? "stored" : "deflated");
    Decoded d = RunDecoder(stored ? CopyStored : Inflate, zip, static_cast<int32_t>(header.CompressedSize - 12),
                           (header.Flags & FlagEncrypted) != 0, data);
    EXPECT_TRUE(d.bytes == plain);
    EXPECT_EQ(d.crc, uint32_t{header.Crc});
    // Info-ZIP puts a data descriptor after an enciphered entry: the next header follows it.
    offset = data + header.CompressedSize - 12;
    while (offset + 4 <= zip.size() && std::memcmp(zip.data() + offset, "PK\3\4", 4) != 0) ++offset;
  }
}

// A write that fails or falls short leaves RunningCrc short of the bytes, so the entry fails its check.
// Both tests open the entry data, stored or deflated, as the decoder's input, then decode it with the
// output going to the handle given; both files are closed afterwards.
void OpenEntryInput(const Bytes& data, bool stored) {
  Bytes input = stored ? data : ZlibDeflate(data, 6, Z_DEFAULT_STRATEGY, 15);
  std::string path = HarnessDirectory() + "/input.bin";
  WriteWholeFile(path, input);
  Sink.InputFile = OpenFileForReading(path.c_str());
  Sink.InputEnciphered = false;
  Sink.InputRemaining = static_cast<int32_t>(input.size());
  Sink.RunningCrc = 0xFFFFFFFFu;
}

void DecodeEntryInto(bool stored, FileHandle output) {
  Sink.OutputHandle = output;
  if (stored) {
    CopyStored();
  } else {
    Inflate();
  }
  CloseFile(Sink.OutputHandle);
  CloseFile(Sink.InputFile);
}

TEST(Decoders, FailedWritesFailTheCrc) {
  Bytes data = Text(70000, 14);
  std::string readOnly = HarnessDirectory() + "/read_only.bin";
  WriteWholeFile(readOnly, {});
  for (int stored = 0; stored < 2; ++stored) {
    OpenEntryInput(data, stored);
    DecodeEntryInto(stored, OpenFileForReading(readOnly.c_str()));  // every write fails
    EXPECT_NE(~Sink.RunningCrc, ZlibCrc(data)) << (stored ? "stored" : "deflated");
    EXPECT_EQ(Sink.RunningCrc, 0xFFFFFFFFu);
  }
}

#ifndef _WIN32
// A file size limit makes the second window's write fall short (as a full disk would).
TEST(Decoders, ShortWritesFailTheCrc) {
  Bytes data = Text(70000, 15);
  for (int stored = 0; stored < 2; ++stored) {
    OpenEntryInput(data, stored);
    std::string output = HarnessDirectory() + "/short.bin";
    FileHandle handle = CreateFileForWriting(output.c_str());
    struct rlimit saved, limit;
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 40000;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    DecodeEntryInto(stored, handle);
    setrlimit(RLIMIT_FSIZE, &saved);
    Bytes written = ReadWholeFile(output);
    EXPECT_EQ(written.size(), 40000u);
    // The register covers exactly the bytes that reached the file, so it differs from the entry's CRC.
    EXPECT_EQ(~Sink.RunningCrc, ZlibCrc(written));
    EXPECT_NE(~Sink.RunningCrc, ZlibCrc(data)) << (stored ? "stored" : "deflated");
  }
}
#endif

}  // namespace
