#include "pclxl/rowenc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/vecpaths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// Eight bytes at once, for the stretches where rows are scanned rather than encoded byte by byte.
uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
// The word scans take the byte at the lowest address as the lowest byte of the word.
static_assert(std::endian::native == std::endian::little);

// The high bit of every non-zero byte.
[[maybe_unused]] uint64_t NonZeroBytes(uint64_t v) {
  constexpr uint64_t low7 = kOnes * 0x7F;
  return (((v & low7) + low7) | v) & (kOnes * 0x80);
}

// Bytes equal in a and b, each of n bytes.
int32_t CountEqual(const uint8_t* a, const uint8_t* b, int32_t n) {
  int32_t count = 0;
  int32_t i = 0;
#if defined(__SSE2__)
  // Sixteen lanes count up to 255 matches each, then add into the total.
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    __m128i lanes = zero;
    for (int32_t k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(x, y));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  }
#endif
  for (; i < n; ++i) count += a[i] == b[i];
  return count;
}

// Set bits of v, counted in the register (the plain x86-64 target has no instruction for it).
int32_t BitCount(uint64_t v) {
  v -= (v >> 1) & 0x5555555555555555ull;
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int32_t>((v * kOnes) >> 56);
}

#if defined(__x86_64__)
bool HasPopCount() {
  static const bool has = __builtin_cpu_supports("popcnt");
  return has;
}

// Set bits of n words, with the processor's count instruction.
__attribute__((target("popcnt"))) int32_t CountBitsPopCount(const uint64_t* words, int32_t n) {
  int32_t count = 0;
  for (int32_t w = 0; w < n; ++w) count += static_cast<int32_t>(__builtin_popcountll(words[w]));
  return count;
}
#endif

// One bit per byte of the 64 at a and b, set where they differ; byte k is bit k.
uint64_t ChangedBytes64(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
  uint64_t equal = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
    equal |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))} << (16 * k);
  }
  return ~equal;
#else
  uint64_t changed = 0;
  for (int w = 0; w < 8; ++w) {
    const uint64_t bits = NonZeroBytes(Load8(a + 8 * w) ^ Load8(b + 8 * w)) >> 7;
    changed |= ((bits * 0x0102040810204080ull) >> 56) << (8 * w);
  }
  return changed;
#endif
}

// What the delta-row encoder's command pass reads of a marked row.
struct DeltaCommandRow {
  const uint8_t* row;
  int64_t length;
  uint64_t flip;          // all ones to invert the sent bytes
  uint64_t* marks;  // a bit per changed byte, with a zero word on either side
  int32_t words;
  const uint8_t* end;  // end of the output buffer
  // Where set, the marks of the row's first fullWords words are made as the commands are written, a word
  // ahead of them (into the marks, which are then writable), and the seed row takes the row's words.
  uint8_t* seed = nullptr;
  int32_t fullWords = 0;
};

// The bytes that start a command, found from the change marks a word at a time in the row's order: the
// first of each stretch of changed bytes, and every eighth byte after it while the stretch lasts.
class GCommandStarts {
 public:
  [[gnu::always_inline]] uint64_t Next(uint64_t x) {
    if (x == 0) {
      cp_ = a2p_ = a4p_ = r8p_ = r16p_ = sp_ = 0;
      return 0;
    }
    // rK: the byte and the K before it changed.
    const uint64_t a2 = x & After(x, cp_, 1);
    const uint64_t a4 = a2 & After(a2, a2p_, 2);
    const uint64_t a8 = a4 & After(a4, a4p_, 4);
    const uint64_t r8 = a8 & After(x, cp_, 8);
    const uint64_t r16 = r8 & After(r8, r8p_, 8);
    const uint64_t r32 = r16 & After(r16, r16p_, 16);
    // The first byte of each stretch, and the bytes 8, 16, ..., 56 after a start in the same stretch,
    // those from the word before included.
    uint64_t s = (x & ~After(x, cp_, 1)) | ((sp_ >> 56) & r8);
    s |= (s << 8) & r8;
    s |= (s << 16) & r16;
    s |= (s << 32) & r32;
    cp_ = x, a2p_ = a2, a4p_ = a4, r8p_ = r8, r16p_ = r16, sp_ = s;
    return s;
  }

 private:
  // The marks of the word before, shifted in: k bits of x with the top k of xp below them.
  static uint64_t After(uint64_t x, uint64_t xp, int k) { return (x << k) | (xp >> (64 - k)); }

  uint64_t cp_ = 0, a2p_ = 0, a4p_ = 0, r8p_ = 0, r16p_ = 0, sp_ = 0;  // of the word before
};

