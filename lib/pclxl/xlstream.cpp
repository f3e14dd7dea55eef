/*
 * Encodes PCL XL tokens, typed values, arrays, embedded data and run-length rows into a fixed
 * buffer held by a stream record, and passes the held bytes to a sink when the next piece does not
 * fit. The public writers test for a null stream, then go through helpers that put out tags,
 * single units or runs and move cursor, free and total together. Flushing is lazy: a full buffer
 * waits for the next store, so the last bytes reach the sink through XLStreamFlush, which has to
 * come before XLStreamDestroy. An undefined operator or attribute code sets the stream's error,
 * and the helpers then store nothing more.
 */
#include "pclxl/xlstream.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/trace.h"

namespace {

// Entry i (< 256) is operator code i when defined, else 0; entry 256 + i is attribute id i when
// defined, else 0.
constexpr std::array<uint8_t, 512> MakeValidationTable() {
  // Starting from all zeros makes every code outside the ranges below undefined.
  std::array<uint8_t, 512> t{};
  // Both ends of a range are included. The entry holds the code itself, so one lookup gives both
  // the test (non-zero) and the byte to write; this works because code 0 is in no range.
  auto ops = [&t](unsigned from, unsigned to) {
    for (unsigned i = from; i <= to; ++i) t[i] = static_cast<uint8_t>(i);
  };
  auto attrs = [&t](unsigned from, unsigned to) {
    for (unsigned i = from; i <= to; ++i) t[256 + i] = static_cast<uint8_t>(i);
  };
  // The gaps between ranges are deliberate parts of the table: 0x45 lies between 0x44 and 0x46 and
  // stays 0, so XLWriteOperator rejects it.
  ops(0x41, 0x44); ops(0x46, 0x4C); ops(0x4F, 0x56); ops(0x58, 0x58); ops(0x5B, 0x5F);
  ops(0x60, 0x82); ops(0x84, 0x86); ops(0x91, 0x99); ops(0x9B, 0x9B); ops(0x9D, 0xA3);
  ops(0xA8, 0xAA); ops(0xB0, 0xB6); ops(0xB8, 0xB9); ops(0xBF, 0xBF);
  attrs(0x01, 0x2D); attrs(0x2F, 0x36); attrs(0x41, 0x54); attrs(0x61, 0x69); attrs(0x6B, 0x73);
  attrs(0x78, 0x78); attrs(0x81, 0x82); attrs(0x86, 0x86); attrs(0x88, 0x8D); attrs(0x8F, 0x8F);
  attrs(0x91, 0xAD); attrs(0xAF, 0xB1);
  return t;
}

constexpr std::array<uint8_t, 512> kValidation = MakeValidationTable();

// Counts over the half-open range [from, to), so 0..256 covers the operators and 256..512 the
// attributes without overlap.
constexpr int CountNonZero(unsigned from, unsigned to) {
  int n = 0;
  for (unsigned i = from; i < to; ++i) n += kValidation[i] != 0;
  return n;
}
// A slip in a range above that changes how many codes are defined stops the build here. Whoever
// adds or removes a code has to change the matching count as well.
static_assert(CountNonZero(0, 256) == 93, "defined operator codes");
static_assert(CountNonZero(256, 512) == 134, "defined attribute ids");

void RecordError(XLStream* s, int16_t code) {
  // The first error says what went wrong; the writers after it write nothing.
  if (s->errorCount == 0) DRV_TRACE("PCL XL stream: %s (code %d)", XLErrorText(code), code);
  // A later error replaces the code of an earlier one, while the trace above runs only while the
  // count is still 0 and so has to come before the increment.
  s->error = code;
  ++s->errorCount;
}

// Restores the empty state of the rule the whole stream relies on: cursor equals buffer + (size -
// free). The total is left alone, since it counts bytes over the stream's whole life.
void MarkEmpty(XLStream* s) {
  s->cursor = s->buffer.get();
  s->free = s->size;
}

// Hands the held bytes to the sink. The buffer is marked empty afterwards in any case, so a sink that
// forgets to do it cannot make the next store run past the buffer.
int32_t CallSink(XLStream* s) {
  // The count of held bytes is worked out before the sink runs, so a sink that resets the stream
  // itself does not disturb it. XLStreamFlush returns the result; the writers go on without
  // looking at it.
  int32_t result = s->sink->Flush(s, s->userValue, s->buffer.get(), s->size - s->free);
  MarkEmpty(s);
  return result;
}

// The caller must have made sure that n bytes are free; nothing is checked here. The three
// counters have to move together, or the next flush would hand over the wrong number of bytes.
inline void Store(XLStream* s, const uint8_t* bytes, int32_t n) {
  std::memcpy(s->cursor, bytes, static_cast<size_t>(n));
  s->cursor += n;
  s->free -= n;
  s->total += static_cast<uint32_t>(n);
}

// Writes one unit of n (1..4) bytes: makes room for it, then stores it. A buffer smaller than the unit
// takes it byte by byte.
inline void PutUnit(XLStream* s, const uint8_t* bytes, int32_t n) {
  // Single values, tags and lengths pass through this test, which is what silences them after an
  // error. The callers can therefore put out several units in a row without testing in between.
  if (s->error != 0) return;
  // Flushing before the store keeps a unit in one piece: with 3 bytes free and a 4-byte unit, the
  // 3 bytes stay unused and the unit starts the emptied buffer.
  if (s->free < n) CallSink(s);
  if (s->free >= n) {
    Store(s, bytes, n);
    return;
  }
  // Reached when size < n. With a 3-byte buffer and a 4-byte unit, three bytes are stored, the
  // sink is called, and the fourth byte goes to the start of the buffer.
  for (int32_t i = 0; i < n; ++i) {
    if (s->free <= 0) CallSink(s);
    Store(s, bytes + i, 1);
  }
}

inline void Put8(XLStream* s, uint8_t v) { PutUnit(s, &v, 1); }

inline void Put16LE(XLStream* s, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  PutUnit(s, b, 2);
}

inline void Put32LE(XLStream* s, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  PutUnit(s, b, 4);
}

// Shifting the value instead of copying its memory gives the same bytes on any host: 0x1234
// becomes 12 34 here and 34 12 in Put16LE.
inline void Put16BE(XLStream* s, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  PutUnit(s, b, 2);
}

inline void Put32BE(XLStream* s, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  PutUnit(s, b, 4);
}

// Unsigned bit patterns of the values as they are written.
inline uint32_t U(int16_t v) { return static_cast<uint16_t>(v); }
// The signed and float writers need these conversions because their values go into a braced list
// of uint32_t, where an implicit narrowing conversion does not compile. A 16-bit -2 becomes
// 0x0000FFFE, whose low two bytes are then written.
inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
inline uint32_t U(float v) { return XLReal32Bits(v); }

// W is the value width in bytes: 1, 2, and otherwise 4. Bits of v above that width are dropped.
template <int W>
inline void PutLE(XLStream* s, uint32_t v) {
  if constexpr (W == 1) {
    Put8(s, static_cast<uint8_t>(v));
  } else if constexpr (W == 2) {
    Put16LE(s, static_cast<uint16_t>(v));
  } else {
    Put32LE(s, v);
  }
}

// A tag and its values. When all of it fits the free space it is stored in one go, which gives the
// same bytes and sink calls as storing it unit by unit; otherwise it goes unit by unit.
template <int W, size_t N>
inline void PutTagged(XLStream* s, uint8_t tag, const uint32_t (&values)[N]) {
  // The direct path below does not go through PutUnit, so it needs its own error test.
  if (s->error != 0) return;
  constexpr int32_t total = 1 + W * static_cast<int32_t>(N);
  // For two 16-bit values the total is 1 + 2 * 2 = 5. With 5 bytes free all goes in directly; with
  // 3 free the tag and the first value fill the buffer, and the second value follows after a
  // flush.
  if (s->free >= total) {
    uint8_t* p = s->cursor;
    *p++ = tag;
    for (size_t i = 0; i < N; ++i) {
      for (int b = 0; b < W; ++b) *p++ = static_cast<uint8_t>(values[i] >> (8 * b));
    }
    s->cursor = p;
    s->free -= total;
    s->total += static_cast<uint32_t>(total);
    return;
  }
  Put8(s, tag);
  for (size_t i = 0; i < N; ++i) PutLE<W>(s, values[i]);
}

// Element encoders of the run writers: Width bytes of element i at out.
struct EncByte {
  // The encoders share one shape: kWidth is the output size of an element, the call encodes n
  // elements from p without moving p, and Advance steps p over them. The run helpers depend on
  // calling both in that order.
  static constexpr int32_t kWidth = 1;
  const uint8_t* p;
  void operator()(uint8_t* out, size_t n) const { std::memcpy(out, p, n); }
  void Advance(size_t n) { p += n; }
};

struct EncLowByte {
  static constexpr int32_t kWidth = 1;
  const uint16_t* p;
  void operator()(uint8_t* out, size_t n) const {
    // Keeps the low byte and drops the high one: 0x1234 gives 34.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(p[i]);
  }
  void Advance(size_t n) { p += n; }
};

struct EncSByteFromShort {
  static constexpr int32_t kWidth = 1;
  const int16_t* p;
  void operator()(uint8_t* out, size_t n) const {
    // The conversion to uint8_t works modulo 256, without clamping: -1 gives FF and 300 gives 2C.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(p[i]);
  }
  void Advance(size_t n) { p += n; }
};

template <typename T, bool BigEndian>
struct EncInt {
  static constexpr int32_t kWidth = sizeof(T);
  const T* p;
  void operator()(uint8_t* out, size_t n) const {
    // When the host already holds the elements in output order, a block copy gives the same bytes
    // as the loop below.
    if constexpr (!BigEndian && std::endian::native == std::endian::little) {
      std::memcpy(out, p, n * sizeof(T));
    } else {
      for (size_t i = 0; i < n; ++i) {
        auto v = static_cast<std::make_unsigned_t<T>>(p[i]);
        for (size_t b = 0; b < sizeof(T); ++b) {
          // The most significant byte comes first in big-endian output: for four bytes the shifts
          // are 24, 16, 8, 0, and for little-endian 0, 8, 16, 24.
          size_t shift = BigEndian ? (sizeof(T) - 1 - b) * 8 : b * 8;
          out[i * sizeof(T) + b] = static_cast<uint8_t>(v >> shift);
        }
      }
    }
  }
  void Advance(size_t n) { p += n; }
};

template <bool BigEndian>
struct EncReal32 {
  static constexpr int32_t kWidth = 4;
  const float* p;
  void operator()(uint8_t* out, size_t n) const {
    for (size_t i = 0; i < n; ++i) {
      // Each float goes through XLReal32Bits, the same conversion the single-value writers use, so
      // arrays and single values cannot differ in bit pattern.
      uint32_t v = XLReal32Bits(p[i]);
      for (size_t b = 0; b < 4; ++b) {
        size_t shift = BigEndian ? (3 - b) * 8 : b * 8;
        out[i * 4 + b] = static_cast<uint8_t>(v >> shift);
      }
    }
  }
  void Advance(size_t n) { p += n; }
};

template <typename Enc>
void StoreElements(XLStream* s, Enc& enc, size_t n) {
  // The elements must fit the free space, which both run helpers ensure beforehand. That also
  // keeps the byte count below within int32_t, since free never exceeds size.
  enc(s->cursor, n);
  enc.Advance(n);
  const int32_t bytes = static_cast<int32_t>(n) * Enc::kWidth;
  s->cursor += bytes;
  s->free -= bytes;
  s->total += static_cast<uint32_t>(bytes);
}

// Chunked run: while elements remain, flush when less than one element is free, then store as many
// whole elements as fit.
template <typename Enc>
void PutRunChunked(XLStream* s, Enc enc, uint32_t count) {
  // With an empty 10-byte buffer and five 4-byte elements, two elements (8 bytes) are stored, the
  // 2 bytes left over force a flush, two more follow, then another flush and the last one. The
  // sink thus gets blocks of whole elements, here 8 bytes and not 10.
  constexpr int32_t w = Enc::kWidth;
  uint32_t left = count;
  while (left > 0 && s->error == 0) {
    if (s->free < w) CallSink(s);
    uint32_t fit = static_cast<uint32_t>(s->free / w);
    if (fit == 0) {
      // A buffer smaller than one element: the element goes byte by byte.
      uint8_t bytes[w];
      // The element is encoded into a local array first, because the buffer cannot hold it in one
      // piece; PutUnit then spreads it over several sink calls.
      enc(bytes, 1);
      enc.Advance(1);
      PutUnit(s, bytes, w);
      --left;
      continue;
    }
    uint32_t n = fit < left ? fit : left;
    StoreElements(s, enc, n);
    left -= n;
  }
}

// Whole run: makes room once for the whole run when it fits the buffer; a longer run goes in pieces.
template <typename Enc>
void PutRunWhole(XLStream* s, Enc enc, uint32_t count) {
  if (s->error != 0 || count == 0) return;
  // Computed in 64 bits, as count * kWidth can exceed 32 bits and a wrapped product would look as
  // if it fitted the buffer.
  const uint64_t bytes = static_cast<uint64_t>(count) * Enc::kWidth;
  if (bytes > static_cast<uint64_t>(s->size)) {
    PutRunChunked(s, enc, count);
    return;
  }
  // After this call the whole buffer is free, and the test above has shown that the run fits it.
  // With size 100, 20 bytes free and a 40-byte run, the 80 held bytes go out first and the run
  // stays together, where PutRunChunked would first fill the 20.
  if (static_cast<uint64_t>(s->free) < bytes) CallSink(s);
  StoreElements(s, enc, count);
}

template <typename Enc>
void PutArray(XLStream* s, uint8_t tag, Enc enc, uint16_t count) {
  // The uint16 array {1, 2} comes out as C9 C1 02 00 01 00 02 00. The count is of elements, not
  // bytes, and an empty array still gets its tag and a zero count without its elements being read.
  Put8(s, tag);
  Put8(s, XLTagUInt16);
  Put16LE(s, count);
  PutRunChunked(s, enc, count);
}

template <typename Enc>
void PutEmbedded(XLStream* s, Enc enc, uint32_t count) {
  // The length is in bytes: three 16-bit elements give FA 06 00 00 00 before the data.
  Put8(s, XLTagDataLength32);
  Put32LE(s, count * static_cast<uint32_t>(Enc::kWidth));
  PutRunChunked(s, enc, count);
}

// Puts out the same bytes as PutEmbedded; what differs is where the sink's blocks end, because a
// run that fits the buffer is not split.
template <typename Enc>
void PutEmbeddedWhole(XLStream* s, Enc enc, uint32_t count) {
  Put8(s, XLTagDataLength32);
  Put32LE(s, count * static_cast<uint32_t>(Enc::kWidth));
  PutRunWhole(s, enc, count);
}

}  // namespace

