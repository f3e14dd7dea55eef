#pragma once
// Colour options: the user's choices of halftone, neutral greys, edge control and RGB colour space for
// text, graphics and photos, kept in one settings attribute (id 295) in one of three generations; the
// colour-state attributes through which an output device applies them; and the readers of the options.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "core/attrib.h"
#include "core/gfxattr.h"
#include "core/object.h"

// Object kinds of the per-kind options; options kept once are asked for with kGlobalKind.
enum : int { kTextKind = 0, kGraphicsKind = 1, kPhotoKind = 2, kGlobalKind = 3 };

// The answer of a reader that finds no usable options.
constexpr uint16_t kNoColorOption = 0xFFFF;

// First generation: colour map and halftone per kind (text, graphics, photo). Read, never visited.
class GChromalisAttribute : public GAttribute {
  DRV_PERSISTENT_CLASS(GChromalisAttribute, GAttribute, classid::kChromalisAttribute)

 public:
  GChromalisAttribute() : GChromalisAttribute(0) {}
  explicit GChromalisAttribute(const int32_t& id);
  GChromalisAttribute(const int32_t& id, uint8_t text_map, uint8_t text_halftone, uint8_t graphics_map,
                      uint8_t graphics_halftone, uint8_t photo_map, uint8_t photo_halftone);
  GChromalisAttribute(const GChromalisAttribute&) = default;
  GChromalisAttribute& operator=(const GChromalisAttribute& other);

  uint32_t StoreSize() const override { return GAttribute::StoreSize() + 16; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, attribute id and options.
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks&) override { return 0; }

  // Kind 0 to 2; aspect 0 the colour map, 1 the halftone, 2 nothing (true, nothing written). False out of
  // bounds.
  virtual bool GetOption(int kind, int aspect, uint16_t& code) const;
  virtual bool SetOption(int kind, int aspect, uint16_t code);
  // Same class and options (attribute ids are not compared).
  bool SameOptions(const GChromalisAttribute& other) const;
  void CopyOptions(const GChromalisAttribute& other);

 protected:
  uint8_t color_map_[3];
  uint8_t halftone_[3];
};

// The options of the second and third generations, with one body for both: neutral greys and halftone
// per kind, edge control once, and an RGB colour that the third generation keeps per kind (sRGB) and the
// second once. Slot 3 of the per-kind arrays belongs to kGlobalKind: it can be set and read but is
// neither stored, compared nor copied.
class GEnhancedColorOptions {
 public:
  enum class Rgb { kOnce, kPerKind };

  GEnhancedColorOptions(Rgb rgb, std::initializer_list<uint8_t> stored_order);

  // Kind 0 to 3, aspect 0 to 4: 0 neutral greys of the kind, 1 halftone of the kind, 2 edge control,
  // 3 RGB colour (of the kind when kept per kind), 4 nothing (true, nothing written). False out of bounds.
  bool Get(int kind, int aspect, uint16_t& code) const;
  bool Set(int kind, int aspect, uint16_t code);
  bool SameAs(const GEnhancedColorOptions& other) const;
  void CopyFrom(const GEnhancedColorOptions& other);

  // The stored form: the options as signed 16-bit values, for each kind in turn its greys, its halftone
  // and (kept per kind) its colour, then edge control, then (kept once) the colour. Restore is all or
  // nothing.
  uint32_t StoreSize() const { return 2 * FieldCount(); }
  void Store(GValueOutStream& s) const;
  void Restore(GValueInStream& s);

 private:
  size_t FieldCount() const { return rgb_ == Rgb::kPerKind ? 10 : 8; }
  // The fields of `options` (const or not) in their stored order; answers how many.
  template <typename Options, typename Field>
  static size_t StoredFields(Options& options, Field* (&fields)[10]);
  size_t RgbSlot(int kind) const { return rgb_ == Rgb::kPerKind ? static_cast<size_t>(kind) : 0; }

  Rgb rgb_;
  uint8_t grays_[4] = {0, 0, 0, 0};
  uint8_t halftone_[4] = {0, 0, 0, 0};
  uint8_t rgb_color_[4] = {0, 0, 0, 0};
  uint8_t edge_control_ = 0;
};

// Second generation ("options version 3"): neutral greys and halftone per kind, edge control and RGB
// colour once. The first generation's bytes are carried but neither stored, compared nor assigned.
class GChromalisEnhancedAttribute : public GChromalisAttribute {
 public:
  static constexpr ClassId kClassId = classid::kChromalisEnhancedAttribute;
  static constexpr const char* kClassName = "GChromalisEnhancedAttribute";
  static GObject* CreateInstance() { return new GChromalisEnhancedAttribute(); }
  static constexpr GClassEntry ClassEntry() { return GClassEntry{&CreateInstance, kClassId, kClassName}; }
  GObject* NewInstance() const override { return new GChromalisEnhancedAttribute(); }
  GObject* Copy() const override { return new GChromalisEnhancedAttribute(*this); }
  ClassId TypeId() const override { return kClassId; }
  // Not a first-generation attribute for the kind test.
  bool IsKindOf(ClassId id) const override { return id == kClassId || GAttribute::IsKindOf(id); }