// The commands that start in word w, a step per command. Its first byte's command and eight bytes from it
// are stored at once, unless the offset needs more bytes or the row or the buffer ends within eight
// bytes. done: the bytes before it are sent or counted.
[[gnu::always_inline]] inline void EncodeDeltaWordByCommands(const DeltaCommandRow& d, int32_t w, uint64_t starts,
                                                             int64_t& done, uint8_t*& o) {
  const auto* marks = reinterpret_cast<const uint8_t*>(d.marks);
  const int64_t fastLast = d.length - 8;
  const uint8_t* const fastEnd = d.end - 9;
  const int64_t base = 64 * int64_t{w};
  for (uint64_t m = starts; m != 0; m &= m - 1) {
    const int64_t first = base + std::countr_zero(m);
    // Up to eight changed bytes from first: the marks after it are read from its byte of marks on.
    const uint64_t ahead = Load8(marks + (first >> 3)) >> (first & 7);
    const int64_t n = std::countr_zero(~ahead | 0x100);
    const int64_t offset = first - done;
    done = first + n;
    const auto base32 = static_cast<uint8_t>((n - 1) * 32);
    if ((offset < 31) & (first <= fastLast) & (o <= fastEnd)) {
      *o = static_cast<uint8_t>(base32 + offset);
      const uint64_t bytes = Load8(d.row + first) ^ d.flip;
      std::memcpy(o + 1, &bytes, sizeof bytes);
      o += n + 1;
      continue;
    }
    if (offset < 31) {
      *o++ = static_cast<uint8_t>(base32 + offset);
    } else {
      *o++ = static_cast<uint8_t>(base32 + 31);
      const int64_t rest = offset - 31;
      std::memset(o, 0xFF, static_cast<size_t>(rest / 255));
      o += rest / 255;
      *o++ = static_cast<uint8_t>(rest % 255);
    }
    if (first <= fastLast && d.end - o >= 8) {
      const uint64_t bytes = Load8(d.row + first) ^ d.flip;
      std::memcpy(o, &bytes, sizeof bytes);
    } else {
      for (int64_t k = 0; k < n; ++k) o[k] = static_cast<uint8_t>(d.row[first + k] ^ d.flip);
    }
    o += n;
  }
}

// The commands of a marked row, a step per command; answers the end of the output.
uint8_t* EncodeDeltaCommands(const DeltaCommandRow& d, uint8_t* o) {
  GCommandStarts starts;
  int64_t done = 0;
  for (int32_t w = 0; w < d.words; ++w) EncodeDeltaWordByCommands(d, w, starts.Next(d.marks[w]), done, o);
  return o;
}

#if defined(__x86_64__)
// Byte compression on 64-byte vectors, with the byte permutes and the bit deposit it is used with.
bool HasByteCompress() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                          __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return has && vecpaths::WideAllowed();
}

// Marks the bytes of word k of row that differ from seed, and the seed takes the word if any does.
[[gnu::always_inline]] __attribute__((target("avx512f,avx512bw"))) inline void MarkChangedWordWide(
    const uint8_t* row, uint8_t* seed, uint64_t* words, int32_t k) {
  const __m512i v = _mm512_loadu_si512(row + 64 * k);
  const uint64_t changed = _mm512_cmpneq_epi8_mask(v, _mm512_loadu_si512(seed + 64 * k));
  words[k] = changed;
  if (changed != 0) _mm512_storeu_si512(seed + 64 * k, v);
}

