/*
 * Compares two page images pixel by pixel and reports the share that differs, with a strip that
 * shows both pages and the marked differences side by side. Load brings a PNG to plain 0xRRGGBB
 * pixels with the top byte clear, and Save writes an image back as PNG through a temporary file.
 * Compare first shrinks both images with Reduce, then works out edges and left-out areas on the
 * reduced grid, and only then classifies each pixel. Tolerance, edges and counts therefore all
 * refer to reduced pixels, not to those of the input.
 */
#include "compare.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pagecmp {
namespace {

// Largest side Load accepts, 32768 pixels. At 4 bytes a pixel a row is then at most 131072 bytes.
constexpr int kMaxSide = 1 << 15;

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// True when at least one colour channel is further apart than the tolerance. The limit itself
// still passes: with tolerance 8, channel values 100 and 108 match and 100 and 109 differ. Bits
// above the low 24 are ignored.
bool Differs(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return true;
  }
  return false;
}

// Where the PNG encoder puts its bytes, and the cause of the first write that failed.
struct Sink {
  int fd = -1;
  int error = 0;
};

// Cairo's write callback. write() may take only part of the data, so the loop moves on by what was
// taken until nothing is left; an interrupted call is repeated.
cairo_status_t WritePiece(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<Sink*>(closure);
  while (length > 0) {
    const ssize_t n = ::write(sink->fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in for the cause.
      sink->error = n < 0 ? errno : EIO;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

// The PNG into a temporary file beside the path, synced and renamed over it: a full or read-only disk
// leaves no cut file. False with errno at the cause.
bool WritePngFile(cairo_surface_t* surface, const std::string& path) {
  // The temporary file lies in the target's own folder because rename cannot move a file to
  // another file system.
  const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
  ::unlink(temp.c_str());  // left by an earlier run of this process id
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  Sink sink{fd, 0};
  bool ok = cairo_surface_write_to_png_stream(surface, WritePiece, &sink) == CAIRO_STATUS_SUCCESS;
  // Cairo hands back only a status, so the cause comes from the sink. It is 0 when the encoder
  // failed without a failed write, and EIO is used then.
  int failure = ok ? 0 : (sink.error != 0 ? sink.error : EIO);
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    failure = errno;
  }
  // Closing happens in either case, but its error counts only if nothing failed earlier, so the
  // first cause is kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    // Set after the unlink, which can change errno itself.
    errno = failure;
  }
  return ok;
}

}  // namespace

std::optional<Image> Load(const std::string& path) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  // Cairo reports a failed load through an error surface rather than a null pointer, and that
  // surface is destroyed like any other.
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    return std::nullopt;
  }
  const int width = cairo_image_surface_get_width(png), height = cairo_image_surface_get_height(png);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    cairo_surface_destroy(png);
    return std::nullopt;
  }
  // Drawn over white into RGB24, whatever the PNG's own format.
  cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(rgb);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(rgb);
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const unsigned char* data = cairo_image_surface_get_data(rgb);
  const int stride = cairo_image_surface_get_stride(rgb);
  // Copied row by row because cairo's stride may be wider than the 4 bytes a pixel of the image.
  for (int y = 0; y < height; ++y) {
    std::memcpy(&image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width)], data + static_cast<size_t>(y) * static_cast<size_t>(stride),
                static_cast<size_t>(width) * 4);
  }
  // RGB24 leaves the top byte undefined; clearing it makes equal colours equal numbers.
  for (uint32_t& p : image.pixels) p &= 0xFFFFFF;
  cairo_surface_destroy(rgb);
  cairo_surface_destroy(png);
  return image;
}

bool Save(const Image& image, const std::string& path) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return false;
  }
  unsigned char* data = cairo_image_surface_get_data(out);
  const int stride = cairo_image_surface_get_stride(out);
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(data + static_cast<size_t>(y) * static_cast<size_t>(stride), &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width)],
                static_cast<size_t>(image.width) * 4);
  }
  // Cairo has to be told that the pixels were changed behind its back before it reads them.
  cairo_surface_mark_dirty(out);
  const bool ok = WritePngFile(out, path);
  const int failure = errno;
  cairo_surface_destroy(out);
  errno = failure;
  return ok;
}

