/*
 * Replays the commands of a tokenized PCL XL stream and paints its images into page bitmaps of
 * 0xRRGGBB pixels. XLReadRasterPages passes the commands in order to one Reader, which keeps the
 * open page, colour space, cursor and page transform as state. BeginImage takes a copy of cursor
 * and transform, ReadImage decodes blocks of rows into source pixels, and EndImage scales the
 * finished image onto the page. Text and painted paths are only counted. The first command that
 * breaks a rule stops the reading, and its message and index stay in the result.
 */
#include "support/xlraster_reader.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <span>

#include "pclxl/xlcodes.h"
#include "support/pcl5_tokenizer.h"

namespace drvtest {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kRowPad = 4;  // image rows of every encoding but JPEG are padded to this many bytes
// Sizes, lines and coordinates of the stream are 16-bit numbers; scales and origins the transform builds
// stay within these bounds, and no image holds more pixels than this (a bigger one is a broken stream,
// not a page to allocate).
constexpr double kMaxCoordinate = 65535;
constexpr double kMinScale = 1.0 / 65536, kMaxScale = 65536;
constexpr double kMaxOrigin = 1e9;
// 67,108,864 pixels: an image of 8192 x 8192 is just allowed, and its decoded colours take 256
// MiB.
constexpr size_t kMaxImagePixels = size_t{1} << 26;

// A missing attribute and one with too few values both give nothing, so callers test once for
// either. The index picks a component of a pair, such as 0 for x and 1 for y.
std::optional<double> Single(const XLCommand& command, XLAttr id, size_t index = 0) {
  const XLAttribute* a = command.Find(XLCode(id));
  if (a == nullptr || a->value.values.size() <= index) return std::nullopt;
  return a->value.values[index];
}

// The value when it is a number in [low, high].
std::optional<double> Within(std::optional<double> v, double low, double high) {
  // NaN compares false with both bounds and would pass without the isfinite test.
  if (!v || !std::isfinite(*v) || *v < low || *v > high) return std::nullopt;
  return v;
}

// The colour space the job set last: grey or RGB, with its palette when it has one.
struct ColorSpace {
  bool rgb = false;
  // One byte per entry for grey, three (red, green, blue) for RGB.
  std::vector<uint8_t> palette;
};

// The page transform: a job point (x, y) lies at (originX + x * scaleX, originY + y * scaleY) of the
// physical page. Rotations are not read.
struct PageTransform {
  double originX = 0, originY = 0;
  double scaleX = 1, scaleY = 1;
};

// The image being read.
struct Image {
  bool active = false;
  bool indexed = false;
  // All components together: direct RGB has 3, 12 or 24, grey and indexed images 1, 4 or 8.
  int bits = 8;  // bits per pixel
  int sourceWidth = 0, sourceHeight = 0;
  int destWidth = 0, destHeight = 0;
  int x = 0, y = 0;  // destination's top left in job coordinates
  // Copied at BeginImage, so a transform set later does not move an image already begun.
  double originX = 0, originY = 0, scaleX = 1, scaleY = 1;  // the page transform it is placed under
  int rowBytes = 0;  // unencoded row, padded
  // The row before, which delta rows change and adaptive repeats copy. It starts as zeros and
  // carries over from one block of the image to the next.
  std::vector<uint8_t> seed;      // delta-row seed, per image
  std::vector<uint32_t> colours;  // sourceWidth x sourceHeight decoded pixels
  // Lets EndImage refuse an image that has gaps.
  std::vector<bool> read;         // the source rows read
};

// A null page_ means no page is open, and an active image implies an open page: BeginImage needs
// one and EndPage refuses to close it while the image is active. A handler that finds a broken
// rule returns false through Fail, after which no further command may be passed in. The set-up and
// the result are held by reference and must outlive the reader.
class Reader {
 public:
  Reader(const XLRasterPageSetup& setup, XLRasterPages& out) : setup_(setup), out_(out) {}