// The commands of a marked row, a word of 64 bytes at once: the word's commands are listed in a vector
// (their starts and ends, from which their offsets and lengths follow lane by lane), their command bytes
// are spread to the bytes where they start and laid beside the row's bytes, command byte before data byte,
// and the bytes the commands send are picked out of the pairs by byte compression, half a word at a
// time; the changed bytes a command takes from the next word follow. A word with an offset that needs
// bytes after its command byte, or near the end of the row or of the buffer, goes a step per command.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"))) uint8_t* EncodeDeltaCommandsWide(
    const DeltaCommandRow& d, uint8_t* o) {
  alignas(64) static constexpr uint8_t kLanes[64] = {
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
      22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
      44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  // Command byte and data byte of each byte of half a word, in turn: lane 2i takes the command vector's
  // byte i, lane 2i + 1 the data vector's (indices 64 and up).
  alignas(64) static constexpr auto kPairs = [] {
    std::array<std::array<uint8_t, 64>, 2> pairs{};
    for (int h = 0; h < 2; ++h) {
      for (int i = 0; i < 32; ++i) {
        pairs[h][2 * i] = static_cast<uint8_t>(32 * h + i);
        pairs[h][2 * i + 1] = static_cast<uint8_t>(64 + 32 * h + i);
      }
    }
    return pairs;
  }();
  const __m512i lanes = _mm512_load_si512(kLanes);
  const __m512i ones = _mm512_set1_epi8(1);
  const __m512i lanesMinusOne = _mm512_sub_epi8(lanes, ones);
  const __m512i pairs0 = _mm512_load_si512(kPairs[0].data());
  const __m512i pairs1 = _mm512_load_si512(kPairs[1].data());
  // The row's values are held here: the stores through o could otherwise change them for the compiler.
  const uint8_t* const row = d.row;
  const uint64_t* const marks = d.marks;
  const int64_t length = d.length;
  const uint8_t* const end = d.end;
  const uint64_t flipBytes = d.flip;
  const int32_t words = d.words;
  const __m512i flip = _mm512_set1_epi8(static_cast<char>(flipBytes));
  const __m512i thirtyOne = _mm512_set1_epi8(31);
  uint8_t* const seed = d.seed;
  const int32_t unmarked = seed != nullptr ? d.fullWords : 0;
  uint64_t* const marking = d.marks;  // written only where a seed is given
  if (unmarked > 0) MarkChangedWordWide(row, seed, marking, 0);
  GCommandStarts commandStarts;
  int64_t done = 0;
  for (int32_t w = 0; w < words; ++w) {
    if (w + 1 < unmarked) MarkChangedWordWide(row, seed, marking, w + 1);
    const uint64_t starts = commandStarts.Next(marks[w]);
    if (starts == 0) continue;
    const int64_t base = 64 * int64_t{w};
    if (base + 72 > length || end - o < 160) {
      EncodeDeltaWordByCommands(d, w, starts, done, o);
      continue;
    }
    const uint64_t x = marks[w], next = marks[w + 1];
    // The bytes the word's commands send: from where the commands before ended (a command of the word
    // before may reach into it) to the end of its last command; no changed byte follows that end in the
    // word, or a command would start there.
    const int from = static_cast<int>(std::max<int64_t>(done - base, 0));
    const int top = 63 - std::countl_zero(starts);
    const auto ahead = static_cast<uint64_t>((x | static_cast<unsigned __int128>(next) << 64) >> top);
    const int to = top + std::countr_zero(~ahead | 0x100);
    const uint64_t sent = x & (~uint64_t{0} << from);
    // The commands as a list, in the row's order: where each starts, and where each ends (one past its
    // last byte: a changed byte followed by a start or by an unchanged byte, past the commands before;
    // the last command's end may lie in the next word, which the lanes past the listed ends hold).
    const uint64_t commandEnds = (x << 1) & (starts | ~x) & ((~uint64_t{0} << from) << 1);
    const __m512i startList = _mm512_maskz_compress_epi8(starts, lanes);
    const __m512i endList = _mm512_mask_compress_epi8(_mm512_set1_epi8(static_cast<char>(to)), commandEnds, lanes);
    // A command's offset counts the unchanged bytes from the end of the command before (the first from
    // where the commands so far ended, at least 64 before the word here): commands that go on with a
    // stretch have none. Its length n goes into the top three bits as n - 1.
    const auto carried = static_cast<char>(std::max<int64_t>(done - base, -64));
    const __m512i endBefore = _mm512_mask_permutexvar_epi8(_mm512_set1_epi8(carried), ~uint64_t{1}, lanesMinusOne, endList);
    const __m512i offsetList = _mm512_sub_epi8(startList, endBefore);
    const __mmask64 listed = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(_mm_popcnt_u64(starts)));
    if (_mm512_mask_cmpge_epu8_mask(listed, offsetList, thirtyOne) != 0) {
      EncodeDeltaWordByCommands(d, w, starts, done, o);
      continue;
    }
    // n - 1 is at most 7 in the listed lanes: shifted in 16-bit lanes, none reaches the byte above.
    const __m512i lengthBits = _mm512_slli_epi16(_mm512_sub_epi8(_mm512_sub_epi8(endList, startList), ones), 5);
    const __m512i commands = _mm512_maskz_expand_epi8(starts, _mm512_add_epi8(offsetList, lengthBits));
    const __m512i data = _mm512_xor_si512(_mm512_loadu_si512(row + base), flip);
    const uint64_t pick0 = _pdep_u64(starts & 0xFFFFFFFFu, 0x5555555555555555ull) |
                           _pdep_u64(sent & 0xFFFFFFFFu, 0xAAAAAAAAAAAAAAAAull);
    const uint64_t pick1 = _pdep_u64(starts >> 32, 0x5555555555555555ull) |
                           _pdep_u64(sent >> 32, 0xAAAAAAAAAAAAAAAAull);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(pick0, _mm512_permutex2var_epi8(commands, pairs0, data)));
    o += _mm_popcnt_u64(pick0);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(pick1, _mm512_permutex2var_epi8(commands, pairs1, data)));
    o += _mm_popcnt_u64(pick1);
    // The bytes a command takes from the next word (none, often as not, so stored either way).
    const uint64_t bytes = Load8(row + base + 64) ^ flipBytes;
    std::memcpy(o, &bytes, sizeof bytes);
    o += std::max(to - 64, 0);
    done = base + to;
  }
  return o;
}
#endif

