/*
 * Keeps bitmap pixels as rows of 1, 4, 8, 16, 24 or 32 bits and hands out spans of a row as packed
 * pixels, three-byte pixels or grey levels. A description becomes a GBitmapImp, whose constructor
 * works out the row sizes, sets up the channels, unpacks run-length codes and checks the layout;
 * GBitmap keeps it only when that check passes, and copies of a GBitmap share the one store.
 * GetScanline locates a row with RowOffset and passes it to the row helper for its depth. Those
 * helpers let vector loops take as many pixels as they can and finish the rest one by one, so the
 * loops must agree byte for byte.
 */
#include "graphics/bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "core/objstream.h"
#include "core/vecpaths.h"
#include "core/vstream.h"
#include "graphics/color.h"
#include "graphics/gray.h"
#include "graphics/palette.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Unit in which segment_step_ counts. RowOffset also wraps a row's place inside its segment at
// this size.
constexpr uint64_t kSegmentBytes = 65536;

// The shift that brings a channel's mask down to bit 0: 0x07E0 gives 5.
uint8_t LowestBit(uint32_t mask) {
  uint8_t n = 0;
  while (n < 32 && (mask & (uint32_t{1} << n)) == 0) ++n;
  // An empty mask would end the loop at 32, which is no valid shift for 32 bits and which
  // CheckLayout refuses; 0 is answered instead.
  return n == 32 ? 0 : n;
}

// Each turn clears the lowest set bit, so the loop runs once per set bit: 0x07E0 gives 6. Bits
// need not be adjacent to be counted.
uint8_t BitCount(uint32_t mask) {
  uint8_t n = 0;
  for (; mask != 0; mask &= mask - 1) ++n;
  return n;
}

// Rounds a row up to a multiple of the alignment, with 0 taken as 1: 10 bytes at alignment 4 give
// (10 + 3) / 4 * 4 = 12. The sum is made in 64 bits so that it cannot wrap.
uint32_t Stride(uint32_t row_bytes, uint8_t alignment) {
  const uint32_t a = alignment == 0 ? 1 : alignment;
  return static_cast<uint32_t>((uint64_t{row_bytes} + a - 1) / a * a);
}

// Bits of an output pixel at index i of a packed row.
uint32_t GetPacked(const uint8_t* p, uint32_t i, uint32_t bits) {
  // The leftmost pixel sits in the highest bits. Pixel 10 of a 1-bit row is byte 1 shifted right
  // by 5; a 4-bit pixel with an even index is the high half of its byte.
  if (bits == 1) return (p[i / 8] >> (7 - i % 8)) & 1;
  return i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F;
}

// Replaces one pixel and leaves its neighbours in the same byte as they were, which Mirror relies
// on when it exchanges pixels in place.
void SetPacked(uint8_t* p, uint32_t i, uint32_t bits, uint32_t v) {
  if (bits == 1) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (i % 8));
    p[i / 8] = static_cast<uint8_t>(v ? (p[i / 8] | bit) : (p[i / 8] & ~bit));
  } else if (i % 2 == 0) {
    p[i / 2] = static_cast<uint8_t>((p[i / 2] & 0x0F) | (v << 4));
  } else {
    p[i / 2] = static_cast<uint8_t>((p[i / 2] & 0xF0) | (v & 0x0F));
  }
}

// Puts the n pixels of a row in reverse order; units below 8 bits are packed, others whole bytes.
void Mirror(uint8_t* p, uint32_t n, uint32_t unit_bits) {
  // Besides having nothing to do, an empty row would make the unsigned n - 1 below wrap to a huge
  // index.
  if (n < 2) return;
  if (unit_bits < 8) {
    for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) {
      // Both pixels are read before either is written, because near the middle of the row they can
      // share a byte.
      const uint32_t a = GetPacked(p, i, unit_bits), b = GetPacked(p, j, unit_bits);
      SetPacked(p, i, unit_bits, b);
      SetPacked(p, j, unit_bits, a);
    }
    return;
  }
  const uint32_t unit = unit_bits / 8;
  for (uint32_t i = 0, j = n - 1; i < j; ++i, --j)
    for (uint32_t k = 0; k < unit; ++k) std::swap(p[i * unit + k], p[j * unit + k]);
}

// A null routine means the built-in luminance, which is computed here without a call. Its weights
// add up to 100, so white gives 25500 / 100 = 255. The result of any other routine is cut to its
// low byte.
uint8_t Gray(GGrayFunction routine, int r, int g, int b) {
  if (routine == nullptr || routine == &GGrayConverter::GrayLuminance)
    return static_cast<uint8_t>((30 * r + 59 * g + 11 * b) / 100);
  return static_cast<uint8_t>(routine(r, g, b) & 0xFF);
}

// The pixels of a row of 1- or 4-bit pixels from bit `from` on, `bits` bits in all, moved to the top of
// out; the bits after them in the last byte are 0. Reads only the bytes that hold those pixels.
void CopyPackedSpan(uint8_t* out, const uint8_t* row, uint64_t from, uint64_t bits) {
  const size_t bytes = static_cast<size_t>((bits + 7) / 8);
  const uint8_t* in = row + from / 8;
  const unsigned shift = static_cast<unsigned>(from % 8);
  if (shift == 0) {
    std::memcpy(out, in, bytes);
  } else {
    // Bytes of the source the span touches; the last output byte borrows from the next only when it is.
    const size_t touched = static_cast<size_t>((from % 8 + bits + 7) / 8);
    // Each output byte joins the low bits of one source byte with the high bits of the next. Four
    // bits from bit 5 on touch two bytes, so the single output byte is in[0] << 5 | in[1] >> 3;
    // three bits from bit 5 touch only one, and in[1] is not read.
    for (size_t i = 0; i < bytes; ++i) {
      const unsigned next = i + 1 < touched ? in[i + 1] : 0u;
      out[i] = static_cast<uint8_t>((in[i] << shift) | (next >> (8 - shift)));
    }
  }
  const unsigned keep = static_cast<unsigned>(bits % 8);
  // Clears what was copied beyond the span. With 4 bits kept, 0xFF00 >> 4 is 0xFF0, whose low byte
  // 0xF0 keeps the upper half.
  if (keep != 0) out[bytes - 1] = static_cast<uint8_t>(out[bytes - 1] & (0xFF00u >> keep));
}

// Three planes of 8-bit samples, pixels x to x + n - 1, as three bytes per pixel in the given order.
void InterleavePlanes(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* c, uint32_t x,
                      uint32_t n) {
  a += x;
  b += x;
  c += x;
  for (uint32_t i = 0; i < n; ++i) {
    out[3 * i] = a[i];
    out[3 * i + 1] = b[i];
    out[3 * i + 2] = c[i];
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Five pixels per step: sixteen bytes in, the three bytes of each pixel reversed, sixteen bytes out, of
// which the last is the next step's first. Answers the pixels done; leaves at least one pixel undone.
__attribute__((target("ssse3"))) uint32_t SwapPixelBytesSsse3(uint8_t* out, const uint8_t* in, uint32_t n) {
  // Index 15 leaves the sixteenth byte in its place. It belongs to the sixth pixel, and whichever
  // step handles that pixel writes it again.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  uint32_t i = 0;
  // A step advances 15 bytes but loads and stores 16, so a sixth pixel must exist for the extra
  // byte to lie inside both rows. With n = 6 one step runs and one pixel is left to the caller.
  for (; i + 6 <= n; i += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * size_t{i}));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * size_t{i}), _mm_shuffle_epi8(v, order));
  }
  return i;
}

