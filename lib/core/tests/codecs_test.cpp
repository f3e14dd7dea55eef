/*
 * Tests bit packing, an LZW codec, zlib blob compression and the fixed-size memory buffers that
 * serve as their output. Helpers turn byte vectors into streams and back; CodeStream and
 * ParseCodes work on raw LZW codes, so tests can hand the decoder streams of their own or see the
 * widths an encoder used. LZW codes below 256 are bytes, 256 ends the stream, 257 widens the codes
 * by one bit, 258 resets them to 9 bits, and dictionary strings start at 259. Codecs return 1 for
 * success and 0 for failure. Blob output is held against what zlib's own compress2 gives for the
 * same input.
 */
#include "core/codecs.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using BytesCodecs = std::vector<uint8_t>;

// The stream holds its own copy of the bytes, so it may outlive the vector it was made from.
std::istringstream InputOf(const BytesCodecs& data) {
  return std::istringstream(std::string(data.begin(), data.end()), std::ios::binary);
}

BytesCodecs BytesOf(const std::string& text) { return BytesCodecs(text.begin(), text.end()); }

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on every
// platform and the exact counts in the tests can hold.
BytesCodecs Random(std::size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  BytesCodecs out(n);
  for (auto& b : out) b = static_cast<uint8_t>(gen());
  return out;
}

// Random text over a small alphabet: compresses well and grows long dictionary strings.
BytesCodecs Texty(std::size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  BytesCodecs out(n);
  for (auto& b : out) b = static_cast<uint8_t>('a' + gen() % 4);
  return out;
}

// Encoding into an unbounded stream.
BytesCodecs LzwEncode(const BytesCodecs& data) {
  GLzwCodec codec;
  auto in = InputOf(data);
  std::ostringstream out(std::ios::binary);
  // A failed expectation does not stop the helper: the caller still gets whatever bytes were
  // written.
  EXPECT_EQ(codec.Encode(in, out), 1);
  const std::string s = out.str();
  return BytesCodecs(s.begin(), s.end());
}

// The output is copied to decoded even when the decode fails, so that callers can check how much a
// failed call wrote. Earlier contents of decoded are replaced.
int LzwDecode(const BytesCodecs& codes, BytesCodecs& decoded,
              std::size_t limit = GLzwCodec::kDefaultDecodeLimit) {
  GLzwCodec codec;
  auto in = InputOf(codes);
  std::ostringstream out(std::ios::binary);
  const int result = codec.Decode(in, out, limit);
  const std::string s = out.str();
  decoded.assign(s.begin(), s.end());
  return result;
}

// Writes codes with the widths a decoder follows: 257 widens after it is written, 258 resets to 9.
BytesCodecs CodeStream(const std::vector<uint32_t>& codes) {
  std::ostringstream out(std::ios::binary);
  {
    // The inner scope ends the writer before the text is taken from the stream, because the last
    // bits may not fill a byte and can still be held back.
    GBitWriter bits(out);
    unsigned width = 9;
    for (uint32_t c : codes) {
      // The code goes out in the current width first and the width changes after it, so a 257
      // itself still has the narrower width.
      EXPECT_TRUE(bits.WriteBits(c, width));
      if (c == 257) ++width;
      if (c == 258) width = 9;
    }
  }
  const std::string s = out.str();
  return BytesCodecs(s.begin(), s.end());
}

// The width is the one the code was read with: a 257 read in 9 bits is listed with 9, and the code
// after it with 10.
struct ParsedCode {
  uint32_t code;
  unsigned width;
};

// Reads an encoder's code stream back into codes with the width each was written in.
std::vector<ParsedCode> ParseCodes(const BytesCodecs& stream) {
  auto in = InputOf(stream);
  GBitReader bits(in);
  std::vector<ParsedCode> codes;
  unsigned width = 9;
  uint32_t c = 0;
  // Stops after the end code, so padding bits are not taken for a code. A stream without one
  // yields the codes read before the input ran out.
  while (bits.ReadBits(width, c)) {
    codes.push_back({c, width});
    if (c == 256) break;
    if (c == 257) ++width;
    if (c == 258) width = 9;
  }
  return codes;
}