// Marks of n words of 64 bytes, a bit per byte, with the processor's 64-byte compare where it has one:
// MarkEqualWords sets the bits of the bytes of a equal to those of b; MarkChangedWords those of the bytes
// of row that differ from seed, and the seed takes the row's words that have changed bytes.
#if defined(__x86_64__)
bool HasWideCompare() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has && vecpaths::WideAllowed();
}

__attribute__((target("avx512f,avx512bw"))) void MarkEqualWordsWide(const uint8_t* a, const uint8_t* b,
                                                                     uint64_t* words, int32_t n) {
  for (int32_t w = 0; w < n; ++w) {
    words[w] = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(a + 64 * w), _mm512_loadu_si512(b + 64 * w));
  }
}

__attribute__((target("avx512f,avx512bw"))) void MarkChangedWordsWide(const uint8_t* row, uint8_t* seed,
                                                                       uint64_t* words, int32_t n) {
  for (int32_t w = 0; w < n; ++w) MarkChangedWordWide(row, seed, words, w);
}
#endif

void MarkEqualWords(const uint8_t* a, const uint8_t* b, uint64_t* words, int32_t n) {
#if defined(__x86_64__)
  if (HasWideCompare()) {
    MarkEqualWordsWide(a, b, words, n);
    return;
  }
#endif
  for (int32_t w = 0; w < n; ++w) words[w] = ~ChangedBytes64(a + 64 * w, b + 64 * w);
}

void MarkChangedWords(const uint8_t* row, uint8_t* seed, uint64_t* words, int32_t n) {
#if defined(__x86_64__)
  if (HasWideCompare()) {
    MarkChangedWordsWide(row, seed, words, n);
    return;
  }
#endif
  for (int32_t w = 0; w < n; ++w) {
    words[w] = ChangedBytes64(row + 64 * w, seed + 64 * w);
    if (words[w] != 0) std::memcpy(seed + 64 * w, row + 64 * w, 64);
  }
}

// Copies n bytes, inverted when flip is 0xFF.
void CopyFlipped(uint8_t* out, const uint8_t* in, int32_t n, uint8_t flip) {
  if (flip == 0) {
    std::memcpy(out, in, static_cast<size_t>(n));
  } else {
    for (int32_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(in[k] ^ flip);
  }
}

// Copies 128 bytes, inverted when flip is 0xFF.
void CopyFlipped128(uint8_t* out, const uint8_t* in, uint8_t flip) {
#if defined(__SSE2__)
  const __m128i f = _mm_set1_epi8(static_cast<char>(flip));
  for (int k = 0; k < 8; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm_xor_si128(v, f));
  }
#else
  for (int k = 0; k < 128; ++k) out[k] = static_cast<uint8_t>(in[k] ^ flip);
#endif
}

// Marks, a bit per byte of a row, of the bytes equal to the byte before them (never the first byte),
// with a zero word after the last: the packet scans read the row's stretches from them.
void MarkPairs(const uint8_t* row, int32_t length, uint64_t* words) {
  const int32_t full = length / 64;
  int32_t w = 0;
  if (length > 64) {
    // The first word from the 64 bytes after the first, shifted into place; its top bit is the next
    // word's first, which that word has from its own scan.
    words[0] = ~ChangedBytes64(row + 1, row) << 1;
    if (full > 1) MarkEqualWords(row + 64, row + 63, words + 1, full - 1);
    w = full;
  }
  uint64_t tail = 0;
  for (int32_t i = std::max(64 * w, 1); i < length; ++i) tail |= uint64_t{row[i] == row[i - 1]} << (i - 64 * w);
  words[w] = tail;
  words[w + 1] = 0;
}