XLStream* XLStreamCreate(int32_t size, XLStreamSink* sink, uint32_t userValue) {
  // The failure codes (size 0: XLErrZeroBufferSize, no sink: XLErrNoSink, no memory: XLErrOutOfMemory)
  // have no stream to be recorded in; the caller sees no stream.
  if (size <= 0 || sink == nullptr) return nullptr;
  // Until the release at the end, the smart pointer frees the record if the buffer cannot be
  // allocated.
  std::unique_ptr<XLStream> s(new (std::nothrow) XLStream);
  if (!s) return nullptr;
  s->buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!s->buffer) return nullptr;
  s->size = size;
  s->end = s->buffer.get() + size;
  s->sink = sink;
  s->userValue = userValue;
  // Has to follow the assignments of buffer and size, since it derives cursor and free from them.
  MarkEmpty(s.get());
  // Ownership passes to the caller, who gives it back through XLStreamDestroy or holds it in an
  // XLStreamPtr. The sink is only borrowed and must stay alive as long as the stream can still
  // call it.
  return s.release();
}

uint32_t XLStreamDestroy(XLStream* stream) {
  if (stream == nullptr) return 0;
  // Read before the delete, because the record is gone afterwards.
  uint32_t total = stream->total;
  delete stream;
  return total;
}

