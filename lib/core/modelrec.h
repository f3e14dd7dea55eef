#pragma once
// Small persistent records of the printer model and the settings: a block of bytes, a string with a
// selection code, a version record, capability bits, a chain node's configuration, a device-management
// descriptor, boxed 32-bit numbers, and the version of this library.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/compos.h"

class GBinaryData : public GObject {
  DRV_PERSISTENT_CLASS(GBinaryData, GObject, classid::kBinaryData)

 public:
  GBinaryData() = default;
  explicit GBinaryData(const int32_t& id) : GObject(id) {}
  // With the owner flag set, the record takes the bytes (allocated with new[]) and frees them.
  GBinaryData(uint8_t* data, uint32_t size, int32_t owner, const int32_t& id);
  // Object id 0, a new serial, and a copy of the bytes that it owns.
  GBinaryData(const GBinaryData& other);
  GBinaryData& operator=(const GBinaryData&) = delete;
  ~GBinaryData() override;

  uint32_t StoreSize() const override { return GObject::StoreSize() + 12 + size_; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  const uint8_t* GetData() const { return data_; }
  uint32_t GetSize() const { return size_; }
  int32_t GetOwner() const { return owner_; }
  // Frees the old bytes when it owned them, then takes the new ones as the constructor does.
  void Set(uint8_t* data, uint32_t size, int32_t owner);
  // Answers the bytes and forgets them: the caller owns them (free with delete[]).
  uint8_t* Detach();
  // Frees the bytes when owned and clears data, size and owner flag.
  void Clear();

 private:
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  int32_t owner_ = 0;
  // The bytes this record frees; restored bytes always belong to the record.
  std::unique_ptr<uint8_t[]> owned_;
};

class GSelectionString : public GObject {
  DRV_PERSISTENT_CLASS(GSelectionString, GObject, classid::kSelectionString)

 public:
  GSelectionString() = default;
  GSelectionString(const std::string& text, int16_t value, const int32_t& id)
      : GObject(id), value_(value), text_(text) {}
  GSelectionString(const GSelectionString&) = default;

  uint32_t StoreSize() const override { return GObject::StoreSize() + 10 + static_cast<uint32_t>(text_.size()); }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  const std::string& GetString() const { return text_; }
  int16_t GetValue() const { return value_; }

 private:
  int16_t value_ = 0;
  std::string text_;
};

class GPMDVersionInfo : public GObject {
  DRV_PERSISTENT_CLASS(GPMDVersionInfo, GObject, classid::kPMDVersionInfo)

 public:
  GPMDVersionInfo() = default;
  GPMDVersionInfo(uint32_t first_version, uint32_t second_version, uint16_t kind, const int32_t& id)
      : GObject(id), first_version_(first_version), second_version_(second_version), kind_(kind) {}
  GPMDVersionInfo(const GPMDVersionInfo&) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  uint32_t GetFirstVersion() const { return first_version_; }
  uint32_t GetSecondVersion() const { return second_version_; }
  uint16_t GetKind() const { return kind_; }
  uint32_t GetFirstNumber() const { return first_number_; }
  uint32_t GetSecondNumber() const { return second_number_; }
  void SetFirstNumber(uint32_t n) { first_number_ = n; }
  void SetSecondNumber(uint32_t n) { second_number_ = n; }
  // Each answers the old number; a number at 0xFFFF is not incremented. A new major number starts the
  // minor number at 0.
  uint16_t IncrementFirstMinor() { return IncrementMinor(first_version_); }
  uint16_t IncrementFirstMajor() { return IncrementMajor(first_version_); }
  uint16_t IncrementSecondMinor() { return IncrementMinor(second_version_); }
  uint16_t IncrementSecondMajor() { return IncrementMajor(second_version_); }

  const std::vector<std::string>& GetTexts() const { return texts_; }
  void AppendText(const std::string& text) { texts_.push_back(text); }
  // Index of the first equal text, or -1.
  int32_t IndexOfText(const std::string& text) const;
  uint32_t CountText(const std::string& text) const;
  // 1 when a text was removed, else 0.
  int RemoveText(const std::string& text);
  // How many were removed.
  uint32_t RemoveAllText(const std::string& text);
  void ClearTexts() { texts_.clear(); }

 private:
  static uint16_t IncrementMinor(uint32_t& version);
  static uint16_t IncrementMajor(uint32_t& version);

  uint32_t first_version_ = 0;
  uint32_t second_version_ = 0;
  uint16_t kind_ = 1;
  uint32_t first_number_ = 0;
  uint32_t second_number_ = 0;
  std::vector<std::string> texts_;
};

class GCapabilities : public GObject {
  DRV_PERSISTENT_CLASS(GCapabilities, GObject, classid::kCapabilities)

 public:
  // The most bits that Set and the constructors give a record; a bit beyond is never set. (A restored
  // record holds what its input holds.)
  static constexpr uint32_t kMaxBits = 1u << 20;

