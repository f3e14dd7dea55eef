#pragma once
// Typed value streams of the persisted object format.
//
// A class writes its fields through a GValueOutStream and reads them back through a GValueInStream. Each
// stream has one encoding, its kind:
//   kind 0, portable text: numbers as decimal text each followed by a line feed, characters escaped;
//   kind 1, binary: little-endian values;
//   kind 2, endian-aware binary: a 9-byte header, then values as kind 1 (a reader swaps and resizes them);
// and the file form (GValueFile), whose values are those of kind 1 but whose strings and object framing
// differ. "Int" and "Long" are both 32 bits here; they differ only in which stored size an endian-aware
// reader applies.
//
// Reading: every Get answers whether the stream is still good and stores the value only then. A stream
// that met the end of its input, a syntax error or a hostile count is no longer good and stays so; its
// ErrorText() tells what went wrong. Before reading an array whose count comes from the stream, call
// CheckCount(count, element size): it fails the stream when the input cannot hold that many elements, so
// nothing is ever allocated by an unchecked count.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/bytes.h"

enum class GStreamForm { kStream, kFile };

// Kinds of the stream form.
constexpr int kPortableKind = 0;
constexpr int kBinaryKind = 1;
constexpr int kEndianKind = 2;

// State shared by input and output streams.
class GValueStreamState {
 public:
  bool IsGood() const { return !eof_ && !fail_ && !bad_; }
  bool IsEof() const { return eof_; }
  bool IsFail() const { return fail_ || bad_; }
  bool IsBad() const { return bad_; }
  void SetFail() { fail_ = true; }
  void SetBad() { bad_ = true; }
  void SetEof() { eof_ = true; }
  // The input ended before a value did: end of input, with that as the error text.
  void SetEndOfInput();
  // Clears the state flags (not the error text), for a file that is read again after a seek.
  void ClearState() { eof_ = fail_ = bad_ = false; }
  // Fails the stream with a diagnostic; the first text set is kept.
  void SetError(std::string text);
  const std::string& ErrorText() const { return error_; }

 private:
  bool eof_ = false;
  bool fail_ = false;
  bool bad_ = false;
  std::string error_;
};

// The last persistence error text raised on this thread (kept for diagnostics; never shown to the user),
// its first 256 bytes.
std::string LastPersistenceError();
void ClearLastPersistenceError();

class GValueOutStream : public GValueStreamState {
 public:
  virtual ~GValueOutStream() = default;

  virtual GStreamForm Form() const { return GStreamForm::kStream; }
  // 0 portable, 1 binary, 2 endian-aware; the file form answers 1.
  virtual int Kind() const = 0;

  virtual void PutChar(char c) = 0;
  virtual void PutUChar(uint8_t c) = 0;
  virtual void PutShort(int16_t v) = 0;
  virtual void PutUShort(uint16_t v) = 0;
  virtual void PutInt(int32_t v) = 0;
  virtual void PutUInt(uint32_t v) = 0;
  virtual void PutLong(int32_t v) = 0;
  virtual void PutULong(uint32_t v) = 0;
  virtual void PutFloat(float v) = 0;
  virtual void PutDouble(double v) = 0;

  // Arrays carry no count: write it first as a value of its own.
  virtual void PutChars(const int8_t* v, size_t n);
  virtual void PutUChars(const uint8_t* v, size_t n);
  void PutShorts(const int16_t* v, size_t n);
  void PutUShorts(const uint16_t* v, size_t n);
  void PutInts(const int32_t* v, size_t n);
  void PutUInts(const uint32_t* v, size_t n);
  void PutLongs(const int32_t* v, size_t n);
  void PutULongs(const uint32_t* v, size_t n);
  void PutFloats(const float* v, size_t n);
  void PutDoubles(const double* v, size_t n);

  // The counted narrow string primitive (no count of the caller's own before it).
  virtual void PutString(std::string_view s) = 0;

  // A narrow string field: its count, then its characters (file form: count and bytes).
  virtual void PutNarrowString(std::string_view s);
  // A wide string field: the count of 16-bit units, then the units.
  void PutWideString(std::u16string_view s);

  virtual void Flush() {}
};

class GValueInStream : public GValueStreamState {
 public:
  virtual ~GValueInStream() = default;