  bool Command(const XLCommand& c, size_t index) {
    // Kept for the message of Fail, which names the command by its place in the stream, counted
    // from 0.
    index_ = index;
    switch (static_cast<XLOp>(c.op)) {
      case XLOp::BeginPage: return BeginPage();
      case XLOp::EndPage: return EndPage();
      case XLOp::SetColorSpace: return SetColorSpace(c);
      case XLOp::SetCursor: return SetCursor(c);
      case XLOp::SetPageDefaultCTM: return SetPageDefaultCTM();
      case XLOp::SetPageOrigin: return SetPageOrigin(c);
      case XLOp::SetPageRotation: return SetPageRotation(c);
      case XLOp::SetPageScale: return SetPageScale(c);
      case XLOp::BeginImage: return BeginImage(c);
      case XLOp::ReadImage: return ReadImage(c);
      case XLOp::EndImage: return EndImage();
      case XLOp::PaintPath:
      case XLOp::Text:
        // Counted so that a caller can tell that a page holds more than its bitmap shows.
        if (page_ != nullptr) ++page_->otherDrawing;
        return true;
      // Other operators are accepted without effect.
      default: return true;
    }
  }

  // To be called once after the last command. An image left open is caught here too, since its
  // page is then still open.
  bool Finish() {
    if (page_ != nullptr) return Fail("the stream ends inside a page");
    return true;
  }

 private:
  // Returns false so that a handler can record the error and stop in one statement, also as
  // "condition || Fail(...)".
  bool Fail(const std::string& what) {
    out_.ok = false;
    out_.error = what + " (command " + std::to_string(index_) + ")";
    return false;
  }

  bool BeginPage() {
    if (page_ != nullptr) return Fail("BeginPage inside a page");
    if (setup_.width <= 0 || setup_.height <= 0) return Fail("no page size");
    out_.pages.emplace_back();
    // Points into the vector of pages. It stays valid while the page is open, because only
    // BeginPage adds a page and it refuses to do so inside one.
    page_ = &out_.pages.back();
    page_->width = setup_.width;
    page_->height = setup_.height;
    page_->pixels.assign(static_cast<size_t>(setup_.width) * static_cast<size_t>(setup_.height), kWhite);
    // Colour space, cursor and transform do not carry over from the page before.
    space_ = ColorSpace{};
    cursorX_ = cursorY_ = 0;
    // Until the job sets a transform of its own, its (0, 0) lies at the set-up's origin.
    ctm_ = PageTransform{static_cast<double>(setup_.originX), static_cast<double>(setup_.originY), 1, 1};
    return true;
  }

  // The default transform: the physical page's corner, one job unit a pixel.
  bool SetPageDefaultCTM() {
    if (page_ == nullptr) return Fail("SetPageDefaultCTM outside a page");
    ctm_ = PageTransform{};
    return true;
  }

  // The origin moves to a point given in the current units.
  bool SetPageOrigin(const XLCommand& c) {
    if (page_ == nullptr) return Fail("SetPageOrigin outside a page");
    const std::optional<double> x = Single(c, XLAttr::PageOrigin, 0), y = Single(c, XLAttr::PageOrigin, 1);
    if (!x || !y) return Fail("SetPageOrigin without a point");
    if (!Within(x, -kMaxCoordinate, kMaxCoordinate) || !Within(y, -kMaxCoordinate, kMaxCoordinate)) {
      return Fail("a page origin out of range");
    }
    // The point is scaled before it is added: with origin 100 and scale 2, a point at 10 moves the
    // origin to 120. The scale itself stays.
    const double originX = ctm_.originX + *x * ctm_.scaleX, originY = ctm_.originY + *y * ctm_.scaleY;
    // Each step is bounded, but many in a row could add up; this limit keeps the corner arithmetic
    // of EndImage within 64 bits.
    if (std::fabs(originX) > kMaxOrigin || std::fabs(originY) > kMaxOrigin) return Fail("a page origin out of range");
    ctm_.originX = originX;
    ctm_.originY = originY;
    return true;
  }

  bool SetPageRotation(const XLCommand& c) {
    if (page_ == nullptr) return Fail("SetPageRotation outside a page");
    const std::optional<double> angle = Single(c, XLAttr::PageAngle);
    if (!angle) return Fail("SetPageRotation without an angle");
    // An angle of 0 changes nothing and is accepted. Any other would make the later placement
    // wrong, so it ends the reading.
    if (*angle != 0) return Fail("a page rotation other than 0");
    return true;
  }

