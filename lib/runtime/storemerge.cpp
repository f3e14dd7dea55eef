#include "runtime/storemerge.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/valattr.h"
#include "runtime/formtray.h"

namespace storemerge {
namespace {

bool Same(const GObject* a, const GObject* b) { return a == nullptr ? b == nullptr : b != nullptr && a->Equals(b); }

// The copy's composites take the original's serial and changed flag (a deep copy draws new ones), so that
// the copy stores the very bytes the original stores.
void KeepIdentity(GObject* copy, const GObject* original) {
  const auto* from = dynamic_cast<const GAttributeComposite*>(original);
  auto* to = dynamic_cast<GAttributeComposite*>(copy);
  if (from == nullptr || to == nullptr) return;
  static_cast<GAttribute&>(*to) = static_cast<const GAttribute&>(*from);
  for (uint32_t i = 0; i < from->GetCount() && i < to->GetCount(); ++i) KeepIdentity(to->ChildAt(i), from->ChildAt(i));
}

// A deep copy that stores as the original does.
GObject* CopyOf(const GObject* object) {
  if (object == nullptr) return nullptr;
  GObject* copy = object->DeepCopy();
  KeepIdentity(copy, object);
  return copy;
}

// The ids whose value names an entry of a list whose entries share one id.
constexpr int32_t kNamingIds[] = {attrid::kWatermarkEntryName, attrid::kPrinterModel};

// The name an entry carries, or none.
bool EntryName(const GObject* entry, std::string* name) {
  const auto* composite = dynamic_cast<const GAttributeComposite*>(entry);
  for (uint32_t i = 0; composite != nullptr && i < composite->GetCount(); ++i) {
    const GObject* child = composite->ChildAt(i);
    if (child == nullptr) continue;
    for (int32_t naming : kNamingIds) {
      if (child->GetId() != naming) continue;
      if (const auto* text = dynamic_cast<const GStringAttribute*>(child)) {
        *name = "s" + text->GetString();
        return true;
      }
      if (const auto* value = dynamic_cast<const GValueAttribute*>(child)) {
        *name = "v" + std::to_string(value->GetValue());
        return true;
      }
    }
  }
  return false;
}

// The identity an entry carries, or none.
const GStringAttribute* IdentityOf(const GObject* entry) {
  const auto* composite = dynamic_cast<const GAttributeComposite*>(entry);
  for (uint32_t i = 0; composite != nullptr && i < composite->GetCount(); ++i) {
    const GObject* child = composite->ChildAt(i);
    if (child != nullptr && child->GetId() == attrid::kEntryIdentity) {
      if (const auto* text = dynamic_cast<const GStringAttribute*>(child)) return text;
    }
  }
  return nullptr;
}

// A list whose entries each keep an identity of their own: the watermark list (also the user's own pool).
bool IsEntryList(const GObject* composite) {
  return composite != nullptr && composite->GetId() == attrid::kWatermarkList;
}

// The name of a list's entry; empty without one.
std::string ListEntryName(const GObject* entry) {
  const auto* composite = dynamic_cast<const GAttributeComposite*>(entry);
  for (uint32_t i = 0; composite != nullptr && i < composite->GetCount(); ++i) {
    const GObject* child = composite->ChildAt(i);
    if (child == nullptr || child->GetId() != attrid::kWatermarkEntryName) continue;
    if (const auto* text = dynamic_cast<const GStringAttribute*>(child)) return text->GetString();
  }
  return {};
}

// 16 hexadecimal digits of a 64-bit FNV-1a digest of an entry's values and texts (its identity aside).
std::string ContentDigest(const GAttributeComposite& entry) {
  uint64_t digest = 0xCBF29CE484222325ull;
  const auto add = [&digest](const std::string& part) {
    for (const char c : part + '\x1F') {
      digest ^= static_cast<uint8_t>(c);
      digest *= 0x100000001B3ull;
    }
  };
  for (uint32_t i = 0; i < entry.GetCount(); ++i) {
    const GObject* child = entry.ChildAt(i);
    if (child == nullptr || child->GetId() == attrid::kEntryIdentity) continue;
    add(std::to_string(child->GetId()));
    if (const auto* value = dynamic_cast<const GValueAttribute*>(child)) add(std::to_string(value->GetValue()));
    if (const auto* text = dynamic_cast<const GStringAttribute*>(child)) add(text->GetString());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, digest >>= 4) out[static_cast<size_t>(i)] = kHex[digest & 0xF];
  return out;
}

}  // namespace

std::vector<std::string> IdentitiesOf(const GAttributeComposite& list) {
  std::vector<std::string> identities;
  std::map<std::string, int> named;  // entries of each name so far
  std::map<std::string, int> taken;  // identities so far
  for (uint32_t i = 0; i < list.GetCount(); ++i) {
    const GObject* entry = list.ChildAt(i);
    const std::string name = ListEntryName(entry);
    const int place = ++named[name];
    const GStringAttribute* own = IdentityOf(entry);
    // An entry stored before entries had identities: its name and its place among the entries of that name.
    std::string identity = own != nullptr ? own->GetString() : "=" + std::to_string(place) + ":" + name;
    // An identity an entry before it holds (a list not written by a merge): its place among those.
    if (const int before = taken[identity]++; before > 0) {
      std::string again;
      for (int n = before + 1; again.empty() || taken.count(again) != 0; ++n)
        again = identity + "=" + std::to_string(n);
      identity = again;
      ++taken[identity];
    }
    identities.push_back(std::move(identity));
  }
  return identities;
}

namespace {

// The children of one version of a composite by the key that knows them in all three, in their order.
struct Keyed {
  std::vector<std::pair<std::string, const GObject*>> order;
  std::map<std::string, const GObject*> byKey;
  const GObject* Find(const std::string& key) const {
    const auto it = byKey.find(key);
    return it != byKey.end() ? it->second : nullptr;
  }
};

// Keys the children of the three versions; false when two children of one version cannot be told apart.
// The entries of a list go by their identities; a child elsewhere that carries one goes by it too.
bool KeyChildren(const GAttributeComposite* const (&versions)[3], Keyed (&keyed)[3]) {
  // The ids that more than one child of some version carries: those children go by their names.
  std::map<int32_t, int> shared;
  for (const GAttributeComposite* version : versions) {
    std::map<int32_t, int> count;
    for (uint32_t i = 0; i < version->GetCount(); ++i) {
      if (const GObject* child = version->ChildAt(i)) ++count[child->GetId()];
    }
    for (const auto& [id, n] : count) {
      if (n > 1) shared[id] = 1;
    }
  }
  for (int v = 0; v < 3; ++v) {
    const std::vector<std::string> identities =
        IsEntryList(versions[v]) ? IdentitiesOf(*versions[v]) : std::vector<std::string>();
    for (uint32_t i = 0; i < versions[v]->GetCount(); ++i) {
      const GObject* child = versions[v]->ChildAt(i);
      if (child == nullptr) continue;
      std::string key = std::to_string(child->GetId());
      if (i < identities.size()) {
        key = "#" + identities[i];
      } else if (const GStringAttribute* identity = IdentityOf(child)) {
        key = "#" + identity->GetString();
      } else if (shared.count(child->GetId()) != 0) {
        std::string name;
        if (!EntryName(child, &name)) return false;
        key += ":" + name;
      }
      if (!keyed[v].byKey.emplace(key, child).second) return false;
      keyed[v].order.emplace_back(key, child);
    }
  }
  return true;
}

GObject* MergeNode(const GObject* base, const GObject* mine, const GObject* theirs);

// Composites of one class and id: merged child by child; none when their children cannot be told apart.
GObject* MergeChildren(const GAttributeComposite* base, const GAttributeComposite* mine,
                       const GAttributeComposite* theirs) {
  const GAttributeComposite* const versions[3] = {base, mine, theirs};
  Keyed keyed[3];
  if (!KeyChildren(versions, keyed)) return nullptr;
  const Keyed& b = keyed[0];
  const Keyed& m = keyed[1];
  const Keyed& t = keyed[2];
  // The merged children in order, by key.
  std::vector<std::pair<std::string, GObject*>> merged;
  for (const auto& [key, child] : t.order) {
    const GObject* read = b.Find(key);
    const GObject* held = m.Find(key);
    // An entry the writer removed is removed, whatever the other writer did to it meanwhile.
    if (held == nullptr && read != nullptr) continue;
    GObject* result = held != nullptr ? MergeNode(read, held, child) : CopyOf(child);
    if (result != nullptr) merged.emplace_back(key, result);
  }
  // The writer's entries that the store no longer (or never) held.
  for (size_t i = 0; i < m.order.size(); ++i) {
    const auto& [key, child] = m.order[i];
    if (t.Find(key) != nullptr) continue;
    const GObject* read = b.Find(key);
    // Removed by the other writer and left as it was by this one: it stays removed.
    if (read != nullptr && Same(read, child)) continue;
    // After the nearest entry before it in the writer's order that the merged list holds.
    size_t at = 0;
    for (size_t j = i; j > 0 && at == 0; --j) {
      for (size_t k = 0; k < merged.size(); ++k) {
        if (merged[k].first == m.order[j - 1].first) {
          at = k + 1;
          break;
        }
      }
    }
    // Entries the other writer added there meanwhile stay before it: they were added first.
    while (at < merged.size() && m.Find(merged[at].first) == nullptr && b.Find(merged[at].first) == nullptr) ++at;
    merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(at), {key, CopyOf(child)});
  }
  // The store's composite, with the merged children.
  auto* result = static_cast<GAttributeComposite*>(theirs->DeepCopy());
  result->RemoveAll();
  static_cast<GAttribute&>(*result) = static_cast<const GAttribute&>(*theirs);
  for (auto& [key, child] : merged) result->AddChild(child);
  return result;
}

// Databases merged tray by tray; none when a version names a tray twice.
GObject* MergeFormTrays(const GFormToTrayDatabase* base, const GFormToTrayDatabase* mine,
                        const GFormToTrayDatabase* theirs) {
  std::map<int16_t, int> trays;
  for (const GFormToTrayDatabase* version : {base, mine, theirs}) {
    std::map<int16_t, int> seen;
    const GAttributeComposite& list = version->GetAssociations();
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
      const auto* association = dynamic_cast<const GFormToTrayAssociation*>(list.ChildAt(i));
      if (association == nullptr || ++seen[association->GetTray()] > 1) return nullptr;
      trays[association->GetTray()] = 1;
    }
  }
  std::unique_ptr<GObject> copy(CopyOf(theirs));
  auto* result = dynamic_cast<GFormToTrayDatabase*>(copy.get());
  if (result == nullptr) return nullptr;
  for (const auto& [tray, unused] : trays) {
    const GFormToTrayAssociation* read = base->FindAssociationByTray(tray);
    const GFormToTrayAssociation* held = mine->FindAssociationByTray(tray);
    if (Same(read, held)) continue;
    if (held == nullptr) {
      result->RemoveTray(tray);
    } else {
      result->SetAssociation(tray, held->GetForm(), held->GetMedia(), held->GetName());
    }
  }
  return copy.release();
}