// The processor is asked once; later calls read the stored answer.
bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// Luminance of sixteen pixels of three or four bytes per step, four pixels to a 16-byte vector (three-byte
// pixels spread to four bytes, the fourth weighed 0): weighted pairs summed to 16 bits, the pairs to 32,
// packed back to 16 bits (sums up to 25,500) and divided by 100 as a high multiply by 5243 and a shift by
// 3. Reads no byte past the pixels. Answers the pixels done.
__attribute__((target("ssse3"))) uint32_t LuminanceRowSsse3(uint8_t* out, const uint8_t* in, uint32_t n,
                                                            uint32_t pixel_bytes, bool red_first) {
  // A negative index makes the shuffle write 0, so the fourth byte of each pixel is zero whether
  // it was padding or the start of the next pixel.
  const __m128i spread = pixel_bytes == 3 ? _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)
                                          : _mm_setr_epi8(0, 1, 2, -1, 4, 5, 6, -1, 8, 9, 10, -1, 12, 13, 14, -1);
  // The multiply takes pixels as unsigned and weights as signed bytes. The largest pair sum is 255
  // * (30 + 59) = 22695, which stays below the 32767 at which it would saturate.
  const __m128i weights = red_first ? _mm_setr_epi8(30, 59, 11, 0, 30, 59, 11, 0, 30, 59, 11, 0, 30, 59, 11, 0)
                                    : _mm_setr_epi8(11, 59, 30, 0, 11, 59, 30, 0, 11, 59, 30, 0, 11, 59, 30, 0);
  const __m128i ones = _mm_set1_epi16(1);
  // 5243 / 2^19 lies just above 1/100. A sum of 25500 gives 133696500 >> 19 = 255 and 25499 gives
  // 254, the same as an integer division by 100.
  const __m128i scale = _mm_set1_epi16(5243);
  const size_t step = size_t{pixel_bytes} * 4;
  // Each load takes sixteen bytes: the last of a step's four ends 16 - step bytes past its pixels.
  const uint32_t over = pixel_bytes == 3 ? 2 : 0;
  uint32_t i = 0;
  // With three-byte pixels the four loads start at 0, 12, 24 and 36 and end at byte 52, four past
  // the step's 48. One further pixel would cover only three of those, so two must follow the step.
  for (; i + 16 + over <= n; i += 16) {
    const uint8_t* p = in + size_t{pixel_bytes} * i;
    __m128i sums[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * step)), spread);
      sums[k] = _mm_madd_epi16(_mm_maddubs_epi16(v, weights), ones);
    }
    // The high multiply already drops 16 bits, and the shift by 3 completes the 19. Sums of at
    // most 25500 pass the signed pack unchanged.
    const __m128i low = _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(sums[0], sums[1]), scale), 3);
    const __m128i high = _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(sums[2], sums[3]), scale), 3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
  return i;
}
#endif

#if defined(__x86_64__)
// The processor's features are looked up once, but WideAllowed is asked on every call, so its
// answer may change while the program runs.
bool HasBytePermutes() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has && vecpaths::WideAllowed();
}

// Twenty-one pixels per step: their 63 bytes in, the three bytes of each reversed, 63 bytes out (masked
// loads and stores touch no byte beyond them). Answers the pixels done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) uint32_t SwapPixelBytesWide(uint8_t* out, const uint8_t* in,
                                                                                  uint32_t n) {
  alignas(64) static constexpr auto kOrder = [] {
    std::array<uint8_t, 64> order{};
    for (int i = 0; i < 21; ++i) {
      for (int k = 0; k < 3; ++k) order[3 * i + k] = static_cast<uint8_t>(3 * i + 2 - k);
    }
    // The last byte holds no part of the 21 pixels. The mask kBytes keeps it from being stored, so
    // this index only fills the table.
    order[63] = 63;
    return order;
  }();
  const __m512i order = _mm512_load_si512(kOrder.data());
  // The low 63 bits set, one for each byte of 21 three-byte pixels.
  constexpr __mmask64 kBytes = ~uint64_t{0} >> 1;
  uint32_t i = 0;
  for (; i + 21 <= n; i += 21) {
    const __m512i v = _mm512_maskz_loadu_epi8(kBytes, in + 3 * size_t{i});
    _mm512_mask_storeu_epi8(out + 3 * size_t{i}, kBytes, _mm512_maskz_permutexvar_epi8(kBytes, order, v));
  }
  return i;
}
#endif

// n pixels of three bytes with the first and the third byte of each exchanged.
void SwapPixelBytes(uint8_t* out, const uint8_t* in, uint32_t n) {
  uint32_t i = 0;
#if defined(__x86_64__)
  // The loops are chained: each one starts at the pixel where the one before stopped. A loop that
  // the processor lacks leaves i where it is.
  if (HasBytePermutes()) i = SwapPixelBytesWide(out, in, n);
#endif
#if defined(__x86_64__) || defined(__i386__)
  // The count that comes back is relative to the pointers passed in, so it is added to i. Nothing
  // happens when too few pixels remain for a step.
  if (HasSsse3()) i += SwapPixelBytesSsse3(out + 3 * size_t{i}, in + 3 * size_t{i}, n - i);
#endif
  // A word per pixel while another pixel follows: its fourth byte is the next pixel's first, written over
  // by the next step.
  for (; i + 1 < n; ++i) {
    uint32_t v;
    std::memcpy(&v, in + 3 * size_t{i}, sizeof v);
    // On a little-endian machine the bytes 1, 2, 3, 4 load as 0x04030201 and become 0x00010203,
    // which stores as 3, 2, 1, 0. The 0 lands on the next pixel, which is written afterwards.
    v = ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
    std::memcpy(out + 3 * size_t{i}, &v, sizeof v);
  }
  // The last pixel goes byte by byte, since a four-byte load or store would reach one byte past
  // the row.
  for (; i < n; ++i) {
    const uint8_t* p = in + 3 * size_t{i};
    uint8_t* o = out + 3 * size_t{i};
    o[0] = p[2];
    o[1] = p[1];
    o[2] = p[0];
  }
}

#if defined(__x86_64__)
// Asks for one feature more than HasBytePermutes, the byte dot product, so a processor may pass
// that test and fail this one.
bool HasByteDotProducts() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni");
  return has && vecpaths::WideAllowed();
}