int32_t XLStreamFlush(XLStream* stream) {
  // The 0 returned for a null stream cannot be told apart from a 0 returned by the sink.
  if (stream == nullptr || stream->sink == nullptr) return 0;
  return CallSink(stream);
}

// The returned texts are string literals: they stay valid for the whole run and must not be freed.
const char* XLErrorText(int16_t code) {
  switch (code) {
    case XLErrNone: return "XL Library: No Errors Detected";
    case XLErrInitFailed: return "XL Library: Initialization Failed";
    case XLErrUndefinedOperator: return "XL Library: Operator Number Undefined";
    case XLErrOutOfMemory: return "XL Library: Out of Memory";
    case XLErrZeroBufferSize: return "XL Library: A Stream Buffer Size of Zero Was Requested";
    case XLErrBufferOverflow: return "XL Library: Stream Output Buffer Overflowed";
    case XLErrFlushFailed: return "XL Library: Attempt to Flush Output Buffer Failed";
    default: return "XL Library: Number of Error Reported is Undefined";
  }
}

// 1.0f gives 0x3F800000, which the little-endian writers put out as 00 00 80 3F.
uint32_t XLReal32Bits(float value) { return std::bit_cast<uint32_t>(value); }

// A null text has length 0, and counting stops at 65535 so that n cannot wrap around to 0.
uint16_t XLStrLen(const char* text) {
  uint16_t n = 0;
  if (text != nullptr) {
    while (text[n] != '\0' && n != UINT16_MAX) ++n;
  }
  return n;
}

