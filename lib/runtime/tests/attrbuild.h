#pragma once
// Builders of small settings trees for the runtime's tests and fuzz harnesses: a value, a composite of
// children, a resolution entry.
#include <cstdint>
#include <initializer_list>

#include "core/attrib.h"
#include "core/valattr.h"

namespace attrbuild {

inline GValueAttribute* V(int16_t value, int32_t id) { return new GValueAttribute(value, id); }

template <typename T = GAttributeComposite>
T* C(int32_t id, std::initializer_list<GObject*> children) {
  auto* composite = new T(id);
  for (GObject* child : children) composite->AddChild(child);
  return composite;
}

inline GAttributeComposite* Resolution(int16_t x, int16_t y, int16_t mode) {
  return C(0, {V(x, 323), V(y, 324), V(mode, 325)});
}

}  // namespace attrbuild