GObject* MergeNode(const GObject* base, const GObject* mine, const GObject* theirs) {
  if (Same(mine, base)) return CopyOf(theirs);
  if (base == nullptr || theirs == nullptr || Same(theirs, base) || Same(theirs, mine)) return CopyOf(mine);
  // Both changed it: the parts of one class and id are merged below it; otherwise the later commit's wins.
  const bool alike = mine->TypeId() == theirs->TypeId() && mine->TypeId() == base->TypeId() &&
                     mine->GetId() == theirs->GetId() && mine->GetId() == base->GetId();
  GObject* merged = nullptr;
  if (alike) {
    const auto* b = dynamic_cast<const GAttributeComposite*>(base);
    const auto* m = dynamic_cast<const GAttributeComposite*>(mine);
    const auto* t = dynamic_cast<const GAttributeComposite*>(theirs);
    if (b != nullptr && m != nullptr && t != nullptr) merged = MergeChildren(b, m, t);
    const auto* bt = dynamic_cast<const GFormToTrayDatabase*>(base);
    const auto* mt = dynamic_cast<const GFormToTrayDatabase*>(mine);
    const auto* tt = dynamic_cast<const GFormToTrayDatabase*>(theirs);
    if (bt != nullptr && mt != nullptr && tt != nullptr) merged = MergeFormTrays(bt, mt, tt);
  }
  return merged != nullptr ? merged : CopyOf(mine);
}

}  // namespace

