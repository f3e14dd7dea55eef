/*
 * Turns the base stream's state into the order of calls the spooler sees. Open leaves the stream
 * in a page, and a write in the open state begins a page by itself, so a caller need not call
 * BeginPage first. Without a printer handle no bytes are sent.
 */
#include "spoolstr.h"

#include <utility>

#include "winplat/spooler.h"

GSpoolerStream::GSpoolerStream(HANDLE printer, std::u16string name)
    : GOutputStream(std::move(name)), printer_(printer) {}

GSpoolerStream::~GSpoolerStream() = default;

int16_t GSpoolerStream::Open(std::u16string_view document_name) {
  const int16_t result = GOutputStream::Open(document_name);
  if (result == kOk) SetState(kInPage);
  return result;
}

int16_t GSpoolerStream::BeginPage() {
  if (printer_ == nullptr) {
    if (GetState() == kInPage) SetState(kOpen);
    return kWrongState;
  }
  if (GetState() == kInPage) return kOk;
  return GOutputStream::BeginPage();
}

int16_t GSpoolerStream::WriteBytes(const void* data, uint32_t length, uint32_t& written) {
  written = 0;
  if (printer_ == nullptr) return kWrongState;
  if (GetState() == kOpen) {
    if (const int16_t result = BeginPage(); result != kOk) return result;
  }
  // A closed or aborted stream writes nothing and says so.
  if (GetState() != kInPage) return kWrongState;
  DWORD done = 0;
  const BOOL ok = WritePrinter(printer_, const_cast<void*>(data), length, &done);
  // Set before the result is judged, so a write taken in part still reports its count: 60 of 100
  // bytes gives written 60 and kWriteFailed.
  written = done;
  if (!ok && GetLastError() == ERROR_DISK_FULL) return kDiskFull;
  return ok && done == length ? kOk : kWriteFailed;
}

int16_t GSpoolerStream::EndPage() {
  if (printer_ == nullptr) return kWrongState;
  if (GetState() != kInPage) return kOk;
  // A refusal by the base class returns before the spooler is told of a page end.
  if (const int16_t result = GOutputStream::EndPage(); result != kOk) return result;
  return EndPagePrinter(printer_) ? kOk : kPageEndFailed;
}

int GSpoolerStream::IsUsable() const {
  const int32_t state = GetState();
  return state == kClosed || state == kOpen || state == kInPage ? 1 : 0;
}
