#pragma once
// GDeviceFontDescription: one font that the printer holds itself (built in, on a disk, in flash or on a
// DIMM). The printer's font lists hold these; the back-ends compare the job's fonts with them and select
// a matching printer font through its selection template instead of downloading one.
#include <cstdint>
#include <string>
#include <vector>

#include "core/object.h"

class GDeviceFontDescription : public GObject {
  DRV_PERSISTENT_CLASS(GDeviceFontDescription, GObject, classid::kDeviceFontDescription)

 public:
  static constexpr uint32_t kVersion = 2;
  // The symbol-set list starts with room for this many codes and grows by as many.
  static constexpr size_t kSymbolSetRoom = 64;

  GDeviceFontDescription();
  GDeviceFontDescription(std::string typefaceName, std::string selectionTemplate, int32_t defaultSymbolSet,
                         const std::vector<int32_t>& symbolSets, int16_t weight, int32_t italic, int32_t family,
                         int32_t listFlag, int32_t scalableKind, int16_t height, int16_t substituteId,
                         int32_t fontType);
  GDeviceFontDescription(const GDeviceFontDescription& other);
  GDeviceFontDescription& operator=(const GDeviceFontDescription& other);

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  const std::string& GetTypefaceName() const { return typefaceName_; }
  const std::string& GetSelectionTemplate() const { return selectionTemplate_; }
  int32_t GetDefaultSymbolSet() const { return defaultSymbolSet_; }
  const std::vector<int32_t>& GetSymbolSets() const { return symbolSets_; }
  int16_t GetWeight() const { return weight_; }
  int32_t GetItalic() const { return italic_; }
  int32_t GetFamily() const { return family_; }
  int32_t GetListFlag() const { return listFlag_; }
  // The scalable kind: 0 for a font of one fixed height, 1, 2 or 5 for a scalable font.
  int32_t IsScalable() const { return scalableKind_; }
  int16_t GetHeight() const { return height_; }
  int16_t GetSubstituteId() const { return substituteId_; }
  // 1 ROM add-on or built in, 2 disk, 3 flash, 4 DIMM, 7 DIMM font of the second kind.
  int32_t GetFontType() const { return fontType_; }

 private:
  void ResetSymbolSets();

  std::string typefaceName_;
  std::string selectionTemplate_;
  int32_t defaultSymbolSet_ = 0;
  std::vector<int32_t> symbolSets_;
  int16_t weight_ = 0;
  int32_t italic_ = 0;
  int32_t family_ = 0;
  int32_t listFlag_ = 0;
  int32_t scalableKind_ = 0;
  int16_t height_ = 0;
  int16_t substituteId_ = 0;
  int32_t fontType_ = 0;
};