  // The scale multiplies the current one.
  bool SetPageScale(const XLCommand& c) {
    if (page_ == nullptr) return Fail("SetPageScale outside a page");
    const std::optional<double> x = Single(c, XLAttr::PageScale, 0), y = Single(c, XLAttr::PageScale, 1);
    if (!x || !y) return Fail("SetPageScale without a scale");
    if (!std::isfinite(*x) || !std::isfinite(*y) || *x <= 0 || *y <= 0) {
      return Fail("a page scale that is not a positive number");
    }
    // The product is checked, not only the factor, because repeated scales multiply up: 0.5 twice
    // gives 0.25. The transform changes only after both axes pass.
    const double scaleX = ctm_.scaleX * *x, scaleY = ctm_.scaleY * *y;
    if (!Within(scaleX, kMinScale, kMaxScale) || !Within(scaleY, kMinScale, kMaxScale)) {
      return Fail("a page scale out of range");
    }
    ctm_.scaleX = scaleX;
    ctm_.scaleY = scaleY;
    return true;
  }

  // The finished page stays in the result; only the pointer to it is dropped.
  bool EndPage() {
    if (page_ == nullptr) return Fail("EndPage outside a page");
    if (image_.active) return Fail("EndPage inside an image");
    page_ = nullptr;
    return true;
  }

  bool SetColorSpace(const XLCommand& c) {
    // Built apart from the current space, so a command that fails leaves that one unchanged. One
    // that succeeds replaces it whole: without palette data the old palette is gone.
    ColorSpace space;
    const std::optional<double> kind = Single(c, XLAttr::ColorSpace);
    if (!kind || (*kind != XLCode(XLColorSpace::Gray) && *kind != XLCode(XLColorSpace::RGB))) {
      return Fail("a colour space other than grey or RGB");
    }
    space.rgb = *kind == XLCode(XLColorSpace::RGB);
    if (const XLAttribute* data = c.Find(XLCode(XLAttr::PaletteData))) {
      const std::optional<double> depth = Single(c, XLAttr::PaletteDepth);
      if (!depth || *depth != XLCode(XLColorDepth::Bits8)) return Fail("a palette that is not 8 bits deep");
      for (double v : data->value.values) {
        if (!Within(v, 0, 255)) return Fail("a palette entry out of range");
        space.palette.push_back(static_cast<uint8_t>(v));
      }
    }
    space_ = std::move(space);
    return true;
  }

  // The position is absolute and kept in job coordinates. The transform is applied to it only when
  // an image is placed, so the one in force at BeginImage counts, not the one in force here.
  bool SetCursor(const XLCommand& c) {
    const std::optional<double> x = Single(c, XLAttr::Point, 0), y = Single(c, XLAttr::Point, 1);
    if (!x || !y) return Fail("SetCursor without a point");
    if (!Within(x, -kMaxCoordinate, kMaxCoordinate) || !Within(y, -kMaxCoordinate, kMaxCoordinate)) {
      return Fail("a cursor out of range");
    }
    // A fraction is cut off towards zero.
    cursorX_ = static_cast<int>(*x);
    cursorY_ = static_cast<int>(*y);
    return true;
  }

