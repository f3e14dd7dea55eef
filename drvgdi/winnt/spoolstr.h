#pragma once
// GSpoolerStream: the job's output channel to the print spooler. Every write is one WritePrinter with the
// bytes given, every page end one EndPagePrinter. An opened stream is at once in a page. The printer
// handle belongs to the device and is never closed by the stream.
#include <cstdint>
#include <string>

#include "graphics/outstrm.h"
#include "winplat/types.h"

class GSpoolerStream final : public GOutputStream {
 public:
  // Result of a write that the spooler refused or took only in part.
  static constexpr int16_t kWriteFailed = 5;
  // Result of a write that the spooler refused because its disk is full.
  static constexpr int16_t kDiskFull = 2;
  // Result of a page end that the spooler refused.
  static constexpr int16_t kPageEndFailed = 1;

  // The name is the port name.
  GSpoolerStream(HANDLE printer, std::u16string name);
  ~GSpoolerStream() override;

  // Opens, and goes straight into a page.
  int16_t Open(std::u16string_view document_name) override;
  // In a page already: 0. Without a printer handle: 1, and a page in progress falls back to open.
  int16_t BeginPage() override;
  // One WritePrinter; 5 when it fails or takes fewer bytes than given, 2 when it fails for a full disk. Without a handle, or when the
  // stream is closed or aborted: 1, and nothing is written.
  int16_t WriteBytes(const void* data, uint32_t length, uint32_t& written) override;
  // In a page: ends it and calls EndPagePrinter (1 when that fails); otherwise 0 (1 without a handle).
  int16_t EndPage() override;
  // Closed, open or in a page (not aborted).
  int IsUsable() const override;

  HANDLE GetPrinterHandle() const { return printer_; }

 private:
  HANDLE printer_;
};
