#include "sample.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/fillmode.h"
#include "graphics/graphic.h"
#include "graphics/joint.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/raster.h"
#include "graphics/rop.h"
#include "graphics/shape.h"
#include "graphics/rpaint.h"
#include "hostdev.h"
#include "samplecolors.h"
#include "textpage.h"

namespace drvhost {

namespace {

constexpr int kPhotoWidth = 480;
constexpr int kPhotoHeight = 320;
constexpr int kOfficeWidth = 640;
constexpr int kOfficeHeight = 360;

using Rgb = SampleRgb;
using namespace sample;

GColorPaint* Paint(Rgb c) { return new GColorPaint(new GRGBColor(c.red, c.green, c.blue, 255)); }

// A bundle that fills with `fill` (none: no fill) and strokes with `stroke` at `width` dots (0: no
// outline).
GGraphicBundle* Bundle(const Rgb* fill, const Rgb* stroke, int16_t width) {
  auto* bundle = new GGraphicBundle();
  if (fill != nullptr) {
    bundle->SetBrush(new GBrush(Paint(*fill), 0));
  } else {
    bundle->SetBrush(new GNoBrush());
  }
  if (stroke != nullptr && width > 0) {
    bundle->SetPen(new GPen(width, Paint(*stroke), 0));
  } else {
    bundle->SetPen(new GNoPen());
  }
  return bundle;
}

GRectangleGraphic* Rectangle(GShortRect box, const Rgb* fill, const Rgb* stroke, int16_t width) {
  return new GRectangleGraphic(box, Bundle(fill, stroke, width), 0);
}

// The points are copied into the shape, which then owns them.
template <typename Shape>
Shape* Figure(std::initializer_list<GShortPoint> points, GGraphicBundle* bundle) {
  std::vector<GShortPoint> list(points);
  GPointList borrowed;
  borrowed.points = list.data();
  borrowed.count = static_cast<uint32_t>(list.size());
  Shape* shape = Shape::Make(borrowed, bundle, 0);
  if (shape != nullptr) shape->MakeSelfContained();
  return shape;
}

// Submits the commands in order, up to the first that fails.
int16_t Submit(GHostDevice& device, std::initializer_list<GCommand*> commands) {
  int16_t result = 0;
  for (GCommand* command : commands) {
    if (command == nullptr) continue;
    if (result != 0) {
      DropObject(command);
      continue;
    }
    result = device.Draw(command);
  }
  return result;
}

// A fill as applications paint it: no outline, clipped to the page, with the raster operation given.
GRectangleGraphic* Fill(GShortRect box, Rgb fill, uint16_t rop) {
  GGraphicBundle* bundle = Bundle(&fill, nullptr, 0);
  bundle->SetClip(new GClipToPage(attrid::kClipKey));
  bundle->SetRasterOperation(new GRasterOperation(rop, GRasterOperation::kPlain, attrid::kRasterOperationKey));
  return new GRectangleGraphic(box, bundle, 0);
}

// Raster operations of fills, foreground and background alike: paint the brush, and XOR it with the page.
constexpr uint16_t kPaintFill = 0xF0F0;
constexpr uint16_t kXorFill = 0x5A5A;

// Page 1: a frame and a row of coloured squares, outlined and not; on the yellow panel a small table as
// applications draw one (its cells painted over a larger background), after a highlight of the grey bar
// inverted with XOR and inverted back. The table paints last, so that the page's number mark is painted,
// not inverted.
int16_t RectanglesPage(GHostDevice& device) {
  return Submit(device, {
                            Rectangle({300, 300, 3300, 3300}, nullptr, &kBlack, 12),
                            Rectangle({500, 500, 1300, 1300}, &kRed, nullptr, 0),
                            Rectangle({1400, 500, 2200, 1300}, &kGreen, &kBlack, 6),
                            Rectangle({2300, 500, 3100, 1300}, &kBlue, nullptr, 0),
                            Rectangle({500, 1500, 3100, 1700}, &kGrey, nullptr, 0),
                            Rectangle({500, 1900, 3100, 3100}, &kYellow, &kBlue, 24),
                            Fill({600, 1550, 3000, 1650}, kYellow, kXorFill),
                            Fill({600, 1550, 3000, 1650}, kYellow, kXorFill),
                            Fill({700, 2100, 2900, 2900}, kLightGrey, kPaintFill),
                            Fill({700, 2100, 2900, 2300}, kBlue, kPaintFill),
                            Fill({700, 2300, 1800, 2900}, kCyan, kPaintFill),
                            Fill({1800, 2300, 2900, 2900}, kGreen, kPaintFill),
                        });
}

// A hatched square: a diagonal cross in the colour on white, without an outline.
GRectangleGraphic* Hatched(GShortRect box, Rgb hatch) {
  auto* bundle = new GGraphicBundle();
  const GHatchPattern pattern(GHatchPattern::kDiagonalCross, GRGBColor(hatch.red, hatch.green, hatch.blue, 255),
                              GRGBColor(255, 255, 255, 255));
  bundle->SetBrush(new GBrush(new GRasterPaint(pattern, 1, 0), 0));
  bundle->SetPen(new GNoPen());
  return new GRectangleGraphic(box, bundle, 0);
}

// Page 2: polygons: a triangle, a five-pointed star and a hexagon, and a hatched square.
int16_t PolygonsPage(GHostDevice& device) {
  return Submit(device, {
                            Figure<GPolygonGraphic>({{500, 1300}, {1300, 1300}, {900, 500}},
                                                    Bundle(&kRed, &kBlack, 8)),
                            Figure<GPolygonGraphic>({{2300, 500}, {2535, 1223}, {1920, 776}, {2680, 776},
                                                     {2065, 1223}, {2300, 500}},
                                                    Bundle(&kYellow, &kBlack, 8)),
                            Figure<GPolygonGraphic>({{1300, 1900}, {2100, 1900}, {2500, 2500}, {2100, 3100},
                                                     {1300, 3100}, {900, 2500}},
                                                    Bundle(&kGreen, nullptr, 0)),
                            Hatched({kHatchLeft, kHatchTop, kHatchRight, kHatchBottom}, kBlue),
                        });
}

// Page 3: a closed path of a curve and lines, filled blue and outlined, and an open curve in red.
int16_t PathsPage(GHostDevice& device) {
  auto* path = new GPathGraphic(Bundle(&kBlue, &kBlack, 10), 0);
  path->AddChild(Figure<GPolyBezierGraphic>({{500, 1500}, {500, 500}, {1800, 500}, {1800, 1500}}, nullptr));
  path->AddChild(Figure<GPolygonGraphic>({{1800, 1500}, {1150, 2200}, {500, 1500}}, nullptr));
  path->SetClosed();
  return Submit(device, {
                            path,
                            Figure<GPolyBezierGraphic>({{500, 2600}, {1200, 1900}, {2400, 3300}, {3100, 2600}},
                                                       Bundle(nullptr, &kRed, 16)),
                            Rectangle({2200, 500, 3100, 1500}, nullptr, &kGreen, 20),
                        });
}

// ---- page 4: curves, clips, line ends and corners, dashes and a transparent fill --------------------------

// A straight segment as a Bezier group: both control points on the segment's ends.
void AddSegment(std::vector<GShortPoint>& points, GShortPoint from, GShortPoint to) {
  points.push_back(from);
  points.push_back(to);
  points.push_back(to);
}

// An open zigzag of straight Bezier groups from (x, y): its corners show the line join, its two ends the cap.
GPolyBezierGraphic* Zigzag(int16_t x, int16_t y, GGraphicBundle* bundle) {
  std::vector<GShortPoint> points{{x, y}};
  GShortPoint at{x, y};
  for (int i = 0; i < 4; ++i) {
    const GShortPoint next{static_cast<int16_t>(at.x + 200), static_cast<int16_t>(i % 2 == 0 ? y - 300 : y)};
    AddSegment(points, at, next);
    at = next;
  }
  GPointList borrowed;
  borrowed.points = points.data();
  borrowed.count = static_cast<uint32_t>(points.size());
  GPolyBezierGraphic* shape = GPolyBezierGraphic::Make(borrowed, bundle, 0);
  if (shape != nullptr) shape->MakeSelfContained();
  return shape;
}

// A stroke-only bundle with a cap and a join (a miter join carries its limit), clipped to the page only.
GGraphicBundle* LineBundle(Rgb stroke, int16_t width, int32_t cap, int32_t joint) {
  GGraphicBundle* bundle = Bundle(nullptr, &stroke, width);
  bundle->SetClip(new GClipToPage(attrid::kClipKey));
  bundle->SetCap(new GCap(cap, attrid::kCapKey));
  bundle->SetJoint(joint == GJoint::kMiter ? new GMiterJoint(10.0f, attrid::kJointKey)
                                           : new GJoint(joint, attrid::kJointKey));
  return bundle;
}

// A dashed pen of dash and gap lengths.
GDashedPen* DashedPen(Rgb stroke, int16_t width, std::initializer_list<int16_t> lengths) {
  auto dashes = std::make_unique<int16_t[]>(lengths.size());
  std::copy(lengths.begin(), lengths.end(), dashes.get());
  return new GDashedPen(std::move(dashes), static_cast<uint32_t>(lengths.size()), width, Paint(stroke), 0,
                        attrid::kPenKey);
}

// Page 4: a wave cut by a rectangle clip, a disc cut by a star-shaped path clip, zigzags with each cap and
// join, a dashed outline, and a transparent cyan fill over a red square.
int16_t LinesPage(GHostDevice& device) {
  // Curves clipped to a rectangle: a wave of two Bezier groups, cut off at the clip's edges.
  GGraphicBundle* wave = Bundle(nullptr, &kBlue, 30);
  wave->SetClip(new GClipToSingleRectangle({500, 400, 1700, 1200}, GClip::kInside, GClip::kWinding, attrid::kClipKey));
  // A grey disc of two Bezier groups, even-odd filled and clipped to the inside of an even-odd star.
  auto* star = new GPathGraphic(nullptr, 0);
  star->AddChild(Figure<GPolygonGraphic>({{2450, 300}, {2685, 1023}, {2070, 576}, {2830, 576}, {2215, 1023}},
                                         nullptr));
  GGraphicBundle* disc = Bundle(&kLightGrey, &kBlack, 4);
  disc->SetClip(new GClipToPath(star, GClip::kInside, GClip::kEvenOdd, attrid::kClipKey));
  disc->SetFillMode(new GFillMode(GFillMode::kEvenOdd, attrid::kFillModeKey));
  // A dashed outline.
  GGraphicBundle* dashed = Bundle(nullptr, nullptr, 0);
  dashed->SetPen(DashedPen(kGreen, 12, {60, 30, 10, 30}));
  // A transparent fill: a see-through cyan square over a red one. A shape's source is black, so the
  // foreground operation is the one that masks the page with the paint (0xA8: paint AND page, the
  // engine's R2_MASKPEN): cyan on white paper, the red showing through where they overlap. The
  // background operation leaves the page as it is (0xAA), which asks for transparency.
  constexpr uint16_t kSeeThroughFill = 0xAAA8;
  GGraphicBundle* see_through = Bundle(&kCyan, nullptr, 0);
  see_through->SetRasterOperation(
      new GRasterOperation(kSeeThroughFill, GRasterOperation::kTransparency, attrid::kRasterOperationKey));
  return Submit(device, {
                            Figure<GPolyBezierGraphic>({{300, 800}, {700, 100}, {1100, 1500}, {1500, 800},
                                                        {1700, 500}, {1800, 600}, {1900, 800}},
                                                       wave),
                            Figure<GPolyBezierGraphic>({{2450, 450}, {2750, 450}, {2750, 950}, {2450, 950},
                                                        {2150, 950}, {2150, 450}, {2450, 450}},
                                                       disc),
                            Zigzag(500, 1800, LineBundle(kBlack, 40, GCap::kButt, GJoint::kMiter)),
                            Zigzag(1400, 1800, LineBundle(kRed, 40, GCap::kRound, GJoint::kRound)),
                            Zigzag(2300, 1800, LineBundle(kBlue, 40, GCap::kSquare, GJoint::kBevel)),
                            new GRectangleGraphic({500, 2000, 3100, 2400}, dashed, 0),
                            Rectangle({500, 2600, 1700, 3200}, &kRed, nullptr, 0),
                            new GRectangleGraphic({1100, 2800, 2300, 3300}, see_through, 0),
                        });
}

// ---- page 5: a photograph and an office document as images -------------------------------------------------

// Rows of blue, green, red from the top, padded to 4 bytes, from a pixel function that writes red, green,
// blue.
template <typename Pixel>
SampleImage RgbImage(int width, int height, Pixel pixel) {
  SampleImage image;
  image.width = width;
  image.height = height;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  image.bgr.assign(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t rgb[3];
      pixel(x, y, rgb);
      uint8_t* p = &image.bgr[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
      p[0] = rgb[2];
      p[1] = rgb[1];
      p[2] = rgb[0];
    }
  }
  return image;
}

// A 24-bit bitmap of its own over the image's rows.
GBitmap RgbBitmap(const SampleImage& image) {
  GBitmapDescription d;
  d.owns = 0;  // borrowed until MakeOwned copies them
  d.pixels = image.bgr.data();
  d.data_size = static_cast<uint32_t>(image.bgr.size());
  d.right = static_cast<int16_t>(image.width);
  d.bottom = static_cast<int16_t>(image.height);
  d.bits_per_pixel = 24;
  GBitmap bitmap(d);
  if (!bitmap.IsNull()) bitmap.MakeOwned();
  return bitmap;
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// A photograph: a sky-to-ground gradient with a soft sun and a little grain from a fixed-seed generator.
SampleImage Photograph() {
  uint32_t seed = 20261214u;
  return RgbImage(kPhotoWidth, kPhotoHeight, [&seed](int x, int y, uint8_t* rgb) {
    seed = seed * 1664525u + 1013904223u;
    const int grain = static_cast<int>((seed >> 24) % 9) - 4;
    const int dx = x - kPhotoWidth * 2 / 3, dy = y - kPhotoHeight / 3;
    const int sun = std::max(0, 120 - (dx * dx + dy * dy) / 60);
    const int sky = y * 255 / kPhotoHeight;
    rgb[0] = Clamp(60 + sky / 2 + sun + grain);
    rgb[1] = Clamp(110 + sky / 3 + sun * 3 / 4 + grain);
    rgb[2] = Clamp(230 - sky * 2 / 3 + sun / 4 + grain);
  });
}

// An office page: white paper with a coloured heading bar, lines of black text-like strokes and a grey box.
SampleImage OfficeDocument() {
  return RgbImage(kOfficeWidth, kOfficeHeight, [](int x, int y, uint8_t* rgb) {
    uint8_t r = 255, g = 255, b = 255;
    const int line = y % 40;
    if (y >= 20 && y < 60 && x >= 20 && x < kOfficeWidth - 20) {
      r = 30, g = 80, b = 200;
    } else if (y >= 90 && y < kOfficeHeight - 20 && line >= 10 && line < 26 && x >= 20 && x < kOfficeWidth / 2) {
      // A word of strokes, a gap between words.
      const int word = (x / 60 + y / 40) % 5;
      if (word != 0 && x % 60 < 50 && x % 6 < 3) r = g = b = 0;
    } else if (y >= 120 && y < 300 && x >= kOfficeWidth / 2 + 40 && x < kOfficeWidth - 40) {
      r = g = b = 190;
    }
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
  });
}

GRasterGraphic* Image(const GBitmap& bitmap, int16_t x, int16_t y) {
  if (bitmap.IsNull()) return nullptr;
  const GShortRect bounds = bitmap.GetBounds();
  auto* bundle = new GGraphicBundle();
  bundle->SetClip(new GClipToPage(attrid::kClipKey));
  return new GRasterGraphic(bitmap, bundle, bounds,
                            {x, y, static_cast<int16_t>(x + bounds.right), static_cast<int16_t>(y + bounds.bottom)},
                            GBitmap());
}

// Page 5: the photograph above the office document, each at its own size.
int16_t ImagesPage(GHostDevice& device) {
  const std::vector<SampleImage> images = SampleImages();
  return Submit(device, {
                            Image(RgbBitmap(images[0]), images[0].left, images[0].top),
                            Image(RgbBitmap(images[1]), images[1].left, images[1].top),
                        });
}

}  // namespace

std::vector<SampleImage> SampleImages() {
  SampleImage photo = Photograph();
  photo.left = 300;
  photo.top = 300;
  SampleImage office = OfficeDocument();
  office.left = 300;
  office.top = 1700;
  std::vector<SampleImage> images;
  images.push_back(std::move(photo));
  images.push_back(std::move(office));
  return images;
}

namespace {

int16_t DrawPage(GHostDevice& device, int page) {
  switch (page) {
    case 0: return RectanglesPage(device);
    case 1: return PolygonsPage(device);
    case 2: return PathsPage(device);
    case 3: return LinesPage(device);
    case kSampleTextPage: return DrawTextPage(device);
    default: return ImagesPage(device);
  }
}

// The page's number: a row of black squares per decimal digit (a bar for a zero), the highest digit first.
int16_t NumberMark(GHostDevice& device, int number) {
  std::vector<int> digits;
  for (int rest = number; rest > 0; rest /= 10) digits.insert(digits.begin(), rest % 10);
  for (size_t row = 0; row < digits.size(); ++row) {
    const auto top = static_cast<int16_t>(kMarkTop + static_cast<int>(row) * kMarkPitch);
    if (digits[row] == 0) {
      const GShortRect bar{kMarkLeft, top, kMarkLeft + kMarkSize, static_cast<int16_t>(top + kMarkZeroHeight)};
      if (const int16_t r = device.Draw(Rectangle(bar, &kBlack, nullptr, 0)); r != 0) return r;
    }
    for (int square = 0; square < digits[row]; ++square) {
      const auto left = static_cast<int16_t>(kMarkLeft + square * kMarkPitch);
      const GShortRect box{left, top, static_cast<int16_t>(left + kMarkSize), static_cast<int16_t>(top + kMarkSize)};
      if (const int16_t r = device.Draw(Rectangle(box, &kBlack, nullptr, 0)); r != 0) return r;
    }
  }
  return 0;
}

}  // namespace

int16_t DrawSamplePage(GHostDevice& device, int page, int number) {
  if (const int16_t r = DrawPage(device, page); r != 0) return r;
  return NumberMark(device, number);
}

}  // namespace drvhost
