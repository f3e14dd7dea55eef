/*
 * Turns typed values into bytes and back in three encodings: escaped text, plain little-endian
 * binary, and binary behind a nine-byte header giving byte order and integer sizes. The factories
 * pick the concrete stream for a kind, and GValueFile puts a binary writer and reader on one file
 * whose position they share. The base classes build arrays and counted strings from single-value
 * calls, which an encoding may override. Streams write no type marks, so a reader must ask for the
 * same values in the same order as they were written. The first error stays in the stream and is
 * also copied to a per-thread buffer.
 */
#include "core/vstream.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/crtlocale.h"

namespace {

// The last error text of the thread, cut to its buffer. Kept in plain bytes: a thread-local object with
// a destructor would keep the driver library mapped after its last load is freed (its destructor
// belongs to the thread, which may outlive the load), static objects and all.
constexpr size_t kLastErrorSize = 256;
// The text has no terminating zero; length says how many bytes are valid.
struct LastError {
  char text[kLastErrorSize];
  size_t length;
};
thread_local LastError t_last_error{};
static_assert(std::is_trivially_destructible_v<LastError>);

constexpr size_t kWrapColumn = 80;

// The set is spelled out, so the locale has no say in where a token ends.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// ---- portable text ----------------------------------------------------------------------------------

// The escaped form of one character of the portable encoding.
size_t EscapeChar(uint8_t c, char out[4]) {
  auto two = [&](char b) {
    out[0] = '\\';
    out[1] = b;
    return size_t{2};
  };
  switch (c) {
    case 0x08: return two('b');
    case 0x09: return two('t');
    case 0x0A: return two('n');
    case 0x0C: return two('f');
    case 0x0D: return two('r');
    case '"': return two('"');
    case '\\': return two('\\');
    // Braces are written as backslash and bracket, so character output contains no bare brace; the
    // reader's Escape maps them back.
    case '{': return two('[');
    case '}': return two(']');
    default: break;
  }
  // A space has to be escaped, as \x20, because the reader skips white space before a single
  // character and would lose a bare one. The value 0xFF is escaped whatever IsPrint says of it.
  if (c != ' ' && c != 0xFF && crtlocale::IsPrint(c)) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  static const char kHex[] = "0123456789abcdef";
  out[0] = '\\';
  out[1] = 'x';
  // High half first: 0xE9 gives \xe9.
  out[2] = kHex[c >> 4];
  out[3] = kHex[c & 15];
  return 4;
}

// Text writer. Each number ends with its own line feed, while characters and strings form runs
// that are wrapped by column. The sink is held by reference and must outlive the stream.
class GPortableOutStream final : public GValueOutStream {
 public:
  explicit GPortableOutStream(GByteSink& sink) : sink_(sink) {}
  int Kind() const override { return kPortableKind; }

  void PutChar(char c) override { PutPiece(static_cast<uint8_t>(c), true); }
  void PutUChar(uint8_t c) override { PutPiece(c, true); }
  void PutShort(int16_t v) override { Number(v); }
  void PutUShort(uint16_t v) override { Number(v); }
  void PutInt(int32_t v) override { Number(v); }
  void PutUInt(uint32_t v) override { Number(v); }
  void PutLong(int32_t v) override { Number(v); }
  void PutULong(uint32_t v) override { Number(v); }
  // The precision is the number of digits after the point, so 1.5f is written as 1.500000e+000.
  void PutFloat(float v) override { Text(FormatExponent(v, 6)); }
  void PutDouble(double v) override { Text(FormatExponent(v, 15)); }
  void PutChars(const int8_t* v, size_t n) override {
    for (size_t i = 0; i < n; ++i) Number(int{v[i]});
  }
  void PutUChars(const uint8_t* v, size_t n) override {
    for (size_t i = 0; i < n; ++i) Number(unsigned{v[i]});
  }
  // The two delimiting quotes go out unescaped and a quote inside the text is escaped, so the
  // reader can tell the end of the string from its content.
  void PutString(std::string_view s) override {
    PutPiece('"', false);
    for (char c : s) PutPiece(static_cast<uint8_t>(c), true);
    PutPiece('"', false);
  }
  void Flush() override {
    if (!sink_.Flush()) SetBad();
  }

