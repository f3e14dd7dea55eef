#pragma once
// The printer's font lists: GDeviceFontList, the fonts of one storage device (or of the printer itself)
// as printer-resident font descriptions, and GDeviceFontListComposite, the lists of all devices, kept
// in the model (414 of the printer settings) and in the printer-wide store "AddedFonts".
#include <cstdint>
#include <span>
#include <vector>

#include "core/assoc.h"
#include "core/compos.h"
#include "core/object.h"
#include "printer/devfont.h"

class GStringAttribute;

class GDeviceFontList : public GObject {
  DRV_PERSISTENT_CLASS(GDeviceFontList, GObject, classid::kDeviceFontList)

 public:
  static constexpr uint32_t kVersion = 3;

  GDeviceFontList() = default;
  explicit GDeviceFontList(const int32_t& id) : GObject(id) {}
  // Copies the descriptions and both maps.
  GDeviceFontList(const GDeviceFontList& other);
  GDeviceFontList& operator=(const GDeviceFontList& other);

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // Appends a copy.
  void AddDescription(const GDeviceFontDescription& description);
  uint32_t GetCount() const override { return static_cast<uint32_t>(descriptions_.size()); }
  // 1 with a copy of the description at the index, 0 past the end.
  int GetAt(uint32_t index, GDeviceFontDescription& out) const;
  const std::vector<GDeviceFontDescription>& Descriptions() const { return descriptions_; }
  // 1 with the first description the predicate answers non-zero for, else 0.
  using Predicate = int (*)(const GDeviceFontDescription& description, void* user);
  int FindFirst(Predicate predicate, void* user, GDeviceFontDescription& out) const;
  int32_t GetListValue() const { return listValue_; }
  void SetListValue(int32_t value) { listValue_ = value; }
  // The string mapped to a 16-bit or 32-bit font id, borrowed, or none when the map or the id is missing.
  const GStringAttribute* FindByShortId(uint16_t id) const;
  const GStringAttribute* FindByIntId(uint32_t id) const;
  // Replace the map and own the new one (none drops it).
  void SetShortIdMap(MAssociationList* map) { shortIds_.Reset(map); }
  void SetIntIdMap(MAssociationList* map) { intIds_.Reset(map); }
  // Drops the descriptions and both maps.
  void Clear();

 private:
  std::vector<GDeviceFontDescription> descriptions_;
  int32_t listValue_ = 0;
  GCountedPtr shortIds_;
  GCountedPtr intIds_;
};

class GDeviceFontListComposite : public GObject {
  DRV_PERSISTENT_CLASS(GDeviceFontListComposite, GObject, classid::kDeviceFontListComposite)

 public:
  static constexpr uint32_t kVersion = 1;

  GDeviceFontListComposite() : GObject(attrid::kDeviceFontLists) {}
  GDeviceFontListComposite(const GDeviceFontListComposite& other);
  GDeviceFontListComposite& operator=(const GDeviceFontListComposite&) = delete;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // The lists are the children: font lists only, anything else is dropped.
  void AddChild(GObject* child) override;
  GObject* RemoveById(const int32_t& id) override;
  GObject* FindById(const int32_t& id) override;
  void RemoveAll() override { lists_.RemoveAll(); }
  GObject* AsComposite() override { return this; }
  uint32_t GetCount() const override { return lists_.GetCount(); }
  std::unique_ptr<GIterator> CreateIterator() override { return lists_.CreateIterator(); }

  // Takes ownership.
  void AddFontList(GDeviceFontList* list) { AddChild(list); }
  // The list removed, owned by the caller, or none.
  GDeviceFontList* RemoveListById(int32_t id);
  // Borrowed, or none.
  GDeviceFontList* FindListById(int32_t id);
  GDeviceFontList* ListAt(uint32_t index) const;
  // Each list of the other replaces the list of the same object id by a copy, or a copy is added.
  void MergeFrom(const GDeviceFontListComposite& other);

 private:
  MPersistentComposite lists_;
};

// The registration list of the font-list classes.
std::span<const GClassEntry> DeviceFontClassEntries();
