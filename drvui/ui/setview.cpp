/*
 * Reads and writes settings by id through one borrowed composite. Each lookup starts at FindFirst,
 * and the typed finders pass its match through a class check, so an absent attribute and one of
 * the wrong class look alike to the caller. Writes refuse a read-only view or a null composite,
 * then hand the composite a new or a replacement attribute. SetValue and SetString give the
 * context the old attribute before replacing it, an order that undo and the rules depend on.
 */
#include "setview.h"

#include "core/attrids.h"
#include "core/enumattr.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "runtime/media.h"
#include "uictx.h"

namespace {

template <typename T>
T* As(GObject* object) {
  // Null comes back as null, so a finder can wrap a lookup without testing it first.
  return object != nullptr && object->IsKindOf(T::kClassId) ? dynamic_cast<T*>(object) : nullptr;
}

// Both ends are custom: 16384 and 17383 pass, 17384 is a standard code again.
bool IsCustomCode(int16_t code) { return code >= uictx::kFirstCustomCode && code <= uictx::kLastCustomCode; }

}  // namespace

// Worked out from the composite at each call, since EnterComposite can move the view onto the UI
// state, where SetValue may create values.
bool GSettingsView::IsUIStateView() const {
  return composite_ != nullptr && composite_->GetId() == attrid::kUIState;
}

GObject* GSettingsView::FindFirst(int32_t id) const {
  return composite_ != nullptr ? composite_->FindById(id) : nullptr;
}

GObject* GSettingsView::FindAttribute(int32_t id, ClassId classId) const {
  GObject* found = FindFirst(id);
  return found != nullptr && found->IsKindOf(classId) ? found : nullptr;
}

bool GSettingsView::Contains(int32_t id) const { return FindFirst(id) != nullptr; }

GValueAttribute* GSettingsView::FindValue(int32_t id) const { return As<GValueAttribute>(FindFirst(id)); }

GRangeAttribute* GSettingsView::FindRange(int32_t id) const { return As<GRangeAttribute>(FindFirst(id)); }

GStringAttribute* GSettingsView::FindString(int32_t id) const { return As<GStringAttribute>(FindFirst(id)); }

GEnumAttribute* GSettingsView::FindEnum(int32_t id) const { return As<GEnumAttribute>(FindFirst(id)); }

GAttributeComposite* GSettingsView::FindComposite(int32_t id) const {
  return As<GAttributeComposite>(FindFirst(id));
}

GEnumAttribute* GSettingsView::FindPaperSizeChoices() const { return FindEnum(attrid::kCustomSizes); }

GObject* GSettingsView::FindQuickSetTemplate() const { return FindFirst(attrid::kPresetTemplate); }

std::unique_ptr<GObject> GSettingsView::CloneAttribute(int32_t id) const {
  GObject* found = FindFirst(id);
  return std::unique_ptr<GObject>(found != nullptr ? found->DeepCopy() : nullptr);
}

// The output is overwritten even when the id is absent, so a default stored there beforehand is
// lost. A caller with its own fallback must test the answer, as ValueOr does for the rules.
bool GSettingsView::GetValue(int32_t id, int16_t& value) const {
  GValueAttribute* found = FindValue(id);
  value = found != nullptr ? found->GetValue() : 0;
  return found != nullptr;
}

bool GSettingsView::GetString(int32_t id, std::string& text) const {
  GStringAttribute* found = FindString(id);
  text = found != nullptr ? found->GetString() : std::string();
  return found != nullptr;
}

bool GSettingsView::GetWString(int32_t id, std::u16string& text) const {
  std::string narrow;
  const bool found = GetString(id, narrow);
  text = NarrowToWide(narrow);
  return found;
}

bool GSettingsView::GetRangeMin(int32_t id, int16_t& value) const {
  GRangeAttribute* found = FindRange(id);
  value = found != nullptr ? found->GetMin() : 0;
  return found != nullptr;
}

bool GSettingsView::GetRangeMax(int32_t id, int16_t& value) const {
  GRangeAttribute* found = FindRange(id);
  value = found != nullptr ? found->GetMax() : 0;
  return found != nullptr;
}

bool GSettingsView::GetRangeStep(int32_t id, int16_t& value) const {
  GRangeAttribute* found = FindRange(id);
  value = found != nullptr ? found->GetStep() : 0;
  return found != nullptr;
}