void XLWriteOperator(XLStream* stream, uint32_t code) {
  if (stream == nullptr) return;
  // The bound comes first and does more than protect the array: code 0x101 would otherwise read
  // entry 257, which belongs to attribute 1, and pass as defined.
  if (code >= 256 || kValidation[code] == 0) {
    RecordError(stream, XLErrUndefinedOperator);
    return;
  }
  Put8(stream, kValidation[code]);
}

void XLWriteAttributeId(XLStream* stream, uint32_t id) {
  if (stream == nullptr) return;
  if (id >= 256 || kValidation[256 + id] == 0) {
    RecordError(stream, XLErrUndefinedAttribute);
    return;
  }
  // Attribute 2 comes out as F8 02. As this path runs through PutTagged, a valid id after an
  // earlier error writes nothing.
  PutTagged<1>(stream, XLTagAttribute, {kValidation[256 + id]});
}

// Relies on the stream parameter being named s and on a function returning void.
#define XL_NULL_CHECK \
  if (s == nullptr) return

void XLWriteUByte(XLStream* s, uint8_t v) { XL_NULL_CHECK; PutTagged<1>(s, XLTagUByte, {v}); }
void XLWriteUInt16(XLStream* s, uint16_t v) { XL_NULL_CHECK; PutTagged<2>(s, XLTagUInt16, {v}); }
void XLWriteUInt32(XLStream* s, uint32_t v) { XL_NULL_CHECK; PutTagged<4>(s, XLTagUInt32, {v}); }
// -2 comes out as C3 FE FF.
void XLWriteSInt16(XLStream* s, int16_t v) { XL_NULL_CHECK; PutTagged<2>(s, XLTagSInt16, {U(v)}); }
void XLWriteSInt32(XLStream* s, int32_t v) { XL_NULL_CHECK; PutTagged<4>(s, XLTagSInt32, {U(v)}); }
void XLWriteReal32(XLStream* s, float v) { XL_NULL_CHECK; PutTagged<4>(s, XLTagReal32, {U(v)}); }