  GChromalisEnhancedAttribute() : GChromalisEnhancedAttribute(0) {}
  explicit GChromalisEnhancedAttribute(const int32_t& id);
  GChromalisEnhancedAttribute(const int32_t& id, uint8_t text_grays, uint8_t text_halftone, uint8_t graphics_grays,
                              uint8_t graphics_halftone, uint8_t photo_grays, uint8_t photo_halftone,
                              uint8_t edge_control, uint8_t rgb_color);
  GChromalisEnhancedAttribute(const GChromalisEnhancedAttribute&) = default;
  GChromalisEnhancedAttribute& operator=(const GChromalisEnhancedAttribute& other);

  uint32_t StoreSize() const override { return GAttribute::StoreSize() + 4 + options_.StoreSize(); }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // Kind 0 to 3, aspect 0 to 4: 0 neutral greys of the kind, 1 halftone of the kind, 2 edge control,
  // 3 RGB colour, 4 nothing (true, nothing written). False out of bounds. (They take the place of the
  // first generation's operations for an object of this class.)
  bool GetOption(int kind, int aspect, uint16_t& code) const override { return options_.Get(kind, aspect, code); }
  bool SetOption(int kind, int aspect, uint16_t code) override { return options_.Set(kind, aspect, code); }
  bool SameOptions(const GChromalisEnhancedAttribute& other) const;
  void CopyOptions(const GChromalisEnhancedAttribute& other) { options_.CopyFrom(other.options_); }

 private:
  GEnhancedColorOptions options_;
};

// Third generation ("options version 4"): neutral greys, halftone and sRGB colour per kind, edge control
// once.
class GChromalisEnhancedAttributeVer2 : public GChromalisAttribute {
 public:
  static constexpr ClassId kClassId = classid::kChromalisEnhancedAttributeVer2;
  static constexpr const char* kClassName = "GChromalisEnhancedAttributeVer2";
  static GObject* CreateInstance() { return new GChromalisEnhancedAttributeVer2(); }
  static constexpr GClassEntry ClassEntry() { return GClassEntry{&CreateInstance, kClassId, kClassName}; }
  GObject* NewInstance() const override { return new GChromalisEnhancedAttributeVer2(); }
  GObject* Copy() const override { return new GChromalisEnhancedAttributeVer2(*this); }
  ClassId TypeId() const override { return kClassId; }
  bool IsKindOf(ClassId id) const override { return id == kClassId || GAttribute::IsKindOf(id); }

  GChromalisEnhancedAttributeVer2() : GChromalisEnhancedAttributeVer2(0) {}
  explicit GChromalisEnhancedAttributeVer2(const int32_t& id);
  // For text, graphics and photo in turn: neutral greys, halftone, sRGB colour; then edge control.
  GChromalisEnhancedAttributeVer2(const int32_t& id, uint8_t text_grays, uint8_t text_halftone, uint8_t text_srgb,
                                  uint8_t graphics_grays, uint8_t graphics_halftone, uint8_t graphics_srgb,
                                  uint8_t photo_grays, uint8_t photo_halftone, uint8_t photo_srgb,
                                  uint8_t edge_control);
  GChromalisEnhancedAttributeVer2(const GChromalisEnhancedAttributeVer2&) = default;
  GChromalisEnhancedAttributeVer2& operator=(const GChromalisEnhancedAttributeVer2& other);

  uint32_t StoreSize() const override { return GAttribute::StoreSize() + 4 + options_.StoreSize(); }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // Kind 0 to 3, aspect 0 to 4: 0 neutral greys of the kind, 1 halftone of the kind, 2 edge control,
  // 3 sRGB colour of the kind, 4 nothing (true, nothing written). False out of bounds.
  bool GetOption(int kind, int aspect, uint16_t& code) const override { return options_.Get(kind, aspect, code); }
  bool SetOption(int kind, int aspect, uint16_t code) override { return options_.Set(kind, aspect, code); }
  bool SameOptions(const GChromalisEnhancedAttributeVer2& other) const;
  void CopyOptions(const GChromalisEnhancedAttributeVer2& other) { options_.CopyFrom(other.options_); }

 private:
  GEnhancedColorOptions options_;
};

// The colour-state attributes: one option code each, visited by the output device, which applies it.
class GColorAttribute : public GGraphicAttribute {
 public:
  GColorAttribute() = default;
  GColorAttribute(int32_t code, const int32_t& id) : GGraphicAttribute(id), code_(code) {}
  GColorAttribute(const GColorAttribute&) = default;
  GColorAttribute& operator=(const GColorAttribute&) = default;