 private:
  template <typename T>
  void Number(T v) {
    // The longest 32-bit number, -2147483648, takes 11 characters, so the conversion cannot run
    // out of room.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    Text(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  }
  void Text(std::string_view t) {
    Raw(t.data(), t.size());
    // The line feed ends the token; without it two numbers in a row would read back as one.
    Raw("\n", 1);
  }
  // One character or escape sequence, wrapped so that no run of characters passes the wrap column.
  void PutPiece(uint8_t c, bool escape) {
    char buf[4];
    size_t n = 1;
    if (escape) {
      n = EscapeChar(c, buf);
    } else {
      buf[0] = static_cast<char>(c);
    }
    // The break goes before the whole piece, so an escape is not split over two lines. At column
    // 78 a four-character escape would reach 82, so a line feed is written first and the column
    // ends up at 4.
    if (column_ + n > kWrapColumn) {
      Raw("\n", 1);
      column_ = 0;
    }
    Raw(buf, n);
    column_ += n;
  }
  void Raw(const void* p, size_t n) {
    // After the first failed write nothing more is sent to the sink, so the output has no gap with
    // later data behind it.
    if (bad_) return;
    if (!sink_.Write(p, n)) {
      bad_ = true;
      SetBad();
    }
  }

  GByteSink& sink_;
  size_t column_ = 0;
  bool bad_ = false;
};

// Text reader, the counterpart of GPortableOutStream. White space before a value is skipped, which
// also absorbs the line feeds left by numbers and wrapping.
class GPortableInStream final : public GValueInStream {
 public:
  explicit GPortableInStream(GByteSource& source) : source_(source) {}
  int Kind() const override { return kPortableKind; }
  uint64_t Remaining() const override { return source_.Remaining(); }

  bool GetChar(char& c) override {
    uint8_t u;
    if (!GetUChar(u)) return false;
    c = static_cast<char>(u);
    return true;
  }
  bool GetUChar(uint8_t& c) override {
    if (!IsGood()) return false;
    SkipSpace();
    int b = Next();
    if (b < 0) return false;
    if (b == '\\') {
      if (!Escape(b)) return false;
    }
    c = static_cast<uint8_t>(b);
    return true;
  }
  bool GetShort(int16_t& v) override { return Integer(v); }
  bool GetUShort(uint16_t& v) override { return Integer(v); }
  bool GetInt(int32_t& v) override { return Integer(v); }
  bool GetUInt(uint32_t& v) override { return Integer(v); }
  bool GetLong(int32_t& v) override { return Integer(v); }
  bool GetULong(uint32_t& v) override { return Integer(v); }
  bool GetFloat(float& v) override {
    double d;
    if (!Real(d)) return false;
    v = static_cast<float>(d);
    return true;
  }
  bool GetDouble(double& v) override { return Real(v); }
  bool GetChars(int8_t* v, size_t n) override {
    for (size_t i = 0; i < n; ++i)
      if (!Integer(v[i])) return false;
    return true;
  }
  bool GetUChars(uint8_t* v, size_t n) override {
    for (size_t i = 0; i < n; ++i)
      if (!Integer(v[i])) return false;
    return true;
  }

  // The count is an upper limit: a shorter string is accepted, a longer one is an error.
  bool GetString(std::string& s, uint32_t count) override {
    s.clear();
    if (!IsGood()) return false;
    SkipSpace();
    int b = Next();
    if (b < 0) return false;
    if (b != '"') {
      char got[2] = {static_cast<char>(b), 0};
      SetError(std::string("[SYNSTREAM] Syntax error in input stream: expected \", got ") + got);
      return false;
    }
    bool too_long = false;
    for (;;) {
      b = Next();
      if (b < 0) return false;
      // A bare line feed inside the quotes comes from wrapping and is dropped; one that belongs to
      // the text arrives as an escape.
      if (b == '\n') continue;
      if (b == '"') break;
      // Escapes are decoded after the test for the closing quote, so an escaped quote counts as
      // text and does not end the string.
      if (b == '\\' && !Escape(b)) return false;
      if (s.size() < count) {
        s.push_back(static_cast<char>(b));
      } else {
        // Reading goes on to the closing quote, so the source is left behind the string even when
        // it is refused.
        too_long = true;
      }
    }
    if (too_long) {
      SetError("[SYNSTREAM] String longer than its count");
      return false;
    }
    return true;
  }