void XLWriteUByteXY(XLStream* s, uint8_t x, uint8_t y) {
  XL_NULL_CHECK; PutTagged<1>(s, XLTagUByteXY, {x, y});
}
// The point (1, 2) comes out as D1 01 00 02 00: one tag covers both values.
void XLWriteUInt16XY(XLStream* s, uint16_t x, uint16_t y) {
  XL_NULL_CHECK; PutTagged<2>(s, XLTagUInt16XY, {x, y});
}
void XLWriteUInt32XY(XLStream* s, uint32_t x, uint32_t y) {
  XL_NULL_CHECK; PutTagged<4>(s, XLTagUInt32XY, {x, y});
}
void XLWriteSInt16XY(XLStream* s, int16_t x, int16_t y) {
  XL_NULL_CHECK; PutTagged<2>(s, XLTagSInt16XY, {U(x), U(y)});
}
void XLWriteSInt32XY(XLStream* s, int32_t x, int32_t y) {
  XL_NULL_CHECK; PutTagged<4>(s, XLTagSInt32XY, {U(x), U(y)});
}
void XLWriteReal32XY(XLStream* s, float x, float y) {
  XL_NULL_CHECK; PutTagged<4>(s, XLTagReal32XY, {U(x), U(y)});
}

// The four values follow the tag in argument order; nothing is sorted or checked.
void XLWriteUByteBox(XLStream* s, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  XL_NULL_CHECK; PutTagged<1>(s, XLTagUByteBox, {a, b, c, d});
}
void XLWriteUInt16Box(XLStream* s, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  XL_NULL_CHECK; PutTagged<2>(s, XLTagUInt16Box, {a, b, c, d});
}
void XLWriteUInt32Box(XLStream* s, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  XL_NULL_CHECK; PutTagged<4>(s, XLTagUInt32Box, {a, b, c, d});
}
void XLWriteSInt16Box(XLStream* s, int16_t a, int16_t b, int16_t c, int16_t d) {
  XL_NULL_CHECK; PutTagged<2>(s, XLTagSInt16Box, {U(a), U(b), U(c), U(d)});
}
void XLWriteSInt32Box(XLStream* s, int32_t a, int32_t b, int32_t c, int32_t d) {
  XL_NULL_CHECK; PutTagged<4>(s, XLTagSInt32Box, {U(a), U(b), U(c), U(d)});
}
void XLWriteReal32Box(XLStream* s, float a, float b, float c, float d) {
  XL_NULL_CHECK; PutTagged<4>(s, XLTagReal32Box, {U(a), U(b), U(c), U(d)});
}

