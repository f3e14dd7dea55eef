#include "pclxl/jpegenc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/trace.h"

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

}  // namespace

std::span<uint8_t> GJpegOutputArea::Reserve(size_t size) {
  if (size == 0 || size > limit_) return {};
  if (size > capacity_) {
    Release();
    bytes_.reset(new (std::nothrow) uint8_t[size]);
    if (!bytes_) return {};
    capacity_ = size;
  }
  return {bytes_.get(), size};
}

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
  cinfo_.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo_);
  cinfo_.image_width = static_cast<JDIMENSION>(width);
  cinfo_.image_height = static_cast<JDIMENSION>(height);
  cinfo_.input_components = components;
  cinfo_.data_precision = 8;
  jpeg_default_colorspace(&cinfo_);
  jpeg_set_quality(&cinfo_, 95, TRUE);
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
