/*
 * Checks the PCL XL stream writer byte by byte: each test writes through an in-memory sink and
 * compares what arrives there with hand-written hex. Most value tests are tables of small writer
 * functions, run on a fresh stream, flushed and compared as text. Later groups cover the error
 * state held in the stream, its creation, flushing and destruction, run-length rows, and how
 * values are split over buffers of a few bytes. Bytes reach the sink only when the buffer is
 * flushed, so a test that expects the full output flushes before it looks. The buffering tests
 * also rely on the sink's list of call sizes to see where the stream chose to flush.
 */
#include "pclxl/xlstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "core/trace.h"
#include "support/pclxl_capture.h"

namespace {

using drvtest::XLBuffered;
using drvtest::XLBytes;
using drvtest::XLCaptureSink;
using drvtest::XLHex;

using Writer = std::function<void(XLStream*)>;

// The bytes a writer produces on a fresh stream of the given size.
std::string Written(const Writer& write, int32_t size = 8192) {
  // The stream keeps a pointer to the sink, so the sink is declared first and outlives it.
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(size, &sink, 0));
  write(s.get());
  // Destroying a stream does not flush it, so without this call the bytes still in the buffer
  // would be missing from the result.
  XLStreamFlush(s.get());
  return XLHex(sink.bytes);
}

// One row of a table test. The expected hex goes through XLBytes and XLHex before the comparison,
// so its spacing need not match the output format exactly.
struct ByteCase {
  const char* name;
  Writer write;
  const char* hex;
};

// Every case gets its own stream, so an error latched by one writer cannot silence the next.
// EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells which
// one failed.
void ExpectCases(const std::vector<ByteCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(Written(c.write), XLHex(XLBytes(c.hex))) << c.name;
}

// The high digit of the tag gives the shape (C single, D pair, E box) and the low digit the type:
// 0 ubyte, 1 uint16, 2 uint32, 3 sint16, 4 sint32, 5 real32. Values follow low byte first, so 600
// (0x0258) goes out as 58 02. A pair or box has one tag in front, not one for each coordinate.
TEST(XLTypedValues, SingleValuesPairsAndBoxes) {
  ExpectCases({
      {"ubyte", [](XLStream* s) { XLWriteUByte(s, 0xAB); }, "C0 AB"},
      {"uint16", [](XLStream* s) { XLWriteUInt16(s, 0x1234); }, "C1 34 12"},
      {"uint32", [](XLStream* s) { XLWriteUInt32(s, 0x12345678); }, "C2 78 56 34 12"},
      {"sint16", [](XLStream* s) { XLWriteSInt16(s, -2); }, "C3 FE FF"},
      {"sint32", [](XLStream* s) { XLWriteSInt32(s, -2); }, "C4 FE FF FF FF"},
      {"real32", [](XLStream* s) { XLWriteReal32(s, 1.0f); }, "C5 00 00 80 3F"},
      {"ubyte xy", [](XLStream* s) { XLWriteUByteXY(s, 1, 2); }, "D0 01 02"},
      {"uint16 xy", [](XLStream* s) { XLWriteUInt16XY(s, 600, 1); }, "D1 58 02 01 00"},
      {"uint32 xy", [](XLStream* s) { XLWriteUInt32XY(s, 1, 0x01000000); },
       "D2 01 00 00 00 00 00 00 01"},
      {"sint16 xy", [](XLStream* s) { XLWriteSInt16XY(s, -1, 2); }, "D3 FF FF 02 00"},
      {"sint32 xy", [](XLStream* s) { XLWriteSInt32XY(s, -1, 2); }, "D4 FF FF FF FF 02 00 00 00"},
      {"real32 xy", [](XLStream* s) { XLWriteReal32XY(s, -2.0f, 0.5f); },
       "D5 00 00 00 C0 00 00 00 3F"},
      {"ubyte box", [](XLStream* s) { XLWriteUByteBox(s, 1, 2, 3, 4); }, "E0 01 02 03 04"},
      {"uint16 box", [](XLStream* s) { XLWriteUInt16Box(s, 1, 2, 3, 0x400); },
       "E1 01 00 02 00 03 00 00 04"},
      {"uint32 box", [](XLStream* s) { XLWriteUInt32Box(s, 1, 2, 3, 4); },
       "E2 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"},
      {"sint16 box", [](XLStream* s) { XLWriteSInt16Box(s, 0, 0, 100, -50); },
       "E3 00 00 00 00 64 00 CE FF"},
      {"sint32 box", [](XLStream* s) { XLWriteSInt32Box(s, -1, 0, 1, 2); },
       "E4 FF FF FF FF 00 00 00 00 01 00 00 00 02 00 00 00"},
      {"real32 box", [](XLStream* s) { XLWriteReal32Box(s, 1.0f, 2.0f, -1.0f, 0.0f); },
       "E5 00 00 80 3F 00 00 00 40 00 00 80 BF 00 00 00 00"},
  });
}