std::string HexCodecs(const BytesCodecs& bytes) {
  std::string out;
  char buf[4];
  for (uint8_t b : bytes) {
    // Two digits, a space and the closing zero fill the four bytes of buf exactly.
    std::snprintf(buf, sizeof buf, "%02x ", b);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// The 15 bits 101 0 111111111 10 split into 10101111 and 1111110; one zero bit fills the second
// byte, giving af fc.
TEST(BitStreams, WriteHighestBitFirstAndPadTheLastByte) {
  std::ostringstream out(std::ios::binary);
  GBitWriter bits(out);
  EXPECT_TRUE(bits.WriteBits(0x5, 3));      // 101
  EXPECT_TRUE(bits.WriteBit(false));        // 0
  EXPECT_TRUE(bits.WriteBits(0x1FF, 9));    // 1 1111 1111
  EXPECT_TRUE(bits.WriteBits(0x2, 2));      // 10
  EXPECT_TRUE(bits.Close());
  EXPECT_FALSE(bits.WriteBit(true));        // detached after Close
  const std::string s = out.str();
  EXPECT_EQ(HexCodecs(BytesCodecs(s.begin(), s.end())), "af fc");

  auto in = InputOf(BytesCodecs{0xaf, 0xfc});
  GBitReader reader(in);
  uint32_t v = 0;
  bool bit = true;
  EXPECT_TRUE(reader.ReadBits(3, v));
  EXPECT_EQ(v, 5u);
  EXPECT_TRUE(reader.ReadBit(bit));
  EXPECT_FALSE(bit);
  // 3 + 1 + 12 bits use up all 16, so the padding bit reads as data and the end shows only on the
  // next read.
  EXPECT_TRUE(reader.ReadBits(12, v));
  EXPECT_EQ(v, 0xFFCu);  // ten ones, then the two zero bits written and padded
  EXPECT_FALSE(reader.ReadBit(bit));  // end of input
}

TEST(BitStreams, WriterFailsWhenTheOutputIsFull) {
  char buffer[1];
  GMemoryOutBuf buf({reinterpret_cast<uint8_t*>(buffer), sizeof buffer});
  std::ostream out(&buf);
  GBitWriter bits(out);
  EXPECT_TRUE(bits.WriteBits(0xAB, 8));
  EXPECT_FALSE(bits.WriteBits(0xCD, 8));
  // The failure sticks: a single bit would not fill a byte, yet it is refused once an earlier byte
  // could not be written, and Close reports it too.
  EXPECT_FALSE(bits.WriteBit(true));
  EXPECT_FALSE(bits.Close());
}

TEST(LzwCodec, EncodesKnownInputsToExactCodeStreams) {
  struct Case {
    const char* input;
    const char* codes;
  };
  // ABABABA traced: 65 and 66 add 259 "AB" and 260 "BA"; writing 259 adds 261 "ABA", which is
  // written next, so the text is A, B, AB, ABA. Five 9-bit codes make 45 bits, padded to six
  // bytes.
  const Case cases[] = {
      {"", "80 40 00"},                 // 256 twice in 9 bits
      {"ABABABA", "20 90 a0 70 58 00"}, // 65 66 259 261 256
      {"AAAA", "20 c0 c8 30 00"},       // 65 259 65 256: 259 is the decoder's next free code
  };
  for (const auto& c : cases) {
    const BytesCodecs encoded = LzwEncode(BytesOf(c.input));
    EXPECT_EQ(HexCodecs(encoded), c.codes) << c.input;
    BytesCodecs decoded;
    EXPECT_EQ(LzwDecode(encoded, decoded), 1) << c.input;
    EXPECT_EQ(decoded, BytesOf(c.input));
  }
}

TEST(LzwCodec, RoundTripsVariedInputs) {
  const BytesCodecs inputs[] = {
      BytesOf("x"),
      BytesCodecs(100000, 0x00),  // one long run: every new code is the decoder's next free code
      Random(5000, 1),
      Texty(300000, 2),     // long strings and several resets
      Random(150000, 3),    // resets with short strings
  };
  // Sharing one codec shows that no dictionary or width is left over from one run to the next.
  GLzwCodec codec;  // one codec runs several encodes and decodes
  for (const auto& input : inputs) {
    auto in = InputOf(input);
    std::ostringstream encoded(std::ios::binary);
    ASSERT_EQ(codec.Encode(in, encoded), 1);
    auto codes = std::istringstream(encoded.str(), std::ios::binary);
    std::ostringstream decoded(std::ios::binary);
    ASSERT_EQ(codec.Decode(codes, decoded), 1);
    // Wrapped in EXPECT_TRUE, so a mismatch reports the input's size instead of printing up to
    // 300000 bytes.
    EXPECT_TRUE(decoded.str() == std::string(input.begin(), input.end())) << input.size();
  }
}

TEST(LzwCodec, WidensRightAfterTheCodeThatAssignedCode511) {
  // Random bytes: each data code but the last adds one entry, the k-th adding code 258 + k.
  const auto codes = ParseCodes(LzwEncode(Random(2000, 7)));
  // Counts the codes in front of the first 257. Nothing but data comes earlier, so the count and
  // the index of the 257 are both 253.
  std::size_t data = 0;
  std::size_t widenAt = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i].code == 257) {
      widenAt = i;
      break;
    }
    ++data;
    EXPECT_EQ(codes[i].width, 9u);
  }
  EXPECT_EQ(data, 253u);  // the 253rd entry is code 511; next free is then 512
  ASSERT_EQ(widenAt, 253u);
  EXPECT_EQ(codes[widenAt].width, 9u);
  // The widening takes effect only with the code that follows the 257.
  EXPECT_EQ(codes[widenAt + 1].width, 10u);
}

