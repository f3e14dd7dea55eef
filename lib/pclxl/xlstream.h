#pragma once
// PCL XL stream writer: free functions named XL... that encode the binary little-endian binding of
// PCL XL into a fixed buffer and hand full buffers to a sink.
//
// A stream is a plain record. Failures are recorded in it (a negative code and a count) instead of being
// returned; once an error is recorded every writer writes nothing, while XLStreamFlush and
// XLStreamDestroy still work. Every function accepts a null stream and then does nothing.
#include <cstdint>
#include <memory>

struct XLStream;

// Receiver of the buffered bytes. Flush consumes count bytes from buffer. The stream is marked empty
// (cursor = buffer, free = size) when Flush returns, whether or not the sink does so itself.
class XLStreamSink {
 public:
  virtual int32_t Flush(XLStream* stream, uint32_t userValue, uint8_t* buffer, int32_t count) = 0;

 protected:
  ~XLStreamSink() = default;
};

struct XLStream {
  std::unique_ptr<uint8_t[]> buffer;  // the output buffer, owned by the stream
  int32_t size = 0;                   // buffer size in bytes, fixed at creation
  int32_t free = 0;                   // bytes still free in the buffer
  uint8_t* cursor = nullptr;          // where the next byte goes
  uint8_t* end = nullptr;             // buffer + size
  uint32_t total = 0;                 // bytes stored since creation, those handed to the sink included
  int16_t error = 0;                  // last error recorded, 0 when none
  uint16_t errorCount = 0;            // number of errors recorded
  XLStreamSink* sink = nullptr;       // not owned
  uint32_t userValue = 0;             // passed unchanged to every sink call
};

// Error codes recorded in XLStream::error.
enum : int16_t {
  XLErrNone = 0,
  XLErrInitFailed = -1,
  XLErrUndefinedOperator = -2,
  XLErrUndefinedAttribute = -3,
  XLErrOutOfMemory = -4,
  XLErrZeroBufferSize = -5,
  XLErrBufferOverflow = -6,
  XLErrFlushFailed = -7,
  XLErrNoSink = -8,
};

// Data-type tags of the binary binding.
enum : uint8_t {
  XLTagUByte = 0xC0, XLTagUInt16 = 0xC1, XLTagUInt32 = 0xC2,
  XLTagSInt16 = 0xC3, XLTagSInt32 = 0xC4, XLTagReal32 = 0xC5,
  XLTagUByteArray = 0xC8, XLTagUInt16Array = 0xC9, XLTagUInt32Array = 0xCA,
  XLTagSInt16Array = 0xCB, XLTagSInt32Array = 0xCC, XLTagReal32Array = 0xCD,
  XLTagUByteXY = 0xD0, XLTagUInt16XY = 0xD1, XLTagUInt32XY = 0xD2,
  XLTagSInt16XY = 0xD3, XLTagSInt32XY = 0xD4, XLTagReal32XY = 0xD5,
  XLTagUByteBox = 0xE0, XLTagUInt16Box = 0xE1, XLTagUInt32Box = 0xE2,
  XLTagSInt16Box = 0xE3, XLTagSInt32Box = 0xE4, XLTagReal32Box = 0xE5,
  XLTagAttribute = 0xF8,
  XLTagDataLength32 = 0xFA,
  XLTagDataLength8 = 0xFB,
};

// Stream lifecycle.
// Makes an empty stream; no stream when size <= 0, sink is null or memory runs out.
XLStream* XLStreamCreate(int32_t size, XLStreamSink* sink, uint32_t userValue);
// Frees the stream and returns its total. Does not flush: buffered bytes are dropped.
uint32_t XLStreamDestroy(XLStream* stream);
// Hands the buffered bytes (possibly none) to the sink, marks the buffer empty and returns the sink's
// result; also when an error is recorded.
int32_t XLStreamFlush(XLStream* stream);
const char* XLErrorText(int16_t code);

struct XLStreamDeleter {
  void operator()(XLStream* stream) const { XLStreamDestroy(stream); }
};
using XLStreamPtr = std::unique_ptr<XLStream, XLStreamDeleter>;

// Byte-order hook of real32 values: the IEEE 754 single-precision bit pattern.
uint32_t XLReal32Bits(float value);
// Length of a fixed text, measured in 16 bits.
uint16_t XLStrLen(const char* text);

// Protocol tokens. Undefined codes record an error and write nothing.
void XLWriteOperator(XLStream* stream, uint32_t code);
void XLWriteAttributeId(XLStream* stream, uint32_t id);

// Typed values: the data-type tag, then the value(s) little-endian.
void XLWriteUByte(XLStream* stream, uint8_t value);
void XLWriteUInt16(XLStream* stream, uint16_t value);
void XLWriteUInt32(XLStream* stream, uint32_t value);
void XLWriteSInt16(XLStream* stream, int16_t value);
void XLWriteSInt32(XLStream* stream, int32_t value);
void XLWriteReal32(XLStream* stream, float value);

void XLWriteUByteXY(XLStream* stream, uint8_t x, uint8_t y);
void XLWriteUInt16XY(XLStream* stream, uint16_t x, uint16_t y);
void XLWriteUInt32XY(XLStream* stream, uint32_t x, uint32_t y);
void XLWriteSInt16XY(XLStream* stream, int16_t x, int16_t y);
void XLWriteSInt32XY(XLStream* stream, int32_t x, int32_t y);
void XLWriteReal32XY(XLStream* stream, float x, float y);

