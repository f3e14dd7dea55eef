#pragma once
// The paper path of the printer model: paper-handling devices (an input or output unit of the printer),
// the input trays and the output bins they hold.
//
// A device holds one or more alternative element sets, each an attribute composite of trays (input) or
// bins (output), keyed by a 16-bit id, and remembers which set is selected. Levels and capacities are
// sheet counts, -1 when the printer reports none.
//
// The tray and bin ids hide the object id accessor of the root: GetId of a tray or bin answers its tray
// or bin id; through GObject (as the tree searches use it) GetId answers the attribute id.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/attrib.h"
#include "core/dispstr.h"

class GMedia;

class GPaperHandlingDevice : public GAttribute {
  DRV_PERSISTENT_CLASS(GPaperHandlingDevice, GAttribute, classid::kPaperHandlingDevice)

 public:
  static constexpr uint32_t kVersion = 2;
  static constexpr int32_t kInput = 0;
  static constexpr int32_t kOutput = 1;

  GPaperHandlingDevice() = default;
  // A device that is not optional is always installed.
  GPaperHandlingDevice(const std::string& name, int32_t kind, int32_t optional, int32_t installed, int32_t mode,
                       int32_t extra, const int32_t& attributeId = 0);
  GPaperHandlingDevice(uint16_t displayCode, const char* displayText, const char* displaySecondText,
                       const std::string& name, int32_t kind, int32_t optional, int32_t installed, int32_t mode,
                       int32_t extra, const int32_t& attributeId = 0);
  // A new element map whose entries share the sets.
  GPaperHandlingDevice(const GPaperHandlingDevice& other) = default;
  GPaperHandlingDevice& operator=(const GPaperHandlingDevice& other) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // The element sets themselves are not compared, only their number.
  bool Equals(const GObject* other) const override;
  // Iterates the children of the selected set; an empty iterator when none is selected or found.
  std::unique_ptr<GIterator> CreateIterator() override;
  // Answers 1 without visiting.
  int16_t Accept(MPeripheralHooks& visitor) override;

  // Holds the set (replacing an entry with that id); the id becomes the selected one when none is.
  void AddElement(uint16_t id, GAttributeComposite* set);
  // Removes the entry and answers its set. When it was the selected one, the first remaining entry (in
  // map order) that holds a set is selected, else none.
  GCountedPtr RemoveElement(uint16_t id);
  // The set of that id, borrowed, or none.
  GAttributeComposite* FindElement(uint16_t id) const;
  // True when the map holds the id, which is selected then.
  bool Select(uint16_t id);

  void SetOptional(int32_t optional);
  // False, without change, for a device that is not optional.
  bool SetInstalled(int32_t installed);
  // Each answers the old value.
  int32_t SetMode(int32_t mode);
  int32_t SetExtra(int32_t extra);

  const std::string& GetName() const { return name_; }
  int32_t GetKind() const { return kind_; }
  int32_t IsOptional() const { return optional_; }
  int32_t IsInstalled() const { return installed_; }
  int32_t GetMode() const { return mode_; }
  int32_t GetExtra() const { return extra_; }
  uint16_t GetSelectedId() const { return selected_; }
  const GDisplayString& GetDisplayName() const { return display_; }
  bool Contains(uint16_t id) const;
  uint32_t GetElementCount() const;
  // Appends every id in map order: buckets in order, entries of a bucket in insertion order.
  void GetElementIds(std::vector<uint16_t>& ids) const;

  // The smallest non-zero number of children over all sets (0 when none), the largest, and that of the
  // selected set (0 when none).
  uint32_t GetFewestChildCount() const;
  uint32_t GetMostChildCount() const;
  uint32_t GetSelectedChildCount() const;

 private:
  static constexpr size_t kBuckets = 16;
  struct Entry {
    uint16_t id;
    GCountedPtr set;
  };
  using Bucket = std::vector<Entry>;
  static size_t BucketOf(uint16_t id) { return id % kBuckets; }
  const Entry* Find(uint16_t id) const;

  std::string name_;
  int32_t kind_ = kInput;
  int32_t optional_ = 1;
  int32_t installed_ = 0;
  uint16_t selected_ = 0;
  std::array<Bucket, kBuckets> map_;
  int32_t mode_ = 0;
  int32_t extra_ = 0;
  GDisplayString display_;
};

// One input tray.
class GTray : public GAttribute {
  DRV_PERSISTENT_CLASS(GTray, GAttribute, classid::kTray)

 public:
  static constexpr uint32_t kVersion = 2;

