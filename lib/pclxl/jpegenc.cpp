#include "pclxl/jpegenc.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "core/trace.h"
#include "core/workers.h"
#include "winplat/lockrank.h"

namespace {

// Bytes libjpeg may write past a full output area; they are dropped and the stream counts as too long.
constexpr size_t kSpillBytes = 4096;

// libjpeg destination that writes the stream straight into the encoder's output area. When the area is
// full, further bytes go to a spill buffer from libjpeg's image pool and are dropped.
struct AreaDestination {
  jpeg_destination_mgr pub;
  std::span<uint8_t> area;
  JOCTET* spill;
  bool overflow;
  size_t size;  // bytes in the area once the stream is finished
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<AreaDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->area.data();
  dest->pub.free_in_buffer = dest->area.size();
  dest->overflow = false;
  dest->size = 0;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<AreaDestination*>(cinfo->dest);
  if (dest->spill == nullptr) {
    dest->spill = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kSpillBytes));
  }
  dest->overflow = true;
  dest->pub.next_output_byte = dest->spill;
  dest->pub.free_in_buffer = kSpillBytes;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<AreaDestination*>(cinfo->dest);
  dest->size = dest->overflow ? dest->area.size() : dest->area.size() - dest->pub.free_in_buffer;
}

AreaDestination* SetAreaDestination(j_compress_ptr cinfo, std::span<uint8_t> area) {
  if (cinfo->dest == nullptr) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(AreaDestination)));
  }
  auto* dest = reinterpret_cast<AreaDestination*>(cinfo->dest);
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  dest->area = area;
  dest->spill = nullptr;
  dest->overflow = false;
  dest->size = 0;
  return dest;
}

// Library messages are not printed.
void OutputMessage(j_common_ptr) {}

// The compressor's settings, the same for an image and for each of its strips.
// Rows with the blue byte first (bgr) give the same coefficients as the same pixels in red-first order.
void SetUpCompressor(jpeg_compress_struct& c, int32_t width, int32_t height, int components, bool bgr = false) {
  c.in_color_space = bgr ? JCS_EXT_BGR : JCS_RGB;
  jpeg_set_defaults(&c);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.data_precision = 8;
  jpeg_default_colorspace(&c);
  jpeg_set_quality(&c, 95, TRUE);
}

// The rows of one MCU row and the MCUs of one row of the image under the compressor's settings; false
// when the strips do not apply (a single component sampled other than 1 x 1).
bool McuGeometry(const jpeg_compress_struct& c, int32_t width, int32_t& mcuRows, int32_t& mcusPerRow) {
  int hMax = 1, vMax = 1;
  for (int i = 0; i < c.num_components; ++i) {
    hMax = std::max(hMax, c.comp_info[i].h_samp_factor);
    vMax = std::max(vMax, c.comp_info[i].v_samp_factor);
  }
  if (c.num_components == 1 && (hMax != 1 || vMax != 1)) return false;
  mcuRows = DCTSIZE * vMax;
  mcusPerRow = (width + DCTSIZE * hMax - 1) / (DCTSIZE * hMax);
  return mcusPerRow > 0;
}

// The restart interval counts MCUs in 16 bits.
constexpr int64_t kMaxRestartMcus = 0xFFFF;

// A marker segment of a stream libjpeg wrote: its marker byte and where it starts (at its 0xFF).
struct Segment {
  uint8_t marker;
  size_t at, end;
};

// The segments of a whole stream from SOI up to and including SOS; false when they do not read.
bool ReadHeader(std::span<const uint8_t> s, std::vector<Segment>& segments) {
  if (s.size() < 4 || s[0] != 0xFF || s[1] != 0xD8) return false;
  size_t i = 2;
  while (i + 4 <= s.size()) {
    if (s[i] != 0xFF) return false;
    const size_t end = i + 2 + ((size_t{s[i + 2]} << 8) | s[i + 3]);
    if (end > s.size()) return false;
    segments.push_back(Segment{s[i + 1], i, end});
    if (s[i + 1] == 0xDA) return true;
    i = end;
  }
  return false;
}

}  // namespace

