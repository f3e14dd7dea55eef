/*
 * Tracks a stream through closed, open, in page and aborted. Write starts a page on demand and
 * hands the bytes to the derived class's WriteBytes, while Close and Abort unwind through EndPage.
 * These steps are virtual, so an override may return a code of its own.
 */
#include "graphics/outstrm.h"

#include <utility>

GOutputStream::GOutputStream(std::u16string name) : name_(std::move(name)) {}

GOutputStream::~GOutputStream() {
  // Only the base's own transitions: the concrete part of the stream is already gone.
  if (state_ == kInPage) state_ = kOpen;
  // Runs after the page test, so a stream in a page passes through open to closed.
  if (state_ == kOpen) state_ = kClosed;
}

int16_t GOutputStream::Open(std::u16string_view) {
  if (state_ != kClosed) return kWrongState;
  state_ = kOpen;
  return kOk;
}

int16_t GOutputStream::BeginPage() {
  if (state_ == kOpen) state_ = kInPage;
  return state_ == kInPage ? kOk : kWrongState;
}

int GOutputStream::IsClosed() const { return state_ == kOpen || state_ == kInPage ? 0 : 1; }

int16_t GOutputStream::Write(std::string_view bytes, uint32_t& written) {
  // Zeroed first, so a refused write reports no bytes.
  written = 0;
  if (state_ == kOpen) {
    if (const int16_t r = BeginPage(); r != kOk) return r;
  }
  if (state_ != kInPage) return kWrongState;
  return WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), written);
}

int16_t GOutputStream::EndPage() {
  if (state_ == kInPage) state_ = kOpen;
  return state_ == kOpen ? kOk : kWrongState;
}

int16_t GOutputStream::Close() {
  int16_t result = kOk;
  if (state_ == kInPage) result = EndPage();
  // Also catches an EndPage override that did not leave the stream open.
  if (state_ != kOpen) return kWrongState;
  state_ = kClosed;
  return result;
}

int16_t GOutputStream::Abort() {
  int16_t result = kOk;
  if (state_ == kInPage) result = EndPage();
  if (state_ == kOpen) result = Close();
  // Set last, since Close needs the open state and leaves the stream closed.
  state_ = kAborted;
  return result;
}