TEST(LzwCodec, ResetsAfterAssigningCode32767AndDecoderFollows) {
  const BytesCodecs input = Random(120000, 11);
  const BytesCodecs encoded = LzwEncode(input);
  const auto codes = ParseCodes(encoded);
  std::size_t data = 0;
  std::size_t widens = 0;
  std::size_t resetAt = 0;
  // Stops at the first reset. Anything other than 257 counts as data up to there, which holds
  // because the end code comes later.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i].code == 258) {
      resetAt = i;
      break;
    }
    if (codes[i].code == 257) {
      ++widens;
    } else {
      ++data;
    }
  }
  ASSERT_NE(resetAt, 0u);
  EXPECT_EQ(data, 32767u - 258u);  // entries 259 to 32767
  // One widening each when the next free code reaches 512, 1024, 2048, 4096, 8192 and 16384. Code
  // 32768 would need 16 bits, so a reset comes instead.
  EXPECT_EQ(widens, 6u);           // 9 to 15 bits
  EXPECT_EQ(codes[resetAt].width, 15u);
  EXPECT_EQ(codes[resetAt + 1].width, 9u);
  // A reset empties the dictionary, so the next code can only be a plain byte.
  EXPECT_LT(codes[resetAt + 1].code, 256u);
  BytesCodecs decoded;
  EXPECT_EQ(LzwDecode(encoded, decoded), 1);
  EXPECT_TRUE(decoded == input);
}

// The decoder meets such a code before it has stored its string, which must be the previous string
// plus that string's own first byte. Here 1 + 2 + 3 letters give the six.
TEST(LzwCodec, DecodesACodeEqualToTheNextFreeCode) {
  // 65 "A"; 259 (next free) "AA"; 260 (next free) "AA" + "A"; end.
  BytesCodecs decoded;
  EXPECT_EQ(LzwDecode(CodeStream({65, 259, 260, 256}), decoded), 1);
  EXPECT_EQ(decoded, BytesOf("AAAAAA"));
}

