#pragma once
// Option code lists of the printer model: for one source code, the 16-bit codes of another option that
// go with it (media codes a paper source accepts; codes a booklet target size allows).
#include <cstdint>
#include <vector>

#include "core/attrib.h"

// The layout and operations the two lists share.
class GOptCodeList : public GAttribute {
 public:
  GOptCodeList() = default;
  GOptCodeList(int16_t source_code, int16_t value) : value_(value), source_code_(source_code) {}
  GOptCodeList(const GOptCodeList&) = default;

  uint32_t StoreSize() const override {
    return GAttribute::StoreSize() + 12 + 2 * static_cast<uint32_t>(codes_.size());
  }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // The value carried with the list is not compared.
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks&) override { return 1; }
  // The lists hold codes, not child objects.
  std::unique_ptr<GIterator> CreateIterator() override { return nullptr; }

  int16_t GetSourceCode() const { return source_code_; }
  int16_t GetValue() const { return value_; }
  // Number of codes, as 16 bits.
  int16_t GetCodeCount() const { return static_cast<int16_t>(codes_.size()); }
  // The code at the index, or -1 (0xFFFF, "no code") outside 0 to count - 1.
  virtual int16_t GetAt(int16_t index) const;

 protected:
  static constexpr uint32_t kVersion = 2;
  void AppendCode(int16_t code) { codes_.push_back(code); }

 private:
  int16_t value_ = 0;
  int16_t source_code_ = 0;
  std::vector<int16_t> codes_;
};

// The media codes that one paper source accepts.
class GOptMediaComposite : public GOptCodeList {
  DRV_PERSISTENT_CLASS(GOptMediaComposite, GOptCodeList, classid::kOptMediaComposite)

 public:
  GOptMediaComposite() = default;
  GOptMediaComposite(int16_t source_code, int16_t value) : GOptCodeList(source_code, value) {}
  GOptMediaComposite(const GOptMediaComposite&) = default;

  void Append(int16_t code) { AppendCode(code); }
};

// The codes that one booklet target paper size allows, appended in pairs.
class GBookletComposite : public GOptCodeList {
  DRV_PERSISTENT_CLASS(GBookletComposite, GOptCodeList, classid::kBookletComposite)

 public:
  GBookletComposite() = default;
  GBookletComposite(int16_t source_code, int16_t value) : GOptCodeList(source_code, value) {}
  GBookletComposite(const GBookletComposite&) = default;

  void AppendPair(int16_t first, int16_t second) {
    AppendCode(first);
    AppendCode(second);
  }
};
