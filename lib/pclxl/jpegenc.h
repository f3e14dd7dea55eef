#pragma once
// JPEG row encoder: compresses a whole image of 24-bit rows through libjpeg on the first NextRow call and
// reports the compressed stream, which libjpeg writes straight into an output area of the caller's, as
// one row: the image's one block of data.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include <jpeglib.h>

#include "pclxl/jpegarea.h"
#include "pclxl/rowfilter.h"

class GJpegRowEncoder : public GRowFilterWithSource {
 public:
  explicit GJpegRowEncoder(uint16_t padMultiple = 1, bool invert = false);
  ~GJpegRowEncoder() override;

  // The area that receives the compressed stream; the byte count restarts at 0.
  void SetOutput(std::span<uint8_t> area);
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
  // Runs the whole compression; false when libjpeg failed or the output did not fit.
  bool Compress(int16_t& lastIndex, uint8_t& lastCovered);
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
};