// An array is its tag (C8 to CD), then the count as a tagged uint16 (C1 and two bytes), then the
// untagged elements. The count is of elements, not bytes: two uint16 values give 02 00 followed by
// four bytes. An empty array still carries its tag and a zero count, and its data pointer may be
// null.
TEST(XLTypedValues, ArraysCarryATaggedElementCount) {
  // The arrays are static so that the captureless lambdas below can name them; plain locals would
  // have to be captured.
  static const uint8_t bytes[] = {1, 2, 3};
  static const uint16_t u16[] = {0x0102, 0xFFFF};
  static const uint32_t u32[] = {0x01020304};
  static const int16_t s16[] = {-1, 300};
  static const int32_t s32[] = {-2};
  static const float r32[] = {1.0f, -0.5f};
  // Only the low byte of each short is kept, without clamping: 10 gives 0A, 20 gives 14, and both
  // 0x1FF and -1 give FF.
  static const int16_t shorts[] = {10, 20, 0x1FF, -1};
  ExpectCases({
      {"ubyte array", [](XLStream* s) { XLWriteUByteArray(s, bytes, 3); }, "C8 C1 03 00 01 02 03"},
      {"empty ubyte array", [](XLStream* s) { XLWriteUByteArray(s, nullptr, 0); }, "C8 C1 00 00"},
      {"uint16 array", [](XLStream* s) { XLWriteUInt16Array(s, u16, 2); },
       "C9 C1 02 00 02 01 FF FF"},
      {"uint32 array", [](XLStream* s) { XLWriteUInt32Array(s, u32, 1); },
       "CA C1 01 00 04 03 02 01"},
      {"sint16 array", [](XLStream* s) { XLWriteSInt16Array(s, s16, 2); },
       "CB C1 02 00 FF FF 2C 01"},
      {"sint32 array", [](XLStream* s) { XLWriteSInt32Array(s, s32, 1); },
       "CC C1 01 00 FE FF FF FF"},
      {"real32 array", [](XLStream* s) { XLWriteReal32Array(s, r32, 2); },
       "CD C1 02 00 00 00 80 3F 00 00 00 BF"},
      {"low bytes of shorts", [](XLStream* s) { XLWriteUByteArrayFromShorts(s, shorts, 4); },
       "C8 C1 04 00 0A 14 FF FF"},
  });
}

// Up to 255 the length is FB and one byte; from 256 on it is FA and four bytes, low byte first, so
// 70000 (0x11170) becomes 70 11 01 00. XLWriteDataLength32 uses the long form even for a length of
// 5.
TEST(XLEmbeddedData, LengthsUseTheShortFormBelow256) {
  ExpectCases({
      {"length 0", [](XLStream* s) { XLWriteDataLength(s, 0); }, "FB 00"},
      {"length 255", [](XLStream* s) { XLWriteDataLength(s, 255); }, "FB FF"},
      {"length 256", [](XLStream* s) { XLWriteDataLength(s, 256); }, "FA 00 01 00 00"},
      {"length 70000", [](XLStream* s) { XLWriteDataLength(s, 70000); }, "FA 70 11 01 00"},
      {"length32 of 5", [](XLStream* s) { XLWriteDataLength32(s, 5); }, "FA 05 00 00 00"},
  });
}

// The length is in bytes, not elements, so two uint16 values announce 4. It takes the long FA form
// even for two bytes, and it stays low byte first in the big-endian variants, where only the
// elements are turned round.
TEST(XLEmbeddedData, ElementsFollowTheirByteLength) {
  static const uint8_t bytes[] = {0xAA, 0xBB};
  static const uint16_t u16[] = {0x0102, 0x0304};
  static const uint32_t u32[] = {0x01020304};
  static const float r32[] = {1.0f};
  ExpectCases({
      {"bytes", [](XLStream* s) { XLWriteEmbeddedData(s, bytes, 2); }, "FA 02 00 00 00 AA BB"},
      {"uint16 le", [](XLStream* s) { XLWriteEmbeddedDataUInt16LE(s, u16, 2); },
       "FA 04 00 00 00 02 01 04 03"},
      {"uint16 be", [](XLStream* s) { XLWriteEmbeddedDataUInt16BE(s, u16, 2); },
       "FA 04 00 00 00 01 02 03 04"},
      {"uint32 le", [](XLStream* s) { XLWriteEmbeddedDataUInt32LE(s, u32, 1); },
       "FA 04 00 00 00 04 03 02 01"},
      {"uint32 be", [](XLStream* s) { XLWriteEmbeddedDataUInt32BE(s, u32, 1); },
       "FA 04 00 00 00 01 02 03 04"},
      {"real32 le", [](XLStream* s) { XLWriteEmbeddedDataReal32LE(s, r32, 1); },
       "FA 04 00 00 00 00 00 80 3F"},
      {"real32 be", [](XLStream* s) { XLWriteEmbeddedDataReal32BE(s, r32, 1); },
       "FA 04 00 00 00 3F 80 00 00"},
  });
}