// Luminance of sixteen pixels of three or four bytes per step: their bytes spread to a 32-bit lane each
// (the fourth byte of a lane cleared), weighted and summed in one dot product, and divided by 100 as a
// multiply by 5243 and a shift by 19, which is exact for the sums up to 25,500 that the weights give.
// Masked loads touch no byte past the pixels. Answers the pixels done.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vnni"))) uint32_t LuminanceRowWide(
    uint8_t* out, const uint8_t* in, uint32_t n, uint32_t pixel_bytes, bool red_first) {
  // For each 32-bit lane, the positions of a pixel's three bytes in the packed input. The fourth
  // entry stays 0 and is never used, as the mask 0x7777777777777777 clears that byte.
  alignas(64) static constexpr auto kSpread = [] {
    std::array<uint8_t, 64> spread{};
    for (int i = 0; i < 16; ++i) {
      for (int k = 0; k < 3; ++k) spread[4 * i + k] = static_cast<uint8_t>(3 * i + k);
    }
    return spread;
  }();
  // The identity order for four-byte pixels, which already fill a lane each. It lets both pixel
  // sizes run through the same permute.
  alignas(64) static constexpr auto kSame = [] {
    std::array<uint8_t, 64> same{};
    for (int i = 0; i < 64; ++i) same[i] = static_cast<uint8_t>(i);
    return same;
  }();
  const __m512i spread = _mm512_load_si512(pixel_bytes == 3 ? kSpread.data() : kSame.data());
  // 48 bits for sixteen pixels of three bytes, or all 64 for four bytes, so the load covers the
  // step's pixels exactly.
  const __mmask64 loaded = pixel_bytes == 3 ? 0xFFFFFFFFFFFFull : ~uint64_t{0};
  // One weight per byte, lowest byte first, so 30 in the low byte weighs byte 0 of the pixel. The
  // top byte is 0.
  const __m512i weights = _mm512_set1_epi32(red_first ? 30 | 59 << 8 | 11 << 16 : 11 | 59 << 8 | 30 << 16);
  const __m512i scale = _mm512_set1_epi32(5243);
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i bytes = _mm512_maskz_loadu_epi8(loaded, in + size_t{pixel_bytes} * i);
    const __m512i pixels = _mm512_maskz_permutexvar_epi8(0x7777777777777777ull, spread, bytes);
    // The dot product wants unsigned bytes second and signed bytes third, so pixels and weights
    // must not change places: a sample above 127 would turn negative.
    const __m512i sums = _mm512_dpbusd_epi32(_mm512_setzero_si512(), pixels, weights);
    const __m512i grey = _mm512_maskz_srli_epi32(0xFFFF, _mm512_mullo_epi32(sums, scale), 19);
    // Narrowing keeps the low byte of each lane, which loses nothing because the levels end at
    // 255.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm512_maskz_cvtepi32_epi8(0xFFFF, grey));
  }
  return i;
}

// Sixteen pixels of four bytes per step to three bytes each: bytes 0, 1, 2 of each pixel, or 2, 1, 0 when
// swapped. Answers the pixels done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) uint32_t DropFourthBytesWide(uint8_t* out, const uint8_t* in,
                                                                                   uint32_t n, bool swap) {
  // Two orders made at compile time, plain and swapped. Swapped, pixel 1 takes its output bytes 3,
  // 4 and 5 from input bytes 6, 5 and 4. Entries from 48 on stay 0 and are masked out.
  alignas(64) static constexpr auto kOrders = [] {
    std::array<std::array<uint8_t, 64>, 2> orders{};
    for (int i = 0; i < 16; ++i) {
      for (int k = 0; k < 3; ++k) {
        orders[0][3 * i + k] = static_cast<uint8_t>(4 * i + k);
        orders[1][3 * i + k] = static_cast<uint8_t>(4 * i + 2 - k);
      }
    }
    return orders;
  }();
  const __m512i order = _mm512_load_si512(kOrders[swap ? 1 : 0].data());
  constexpr __mmask64 kStored = 0xFFFFFFFFFFFFull;
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // Sixteen four-byte pixels fill the 64 bytes exactly, so the load needs no mask; the store
    // needs one because only 48 bytes come out.
    const __m512i v = _mm512_loadu_si512(in + 4 * size_t{i});
    _mm512_mask_storeu_epi8(out + 3 * size_t{i}, kStored, _mm512_maskz_permutexvar_epi8(kStored, order, v));
  }
  return i;
}
#endif

// Grey levels of n pixels of three or four bytes, red and blue at the given byte of each pixel, green
// between.
void GrayRow(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t pixel_bytes, uint32_t red, uint32_t blue,
             GGrayFunction routine) {
  // Only the built-in luminance may take the vector loops, which have its weights fixed. A
  // different routine is called for each pixel further down.
  if (routine == nullptr || routine == &GGrayConverter::GrayLuminance) {
    uint32_t i = 0;
#if defined(__x86_64__)
    // The vector loops know two layouts, told apart by red being byte 0. Otherwise they take red
    // as byte 2, so callers must pass red and blue as 0 and 2 or as 2 and 0.
    if (HasByteDotProducts()) i = LuminanceRowWide(out, in, n, pixel_bytes, red == 0);
#endif
#if defined(__x86_64__) || defined(__i386__)
    if (HasSsse3()) {
      i += LuminanceRowSsse3(out + i, in + size_t{pixel_bytes} * i, n - i, pixel_bytes, red == 0);
    }
#endif
    for (; i < n; ++i) {
      const uint8_t* p = in + size_t{pixel_bytes} * i;
      // The same weights and the same rounding down as in the vector loops, so a pixel's grey does
      // not depend on its place in the row.
      out[i] = static_cast<uint8_t>((30u * p[red] + 59u * p[1] + 11u * p[blue]) / 100u);
    }
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* p = in + size_t{pixel_bytes} * i;
    out[i] = static_cast<uint8_t>(routine(p[red], p[1], p[blue]) & 0xFF);
  }
}

// Pixels of four bytes to three bytes each: bytes 0, 1, 2 of each pixel, or 2, 1, 0 when swapped.
void DropFourthBytes(uint8_t* out, const uint8_t* in, uint32_t n, bool swap) {
  uint32_t i = 0;
#if defined(__x86_64__)
  if (HasBytePermutes()) i = DropFourthBytesWide(out, in, n, swap);
#endif
  // Green stays in the middle, so swapping only chooses which outer byte goes first. The fourth
  // byte is dropped either way.
  const uint32_t first = swap ? 2 : 0, last = swap ? 0 : 2;
  for (; i < n; ++i) {
    const uint8_t* p = in + 4 * size_t{i};
    uint8_t* o = out + 3 * size_t{i};
    o[0] = p[first];
    o[1] = p[1];
    o[2] = p[last];
  }
}

// 32-bit pixels whose channels are whole bytes: red byte 2, green byte 1, blue byte 0.
bool HasByteChannels(const GBitmapChannel (&channels)[3]) {
  // Masks, widths and shifts must all match. Masks given by the caller that come to these values
  // qualify too, because SetUpMasks derives the same widths and shifts from them; all others go
  // through MaskedRow.
  return channels[0] == GBitmapChannel{0xFF0000, 8, 16} && channels[1] == GBitmapChannel{0xFF00, 8, 8} &&
         channels[2] == GBitmapChannel{0xFF, 8, 0};
}