TEST(LzwCodec, DamagedCodeStreamsFail) {
  // Six widenings bring the codes to 15 bits, the widest allowed, so the failure comes from the
  // dictionary and not from the width.
  std::vector<uint32_t> overflow = {65, 257, 257, 257, 257, 257, 257};
  // Codes 259 to 32767 give room for 32509 strings, fewer than the 35000 codes sent.
  overflow.insert(overflow.end(), 35000, 66);  // no reset: the dictionary runs full
  overflow.push_back(256);
  struct Case {
    const char* what;
    std::vector<uint32_t> codes;
  };
  // After the single code 65 the next free code is 259, so 261 names a string that cannot exist
  // yet. Seven widenings from 9 bits would reach 16. The last case holds good data but must still
  // fail, since only code 256 ends a stream properly.
  const Case cases[] = {
      {"code past the next free code", {65, 261, 256}},
      {"first code not a byte", {300, 256}},
      {"widen at the start", {257, 65, 256}},
      {"first code after a reset not a byte", {65, 258, 259, 256}},
      {"widening past 15 bits", {65, 257, 257, 257, 257, 257, 257, 257, 66, 256}},
      {"dictionary overflow", overflow},
      {"no end code", {65, 66}},
  };
  for (const auto& c : cases) {
    BytesCodecs decoded;
    EXPECT_EQ(LzwDecode(CodeStream(c.codes), decoded), 0) << c.what;
  }
}

TEST(LzwCodec, EveryTruncationAndRandomDamageIsHandled) {
  const BytesCodecs encoded = LzwEncode(Texty(1500, 5));
  BytesCodecs decoded;
  // Covers each shorter length, from the empty stream to one byte missing.
  for (std::size_t n = 0; n < encoded.size(); ++n) {
    EXPECT_EQ(LzwDecode(BytesCodecs(encoded.begin(), encoded.begin() + n), decoded), 0) << n;
  }
  std::mt19937 gen(99);
  for (int i = 0; i < 300; ++i) {
    BytesCodecs damaged = encoded;
    // One flipped bit may still leave a stream that decodes, perhaps to other text, so both
    // results are accepted; what matters is that the call comes back with one of them.
    damaged[gen() % damaged.size()] ^= static_cast<uint8_t>(1u << (gen() % 8));
    const int result = LzwDecode(damaged, decoded);
    EXPECT_TRUE(result == 0 || result == 1);
  }
  for (int i = 0; i < 100; ++i) {
    // Random bytes can spell codes that expand a great deal, so the output is capped at 1 MiB and
    // its size is checked even when the call fails.
    const int result = LzwDecode(Random(200, 1000 + i), decoded, 1 << 20);
    EXPECT_TRUE(result == 0 || result == 1);
    EXPECT_LE(decoded.size(), std::size_t{1} << 20);
  }
}

TEST(LzwCodec, DecodeStopsAtTheOutputLimitOrAFullOutput) {
  const BytesCodecs input(5000, 'z');
  const BytesCodecs encoded = LzwEncode(input);
  BytesCodecs decoded;
  // The limit is inclusive: 5000 bytes pass with a limit of 5000 and fail with 4999.
  EXPECT_EQ(LzwDecode(encoded, decoded, 5000), 1);
  EXPECT_EQ(LzwDecode(encoded, decoded, 4999), 0);
  EXPECT_LE(decoded.size(), 4999u);

  std::vector<char> buffer(4999);
  GMemoryOutBuf buf({reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()});
  std::ostream out(&buf);
  auto in = InputOf(encoded);
  GLzwCodec codec;
  // Here the default limit would allow all 5000 bytes and the stream itself runs out after 4999;
  // Decode has to notice the failed write.
  EXPECT_EQ(codec.Decode(in, out), 0);
}

