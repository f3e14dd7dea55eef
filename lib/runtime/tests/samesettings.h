#pragma once
// Compares settings trees by setting rather than by position.
#include <memory>
#include <vector>

#include "core/object.h"

namespace drvtest {

// Two trees hold the same settings when each composite holds the same children, in any order: the decoder
// appends the template's defaults after what the data held, and the settings are found by id.
inline bool SameSettings(GObject* a, GObject* b) {
  if (a == nullptr || b == nullptr || a->GetId() != b->GetId() || a->TypeId() != b->TypeId()) return false;
  if (a->AsComposite() == nullptr || b->AsComposite() == nullptr) return a->Equals(b);
  if (a->GetCount() != b->GetCount()) return false;
  std::vector<bool> used(b->GetCount(), false);
  std::unique_ptr<GIterator> ia = a->CreateIterator();
  while (ia && ia->Next()) {
    bool found = false;
    std::unique_ptr<GIterator> ib = b->CreateIterator();
    for (size_t i = 0; !found && ib && ib->Next(); ++i) {
      if (!used[i] && SameSettings(ia->Current(), ib->Current())) found = used[i] = true;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace drvtest