// Pixels of 16 or 32 bits (bytes each) through the channel masks: three bytes per pixel, or grey.
void MaskedRow(uint8_t* out, const uint8_t* row, uint32_t x, uint32_t n, uint32_t bytes,
               const GBitmapChannel (&channels)[3], bool gray, bool swap, bool order1, GGrayFunction routine) {
  const uint8_t* p = row + size_t{bytes} * x;
  const GBitmapChannel& c1 = channels[0];
  const GBitmapChannel& c2 = channels[1];
  const GBitmapChannel& c3 = channels[2];
  // The channel that goes first (grey: the red one) is decided once for the row.
  const bool first_is_c1 = gray ? (bytes == 4 || order1) : swap;
  const GBitmapChannel& first = first_is_c1 ? c1 : c3;
  const GBitmapChannel& last = first_is_c1 ? c3 : c1;
  for (uint32_t i = 0; i < n; ++i, p += bytes) {
    // The pixel is put together from single bytes, lowest first, so neither the alignment of the
    // row nor the byte order of the machine matters.
    uint32_t pixel = uint32_t{p[0]} | uint32_t{p[1]} << 8;
    if (bytes == 4) pixel |= uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    if (gray) {
      out[i] = Gray(routine, first.Value(pixel), c2.Value(pixel), last.Value(pixel));
    } else {
      out[3 * i] = first.Value(pixel);
      out[3 * i + 1] = c2.Value(pixel);
      out[3 * i + 2] = last.Value(pixel);
    }
  }
}

// Reads RLE4 or RLE8 codes into rows of `stride` bytes. Every code is checked against the input and
// every pixel against the output; pixels after the last row are dropped. False on truncated input.
class GRleDecoder {
 public:
  // Only notes its arguments; the input and output must outlive the decoder. Pixels that the codes
  // jump over are not written, so the caller has to pass zeroed rows.
  GRleDecoder(std::span<const uint8_t> in, uint8_t* out, uint64_t out_size, uint32_t stride, uint32_t width,
              uint32_t height, bool four_bit)
      : in_(in), out_(out), out_size_(out_size), stride_(stride), width_(width), height_(height),
        four_(four_bit) {}

  // Reads two bytes per turn: a count and a value, or 0 and an escape. Input that ends between two
  // codes counts as complete and leaves the remaining rows as they were; input that ends inside a
  // code is a failure.
  bool Decode() {
    size_t pos = 0;
    while (pos < in_.size() && row_ < height_) {
      if (pos + 2 > in_.size()) return false;
      const uint8_t n = in_[pos], v = in_[pos + 1];
      pos += 2;
      if (n != 0) {
        // A 4-bit run alternates the two halves of its value: count 5 with value 0x3A gives 3, A,
        // 3, A, 3.
        for (uint32_t i = 0; i < n; ++i) Put(four_ ? (i % 2 == 0 ? v >> 4 : v & 0x0F) : v);
      } else if (v == 0) {
        // When a run has just filled the row, Skip has already moved to the next one. Advancing
        // again for the end-of-line code that follows would leave a blank row.
        if (column_ != 0) NextRow();
      } else if (v == 1) {
        break;
      } else if (v == 2) {
        if (pos + 2 > in_.size()) return false;
        const uint8_t dx = in_[pos], dy = in_[pos + 1];
        pos += 2;
        // The move down comes first, then the move right pixel by pixel, so a move past the right
        // edge wraps as drawn pixels do. The loop stops once the last row is passed.
        row_ += dy;
        for (uint32_t i = 0; i < dx && row_ < height_; ++i) Skip();
      } else {
        // Literal pixels: five 4-bit pixels take (5 + 1) / 2 = 3 bytes. All of them must be
        // present before any is drawn.
        const size_t bytes = four_ ? (v + 1u) / 2 : v;
        if (pos + bytes > in_.size()) return false;
        for (uint32_t i = 0; i < v; ++i) {
          const uint8_t b = in_[pos + (four_ ? i / 2 : i)];
          Put(four_ ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b);
        }
        // Literals are padded to an even number of bytes, so 3 bytes advance by 4. The padding is
        // not demanded at the end of the input; pos may then pass the end, and the loop condition
        // stops there.
        pos += bytes + (bytes % 2);
      }
    }
    return true;
  }

 private:
  // Writes a pixel at the current place and moves on, even when the pixel is dropped, so the
  // position stays in step with the codes.
  void Put(uint32_t value) {
    if (row_ < height_) {
      const uint64_t at = uint64_t{row_} * stride_ + (four_ ? column_ / 2 : column_);
      // Second guard beside the row check. With a width of 0 the output has no bytes, and this
      // test is what keeps the pixel from being written.
      if (at < out_size_) {
        if (!four_)
          out_[at] = static_cast<uint8_t>(value);
        else if (column_ % 2 == 0)
          out_[at] = static_cast<uint8_t>((out_[at] & 0x0F) | (value << 4));
        else
          out_[at] = static_cast<uint8_t>((out_[at] & 0xF0) | (value & 0x0F));
      }
    }
    Skip();
  }
  void Skip() {
    // Keeps column_ inside the row between calls: reaching the width starts the next row at column
    // 0.
    if (++column_ >= width_) NextRow();
  }
  void NextRow() {
    column_ = 0;
    ++row_;
  }

  std::span<const uint8_t> in_;
  uint8_t* out_;
  uint64_t out_size_;
  uint32_t stride_, width_, height_;
  bool four_;
  uint32_t column_ = 0, row_ = 0;
};

}  // namespace

// Scales a channel to 8 bits by whole factors. Five bits multiply by 255 / 31 = 8, so 31 gives
// 248; ten bits divide by 1023 / 255 = 4, so 1023 gives 255. A channel without bits gives 0, which
// also avoids dividing by zero.
uint8_t GBitmapChannel::Value(uint32_t pixel) const {
  const uint64_t v = (pixel & mask) >> (shift & 31);
  if (width == 0) return 0;
  if (width == 8) return static_cast<uint8_t>(v);
  const uint64_t full = (uint64_t{1} << width) - 1;
  if (width > 8) return static_cast<uint8_t>(v / (full / 255));
  return static_cast<uint8_t>(v * (255 / full));
}

// ---- GBitmapImp -----------------------------------------------------------------------------------------

GBitmapImp::GBitmapImp() = default;