 protected:
  // A character of a string takes at least one byte, any number at least a digit and a line feed.
  size_t MinElementBytes(size_t element_size) const override { return element_size == 1 ? 1 : 2; }

 private:
  // Gives the byte as 0 to 255, or -1 with the end of input already recorded, so callers just
  // return false.
  int Next() {
    uint8_t b;
    if (source_.Read(&b, 1) != 1) {
      SetEndOfInput();
      return -1;
    }
    return b;
  }
  // Reaching the end here is not an error by itself; the Next or Token call that follows reports
  // it.
  void SkipSpace() {
    for (int c = source_.Peek(); c >= 0 && IsSpace(c); c = source_.Peek()) {
      uint8_t b;
      source_.Read(&b, 1);
    }
  }
  // After a backslash: the escaped character into c.
  bool Escape(int& c) {
    int b = Next();
    if (b < 0) return false;
    switch (b) {
      case 'b': c = 0x08; return true;
      case 't': c = 0x09; return true;
      case 'n': c = 0x0A; return true;
      case 'f': c = 0x0C; return true;
      case 'r': c = 0x0D; return true;
      case '"': c = '"'; return true;
      case '\\': c = '\\'; return true;
      case '[': c = '{'; return true;
      case ']': c = '}'; return true;
      case 'x': {
        int v = 0;
        // Exactly two digits are taken, so a hex letter that follows stays ordinary text. For
        // \x4a, v is 4 and then 4 * 16 + 10 = 74.
        for (int i = 0; i < 2; ++i) {
          int h = Next();
          if (h < 0) return false;
          int d = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                                                   : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
          if (d < 0) {
            SetError("[SYNSTREAM] Syntax error in input stream: expected hex digit");
            return false;
          }
          v = v * 16 + d;
        }
        c = v;
        return true;
      }
      default:
        SetError("[SYNSTREAM] Syntax error in input stream: unknown escape");
        return false;
    }
  }
  // One white-space delimited token of at most 63 characters.
  bool Token(std::string& t) {
    t.clear();
    if (!IsGood()) return false;
    SkipSpace();
    // Peeking leaves the delimiter unread for the next SkipSpace.
    for (int c = source_.Peek(); c >= 0 && !IsSpace(c); c = source_.Peek()) {
      if (t.size() >= 63) {
        SetError("[SYNSTREAM] Syntax error in input stream: number too long");
        return false;
      }
      uint8_t b;
      source_.Read(&b, 1);
      t.push_back(static_cast<char>(b));
    }
    // White space was skipped already, so an empty token means that the input ran out.
    if (t.empty()) {
      SetEndOfInput();
      return false;
    }
    return true;
  }
  template <typename T>
  bool Integer(T& v) {
    std::string t;
    if (!Token(t)) return false;
    const char* p = t.data();
    const char* end = p + t.size();
    // from_chars does not take a leading plus sign.
    if (*p == '+') ++p;
    using Wide = std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>;
    // Parsing in 64 bits lets the range test see the real number: 70000 read as an int16_t is
    // refused, where a plain cast would give 4464. Trailing characters, as in 12a, are refused as
    // well, and so is a minus sign for an unsigned type.
    Wide w{};
    auto r = std::from_chars(p, end, w);
    if (r.ec != std::errc() || r.ptr != end || w < std::numeric_limits<T>::min() ||
        w > std::numeric_limits<T>::max()) {
      SetError("[SYNSTREAM] Syntax error in input stream: expected number, got " + t);
      return false;
    }
    v = static_cast<T>(w);
    return true;
  }
  bool Real(double& v) {
    std::string t;
    if (!Token(t)) return false;
    const char* p = t.data();
    const char* end = p + t.size();
    // The sign is taken off first so that the special spellings below are matched without it.
    bool negative = false;
    if (*p == '+' || *p == '-') {
      negative = *p == '-';
      ++p;
    }
    if (end - p >= 3 && std::memcmp(p, "1.#", 3) == 0) {
      // Infinity and NaN as the exponent form spells them.
      std::string_view rest(p + 3, static_cast<size_t>(end - p - 3));
      // Only the start is compared, because FormatExponent adds padding and an exponent, as in
      // 1.#INF00e+000.
      if (rest.starts_with("INF")) {
        v = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
      }
      if (rest.starts_with("QNAN") || rest.starts_with("SNAN") || rest.starts_with("IND")) {
        v = negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
        return true;
      }
    }
    double d = 0;
    auto r = std::from_chars(p, end, d);
    if (r.ec == std::errc::result_out_of_range) {
      // Underflow or overflow of the text: keep what the conversion gave.
    } else if (r.ec != std::errc() || r.ptr != end) {
      SetError("[SYNSTREAM] Syntax error in input stream: expected number, got " + t);
      return false;
    }
    // Negating a zero gives -0.0, so the sign that FormatExponent writes for negative zero
    // survives the round trip.
    v = negative ? -d : d;
    return true;
  }

