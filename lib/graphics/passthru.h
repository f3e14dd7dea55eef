#pragma once
// Commands that carry data the page is not drawn from: raw bytes to be written into the job as they are
// by one kind of output back-end, and the request for a prepared header.
#include <cstdint>
#include <memory>

#include "graphics/command.h"

class GPassThroughCommand : public GCommand {
  DRV_PERSISTENT_CLASS(GPassThroughCommand, GCommand, classid::kPassThroughCommand)

 public:
  // The most bytes one command carries: its length is 16 bits.
  static constexpr uint32_t kMaxLength = 0xFFFF;

  GPassThroughCommand() = default;
  // Refers to the caller's bytes without copying them; none (a null buffer) means a length of 0.
  GPassThroughCommand(const uint8_t* bytes, uint16_t length, int16_t target_class, const int32_t& id);
  // A command copy with the same length and target class. The copy holds its own bytes when the source
  // does (a borrowed copy would dangle once the source is gone), else it borrows the same buffer.
  GPassThroughCommand(const GPassThroughCommand& other);
  GPassThroughCommand& operator=(const GPassThroughCommand& other);
  ~GPassThroughCommand() override = default;

  uint32_t StoreSize() const override { return GCommand::StoreSize() + 8 + length_; }
  void Store(GValueOutStream& s) const override;
  // A stored length larger than the input left fails the restore.
  void Restore(GValueInStream& s) override;
  // Same class, equal command parts, length, target class and owner flag, and the same buffer or equal
  // bytes.
  bool Equals(const GObject* other) const override;
  void MakeSelfContained() override { CopyData(); }
  int16_t PlayOn(MPeripheralHooks& node) override { return node.OnPassThrough(this); }

  const uint8_t* GetData() const { return data_; }
  uint16_t GetLength() const { return length_; }
  int16_t GetTargetClass() const { return target_; }
  int32_t OwnsData() const { return owned_ ? 1 : 0; }
  // Takes a copy of borrowed bytes (1); 1 at once when the bytes are already owned; 0, the command
  // unchanged, when the copy cannot be allocated.
  int CopyData();

 private:
  // Takes a copy of the bytes referred to; an allocation failure throws.
  void OwnCopy();
  void Own(std::unique_ptr<uint8_t[]> bytes) {
    owned_ = std::move(bytes);
    data_ = owned_.get();
  }

  const uint8_t* data_ = nullptr;
  uint16_t length_ = 0;
  int16_t target_ = 0;
  std::unique_ptr<uint8_t[]> owned_;
};

class GDownloadHeaderCommand : public GCommand {
  DRV_PERSISTENT_CLASS(GDownloadHeaderCommand, GCommand, classid::kDownloadHeaderCommand)

 public:
  GDownloadHeaderCommand() = default;
  GDownloadHeaderCommand(int16_t code, const int32_t& id) : GCommand(id), code_(code) {}
  GDownloadHeaderCommand(const GDownloadHeaderCommand& other) = default;

  uint32_t StoreSize() const override { return GCommand::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, equal codes and equal command parts.
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks& node) override { return node.OnDownloadHeader(this); }

  int32_t GetCode() const { return code_; }

 private:
  int32_t code_ = 0;
};