// The 64 marks from bit j on (j at most the row's length).
uint64_t MarksFrom(const uint64_t* words, int32_t j) {
  const int32_t k = j / 64, r = j % 64;
  return (words[k] >> r) | ((words[k + 1] << 1) << (63 - r));
}

// Length of the stretch from i (below limit) with no mark set, or with every mark set when set is true.
int32_t RunOfMarks(const uint64_t* words, int32_t i, int32_t limit, bool set) {
  const uint64_t flip = set ? ~uint64_t{0} : 0;
  for (int32_t j = i; j < limit; j += 64) {
    const uint64_t m = MarksFrom(words, j) ^ flip;
    if (m != 0) return std::min(j + std::countr_zero(m), limit) - i;
  }
  return limit - i;
}

// Size of the input buffer for rows of a source: its longest row, and never less than rowBytes.
int32_t InputBytes(GRowFilter* source, int32_t rowBytes) {
  return std::max(source->GetMaxRowBytes(), std::max(rowBytes, 1));
}

}  // namespace

// ---- GRowPadFilter

bool GRowPadFilter::Start() {
  if (source_ == nullptr) return false;
  started_ = true;
  maxRowBytes_ = source_->GetMaxRowBytes() + padMultiple_;
  return true;
}

int32_t GRowPadFilter::GetMaxRowBytes() { return maxRowBytes_; }

std::optional<GRowInfo> GRowPadFilter::NextRow(uint8_t* buffer) {
  if (source_ == nullptr) return std::nullopt;
  std::optional<GRowInfo> row = source_->NextRow(buffer);
  if (!row || row->length <= 0) return std::nullopt;
  if (invert_) {
    for (int32_t i = 0; i < row->length; ++i) buffer[i] ^= 0xFF;
  }
  const int32_t pad = PadBytesFor(row->length);
  std::memset(buffer + row->length, 0, static_cast<size_t>(pad));
  row->length += pad;
  return row;
}

// ---- GPackBitsRowEncoder

bool GPackBitsRowEncoder::Start() {
  if (source_ == nullptr) return false;
  rowBytes_ = SourceRowBytes();
  padBytes_ = PadBytesFor(rowBytes_);
  input_ = std::make_unique<uint8_t[]>(static_cast<size_t>(InputBytes(source_, rowBytes_)));
  maxRowBytes_ = MaxEncodedBytes(rowBytes_);
  started_ = true;
  return true;
}

int32_t GPackBitsRowEncoder::GetMaxRowBytes() { return maxRowBytes_; }

int32_t GPackBitsRowEncoder::MaxEncodedBytes(int32_t rowBytes) const {
  // The pad bytes are encoded too; count them with the row.
  const int32_t pad = PadBytesFor(rowBytes);
  const int32_t all = rowBytes + pad;
  return all + CeilDiv(all, 127) + (pad != 0 ? 2 : 0);
}