void IdentifyEntries(GObject* tree, Entries entries) {
  GObject* found = tree == nullptr ? nullptr : IsEntryList(tree) ? tree : tree->FindById(attrid::kWatermarkList);
  auto* list = dynamic_cast<GAttributeComposite*>(found);
  if (list == nullptr) return;
  const std::vector<std::string> identities = IdentitiesOf(*list);
  for (uint32_t i = 0; i < list->GetCount() && i < identities.size(); ++i) {
    auto* entry = dynamic_cast<GAttributeComposite*>(list->ChildAt(i));
    if (entry == nullptr) continue;
    auto* own = const_cast<GStringAttribute*>(IdentityOf(entry));
    if (own != nullptr && own->GetString() == identities[i]) continue;
    std::string identity = identities[i];
    // An entry that holds another's identity was made as a copy of it since the list was read: it is
    // known by what it was made as, so that the same commit made again writes the same bytes.
    if (own != nullptr && entries == Entries::kSinceRead) {
      identity = own->GetString() + "/" + ContentDigest(*entry);
      for (int n = 2; std::find(identities.begin(), identities.end(), identity) != identities.end(); ++n)
        identity = own->GetString() + "/" + ContentDigest(*entry) + "=" + std::to_string(n);
    }
    if (own != nullptr) {
      own->SetString(identity);
    } else {
      entry->AddChild(new GStringAttribute(identity, attrid::kEntryIdentity));
    }
  }
}

GObject* Merge(const GObject* base, const GObject* mine, const GObject* theirs) {
  if (mine == nullptr) return nullptr;
  if (base == nullptr || theirs == nullptr) return CopyOf(mine);
  GObject* merged = MergeNode(base, mine, theirs);
  return merged != nullptr ? merged : CopyOf(mine);
}

}  // namespace storemerge