  GByteSource& source_;
};

// ---- binary and endian-aware binary -------------------------------------------------------------------

class GBinaryOutStream : public GValueOutStream {
 public:
  explicit GBinaryOutStream(GByteSink& sink, GStreamForm form = GStreamForm::kStream)
      : sink_(sink), form_(form) {}
  GStreamForm Form() const override { return form_; }
  int Kind() const override { return kBinaryKind; }

  void PutChar(char c) override { Raw(&c, 1); }
  void PutUChar(uint8_t c) override { Raw(&c, 1); }
  // The cast keeps the bit pattern: -2 becomes 0xFFFE and is stored as FE FF.
  void PutShort(int16_t v) override { Le(static_cast<uint16_t>(v), 2); }
  void PutUShort(uint16_t v) override { Le(v, 2); }
  void PutInt(int32_t v) override { Le(static_cast<uint32_t>(v), 4); }
  void PutUInt(uint32_t v) override { Le(v, 4); }
  void PutLong(int32_t v) override { Le(static_cast<uint32_t>(v), 4); }
  void PutULong(uint32_t v) override { Le(v, 4); }
  void PutFloat(float v) override { Le(std::bit_cast<uint32_t>(v), 4); }
  void PutDouble(double v) override { Le(std::bit_cast<uint64_t>(v), 8); }
  void PutChars(const int8_t* v, size_t n) override { Raw(v, n); }
  void PutUChars(const uint8_t* v, size_t n) override { Raw(v, n); }
  void PutString(std::string_view s) override {
    PutUInt(static_cast<uint32_t>(s.size()));
    Raw(s.data(), s.size());
  }
  void PutNarrowString(std::string_view s) override {
    // PutString writes a length of its own, so the inherited version stores the count twice: "ab"
    // gives 2, 2, a, b. The file form stores it once, as 2, a, b, and the reader must be of the
    // same form.
    if (form_ == GStreamForm::kFile) {
      PutUInt(static_cast<uint32_t>(s.size()));
      Raw(s.data(), s.size());
    } else {
      GValueOutStream::PutNarrowString(s);
    }
  }
  void Flush() override {
    if (!sink_.Flush()) SetBad();
  }

 protected:
  void Raw(const void* p, size_t n) {
    if (IsBad()) return;
    if (!sink_.Write(p, n)) SetBad();
  }
  void Le(uint64_t v, size_t n) {
    uint8_t b[8];
    // Shifting picks bytes by significance, so the result does not depend on the host's byte
    // order: 0x1234 in two bytes is 34 12.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Raw(b, n);
  }

 private:
  GByteSink& sink_;
  GStreamForm form_;
};

// Binary writer whose constructor puts the header into the sink, so the sink is already changed
// before the first value.
class GEndianOutStream final : public GBinaryOutStream {
 public:
  explicit GEndianOutStream(GByteSink& sink) : GBinaryOutStream(sink) {
    // The header has to be the first thing in the output, so a sink with a position other than 0
    // gets nothing and the stream starts out bad.
    if (sink.Tell() != 0) {
      SetError("[STREAM] Endian-aware stream must start empty");
      SetBad();
      return;
    }
    // The reader insists on the first three bytes, takes the fourth as byte order (0 little, 1
    // big) and the next three as the stored sizes of short, int and long. It checks the range of
    // the last two and does not use them.
    static const uint8_t kHeader[9] = {'e', 's', 1, 0, 2, 4, 4, 2, 4};
    Raw(kHeader, sizeof kHeader);
  }
  int Kind() const override { return kEndianKind; }
};

// Reads little-endian values; the endian-aware reader sets stored sizes and byte order from its header.
class GBinaryInStream : public GValueInStream {
 public:
  explicit GBinaryInStream(GByteSource& source, GStreamForm form = GStreamForm::kStream)
      : source_(source), form_(form) {}
  GStreamForm Form() const override { return form_; }
  int Kind() const override { return kBinaryKind; }
  uint64_t Remaining() const override { return source_.Remaining(); }