// The raw writers emit neither tag nor count, so nothing in the output says where a run ends;
// whatever length a reader needs has to be written separately. XLWriteRawLowBytes narrows each
// uint16 to its low byte: 0x0102 gives 02 and 0x03FF gives FF.
TEST(XLRawWriters, WriteValuesAndRunsWithoutTags) {
  static const uint8_t bytes[] = {1, 2, 3};
  static const uint16_t u16[] = {0x0102, 0x03FF};
  static const uint32_t u32[] = {0x01020304, 0x05060708};
  static const float r32[] = {1.0f, 2.0f};
  ExpectCases({
      {"byte", [](XLStream* s) { XLWriteRawByte(s, 0x7F); }, "7F"},
      {"uint16", [](XLStream* s) { XLWriteRawUInt16(s, 0x0102); }, "02 01"},
      {"uint32", [](XLStream* s) { XLWriteRawUInt32(s, 0x01020304); }, "04 03 02 01"},
      {"real32", [](XLStream* s) { XLWriteRawReal32(s, 1.0f); }, "00 00 80 3F"},
      {"uint16 be", [](XLStream* s) { XLWriteRawUInt16BE(s, 0x0102); }, "01 02"},
      {"uint32 be", [](XLStream* s) { XLWriteRawUInt32BE(s, 0x01020304); }, "01 02 03 04"},
      {"real32 be", [](XLStream* s) { XLWriteRawReal32BE(s, 1.0f); }, "3F 80 00 00"},
      {"bytes", [](XLStream* s) { XLWriteRawBytes(s, bytes, 3); }, "01 02 03"},
      {"byte array", [](XLStream* s) { XLWriteRawByteArray(s, bytes, 3); }, "01 02 03"},
      {"low bytes", [](XLStream* s) { XLWriteRawLowBytes(s, u16, 2); }, "02 FF"},
      {"uint16 run le", [](XLStream* s) { XLWriteRawUInt16ArrayLE(s, u16, 2); }, "02 01 FF 03"},
      {"uint32 run le", [](XLStream* s) { XLWriteRawUInt32ArrayLE(s, u32, 2); },
       "04 03 02 01 08 07 06 05"},
      {"real32 run le", [](XLStream* s) { XLWriteRawReal32ArrayLE(s, r32, 2); },
       "00 00 80 3F 00 00 00 40"},
      {"uint16 run be", [](XLStream* s) { XLWriteRawUInt16ArrayBE(s, u16, 2); }, "01 02 03 FF"},
      {"uint32 run be", [](XLStream* s) { XLWriteRawUInt32ArrayBE(s, u32, 2); },
       "01 02 03 04 05 06 07 08"},
      {"real32 run be", [](XLStream* s) { XLWriteRawReal32ArrayBE(s, r32, 2); },
       "3F 80 00 00 40 00 00 00"},
  });
}

// An operator is its bare code, while an attribute id is announced by F8.
TEST(XLTokens, OperatorsAndAttributeIds) {
  ExpectCases({
      {"operator 0x41", [](XLStream* s) { XLWriteOperator(s, 0x41); }, "41"},
      {"operator 0xBF", [](XLStream* s) { XLWriteOperator(s, 0xBF); }, "BF"},
      {"attribute 0x42", [](XLStream* s) { XLWriteAttributeId(s, 0x42); }, "F8 42"},
      {"attribute 0x36", [](XLStream* s) { XLWriteAttributeId(s, 0x36); }, "F8 36"},
  });
}

TEST(XLTokens, ValidationFollowsTheDefinedCodes) {
  struct Code {
    uint32_t code;
    bool defined;
  };
  // The codes sit on both sides of the gaps between defined ranges, such as 0x44 and 0x45. 0x141
  // has the low byte of the defined 0x41, so it is refused only if the full value is checked
  // before it is narrowed to a byte.
  const Code operators[] = {{0x40, false}, {0x41, true},  {0x44, true},  {0x45, false},
                            {0x4C, true},  {0x4D, false}, {0x4E, false}, {0x4F, true},
                            {0x57, false}, {0x58, true},  {0x59, false}, {0x5A, false},
                            {0x5B, true},  {0x82, true},  {0x83, false}, {0x86, true},
                            {0x87, false}, {0x90, false}, {0x91, true},  {0x9A, false},
                            {0x9B, true},  {0x9C, false}, {0xA3, true},  {0xA4, false},
                            {0xAA, true},  {0xAB, false}, {0xB7, false}, {0xB9, true},
                            {0xBA, false}, {0xBF, true},  {0xC0, false}, {0x00, false},
                            {0x100, false}, {0x141, false}};
  for (const auto& c : operators) {
    // A new stream for each code is needed because the first refused code would otherwise leave
    // its error behind and drop the valid operators after it.
    XLCaptureSink sink;
    XLStreamPtr s(XLStreamCreate(64, &sink, 0));
    XLWriteOperator(s.get(), c.code);
    EXPECT_EQ(s->error, c.defined ? 0 : XLErrUndefinedOperator) << std::hex << c.code;
    // A refused operator must leave no byte behind, not just set the error.
    EXPECT_EQ(s->total, c.defined ? 1u : 0u) << std::hex << c.code;
  }
  // As with the operators, 0x142 would pass as the valid 0x42 if only its low byte were looked at.
  const Code attributes[] = {{0x00, false}, {0x01, true},  {0x2D, true},  {0x2E, false},
                             {0x2F, true},  {0x34, true},  {0x35, true},  {0x36, true},
                             {0x37, false}, {0x40, false}, {0x41, true},  {0x54, true},
                             {0x55, false}, {0x60, false}, {0x61, true},  {0x69, true},
                             {0x6A, false}, {0x6B, true},  {0x73, true},  {0x74, false},
                             {0x78, true},  {0x79, false}, {0x80, false}, {0x81, true},
                             {0x82, true},  {0x83, false}, {0x86, true},  {0x87, false},
                             {0x88, true},  {0x8D, true},  {0x8E, false}, {0x8F, true},
                             {0x90, false}, {0x91, true},  {0xAD, true},  {0xAE, false},
                             {0xAF, true},  {0xB1, true},  {0xB2, false}, {0xFF, false},
                             {0x142, false}};
  for (const auto& c : attributes) {
    XLCaptureSink sink;
    XLStreamPtr s(XLStreamCreate(64, &sink, 0));
    XLWriteAttributeId(s.get(), c.code);
    EXPECT_EQ(s->error, c.defined ? 0 : XLErrUndefinedAttribute) << std::hex << c.code;
    // An accepted id counts two bytes, F8 and the id. A total of 0 for a refused one shows that
    // the check comes before the F8, so no lone prefix gets into the stream.
    EXPECT_EQ(s->total, c.defined ? 2u : 0u) << std::hex << c.code;
  }
}