int32_t GPackBitsRowEncoder::EncodeRow(const uint8_t* row, int32_t length, uint8_t* out) const {
  enum State { kStart, kOne, kLiteral, kPair, kRepeat };
  const uint8_t flip = invert_ ? 0xFF : 0x00;
  const int32_t total = length + PadBytesFor(length);
  uint8_t* o = out;
  uint8_t* head = nullptr;  // header byte of the open packet
  int32_t n = 0;            // bytes in the open literal, or copies in the open repeat
  uint8_t last = 0;
  State state = kStart;
  const size_t pairWords = static_cast<size_t>(length / 64 + 2);
  if (pairWords_ < pairWords) {
    pairs_ = std::make_unique<uint64_t[]>(pairWords);
    pairWords_ = pairWords;
  }
  uint64_t* const pairs = pairs_.get();
  MarkPairs(row, length, pairs);
  for (int32_t i = 0; i < total; ++i) {
    // Whole packets from a packet start: 128 equal bytes are a repeat, 128 bytes in which no byte
    // repeats the one before are a literal.
    if (state == kStart && i + 128 <= length) {
      for (;;) {
        const uint64_t lo = MarksFrom(pairs, i + 1), hi = MarksFrom(pairs, i + 65) | (uint64_t{1} << 63);
        if ((lo & hi) == ~uint64_t{0}) {
          *o++ = 0x81;
          *o++ = static_cast<uint8_t>(row[i] ^ flip);
        } else if ((lo | (hi << 1)) == 0) {
          *o++ = 0x7F;
          CopyFlipped128(o, row + i, flip);
          o += 128;
        } else {
          break;
        }
        i += 128;
        if (i + 128 > length) break;
      }
      if (i >= total) break;
    }
    // Long stretches inside the row: a literal takes bytes that do not repeat the one before, a repeat
    // takes equal bytes, each up to its 128 bytes; the byte that ends the stretch goes the usual way.
    if (state == kLiteral && i < length) {
      // Up to the next pair, the bytes fill the open literal, then whole literals of 128, then one of
      // the bytes left.
      const int32_t span = RunOfMarks(pairs, i, length, false);
      if (span > 1) {
        const int32_t k = std::min(span, 128 - n);
        CopyFlipped(o, row + i, k, flip);
        o += k;
        n += k;
        *head = static_cast<uint8_t>(n - 1);
        i += k;
        int32_t rest = span - k;
        for (; rest >= 128; rest -= 128, i += 128) {
          *o++ = 0x7F;
          CopyFlipped128(o, row + i, flip);
          o += 128;
          n = 128;
        }
        if (rest > 0) {
          head = o++;
          CopyFlipped(o, row + i, rest, flip);
          o += rest;
          n = rest;
          *head = static_cast<uint8_t>(n - 1);
          i += rest;
        }
        state = n == 128 ? kStart : n == 1 ? kOne : kLiteral;
        last = static_cast<uint8_t>(row[i - 1] ^ flip);
        if (i >= total) break;
      }
    } else if (state == kRepeat && i < length) {
      const int32_t k = RunOfMarks(pairs, i, std::min(length, i + 128 - n), true);
      if (k > 1) {
        n += k;
        *head = static_cast<uint8_t>(1 - n);
        i += k;
        if (n == 128) state = kStart;
        if (i >= total) break;
      }
    }
    const uint8_t b = i < length ? static_cast<uint8_t>(row[i] ^ flip) : 0;
    switch (state) {
      case kStart:
        head = o++;
        *head = 0;
        *o++ = b;
        n = 1;
        state = kOne;
        break;
      case kOne:
        if (b == last) {
          *head = 0xFF;
          n = 2;
          state = kRepeat;
        } else {
          *o++ = b;
          n = 2;
          *head = 1;
          state = kLiteral;
        }
        break;
      case kLiteral:
        *o++ = b;
        *head = static_cast<uint8_t>(n++);
        if (b == last) {
          state = kPair;
        } else if (n == 128) {
          state = kStart;
        }
        break;
      case kPair:
        if (b == last) {
          // The pair leaves the literal and, with this byte, becomes a repeat of three.
          n -= 2;
          *head = static_cast<uint8_t>(n - 1);
          head = o - 2;
          head[0] = 0xFE;
          head[1] = b;
          o = head + 2;
          n = 3;
          state = kRepeat;
        } else if (n == 128) {
          head = o++;
          *head = 0;
          *o++ = b;
          n = 1;
          state = kOne;
        } else {
          *o++ = b;
          *head = static_cast<uint8_t>(n++);
          state = n == 128 ? kStart : kLiteral;
        }
        break;
      case kRepeat:
        if (b == last) {
          ++n;
          *head = static_cast<uint8_t>(1 - n);
          if (n == 128) state = kStart;
        } else {
          head = o++;
          *head = 0;
          *o++ = b;
          n = 1;
          state = kOne;
        }
        break;
    }
    last = b;
  }
  return static_cast<int32_t>(o - out);
}

std::optional<GRowInfo> GPackBitsRowEncoder::NextRow(uint8_t* buffer) {
  if (source_ == nullptr || !input_) return std::nullopt;
  std::optional<GRowInfo> row = source_->NextRow(input_.get());
  if (!row || row->length <= 0) return std::nullopt;
  row->length = EncodeRow(input_.get(), std::min(row->length, rowBytes_), buffer);
  return row;
}

// ---- GDeltaRowEncoder

void GDeltaRowEncoder::SetRowBytes(int32_t rowBytes) {
  rowBytes_ = std::max(rowBytes, 0);
  seed_ = MakeAlignedBytes(static_cast<size_t>(std::max(rowBytes_, 1)));
  // A word of marks per 64 bytes, with a zero word on either side.
  changed_ = std::make_unique<uint64_t[]>(static_cast<size_t>(rowBytes_ / 64 + 3));
  markedWords_ = 0;
}

void GDeltaRowEncoder::ClearSeedRow() {
  if (seed_) std::memset(seed_.get(), 0, static_cast<size_t>(rowBytes_));
}