  bool GetChar(char& c) override { return Raw(&c, 1); }
  bool GetUChar(uint8_t& c) override { return Raw(&c, 1); }
  bool GetShort(int16_t& v) override { return Signed(v, short_size_); }
  bool GetUShort(uint16_t& v) override { return Unsigned(v, short_size_); }
  bool GetInt(int32_t& v) override { return Signed(v, int_size_); }
  bool GetUInt(uint32_t& v) override { return Unsigned(v, int_size_); }
  bool GetLong(int32_t& v) override { return Signed(v, long_size_); }
  bool GetULong(uint32_t& v) override { return Unsigned(v, long_size_); }
  // Floats take 4 bytes and doubles 8 whatever the header says; only the byte order applies to
  // them.
  bool GetFloat(float& v) override {
    uint64_t u;
    if (!Bytes(u, 4)) return false;
    v = std::bit_cast<float>(static_cast<uint32_t>(u));
    return true;
  }
  bool GetDouble(double& v) override {
    uint64_t u;
    if (!Bytes(u, 8)) return false;
    v = std::bit_cast<double>(u);
    return true;
  }
  bool GetChars(int8_t* v, size_t n) override { return Raw(v, n); }
  bool GetUChars(uint8_t* v, size_t n) override { return Raw(v, n); }

  bool GetString(std::string& s, uint32_t count) override {
    s.clear();
    uint32_t n;
    if (!GetUInt(n)) return false;
    // The stored length is compared before a character is read, so a refused string leaves the
    // source just behind its length.
    if (n > count) {
      SetError("[SYNSTREAM] String longer than its count");
      return false;
    }
    return Chars(s, n);
  }
  bool GetNarrowString(std::string& s) override {
    // The inherited version reads a count and then GetString reads another, which would take the
    // first four characters of a file-form string for a length.
    if (form_ != GStreamForm::kFile) return GValueInStream::GetNarrowString(s);
    s.clear();
    uint32_t n;
    return GetUInt(n) && Chars(s, n);
  }

 protected:
  bool Raw(void* p, size_t n) {
    if (!IsGood()) return false;
    // An empty read succeeds even at the end of the input, so an empty string may be the last
    // item.
    if (n == 0) return true;
    // A partial read is a failure too, and the caller's buffer may then hold some of the data.
    if (source_.Read(p, n) != n) {
      SetEndOfInput();
      return false;
    }
    return true;
  }
  bool Chars(std::string& s, uint32_t n) {
    // The count is checked before resize, so a damaged length cannot ask for more memory than
    // there is input left.
    if (!CheckCount(n, 1)) return false;
    s.resize(n);
    return Raw(s.data(), n);
  }
  // n stored bytes in the stored byte order, as an unsigned number.
  bool Bytes(uint64_t& u, size_t n) {
    uint8_t b[8];
    if (!Raw(b, n)) return false;
    u = 0;
    for (size_t i = 0; i < n; ++i) {
      // The lowest byte is last in big-endian data. For 12 34 the first pass takes 0x34 and the
      // second adds 0x12 shifted by 8, giving 0x1234.
      const size_t at = big_endian_ ? n - 1 - i : i;
      u |= uint64_t{b[at]} << (8 * i);
    }
    return true;
  }
  template <typename T>
  bool Unsigned(T& v, size_t stored) {
    uint64_t u;
    if (!Bytes(u, stored)) return false;
    // The stored size may be wider than T. An 8-byte long holding 5 is accepted, one holding
    // 4294967296 does not fit a uint32_t.
    if (u > std::numeric_limits<T>::max()) {
      SetError("[STREAM] Stored value does not fit");
      return false;
    }
    v = static_cast<T>(u);
    return true;
  }
  template <typename T>
  bool Signed(T& v, size_t stored) {
    uint64_t u;
    if (!Bytes(u, stored)) return false;
    int64_t s;
    // Extends the sign from the stored width: for the two bytes of 0xFFFE bit 15 is set, the upper
    // 48 bits are filled with ones and the result is -2. Eight stored bytes are left out because
    // they need no extension and a shift by 64 is undefined.
    if (stored < 8 && (u >> (8 * stored - 1)) != 0) {
      s = static_cast<int64_t>(u | (~uint64_t{0} << (8 * stored)));
    } else {
      s = static_cast<int64_t>(u);
    }
    if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max()) {
      SetError("[STREAM] Stored value does not fit");
      return false;
    }
    v = static_cast<T>(s);
    return true;
  }