// After the first error, value, run, header, attribute and operator writes add no bytes, but bytes
// accepted earlier stay deliverable. Undefined codes are still checked in this state: the error
// holds the latest one and errorCount goes on counting.
TEST(XLErrors, AnErrorIsLatchedAndLaterWritesAreDropped) {
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(8192, &sink, 0));
  XLWriteUInt16(s.get(), 0x1234);
  XLWriteAttributeId(s.get(), 0x2E);
  EXPECT_EQ(s->error, XLErrUndefinedAttribute);
  EXPECT_EQ(s->errorCount, 1u);

  static const uint8_t run[] = {1, 2, 3};
  // None of these dropped writes is an error in itself, which is why errorCount is only 2 after
  // the next undefined code.
  XLWriteUByte(s.get(), 1);
  XLWriteRawBytes(s.get(), run, 3);
  XLWriteStreamHeader(s.get(), 2, 0, "x", 1);
  XLWriteAttributeId(s.get(), 0x42);  // a valid id is dropped too
  XLWriteOperator(s.get(), 0x41);
  EXPECT_EQ(s->error, XLErrUndefinedAttribute);
  // Only C1 34 12 from before the error is counted.
  EXPECT_EQ(s->total, 3u);

  XLWriteOperator(s.get(), 0x57);  // a further undefined code is still recorded
  EXPECT_EQ(s->error, XLErrUndefinedOperator);
  EXPECT_EQ(s->errorCount, 2u);

  // Flushing ignores the latched error: it still calls the sink and returns the sink's result, not
  // the stream's error.
  EXPECT_EQ(XLStreamFlush(s.get()), 0);
  EXPECT_EQ(XLHex(sink.bytes), "C1 34 12");
  // XLStreamDestroy takes over the raw pointer, so the smart pointer has to let go of it first;
  // with get() the stream would be destroyed twice.
  EXPECT_EQ(XLStreamDestroy(s.release()), 3u);
}

// The trace line appears when a stream goes from no error to its first one. The second refused
// code still changes the error but adds no line, so a broken job does not flood the trace.
TEST(XLErrors, TheFirstRefusedCodeLeavesOneTraceLine) {
  std::vector<std::string> trace;
  // The callback holds the vector by reference, so the vector is declared first and outlives the
  // sink.
  drvtrace::ScopedSink sink([&](std::string_view line) { trace.emplace_back(line); });
  XLCaptureSink capture;
  XLStreamPtr s(XLStreamCreate(64, &capture, 0));
  XLWriteOperator(s.get(), 0x41);
  EXPECT_TRUE(trace.empty());
  XLWriteAttributeId(s.get(), 0xAE);  // undefined
  XLWriteOperator(s.get(), 0x57);     // undefined, after the first error
  // ASSERT, because the next line would index an empty vector if nothing had been traced.
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0], std::string("PCL XL stream: ") + XLErrorText(XLErrUndefinedAttribute) + " (code -3)");
}

TEST(XLErrors, TextsOfTheCodes) {
  // Code -3 has the same text as values outside the table, such as -8 and 5, so the text alone
  // does not identify it; the trace line adds the number.
  const std::pair<int16_t, const char*> cases[] = {
      {0, "XL Library: No Errors Detected"},
      {-1, "XL Library: Initialization Failed"},
      {-2, "XL Library: Operator Number Undefined"},
      {-3, "XL Library: Number of Error Reported is Undefined"},
      {-4, "XL Library: Out of Memory"},
      {-5, "XL Library: A Stream Buffer Size of Zero Was Requested"},
      {-6, "XL Library: Stream Output Buffer Overflowed"},
      {-7, "XL Library: Attempt to Flush Output Buffer Failed"},
      {-8, "XL Library: Number of Error Reported is Undefined"},
      {5, "XL Library: Number of Error Reported is Undefined"},
  };
  for (const auto& [code, text] : cases) EXPECT_STREQ(XLErrorText(code), text) << code;
}

// A size of zero or less, or a missing sink, yields a null pointer rather than a stream with an
// error set, so callers have to check the result before reading its fields.
TEST(XLStreamLifecycle, CreateRefusesNoBufferAndNoSink) {
  XLCaptureSink sink;
  EXPECT_EQ(XLStreamCreate(0, &sink, 0), nullptr);
  EXPECT_EQ(XLStreamCreate(-1, &sink, 0), nullptr);
  EXPECT_EQ(XLStreamCreate(8192, nullptr, 0), nullptr);

  XLStreamPtr s(XLStreamCreate(8192, &sink, 7));
  ASSERT_NE(s, nullptr);
  // The state every write relies on: free equals size, the cursor is at the start of the buffer,
  // and end is one past its last byte.
  EXPECT_EQ(s->size, 8192);
  EXPECT_EQ(s->free, 8192);
  EXPECT_EQ(s->cursor, s->buffer.get());
  EXPECT_EQ(s->end, s->buffer.get() + 8192);
  EXPECT_EQ(s->total, 0u);
  EXPECT_EQ(s->error, 0);
  EXPECT_EQ(s->errorCount, 0u);
}