  // Checks the whole header and sets up the buffers in a local image, which replaces image_ only
  // at the end; a header that fails leaves no image active.
  bool BeginImage(const XLCommand& c) {
    if (page_ == nullptr) return Fail("an image outside a page");
    if (image_.active) return Fail("BeginImage inside an image");
    const std::optional<double> mapping = Single(c, XLAttr::ColorMapping), depth = Single(c, XLAttr::ColorDepth),
                                sw = Single(c, XLAttr::SourceWidth), sh = Single(c, XLAttr::SourceHeight),
                                dw = Single(c, XLAttr::DestinationSize, 0), dh = Single(c, XLAttr::DestinationSize, 1);
    if (!mapping || !depth || !sw || !sh || !dw || !dh) return Fail("BeginImage lacks an attribute");
    if (!Within(sw, 0, kMaxCoordinate) || !Within(sh, 0, kMaxCoordinate) || !Within(dw, 0, kMaxCoordinate) ||
        !Within(dh, 0, kMaxCoordinate)) {
      return Fail("an image size out of range");
    }
    Image image;
    image.active = true;
    image.indexed = *mapping == XLCode(XLColorMapping::Indexed);
    if (*depth == XLCode(XLColorDepth::Bits1)) {
      image.bits = 1;
    } else if (*depth == XLCode(XLColorDepth::Bits4)) {
      image.bits = 4;
    } else if (*depth == XLCode(XLColorDepth::Bits8)) {
      image.bits = 8;
    } else {
      return Fail("an unknown colour depth");
    }
    // The depth counts bits per component. Direct RGB pixels have three components, so 8 becomes
    // 24; an indexed pixel is a single palette number whatever the palette's colours are.
    if (!image.indexed && space_.rgb) image.bits *= 3;
    if (image.indexed && image.bits == 8 * 3) return Fail("an indexed image of RGB pixels");
    if (image.indexed && space_.palette.empty()) return Fail("an indexed image without a palette");
    image.sourceWidth = static_cast<int>(*sw);
    image.sourceHeight = static_cast<int>(*sh);
    image.destWidth = static_cast<int>(*dw);
    image.destHeight = static_cast<int>(*dh);
    // The source must have pixels, but a destination of zero width or height is let through and
    // paints nothing.
    if (image.sourceWidth <= 0 || image.sourceHeight <= 0) return Fail("an empty image");
    if (static_cast<size_t>(image.sourceWidth) * static_cast<size_t>(image.sourceHeight) > kMaxImagePixels) {
      return Fail("an image too big to read");
    }
    image.x = cursorX_;
    image.y = cursorY_;
    image.originX = ctm_.originX;
    image.originY = ctm_.originY;
    image.scaleX = ctm_.scaleX;
    image.scaleY = ctm_.scaleY;
    // At most 65535 * 24 bits, well within an int.
    const int rowBits = image.sourceWidth * image.bits;
    // Rounds up to whole bytes, then to a multiple of four: 11 RGB pixels of 24 bits are 264 bits
    // or 33 bytes, so the row takes 36.
    image.rowBytes = ((rowBits + 7) / 8 + kRowPad - 1) / kRowPad * kRowPad;
    image.seed.assign(static_cast<size_t>(image.rowBytes), 0);
    image.colours.assign(static_cast<size_t>(image.sourceWidth) * static_cast<size_t>(image.sourceHeight), kWhite);
    image.read.assign(static_cast<size_t>(image.sourceHeight), false);
    image_ = std::move(image);
    return true;
  }

  // The colour of pixel x of an unencoded row.
  uint32_t Pixel(const uint8_t* row, int x) const {
    // Turns the packed bits into 0xRRGGBB in one of three ways: direct RGB, a palette entry, or a
    // grey level. The colour space is the one in force when the row is read, as the image keeps no
    // copy of it.
    const int bits = image_.bits;
    if (bits == 24) return uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2];
    uint32_t value = 0;
    if (bits == 8) {
      value = row[x];
    } else if (bits == 4) {
      // The left pixel of each pair is in the high half of the byte.
      value = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
    } else if (bits == 1) {
      // The leftmost pixel is in the top bit.
      value = (row[x / 8] >> (7 - x % 8)) & 1;
    } else if (bits == 3 || bits == 12) {
      // Direct RGB of 1 or 4 bits per component.
      const int per = bits / 3;
      uint32_t out = 0;
      for (int k = 0; k < 3; ++k) {
        // Components follow one another without gaps, and as 1 and 4 divide 8 none crosses a byte.
        // With 4 bits, the red of pixel 1 starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low
        // half.
        const int bit = (x * 3 + k) * per;
        uint32_t v = (row[bit / 8] >> (8 - per - bit % 8)) & ((1u << per) - 1);
        // Stretches the component to 0..255: a 4-bit 10 gives 10 * 255 / 15 = 170, a 1-bit 1 gives
        // 255.
        v = v * 255 / ((1u << per) - 1);
        out = out << 8 | v;
      }
      return out;
    }
    if (image_.indexed) {
      const size_t per = space_.rgb ? 3 : 1;
      // Pixel value 2 with an RGB palette starts at byte 6.
      const size_t at = value * per;
      if (at + per > space_.palette.size()) return 0;  // entries the palette lacks are black
      // The multiplication copies the grey byte into all three channels: 0x80 becomes 0x808080.
      if (per == 1) return uint32_t{space_.palette[at]} * 0x010101u;
      return uint32_t{space_.palette[at]} << 16 | uint32_t{space_.palette[at + 1]} << 8 | space_.palette[at + 2];
    }
    if (bits == 1) return value != 0 ? kWhite : 0;
    // 17 maps 0..15 onto 0..255 exactly, as 15 * 17 = 255.
    if (bits == 4) value = value * 17;
    return value * 0x010101u;
  }