bool GDeltaRowEncoder::Start() {
  if (source_ == nullptr) return false;
  SetRowBytes(SourceRowBytes());
  input_ = MakeAlignedBytes(static_cast<size_t>(InputBytes(source_, rowBytes_)));
  maxRowBytes_ = MaxEncodedBytes(rowBytes_);
  started_ = true;
  return true;
}

int32_t GDeltaRowEncoder::GetMaxRowBytes() { return maxRowBytes_; }

int32_t GDeltaRowEncoder::MaxEncodedBytes(int32_t rowBytes) const {
  return rowBytes + CeilDiv(rowBytes, 8) + (lengthPrefix_ ? 2 : 0);
}

void GDeltaRowEncoder::MarkChangedBytes(const uint8_t* row, int32_t length) {
  length = std::max(0, std::min(length, rowBytes_));
  MarkChangedWords(row, seed_.get(), changed_.get() + 1, length / 64);
  MarkLastWord(row, length);
}

void GDeltaRowEncoder::MarkLastWord(const uint8_t* row, int32_t length) {
  uint8_t* seed = seed_.get();
  uint64_t* words = changed_.get() + 1;  // words[-1] and the word after the last stay 0
  const int32_t full = length / 64;
  uint64_t tail = 0;
  for (int32_t i = 64 * full; i < length; ++i) {
    tail |= uint64_t{row[i] != seed[i]} << (i - 64 * full);
    seed[i] = row[i];
  }
  words[full] = tail;
  words[full + 1] = 0;
  markedWords_ = full + 1;
}

int32_t GDeltaRowEncoder::CountChangedBytes() const {
  const uint64_t* words = changed_.get() + 1;
#if defined(__x86_64__)
  if (HasPopCount()) return CountBitsPopCount(words, markedWords_);
#endif
  int32_t count = 0;
  for (int32_t w = 0; w < markedWords_; ++w) count += BitCount(words[w]);
  return count;
}

int32_t GDeltaRowEncoder::EncodeRow(const uint8_t* row, int32_t length, uint8_t* out) {
#if defined(__x86_64__)
  // The commands of 64 bytes at once mark the row's whole words as they go, a word ahead.
  if (HasByteCompress()) {
    length = std::max(0, std::min(length, rowBytes_));
    MarkLastWord(row, length);
    return EncodeCommands(row, length, out, true);
  }
#endif
  MarkChangedBytes(row, length);
  return EncodeMarkedRow(row, length, out);
}

// The changed bytes come in stretches, each sent as commands of up to eight bytes, the first with the
// count of unchanged bytes before it. The bytes that start a command are found for 64 bytes at once from
// the marks: the first of each stretch, and every eighth byte after it while the stretch lasts. Where the
// processor compresses bytes in 64-byte vectors, the commands of a word are then written at once; else,
// and for the words that need offset bytes, each command takes a step of its own: its length from the
// marks that follow its first byte, its command byte, and its bytes stored eight at a time.
int32_t GDeltaRowEncoder::EncodeMarkedRow(const uint8_t* row, int32_t length, uint8_t* out) {
  return EncodeCommands(row, length, out, false);
}

int32_t GDeltaRowEncoder::EncodeCommands(const uint8_t* row, int32_t length, uint8_t* out, bool markWords) {
  const uint64_t flip = invert_ ? ~uint64_t{0} : 0;
  length = std::max(0, std::min(length, rowBytes_));
  uint8_t* o = out + (lengthPrefix_ ? 2 : 0);
  // The buffer holds the largest encoded row: bytes stored past a command's data stay inside it, and the
  // commands after it overwrite them or they lie past the encoded length.
  const uint8_t* const end = out + MaxEncodedBytes(rowBytes_);
  uint64_t* c = changed_.get() + 1;  // c[-1] and c[markedWords_] are 0
  const int32_t words = markedWords_;
  DeltaCommandRow commands{row, length, flip, c, words, end};
  if (markWords) {
    commands.seed = seed_.get();
    commands.fullWords = static_cast<int32_t>(length / 64);
  }
#if defined(__x86_64__)
  if (HasByteCompress()) {
    o = EncodeDeltaCommandsWide(commands, o);
  } else {
    o = EncodeDeltaCommands(commands, o);
  }
#else
  o = EncodeDeltaCommands(commands, o);
#endif
  int32_t count = static_cast<int32_t>(o - out);
  if (lengthPrefix_) {
    const int32_t data = count - 2;
    out[0] = static_cast<uint8_t>(data & 0xFF);
    out[1] = static_cast<uint8_t>((data >> 8) & 0xFF);
  }
  return count;
}