// With owns set, the store takes over the pixel block and frees it with delete[], also when the
// layout turns out invalid. Otherwise the block stays the caller's and must outlive the store or a
// call of MakeOwned.
GBitmapImp::GBitmapImp(const GBitmapDescription& d)
    : owns_(d.owns), data_size_(d.data_size), left_(d.left), top_(d.top), right_(d.right), bottom_(d.bottom),
      bits_per_pixel_(d.bits_per_pixel), planes_(d.planes), compression_(d.compression),
      color_order_(d.color_order), bottom_up_(d.bottom_up), pixels_(d.pixels), alignment_(d.alignment),
      palette_(d.palette), rows_per_segment_(d.rows_per_segment), segment_value_(d.segment_value),
      segment_step_(d.segment_step), masks_given_(d.masks_given), mirror_(d.mirror) {
  if (owns_ && pixels_ != nullptr) owned_.reset(const_cast<uint8_t*>(pixels_));
  channels_[0].mask = d.red_mask;
  channels_[1].mask = d.green_mask;
  channels_[2].mask = d.blue_mask;
  // A negative width is taken as 0 only to keep the size arithmetic in range; CheckLayout and
  // DecodeRle still refuse it.
  const int32_t w = std::max(Width(), 0);
  row_bytes_ = static_cast<uint32_t>((uint64_t{bits_per_pixel_} * static_cast<uint32_t>(w) + 7) / 8);
  stride_ = Stride(row_bytes_, alignment_);
  // Has to come before the checks below, which look at the shifts and widths it sets.
  SetUpMasks();
  if (compression_ == kRle4 || compression_ == kRle8) {
    valid_ = DecodeRle();
  } else {
    valid_ = CheckLayout();
  }
}

// Makes a deep copy, unlike copying a GBitmap, which shares the store.
GBitmapImp::GBitmapImp(const GBitmapImp& other) : GObject(other) { CopyFrom(other); }

GBitmapImp& GBitmapImp::operator=(const GBitmapImp& other) {
  if (this != &other) {
    GObject::operator=(other);
    // CopyFrom sets pixels and palette only when the source has them, so the old ones must go
    // first or they would survive the assignment.
    FreePixels();
    palette_.Reset();
    CopyFrom(other);
  }
  return *this;
}

GBitmapImp::~GBitmapImp() = default;

// Copies pixels and palette, so the new store depends on nothing of the source and owns its block
// even if the source borrowed its own.
void GBitmapImp::CopyFrom(const GBitmapImp& o) {
  owns_ = 1;
  data_size_ = o.data_size_;
  if (o.pixels_ != nullptr && o.data_size_ != 0) {
    owned_.reset(new uint8_t[o.data_size_]);
    std::memcpy(owned_.get(), o.pixels_, o.data_size_);
  }
  // Null when the source had nothing to copy. That holds because owned_ is empty on entry: fresh
  // in the copy constructor, freed in the assignment.
  pixels_ = owned_.get();
  left_ = o.left_, top_ = o.top_, right_ = o.right_, bottom_ = o.bottom_;
  bits_per_pixel_ = o.bits_per_pixel_;
  planes_ = o.planes_;
  compression_ = o.compression_;
  color_order_ = o.color_order_;
  bottom_up_ = o.bottom_up_;
  alignment_ = o.alignment_;
  if (o.palette_) palette_ = GCountedPtr(o.palette_->Copy());
  rows_per_segment_ = o.rows_per_segment_;
  segment_value_ = o.segment_value_;
  segment_step_ = o.segment_step_;
  stored_size_ = o.stored_size_;
  stored_size_valid_ = o.stored_size_valid_;
  row_bytes_ = o.row_bytes_;
  stride_ = o.stride_;
  masks_given_ = o.masks_given_;
  for (int i = 0; i < 3; ++i) channels_[i] = o.channels_[i];
  mirror_ = o.mirror_;
  gray_ = o.gray_;
  valid_ = o.valid_;
}

// Borrowed pixels are only forgotten; owned_ is empty for them, so nothing of the caller's is
// freed.
void GBitmapImp::FreePixels() {
  owned_.reset();
  pixels_ = nullptr;
}

// Channels matter for 16 and 32 bits only. Given masks of 0xF800, 0x07E0 and 0x1F come to shifts
// 11, 5, 0 and widths 5, 6, 5.
void GBitmapImp::SetUpMasks() {
  if (bits_per_pixel_ != 16 && bits_per_pixel_ != 32) return;
  if (masks_given_) {
    // Mask bits above a 16-bit pixel can never be met, so they must not count towards the width.
    const uint32_t limit = bits_per_pixel_ == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (GBitmapChannel& c : channels_) {
      c.shift = LowestBit(c.mask & limit);
      c.width = BitCount(c.mask & limit);
    }
  } else if (bits_per_pixel_ == 16) {
    // Without given masks a 16-bit pixel has five bits per channel, with its top bit unused.
    channels_[0] = {0x7C00, 5, 10};
    channels_[1] = {0x3E0, 5, 5};
    channels_[2] = {0x1F, 5, 0};
  } else {
    channels_[0] = {0xFF0000, 8, 16};
    channels_[1] = {0xFF00, 8, 8};
    channels_[2] = {0xFF, 8, 0};
  }
}

// Takes the row as stored, after any bottom-up flip by the caller. Example with segments: one
// plane, stride 100, 10 rows per segment, step 1. Row 25 is row 5 of segment 2, at 2 * 65536 + 500
// = 131572. False when the row with all its planes does not fit in the data.
bool GBitmapImp::RowOffset(uint32_t stored_row, uint64_t& offset) const {
  if (segment_step_ == 0) {
    offset = uint64_t{stored_row} * planes_ * stride_;
  } else {
    // Also keeps the divisions below from dividing by zero.
    if (rows_per_segment_ <= 0) return false;
    const uint32_t rps = static_cast<uint32_t>(rows_per_segment_);
    offset = uint64_t{stored_row / rps} * segment_step_ * kSegmentBytes +
             (uint64_t{planes_} * (stored_row % rps) * stride_) % kSegmentBytes;
  }
  return offset + uint64_t{planes_} * stride_ <= data_size_;
}

// What the row readers rely on: known depths, sizes that agree and rows inside the data. It runs
// after construction, after unpacking and after Restore, and its answer becomes valid_.
bool GBitmapImp::CheckLayout() const {
  // A store without pixels has no rows to read: its readers answer nothing.
  if (pixels_ == nullptr && data_size_ == 0) return true;
  const uint8_t b = bits_per_pixel_;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return false;
  // Separate planes are read only for 1-bit and 8-bit samples, where GetScanline has a branch for
  // them.
  if (planes_ != 1 && !(planes_ == 3 && (b == 1 || b == 8))) return false;
  if (Width() < 0 || Height() < 0 || stride_ < row_bytes_) return false;
  // The constructor computes row_bytes_ itself, but Restore reads it from a stream, where it could
  // disagree with width and depth.
  if (row_bytes_ != (uint64_t{b} * static_cast<uint32_t>(Width()) + 7) / 8) return false;
  for (const GBitmapChannel& c : channels_)
    if (c.shift > 31 || c.width > 32) return false;
  if (pixels_ == nullptr) return data_size_ == 0;
  // Coded rows are checked by the reader that decodes them.
  if (compression_ == kLzw) return segment_step_ == 0 && data_size_ >= 4;
  // Without segments the rows follow each other, so one 64-bit product bounds them all.
  if (segment_step_ == 0) return uint64_t{planes_} * stride_ * static_cast<uint32_t>(Height()) <= data_size_;
  uint64_t offset = 0;
  // In segments a later row can have a smaller offset within its segment, so every row is tested.
  for (uint32_t r = 0; r < static_cast<uint32_t>(Height()); ++r)
    if (!RowOffset(r, offset)) return false;
  return true;
}