  GByteSource& source_;
  GStreamForm form_;
  // These defaults match what GBinaryOutStream writes; the endian-aware reader replaces them once
  // its whole header has been accepted.
  bool big_endian_ = false;
  size_t short_size_ = 2;
  size_t int_size_ = 4;
  size_t long_size_ = 4;
};

// Reads the header while being constructed, so the stream may carry an error before the first
// value is asked for.
class GEndianInStream final : public GBinaryInStream {
 public:
  explicit GEndianInStream(GByteSource& source) : GBinaryInStream(source) {
    uint8_t h[9];
    // Input too short for the header is marked as ended, and none of it is consumed.
    if (source.Remaining() < sizeof h) {
      SetEof();
      SetError("[STREAM] Bad input stream");
      return;
    }
    if (!Raw(h, sizeof h) || h[0] != 'e' || h[1] != 's' || h[2] != 1) {
      SetError("[STREAM] Bad input stream");
      return;
    }
    // Bytes collects a value in an 8-byte buffer and Signed looks at the top bit of the stored
    // width, so a size must lie between 1 and 8.
    for (int i = 4; i < 9; ++i) {
      if (h[i] == 0 || h[i] > 8) {
        SetError("[STREAM] Bad input stream");
        return;
      }
    }
    if (h[3] > 1) {
      SetError("[STREAM] Bad input stream");
      return;
    }
    big_endian_ = h[3] == 1;
    short_size_ = h[4];
    int_size_ = h[5];
    long_size_ = h[6];
  }
  int Kind() const override { return kEndianKind; }

 protected:
  // The header may declare sizes as small as 1, so one byte is the least an element is sure to
  // take.
  size_t MinElementBytes(size_t) const override { return 1; }
};

}  // namespace

// ---- shared parts ---------------------------------------------------------------------------------------

void GValueStreamState::SetError(std::string text) {
  fail_ = true;
  // The first message wins, since later failures tend to follow from it. The stream keeps the full
  // text; just the thread's copy is cut to 256 bytes.
  if (error_.empty()) {
    error_ = std::move(text);
    t_last_error.length = error_.copy(t_last_error.text, kLastErrorSize);
  }
}

void GValueStreamState::SetEndOfInput() {
  eof_ = true;
  SetError("[EOF] Input ends before the stored data does");
}

// Gives the latest error recorded on the calling thread, whichever stream it came from; it
// outlives that stream.
std::string LastPersistenceError() { return std::string(t_last_error.text, t_last_error.length); }
// Resetting the length is enough to empty the text. Streams keep their own messages.
void ClearLastPersistenceError() { t_last_error.length = 0; }

void GValueOutStream::PutChars(const int8_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) PutChar(static_cast<char>(v[i]));
}
void GValueOutStream::PutUChars(const uint8_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) PutUChar(v[i]);
}
// Arrays are stored without a count, so the reader must already know n.
void GValueOutStream::PutShorts(const int16_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) PutShort(v[i]);
}
void GValueOutStream::PutUShorts(const uint16_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) PutUShort(v[i]);
}
void GValueOutStream::PutInts(const int32_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) PutInt(v[i]);
}
void GValueOutStream::PutUInts(const uint32_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) PutUInt(v[i]);
}
void GValueOutStream::PutLongs(const int32_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) PutLong(v[i]);
}
void GValueOutStream::PutULongs(const uint32_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) PutULong(v[i]);
}
void GValueOutStream::PutFloats(const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i) PutFloat(v[i]);
}
void GValueOutStream::PutDoubles(const double* v, size_t n) {
  for (size_t i = 0; i < n; ++i) PutDouble(v[i]);
}

// The count goes first so that the reader can check it and pass it to GetString as the limit.
void GValueOutStream::PutNarrowString(std::string_view s) {
  PutUInt(static_cast<uint32_t>(s.size()));
  PutString(s);
}