void XLWriteUByteBox(XLStream* stream, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
void XLWriteUInt16Box(XLStream* stream, uint16_t a, uint16_t b, uint16_t c, uint16_t d);
void XLWriteUInt32Box(XLStream* stream, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void XLWriteSInt16Box(XLStream* stream, int16_t a, int16_t b, int16_t c, int16_t d);
void XLWriteSInt32Box(XLStream* stream, int32_t a, int32_t b, int32_t c, int32_t d);
void XLWriteReal32Box(XLStream* stream, float a, float b, float c, float d);

// Arrays: the tag, the element count as a tagged uint16, then the elements.
void XLWriteUByteArray(XLStream* stream, const uint8_t* elements, uint16_t count);
void XLWriteUInt16Array(XLStream* stream, const uint16_t* elements, uint16_t count);
void XLWriteUInt32Array(XLStream* stream, const uint32_t* elements, uint16_t count);
void XLWriteSInt16Array(XLStream* stream, const int16_t* elements, uint16_t count);
void XLWriteSInt32Array(XLStream* stream, const int32_t* elements, uint16_t count);
void XLWriteReal32Array(XLStream* stream, const float* elements, uint16_t count);
// A ubyte array of the low bytes of 16-bit elements.
void XLWriteUByteArrayFromShorts(XLStream* stream, const int16_t* elements, uint16_t count);

// Embedded data lengths: below 256 as 0xFB and one byte, else 0xFA and four bytes.
void XLWriteDataLength(XLStream* stream, uint32_t length);
// Always 0xFA and four bytes.
void XLWriteDataLength32(XLStream* stream, uint32_t length);

// Embedded data: 0xFA, the length in bytes (count x element width), then the elements.
void XLWriteEmbeddedData(XLStream* stream, const uint8_t* elements, uint32_t count);
void XLWriteEmbeddedDataUInt16LE(XLStream* stream, const uint16_t* elements, uint32_t count);
void XLWriteEmbeddedDataUInt16BE(XLStream* stream, const uint16_t* elements, uint32_t count);
void XLWriteEmbeddedDataUInt32LE(XLStream* stream, const uint32_t* elements, uint32_t count);
void XLWriteEmbeddedDataUInt32BE(XLStream* stream, const uint32_t* elements, uint32_t count);
void XLWriteEmbeddedDataReal32LE(XLStream* stream, const float* elements, uint32_t count);
void XLWriteEmbeddedDataReal32BE(XLStream* stream, const float* elements, uint32_t count);

// Raw values, no tag.
void XLWriteRawByte(XLStream* stream, uint8_t value);
void XLWriteRawUInt16(XLStream* stream, uint16_t value);
void XLWriteRawUInt32(XLStream* stream, uint32_t value);
void XLWriteRawReal32(XLStream* stream, float value);
void XLWriteRawUInt16BE(XLStream* stream, uint16_t value);
void XLWriteRawUInt32BE(XLStream* stream, uint32_t value);
void XLWriteRawReal32BE(XLStream* stream, float value);

// Raw runs of any length, no tag. Byte, low-byte and little-endian integer runs fill the free space
// piece by piece. Real32 and big-endian runs that fit the buffer are stored whole after at most one
// flush; longer ones are written in pieces as large as the free space allows.
void XLWriteRawBytes(XLStream* stream, const uint8_t* elements, uint32_t count);
void XLWriteRawByteArray(XLStream* stream, const uint8_t* elements, uint32_t count);
void XLWriteRawLowBytes(XLStream* stream, const uint16_t* elements, uint32_t count);
void XLWriteRawUInt16ArrayLE(XLStream* stream, const uint16_t* elements, uint32_t count);
void XLWriteRawUInt32ArrayLE(XLStream* stream, const uint32_t* elements, uint32_t count);
void XLWriteRawReal32ArrayLE(XLStream* stream, const float* elements, uint32_t count);
void XLWriteRawUInt16ArrayBE(XLStream* stream, const uint16_t* elements, uint32_t count);
void XLWriteRawUInt32ArrayBE(XLStream* stream, const uint32_t* elements, uint32_t count);
void XLWriteRawReal32ArrayBE(XLStream* stream, const float* elements, uint32_t count);

// The stream header line: ") QX-PCL XL;<class>;<revision>;Comment<comment>\n".
void XLWriteStreamHeader(XLStream* stream, uint32_t protocolClass, uint32_t protocolRevision,
                         const char* comment, uint32_t commentLength);

// Run-length rows (the protocol's run-length compression) written straight into the stream: repeats of 2
// to 127 equal bytes as 1 - n and the byte, literals of up to 127 bytes as n - 1 and the bytes (a literal
// ends in front of two equal bytes, which start the next run). A row whose length is not a multiple of 4
// gets one more run of zero bytes up to the next multiple (one zero byte as a literal, two or three as a
// repeat). The size of each run is added to `size`; with a non-zero `sizeLimit`, the run that would bring
// `size` to the limit is not written, the row stops there and `size` becomes 0 (the runs before it stay
// in the stream).
void XLWriteRLERow(XLStream* stream, uint32_t sizeLimit, const uint8_t* row, uint32_t length, uint32_t& size);
// The same size as XLWriteRLERow, nothing written.
void XLMeasureRLERow(uint32_t sizeLimit, const uint8_t* row, uint32_t length, uint32_t& size);
