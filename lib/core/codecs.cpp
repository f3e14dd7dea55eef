#include "core/codecs.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/trace.h"
#include "winplat/lockrank.h"

namespace {

// Reads the whole input: seeks to its end for the length, then reads that many bytes from the start.
bool ReadWhole(std::istream& in, std::vector<uint8_t>& data) {
  if (!in.seekg(0, std::ios::end)) return false;
  const std::streamoff length = in.tellg();
  if (length < 0 || !in.seekg(0, std::ios::beg)) return false;
  try {
    data.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return false;
  }
  in.read(reinterpret_cast<char*>(data.data()), length);
  return in.gcount() == length;
}

// zlib's compression state at the default level, made once and reset for each input: making it
// allocates some 270 KB and clears its tables, more work than compressing a settings record. A stream
// reset is the stream as made, and compresses an input to the same bytes.
class Deflater {
 public:
  Deflater() { ready_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The stream ready for a new input; nullptr when it could not be made.
  z_stream* Fresh() {
    if (ready_ && deflateReset(&stream_) == Z_OK) return &stream_;
    return nullptr;
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

// The compression states not in use, each taken for one input and given back. They are kept by the
// library rather than by each thread: a thread's object with a destructor would keep the library loaded
// until the thread ends, and with it the state a driver library is meant to start afresh when it is
// loaded again (the numbering of downloaded fonts among it). The pool itself is plain data with nothing
// to destroy, so that none of it runs in the process's exit handlers; the library's detach frees the
// states it keeps (Release).
class DeflaterPool {
 public:
  constexpr DeflaterPool() = default;

  std::unique_ptr<Deflater> Take() {
    {
      const std::lock_guard lock(mutex_);
      if (count_ > 0) return std::unique_ptr<Deflater>(spare_[--count_]);
    }
    return std::make_unique<Deflater>();
  }
  void Give(std::unique_ptr<Deflater> deflater) {
    const std::lock_guard lock(mutex_);
    // As many as threads compress at once, a few at the most; more are freed.
    if (count_ < kKept) spare_[count_++] = deflater.release();
  }
  void Release() {
    Deflater* released[kKept] = {};
    std::size_t count = 0;
    {
      const std::lock_guard lock(mutex_);
      std::swap(released, spare_);
      std::swap(count, count_);
    }
    for (std::size_t i = 0; i < count; ++i) delete released[i];
  }

 private:
  static constexpr std::size_t kKept = 4;
  winplat::RankedMutex mutex_{winplat::LockId::kCodecs};
  Deflater* spare_[kKept] = {};
  std::size_t count_ = 0;
};

constinit DeflaterPool gDeflaters;
static_assert(std::is_trivially_destructible_v<DeflaterPool>, "the pool runs nothing at exit");

// Compresses `length` bytes of source into at most `*packedLength` bytes of packed, the whole input
// as one zlib stream; `*packedLength` becomes the compressed length. False when it does not fit.
bool Deflate(const uint8_t* source, std::size_t length, uint8_t* packed, uLongf* packedLength) {
  // The inputs are records of a few kilobytes: far below what one call of zlib takes.
  if (length > UINT32_MAX || *packedLength > UINT32_MAX) return false;
  std::unique_ptr<Deflater> deflater;
  try {
    deflater = gDeflaters.Take();
  } catch (const std::bad_alloc&) {
    return false;
  }
  z_stream* stream = deflater->Fresh();
  if (stream == nullptr) return false;
  stream->next_in = const_cast<Bytef*>(source);
  stream->avail_in = static_cast<uInt>(length);
  stream->next_out = packed;
  stream->avail_out = static_cast<uInt>(*packedLength);
  const bool done = deflate(stream, Z_FINISH) == Z_STREAM_END;
  if (done) *packedLength = stream->total_out;
  gDeflaters.Give(std::move(deflater));
  return done;
}

}  // namespace

GMemoryInBuf::GMemoryInBuf(std::span<const uint8_t> data) {
  // The get area is only read, never written through.
  auto* begin = const_cast<char*>(reinterpret_cast<const char*>(data.data()));
  setg(begin, begin, begin + data.size());
}

GMemoryInBuf::pos_type GMemoryInBuf::seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) {
  if (!(which & std::ios::in)) return pos_type(off_type(-1));
  const off_type size = egptr() - eback();
  off_type pos = off;
  if (dir == std::ios::cur) pos += gptr() - eback();
  if (dir == std::ios::end) pos += size;
  if (pos < 0 || pos > size) return pos_type(off_type(-1));
  setg(eback(), eback() + pos, egptr());
  return pos_type(pos);
}

GMemoryInBuf::pos_type GMemoryInBuf::seekpos(pos_type pos, std::ios::openmode which) {
  return seekoff(off_type(pos), std::ios::beg, which);
}

GMemoryOutBuf::GMemoryOutBuf(std::span<uint8_t> buffer) {
  auto* begin = reinterpret_cast<char*>(buffer.data());
  setp(begin, begin + buffer.size());
}

// A position counts as written when writes moved the put pointer there, not a seek.
std::size_t GMemoryOutBuf::Written() const {
  const auto current = static_cast<std::size_t>(pptr() - pbase());
  return current != sought_ ? std::max(high_, current) : high_;
}

GMemoryOutBuf::pos_type GMemoryOutBuf::seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) {
  if (!(which & std::ios::out)) return pos_type(off_type(-1));
  const off_type capacity = epptr() - pbase();
  const off_type current = pptr() - pbase();
  off_type pos = off;
  if (dir == std::ios::cur) pos += current;
  if (dir == std::ios::end) pos += capacity;
  if (pos < 0 || pos > capacity) return pos_type(off_type(-1));
  high_ = Written();
  setp(pbase(), epptr());
  pbump(static_cast<int>(pos));
  sought_ = static_cast<std::size_t>(pos);
  return pos_type(pos);
}

GMemoryOutBuf::pos_type GMemoryOutBuf::seekpos(pos_type pos, std::ios::openmode which) {
  return seekoff(off_type(pos), std::ios::beg, which);
}

int GBlobCompressor::Compress(std::istream& in, std::ostream& out) {
  std::vector<uint8_t> source;
  if (!ReadWhole(in, source)) return 0;
  // The compressed form may take at most as many bytes as the input.
  std::vector<uint8_t> packed;
  try {
    packed.resize(source.empty() ? 1 : source.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  uLongf packedLength = source.size();
  if (!Deflate(source.data(), source.size(), packed.data(), &packedLength)) return 0;
  if (!out.seekp(0, std::ios::end)) return 0;
  const std::streamoff space = out.tellp();
  if (space < 0 || static_cast<uLongf>(space) < packedLength) return 0;
  if (!out.seekp(0, std::ios::beg)) return 0;
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packedLength));
  return out ? 1 : 0;
}

void GBlobCompressor::ReleaseStates() { gDeflaters.Release(); }

int GBlobCompressor::Decompress(std::istream& in, std::ostream& out) {
  std::vector<uint8_t> source;
  if (!ReadWhole(in, source)) {
    DRV_TRACE("zlib blob refused: its input cannot be read");
    return 0;
  }
  // Only the bytes zlib writes are read.
  std::unique_ptr<uint8_t[]> expanded;
  try {
    expanded = std::make_unique_for_overwrite<uint8_t[]>(kMaxExpanded);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  uLongf expandedLength = kMaxExpanded;
  if (const int result = uncompress(expanded.get(), &expandedLength, source.data(), source.size()); result != Z_OK) {
    DRV_TRACE("zlib blob of %zu bytes refused: %s", source.size(),
              result == Z_BUF_ERROR ? "damaged, or longer than the expansion limit" : "damaged");
    return 0;
  }
  out.write(reinterpret_cast<const char*>(expanded.get()),
            static_cast<std::streamsize>(expandedLength));
  if (!out) DRV_TRACE("zlib blob refused: its %lu expanded bytes do not fit the output", static_cast<unsigned long>(expandedLength));
  return out ? 1 : 0;
}

GBitWriter::GBitWriter(std::ostream& out) : out_(&out) {}

GBitWriter::~GBitWriter() { Close(); }

bool GBitWriter::WriteBit(bool bit) {
  if (!ok_ || out_ == nullptr) return false;
  if (bit) byte_ |= mask_;
  if (mask_ == 1) {
    out_->put(static_cast<char>(byte_));
    if (!*out_) ok_ = false;
    byte_ = 0;
    mask_ = 0x80;
  } else {
    mask_ >>= 1;
  }
  return ok_;
}

bool GBitWriter::WriteBits(uint32_t value, unsigned width) {
  for (unsigned i = width; i > 0; --i) {
    if (!WriteBit((value >> (i - 1)) & 1u)) return false;
  }
  return ok_ && out_ != nullptr;
}

bool GBitWriter::Close() {
  if (out_ == nullptr) return ok_;
  if (ok_ && mask_ != 0x80) {
    out_->put(static_cast<char>(byte_));
    byte_ = 0;
    mask_ = 0x80;
  }
  out_->flush();
  if (!*out_) ok_ = false;
  out_ = nullptr;
  return ok_;
}

GBitReader::GBitReader(std::istream& in) : in_(&in) {}

bool GBitReader::ReadBit(bool& bit) {
  if (!ok_) return false;
  if (mask_ == 0x80) {
    const auto c = in_->get();
    if (c == std::istream::traits_type::eof()) {
      ok_ = false;
      return false;
    }
    byte_ = static_cast<uint8_t>(c);
  }
  bit = (byte_ & mask_) != 0;
  mask_ >>= 1;
  if (mask_ == 0) mask_ = 0x80;
  return true;
}

bool GBitReader::ReadBits(unsigned width, uint32_t& value) {
  value = 0;
  for (unsigned i = 0; i < width; ++i) {
    bool bit = false;
    if (!ReadBit(bit)) return false;
    value = (value << 1) | (bit ? 1u : 0u);
  }
  return true;
}

GLzwCodec::GLzwCodec() : stack_(new uint8_t[kDictionarySize]()) {}

GLzwCodec::~GLzwCodec() = default;

bool GLzwCodec::AllocateDictionary() {
  dict_.reset();
  dict_.reset(new (std::nothrow) Entry[kDictionarySize]);
  return dict_ != nullptr;
}

// The encoder's hash table starts with every entry free; the decoder reads only entries below its next
// free code, which it has filled itself, so it need not clear them.
void GLzwCodec::Reset(bool clearDictionary) {
  if (clearDictionary) {
    for (int i = 0; i < kDictionarySize; ++i) dict_[i] = Entry{-1, 0, 0};
  }
  nextCode_ = kFirstFreeCode;
  width_ = kMinWidth;
  maxCode_ = (1 << kMinWidth) - 1;
}

// Open addressing with a secondary step: the slot of (prefix, byte), either its entry or the free slot
// where it belongs. The table never holds more than 32509 entries, so a free slot always exists.
int GLzwCodec::Lookup(int prefix, uint8_t byte) const {
  int h = prefix ^ (static_cast<int>(byte) << 7);
  const int step = h == 0 ? 1 : kDictionarySize - h;
  while (dict_[h].code != -1 && (dict_[h].prefix != prefix || dict_[h].byte != byte)) {
    if (h < step) h += kDictionarySize;
    h -= step;
  }
  return h;
}

int GLzwCodec::Encode(std::istream& in, std::ostream& out) {
  if (!AllocateDictionary()) return 0;
  Reset(true);
  GBitWriter bits(out);
  char ch = 0;
  int prefix = in.get(ch) ? static_cast<uint8_t>(ch) : kEndCode;
  while (in.get(ch)) {
    const auto c = static_cast<uint8_t>(ch);
    Entry& slot = dict_[Lookup(prefix, c)];
    if (slot.code != -1) {
      prefix = slot.code;
      continue;
    }
    slot = Entry{nextCode_++, prefix, c};
    if (!bits.WriteBits(static_cast<uint32_t>(prefix), width_)) return 0;
    if (nextCode_ > kLastCode) {
      if (!bits.WriteBits(kResetCode, width_)) return 0;
      Reset(true);
    } else if (nextCode_ > maxCode_) {
      if (!bits.WriteBits(kWidenCode, width_)) return 0;
      ++width_;
      maxCode_ = maxCode_ * 2 + 1;
    }
    prefix = c;
  }
  if (in.bad()) return 0;
  if (!bits.WriteBits(static_cast<uint32_t>(prefix), width_)) return 0;
  if (!bits.WriteBits(kEndCode, width_)) return 0;
  return bits.Close() ? 1 : 0;
}

namespace {
// Traces why an LZW stream is refused; answers the failure.
int LzwRefused(const char* why) {
  DRV_TRACE("LZW blob refused: %s", why);
  return 0;
}
}  // namespace

int GLzwCodec::Decode(std::istream& in, std::ostream& out, std::size_t maxOutput) {
  if (!AllocateDictionary()) return LzwRefused("no memory for its dictionary");
  GBitReader bits(in);
  std::size_t written = 0;
  auto put = [&](const uint8_t* data, std::size_t n) {
    if (n > maxOutput - written) return false;
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
    written += n;
    return static_cast<bool>(out);
  };

  for (;;) {  // one pass per reset
    Reset(false);
    uint32_t code = 0;
    if (!bits.ReadBits(width_, code)) return LzwRefused("it ends before its end code");
    if (code == kEndCode) return 1;
    // After a reset the encoder always starts with a single byte.
    if (code > 0xFF) return LzwRefused("a string code right after a reset");
    uint8_t first = static_cast<uint8_t>(code);
    if (!put(&first, 1)) return LzwRefused("its output is full");
    uint32_t prev = code;
    uint8_t prevFirst = first;

    for (;;) {
      if (!bits.ReadBits(width_, code)) return LzwRefused("it ends before its end code");
      if (code == kEndCode) return 1;
      if (code == kResetCode) break;
      if (code == kWidenCode) {
        if (width_ >= kMaxWidth) return LzwRefused("a code wider than the widest");
        ++width_;
        continue;
      }
      // The string is built backwards from the top of the decode stack.
      std::size_t top = kDictionarySize;
      uint32_t c = code;
      if (code == static_cast<uint32_t>(nextCode_)) {
        // Not yet in the dictionary: the previous string followed by its own first byte.
        stack_[--top] = prevFirst;
        c = prev;
      } else if (code > static_cast<uint32_t>(nextCode_)) {
        return LzwRefused("a code not yet in the dictionary");
      }
      while (c > 0xFF) {
        // Every filled entry's prefix is a smaller code, so the chain ends; the checks guard the stack.
        if (c < static_cast<uint32_t>(kFirstFreeCode) || top <= 1) return LzwRefused("a broken string chain");
        stack_[--top] = dict_[c].byte;
        c = static_cast<uint32_t>(dict_[c].prefix);
      }
      stack_[--top] = static_cast<uint8_t>(c);
      first = static_cast<uint8_t>(c);
      if (!put(stack_.get() + top, kDictionarySize - top)) return LzwRefused("its output is full");
      if (nextCode_ >= kDictionarySize) return LzwRefused("a full dictionary without a reset");
      dict_[nextCode_] = Entry{nextCode_, static_cast<int32_t>(prev), first};
      ++nextCode_;
      prev = code;
      prevFirst = first;
    }
  }
}