// Flush returns whatever the sink returned and passes the user value given at creation with each
// call.
TEST(XLStreamLifecycle, FlushHandsOverHeldBytesWithTheUserValue) {
  XLCaptureSink sink;
  sink.result = 42;
  XLStreamPtr s(XLStreamCreate(8192, &sink, 0xC0FFEE));
  EXPECT_EQ(XLStreamFlush(s.get()), 42);  // an empty buffer still calls the sink
  XLWriteUByte(s.get(), 5);
  EXPECT_EQ(XLStreamFlush(s.get()), 42);
  // The second call gets two bytes, the C0 tag and the value.
  EXPECT_EQ(sink.calls, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(sink.userValues, (std::vector<uint32_t>{0xC0FFEE, 0xC0FFEE}));
  // A flush gives back the whole buffer but leaves the total alone, which counts over the stream's
  // life and not per buffer.
  EXPECT_EQ(s->free, 8192);
  EXPECT_EQ(s->cursor, s->buffer.get());
  EXPECT_EQ(s->total, 2u);
}

// The total counts bytes accepted, not bytes delivered. Of the 20 bytes, 16 went out when the
// buffer filled; the 4 still held are discarded, yet the returned total is 20.
TEST(XLStreamLifecycle, DestroyReturnsTheTotalWithoutFlushing) {
  XLCaptureSink sink;
  // Held as a raw pointer because the test calls XLStreamDestroy itself.
  XLStream* s = XLStreamCreate(16, &sink, 0);
  static const uint8_t run[20] = {};
  XLWriteRawBytes(s, run, 20);
  EXPECT_EQ(XLStreamDestroy(s), 20u);
  EXPECT_EQ(sink.calls, (std::vector<int32_t>{16}));
}

// One writer of each kind is called without a stream; the test passes if none of them touches it.
// Flush and destroy report 0, the same as success and an empty total.
TEST(XLStreamLifecycle, ANullStreamIsANoOp) {
  static const uint8_t b[] = {1};
  static const uint16_t u16[] = {1};
  static const uint32_t u32[] = {1};
  static const float r32[] = {1};
  XLWriteOperator(nullptr, 0x41);
  // An undefined id on purpose: recording the error must not touch the missing stream either.
  XLWriteAttributeId(nullptr, 0x00);
  XLWriteUByte(nullptr, 1);
  XLWriteSInt16XY(nullptr, 1, 2);
  XLWriteReal32Box(nullptr, 1, 2, 3, 4);
  XLWriteUByteArray(nullptr, b, 1);
  XLWriteUByteArrayFromShorts(nullptr, nullptr, 0);
  XLWriteDataLength(nullptr, 300);
  XLWriteEmbeddedData(nullptr, b, 1);
  XLWriteEmbeddedDataUInt16BE(nullptr, u16, 1);
  XLWriteEmbeddedDataReal32LE(nullptr, r32, 1);
  XLWriteRawUInt32ArrayBE(nullptr, u32, 1);
  XLWriteRawReal32ArrayLE(nullptr, r32, 1);
  XLWriteRawBytes(nullptr, b, 1);
  XLWriteStreamHeader(nullptr, 2, 0, "x", 1);
  EXPECT_EQ(XLStreamFlush(nullptr), 0);
  EXPECT_EQ(XLStreamDestroy(nullptr), 0u);
}

// The line is ") QX-PCL XL;", the class, the revision and "Comment" with the caller's text
// straight after it, closed by a newline. The space after "Comment" therefore has to come from the
// caller, as in " ok". Class and revision are cut to 16 bits, so 0x10003 prints as 3. A null
// comment of length 0 is accepted.
TEST(XLStreamHeader, HeaderLineAsWritten) {
  ExpectCases({
      {"class 2 rev 0 with comment",
       [](XLStream* s) { XLWriteStreamHeader(s, 2, 0, " ok", 3); },
       "29 20 51 58 2D 50 43 4C 20 58 4C 3B 32 3B 30 3B 43 6F 6D 6D 65 6E 74 20 6F 6B 0A"},
      {"low 16 bits, empty comment",
       [](XLStream* s) { XLWriteStreamHeader(s, 0x10003, 65535, nullptr, 0); },
       "29 20 51 58 2D 50 43 4C 20 58 4C 3B 33 3B 36 35 35 33 35 3B 43 6F 6D 6D 65 6E 74 0A"},
  });
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(8192, &sink, 0));
  XLWriteStreamHeader(s.get(), 3, 1, " a;b\n", 5);  // comment bytes go out unchanged
  XLStreamFlush(s.get());
  // The comment's own newline is kept and the closing one is added after it, hence two at the end.
  EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()), ") QX-PCL XL;3;1;Comment a;b\n\n");
}

// Unlike the standard strlen, a null pointer is allowed and counts as 0.
TEST(XLStrLen, CountsUpToTheTerminator) {
  EXPECT_EQ(XLStrLen(") QX-PCL XL"), 11u);
  EXPECT_EQ(XLStrLen(""), 0u);
  EXPECT_EQ(XLStrLen(nullptr), 0u);
}

// ---- run-length rows ----------------------------------------------------------------------------------

std::vector<uint8_t> Repeated(size_t n, uint8_t byte) { return std::vector<uint8_t>(n, byte); }

// No two neighbouring bytes are equal, so the encoder finds no repeat and has to use literals
// throughout.
std::vector<uint8_t> AlternatingXlstream(size_t n) {
  std::vector<uint8_t> row(n);
  for (size_t i = 0; i < n; ++i) row[i] = i % 2 == 0 ? 0x41 : 0x42;
  return row;
}

std::string HexOf(const std::vector<uint8_t>& row) { return XLHex(row); }

// The row decoded back from the protocol's run-length runs; false on a malformed run.
bool DecodeRLE(const std::vector<uint8_t>& runs, std::vector<uint8_t>& row) {
  // The output is emptied first. On a false return it holds whatever was decoded before the bad
  // run, so callers should not use it.
  row.clear();
  for (size_t i = 0; i < runs.size();) {
    // The header is signed: 0 to 127 means that many plus one literal bytes, and a negative value
    // means 1 - header copies of the next byte. FD is -3, so FD 41 stands for four times 41.
    const auto header = static_cast<int8_t>(runs[i++]);
    if (header >= 0) {
      const size_t n = static_cast<size_t>(header) + 1;
      // Checked before the copy, as a literal cut short would otherwise read past the end of the
      // input.
      if (i + n > runs.size()) return false;
      row.insert(row.end(), runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(i + n));
      i += n;
    } else {
      // -128 is treated as malformed here, so a writer that emitted it would fail the round trip.
      // The second test catches a repeat whose value byte is missing.
      if (header == -128 || i >= runs.size()) return false;
      row.insert(row.end(), static_cast<size_t>(1 - header), runs[i++]);
    }
  }
  return true;
}

