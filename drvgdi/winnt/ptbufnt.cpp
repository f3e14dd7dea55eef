// The pass-through buffer of the graphics library: pieces of pass-through data joined into commands.
#include "ptbufnt.h"

#include <algorithm>
#include <cstring>

#include "core/classids.h"
#include "graphics/command.h"
#include "graphics/passthru.h"

GPassThroughBufferNT::GPassThroughBufferNT(GJobController& sink)
    : sink_(sink), buffer_(std::make_unique<uint8_t[]>(kCapacity)) {}

void GPassThroughBufferNT::OnAttach(GJobCommandHook&, int) {}

int16_t GPassThroughBufferNT::Verdict(GCommand*) {
  if (sending_) return 0;
  return Flush();
}

bool GPassThroughBufferNT::Accepts(int classId) const { return classId == classid::kPassThroughCommand; }

void GPassThroughBufferNT::OnRelease(int) { Flush(); }

int16_t GPassThroughBufferNT::Write(const uint8_t* data, uint32_t length, int16_t targetClass, int32_t epsFlag) {
  if (data == nullptr || length == 0) return 0;
  // One command carries one tag, so held bytes with another tag must leave before this piece can
  // be held.
  if (count_ != 0 && (targetClass != targetClass_ || epsFlag != epsFlag_)) {
    if (const int16_t error = Flush(); error != 0) return error;
  }
  if (count_ == 0) {
    targetClass_ = targetClass;
    epsFlag_ = epsFlag;
  }
  if (length >= kDirectLength) {
    // Held bytes came earlier, so they go first to keep the order.
    if (const int16_t error = Flush(); error != 0) return error;
    return Send(data, length, targetClass, epsFlag);
  }
  // With 11000 bytes held, a piece of 300 would exceed 11264, so the buffer is emptied first.
  // Pieces reaching this point are shorter than kDirectLength, so they then fit.
  if (count_ + length > kCapacity) {
    if (const int16_t error = Flush(); error != 0) return error;
  }
  std::memcpy(buffer_.get() + count_, data, length);
  count_ += length;
  return 0;
}

int16_t GPassThroughBufferNT::Flush() {
  if (count_ == 0) return 0;
  const uint32_t count = count_;
  // Cleared before sending, so a Flush entered during the submission finds nothing to send twice;
  // bytes whose submission fails are not kept for another try.
  count_ = 0;
  return Send(buffer_.get(), count, targetClass_, epsFlag_);
}

int16_t GPassThroughBufferNT::Send(const uint8_t* data, uint32_t length, int16_t targetClass, int32_t epsFlag) {
  sending_ = true;
  int16_t error = 0;
  // The length passed on is 16 bits wide, hence the pieces: 150000 bytes go as 65535, 65535 and
  // 18930. The first error ends the loop.
  for (uint32_t done = 0; done < length && error == 0;) {
    const auto piece = static_cast<uint16_t>(std::min(length - done, GPassThroughCommand::kMaxLength));
    error = sink_.SendPassThrough(data + done, piece, targetClass, epsFlag != 0 ? 1 : 0, 0, 1);
    done += piece;
  }
  sending_ = false;
  return error;
}