// One strip: its place in the image, its rows, and the stream its compressor writes.
struct GJpegRowEncoder::Strip {
  int32_t index = 0;
  int32_t width = 0, rows = 0, components = 3;
  GRowFilter* source = nullptr;  // reads the strip's rows on the strip's thread; none: they are given
  int32_t first = 0;             // the strip's first row, counted from the source's next row
  int32_t got = 0;               // rows read
  int16_t lastIndex = 0;         // the last row's index and covered count
  uint8_t lastCovered = 1;
  uint8_t* pixels = nullptr;  // rows of `stride` bytes
  bool inPlace = false;       // rowPointers point at the source's own rows instead
  bool bgr = false;           // and those hold each pixel's blue byte first
  size_t stride = 0;
  std::vector<JSAMPROW> rowPointers;
  std::span<uint8_t> stream;  // the area the compressor writes into
  size_t size = 0;            // bytes of the finished stream
  bool ok = false;
  bool busy = false;  // queued or being compressed
  jpeg_compress_struct cinfo{};
  ErrorManager error{};
};

bool GJpegRowEncoder::ReadStripRows(Strip& strip) {
  // Rows that lie in the source's memory as libjpeg reads them are not copied.
  strip.inPlace = false;
  if (strip.components == 3) {
    for (strip.got = 0; strip.got < strip.rows; ++strip.got) {
      const uint8_t* pixels = nullptr;
      bool swapped = false;
      const std::optional<GRowInfo> row = strip.source->RowInPlace(strip.first + strip.got, pixels, swapped);
      if (!row || row->length < strip.width * 3 || (strip.got > 0 && swapped != strip.bgr)) break;
      strip.bgr = swapped;
      // libjpeg only reads its input rows.
      strip.rowPointers[static_cast<size_t>(strip.got)] = const_cast<JSAMPROW>(pixels);
      strip.lastIndex = row->index;
      strip.lastCovered = row->covered;
    }
    if (strip.got == strip.rows) {
      strip.inPlace = true;
      return true;
    }
  }
  strip.bgr = false;
  for (strip.got = 0; strip.got < strip.rows; ++strip.got) {
    const std::optional<GRowInfo> row =
        strip.source->RowAt(strip.first + strip.got, strip.pixels + strip.stride * static_cast<size_t>(strip.got));
    if (!row || row->length <= 0) return false;
    strip.lastIndex = row->index;
    strip.lastCovered = row->covered;
  }
  return true;
}

bool GJpegRowEncoder::CompressStrip(Strip& strip) {
  strip.ok = false;
  strip.cinfo.err = jpeg_std_error(&strip.error.pub);
  strip.error.pub.error_exit = ErrorExit;
  strip.error.pub.output_message = OutputMessage;
  if (setjmp(strip.error.recovery) != 0) {
    jpeg_destroy_compress(&strip.cinfo);
    return false;
  }
  jpeg_create_compress(&strip.cinfo);
  SetUpCompressor(strip.cinfo, strip.width, strip.rows, strip.components, strip.inPlace && strip.bgr);
  const auto* dest = SetAreaDestination(&strip.cinfo, strip.stream);
  jpeg_start_compress(&strip.cinfo, TRUE);
  if (!strip.inPlace) {
    for (int32_t y = 0; y < strip.rows; ++y) strip.rowPointers[static_cast<size_t>(y)] = strip.pixels + strip.stride * y;
  }
  while (strip.cinfo.next_scanline < strip.cinfo.image_height) {
    const JDIMENSION done = jpeg_write_scanlines(&strip.cinfo, strip.rowPointers.data() + strip.cinfo.next_scanline,
                                                 strip.cinfo.image_height - strip.cinfo.next_scanline);
    if (done == 0) break;
  }
  jpeg_finish_compress(&strip.cinfo);
  strip.size = dest->size;
  const bool fits = !dest->overflow && strip.size < strip.stream.size();
  jpeg_destroy_compress(&strip.cinfo);
  strip.ok = fits;
  return fits;
}

std::span<uint8_t> GJpegOutputArea::Reserve(size_t size) {
  if (size == 0 || size > limit_) return {};
  if (size > capacity_) {
    Release();
    // Whole large pages where the system gives them: the first image of a job writes megabytes of its
    // stream area, and one fault per small page made that image markedly slower than the next ones.
    constexpr size_t kLargePage = size_t{2} << 20;
    const size_t alignment = largePages_ ? kLargePage : alignof(std::max_align_t);
    const size_t rounded = (size + alignment - 1) / alignment * alignment;
    bytes_.reset(static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded)));
    if (!bytes_) return {};
    if (largePages_) ::madvise(bytes_.get(), rounded, MADV_HUGEPAGE);
    capacity_ = size;
  }
  return {bytes_.get(), size};
}