// Keeps the size the writer reported beside the bytes that really came out, so the tests can check
// one against the other.
struct RLEWritten {
  std::vector<uint8_t> bytes;
  uint32_t size = 0;
};

// startSize stands for the bytes of earlier rows. The writer adds to the size in place, and a
// limit of 0 means no limit.
RLEWritten WriteRLE(const std::vector<uint8_t>& row, uint32_t limit = 0, uint32_t startSize = 0) {
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(8192, &sink, 0));
  RLEWritten out;
  out.size = startSize;
  XLWriteRLERow(s.get(), limit, row.data(), static_cast<uint32_t>(row.size()), out.size);
  XLStreamFlush(s.get());
  out.bytes = sink.bytes;
  return out;
}

TEST(XLRunLengthRows, RunsAndTheClosingRunToAMultipleOfFour) {
  struct Case {
    const char* name;
    std::vector<uint8_t> row;
    std::string hex;
  };
  // The zeros that pad a row to a multiple of four form a run of their own, even after a row that
  // ends in zeros: ten zeros give F7 00 (ten copies) and then FF 00 (two). Runs are split at 127
  // bytes: 130 equal bytes become 82 (-126, so 127 copies), FE (three copies) and two zeros of
  // padding. In the last case the second literal starts at index 127, an odd position holding 42,
  // so substr(3) drops the leading "41 " from the 14 bytes to leave 13.
  const std::vector<Case> cases = {
      {"empty row", {}, ""},
      {"four equal bytes", XLBytes("41 41 41 41"), "FD 41"},
      {"four different bytes", XLBytes("41 42 43 44"), "03 41 42 43 44"},
      {"a pair ends the literal in front of it", XLBytes("41 42 42 43"), "00 41 FF 42 00 43"},
      {"a last single byte is a literal of one", XLBytes("41 41 41 42"), "FE 41 00 42"},
      {"one byte: three zero bytes close as a repeat", XLBytes("41"), "00 41 FE 00"},
      {"two bytes: two zero bytes close as a repeat", XLBytes("41 42"), "01 41 42 FF 00"},
      {"three bytes: one zero byte closes as a literal", XLBytes("41 42 43"), "02 41 42 43 00 00"},
      {"ten zero bytes", Repeated(10, 0), "F7 00 FF 00"},
      {"a repeat holds at most 127 bytes", Repeated(130, 0x55), "82 55 FE 55 FF 00"},
      {"a literal holds at most 127 bytes", AlternatingXlstream(140),
       "7E " + HexOf(AlternatingXlstream(127)) + " 0C " + HexOf(AlternatingXlstream(14)).substr(3)},
  };
  for (const Case& c : cases) {
    const RLEWritten written = WriteRLE(c.row);
    EXPECT_EQ(XLHex(written.bytes), XLHex(XLBytes(c.hex))) << c.name;
    EXPECT_EQ(written.size, written.bytes.size()) << c.name;
    uint32_t measured = 0;
    // Measuring follows the same run choices without a stream, so its result has to equal the
    // written size; a change to the encoder must be made in both.
    XLMeasureRLERow(0, c.row.data(), static_cast<uint32_t>(c.row.size()), measured);
    EXPECT_EQ(measured, written.size) << c.name;
  }
}

// A round trip through DecodeRLE checks rows no one worked out by hand. Lengths 0 to 299 cover
// each remainder of four and cross the 127-byte run limit more than once.
TEST(XLRunLengthRows, EveryRowDecodesToItselfPaddedWithZeros) {
  // A fixed seed makes the noise the same on each run, so the length and kind in a failure message
  // are enough to reproduce it.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The byte comes from the upper half of the state, because the low bits of such a generator
    // repeat after short periods.
    return static_cast<uint8_t>(seed >> 16);
  };
  for (uint32_t length = 0; length < 300; ++length) {
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<uint8_t> row(length);
      // noise, short runs, long runs
      for (uint32_t i = 0; i < length; ++i) {
        // Kind 1 uses only the values 0 to 2, so short repeats and literals alternate. Kind 2 has
        // 150 equal bytes before the value changes, which forces a repeat to be split.
        row[i] = kind == 0 ? next() : kind == 1 ? static_cast<uint8_t>(next() % 3) : static_cast<uint8_t>(i / 150);
      }
      const RLEWritten written = WriteRLE(row);
      std::vector<uint8_t> decoded;
      ASSERT_TRUE(DecodeRLE(written.bytes, decoded)) << length << "/" << kind;
      std::vector<uint8_t> expected = row;
      // Rounds up to a multiple of four: 5 becomes 8, while 8 and 0 stay as they are.
      expected.resize((length + 3) / 4 * 4, 0);
      EXPECT_EQ(decoded, expected) << length << "/" << kind;
      EXPECT_EQ(written.size, written.bytes.size());
    }
  }
}