// Unpacks the codes into fresh rows and turns the store into a plain uncompressed one, so that no
// reader has to know of the codes. On failure the members are left alone and the store counts as
// invalid.
bool GBitmapImp::DecodeRle() {
  const bool four = compression_ == kRle4;
  if (bits_per_pixel_ != (four ? 4 : 8) || planes_ != 1 || segment_step_ != 0) return false;
  if (Width() < 0 || Height() < 0 || (pixels_ == nullptr && data_size_ != 0)) return false;
  // One spare row is included: stride 12 and height 5 give 72 bytes.
  const uint64_t size = uint64_t{stride_} * (static_cast<uint32_t>(Height()) + 1);
  // data_size_ holds 32 bits, so a larger size could not be recorded.
  if (size > 0xFFFFFFFFu) return false;
  // The trailing () zeroes the block; pixels that the codes skip therefore read as 0.
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[size == 0 ? 1 : size]());
  if (!out) return false;
  GRleDecoder decoder(std::span<const uint8_t>(pixels_, pixels_ == nullptr ? 0 : data_size_), out.get(), size,
                      stride_, static_cast<uint32_t>(Width()), static_cast<uint32_t>(Height()), four);
  if (!decoder.Decode()) return false;
  // Frees the coded input if the store owned it, so it may happen only once decoding is over. A
  // caller's block is left as it was.
  owned_ = std::move(out);
  pixels_ = owned_.get();
  data_size_ = static_cast<uint32_t>(size);
  owns_ = 1;
  compression_ = kNone;
  return CheckLayout();
}

// 85 is the sum of the fixed fields in Store, at 4 bytes for int and long, 2 for short and 1 for
// char; the three channels make up 18 of it. A field added to Store must be added here and in
// Restore.
uint32_t GBitmapImp::StoreSize() const {
  const uint32_t data = pixels_ != nullptr ? data_size_ : 0;
  return GObject::StoreSize() + 85 + NestedStoreSize(palette_.Get()) + data;
}

// The order of the fields is the stream format, and Restore reads them in the same order. The
// pixels go last, after the size that Restore needs to read them.
void GBitmapImp::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutInt(owns_);
  s.PutULong(data_size_);
  s.PutShort(left_);
  s.PutShort(top_);
  s.PutShort(right_);
  s.PutShort(bottom_);
  s.PutUChar(bits_per_pixel_);
  s.PutUChar(planes_);
  s.PutInt(color_order_);
  s.PutInt(compression_);
  s.PutInt(bottom_up_);
  s.PutUChar(alignment_);
  s.PutShort(rows_per_segment_);
  s.PutUInt(segment_value_);
  s.PutUShort(segment_step_);
  s.PutULong(stored_size_);
  s.PutInt(stored_size_valid_);
  s.PutUInt(stride_);
  s.PutUInt(row_bytes_);
  s.PutInt(masks_given_);
  for (const GBitmapChannel& c : channels_) {
    s.PutULong(c.mask);
    s.PutUChar(c.shift);
    s.PutUChar(c.width);
  }
  WriteObject(s, palette_.Get());
  s.PutInt(mirror_);
  if (pixels_ != nullptr && data_size_ != 0) s.PutUChars(pixels_, data_size_);
}

void GBitmapImp::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  FreePixels();
  // Stays false until the layout has been checked, so after an early return the scanline readers
  // refuse the half-read store.
  valid_ = false;
  s.GetInt(owns_);
  s.GetULong(data_size_);
  s.GetShort(left_);
  s.GetShort(top_);
  s.GetShort(right_);
  s.GetShort(bottom_);
  s.GetUChar(bits_per_pixel_);
  s.GetUChar(planes_);
  s.GetInt(color_order_);
  s.GetInt(compression_);
  s.GetInt(bottom_up_);
  s.GetUChar(alignment_);
  s.GetShort(rows_per_segment_);
  s.GetUInt(segment_value_);
  s.GetUShort(segment_step_);
  s.GetULong(stored_size_);
  s.GetInt(stored_size_valid_);
  s.GetUInt(stride_);
  s.GetUInt(row_bytes_);
  s.GetInt(masks_given_);
  for (GBitmapChannel& c : channels_) {
    s.GetULong(c.mask);
    s.GetUChar(c.shift);
    s.GetUChar(c.width);
  }
  palette_.Reset();
  // The stream is tested before the nested palette is read, and again after it, so that no palette
  // from a failed read is kept.
  if (!s.IsGood()) return;
  GCountedPtr palette = ReadObjectAs<GPaletteTable>(s);
  if (!s.IsGood()) return;
  palette_ = palette;
  s.GetInt(mirror_);
  // Overrides the flag just read: pixels from a stream always land in a block of this store.
  owns_ = 1;
  if (data_size_ != 0) {
    // The size comes from the stream, so it is put to the stream's own check before that much
    // memory is asked for.
    if (!s.CheckCount(data_size_, 1)) return;
    owned_.reset(new (std::nothrow) uint8_t[data_size_]);
    if (!owned_ || !s.GetUChars(owned_.get(), data_size_)) {
      owned_.reset();
      s.SetError("[BITMAP] Truncated pixel data");
      return;
    }
    pixels_ = owned_.get();
  }
  // Sizes, stride and segment values were all read from outside, so they have to pass the same
  // test as a new description.
  valid_ = CheckLayout();
  if (!valid_) s.SetError("[BITMAP] Stored bitmap rows do not fit its data");
}

// Compares the description first and the pixel bytes last. owns_ is left out, so a store with
// borrowed pixels can equal one that owns the same pixels.
bool GBitmapImp::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId()) return false;
  const auto& o = *static_cast<const GBitmapImp*>(other);
  if (data_size_ != o.data_size_ || stored_size_ != o.stored_size_ || left_ != o.left_ || top_ != o.top_ ||
      right_ != o.right_ || bottom_ != o.bottom_ || bits_per_pixel_ != o.bits_per_pixel_ ||
      planes_ != o.planes_ || color_order_ != o.color_order_ || compression_ != o.compression_ ||
      bottom_up_ != o.bottom_up_ || alignment_ != o.alignment_ || rows_per_segment_ != o.rows_per_segment_ ||
      segment_value_ != o.segment_value_ || segment_step_ != o.segment_step_ ||
      stored_size_valid_ != o.stored_size_valid_ || stride_ != o.stride_ || row_bytes_ != o.row_bytes_ ||
      masks_given_ != o.masks_given_ || mirror_ != o.mirror_)
    return false;
  for (int i = 0; i < 3; ++i)
    if (!(channels_[i] == o.channels_[i])) return false;
  if (palette_ && o.palette_ && !palette_->Equals(o.palette_.Get())) return false;
  if ((pixels_ == nullptr) != (o.pixels_ == nullptr)) return false;
  return pixels_ == nullptr || data_size_ == 0 || std::memcmp(pixels_, o.pixels_, data_size_) == 0;
}

// ---- GBitmap --------------------------------------------------------------------------------------------

