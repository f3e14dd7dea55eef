#pragma once
// Small helpers that keep the model source readable: each makes one settings object, owned by the caller
// until it is added to a composite.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/assoc.h"
#include "core/attrib.h"
#include "core/modelrec.h"
#include "core/state.h"
#include "core/valattr.h"

namespace model {

// Every object draws its serial from a counter when it is made, and the serials are stored with the model.
// So no call here takes two new objects as its arguments (whose order each compiler picks): each is made
// in a statement of its own, in the order that fixes the model's bytes. An association's value is made
// before its key.

// A 16-bit setting.
inline GValueAttribute* Value(int32_t id, int16_t value) { return new GValueAttribute(value, id); }
// A text setting.
inline GStringAttribute* Text(int32_t id, const char* text) { return new GStringAttribute(text, id); }
// A range setting: minimum, maximum, step and current value.
inline GRangeAttribute* Range(int32_t id, int16_t minimum, int16_t maximum, int16_t step, int16_t value) {
  return new GRangeAttribute(minimum, maximum, step, value, id);
}

// An attribute composite holding the given children in order.
inline GAttributeComposite* Group(int32_t id, std::initializer_list<GAttribute*> children) {
  auto* group = new GAttributeComposite(id);
  for (GAttribute* child : children) group->AddChild(child);
  return group;
}

// A state (at most one attribute per class and id) holding the given children in order.
inline GState* State(int32_t id, std::initializer_list<GAttribute*> children) {
  auto* state = new GState(id);
  for (GAttribute* child : children) state->AddChild(child);
  return state;
}

// A list of 16-bit values, each with attribute id `elementId`.
inline GAttributeComposite* ValueList(int32_t id, std::initializer_list<int16_t> values, int32_t elementId = 0) {
  auto* list = new GAttributeComposite(id);
  for (int16_t value : values) list->AddChild(new GValueAttribute(value, elementId));
  return list;
}

// A list of texts (attribute id 0 each).
inline GAttributeComposite* TextList(int32_t id, std::initializer_list<const char*> texts) {
  auto* list = new GAttributeComposite(id);
  for (const char* text : texts) list->AddChild(new GStringAttribute(text, 0));
  return list;
}

// An association list from codes (value attributes with id 0) to 16-bit values (value attributes with id 0).
inline MAssociationList* CodeTable(int32_t id, std::initializer_list<std::pair<int16_t, int16_t>> pairs) {
  auto* table = new MAssociationList(id);
  for (auto [code, value] : pairs) {
    GObject* valueObject = new GValueAttribute(value, 0);
    table->AddChild(new MPersistentAssociation(new GValueAttribute(code, 0), valueObject, 0));
  }
  return table;
}

// An association list from 32-bit numbers to texts.
inline MAssociationList* NameTable(int32_t id, std::initializer_list<std::pair<int32_t, const char*>> pairs) {
  auto* table = new MAssociationList(id);
  for (auto [key, text] : pairs) {
    GObject* value = new GStringAttribute(text, 0);
    table->AddChild(new MPersistentAssociation(new GPersistableLong(key), value, 0));
  }
  return table;
}

// An association list from codes to selection strings (text with a selection code).
inline MAssociationList* SelectionTable(int32_t id, std::initializer_list<std::pair<int16_t, const char*>> pairs) {
  auto* table = new MAssociationList(id);
  for (auto [key, text] : pairs) {
    GObject* value = new GSelectionString(text, key, 0);
    table->AddChild(new MPersistentAssociation(new GPersistableLong(key), value, 0));
  }
  return table;
}

}  // namespace model