void XLWriteUByteArray(XLStream* s, const uint8_t* e, uint16_t n) {
  XL_NULL_CHECK; PutArray(s, XLTagUByteArray, EncByte{e}, n);
}
void XLWriteUInt16Array(XLStream* s, const uint16_t* e, uint16_t n) {
  XL_NULL_CHECK; PutArray(s, XLTagUInt16Array, EncInt<uint16_t, false>{e}, n);
}
void XLWriteUInt32Array(XLStream* s, const uint32_t* e, uint16_t n) {
  XL_NULL_CHECK; PutArray(s, XLTagUInt32Array, EncInt<uint32_t, false>{e}, n);
}
void XLWriteSInt16Array(XLStream* s, const int16_t* e, uint16_t n) {
  XL_NULL_CHECK; PutArray(s, XLTagSInt16Array, EncInt<int16_t, false>{e}, n);
}
void XLWriteSInt32Array(XLStream* s, const int32_t* e, uint16_t n) {
  XL_NULL_CHECK; PutArray(s, XLTagSInt32Array, EncInt<int32_t, false>{e}, n);
}
void XLWriteReal32Array(XLStream* s, const float* e, uint16_t n) {
  XL_NULL_CHECK; PutArray(s, XLTagReal32Array, EncReal32<false>{e}, n);
}
void XLWriteUByteArrayFromShorts(XLStream* s, const int16_t* e, uint16_t n) {
  XL_NULL_CHECK; PutArray(s, XLTagUByteArray, EncSByteFromShort{e}, n);
}

// 255 gives FB FF, while 256 no longer fits one byte and gives FA 00 01 00 00.
void XLWriteDataLength(XLStream* s, uint32_t length) {
  XL_NULL_CHECK;
  if (length < 256) {
    Put8(s, XLTagDataLength8);
    Put8(s, static_cast<uint8_t>(length));
  } else {
    Put8(s, XLTagDataLength32);
    Put32LE(s, length);
  }
}
// Takes five bytes whatever the length, so the size of this field does not depend on its value.
void XLWriteDataLength32(XLStream* s, uint32_t length) {
  XL_NULL_CHECK; Put8(s, XLTagDataLength32); Put32LE(s, length);
}

void XLWriteEmbeddedData(XLStream* s, const uint8_t* e, uint32_t n) {
  XL_NULL_CHECK; PutEmbedded(s, EncByte{e}, n);
}
void XLWriteEmbeddedDataUInt16LE(XLStream* s, const uint16_t* e, uint32_t n) {
  XL_NULL_CHECK; PutEmbedded(s, EncInt<uint16_t, false>{e}, n);
}
// Big-endian and real32 data take the whole-run path, while bytes and little-endian integers are
// written piece by piece. Swapping the helper would leave the bytes alone but move the points at
// which the sink is called.
void XLWriteEmbeddedDataUInt16BE(XLStream* s, const uint16_t* e, uint32_t n) {
  XL_NULL_CHECK; PutEmbeddedWhole(s, EncInt<uint16_t, true>{e}, n);
}
void XLWriteEmbeddedDataUInt32LE(XLStream* s, const uint32_t* e, uint32_t n) {
  XL_NULL_CHECK; PutEmbedded(s, EncInt<uint32_t, false>{e}, n);
}
void XLWriteEmbeddedDataUInt32BE(XLStream* s, const uint32_t* e, uint32_t n) {
  XL_NULL_CHECK; PutEmbeddedWhole(s, EncInt<uint32_t, true>{e}, n);
}
void XLWriteEmbeddedDataReal32LE(XLStream* s, const float* e, uint32_t n) {
  XL_NULL_CHECK; PutEmbeddedWhole(s, EncReal32<false>{e}, n);
}
void XLWriteEmbeddedDataReal32BE(XLStream* s, const float* e, uint32_t n) {
  XL_NULL_CHECK; PutEmbeddedWhole(s, EncReal32<true>{e}, n);
}