TEST(LzwCodec, EncodeFailsWhenTheOutputCannotTakeTheCodes) {
  // Bitmap use: the codes must fit one byte less than the data (after a 4-byte length).
  const BytesCodecs incompressible = Random(64, 3);
  // The 64 data bytes less 4 for the length and 1 for the required gain leave 59 for the codes.
  std::vector<char> buffer(incompressible.size() - 5);
  GMemoryOutBuf buf({reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()});
  std::ostream out(&buf);
  auto in = InputOf(incompressible);
  GLzwCodec codec;
  EXPECT_EQ(codec.Encode(in, out), 0);

  const BytesCodecs compressible(64, 'q');
  GMemoryOutBuf buf2({reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()});
  std::ostream out2(&buf2);
  auto in2 = InputOf(compressible);
  // The same codec has to work again after its failed run. The 64 equal bytes split into strings
  // of 1 to 10 bytes, 55 in all, and a last one of 9; with the end code that is 12 codes of 9
  // bits, or 14 bytes.
  EXPECT_EQ(codec.Encode(in2, out2), 1);
  BytesCodecs decoded;
  // Only the written part is passed on; the bytes behind it are left from the failed encode into
  // the same buffer.
  EXPECT_EQ(LzwDecode(BytesCodecs(buffer.begin(), buffer.begin() + buf2.Written()), decoded), 1);
  EXPECT_EQ(decoded, compressible);
}

TEST(MemoryStreams, SeekTellAndTheFixedCapacityOfTheOutput) {
  uint8_t space[8] = {};
  GMemoryOutBuf outBuf(space);
  std::ostream out(&outBuf);
  EXPECT_EQ(static_cast<long>(out.seekp(0, std::ios::end).tellp()), 8);  // the end is the capacity
  EXPECT_EQ(outBuf.Written(), 0u);
  out.seekp(2).write("abc", 3);
  // Written is the furthest position reached, not the number of bytes put: 2 + 3 = 5, although the
  // first two were skipped. Going back to overwrite byte 0 leaves it at 5.
  EXPECT_EQ(outBuf.Written(), 5u);
  out.seekp(0).put('z');
  EXPECT_EQ(outBuf.Written(), 5u);
  out.seekp(6).write("xyz", 3);  // one byte too many
  EXPECT_FALSE(out);
  // The overlong write stored the two bytes that fit, 78 79 at 6 and 7, before it failed. Bytes 1
  // and 5 were never written and keep their zeros.
  EXPECT_EQ(HexCodecs(BytesCodecs(space, space + 8)), "7a 00 61 62 63 00 78 79");

  const uint8_t data[] = {1, 2, 3, 4};
  GMemoryInBuf inBuf(data);
  std::istream in(&inBuf);
  EXPECT_EQ(static_cast<long>(in.seekg(0, std::ios::end).tellg()), 4);
  in.seekg(1);
  EXPECT_EQ(in.get(), 2);
  EXPECT_EQ(static_cast<long>(in.tellg()), 2);
  in.seekg(3);
  EXPECT_EQ(in.get(), 4);
  EXPECT_EQ(in.get(), std::istream::traits_type::eof());
}

TEST(BlobCompressor, RoundTripsThroughAFixedOutput) {
  const BytesCodecs input = Texty(4000, 8);
  std::vector<char> packed(4000);
  GMemoryOutBuf buf({reinterpret_cast<uint8_t*>(packed.data()), packed.size()});
  std::ostream out(&buf);
  auto in = InputOf(input);
  ASSERT_EQ(GBlobCompressor::Compress(in, out), 1);
  const std::size_t length = buf.Written();
  EXPECT_EQ(HexCodecs(BytesCodecs(packed.begin(), packed.begin() + 2)), "78 9c");  // zlib, default level

  // The reader gets just the compressed length, not the unused rest of the buffer.
  GMemoryInBuf packedBuf({reinterpret_cast<const uint8_t*>(packed.data()), length});
  std::istream packedIn(&packedBuf);
  std::ostringstream expanded(std::ios::binary);
  ASSERT_EQ(GBlobCompressor::Decompress(packedIn, expanded), 1);
  EXPECT_TRUE(expanded.str() == std::string(input.begin(), input.end()));
}

