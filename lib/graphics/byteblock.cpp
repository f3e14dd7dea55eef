/*
 * Moves or copies a run of bytes depending on the ownership flag, which also decides whether the
 * destructor frees them.
 */
#include "graphics/byteblock.h"

#include <cstring>
#include <new>

GByteBlock::~GByteBlock() {
  if (owns_) delete[] data_;
}

std::unique_ptr<uint8_t[]> GByteBlock::Detach() {
  if (size_ == 0) return nullptr;
  if (owns_) {
    owns_ = false;
    // data_ still points at these bytes, so the block can read them only while the caller's array
    // lives.
    return std::unique_ptr<uint8_t[]>(data_);
  }
  if (data_ == nullptr) return nullptr;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size_]);
  if (copy) std::memcpy(copy.get(), data_, size_);
  return copy;
}

std::unique_ptr<GByteBlock> GByteBlock::Clone() {
  // Detach answers none for size 0 as well, so the empty case is settled before none can mean
  // failure.
  if (size_ == 0) return std::make_unique<GByteBlock>(nullptr, 0, true);
  std::unique_ptr<uint8_t[]> bytes = Detach();
  if (!bytes) return nullptr;
  return std::make_unique<GByteBlock>(bytes.release(), size_, true);
}

int GByteBlock::MakeOwned() {
  if (size_ == 0 || owns_) return 1;
  if (data_ == nullptr) return 0;
  uint8_t* copy = new (std::nothrow) uint8_t[size_];
  if (copy == nullptr) return 0;
  std::memcpy(copy, data_, size_);
  data_ = copy;
  owns_ = true;
  return 1;
}
