#include "sample.h"

#include <initializer_list>
#include <vector>

#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/color.h"
#include "graphics/graphic.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/shape.h"
#include "hostdev.h"

namespace drvhost {

namespace {

struct Rgb {
  uint8_t red, green, blue;
};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{220, 30, 40};
constexpr Rgb kGreen{40, 160, 70};
constexpr Rgb kBlue{30, 80, 200};
constexpr Rgb kYellow{250, 210, 30};
constexpr Rgb kGrey{128, 128, 128};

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

// Page 1: a frame and a row of coloured squares, outlined and not.
int16_t RectanglesPage(GHostDevice& device) {
  return Submit(device, {
                            Rectangle({300, 300, 3300, 3300}, nullptr, &kBlack, 12),
                            Rectangle({500, 500, 1300, 1300}, &kRed, nullptr, 0),
                            Rectangle({1400, 500, 2200, 1300}, &kGreen, &kBlack, 6),
                            Rectangle({2300, 500, 3100, 1300}, &kBlue, nullptr, 0),
                            Rectangle({500, 1500, 3100, 1700}, &kGrey, nullptr, 0),
                            Rectangle({500, 1900, 3100, 3100}, &kYellow, &kBlue, 24),
                        });
}

// Page 2: polygons: a triangle, a five-pointed star and a hexagon.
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

}  // namespace

int16_t DrawSamplePage(GHostDevice& device, int page) {
  switch (page) {
    case 0: return RectanglesPage(device);
    case 1: return PolygonsPage(device);
    default: return PathsPage(device);
  }
}

}  // namespace drvhost