void GJpegOutputArea::Free::operator()(uint8_t* bytes) const { std::free(bytes); }

void GJpegOutputArea::Release() {
  bytes_.reset();
  capacity_ = 0;
}

void GJpegOutputArea::SetLimit(size_t limit) {
  limit_ = limit;
  if (capacity_ > limit_) Release();
}

GJpegRowEncoder::GJpegRowEncoder(uint16_t padMultiple, bool invert) : GRowFilterWithSource(padMultiple, invert) {}

GJpegRowEncoder::~GJpegRowEncoder() {
  if (created_) jpeg_destroy_compress(&cinfo_);
}

void GJpegRowEncoder::SetOutput(std::span<uint8_t> area) {
  output_ = area;
  outputSize_ = 0;
}

bool GJpegRowEncoder::Start() {
  if (source_ == nullptr) return false;
  GShortRect r;
  source_->GetBounds(r);
  const int64_t width = std::max<int64_t>(0, static_cast<int64_t>(r.right) - r.left);
  // libjpeg reads width x components bytes of each row: never less than that.
  const int64_t needed = width * std::max(1, source_->GetBitsPerPixel() / 8);
  rowBufferBytes_ = static_cast<int32_t>(std::max<int64_t>({source_->GetMaxRowBytes(), needed, 1}));
  row_ = std::make_unique<uint8_t[]>(static_cast<size_t>(rowBufferBytes_));
  maxRowBytes_ = source_->GetMaxRowBytes();
  started_ = true;
  return true;
}

void GJpegRowEncoder::ErrorExit(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, message);
  DRV_TRACE("JPEG encoder: %s", message);
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->recovery, 1);
}

void GJpegRowEncoder::SetStrips(GWorkerPool* workers, GJpegOutputArea* area, int64_t stripPixels) {
  workers_ = workers;
  stripArea_ = area;
  stripPixels_ = std::max<int64_t>(stripPixels, 1);
}

// Holds only plain locals: the error exit jumps back here past them.
bool GJpegRowEncoder::Compress(int16_t& lastIndex, uint8_t& lastCovered) {
  GShortRect r;
  source_->GetBounds(r);
  const int32_t width = std::max(0, r.right - r.left);
  const int32_t height = std::max(0, r.bottom - r.top);
  const int components = source_->GetBitsPerPixel() / 8;

  cinfo_.err = jpeg_std_error(&error_.pub);
  error_.pub.error_exit = ErrorExit;
  error_.pub.output_message = OutputMessage;
  if (setjmp(error_.recovery) != 0) {
    if (created_) jpeg_destroy_compress(&cinfo_);
    created_ = false;
    return false;
  }
  jpeg_create_compress(&cinfo_);
  created_ = true;
  SetUpCompressor(cinfo_, width, height, components);
  int32_t mcuRows = 0, mcusPerRow = 0;
  if (width > 0 && McuGeometry(cinfo_, width, mcuRows, mcusPerRow)) {
    const int64_t stripMcuRows =
        std::clamp<int64_t>(stripPixels_ / (int64_t{width} * mcuRows), 1, kMaxRestartMcus / mcusPerRow);
    if (stripMcuRows * mcuRows < height) {
      jpeg_destroy_compress(&cinfo_);
      created_ = false;
      return CompressStrips(width, height, static_cast<int32_t>(stripMcuRows * mcuRows),
                            static_cast<uint16_t>(stripMcuRows * mcusPerRow), lastIndex, lastCovered);
    }
  }
  destination_ = SetAreaDestination(&cinfo_, output_);
  jpeg_start_compress(&cinfo_, TRUE);

  while (linesCompressed_ < height) {
    const std::optional<GRowInfo> row = source_->NextRow(row_.get());
    if (!row || row->length <= 0) break;
    JSAMPROW rows[1] = {row_.get()};
    jpeg_write_scanlines(&cinfo_, rows, 1);
    ++linesCompressed_;
    lastIndex = row->index;
    lastCovered = row->covered;
  }
  // An image that did not reach its height would be an incomplete stream.
  if (linesCompressed_ == 0 || static_cast<int32_t>(lastIndex) + lastCovered < height) {
    DRV_TRACE("JPEG encoder: the rows ended after %d of %d lines", linesCompressed_, height);
    jpeg_destroy_compress(&cinfo_);
    created_ = false;
    return false;
  }
  jpeg_finish_compress(&cinfo_);
  const auto* dest = static_cast<const AreaDestination*>(destination_);
  outputSize_ = static_cast<uint32_t>(dest->size);
  const bool overflow = dest->overflow;
  jpeg_destroy_compress(&cinfo_);
  created_ = false;
  // A stream that reached the end of the area may have been cut there.
  if (overflow || outputSize_ >= output_.size()) {
    DRV_TRACE("JPEG encoder: the stream does not fit the %zu bytes of the output area", output_.size());
    return false;
  }
  return true;
}