  // Converts the row to colours at once, so the caller can reuse its buffer for the next. The row
  // must hold the full rowBytes; a source row stored twice keeps the later pixels.
  void StoreRow(int line, const uint8_t* row) {
    if (line < 0 || line >= image_.sourceHeight) return;
    uint32_t* out = &image_.colours[static_cast<size_t>(line) * static_cast<size_t>(image_.sourceWidth)];
    for (int x = 0; x < image_.sourceWidth; ++x) out[x] = Pixel(row, x);
    image_.read[static_cast<size_t>(line)] = true;
  }

  // The bytes of in from at, as a span.
  static std::span<const uint8_t> From(const std::vector<uint8_t>& in, size_t at, size_t length) {
    // The range must lie inside the vector, as subspan does not check it; callers compare with the
    // size first.
    return std::span<const uint8_t>(in).subspan(at, length);
  }

  bool DecodeJpeg(const std::vector<uint8_t>& data, int start, int lines);

  // Decodes one block of consecutive rows. Blocks may start at any row, but delta and adaptive
  // rows build on the row decoded before them, so for these the order of the blocks matters.
  bool ReadImage(const XLCommand& c) {
    if (!image_.active) return Fail("ReadImage outside an image");
    const std::optional<double> start = Single(c, XLAttr::StartLine), lines = Single(c, XLAttr::BlockHeight),
                                mode = Single(c, XLAttr::CompressMode);
    if (!start || !lines || !mode) return Fail("ReadImage lacks an attribute");
    if (!Within(start, 0, kMaxCoordinate) || !Within(lines, 0, kMaxCoordinate) || !Within(mode, 0, 255)) {
      return Fail("a ReadImage attribute out of range");
    }
    const int first = static_cast<int>(*start), count = static_cast<int>(*lines);
    // Every later row number is first plus something below count, so this one test keeps them all
    // inside the image.
    if (first < 0 || count <= 0 || first + count > image_.sourceHeight) return Fail("a block outside the image");
    const std::vector<uint8_t>& in = c.data;
    const auto rowBytes = static_cast<size_t>(image_.rowBytes);
    std::vector<uint8_t> row;
    size_t at = 0;
    switch (static_cast<XLCompressMode>(static_cast<uint8_t>(*mode))) {
      case XLCompressMode::None:
        // Rows are stored with their padding, so the size must match exactly: 3 rows of 36 bytes
        // need 108.
        if (in.size() != rowBytes * static_cast<size_t>(count)) return Fail("an unencoded block of the wrong size");
        for (int i = 0; i < count; ++i) StoreRow(first + i, in.data() + rowBytes * static_cast<size_t>(i));
        return true;
      case XLCompressMode::RunLength:
        // Rows follow one another without lengths: each ends where it is full.
        for (int i = 0; i < count; ++i) {
          size_t used = 0;
          if (!Pcl5UnpackBits(From(in, at, in.size() - at), row, image_.rowBytes, Pcl5RowFit::Strict, &used)) {
            return Fail("a broken run-length row");
          }
          // The number of bytes the row used is the only hint where the next one starts.
          at += used;
          StoreRow(first + i, row.data());
        }
        return at == in.size() || Fail("bytes after the run-length rows");
      case XLCompressMode::DeltaRow:
        for (int i = 0; i < count; ++i) {
          if (at + 2 > in.size()) return Fail("a delta row without its length");
          // The low byte comes first here, unlike in adaptive blocks: 0x34, 0x12 is 0x1234 = 4660
          // bytes.
          const size_t length = in[at] | static_cast<size_t>(in[at + 1]) << 8;
          at += 2;
          // The length is tested before the span is taken. The seed is changed in place, so it
          // holds the finished row and is the base for the next.
          if (at + length > in.size() || !Pcl5ApplyDeltaRow(From(in, at, length), image_.seed, Pcl5RowFit::Strict)) {
            return Fail("a broken delta row");
          }
          at += length;
          StoreRow(first + i, image_.seed.data());
        }
        return at == in.size() || Fail("bytes after the delta rows");
      case XLCompressMode::Adaptive: {
        int line = first;
        while (at < in.size() && line < first + count) {
          if (at + 3 > in.size()) return Fail("a broken adaptive block");
          // Each entry opens with a method byte and a 16-bit length, high byte first.
          const uint8_t method = in[at];
          const size_t length = static_cast<size_t>(in[at + 1]) << 8 | in[at + 2];
          at += 3;
          // Here the length counts rows, not bytes, and no data follows. A length of 3 stores the
          // seed three times; before any row has been decoded the seed is all zeros.
          if (method == 5) {
            // Repeats of the row before.
            for (size_t k = 0; k < length && line < first + count; ++k) StoreRow(line++, image_.seed.data());
            continue;
          }
          if (at + length > in.size()) return Fail("an adaptive block past the data");
          if (method == 0) {
            // Whatever the method, the new row must end up in the seed, because the next entry may
            // repeat it or change it by a delta.
            if (length != rowBytes) return Fail("an unencoded adaptive row of the wrong size");
            std::copy(in.begin() + static_cast<std::ptrdiff_t>(at),
                      in.begin() + static_cast<std::ptrdiff_t>(at + length), image_.seed.begin());
          } else if (method == 2) {
            size_t used = 0;
            // The entry states its own length, so the run must use exactly that many bytes;
            // otherwise the next header would be read from the wrong place.
            if (!Pcl5UnpackBits(From(in, at, length), row, image_.rowBytes, Pcl5RowFit::Strict, &used) ||
                used != length) {
              return Fail("a broken adaptive run");
            }
            image_.seed = row;
          } else if (method == 3) {
            if (!Pcl5ApplyDeltaRow(From(in, at, length), image_.seed, Pcl5RowFit::Strict)) {
              return Fail("a broken adaptive delta row");
            }
          } else {
            return Fail("an unknown adaptive method");
          }
          at += length;
          StoreRow(line++, image_.seed.data());
        }
        // The loop ends when either the data or the rows run out, so both must have come out even.
        return (at == in.size() && line == first + count) || Fail("an adaptive block of the wrong length");
      }
      case XLCompressMode::Jpeg: return DecodeJpeg(in, first, count);
    }
    return Fail("an unknown compression");
  }

