/*
 * Manages the bytes of a pass-through command, borrowed or owned, and stores, restores and
 * compares it and the download-header command. Readers go through data_ in both cases; owned_ is
 * set only when the command holds the bytes itself, and then data_ points into it. Copying,
 * CopyData and Restore all switch to owned bytes through Own, which keeps the two in step.
 */
#include "graphics/passthru.h"

#include <cstring>
#include <new>

#include "core/vstream.h"

GPassThroughCommand::GPassThroughCommand(const uint8_t* bytes, uint16_t length, int16_t target_class,
                                         const int32_t& id)
    : GCommand(id), data_(bytes), length_(bytes != nullptr ? length : 0), target_(target_class) {}

GPassThroughCommand::GPassThroughCommand(const GPassThroughCommand& other)
    : GCommand(other), data_(other.data_), length_(other.length_), target_(other.target_) {
  // data_ still points at the source's bytes here; OwnCopy reads through it before redirecting it
  // to the new buffer.
  if (other.owned_) OwnCopy();
}

GPassThroughCommand& GPassThroughCommand::operator=(const GPassThroughCommand& other) {
  if (this == &other) return *this;
  GCommand::operator=(other);
  owned_.reset();
  data_ = other.data_;
  length_ = other.length_;
  target_ = other.target_;
  if (other.owned_) OwnCopy();
  return *this;
}

void GPassThroughCommand::OwnCopy() {
  auto copy = std::make_unique<uint8_t[]>(length_ == 0 ? 1 : length_);
  // With length 0, data_ may be null, which must not be passed to memcpy.
  if (length_ != 0) std::memcpy(copy.get(), data_, length_);
  Own(std::move(copy));
}

int GPassThroughCommand::CopyData() {
  if (owned_) return 1;
  // The nothrow form lets a failed allocation answer 0, where OwnCopy would throw; nothing has
  // been changed by then.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length_ == 0 ? 1 : length_]);
  if (!copy) return 0;
  if (length_ != 0) std::memcpy(copy.get(), data_, length_);
  Own(std::move(copy));
  return 1;
}

void GPassThroughCommand::Store(GValueOutStream& s) const {
  GCommand::Store(s);
  s.PutULong(1);
  s.PutUShort(length_);
  s.PutShort(target_);
  for (uint16_t i = 0; i < length_; ++i) s.PutUChar(data_[i]);
}

void GPassThroughCommand::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  // The old bytes go before the new fields are read, so a failure from here on leaves a command
  // with length 0 and no data.
  owned_.reset();
  data_ = nullptr;
  length_ = 0;
  uint16_t length = 0;
  int16_t target = 0;
  if (!s.GetUShort(length) || !s.GetShort(target)) return;
  target_ = target;
  // An empty command comes back with a null buffer and does not own its data.
  if (length == 0) return;
  if (!s.CheckCount(length, 1)) return;
  auto bytes = std::make_unique<uint8_t[]>(length);
  for (uint16_t i = 0; i < length; ++i) {
    if (!s.GetUChar(bytes[i])) return;
  }
  // Set only once all bytes are in; an early return above frees the partial buffer and keeps
  // length 0.
  length_ = length;
  Own(std::move(bytes));
}

bool GPassThroughCommand::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GPassThroughCommand*>(other);
  if (o == nullptr || other->TypeId() != TypeId() || !GCommand::Equals(other)) return false;
  if (length_ != o->length_ || target_ != o->target_ || OwnsData() != o->OwnsData()) return false;
  if (data_ == o->data_) return true;
  // A null buffer differs from a non-null one even when both lengths are 0.
  return data_ != nullptr && o->data_ != nullptr && (length_ == 0 || std::memcmp(data_, o->data_, length_) == 0);
}

void GDownloadHeaderCommand::Store(GValueOutStream& s) const {
  GCommand::Store(s);
  s.PutULong(1);
  s.PutInt(code_);
}

void GDownloadHeaderCommand::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  int32_t code = 0;
  // A failed read keeps the code held before.
  if (s.GetInt(code)) code_ = code;
}

bool GDownloadHeaderCommand::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GDownloadHeaderCommand*>(other);
  return o != nullptr && other->TypeId() == TypeId() && code_ == o->code_ && GCommand::Equals(other);
}