  uint32_t StoreSize() const override { return GGraphicAttribute::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class and code; attribute ids are not compared.
  bool Equals(const GObject* other) const override;
  ClassId GetClassId() const override { return TypeId(); }

  // The device value of the code, through the class's code-to-value table in the settings (0 without
  // one).
  virtual int16_t MapCode(GObject* settings) const = 0;
  virtual uint16_t GetCode() const { return static_cast<uint16_t>(code_); }

 private:
  int32_t code_ = 0;
};

// The value attribute's 16-bit value associated with a value attribute (attribute id 0) holding the code
// in the association list `table_id` of the settings; 0 without a table, an association or a value
// attribute.
int16_t LookupMappedValue(int32_t table_id, GObject* settings, uint16_t code);
// The same lookup in a table whose values are string attributes; the empty text without one.
std::string LookupMappedString(int32_t table_id, GObject* settings, uint16_t code);
int16_t MapColorMapCode(GObject* settings, uint16_t code);
int16_t MapHalftoneCode(GObject* settings, uint16_t code);
int16_t MapNeutralGraysCode(GObject* settings, uint16_t code);
int16_t MapEdgeControlCode(GObject* settings, uint16_t code);
int16_t MapSRGBCode(GObject* settings, uint16_t code);

#define DRV_COLOR_ATTRIBUTE(Class, Id, DefaultCode, Table)                           \
  class Class : public GColorAttribute {                                             \
    DRV_PERSISTENT_CLASS(Class, GColorAttribute, Id)                                 \
                                                                                     \
   public:                                                                           \
    static constexpr int32_t kDefaultCode = (DefaultCode);                           \
    Class() : GColorAttribute(kDefaultCode, 0) {}                                    \
    Class(int32_t code, const int32_t& id) : GColorAttribute(code, id) {}            \
    Class(const Class&) = default;                                                   \
    int16_t Accept(MPeripheralHooks& visitor) override;                              \
    int16_t MapCode(GObject* settings) const override {                              \
      return LookupMappedValue((Table), settings, GetCode());                         \
    }                                                                                \
  };

DRV_COLOR_ATTRIBUTE(GColorMap, classid::kColorMap, 15, attrid::kColorMapTable)
DRV_COLOR_ATTRIBUTE(GHalftone, classid::kHalftone, 40, attrid::kHalftoneTable)
DRV_COLOR_ATTRIBUTE(GHalftoneEnhanced, classid::kHalftone, 40, attrid::kHalftoneTable)
DRV_COLOR_ATTRIBUTE(GNeutralGrays, classid::kNeutralGrays, 70, attrid::kNeutralGraysTable)
DRV_COLOR_ATTRIBUTE(GEdgeControl, classid::kEdgeControl, 93, attrid::kEdgeControlTable)
DRV_COLOR_ATTRIBUTE(GSRGBColor, classid::kSRGBColor, 98, attrid::kSRGBTable)
DRV_COLOR_ATTRIBUTE(GSRGBExtension, classid::kSRGBExtension, 100, attrid::kSRGBTable)

#undef DRV_COLOR_ATTRIBUTE

// Readers of the colour options in the settings (attribute 295 found with FindById). Each answers the
// code, or kNoColorOption when attribute 295 is absent, is not of the generation read, or the option is
// out of bounds. The readers that take the options version read the second generation for version 3 and
// the third otherwise.
uint16_t GetChromalisOption(int kind, int aspect, GObject* settings);
uint16_t GetChromalisEnhancedOption(int kind, int aspect, GObject* settings);
uint16_t GetChromalisVer2Option(int kind, int aspect, GObject* settings);

uint16_t GetTextColorMap(GObject* settings);
uint16_t GetGraphicsColorMap(GObject* settings);
uint16_t GetPhotoColorMap(GObject* settings);
uint16_t GetTextHalftone(GObject* settings);
uint16_t GetGraphicsHalftone(GObject* settings);
uint16_t GetPhotoHalftone(GObject* settings);
uint16_t GetTextSRGBColor(GObject* settings);
uint16_t GetGraphicsSRGBColor(GObject* settings);
uint16_t GetPhotoSRGBColor(GObject* settings);
uint16_t GetTextHalftoneEnhanced(GObject* settings, int options_version);
uint16_t GetGraphicsHalftoneEnhanced(GObject* settings, int options_version);
uint16_t GetPhotoHalftoneEnhanced(GObject* settings, int options_version);
uint16_t GetTextNeutralGrays(GObject* settings, int options_version);
uint16_t GetGraphicsNeutralGrays(GObject* settings, int options_version);
uint16_t GetPhotoNeutralGrays(GObject* settings, int options_version);
uint16_t GetEdgeControl(GObject* settings, int options_version);
uint16_t GetRGBColor(GObject* settings);

// The colour-option classes in their registration order (the enhanced halftone before the plain one, so
// that a stored halftone restores as the enhanced one).
std::span<const GClassEntry> ColorOptionClassEntries();