// Averages blocks of factor by factor pixels. Sizes round up, so a width of 10 at factor 4 gives 3
// columns, the last one the mean of the 2 columns left over. A factor of 1 or less returns a copy.
Image Reduce(const Image& image, int factor) {
  if (factor <= 1) return image;
  Image small;
  small.width = (image.width + factor - 1) / factor;
  small.height = (image.height + factor - 1) / factor;
  small.pixels.resize(static_cast<size_t>(small.width) * static_cast<size_t>(small.height));
  for (int y = 0; y < small.height; ++y) {
    for (int x = 0; x < small.width; ++x) {
      uint64_t sum[3] = {0, 0, 0}, count = 0;
      for (int yy = y * factor; yy < std::min(image.height, (y + 1) * factor); ++yy) {
        for (int xx = x * factor; xx < std::min(image.width, (x + 1) * factor); ++xx) {
          const uint32_t p = image.At(xx, yy);
          sum[0] += (p >> 16) & 0xFF;
          sum[1] += (p >> 8) & 0xFF;
          sum[2] += p & 0xFF;
          ++count;
        }
      }
      // Rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3. The count is at least
      // 1, as each block starts inside the image.
      auto mean = [&](uint64_t s) { return static_cast<uint32_t>((s + count / 2) / count); };
      small.pixels[static_cast<size_t>(y) * static_cast<size_t>(small.width) + static_cast<size_t>(x)] =
          (mean(sum[0]) << 16) | (mean(sum[1]) << 8) | mean(sum[2]);
    }
  }
  return small;
}

// Gives no result for images of unequal or empty size or for options out of range.
std::optional<Result> Compare(const Image& first, const Image& second, const Options& options) {
  if (first.width != second.width || first.height != second.height || first.width <= 0 || first.height <= 0 ||
      options.factor < 1 || options.factor > 256 || options.tolerance < 0 || options.tolerance > 255) {
    return std::nullopt;
  }
  const Image a = Reduce(first, options.factor), b = Reduce(second, options.factor);
  const int w = a.width, h = a.height;
  // Pixels next to an edge of the first image.
  std::vector<char> edge(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          // Edges come from the first image alone, so swapping the two images can change the
          // result.
          if (Differs(a.At(x, y), a.At(nx, ny), options.tolerance)) edge[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 1;
        }
      }
    }
  }
  std::vector<char> left(edge.size(), 0);
  for (const Box& box : options.leaveOut) {
    const int f = options.factor;
    // A box grows outward to whole reduced pixels. With factor 4, x 5 and width 6 it covers
    // columns 1 and 2, since 5 / 4 = 1 and (5 + 6 + 3) / 4 = 3 is the exclusive end.
    const int x0 = std::max(0, box.x / f), y0 = std::max(0, box.y / f);
    const int x1 = std::min(w, (box.x + box.width + f - 1) / f), y1 = std::min(h, (box.y + box.height + f - 1) / f);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) left[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 1;
    }
  }
  Result result;
  result.strip.width = 3 * w;
  result.strip.height = h;
  result.strip.pixels.assign(static_cast<size_t>(3 * w) * static_cast<size_t>(h), 0xFFFFFF);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(3 * w);
      result.strip.pixels[row + static_cast<size_t>(x)] = a.pixels[i];
      result.strip.pixels[row + static_cast<size_t>(w + x)] = b.pixels[i];
      uint32_t mark = 0xFFFFFF;
      // Left-out pixels come first, so they stay grey even where the images differ.
      if (left[i] != 0) {
        mark = 0xC0C0C0;
      } else if (Differs(a.pixels[i], b.pixels[i], options.tolerance)) {
        if (edge[i] != 0) {
          mark = 0xFFC0C0;  // at an edge: not counted
        } else {
          mark = 0xFF0000;
          ++result.differ;
        }
      }
      // Pixels at an edge still count in the total, though their differences do not, which lowers
      // the share.
      if (left[i] == 0) ++result.counted;
      result.strip.pixels[row + static_cast<size_t>(2 * w + x)] = mark;
    }
  }
  // With everything left out the share is 0 instead of a division by zero.
  result.share = result.counted == 0 ? 0.0 : static_cast<double>(result.differ) / static_cast<double>(result.counted);
  return result;
}

}  // namespace pagecmp