void XLWriteRawByte(XLStream* s, uint8_t v) { XL_NULL_CHECK; Put8(s, v); }
void XLWriteRawUInt16(XLStream* s, uint16_t v) { XL_NULL_CHECK; Put16LE(s, v); }
void XLWriteRawUInt32(XLStream* s, uint32_t v) { XL_NULL_CHECK; Put32LE(s, v); }
void XLWriteRawReal32(XLStream* s, float v) { XL_NULL_CHECK; Put32LE(s, XLReal32Bits(v)); }
void XLWriteRawUInt16BE(XLStream* s, uint16_t v) { XL_NULL_CHECK; Put16BE(s, v); }
void XLWriteRawUInt32BE(XLStream* s, uint32_t v) { XL_NULL_CHECK; Put32BE(s, v); }
void XLWriteRawReal32BE(XLStream* s, float v) { XL_NULL_CHECK; Put32BE(s, XLReal32Bits(v)); }

// Also carries the header text and the data of the run-length rows. With n = 0 the elements are
// not read, so the pointer may then be null.
void XLWriteRawBytes(XLStream* s, const uint8_t* e, uint32_t n) {
  XL_NULL_CHECK; PutRunChunked(s, EncByte{e}, n);
}
void XLWriteRawByteArray(XLStream* s, const uint8_t* e, uint32_t n) { XLWriteRawBytes(s, e, n); }
void XLWriteRawLowBytes(XLStream* s, const uint16_t* e, uint32_t n) {
  XL_NULL_CHECK; PutRunChunked(s, EncLowByte{e}, n);
}
void XLWriteRawUInt16ArrayLE(XLStream* s, const uint16_t* e, uint32_t n) {
  XL_NULL_CHECK; PutRunChunked(s, EncInt<uint16_t, false>{e}, n);
}
void XLWriteRawUInt32ArrayLE(XLStream* s, const uint32_t* e, uint32_t n) {
  XL_NULL_CHECK; PutRunChunked(s, EncInt<uint32_t, false>{e}, n);
}
void XLWriteRawReal32ArrayLE(XLStream* s, const float* e, uint32_t n) {
  XL_NULL_CHECK; PutRunWhole(s, EncReal32<false>{e}, n);
}
void XLWriteRawUInt16ArrayBE(XLStream* s, const uint16_t* e, uint32_t n) {
  XL_NULL_CHECK; PutRunWhole(s, EncInt<uint16_t, true>{e}, n);
}
void XLWriteRawUInt32ArrayBE(XLStream* s, const uint32_t* e, uint32_t n) {
  XL_NULL_CHECK; PutRunWhole(s, EncInt<uint32_t, true>{e}, n);
}
void XLWriteRawReal32ArrayBE(XLStream* s, const float* e, uint32_t n) {
  XL_NULL_CHECK; PutRunWhole(s, EncReal32<true>{e}, n);
}

void XLWriteStreamHeader(XLStream* s, uint32_t protocolClass, uint32_t protocolRevision,
                         const char* comment, uint32_t commentLength) {
  XL_NULL_CHECK;
  static const char kLead[] = ") QX-PCL XL";
  static const char kComment[] = ";Comment";
  // The mask below limits a number to 65535, so ";65535" and its terminator take 7 of the 8 bytes.
  char number[8];
  auto raw = [s](const char* text, uint32_t n) {
    XLWriteRawBytes(s, reinterpret_cast<const uint8_t*>(text), n);
  };
  raw(kLead, XLStrLen(kLead));
  // snprintf returns the length without the terminator, so only the visible characters are
  // written.
  int n = std::snprintf(number, sizeof number, ";%u", static_cast<unsigned>(protocolClass & 0xFFFF));
  raw(number, static_cast<uint32_t>(n));
  n = std::snprintf(number, sizeof number, ";%u", static_cast<unsigned>(protocolRevision & 0xFFFF));
  raw(number, static_cast<uint32_t>(n));
  raw(kComment, XLStrLen(kComment));
  // The comment is copied by length, so it needs no terminator, and it follows the word Comment
  // with no separator. Class 2, revision 1 and "abc" give ") QX-PCL XL;2;1;Commentabc" and the
  // line feed.
  if (comment != nullptr) raw(comment, commentLength);
  XLWriteRawByte(s, 0x0A);
}

