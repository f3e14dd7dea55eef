#pragma once
// JPEG row encoder: compresses a whole image of 24-bit rows through libjpeg on the first NextRow call and
// reports the compressed stream, which goes straight into an output area of the caller's, as one row: the
// image's one block of data.
//
// An image taller than one strip (horizontal bands of whole MCU rows, about kStripPixels pixels each, cut
// by the image's size alone) is one baseline stream with a restart interval of one strip: each strip is
// compressed by a compressor of its own, on the worker pool when there is one, with the same settings and
// tables, and their entropy-coded segments are joined in order with the restart markers between them. A
// restart resets only the DC prediction, so the stream decodes to the same pixels as one compressor's
// stream without restarts, and its bytes are those of one compressor with that restart interval, whatever
// the number of threads. An image of one strip is compressed as one stream without restarts. When the
// source reads its rows out of order (GRowFilter::ReadsRowsAt: an application's bitmap read in place), each
// strip's thread also fetches and converts the strip's rows; otherwise this thread pulls them in order.
// Rows that lie in the source's memory as libjpeg reads them (GRowFilter::RowInPlace: 24-bit colour, red or
// blue byte first) are not copied: the strip's compressor reads them where they are.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include <jpeglib.h>

#include "pclxl/jpegarea.h"
#include "pclxl/rowfilter.h"

class GWorkerPool;

class GJpegRowEncoder : public GRowFilterWithSource {
 public:
  // The pixels a strip holds at most (whole MCU rows; at least one MCU row).
  static constexpr int64_t kStripPixels = int64_t{1} << 19;

  explicit GJpegRowEncoder(uint16_t padMultiple = 1, bool invert = false);
  ~GJpegRowEncoder() override;

  // The area that receives the compressed stream; the byte count restarts at 0.
  void SetOutput(std::span<uint8_t> area);
  // The strips: the threads that compress them (borrowed; none: this thread compresses them one after the
  // other), the area that holds their rows and streams while they are compressed (borrowed, kept by the
  // caller from image to image; none: memory of the encoder's own) and the pixels of a strip.
  void SetStrips(GWorkerPool* workers, GJpegOutputArea* area, int64_t stripPixels = kStripPixels);
  // Bytes written into the output area.
  uint32_t GetOutputSize() const { return outputSize_; }
  // True when the image could not be compressed: libjpeg reported an error, or the stream did not fit
  // the output area (a stream that fills it counts as not fitting). The row then has length 0 and the
  // caller sends the image another way.
  bool Failed() const { return failed_; }
  // Lines compressed. The row's covered count is 8 bits and stops at 255 for taller images; this is the
  // whole count.
  int32_t GetLinesCompressed() const { return linesCompressed_; }

  bool Start() override;
  std::optional<GRowInfo> NextRow(uint8_t* buffer) override;
  const GPaletteTable* GetPalette() override { return nullptr; }

 private:
  struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
  };
  struct Strip;
  // Runs the whole compression; false when libjpeg failed or the output did not fit.
  bool Compress(int16_t& lastIndex, uint8_t& lastCovered);
  // The compression of an image of several strips.
  bool CompressStrips(int32_t width, int32_t height, int32_t stripRows, uint16_t restartMcus, int16_t& lastIndex,
                      uint8_t& lastCovered);
  // Reads one strip's rows from its source; false when they ended early.
  static bool ReadStripRows(Strip& strip);
  // Compresses one strip's rows into its stream; false when libjpeg failed or the stream did not fit.
  static bool CompressStrip(Strip& strip);
  // Returns to the recovery point instead of ending the process.
  [[noreturn]] static void ErrorExit(j_common_ptr cinfo);

  bool compressing_ = false;
  bool finished_ = false;
  bool failed_ = false;
  bool created_ = false;
  jpeg_compress_struct cinfo_{};
  ErrorManager error_{};
  std::unique_ptr<uint8_t[]> row_;
  int32_t rowBufferBytes_ = 0;
  int32_t linesCompressed_ = 0;
  std::span<uint8_t> output_;
  uint32_t outputSize_ = 0;
  void* destination_ = nullptr;  // libjpeg's destination manager, in its permanent pool
  GWorkerPool* workers_ = nullptr;
  GJpegOutputArea* stripArea_ = nullptr;
  int64_t stripPixels_ = kStripPixels;
};