TEST(XLRunLengthRows, ASizeLimitStopsInFrontOfTheRunThatReachesIt) {
  // A literal of 8 (9 bytes), a repeat of 2 (2 bytes), the closing repeat of 2 zeros (2 bytes): 13.
  const std::vector<uint8_t> row = XLBytes("41 42 43 44 45 46 47 48 41 41");
  const std::string all = "07 41 42 43 44 45 46 47 48 FF 41 FF 00";
  struct Case {
    uint32_t limit;
    uint32_t startSize;
    uint32_t size;
    std::string hex;
  };
  // A run is written only if the size including it stays below the limit. With 13, the sizes 9 and
  // 11 pass, but the closing run would reach 13, so it is left out and the size is set to 0. With
  // 14 all runs fit. The start size counts too: 5 + 13 reaches the limit of 18.
  const Case cases[] = {
      {0, 0, 13, all},
      {14, 0, 13, all},
      {13, 0, 0, "07 41 42 43 44 45 46 47 48 FF 41"},
      {11, 0, 0, "07 41 42 43 44 45 46 47 48"},
      {9, 0, 0, ""},
      {0, 5, 18, all},   // sizes add up over rows
      {18, 5, 0, "07 41 42 43 44 45 46 47 48 FF 41"},
  };
  for (const Case& c : cases) {
    const RLEWritten written = WriteRLE(row, c.limit, c.startSize);
    EXPECT_EQ(XLHex(written.bytes), XLHex(XLBytes(c.hex))) << c.limit << "/" << c.startSize;
    // A size of 0 marks the row as cut off, but the runs in front of the limit have already gone
    // to the stream and are not taken back.
    EXPECT_EQ(written.size, c.size) << c.limit << "/" << c.startSize;
    uint32_t measured = c.startSize;
    XLMeasureRLERow(c.limit, row.data(), static_cast<uint32_t>(row.size()), measured);
    EXPECT_EQ(measured, c.size) << c.limit << "/" << c.startSize;
  }
  // A null stream writes nothing and leaves the size as it was.
  uint32_t size = 3;
  XLWriteRLERow(nullptr, 0, row.data(), static_cast<uint32_t>(row.size()), size);
  EXPECT_EQ(size, 3u);
}

// The tag and its value are separate units, so a flush may fall between them, but the two bytes of
// the value are kept together when the buffer can hold them.
TEST(XLBuffering, AUnitThatDoesNotFitFlushesFirst) {
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(8, &sink, 0));
  static const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  XLWriteRawBytes(s.get(), seven, 7);
  XLWriteUInt16(s.get(), 0x1234);  // tag fills the last byte; the value goes to the emptied buffer
  EXPECT_EQ(sink.calls, (std::vector<int32_t>{8}));
  EXPECT_EQ(XLHex(sink.bytes), "01 02 03 04 05 06 07 C1");
  EXPECT_EQ(XLHex(XLBuffered(*s)), "34 12");
  EXPECT_EQ(s->free, 6);
  // Seven raw bytes, one tag and two value bytes: the total includes what has already been handed
  // over.
  EXPECT_EQ(s->total, 10u);
}

// A byte run has no units to keep whole, so it is cut wherever the buffer ends: two full buffers
// of 8192 leave 20000 - 16384 = 3616 bytes held.
TEST(XLBuffering, ALongByteRunFillsWholeBuffers) {
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(8192, &sink, 0));
  std::vector<uint8_t> run(20000);
  // The values wrap from 255 to 0, so a dropped or doubled byte would shift the rest of the
  // pattern.
  std::iota(run.begin(), run.end(), uint8_t{0});
  XLWriteRawBytes(s.get(), run.data(), 20000);
  EXPECT_EQ(sink.calls, (std::vector<int32_t>{8192, 8192}));
  EXPECT_EQ(s->size - s->free, 3616);
  EXPECT_EQ(s->total, 20000u);
  XLStreamFlush(s.get());
  EXPECT_EQ(sink.bytes, run);
}

TEST(XLBuffering, LittleEndianRunsFillTheFreeSpaceWithWholeElements) {
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(10, &sink, 0));
  static const uint32_t values[] = {0x11111111, 0x22222222, 0x33333333};
  XLWriteRawByte(s.get(), 0xAA);
  XLWriteRawUInt32ArrayLE(s.get(), values, 3);  // two fit beside the byte, the third follows
  XLStreamFlush(s.get());
  // One raw byte and two values make 9. The tenth byte stays unused, because the third value would
  // have to be split to use it.
  EXPECT_EQ(sink.calls, (std::vector<int32_t>{9, 4}));
  EXPECT_EQ(XLHex(sink.bytes), "AA 11 11 11 11 22 22 22 22 33 33 33 33");
}

// These runs are placed as a whole if an empty buffer can hold them, unlike the little-endian
// uint32 run of the test before, which fills the free space first. The bytes are the same either
// way; only the sizes of the sink calls differ, and this test pins them.
TEST(XLBuffering, Real32AndBigEndianRunsThatFitAreKeptWhole) {
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(10, &sink, 0));
  static const float values[] = {1.0f, 2.0f};
  static const uint16_t u16[] = {0x0102, 0x0304, 0x0506};
  XLWriteRawByte(s.get(), 0xAA);
  XLWriteRawByte(s.get(), 0xBB);
  XLWriteRawByte(s.get(), 0xCC);
  XLWriteRawReal32ArrayLE(s.get(), values, 2);  // 8 bytes, 7 free: flushed first, then whole
  XLWriteRawUInt16ArrayBE(s.get(), u16, 3);     // 6 bytes, 2 free: flushed first, then whole
  XLStreamFlush(s.get());
  EXPECT_EQ(sink.calls, (std::vector<int32_t>{3, 8, 6}));
  EXPECT_EQ(XLHex(sink.bytes), "AA BB CC 00 00 80 3F 00 00 00 40 01 02 03 04 05 06");
}