// ---- run-length rows ----------------------------------------------------------------------------------

namespace {

// With this limit a repeat header lies between 0xFF (n = 2) and 0x82 (n = 127) and a literal
// header between 0x00 and 0x7E, so the two kinds cannot be confused.
constexpr uint32_t kLongestRun = 127;

// Walks the runs of a row and its closing run, handing each to emit (header byte, data, data length)
// after adding its size; stops with size 0 at the run that brings the size to the limit.
template <typename Emit>
void EncodeRLERow(uint32_t sizeLimit, const uint8_t* row, uint32_t length, uint32_t& size, Emit emit) {
  // A run costs its header byte plus its data. The limit itself is already too much: with size 7
  // and limit 10, a two-byte literal would reach 10 and is refused before emit sees it.
  auto run = [&](uint8_t header, const uint8_t* data, uint32_t count) {
    const uint32_t next = size + 1 + count;
    if (sizeLimit != 0 && next >= sizeLimit) {
      // This also discards what earlier rows had added, because size is a running sum that the
      // caller starts.
      size = 0;
      return false;
    }
    size = next;
    emit(header, data, count);
    return true;
  };
  // A null row counts as empty: no runs, no closing run, and size stays as it was.
  if (row == nullptr) length = 0;
  uint32_t i = 0;
  while (i < length) {
    if (i + 1 < length && row[i] == row[i + 1]) {
      // The first two bytes are known to be equal, so counting starts at 2. A stretch of 300 equal
      // bytes becomes repeats of 127, 127 and 46.
      uint32_t n = 2;
      while (i + n < length && n < kLongestRun && row[i + n] == row[i]) ++n;
      if (!run(static_cast<uint8_t>(1 - static_cast<int>(n)), &row[i], 1)) return;
      i += n;
    } else {
      // The first byte is taken unconditionally, as it is the last of the row or differs from its
      // neighbour. The row 5 5 5 7 8 8 gives FE 05, then 00 07, where the literal stops before the
      // pair, then FF 08.
      const uint32_t start = i++;
      while (i < length && i - start < kLongestRun && !(i + 1 < length && row[i] == row[i + 1])) ++i;
      if (!run(static_cast<uint8_t>(i - start - 1), &row[start], i - start)) return;
    }
  }
  static constexpr uint8_t kZero = 0;
  // The closing run counts toward size and limit like the others. The six-byte row above leaves
  // remainder 2 and gets FF 00, which brings its size from 6 to 8. The result of run is not
  // needed, since nothing follows.
  switch (length % 4) {
    case 3: run(0x00, &kZero, 1); break;                                            // one zero byte
    case 2: run(static_cast<uint8_t>(1 - 2), &kZero, 1); break;                     // two zero bytes
    case 1: run(static_cast<uint8_t>(1 - 3), &kZero, 1); break;                     // three zero bytes
    default: break;
  }
}

}  // namespace

void XLWriteRLERow(XLStream* s, uint32_t sizeLimit, const uint8_t* row, uint32_t length, uint32_t& size) {
  XL_NULL_CHECK;
  // Each run goes into the stream as soon as it is accepted. The size does not depend on the
  // stream's error, so it keeps growing even when the two writers store nothing.
  EncodeRLERow(sizeLimit, row, length, size, [s](uint8_t header, const uint8_t* data, uint32_t count) {
    XLWriteRawByte(s, header);
    XLWriteRawBytes(s, data, count);
  });
}

void XLMeasureRLERow(uint32_t sizeLimit, const uint8_t* row, uint32_t length, uint32_t& size) {
  // Sharing the walker keeps the measured size equal to the written one. Measuring first, from the
  // same starting size and limit, shows whether a row fits before any of it enters the stream.
  EncodeRLERow(sizeLimit, row, length, size, [](uint8_t, const uint8_t*, uint32_t) {});
}
