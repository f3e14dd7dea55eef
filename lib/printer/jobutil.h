#pragma once
// Small helpers of the job controller for reading and writing settings in a tree.
#include <cstdint>
#include <string>

#include "core/attrib.h"
#include "core/valattr.h"

namespace jobutil {

// The 16-bit value of setting `id` in the tree; false when the tree has no value attribute of that id.
inline bool ReadValue(GObject* tree, int32_t id, int16_t& value) {
  GValueAttribute* a = FindKind<GValueAttribute>(tree, id);
  if (a == nullptr) return false;
  value = a->GetValue();
  return true;
}

// The value, or the fallback when it is missing.
inline int16_t ValueOr(GObject* tree, int32_t id, int16_t fallback) {
  int16_t value = fallback;
  ReadValue(tree, id, value);
  return value;
}

// True when the setting exists and holds exactly `expected`.
inline bool ValueIs(GObject* tree, int32_t id, int16_t expected) {
  int16_t value = 0;
  return ReadValue(tree, id, value) && value == expected;
}

// Sets an existing value setting; false when there is none.
inline bool SetValue(GObject* tree, int32_t id, int16_t value) {
  GValueAttribute* a = FindKind<GValueAttribute>(tree, id);
  if (a == nullptr) return false;
  a->SetValue(value);
  return true;
}

// Sets the value setting, adding it to the tree when it is missing.
inline void SetOrAddValue(GObject* tree, int32_t id, int16_t value) {
  if (tree == nullptr || SetValue(tree, id, value)) return;
  tree->AddChild(new GValueAttribute(value, id));
}

// The string of a string setting; false when there is none.
inline bool ReadString(GObject* tree, int32_t id, std::string& text) {
  GStringAttribute* a = FindKind<GStringAttribute>(tree, id);
  if (a == nullptr) return false;
  text = a->GetString();
  return true;
}

// A deep copy of the setting (owned by the caller), or none.
inline GObject* CopyOf(GObject* tree, int32_t id) {
  if (tree == nullptr) return nullptr;
  GObject* found = tree->GetId() == id ? tree : tree->FindById(id);
  return found != nullptr ? found->DeepCopy() : nullptr;
}

// Adds a deep copy of the setting to the target when the source has it; answers whether it did.
inline bool AddCopy(GObject* target, GObject* source, int32_t id, int32_t newId = -1) {
  GObject* copy = CopyOf(source, id);
  if (copy == nullptr) return false;
  if (newId >= 0) copy->SetId(newId);
  target->AddChild(copy);
  return true;
}

}  // namespace jobutil
