#pragma once
// Media: one paper size as the printer sees it (full size, printable area, feed rotation, resolution,
// names and media id), and the media pool, the model's enumeration of media with filtered iterators.
//
// Sizes are in dots at the media's own resolution. Media ids from 0x4000 to 17383 name custom sizes.
// A media is visited by a chain node through VisitMedia, which is how the back-ends learn the job's media.
//
// The media id hides the object id accessor of the root: GetId and SetId of a media name its media id;
// through GObject (as the tree searches use it) GetId answers the attribute id.
#include <cstdint>
#include <memory>
#include <string>

#include "core/enumattr.h"
#include "graphics/geom.h"

class GCustomMediaSize;
struct GPrintableArea;

namespace mediaid {
// First and last media id of custom sizes.
constexpr int16_t kFirstCustom = 0x4000;
constexpr int16_t kLastCustom = 17383;
}  // namespace mediaid

class GMedia : public GAttribute {
  DRV_PERSISTENT_CLASS(GMedia, GAttribute, classid::kMedia)

 public:
  static constexpr uint32_t kVersion = 1;

  GMedia();
  // A name given as none is empty.
  GMedia(const char* name, GShortSize size, GShortSize printableSize, GShortPoint printableOrigin, int32_t rotation,
         int16_t id, uint16_t xResolution, uint16_t yResolution, const int32_t& attributeId = attrid::kMediaRecord,
         uint16_t code = 0, const char* firstName = nullptr, const char* typeName = nullptr);
  // The printable area of a size as media: name, size, printable size and origin, rotation, the paper
  // code as media id, the resolutions, attribute id 190.
  explicit GMedia(const GPrintableArea& area);
  GMedia(const GMedia& other) = default;
  GMedia& operator=(const GMedia& other) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  // Calls the visitor's VisitMedia and answers its result.
  int16_t Accept(MPeripheralHooks& visitor) override;

  const std::string& GetName() const { return name_; }
  GShortSize GetSize() const { return size_; }
  GShortSize GetPrintableSize() const { return printable_size_; }
  GShortPoint GetPrintableOrigin() const { return origin_; }
  int32_t GetRotation() const { return rotation_; }
  uint16_t GetXResolution() const { return x_resolution_; }
  uint16_t GetYResolution() const { return y_resolution_; }
  uint16_t GetCode() const { return code_; }
  const std::string& GetFirstName() const { return first_name_; }
  const std::string& GetTypeName() const { return type_name_; }
  int16_t GetId() const { return media_id_; }

  void SetTypeName(const std::string& name) { type_name_ = name; }
  void SetId(int16_t id) { media_id_ = id; }
  void SetFirstName(const std::string& name) { first_name_ = name; }
  void SetCode(uint16_t code) { code_ = code; }

  // (origin x, origin y, origin x + printable width, origin y + printable height).
  GShortRect GetPrintableRect() const;
  // The corner of the printable area opposite the origin.
  GShortPoint GetPrintableEnd() const;
  // Right and bottom margins: (width - printable width - origin x, height - printable height - origin y).
  GShortSize GetTrailingMargins() const;

 private:
  std::string name_;
  GShortSize size_;
  GShortSize printable_size_;
  GShortPoint origin_;
  int32_t rotation_ = 0;
  uint16_t x_resolution_ = 600;
  uint16_t y_resolution_ = 600;
  uint16_t code_ = 0;
  std::string first_name_;
  std::string type_name_;
  int16_t media_id_ = 0;
};

// The angle brought into 0 to 359 degrees.
int32_t NormalizeAngle(int32_t angle);

// Whether the tray (its id in the settings) cannot take the paper type (its key): the second tray (1)
// takes plain paper, letterhead and thick plain paper only. The Paper page refuses such a pair and the
// DEVMODE check does not pass it.
bool TrayRefusesMediaType(int16_t tray, const std::string& key);
// The message of that refusal (a string of the resource module), the Paper page's and the check's.
constexpr uint32_t kTrayRefusesMediaTypeMessage = 5105;

// The printable area of a custom size (see prtarea.h) as a new media, or none when the size does not fit
// the media's 16-bit fields.
std::unique_ptr<GMedia> ComputePrintableArea(const GCustomMediaSize& size, GObject* printerSettings,
                                             uint16_t xResolution, uint16_t yResolution, int32_t orientation);
std::unique_ptr<GMedia> ComputePrintableAreaForMedia(const GCustomMediaSize& size, GObject* jobSettings,
                                                     GObject* printerSettings);
std::unique_ptr<GMedia> ComputePrintableAreaForSize(const GCustomMediaSize& size, GObject* jobSettings,
                                                    GObject* printerSettings, uint16_t xResolution,
                                                    uint16_t yResolution);

// What a media iterator lets through: one rotation and resolution, and sizes within a range (inclusive).
struct GMediaFilter {
  int32_t rotation = 0;
  uint16_t xResolution = 600, yResolution = 600;
  GShortSize minimum;
  GShortSize maximum{0x7FFF, 0x7FFF};

  bool Matches(const GMedia& media) const;
};

// The media enumeration of a model: an enumeration whose choices are media.
class GMediaPool : public GEnumAttribute {
  DRV_PERSISTENT_CLASS(GMediaPool, GEnumAttribute, classid::kMediaPool)

 public:
  static constexpr uint32_t kVersion = 1;

  GMediaPool() = default;
  explicit GMediaPool(const int32_t& id) : GEnumAttribute(id) {}
  GMediaPool(const GMediaPool& other) = default;

  uint32_t StoreSize() const override { return GEnumAttribute::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // A new iterator over the choices that match the filter; it starts before the first.
  std::unique_ptr<GIterator> CreateMediaIterator(int32_t rotation, uint16_t xResolution, uint16_t yResolution,
                                                 GShortSize minimum, GShortSize maximum);
  // The first choice in pool order with that media id, rotation and resolutions, borrowed; or none.
  GMedia* FindMediaById(int16_t id, int32_t rotation, uint16_t xResolution, uint16_t yResolution);
  GMedia* FindMediaById(int16_t id, int32_t rotation, uint16_t resolution) {
    return FindMediaById(id, rotation, resolution, resolution);
  }
};

// Iterator over the choices of one pool that pass a filter. Next moves to the next matching choice and
// answers false at the end, where the iterator stands before the first again.
class GMediaIterator final : public GIterator {
 public:
  GMediaIterator(GMediaPool& pool, const GMediaFilter& filter) : pool_(pool), filter_(filter) {}
  GObject* Current() override;
  void ReplaceCurrent(GObject* object) override;
  bool Next() override;
  void Reset() override { index_ = -1; }

  GMedia* CurrentMedia();

 private:
  GMediaPool& pool_;
  GMediaFilter filter_;
  int64_t index_ = -1;
};