  bool EndImage() {
    if (!image_.active) return Fail("EndImage outside an image");
    image_.active = false;
    for (bool r : image_.read) {
      // Rows may have come in several blocks; a single gap makes the image fail before anything is
      // painted.
      if (!r) return Fail("an image with rows never read");
    }
    // The destination's corners on the page (a job coordinate x lies at pixel round(origin + x * scale));
    // each page pixel between them takes the source pixel it falls on. Origins, scales and coordinates
    // were bounded when they were read, so the corners are well within 64 bits.
    const Image& im = image_;
    const auto at = [](double origin, double scale, int v) {
      // Rounds halves up, also below zero. Edges are rounded from their own coordinates, not from
      // a rounded width, so neighbours under one transform meet without gap or overlap: with
      // origin 0 and scale 1.5, x = 3 and width 3 cover pixels 5 to 8, and an image at x = 6
      // starts at 9.
      return static_cast<int64_t>(std::floor(origin + v * scale + 0.5));
    };
    const int64_t left = at(im.originX, im.scaleX, im.x), right = at(im.originX, im.scaleX, im.x + im.destWidth);
    const int64_t top = at(im.originY, im.scaleY, im.y), bottom = at(im.originY, im.scaleY, im.y + im.destHeight);
    const int64_t width = right - left, height = bottom - top;
    // Only the destination's rows and columns on the page.
    const int64_t firstRow = std::max<int64_t>(0, -top), endRow = std::min<int64_t>(height, page_->height - top);
    const int64_t firstColumn = std::max<int64_t>(0, -left),
                  endColumn = std::min<int64_t>(width, page_->width - left);
    for (int64_t dy = firstRow; dy < endRow; ++dy) {
      const int64_t py = top + dy;
      // As dy is below height, the result is below sourceHeight. Two source rows over five page
      // rows give 0, 0, 0, 1, 1. A height of 0 never gets here, because the loop is then empty.
      const auto sy = static_cast<size_t>(dy * im.sourceHeight / height);
      for (int64_t dx = firstColumn; dx < endColumn; ++dx) {
        const int64_t px = left + dx;
        const auto sx = static_cast<size_t>(dx * im.sourceWidth / width);
        page_->pixels[static_cast<size_t>(py) * static_cast<size_t>(page_->width) + static_cast<size_t>(px)] =
            im.colours[sy * static_cast<size_t>(im.sourceWidth) + sx];
      }
    }
    // Counts an image that lies wholly off the page too.
    ++page_->images;
    return true;
  }