GBitmap::GBitmap(const GBitmapDescription& d) {
  auto* imp = new (std::nothrow) GBitmapImp(d);
  if (imp == nullptr) return;
  // A refused description leaves the bitmap without a store, which IsNull tells the caller.
  // Deleting the store also frees a pixel block that it had taken over.
  if (!imp->IsValid()) {
    delete imp;
    return;
  }
  imp_ = GCountedPtr(imp);
}

GBitmap& GBitmap::operator=(const GBitmap& other) {
  if (this != &other) {
    GObject::operator=(other);
    // Only the pointer is copied. Both bitmaps then use one store, and a change through SetPalette
    // or MakeOwned shows in both.
    imp_ = other.imp_;
  }
  return *this;
}

// The 4 bytes are the version number; the store counts itself.
uint32_t GBitmap::StoreSize() const { return GObject::StoreSize() + 4 + NestedStoreSize(imp_.Get()); }

void GBitmap::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, imp_.Get());
}

void GBitmap::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  // Emptied before reading, so a failed or invalid store leaves the bitmap without one instead of
  // with its former pixels.
  imp_.Reset();
  GCountedPtr store = ReadObjectAs<GBitmapImp>(s);
  // A store read back through a back reference is the same object: the counted pointer raises its share
  // count for every bitmap that refers to it.
  if (s.IsGood() && store && store.As<GBitmapImp>()->IsValid()) imp_ = store;
}

bool GBitmap::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId()) return false;
  const auto& o = *static_cast<const GBitmap*>(other);
  // Bitmaps that share a store are equal without a look at their pixels.
  if (imp_ == o.imp_) return true;
  return imp_ && o.imp_ && imp()->Equals(o.imp());
}

// Needs a bitmap that has a store. The palette belongs to the store, so every bitmap sharing it
// gets the new one.
void GBitmap::SetPalette(GPaletteTable* palette) { imp()->palette_ = GCountedPtr(palette); }

const GPaletteTable* GBitmapImp::Palette() const { return palette_.As<GPaletteTable>(); }

// Replaces borrowed pixels with a copy, after which the caller's block is no longer read. Does
// nothing without a store or when the pixels are owned already.
void GBitmap::MakeOwned() {
  GBitmapImp* s = imp();
  if (s == nullptr || s->owns_) return;
  if (s->pixels_ != nullptr && s->data_size_ != 0) {
    s->owned_.reset(new uint8_t[s->data_size_]);
    std::memcpy(s->owned_.get(), s->pixels_, s->data_size_);
    s->pixels_ = s->owned_.get();
  }
  s->owns_ = 1;
}

// The depth of a pixel as GetScanline delivers it in colour, not as stored: three 1-bit planes
// give 4, 16 and 32 bits give 24, and three 8-bit planes give 8 * 3 = 24. The bitmap must have a
// store.
uint32_t GBitmap::GetBitsPerPixel() const {
  const GBitmapImp* s = imp();
  if (s->bits_per_pixel_ == 1 && s->planes_ == 3) return 4;
  if (s->bits_per_pixel_ == 16 || s->bits_per_pixel_ == 32) return 24;
  return uint32_t{s->bits_per_pixel_} * s->planes_;
}

// Bytes for the pixels from x0 up to but not including x1, packed from the start of a byte: ten
// 1-bit pixels take (10 + 7) / 8 = 2. x1 must not be less than x0.
uint32_t GBitmap::GetSpanBytes(int32_t x0, int32_t x1) const {
  return static_cast<uint32_t>((int64_t{GetBitsPerPixel()} * (int64_t{x1} - x0) + 7) / 8);
}

// The first call works the size out and later calls answer the kept value, also for the other
// bitmaps on the same store.
uint32_t GBitmap::GetStoredSize() {
  GBitmapImp* s = imp();
  if (!s->stored_size_valid_) {
    s->stored_size_ = s->compression_ != 0 ? s->data_size_ * 2 : s->data_size_;
    s->stored_size_valid_ = 1;
  }
  return s->stored_size_;
}

// Spares the copy when stored pixels already have three bytes. Null means that the caller has to
// use GetScanline, and swapped and bytes are then not set. The pointer leads into the store and is
// good only while its pixels stay in place.
const uint8_t* GBitmap::GetScanlineInPlace(int32_t x0, int32_t x1, int32_t row, int32_t mode, bool& swapped,
                                           uint32_t& bytes) const {
  const GBitmapImp* s = imp();
  if (s == nullptr || s->pixels_ == nullptr || !s->valid_) return nullptr;
  // Modes 0, 1 and 4 ask for grey and a mirrored row needs its pixels reordered; neither can be
  // had without writing.
  if (s->bits_per_pixel_ != 24 || s->planes_ != 1 || s->mirror_ != 0 || mode == 0 || mode == 1 || mode == 4) {
    return nullptr;
  }
  const int32_t width = s->Width(), height = s->Height();
  x0 = std::clamp(x0, 0, std::max(width, 0));
  x1 = std::clamp(x1, x0, std::max(width, 0));
  if (row < 0 || row >= height || x1 <= x0) return nullptr;
  const uint32_t stored = static_cast<uint32_t>(s->bottom_up_ ? height - row - 1 : row);
  uint64_t offset = 0;
  if (!s->RowOffset(stored, offset)) return nullptr;
  // True when the first and third bytes of each pixel must be exchanged by the caller. GetScanline
  // uses the same test: order 1 read in mode 3 needs no exchange, and in another colour mode it
  // does.
  swapped = (s->color_order_ == 1) != (mode == 3);
  bytes = GetSpanBytes(x0, x1);
  return s->pixels_ + offset + 3 * size_t{static_cast<uint32_t>(x0)};
}