// Runs of 20 or 40 bytes cannot be kept whole in a 12-byte buffer, so the writers have to fall
// back to pieces without changing the bytes or their order.
TEST(XLBuffering, RunsLargerThanTheBufferAreWrittenInPieces) {
  std::vector<float> reals(10);
  std::vector<uint32_t> u32(10);
  std::vector<uint16_t> u16(10);
  // Each element is different, so a lost, repeated or swapped one shows in the comparison.
  for (size_t i = 0; i < 10; ++i) {
    reals[i] = static_cast<float>(i + 1);
    u32[i] = 0x01020300u + static_cast<uint32_t>(i);
    u16[i] = static_cast<uint16_t>(0x0100 + i);
  }
  struct Case {
    const char* name;
    Writer write;
  };
  // The lambdas hold the vectors by reference, so the vectors must stay alive and unchanged until
  // the cases have run.
  const Case cases[] = {
      {"real32 le", [&](XLStream* s) { XLWriteRawReal32ArrayLE(s, reals.data(), 10); }},
      {"real32 be", [&](XLStream* s) { XLWriteRawReal32ArrayBE(s, reals.data(), 10); }},
      {"uint32 be", [&](XLStream* s) { XLWriteRawUInt32ArrayBE(s, u32.data(), 10); }},
      {"uint16 be", [&](XLStream* s) { XLWriteRawUInt16ArrayBE(s, u16.data(), 10); }},
      {"embedded real32 be", [&](XLStream* s) { XLWriteEmbeddedDataReal32BE(s, reals.data(), 10); }},
      {"real32 array", [&](XLStream* s) { XLWriteReal32Array(s, reals.data(), 10); }},
  };
  for (const auto& c : cases) {
    // The same bytes come out of a 12-byte buffer as out of a large one.
    EXPECT_EQ(Written(c.write, 12), Written(c.write)) << c.name;
  }
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(12, &sink, 0));
  XLWriteRawReal32ArrayLE(s.get(), reals.data(), 10);
  // Three floats fill 12 bytes exactly. Ten floats are 40 bytes, so three full buffers go out and
  // 4 bytes stay held.
  EXPECT_EQ(sink.calls, (std::vector<int32_t>{12, 12, 12}));
  EXPECT_EQ(s->size - s->free, 4);
}

// With 1 to 3 bytes of buffer a four-byte value never fits, so waiting for enough space would
// never end; the value has to be cut into bytes. The large buffer supplies the expected output.
TEST(XLBuffering, BuffersSmallerThanAUnitStillWriteEveryByte) {
  static const uint32_t u32[] = {0x01020304, 0x05060708};
  const Writer write = [](XLStream* s) {
    XLWriteUInt32Box(s, 1, 2, 3, 4);
    XLWriteRawUInt32ArrayLE(s, u32, 2);
    XLWriteRawUInt32ArrayBE(s, u32, 2);
    XLWriteDataLength(s, 1000);
  };
  for (int32_t size : {1, 2, 3}) EXPECT_EQ(Written(write, size), Written(write)) << size;
}

// This sink takes the bytes but does not mark the buffer as empty, so the stream must reset its
// cursor and free count itself. Otherwise the nine bytes, more than two buffers' worth, would be
// sent again or find no room.
TEST(XLBuffering, ASinkThatLeavesTheBufferFullIsHandled) {
  XLCaptureSink sink(/*markEmpty=*/false);
  XLStreamPtr s(XLStreamCreate(4, &sink, 0));
  XLWriteUInt32XY(s.get(), 0x01020304, 0x05060708);
  XLStreamFlush(s.get());
  EXPECT_EQ(XLHex(sink.bytes), "D2 04 03 02 01 08 07 06 05");
  EXPECT_EQ(s->free, 4);
}

}  // namespace

namespace {

TEST(XLBuffering, ValuesAtEveryOffsetOfASmallBufferKeepTheirBytes) {
  // Mixes units of one, two and four bytes, with and without tags, so that different sizes meet
  // the end of the buffer.
  const Writer values = [](XLStream* s) {
    XLWriteUByte(s, 1);
    XLWriteSInt16XY(s, -1, 2);
    XLWriteUInt32Box(s, 1, 2, 3, 4);
    XLWriteReal32XY(s, 1.0f, -2.0f);
    XLWriteAttributeId(s, 0x42);
    XLWriteOperator(s, 0xA1);
  };
  // Zero to seven filler bytes shift the values through each starting position of the 8-byte
  // buffer.
  for (int lead = 0; lead < 8; ++lead) {
    const Writer write = [&](XLStream* s) {
      for (int i = 0; i < lead; ++i) XLWriteRawByte(s, 0xEE);
      values(s);
    };
    EXPECT_EQ(Written(write, 8), Written(write)) << lead;
  }
  // A value that does not fit whole: the tag goes beside the filler, each coordinate where it fits.
  XLCaptureSink sink;
  XLStreamPtr s(XLStreamCreate(8, &sink, 0));
  static const uint8_t filler[5] = {};
  XLWriteRawBytes(s.get(), filler, 5);
  XLWriteUInt16XY(s.get(), 0x0102, 0x0304);
  // Five filler bytes, the tag and the first coordinate fill the buffer exactly. A pair may be
  // parted between its coordinates, but neither coordinate is split.
  EXPECT_EQ(sink.calls, (std::vector<int32_t>{8}));
  EXPECT_EQ(XLHex(sink.bytes), "00 00 00 00 00 D1 02 01");
  EXPECT_EQ(XLHex(XLBuffered(*s)), "04 03");
}

}  // namespace
