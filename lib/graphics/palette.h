#pragma once
// The palette table: the ordered colours that give indexed pixels their colours (entry i for value i).
#include <cstdint>
#include <span>
#include <vector>

#include "core/object.h"
#include "graphics/color.h"

class GPaletteTable : public GObject {
  DRV_PERSISTENT_CLASS(GPaletteTable, GObject, classid::kPaletteTable)

 public:
  static constexpr uint32_t kInitialCapacity = 64;

  // White (255, 255, 255, 255), then black (0, 0, 0, 255).
  GPaletteTable();
  // A copy of each colour, in order.
  explicit GPaletteTable(std::span<const GColor* const> colors);
  // Copies of the source's entries under a new identity (object id 0, new serial).
  GPaletteTable(const GPaletteTable& other);
  // Copies of the other's entries; this table keeps its own identity.
  GPaletteTable& operator=(const GPaletteTable& other);
  ~GPaletteTable() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  uint32_t GetCount() const override { return static_cast<uint32_t>(entries_.size()); }
  // The entry at the index, kept by the table; none when the index is not below the count.
  GColor* At(uint32_t index) const;
  // 1 when every entry has red = green = blue (an empty table too), else 0.
  int IsGray() const;

 private:
  void AppendCopies(const std::vector<GCountedPtr>& from);
  void Reset();

  std::vector<GCountedPtr> entries_;
};
