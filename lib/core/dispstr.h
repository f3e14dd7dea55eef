/*
 * Keeps the code and both texts as plain values and makes them persistent and comparable. The
 * attribute holds its display string by value, so copying the attribute copies the texts, and no
 * ownership has to be tracked between the two.
 */
#pragma once
// Display strings: a 16-bit code with two narrow texts, by which the model names things to the user, and
// the attribute that wraps one in a settings tree.
#include <cstdint>
#include <string>

#include "core/attrib.h"

class GDisplayString : public GObject {
  DRV_PERSISTENT_CLASS(GDisplayString, GObject, classid::kDisplayString)

 public:
  GDisplayString() = default;
  // A text given as none is empty.
  GDisplayString(uint16_t code, const char* text, const char* second_text);
  GDisplayString(const GDisplayString&) = default;
  GDisplayString& operator=(const GDisplayString&) = default;

  uint32_t StoreSize() const override {
    // Must match what Store writes: 4 bytes of version, 2 of code, and 4 for each text on top of
    // its characters. Texts of 2 and 1 characters therefore add 14 + 3 = 17 bytes to the base
    // size.
    return GObject::StoreSize() + 14 + static_cast<uint32_t>(text_.size() + second_text_.size());
  }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  uint16_t GetCode() const { return code_; }
  // The reference points into this object, so a later SetText or Assign changes what the caller
  // sees.
  const std::string& GetText() const { return text_; }
  const std::string& GetSecondText() const { return second_text_; }
  void SetCode(uint16_t code) { code_ = code; }
  void SetText(const std::string& text) { text_ = text; }
  void SetSecondText(const std::string& text) { second_text_ = text; }
  // Object id, serial, code and both texts.
  void Assign(const GDisplayString& other);

 private:
  uint16_t code_ = 0;
  std::string text_;
  std::string second_text_;
};

class GDisplayStringAttribute : public GAttribute {
  DRV_PERSISTENT_CLASS(GDisplayStringAttribute, GAttribute, classid::kDisplayStringAttribute)

 public:
  GDisplayStringAttribute() = default;
  GDisplayStringAttribute(uint16_t code, const char* text, const char* second_text)
      : display_(code, text, second_text) {}
  // The id goes to the attribute alone; the nested string is built without one.
  GDisplayStringAttribute(const int32_t& id, uint16_t code, const char* text, const char* second_text)
      : GAttribute(id), display_(code, text, second_text) {}
  GDisplayStringAttribute(const GDisplayStringAttribute&) = default;
  GDisplayStringAttribute& operator=(const GDisplayStringAttribute& other);

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  // Never visited.
  int16_t Accept(MPeripheralHooks&) override { return 0; }

  const GDisplayString& GetDisplayString() const { return display_; }
  // Goes through Assign, so the nested string also takes the object id and serial of the argument.
  void SetDisplayString(const GDisplayString& display) { display_.Assign(display); }

 private:
  GDisplayString display_;
};
