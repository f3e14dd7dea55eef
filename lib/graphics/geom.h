#pragma once
// Device geometry of the drawing commands: 16-bit points and rectangles, and the point list in which
// points are handed to shapes.
#include <cstdint>

struct GShortPoint {
  int16_t x = 0;
  int16_t y = 0;
  bool operator==(const GShortPoint&) const = default;
};
static_assert(sizeof(GShortPoint) == 4);

struct GShortRect {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
  bool operator==(const GShortRect&) const = default;
  // The common part of both rectangles, or the all-zero rectangle when they do not overlap.
  GShortRect Intersect(const GShortRect& other) const {
    const GShortRect r{left > other.left ? left : other.left, top > other.top ? top : other.top,
                       right < other.right ? right : other.right, bottom < other.bottom ? bottom : other.bottom};
    if (r.left >= r.right || r.top >= r.bottom) return GShortRect{};
    return r;
  }
};
static_assert(sizeof(GShortRect) == 8);

// Width and height of a corner ellipse.
struct GShortSize {
  int16_t width = 0;
  int16_t height = 0;
  bool operator==(const GShortSize&) const = default;
};

// Points handed to a shape, or held by one. In a list handed to a shape, owns 1 asks the shape to copy the
// points and 0 lets it borrow them; inside a shape, owns 1 means the shape owns `buffer` (allocated with
// new[]). `points` is the first point of the figure, `buffer` the start of the array.
struct GPointList {
  int32_t owns = 0;
  GShortPoint* buffer = nullptr;
  GShortPoint* points = nullptr;
  uint32_t count = 0;
};
