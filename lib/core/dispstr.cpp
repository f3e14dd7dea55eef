/*
 * Persists, copies and compares a coded pair of texts, and an attribute that contains one. The
 * attribute delegates to the nested string, which travels through the object stream as an object
 * of its own. Each Restore reads its base part first, then the version, then the fields in the
 * order Store wrote them.
 */
#include "core/dispstr.h"

#include "core/objstream.h"
#include "core/vstream.h"

// ---- GDisplayString -------------------------------------------------------------------------------------

GDisplayString::GDisplayString(uint16_t code, const char* text, const char* second_text)
    : code_(code), text_(text != nullptr ? text : ""), second_text_(second_text != nullptr ? second_text : "") {}

// Includes the base assignment, so the target also takes over the identity of the source and not
// just its texts.
void GDisplayString::Assign(const GDisplayString& other) {
  if (this == &other) return;
  GObject::operator=(other);
  code_ = other.code_;
  text_ = other.text_;
  second_text_ = other.second_text_;
}

void GDisplayString::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  // The second text comes first.
  s.PutNarrowString(second_text_);
  s.PutNarrowString(text_);
  s.PutUShort(code_);
}

void GDisplayString::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  std::string second, text;
  uint16_t code;
  // The reading order mirrors Store. Nothing is assigned until all three reads succeed, so a
  // truncated input cannot mix old and new texts.
  if (!s.GetNarrowString(second) || !s.GetNarrowString(text) || !s.GetUShort(code)) return;
  second_text_ = std::move(second);
  text_ = std::move(text);
  code_ = code;
}

bool GDisplayString::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GDisplayString*>(other);
  return o != nullptr && o->code_ == code_ && o->text_ == text_ && o->second_text_ == second_text_;
}

// ---- GDisplayStringAttribute ----------------------------------------------------------------------------

GDisplayStringAttribute& GDisplayStringAttribute::operator=(const GDisplayStringAttribute& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    display_.Assign(other.display_);
  }
  return *this;
}

uint32_t GDisplayStringAttribute::StoreSize() const {
  GSizeScope scope;
  // The 4 is the version number that Store writes ahead of the nested object.
  return GAttribute::StoreSize() + 4 + NestedStoreSize(&display_);
}

void GDisplayStringAttribute::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(1);
  WriteObject(s, &display_);
}

void GDisplayStringAttribute::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  ReadObjectInto(s, display_);
}

bool GDisplayStringAttribute::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GDisplayStringAttribute*>(other);
  // The nested comparison also looks at the object id of the display string, so two attributes
  // with the same code and texts differ when those inner ids differ.
  return o != nullptr && display_.Equals(&o->display_);
}
