#include "pclxl/jpegenc.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kDestinationBufferBytes = 4096;

using WriteFn = void (*)(void* client, const uint8_t* bytes, size_t count);

// libjpeg destination that collects the stream in a 4096-byte buffer from libjpeg's image pool and
// hands each full buffer, and the rest at the end, to a write callback.
struct CallbackDestination {
  jpeg_destination_mgr pub;
  void* client;
  WriteFn write;
  JOCTET* buffer;
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<CallbackDestination*>(cinfo->dest);
  dest->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kDestinationBufferBytes));
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kDestinationBufferBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<CallbackDestination*>(cinfo->dest);
  dest->write(dest->client, dest->buffer, kDestinationBufferBytes);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kDestinationBufferBytes;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<CallbackDestination*>(cinfo->dest);
  const size_t count = kDestinationBufferBytes - dest->pub.free_in_buffer;
  if (count > 0) dest->write(dest->client, dest->buffer, count);
}

void SetCallbackDestination(j_compress_ptr cinfo, void* client, WriteFn write) {
  if (cinfo->dest == nullptr) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(CallbackDestination)));
  }
  auto* dest = reinterpret_cast<CallbackDestination*>(cinfo->dest);
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  dest->client = client;
  dest->write = write;
  dest->buffer = nullptr;
}

// Library messages are not printed.
void OutputMessage(j_common_ptr) {}

}  // namespace

GJpegRowEncoder::GJpegRowEncoder(uint16_t padMultiple, bool invert) : GRowFilterWithSource(padMultiple, invert) {}

GJpegRowEncoder::~GJpegRowEncoder() {
  if (created_) jpeg_destroy_compress(&cinfo_);
}

void GJpegRowEncoder::SetOutput(std::span<uint8_t> area) {
  output_ = area;
  outputSize_ = 0;
  overflow_ = false;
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
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->recovery, 1);
}

void GJpegRowEncoder::WriteCallback(void* client, const uint8_t* bytes, size_t count) {
  static_cast<GJpegRowEncoder*>(client)->Append(bytes, count);
}

void GJpegRowEncoder::Append(const uint8_t* bytes, size_t count) {
  const size_t room = output_.size() - outputSize_;
  const size_t n = std::min(room, count);
  if (n > 0) std::memcpy(output_.data() + outputSize_, bytes, n);
  outputSize_ += static_cast<uint32_t>(n);
  if (n < count) overflow_ = true;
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
  SetCallbackDestination(&cinfo_, this, WriteCallback);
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
    jpeg_destroy_compress(&cinfo_);
    created_ = false;
    return false;
  }
  jpeg_finish_compress(&cinfo_);
  jpeg_destroy_compress(&cinfo_);
  created_ = false;
  // A stream that reached the end of the area may have been cut there.
  return !overflow_ && outputSize_ < output_.size();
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