  GTray();
  GTray(const std::string& name, int16_t id, const int32_t& attributeId = 0);
  GTray(const std::string& name, int16_t id, int32_t value1, int32_t value2, int32_t capacity, int32_t level,
        std::unique_ptr<GMedia> media, const int32_t& attributeId = 0);
  GTray(uint16_t displayCode, const char* displayText, const char* displaySecondText, const std::string& name,
        int16_t id, const int32_t& attributeId = 0);
  GTray(uint16_t displayCode, const char* displayText, const char* displaySecondText, const std::string& name,
        int16_t id, int32_t value1, int32_t value2, int32_t capacity, int32_t level, std::unique_ptr<GMedia> media,
        const int32_t& attributeId = 0);
  // The media is copied into a new media owned by the copy.
  GTray(const GTray& other);
  GTray& operator=(const GTray& other);
  ~GTray() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  // Calls the visitor's VisitTray and answers its result.
  int16_t Accept(MPeripheralHooks& visitor) override;

  const std::string& GetName() const { return name_; }
  int16_t GetId() const { return tray_id_; }
  int32_t GetCapacity() const { return capacity_; }
  int32_t GetLevel() const { return level_; }
  const GDisplayString& GetDisplayString() const { return display_; }
  int32_t GetValue1() const { return value1_; }
  int32_t GetValue2() const { return value2_; }
  void SetValue1(int32_t value) { value1_ = value; }
  void SetValue2(int32_t value) { value2_ = value; }
  void SetCapacity(int32_t capacity) { capacity_ = capacity; }
  // Sheets, or a percentage of the capacity; false when refused (the level stays).
  bool SetLevel(int32_t value, bool asPercentage);

  // The tray owns the media; the old one is deleted.
  void SetMedia(std::unique_ptr<GMedia> media);
  // Hands the media to the caller and leaves none.
  std::unique_ptr<GMedia> TakeMedia();
  GMedia* GetMedia() const { return media_.get(); }

 private:
  std::string name_;
  int16_t tray_id_ = 0;
  int32_t value1_ = 0;
  int32_t value2_ = 0;
  int32_t capacity_ = -1;
  int32_t level_ = -1;
  std::unique_ptr<GMedia> media_;
  GDisplayString display_;
};

// One output bin.
class GBin : public GAttribute {
  DRV_PERSISTENT_CLASS(GBin, GAttribute, classid::kBin)

 public:
  static constexpr uint32_t kVersion = 2;

  GBin() = default;
  GBin(const std::string& name, int16_t id, const int32_t& attributeId = 0);
  GBin(const std::string& name, int16_t id, int32_t value1, int32_t value2, int32_t capacity, int32_t level,
       int32_t option, int32_t value3, const int32_t& attributeId = 0);
  GBin(uint16_t displayCode, const char* displayText, const char* displaySecondText, const std::string& name,
       int16_t id, const int32_t& attributeId = 0);
  GBin(uint16_t displayCode, const char* displayText, const char* displaySecondText, const std::string& name,
       int16_t id, int32_t value1, int32_t value2, int32_t capacity, int32_t level, int32_t option, int32_t value3,
       const int32_t& attributeId = 0);
  GBin(const GBin& other) = default;
  GBin& operator=(const GBin& other) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  // Answers 1 without visiting.
  int16_t Accept(MPeripheralHooks& visitor) override;

  void SetName(const std::string& name) { name_ = name; }
  const std::string& GetName() const { return name_; }
  int16_t GetId() const { return bin_id_; }
  int32_t GetOptions() const { return option_; }
  void SetOptions(int32_t option) { option_ = option; }
  const GDisplayString& GetDisplayString() const { return display_; }
  int32_t GetValue1() const { return value1_; }
  int32_t GetValue2() const { return value2_; }
  int32_t GetValue3() const { return value3_; }
  void SetValue1(int32_t value) { value1_ = value; }
  void SetValue2(int32_t value) { value2_ = value; }
  void SetValue3(int32_t value) { value3_ = value; }
  int32_t GetCapacity() const { return capacity_; }
  void SetCapacity(int32_t capacity) { capacity_ = capacity; }
  int32_t GetLevel() const { return level_; }
  // Sheets, or a percentage of the capacity; false when refused (the level stays).
  bool SetLevel(int32_t value, bool asPercentage);

 private:
  std::string name_;
  int16_t bin_id_ = 0;
  int32_t value1_ = 0;
  int32_t value2_ = 0;
  int32_t capacity_ = -1;
  int32_t level_ = -1;
  int32_t option_ = 0;
  int32_t value3_ = 0;
  GDisplayString display_;
};

// The level rule of trays and bins: the new level, or false when the value is refused.
bool ComputeLevel(int32_t capacity, int32_t value, bool asPercentage, int32_t& level);