bool GSettingsView::GetRangeValue(int32_t id, int16_t& value) const {
  GRangeAttribute* found = FindRange(id);
  value = found != nullptr ? found->GetValue() : 0;
  return found != nullptr;
}

bool GSettingsView::IsChanged(int32_t id) const {
  return context_ != nullptr && context_->IsChangePending(id, std::nullopt);
}

// Only the composite changes: the context and the read-only flag stay, while later lookups and
// writes no longer reach anything outside the entered composite.
bool GSettingsView::EnterComposite(int32_t id) {
  GAttributeComposite* found = FindComposite(id);
  if (found == nullptr) return false;
  composite_ = found;
  return true;
}

bool GSettingsView::SetValue(int32_t id, int16_t value) {
  if (readOnly_ || composite_ == nullptr) return false;
  if (IsUIStateView()) {
    GObject* present = FindFirst(id);
    if (present != nullptr && !present->IsKindOf(classid::kValueAttribute)) {
      // A UI-state value of another kind (from a damaged store) reads as 0 and gives way to the value.
      if (GObject* removed = composite_->RemoveById(id)) DropObject(removed);
      present = nullptr;
    }
    // Creation returns before RecordChange. Writing 1 to a missing id and then 0 therefore records
    // only the second write, with 1 as the old value.
    if (present == nullptr) {
      composite_->AddChild(new GValueAttribute(value, id));
      return true;
    }
  }
  GValueAttribute* found = FindValue(id);
  if (found == nullptr) return false;
  // Leaving early keeps the id out of the recorded changes, so a rule that writes the value
  // already present does not look like a new change.
  if (found->GetValue() == value) return true;
  // Must come before the replacement, while the attribute still holds the old value.
  RecordChange(*found);
  // Starts as a copy of the present attribute, so only the value differs. It is a local, of which
  // the composite takes a copy.
  GValueAttribute replacement(*found);
  replacement.SetValue(value);
  composite_->ReplaceById(id, &replacement);
  return true;
}

bool GSettingsView::SetString(int32_t id, const std::string& text) {
  if (readOnly_ || composite_ == nullptr) return false;
  GStringAttribute* found = FindString(id);
  if (found == nullptr) return false;
  if (found->GetString() == text) return true;
  RecordChange(*found);
  GStringAttribute replacement(text, id);
  composite_->ReplaceById(id, &replacement);
  return true;
}

bool GSettingsView::SetWString(int32_t id, const std::u16string& text) { return SetString(id, WideToNarrow(text)); }

bool GSettingsView::CreateValue(int16_t value, int32_t id) {
  if (readOnly_ || composite_ == nullptr) return false;
  // The search goes depth-first and ignores the class, so a match of any kind further down also
  // prevents the creation, and its value stays untouched.
  if (FindFirst(id) == nullptr) composite_->AddChild(new GValueAttribute(value, id));
  return true;
}

int GSettingsView::ReplaceAttribute(int32_t id, const GObject& attribute) {
  if (readOnly_ || composite_ == nullptr) return 0;
  return composite_->ReplaceById(id, &attribute);
}

bool GSettingsView::RecordChange(const GAttribute& attribute) {
  if (readOnly_) return false;
  // A view without a context records nothing but still answers true.
  if (context_ != nullptr) context_->RecordChange(attribute, std::nullopt);
  return true;
}

GMedia* GSettingsView::FindPaperSize(int16_t code, int16_t orientation, int16_t xRes, int16_t yRes) const {
  auto* pool = As<GMediaPool>(FindFirst(attrid::kMediaList));
  // A custom size comes from the context and needs no media pool; the orientation plays no part in
  // that request.
  if (IsCustomCode(code)) {
    if (context_ != nullptr) {
      if (GMedia* custom = context_->MakeCustomPaperSize(code, xRes, yRes)) return custom;
    }
    // With no context, or no custom size from it, the search goes on as for Letter, in the
    // requested orientation and resolution.
    code = mediaid::kLetter;
  }
  return pool != nullptr ? pool->FindMediaById(code, orientation, static_cast<uint16_t>(xRes), static_cast<uint16_t>(yRes))
                         : nullptr;
}