  virtual GStreamForm Form() const { return GStreamForm::kStream; }
  virtual int Kind() const = 0;
  // Bytes of input left.
  virtual uint64_t Remaining() const = 0;

  virtual bool GetChar(char& c) = 0;
  virtual bool GetUChar(uint8_t& c) = 0;
  virtual bool GetShort(int16_t& v) = 0;
  virtual bool GetUShort(uint16_t& v) = 0;
  virtual bool GetInt(int32_t& v) = 0;
  virtual bool GetUInt(uint32_t& v) = 0;
  virtual bool GetLong(int32_t& v) = 0;
  virtual bool GetULong(uint32_t& v) = 0;
  virtual bool GetFloat(float& v) = 0;
  virtual bool GetDouble(double& v) = 0;

  // Arrays of n values; the caller sized the buffer after CheckCount.
  virtual bool GetChars(int8_t* v, size_t n);
  virtual bool GetUChars(uint8_t* v, size_t n);
  bool GetShorts(int16_t* v, size_t n);
  bool GetUShorts(uint16_t* v, size_t n);
  bool GetInts(int32_t* v, size_t n);
  bool GetUInts(uint32_t* v, size_t n);
  bool GetLongs(int32_t* v, size_t n);
  bool GetULongs(uint32_t* v, size_t n);
  bool GetFloats(float* v, size_t n);
  bool GetDoubles(double* v, size_t n);

  // The counted narrow string primitive: at most `count` characters; a longer stored string fails.
  virtual bool GetString(std::string& s, uint32_t count) = 0;

  // Counterparts of PutNarrowString and PutWideString; counts are checked against the input left.
  virtual bool GetNarrowString(std::string& s);
  bool GetWideString(std::u16string& s);

  // Fails the stream unless the input left can hold `count` elements of `element_size` bytes each.
  bool CheckCount(uint64_t count, size_t element_size);

 protected:
  // Fewest input bytes that one array element of that size can take in this encoding.
  virtual size_t MinElementBytes(size_t element_size) const { return element_size; }
};

// Typed streams of each kind over a byte sink or source (borrowed; it must outlive the stream).
std::unique_ptr<GValueOutStream> MakeValueOutStream(int kind, GByteSink& sink);
// For kind 2 the header is read here; a bad header leaves the stream failed with "[STREAM] Bad input stream".
std::unique_ptr<GValueInStream> MakeValueInStream(int kind, GByteSource& source);

// Typed streams of the file form over any byte sink or source (for example memory): values as kind 1,
// strings as count and bytes, and objects framed the file's way by WriteObject and ReadObject.
std::unique_ptr<GValueOutStream> MakeFileFormOutStream(GByteSink& sink);
std::unique_ptr<GValueInStream> MakeFileFormInStream(GByteSource& source);

// Text of a number in the portable encoding's exponent form ("%.6e" for a float, "%.15e" for a double,
// with a signed three-digit exponent), without the line feed.
std::string FormatExponent(double v, int precision);

// Exact stored sizes, in the file form, of the string fields above (for StoreSize).
constexpr uint32_t NarrowStringSize(size_t n) { return 4 + static_cast<uint32_t>(n); }
constexpr uint32_t WideStringSize(size_t n) { return 4 + 2 * static_cast<uint32_t>(n); }

// The typed binary file of the file form: values as kind 1 at the current position, which Seek moves.
// Out() and In() are the file's own typed streams (form kFile); WriteObject and ReadObject frame objects
// the file's way on them.
class GValueFile {
 public:
  GValueFile(const char* path, GCFile::Mode mode);
  GValueFile(const char16_t* path, GCFile::Mode mode);
  ~GValueFile();
  GValueFile(const GValueFile&) = delete;
  GValueFile& operator=(const GValueFile&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  bool IsGood() const;
  GValueOutStream& Out() { return *out_; }
  GValueInStream& In() { return *in_; }
  bool Seek(uint64_t offset);
  uint64_t Tell() const { return file_.Tell(); }
  uint64_t Size() const { return file_.Size(); }
  bool Flush();

 private:
  class Sink;
  class Source;
  void Attach();
  GCFile file_;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<Source> source_;
  std::unique_ptr<GValueOutStream> out_;
  std::unique_ptr<GValueInStream> in_;
};