TEST(BlobCompressor, CompressFailsWithoutRoomAndLeavesTheOutputUntouched) {
  const BytesCodecs texty = Texty(4000, 9);
  std::ostringstream probe(std::ios::binary);
  {
    std::vector<char> big(4000);
    GMemoryOutBuf buf({reinterpret_cast<uint8_t*>(big.data()), big.size()});
    std::ostream out(&buf);
    auto in = InputOf(texty);
    ASSERT_EQ(GBlobCompressor::Compress(in, out), 1);
    probe << buf.Written();
  }
  // The length found by the trial run is the smallest space that works, so the first case below,
  // with one byte less, is the tightest failure.
  const std::size_t needed = std::stoul(probe.str());
  struct Case {
    const char* what;
    BytesCodecs input;
    std::size_t space;
  };
  // The other two cases have room to spare and are still refused: random bytes come out longer
  // than they went in, and empty input has nothing to gain.
  const Case cases[] = {
      {"one byte short", texty, needed - 1},
      {"incompressible data", Random(1000, 4), 4000},
      {"empty input", BytesCodecs{}, 100},
  };
  for (const auto& c : cases) {
    // The buffer starts as a fixed pattern, so a single stray byte written by a refused call would
    // show.
    std::vector<char> space(c.space, '\xEE');
    GMemoryOutBuf buf({reinterpret_cast<uint8_t*>(space.data()), space.size()});
    std::ostream out(&buf);
    auto in = InputOf(c.input);
    EXPECT_EQ(GBlobCompressor::Compress(in, out), 0) << c.what;
    EXPECT_EQ(std::string(space.begin(), space.end()), std::string(c.space, '\xEE')) << c.what;
  }
}

// The stored form is zlib's one-call compression at the default level, byte for byte, for every input of
// a run: after inputs of other sizes and after inputs that did not fit.
TEST(BlobCompressor, CompressWritesZlibsOneCallBytesWhateverCameBefore) {
  const BytesCodecs texty = Texty(4000, 11);
  struct Case {
    const char* what;
    BytesCodecs input;
    std::size_t space;  // 0: as much as the input
  };
  const Case cases[] = {
      {"text", texty, 0},
      {"text without room", texty, 40},
      {"incompressible data", Random(1000, 12), 0},
      {"one repeated byte", BytesCodecs(16000, 'k'), 0},
      {"short text", Texty(60, 13), 0},
      {"text again", texty, 0},
      {"other text", Texty(3000, 14), 0},
  };
  // The second round makes the first input follow the last, so it too is compressed after others
  // have gone through.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // compressBound gives enough space for any input of that size, so the reference call cannot
      // fail for lack of room.
      BytesCodecs expected(compressBound(c.input.size()));
      uLongf expectedLength = expected.size();
      ASSERT_EQ(compress2(expected.data(), &expectedLength, c.input.data(), c.input.size(), Z_DEFAULT_COMPRESSION),
                Z_OK);
      expected.resize(expectedLength);
      const std::size_t space = c.space != 0 ? c.space : c.input.size();
      BytesCodecs packed(space);
      GMemoryOutBuf buf(packed);
      std::ostream out(&buf);
      auto in = InputOf(c.input);
      const int result = GBlobCompressor::Compress(in, out);
      // What is expected follows from the reference length alone: a result longer than the space
      // must be refused, as the text is with only 40 bytes.
      if (expected.size() > space) {
        EXPECT_EQ(result, 0);
        continue;
      }
      ASSERT_EQ(result, 1);
      EXPECT_EQ(HexCodecs(BytesCodecs(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(buf.Written()))), HexCodecs(expected));
    }
  }
}