// Writes the pixels from x0 up to x1 of a row and answers the bytes written. The answer is 0, with
// the buffer untouched, when there are no valid pixels, the row is outside, the clamped span is
// empty or the buffer is too small.
uint32_t GBitmap::GetScanline(std::span<uint8_t> buffer, int32_t x0, int32_t x1, int32_t row,
                              int32_t mode) const {
  const GBitmapImp* s = imp();
  if (s == nullptr || s->pixels_ == nullptr || !s->valid_) return 0;
  const int32_t width = s->Width(), height = s->Height();
  x0 = std::clamp(x0, 0, std::max(width, 0));
  // The lower bound is the clamped x0, so a reversed span becomes empty: with width 100, x0 = 150
  // and x1 = 20 both end at 100.
  x1 = std::clamp(x1, x0, std::max(width, 0));
  if (row < 0 || row >= height || x1 <= x0) return 0;
  const uint32_t depth = GetBitsPerPixel();
  const uint32_t bpp = s->bits_per_pixel_;
  const bool three_planes = s->planes_ == 3;
  // Grey applies only to pixels that come out as 24 bits. Indexed rows ignore the mode, and three
  // 8-bit planes keep their three bytes even in a grey mode.
  const bool gray = depth == 24 && (mode == 0 || mode == 1 || mode == 4) && !(bpp == 8 && three_planes);
  const uint32_t n = static_cast<uint32_t>(x1 - x0);
  const uint32_t span = GetSpanBytes(x0, x1);
  const uint32_t result = gray ? n : span;
  if (buffer.size() < result) return 0;

  // Rows are counted from the first stored pixel; a bottom-up bitmap is flipped within its stored rows.
  const uint32_t stored = static_cast<uint32_t>(s->bottom_up_ ? height - row - 1 : row);
  uint64_t offset = 0;
  if (!s->RowOffset(stored, offset)) return 0;
  const uint8_t* p0 = s->pixels_ + offset;
  // The planes of a row lie one stride apart. p1 and p2 are read only with three planes, and
  // RowOffset has then checked that all of them fit.
  const uint8_t* p1 = p0 + s->stride_;
  const uint8_t* p2 = p1 + s->stride_;
  const bool swap = (s->color_order_ == 1) != (mode == 3);
  uint8_t* out = buffer.data();
  const uint32_t x = static_cast<uint32_t>(x0);

  if (bpp == 1 && three_planes) {
    // Sets every 4-bit pixel to 7, all three bits on. With an odd number of pixels the unused last
    // half byte keeps that value.
    std::memset(out, 0x77, span);
    const uint8_t* first = swap ? p2 : p0;
    const uint8_t* third = swap ? p0 : p2;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t bit = 7 - (x + i) % 8, at = (x + i) / 8;
      // One bit from each plane makes a 4-bit value, the first plane on top: bits 1, 0, 1 give 5.
      const uint32_t v = ((first[at] >> bit) & 1) << 2 | ((p1[at] >> bit) & 1) << 1 | ((third[at] >> bit) & 1);
      SetPacked(out, i, 4, v);
    }
  } else if (bpp == 1 || bpp == 4) {
    CopyPackedSpan(out, p0, uint64_t{x} * bpp, uint64_t{n} * bpp);
  } else if (bpp == 8 && three_planes) {
    InterleavePlanes(out, swap ? p2 : p0, p1, swap ? p0 : p2, x, n);
  } else if (bpp == 8) {
    std::memcpy(out, p0 + x, n);
  } else if (bpp == 24) {
    const uint8_t* px = p0 + 3 * size_t{x};
    if (gray) {
      // The red byte comes first in order 1, last otherwise.
      GrayRow(out, px, n, 3, s->color_order_ == 1 ? 0 : 2, s->color_order_ == 1 ? 2 : 0, s->gray_);
    } else if (swap) {
      SwapPixelBytes(out, px, n);
    } else {
      std::memcpy(out, px, 3 * size_t{n});
    }
  } else if (bpp == 32 && HasByteChannels(s->channels_)) {
    // The byte channels go first: the masked row's order (red first for grey and when swapped).
    const uint8_t* px = p0 + 4 * size_t{x};
    if (gray) {
      GrayRow(out, px, n, 4, 2, 0, s->gray_);
    } else {
      DropFourthBytes(out, px, n, swap);
    }
  } else {  // 16 and 32 bits with channel masks
    MaskedRow(out, p0, x, n, bpp / 8, s->channels_, gray, swap, s->color_order_ == 1, s->gray_);
  }
  // Mirroring comes last and works on the output, so it reverses the pixels within the requested
  // span and does not pick them from the other side of the bitmap.
  if (s->mirror_) Mirror(out, n, gray ? 8 : depth);
  return result;
}

// Works in two stages: 24-bit pixels become 8-bit indices when there are at most 256 colours, and
// 8-bit indices become single bits when the palette has at most two entries. A stage that cannot
// be done returns the bitmap reached so far.
GBitmap GBitmap::ReduceColors() const {
  const GBitmapImp* s = imp();
  const uint32_t depth = GetBitsPerPixel();
  if (depth < 8 || !s->valid_) return *this;
  const int32_t width = std::max(s->Width(), 0), height = std::max(s->Height(), 0);
  GBitmap indexed = *this;
  if (depth == 24) {
    // Limits the search, which compares each pixel with the colours found so far. When neither
    // side is 0, it also makes both fit the 16-bit bounds set below.
    if (int64_t{width} * height > 32767) return *this;
    std::vector<GRGBColor> colors;
    std::vector<uint8_t> row(3 * static_cast<size_t>(width));
    auto indices = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * height + 1);
    size_t k = 0;
    for (int32_t y = 0; y < height; ++y) {
      // An answer of any other length, 0 for a failed read included, means the row is not three
      // bytes per pixel, and the original is returned.
      if (width > 0 && GetScanline(row, 0, width, y, kBgr) != row.size()) return *this;
      for (int32_t i = 0; i < width; ++i) {
        const GRGBColor c(row[3 * i + 2], row[3 * i + 1], row[3 * i], 255);
        size_t at = 0;
        while (at < colors.size() && !colors[at].Equals(&c)) ++at;
        if (at == colors.size()) {
          // A 257th colour would not fit an 8-bit index.
          if (colors.size() == 256) return *this;
          colors.push_back(c);
        }
        indices[k++] = static_cast<uint8_t>(at);
      }
    }
    std::vector<const GColor*> list;
    // The pointers are taken only now that colors has stopped growing, since push_back may move
    // its elements.
    for (const GRGBColor& c : colors) list.push_back(&c);
    GBitmapDescription d;
    d.owns = 1;
    // The description takes over the block together with owns = 1, and the store frees it.
    d.pixels = indices.release();
    d.data_size = static_cast<uint32_t>(k);
    // The indices were written without gaps, so a stride equal to the width is the only one that
    // fits.
    d.alignment = 1;
    d.right = static_cast<int16_t>(width);
    d.bottom = static_cast<int16_t>(height);
    d.bits_per_pixel = 8;
    d.color_order = 1;
    d.palette = new GPaletteTable(list);
    indexed = GBitmap(d);
    if (indexed.IsNull()) return *this;
  }
  const GPaletteTable* palette = indexed.GetPalette();
  // An 8-bit bitmap enters here directly with its own palette. Without a palette, or with more
  // than two entries, it stays as it is.
  if (palette == nullptr || palette->GetCount() > 2 || indexed.GetBitsPerPixel() != 8) return indexed;
  const size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
  auto bits = std::make_unique<uint8_t[]>(row_bytes * height + 1);
  std::memset(bits.get(), 0, row_bytes * height + 1);
  std::vector<uint8_t> row(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    if (width > 0 && indexed.GetScanline(row, 0, width, y, kRgb) != row.size()) return indexed;
    // Any index but 0 sets its bit, the leftmost pixel in the top bit: pixel 10 sets 0x20 in byte
    // 1. Index 0 keeps the cleared bit, so the two palette entries keep their numbers.
    for (int32_t i = 0; i < width; ++i)
      if (row[i] != 0) bits[y * row_bytes + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
  GBitmapDescription d;
  d.owns = 1;
  d.pixels = bits.release();
  d.data_size = static_cast<uint32_t>(row_bytes * height);
  d.alignment = 1;
  d.right = static_cast<int16_t>(width);
  d.bottom = static_cast<int16_t>(height);
  d.bits_per_pixel = 1;
  d.color_order = 1;
  // A copy, so that the new store does not share a palette object with the indexed bitmap.
  d.palette = static_cast<GPaletteTable*>(palette->Copy());
  GBitmap mono(d);
  return mono.IsNull() ? indexed : mono;
}