void GValueOutStream::PutWideString(std::u16string_view s) {
  // Counts UTF-16 units, so a character stored as a surrogate pair counts as two.
  PutUInt(static_cast<uint32_t>(s.size()));
  for (char16_t c : s) PutUShort(static_cast<uint16_t>(c));
}

// On failure the elements before the failing one have already been overwritten.
bool GValueInStream::GetChars(int8_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c;
    if (!GetChar(c)) return false;
    v[i] = static_cast<int8_t>(c);
  }
  return true;
}
bool GValueInStream::GetUChars(uint8_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!GetUChar(v[i])) return false;
  return true;
}
// Defines the eight numeric array readers. The closing IsGood makes an empty array fail on a
// stream that has already failed, where GetChars and GetUChars above return true for n of 0.
#define DRV_ARRAY_GET(Name, Type, One)              \
  bool GValueInStream::Name(Type* v, size_t n) {    \
    for (size_t i = 0; i < n; ++i)                  \
      if (!One(v[i])) return false;                 \
    return IsGood();                                \
  }
DRV_ARRAY_GET(GetShorts, int16_t, GetShort)
DRV_ARRAY_GET(GetUShorts, uint16_t, GetUShort)
DRV_ARRAY_GET(GetInts, int32_t, GetInt)
DRV_ARRAY_GET(GetUInts, uint32_t, GetUInt)
DRV_ARRAY_GET(GetLongs, int32_t, GetLong)
DRV_ARRAY_GET(GetULongs, uint32_t, GetULong)
DRV_ARRAY_GET(GetFloats, float, GetFloat)
DRV_ARRAY_GET(GetDoubles, double, GetDouble)
#undef DRV_ARRAY_GET

bool GValueInStream::GetNarrowString(std::string& s) {
  s.clear();
  uint32_t n;
  if (!GetUInt(n) || !CheckCount(n, 1)) return false;
  return GetString(s, n);
}

bool GValueInStream::GetWideString(std::u16string& s) {
  s.clear();
  uint32_t n;
  // A wide string has no text form of its own; its units are read as separate unsigned shorts,
  // hence the element size of 2.
  if (!GetUInt(n) || !CheckCount(n, 2)) return false;
  s.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t u;
    if (!GetUShort(u)) {
      // Drops the units read so far, so failure gives an empty string and not a partly filled one.
      s.clear();
      return false;
    }
    s[i] = static_cast<char16_t>(u);
  }
  return true;
}

bool GValueInStream::CheckCount(uint64_t count, size_t element_size) {
  if (!IsGood()) return false;
  const uint64_t per = MinElementBytes(element_size);
  // Dividing what remains avoids the overflow that multiplying a huge count could cause. With 9
  // bytes left and 2 per element, 4 elements pass and 5 do not. A minimum of 0 turns the check
  // off.
  if (per != 0 && count > Remaining() / per) {
    SetError("[SYNSTREAM] Count larger than the input: " + std::to_string(count));
    return false;
  }
  return true;
}

// A kind that is not listed gives the plain binary stream. The result refers to the sink, which
// must outlive it.
std::unique_ptr<GValueOutStream> MakeValueOutStream(int kind, GByteSink& sink) {
  switch (kind) {
    case kPortableKind: return std::make_unique<GPortableOutStream>(sink);
    case kEndianKind: return std::make_unique<GEndianOutStream>(sink);
    default: return std::make_unique<GBinaryOutStream>(sink);
  }
}

// The endian-aware reader consumes its header here, so its state is worth checking before the
// first read.
std::unique_ptr<GValueInStream> MakeValueInStream(int kind, GByteSource& source) {
  switch (kind) {
    case kPortableKind: return std::make_unique<GPortableInStream>(source);
    case kEndianKind: return std::make_unique<GEndianInStream>(source);
    default: return std::make_unique<GBinaryInStream>(source);
  }
}

std::unique_ptr<GValueOutStream> MakeFileFormOutStream(GByteSink& sink) {
  return std::make_unique<GBinaryOutStream>(sink, GStreamForm::kFile);
}

std::unique_ptr<GValueInStream> MakeFileFormInStream(GByteSource& source) {
  return std::make_unique<GBinaryInStream>(source, GStreamForm::kFile);
}

