// Byte-stream codecs for persisted data: zlib over whole streams, and the variable-width LZW coder
// (9 to 15-bit codes, most significant bit first) used for legacy DEVMODE blobs and bitmap data.
//
// Both work on standard byte streams: an input stream with get, seek and tell, an output stream with
// put, write, seek, tell and flush. GMemoryInBuf and GMemoryOutBuf put such streams over memory: an
// output over a fixed buffer reports its capacity as its end position and fails a write past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <streambuf>

// Reads the bytes of a caller's buffer (std::istream in(&buf)).
class GMemoryInBuf : public std::streambuf {
 public:
  explicit GMemoryInBuf(std::span<const uint8_t> data);

 protected:
  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios::openmode which) override;
};

// Writes into a caller's buffer of fixed capacity from its start (std::ostream out(&buf)). Its end
// position is the capacity; a write past it fails the stream.
class GMemoryOutBuf : public std::streambuf {
 public:
  explicit GMemoryOutBuf(std::span<uint8_t> buffer);
  // Bytes written: the furthest position any write reached.
  std::size_t Written() const;

 protected:
  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios::openmode which) override;

 private:
  std::size_t high_ = 0;    // furthest position that writes reached before the last seek
  std::size_t sought_ = 0;  // where the last seek put the put pointer
};

// zlib's compress and uncompress over whole streams. A call's result depends on its input alone (the
// compression states the library keeps are reset for every call).
class GBlobCompressor {
 public:
  // Largest number of bytes that Decompress expands to.
  static constexpr std::size_t kMaxExpanded = 16000;

  // Compresses the whole input at the default level. The compressed form must be no longer than the
  // input and must fit the output's space (its end position); it is then written from the output's
  // start. 1 on success, 0 on failure (the output is then not to be used).
  static int Compress(std::istream& in, std::ostream& out);

  // Expands the whole input, which must be valid zlib data of at most kMaxExpanded bytes once
  // expanded, and writes it to the output. 1 on success, 0 on failure.
  static int Decompress(std::istream& in, std::ostream& out);

  // Frees the compression states the library keeps between calls; a later call makes new ones. The
  // library's DllMain detach calls it: nothing of them is freed by the process's exit handlers.
  static void ReleaseStates();
};

// Writes codes of a given width, highest bit first, padding the last byte with zero bits on Close.
class GBitWriter {
 public:
  explicit GBitWriter(std::ostream& out);
  ~GBitWriter();
  GBitWriter(const GBitWriter&) = delete;
  GBitWriter& operator=(const GBitWriter&) = delete;

  // Writes the low `width` bits of value (width 0 to 32); false once any write has failed.
  bool WriteBits(uint32_t value, unsigned width);
  bool WriteBit(bool bit);
  // Writes a pending partial byte, flushes and lets go of the stream; true when the stream is fine.
  bool Close();

 private:
  std::ostream* out_;
  uint8_t byte_ = 0;
  uint8_t mask_ = 0x80;
  bool ok_ = true;
};

// Reads codes of a given width, highest bit first.
class GBitReader {
 public:
  explicit GBitReader(std::istream& in);
  GBitReader(const GBitReader&) = delete;
  GBitReader& operator=(const GBitReader&) = delete;

  // Reads `width` bits (0 to 32) into value; false when the input ended or failed before.
  bool ReadBits(unsigned width, uint32_t& value);
  bool ReadBit(bool& bit);

 private:
  std::istream* in_;
  uint8_t byte_ = 0;
  uint8_t mask_ = 0x80;
  bool ok_ = true;
};

// Variable-width LZW coder. Code values: 0-255 the byte itself, 256 end of data, 257 widen by one bit,
// 258 reset, 259 and up dictionary strings. A codec can run any number of encodes and decodes.
class GLzwCodec {
 public:
  static constexpr int kEndCode = 256;
  static constexpr int kWidenCode = 257;
  static constexpr int kResetCode = 258;
  static constexpr int kFirstFreeCode = 259;
  static constexpr int kLastCode = 0x7FFF;        // the encoder resets once its next code passes it
  static constexpr int kDictionarySize = 35023;   // prime; also the decode stack's size
  static constexpr unsigned kMinWidth = 9;
  static constexpr unsigned kMaxWidth = 15;
  // Default bound on what one decode may write.
  static constexpr std::size_t kDefaultDecodeLimit = std::size_t{1} << 28;

  GLzwCodec();
  ~GLzwCodec();
  GLzwCodec(const GLzwCodec&) = delete;
  GLzwCodec& operator=(const GLzwCodec&) = delete;

  // Codes the whole input and ends the code stream with the end code. 1 when everything was written,
  // 0 when the output could not take a code, the input failed or the dictionary could not be made.
  int Encode(std::istream& in, std::ostream& out);

  // Decodes until the end code. 1 on success; 0 when the input ends first, the output fails, the
  // decoded data would exceed maxOutput bytes, or the code stream is damaged (a code never assigned,
  // a width past 15 bits, a dictionary overflow).
  int Decode(std::istream& in, std::ostream& out, std::size_t maxOutput = kDefaultDecodeLimit);

 private:
  struct Entry {
    int32_t code;    // -1 while free (encoder only)
    int32_t prefix;
    uint8_t byte;
  };

  bool AllocateDictionary();
  void Reset(bool clearDictionary);
  int Lookup(int prefix, uint8_t byte) const;

  std::unique_ptr<Entry[]> dict_;
  std::unique_ptr<uint8_t[]> stack_;
  int nextCode_ = kFirstFreeCode;
  unsigned width_ = kMinWidth;
  int maxCode_ = 511;
};