  GCapabilities() = default;
  explicit GCapabilities(const int32_t& id) : GObject(id) {}
  GCapabilities(const int32_t& id, uint32_t length);
  GCapabilities(const int32_t& id, uint32_t length, uint32_t bit);
  GCapabilities(const int32_t& id, uint32_t length, std::initializer_list<uint32_t> bits);
  GCapabilities(const GCapabilities&) = default;

  uint32_t StoreSize() const override { return GObject::StoreSize() + 8 + ByteCount(); }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // True when the bit lies inside the vector and is set.
  bool IsSupported(uint32_t bit) const { return bit < bits_.size() && bits_[bit]; }
  // A bit at or beyond the length first grows the vector to hold it.
  void Set(uint32_t bit);
  void Set(std::initializer_list<uint32_t> bits);
  // Bits beyond the length are ignored.
  void Clear(uint32_t bit);
  void Clear(std::initializer_list<uint32_t> bits);
  uint32_t GetLength() const { return static_cast<uint32_t>(bits_.size()); }
  uint32_t CountSet() const;
  bool AllSet(std::initializer_list<uint32_t> bits) const;
  bool AnySet(std::initializer_list<uint32_t> bits) const;
  bool AllInside(std::initializer_list<uint32_t> bits) const;

 private:
  uint32_t ByteCount() const { return (GetLength() + 7) / 8; }
  std::vector<bool> bits_;
};

// The composite that carries a chain node's configuration objects.
class GConfiguration : public MPersistentComposite {
  DRV_PERSISTENT_CLASS(GConfiguration, MPersistentComposite, classid::kConfiguration)

 public:
  GConfiguration() = default;
  explicit GConfiguration(const int32_t& id) : MPersistentComposite(id) {}
  GConfiguration(const GConfiguration&) = default;

  uint32_t StoreSize() const override { return MPersistentComposite::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // An object equal to a held child is deleted, unless it is a configuration itself.
  void AddChild(GObject* child) override;
};

// Descriptor of a device-management object that the outside agent answers for (user-interface library).
class GPMLDescriptor : public GObject {
  DRV_PERSISTENT_CLASS(GPMLDescriptor, GObject, classid::kPMLDescriptor)

 public:
  GPMLDescriptor() = default;
  GPMLDescriptor(const std::u16string& name, int32_t number) : name_(name), number_(number) {}
  GPMLDescriptor(const std::u16string& name, int32_t number, const std::string& data)
      : name_(name), number_(number), data_(data) {}
  GPMLDescriptor(const GPMLDescriptor&) = default;

  uint32_t StoreSize() const override {
    return GObject::StoreSize() + 16 + 2 * static_cast<uint32_t>(name_.size()) + static_cast<uint32_t>(data_.size());
  }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // The name decides; number and data are not compared.
  bool Equals(const GObject* other) const override;

  const std::u16string& GetName() const { return name_; }
  int32_t GetNumber() const { return number_; }
  const std::string& GetData() const { return data_; }
  void SetName(const std::u16string& name, int32_t number) {
    name_ = name;
    number_ = number;
  }
  void SetData(const std::string& data) { data_ = data; }
  bool operator<(const GPMLDescriptor& other) const { return name_ < other.name_; }

 private:
  std::u16string name_;
  int32_t number_ = 0;
  std::string data_;
};

class GPersistableLong : public GObject {
  DRV_PERSISTENT_CLASS(GPersistableLong, GObject, classid::kPersistableLong)

 public:
  GPersistableLong() = default;
  explicit GPersistableLong(int32_t value) : value_(value) {}
  // Object id 0 and a new serial.
  GPersistableLong(const GPersistableLong& other) : GObject(), value_(other.value_) {}

  uint32_t StoreSize() const override { return GObject::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  bool EqualsSameType(const GObject* other) const override;
  int CompareTo(const GObject* other) const override;

  int32_t GetValue() const { return value_; }

 private:
  int32_t value_ = 0;
};

class GPersistableULong : public GObject {
  DRV_PERSISTENT_CLASS(GPersistableULong, GObject, classid::kPersistableULong)

 public:
  GPersistableULong() = default;
  explicit GPersistableULong(uint32_t value) : value_(value) {}
  GPersistableULong(const GPersistableULong& other) : GObject(), value_(other.value_) {}

  uint32_t StoreSize() const override { return GObject::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  bool EqualsSameType(const GObject* other) const override;
  int CompareTo(const GObject* other) const override;

  uint32_t GetValue() const { return value_; }

 private:
  uint32_t value_ = 0;
};

// The library's version as two words (4.2 and 1.8: the first word's high half first), and the texts of
// its build date and time.
void GetLibraryVersion(uint32_t& first, uint32_t& second);
const char* GetLibraryBuildDate();
const char* GetLibraryBuildTime();