// Scientific form with at least three exponent digits: 1234.5 at precision 6 is converted to
// 1.234500e+03 and returned as 1.234500e+003.
std::string FormatExponent(double v, int precision) {
  std::string out;
  // signbit also sees the sign of -0.0 and of a NaN, which a comparison with zero would miss.
  if (std::signbit(v)) out.push_back('-');
  if (std::isinf(v) || std::isnan(v)) {
    // "1.#INF" or "1.#QNAN" padded with zeros to the precision, then a zero exponent.
    std::string digits = std::isinf(v) ? "#INF" : "#QNAN";
    while (digits.size() < static_cast<size_t>(precision)) digits.push_back('0');
    // At precision 6 infinity gives 1.#INF00e+000; a precision of 4 or less adds no padding to it.
    out += "1." + digits + "e+000";
    return out;
  }
  // At the precisions used by the text writer, 6 and 15, the longest result has 22 characters.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, precision);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = text.find('e');
  out.append(text.substr(0, e + 1));
  out.push_back(text[e + 1]);  // exponent sign
  std::string_view exp = text.substr(e + 2);
  // Pads 03 to 003; an exponent such as 308 already has three digits and stays as it is.
  for (size_t i = exp.size(); i < 3; ++i) out.push_back('0');
  out.append(exp);
  return out;
}

// ---- file form ----------------------------------------------------------------------------------------

class GValueFile::Sink final : public GByteSink {
 public:
  explicit Sink(GCFile& f) : f_(f) {}
  bool Write(const void* data, size_t n) override { return f_.Write(data, n); }
  uint64_t Tell() const override { return f_.Tell(); }
  bool Seek(uint64_t offset) override { return f_.Seek(offset); }
  bool Flush() override { return f_.Flush(); }

 private:
  GCFile& f_;
};

class GValueFile::Source final : public GByteSource {
 public:
  explicit Source(GCFile& f) : f_(f) {}
  size_t Read(void* data, size_t n) override { return f_.Read(data, n); }
  int Peek() override {
    uint8_t b;
    // The file is read to see the next byte, so the position is put back afterwards. At the end of
    // the file there is nothing to undo.
    const uint64_t at = f_.Tell();
    if (f_.Read(&b, 1) != 1) return -1;
    f_.Seek(at);
    return b;
  }
  uint64_t Remaining() const override {
    const uint64_t size = f_.Size();
    const uint64_t at = f_.Tell();
    // A position behind the end of the file gives 0, where the unsigned subtraction would wrap to
    // a huge number.
    return size > at ? size - at : 0;
  }
  uint64_t Tell() const override { return f_.Tell(); }

 private:
  GCFile& f_;
};

GValueFile::GValueFile(const char* path, GCFile::Mode mode) {
  // The outcome of opening is picked up in Attach, which asks the file whether it is open.
  file_.Open(path, mode);
  Attach();
}

GValueFile::GValueFile(const char16_t* path, GCFile::Mode mode) {
  file_.Open(path, mode);
  Attach();
}

// The adapters are made first because the streams keep references to them. The streams are made
// even when opening failed, so that they can carry the error and IsGood can ask them.
void GValueFile::Attach() {
  sink_ = std::make_unique<Sink>(file_);
  source_ = std::make_unique<Source>(file_);
  out_ = std::make_unique<GBinaryOutStream>(*sink_, GStreamForm::kFile);
  in_ = std::make_unique<GBinaryInStream>(*source_, GStreamForm::kFile);
  if (!file_.IsOpen()) {
    out_->SetError("[OPEN] Cannot open file");
    out_->SetBad();
    in_->SetError("[OPEN] Cannot open file");
    in_->SetBad();
  }
}

// The streams are destroyed while the file is still open, and the file is closed after them.
GValueFile::~GValueFile() {
  out_.reset();
  in_.reset();
  file_.Close();
}

bool GValueFile::IsGood() const { return file_.IsOpen() && out_->IsGood() && in_->IsGood(); }

// Reading and writing share one position, so this moves both, and a failed seek is recorded in
// both streams.
bool GValueFile::Seek(uint64_t offset) {
  if (!file_.Seek(offset)) {
    out_->SetError("[SEEKERR] Seek error");
    in_->SetError("[SEEKERR] Seek error");
    return false;
  }
  return true;
}

bool GValueFile::Flush() {
  if (!file_.Flush()) {
    // A failed flush marks the output alone, without a message; that is enough to make IsGood
    // false for the whole file.
    out_->SetBad();
    return false;
  }
  return true;
}