std::optional<GRowInfo> GDeltaRowEncoder::NextRow(uint8_t* buffer) {
  if (source_ == nullptr || !input_) return std::nullopt;
  std::optional<GRowInfo> row = source_->NextRow(input_.get());
  if (!row || row->length <= 0) return std::nullopt;
  row->length = EncodeRow(input_.get(), row->length, buffer);
  return row;
}

// ---- GAdaptiveRowEncoder

GAdaptiveRowEncoder::GAdaptiveRowEncoder(uint16_t padMultiple, bool invert)
    : GRowFilterWithSource(padMultiple, invert),
      packBits_(std::make_unique<GPackBitsRowEncoder>(padMultiple, invert)),
      delta_(std::make_unique<GDeltaRowEncoder>(padMultiple, invert, false)) {}

bool GAdaptiveRowEncoder::Start() {
  if (source_ == nullptr) return false;
  rowBytes_ = SourceRowBytes();
  padBytes_ = PadBytesFor(rowBytes_);
  // A block carries at most 65,535 data bytes: rows that could not be sent unencoded have no block.
  if (rowBytes_ + padBytes_ > kMaxBlockBytes) return false;
  threshold_ = rowBytes_ / 3;
  input_ = std::make_unique<uint8_t[]>(static_cast<size_t>(InputBytes(source_, rowBytes_)));
  delta_->SetRowBytes(rowBytes_);
  firstRow_ = true;
  const int32_t data = std::max({rowBytes_ + padBytes_, packBits_->MaxEncodedBytes(rowBytes_),
                                 delta_->MaxEncodedBytes(rowBytes_)});
  maxRowBytes_ = data + 6;  // the block header and a duplicate-rows block
  started_ = true;
  return true;
}

int32_t GAdaptiveRowEncoder::GetMaxRowBytes() { return maxRowBytes_; }

void GAdaptiveRowEncoder::ResetSeedRow() {
  delta_->ClearSeedRow();
  firstRow_ = true;
}

std::optional<GRowInfo> GAdaptiveRowEncoder::NextRow(uint8_t* buffer) {
  if (source_ == nullptr || !input_) return std::nullopt;
  std::optional<GRowInfo> next = source_->NextRow(input_.get());
  if (!next || next->length <= 0) return std::nullopt;
  const int32_t rowLength = std::min(next->length, rowBytes_);
  const uint8_t* row = input_.get();

  // The bytes equal to the seed are counted from the delta encoder's marks, which it keeps for the row;
  // marking takes the row as the next seed, whichever method sends it.
  delta_->MarkChangedBytes(row, rowLength);
  const int32_t seedCount = firstRow_ ? 0 : rowLength - delta_->CountChangedBytes();
  // A row has at most length - 1 pairs: with at least as many bytes equal to the seed (and enough of
  // them), delta row wins without counting its pairs.
  const bool deltaWins = seedCount >= threshold_ && seedCount >= rowLength - 1;
  const int32_t pairCount = deltaWins || rowLength <= 1 ? 0 : CountEqual(row + 1, row, rowLength - 1);

  uint8_t* data = buffer + 3;
  uint8_t method;
  int32_t count;
  if (seedCount < threshold_ && pairCount < threshold_) {
    method = 0;
    CopyFlipped(data, row, rowLength, invert_ ? 0xFF : 0x00);
    const int32_t pad = PadBytesFor(rowLength);
    std::memset(data + rowLength, 0, static_cast<size_t>(pad));
    count = rowLength + pad;
  } else if (pairCount > seedCount) {
    method = 2;
    count = packBits_->EncodeRow(row, rowLength, data);
  } else {
    method = 3;
    count = delta_->EncodeMarkedRow(row, rowLength, data);
  }
  if (count > kMaxBlockBytes) {
    // The encoded row outgrew the block's 16-bit length: send it unencoded.
    method = 0;
    CopyFlipped(data, row, rowLength, invert_ ? 0xFF : 0x00);
    const int32_t pad = PadBytesFor(rowLength);
    std::memset(data + rowLength, 0, static_cast<size_t>(pad));
    count = rowLength + pad;
  }
  firstRow_ = false;
  buffer[0] = method;
  buffer[1] = static_cast<uint8_t>((count >> 8) & 0xFF);
  buffer[2] = static_cast<uint8_t>(count & 0xFF);
  int32_t length = 3 + count;
  if (next->repeat > 1 && next->covered == 1) {
    buffer[length++] = 5;
    buffer[length++] = 0;
    buffer[length++] = static_cast<uint8_t>(next->repeat - 1);
    next->covered = next->repeat;
    next->repeat = 1;
  }
  next->length = length;
  return next;
}
