#pragma once
// GSettingsView: how features, wrappers and rules read and write settings. A view looks at one composite
// (the settings root, the UI-state composite, the printer model's configuration or the defaults), finds
// attributes by id depth-first from it and checks their class before touching them; absent attributes
// read as 0 or as an empty text. A writable view records the value before every write that changes it
// with its GUIContext, so that the rules learn which ids changed and the change can be undone.
//
// The UI state is the settings composite 283: 16-bit values under ids 0x4000xxxx, created on their first
// write (that creation is not recorded); a missing value reads as 0.
#include <cstdint>
#include <memory>
#include <string>

#include "core/attrib.h"
#include "core/classids.h"

class GEnumAttribute;
class GMedia;
class GRangeAttribute;
class GStringAttribute;
class GUIContext;
class GValueAttribute;

class GSettingsView {
 public:
  // The composite: an attribute composite, or the printer model's configuration.
  GSettingsView(GObject* composite, GUIContext* context, bool readOnly)
      : composite_(composite), context_(context), readOnly_(readOnly) {}

  GObject* GetComposite() const { return composite_; }
  GUIContext* GetContext() const { return context_; }
  bool IsReadOnly() const { return readOnly_; }
  // Whether this is the view on the UI-state composite.
  bool IsUIStateView() const;

  // ---- lookups: the first attribute with the id, depth-first (borrowed) ------------------------------
  // The first match when it is of the class, else none (a deeper match of the right class is not looked
  // for).
  GObject* FindAttribute(int32_t id, ClassId classId) const;
  bool IsOfClass(int32_t id, ClassId classId) const { return FindAttribute(id, classId) != nullptr; }
  bool Contains(int32_t id) const;
  GValueAttribute* FindValue(int32_t id) const;
  GRangeAttribute* FindRange(int32_t id) const;
  GStringAttribute* FindString(int32_t id) const;
  GEnumAttribute* FindEnum(int32_t id) const;
  // A composite or an enumeration.
  GAttributeComposite* FindComposite(int32_t id) const;
  // The custom paper sizes (enumeration 276) and the Quick Sets template (375).
  GEnumAttribute* FindPaperSizeChoices() const;
  GObject* FindQuickSetTemplate() const;
  // A deep copy of the first match, or none.
  std::unique_ptr<GObject> CloneAttribute(int32_t id) const;

  // ---- typed reads: false (and 0 or an empty text) when absent ---------------------------------------
  bool GetValue(int32_t id, int16_t& value) const;
  bool GetString(int32_t id, std::string& text) const;
  bool GetWString(int32_t id, std::u16string& text) const;
  bool GetRangeMin(int32_t id, int16_t& value) const;
  bool GetRangeMax(int32_t id, int16_t& value) const;
  bool GetRangeStep(int32_t id, int16_t& value) const;
  bool GetRangeValue(int32_t id, int16_t& value) const;
  // Whether the id was written since the outermost change scope opened.
  bool IsChanged(int32_t id) const;

  // Narrows the view to the composite (or enumeration) with the id; false, the view unchanged, when absent.
  bool EnterComposite(int32_t id);

  // ---- writes: false on a read-only view, which never writes -----------------------------------------
  // Writes a 16-bit value: a value equal to the present one is not recorded (true). On the UI-state view a
  // missing value, or one of another class, is created (not recorded); elsewhere a missing value is false.
  bool SetValue(int32_t id, int16_t value);
  // Replaces an existing string attribute when its text differs (recorded); true when it exists.
  bool SetString(int32_t id, const std::string& text);
  // The same with a wide text, stored narrowed.
  bool SetWString(int32_t id, const std::u16string& text);
  // Appends a value attribute under the view's composite when the id is absent there; not recorded; true.
  bool CreateValue(int16_t value, int32_t id);
  // Replaces the first attribute with the id by a copy of the given one; not recorded; the composite's
  // answer (non-zero when replaced).
  int ReplaceAttribute(int32_t id, const GObject& attribute);
  // Records the attribute's present value as changed (before a write the view does not make itself).
  bool RecordChange(const GAttribute& attribute);

  // ---- paper sizes (media of the media pool 189 of the view's composite) -----------------------------
  // A standard code (below 0x4000 or above 17383): the pool's media of that code, orientation and
  // resolution. A custom code: the context's custom size of that code (GUIContext::MakeCustomPaperSize),
  // else the pool's Letter. None when there is no such media.
  GMedia* FindPaperSize(int16_t code, int16_t orientation, int16_t xRes, int16_t yRes) const;
  GMedia* FindPaperSizeAt(int16_t code, int16_t orientation, int16_t resolution) const {
    return FindPaperSize(code, orientation, resolution, resolution);
  }

 private:
  GObject* FindFirst(int32_t id) const;

  GObject* composite_;
  GUIContext* context_;
  bool readOnly_;
};