// Threads that compress at once each get a compression state of their own: every input is still zlib's
// one-call bytes.
TEST(BlobCompressorThreads, EachThreadWritesZlibsOneCallBytes) {
  constexpr int kThreads = 6;
  std::vector<BytesCodecs> inputs;
  std::vector<BytesCodecs> expected;
  for (int i = 0; i < kThreads; ++i) {
    inputs.push_back(i % 2 == 0 ? Texty(500 + 700 * i, 20 + i) : Random(300 + 100 * i, 30 + i));
    BytesCodecs packed(compressBound(inputs.back().size()));
    uLongf length = packed.size();
    ASSERT_EQ(compress2(packed.data(), &length, inputs.back().data(), inputs.back().size(), Z_DEFAULT_COMPRESSION),
              Z_OK);
    packed.resize(length);
    expected.push_back(std::move(packed));
  }
  // Each thread counts its failures in its own element, so no lock is needed; the counts are read
  // after the joins.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t; the vectors are
    // captured by reference and live until the joins.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        // The shift by t sets the threads off on different inputs, and 50 rounds take each thread
        // through all six several times.
        const int which = (t + round) % kThreads;
        // The 64 spare bytes leave room even for random data that grew, so a refusal comes from
        // the comparison with the input's length and not from a full buffer.
        BytesCodecs packed(inputs[which].size() + 64);
        GMemoryOutBuf buf(packed);
        std::ostream out(&buf);
        auto in = InputOf(inputs[which]);
        // No longer than its input, or it is refused (random bytes do not shrink).
        const bool fits = expected[which].size() <= inputs[which].size();
        const int result = GBlobCompressor::Compress(in, out);
        if (!fits) {
          wrong[t] += result != 0 ? 1 : 0;
        } else if (result != 1 || BytesCodecs(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(buf.Written())) !=
                                      expected[which]) {
          ++wrong[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

TEST(BlobCompressor, DecompressHonoursTheSizeLimitAndRejectsBadData) {
  // Packs with zlib directly, so that the expected results do not rest on Compress.
  auto packedOf = [](std::size_t n) {
    const BytesCodecs raw(n, 'k');
    BytesCodecs packed(compressBound(n));
    uLongf length = packed.size();
    EXPECT_EQ(compress2(packed.data(), &length, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION), Z_OK);
    packed.resize(length);
    return packed;
  };
  const BytesCodecs atLimit = packedOf(16000);
  BytesCodecs damaged = atLimit;
  damaged.back() ^= 0x55;  // the checksum no longer matches
  struct Case {
    const char* what;
    BytesCodecs input;
    int result;
    std::size_t expandedSize;
  };
  // 16001 bytes are refused although their stream is valid: the limit applies to the expanded
  // size, however small the packed form. The truncated case loses 3 of the 4 checksum bytes that
  // end a zlib stream, so all its data is there and it must still fail.
  const Case cases[] = {
      {"exactly 16000 bytes", atLimit, 1, 16000},
      {"16001 bytes", packedOf(16001), 0, 0},
      {"damaged", damaged, 0, 0},
      {"truncated", BytesCodecs(atLimit.begin(), atLimit.end() - 3), 0, 0},
      {"not zlib", BytesOf("plain text"), 0, 0},
      {"empty", BytesCodecs{}, 0, 0},
  };
  for (const auto& c : cases) {
    auto in = InputOf(c.input);
    std::ostringstream out(std::ios::binary);
    EXPECT_EQ(GBlobCompressor::Decompress(in, out), c.result) << c.what;
    // Output is compared only after a success; a refused call may have written something, and
    // expandedSize means nothing there.
    if (c.result == 1) {
      EXPECT_EQ(out.str(), std::string(c.expandedSize, 'k')) << c.what;
    }
  }
}

}  // namespace