  const XLRasterPageSetup& setup_;
  XLRasterPages& out_;
  // The open page inside out_, not owned; null between pages.
  XLRasterPage* page_ = nullptr;
  ColorSpace space_;
  Image image_;
  PageTransform ctm_;
  int cursorX_ = 0, cursorY_ = 0;
  size_t index_ = 0;
};

struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to it, which the error handler casts
  // to the whole struct.
  jpeg_error_mgr pub;
  std::jmp_buf back;
};

// JPEG blocks hold whole images of 8-bit grey or RGB pixels.
bool Reader::DecodeJpeg(const std::vector<uint8_t>& data, int start, int lines) {
  // The decoder delivers one byte per component, so only pixels of 8 or 24 bits fit.
  if (image_.indexed || (image_.bits != 8 && image_.bits != 24)) return Fail("a JPEG block of an indexed image");
  jpeg_decompress_struct d{};
  JpegError err{};
  d.err = jpeg_std_error(&err.pub);
  // libjpeg expects error_exit not to return, so it jumps back to the setjmp below.
  err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->back, 1); };
  err.pub.output_message = [](j_common_ptr) {};
  // Declared before setjmp, so the jump back does not leave its scope.
  std::vector<uint8_t> row;
  // Set before the decoder is created, as any libjpeg call from then on may report an error. It
  // gives 0 at first and 1 after a jump, where the decoder's memory is freed before failing.
  if (setjmp(err.back) != 0) {
    jpeg_destroy_decompress(&d);
    return Fail("a JPEG block that does not decode");
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d, TRUE);
  // Has to come after the header, which sets a default of its own, and before the start, which
  // fixes the output format. StoreRow then gets the layout that Pixel expects.
  d.out_color_space = image_.bits == 24 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(&d);
  // Each block is a complete JPEG picture as wide as the image and as high as the block, not as
  // the whole image.
  const bool fits = static_cast<int>(d.output_width) == image_.sourceWidth &&
                    static_cast<int>(d.output_height) == lines;
  if (fits) {
    row.assign(static_cast<size_t>(d.output_width) * static_cast<size_t>(d.output_components), 0);
    for (int i = 0; i < lines; ++i) {
      JSAMPROW r = row.data();
      jpeg_read_scanlines(&d, &r, 1);
      StoreRow(start + i, row.data());
    }
    // Only after every row has been read: finishing early is an error to libjpeg. When the size
    // does not fit, the destroy call alone ends the decoding.
    jpeg_finish_decompress(&d);
  }
  jpeg_destroy_decompress(&d);
  return fits || Fail("a JPEG block whose size is not the block's");
}

}  // namespace

// Check ok before relying on the pages: after a failure the result still holds those begun so far,
// the last perhaps unfinished.
XLRasterPages XLReadRasterPages(const XLTokens& tokens, const XLRasterPageSetup& setup) {
  XLRasterPages out;
  if (!tokens.ok) {
    out.ok = false;
    out.error = "the stream does not tokenize: " + tokens.error;
    return out;
  }
  Reader reader(setup, out);
  for (size_t i = 0; i < tokens.commands.size(); ++i) {
    // The reader has already written the error into out, so there is nothing to add.
    if (!reader.Command(tokens.commands[i], i)) return out;
  }
  // The return value can be dropped, since a page left open is recorded in out as well.
  reader.Finish();
  return out;
}

}  // namespace drvtest