// A source that reads its rows out of order (an application's bitmap read in place) gives each strip its
// rows on the strip's own thread; any other source's rows go to the strips in order, from this thread. As
// many strips as the pool has threads (and one more) are in flight, and each finished strip's segment
// joins the stream in order before its memory takes the next strip.
bool GJpegRowEncoder::CompressStrips(int32_t width, int32_t height, int32_t stripRows, uint16_t restartMcus,
                                     int16_t& lastIndex, uint8_t& lastCovered) {
  const int components = source_->GetBitsPerPixel() / 8;
  const int32_t strips = (height + stripRows - 1) / stripRows;
  const unsigned threads = workers_ != nullptr ? workers_->GetThreadCount() : 0;
  const auto count = static_cast<int32_t>(std::min<int64_t>(strips, int64_t{threads} + 1));
  // A strip's stream is given twice its rows' bytes: a stream larger than that would not fit the image's
  // output area anyway unless the other strips compressed far better.
  const auto stride = static_cast<size_t>(rowBufferBytes_);
  const size_t rowsBytes = stride * static_cast<size_t>(stripRows);
  const size_t streamBytes = size_t{2} * static_cast<size_t>(stripRows) * static_cast<size_t>(width) *
                                 static_cast<size_t>(components) + 65536;
  const size_t slotBytes = rowsBytes + streamBytes;
  std::unique_ptr<uint8_t[]> own;
  std::span<uint8_t> memory;
  if (stripArea_ != nullptr) {
    memory = stripArea_->Reserve(slotBytes * static_cast<size_t>(count));
  } else {
    own.reset(new (std::nothrow) uint8_t[slotBytes * static_cast<size_t>(count)]);
    if (own) memory = std::span<uint8_t>(own.get(), slotBytes * static_cast<size_t>(count));
  }
  if (memory.empty()) {
    DRV_TRACE("JPEG encoder: no memory for %d strips of %d lines", count, stripRows);
    return false;
  }
  GRowFilter* const rowsAt = source_->ReadsRowsAt() ? source_ : nullptr;
  std::vector<Strip> slots(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    Strip& slot = slots[static_cast<size_t>(i)];
    slot.pixels = memory.data() + slotBytes * static_cast<size_t>(i);
    slot.stride = stride;
    slot.width = width;
    slot.components = components;
    slot.stream = std::span<uint8_t>(slot.pixels + rowsBytes, streamBytes);
    slot.rowPointers.resize(static_cast<size_t>(stripRows));
    slot.source = rowsAt;
  }

  size_t written = 0;
  auto put = [&](const uint8_t* bytes, size_t n) {
    if (n > output_.size() - written) return false;
    std::memcpy(output_.data() + written, bytes, n);
    written += n;
    return true;
  };
  // The strip's entropy-coded segment joins the stream: after the first strip's headers (its frame of the
  // whole image's height, the restart interval before its scan), and followed by the next restart marker,
  // or by the end of the image after the last strip.
  auto join = [&](const Strip& strip) {
    const std::span<const uint8_t> s(strip.stream.data(), strip.size);
    std::vector<Segment> segments;
    if (!strip.ok || !ReadHeader(s, segments)) return false;
    const size_t scan = segments.back().end;
    if (s.size() < scan + 2 || s[s.size() - 2] != 0xFF || s[s.size() - 1] != 0xD9) return false;
    if (strip.index == 0) {
      if (!put(s.data(), 2)) return false;
      for (const Segment& g : segments) {
        if (g.marker == 0xDA) {
          const uint8_t dri[6] = {0xFF, 0xDD, 0x00, 0x04, static_cast<uint8_t>(restartMcus >> 8),
                                  static_cast<uint8_t>(restartMcus & 0xFF)};
          if (!put(dri, sizeof dri)) return false;
        }
        const size_t at = written;
        if (!put(s.data() + g.at, g.end - g.at)) return false;
        if (g.marker == 0xC0 && g.end - g.at >= 9) {
          output_[at + 5] = static_cast<uint8_t>(height >> 8);
          output_[at + 6] = static_cast<uint8_t>(height & 0xFF);
        }
      }
    }
    if (!put(s.data() + scan, s.size() - 2 - scan)) return false;
    const uint8_t marker[2] = {0xFF, static_cast<uint8_t>(strip.index + 1 < strips ? 0xD0 + strip.index % 8 : 0xD9)};
    return put(marker, 2);
  };

  winplat::RankedMutex mutex{winplat::LockId::kPhotoStrips};
  std::condition_variable_any finished;
  auto wait = [&](const Strip& strip) {
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return !strip.busy; });
  };
  bool ok = true;
  bool rowsEnded = false;
  // The strip's rows count once it is done; rows that ended early end the image.
  auto count_rows = [&](const Strip& strip) {
    linesCompressed_ += strip.got;
    if (strip.got > 0) {
      lastIndex = strip.lastIndex;
      lastCovered = strip.lastCovered;
    }
    if (strip.got < strip.rows) {
      DRV_TRACE("JPEG encoder: the rows ended after %d of %d lines", linesCompressed_, height);
      rowsEnded = true;
      return false;
    }
    return true;
  };
  auto collect = [&](const Strip& strip) {
    wait(strip);
    return (rowsAt == nullptr || count_rows(strip)) && join(strip);
  };
  int32_t produced = 0, joined = 0;
  for (int32_t k = 0; k < strips && ok; ++k) {
    Strip& slot = slots[static_cast<size_t>(k % count)];
    if (k >= count) {
      ok = collect(slot);
      ++joined;
      if (!ok) break;
    }
    slot.index = k;
    slot.rows = std::min(stripRows, height - k * stripRows);
    slot.first = k * stripRows;
    if (rowsAt == nullptr) {
      slot.inPlace = false;
      slot.got = 0;
      for (; slot.got < slot.rows; ++slot.got) {
        const std::optional<GRowInfo> row = source_->NextRow(slot.pixels + stride * static_cast<size_t>(slot.got));
        if (!row || row->length <= 0) break;
        slot.lastIndex = row->index;
        slot.lastCovered = row->covered;
      }
      if (!count_rows(slot)) {
        ok = false;
        break;
      }
    }
    {
      std::lock_guard lock(mutex);
      slot.busy = true;
    }
    std::function<void()> job = [&slot, &mutex, &finished] {
      if (slot.source == nullptr || ReadStripRows(slot)) {
        CompressStrip(slot);
      } else {
        slot.ok = false;
      }
      // Notified under the lock: once this thread sees the last strip done it may leave, and the mutex and
      // the condition variable with it, so no worker may touch them after letting go of the lock.
      std::lock_guard lock(mutex);
      slot.busy = false;
      finished.notify_all();
    };
    if (workers_ == nullptr || !workers_->Post(job)) job();
    ++produced;
  }
  // Every strip in flight ends before its memory goes, whether the image succeeded or not.
  for (; joined < produced; ++joined) {
    const Strip& slot = slots[static_cast<size_t>(joined % count)];
    if (ok) {
      ok = collect(slot);
    } else {
      wait(slot);
    }
  }
  outputSize_ = static_cast<uint32_t>(written);
  if (!ok || written >= output_.size()) {
    if (!rowsEnded) {
      DRV_TRACE("JPEG encoder: the stream does not fit the %zu bytes of the output area", output_.size());
    }
    return false;
  }
  return true;
}

std::optional<GRowInfo> GJpegRowEncoder::NextRow(uint8_t*) {
  if (source_ == nullptr || !row_ || compressing_ || finished_) return std::nullopt;
  compressing_ = true;
  int16_t lastIndex = 0;
  uint8_t lastCovered = 1;
  const bool ok = Compress(lastIndex, lastCovered);
  finished_ = true;
  if (!ok) {
    failed_ = true;
    return std::nullopt;
  }
  return GRowInfo{0, static_cast<int32_t>(outputSize_), 1, static_cast<uint8_t>(std::min(linesCompressed_, 255))};
}
