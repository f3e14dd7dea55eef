#pragma once
// The on-disk command composite: a command whose commands live in a record file instead of memory. The
// page filters hold each held page in one; a node that plays the page takes it apart through its
// iterator, which reads the commands back one by one (Current() answers none: the commands come through
// CurrentCounted(), each a new object read from the file).
//
// The composite's own state (the held page's companion font file, 407, and the issuing device's cookie,
// 408) is held in memory as any command's; SetStateRef and GetStateRef instead keep a state in the file,
// under the attribute id 406. Playing the composite does nothing, unless its file has failed.
#include <cstdint>
#include <memory>
#include <string>

#include "core/recstore.h"
#include "graphics/command.h"

class GCommandCompositeOnDisk : public GCommand {
  DRV_PERSISTENT_CLASS(GCommandCompositeOnDisk, GCommand, classid::kCommandCompositeOnDisk)

 public:
  static constexpr uint32_t kVersion = 1;

  // A detached handle with no name (the class factory's object, before a restore).
  GCommandCompositeOnDisk() = default;
  // A handle on the file, attached at once; deleteFile 1 deletes the file with the last handle. The wide
  // name is a Windows path of the platform and is opened by its native path.
  GCommandCompositeOnDisk(const std::u16string& fileName, int deleteFile, const int32_t& id);
  GCommandCompositeOnDisk(const std::u16string& fileName, GObject* state, int deleteFile, const int32_t& id);
  // The command copy and a handle sharing the open file.
  GCommandCompositeOnDisk(const GCommandCompositeOnDisk& other) : GCommand(other), handle_(other.handle_) {}

  // Persisted: the command part, the version, the handle as a nested object. A restored composite is
  // attached to the record file it names when that is an existing record file; it never creates one.
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, equal command parts and equal handles.
  bool Equals(const GObject* other) const override;
  GObject* DeepCopy() const override { return Copy(); }

  // Commands only (anything else is left alone); the object stays the caller's.
  void AddChildOnDisk(GObject* child) override;
  void PrependChildOnDisk(GObject*) override {}
  GCountedPtr RemoveChildOnDisk(GObject* child) override { return handle_.RemoveChildOnDisk(child); }
  GCountedPtr RemoveByIdOnDisk(const int32_t& id) override { return handle_.RemoveByIdOnDisk(id); }
  GCountedPtr RemoveByClassIdOnDisk(const ClassId& id) override { return handle_.RemoveByClassIdOnDisk(id); }
  int ReplaceByIdOnDisk(const int32_t& id, const GObject* r) override { return handle_.ReplaceByIdOnDisk(id, r); }
  int ReplaceByClassIdOnDisk(const ClassId& id, const GObject* r) override {
    return handle_.ReplaceByClassIdOnDisk(id, r);
  }
  GCountedPtr FindCountedById(const int32_t& id) override { return handle_.FindCountedById(id); }
  GCountedPtr FindCountedByClassId(const ClassId& id) override { return handle_.FindCountedByClassId(id); }
  GCountedPtr FindCountedEqual(const GObject* other) override { return handle_.FindCountedEqual(other); }
  GObject* AsComposite() override { return &handle_; }
  uint32_t GetCount() const override { return handle_.GetCount(); }
  uint32_t GetTotalCount() const override { return handle_.GetTotalCount(); }
  // A GDiskCommandIterator: reloads the page's fonts first (see there).
  std::unique_ptr<GIterator> CreateIterator() override;

  // Keeps the state in the file (attribute id 406), replacing one kept before.
  void SetStateRef(const GCountedPtr& state) override;
  // Takes the kept state out of the file; a second call finds none.
  GCountedPtr GetStateRef() const override;
  // A node takes the composite apart instead of playing it; one that reaches here unread is empty, or its
  // file did not open: that is the spool failure 2, so that a held page is never dropped unseen.
  int16_t PlayOn(MPeripheralHooks&) override { return HasFailed() ? kUnreadable : 0; }
  static constexpr int16_t kUnreadable = 2;
  virtual int ReplaceOnDisk(const GObject* old_child, const GObject* replacement) {
    return handle_.ReplaceOnDisk(old_child, replacement);
  }

  // Detaches from the file (closing it when this was its last user); the next operation opens it again.
  void Close() { handle_.Detach(); }
  bool HasFailed() { return handle_.HasFailed(); }
  const std::string& GetFileName() const { return handle_.GetName(); }
  MPersistentCompositeOnDisk& Handle() { return handle_; }

 private:
  mutable MPersistentCompositeOnDisk handle_;
};

// The iterator over an on-disk composite's commands. Made by the composite: when the composite's state
// names a companion font file (407) and the issuing device (408, at most 8 hexadecimal digits) and the
// driver server knows that device, the device's job reloads its fonts from that file (under the spool
// lock) before the iterator opens the record file. When the job fails to read that file, the page's
// commands could not find their fonts: the iterator then answers a single element that does not read
// back, as a damaged record file does, so that the page fails whole. Destroying it detaches the handle,
// so the file is closed between passes.
class GDiskCommandIterator final : public GIterator {
 public:
  explicit GDiskCommandIterator(MPersistentCompositeOnDisk& handle, bool fontsLost = false);
  ~GDiskCommandIterator() override;
  GDiskCommandIterator(const GDiskCommandIterator&) = delete;
  GDiskCommandIterator& operator=(const GDiskCommandIterator&) = delete;

  GObject* Current() override { return fontsLost_ ? nullptr : inner_->Current(); }
  void ReplaceCurrent(GObject* object) override {
    if (!fontsLost_) inner_->ReplaceCurrent(object);
  }
  bool Next() override;
  void Reset() override {
    lostAnswered_ = false;
    inner_->Reset();
  }
  GCountedPtr CurrentCounted() override { return fontsLost_ ? GCountedPtr() : inner_->CurrentCounted(); }
  void RemoveCurrent() override {
    if (!fontsLost_) inner_->RemoveCurrent();
  }
  void ReplaceCurrentCounted(const GCountedPtr& object) override {
    if (!fontsLost_) inner_->ReplaceCurrentCounted(object);
  }
  int HasNext() override { return fontsLost_ ? (lostAnswered_ ? 0 : 1) : inner_->HasNext(); }

 private:
  MPersistentCompositeOnDisk& handle_;
  std::unique_ptr<GIterator> inner_;
  bool fontsLost_ = false;
  bool lostAnswered_ = false;
};

// The cookie of a held page's 408 text: 1 to 8 hexadecimal digits and nothing else.
bool ParseCookieText(const std::string& text, uint32_t& cookie);
// Native path of a Windows path of the platform, as the record store opens it.
std::string NativeSpoolPath(const std::u16string& path);
