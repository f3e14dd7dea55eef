/*
 * Stands in for a chain node that a library makes, and passes commands on to it while that library
 * is loaded. Mode 1 makes the node in the constructor and keeps it; mode 0 makes one for a single
 * command and destroys it afterwards. CreateAddOn and DestroyAddOn form a pair around the
 * library's load and unload, and the node must be gone before the library is, because its code
 * lives there.
 */
#include "printer/proxy.h"

#include <utility>

#include "core/objstream.h"
#include "core/vstream.h"

namespace {

// A row's position in the table below is its kind, so the order is fixed: kind 3 gives _C_PS_ADDON
// and _D_PS_ADDON.
struct EntryPair {
  const char16_t* create;
  const char16_t* destroy;
};

// The entry names by add-on kind: generic, PCL XL, PCL, PostScript, PJL.
constexpr EntryPair kEntries[] = {
    {u"_C_GENERIC_ADDON", u"_D_GENERIC_ADDON"}, {u"_C_PCLXL_ADDON", u"_D_PCLXL_ADDON"},
    {u"_C_PCL_ADDON", u"_D_PCL_ADDON"},         {u"_C_PS_ADDON", u"_D_PS_ADDON"},
    {u"_C_PJL_ADDON", u"_D_PJL_ADDON"},
};

// Each code unit from 0x80 up becomes one question mark, so a surrogate pair gives two.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace

// A plain x.dll passes, while ..\x.dll fails at the backslash. An embedded zero is refused because
// a C string would end there.
bool IsBareLibraryName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c == u'/' || c == u'\\' || c == u':' || c == 0) return false;
  }
  return true;
}

GPeripheralProxy::GPeripheralProxy() = default;

GPeripheralProxy::GPeripheralProxy(GPeripheral* addon) : addon_(addon) {}

GPeripheralProxy::GPeripheralProxy(std::u16string library, int32_t kind, int32_t mode)
    : kind_(kind), mode_(mode), library_(std::move(library)) {
  // The names must be chosen before the creation, which gives up on an empty create entry.
  SelectEntryNames();
  if (mode_ == 1) addon_.Reset(CreateAddOn());
}

// The copy shares the add-on node, which is why DestroyAddOn has to ask whether someone else still
// holds it.
GPeripheralProxy::GPeripheralProxy(const GPeripheralProxy& other)
    : GPeripheral(other),
      addon_(other.addon_),
      create_entry_(other.create_entry_),
      destroy_entry_(other.destroy_entry_),
      kind_(other.kind_),
      mode_(other.mode_),
      library_(other.library_) {}

GPeripheralProxy::~GPeripheralProxy() { DestroyAddOn(); }

// A kind outside 0 to 4 leaves the names as they are. In a new proxy they are empty, so the
// default kind 6 never creates an add-on.
void GPeripheralProxy::SelectEntryNames() {
  if (kind_ < 0 || kind_ >= static_cast<int32_t>(std::size(kEntries))) return;
  create_entry_ = kEntries[kind_].create;
  destroy_entry_ = kEntries[kind_].destroy;
}

GPeripheral* GPeripheralProxy::CreateAddOn() {
  if (create_entry_.empty() || !IsBareLibraryName(library_.GetPath())) return nullptr;
  if (library_.Load() == 0) return nullptr;
  // The node starts as null, so an entry that puts nothing there reads as a failure.
  GAddOnCall call{sizeof(GAddOnCall), {0, 0}, nullptr};
  library_.CallExportV(Narrow(create_entry_).c_str(), &call);
  if (call.node == nullptr) library_.Unload();  // nothing made: nothing keeps the library
  return call.node;
}

void GPeripheralProxy::DestroyAddOn() {
  if (!addon_) return;
  // Another holder keeps the node: the destroy entry gets a copy of it instead.
  GObject* node = addon_->RefCount() == 0 ? addon_.Detach() : addon_->Copy();
  addon_.Reset();
  if (library_.IsLoaded() != 0 && !destroy_entry_.empty()) {
    GAddOnCall call{sizeof(GAddOnCall), {0, 0}, static_cast<GPeripheral*>(node)};
    library_.CallExportV(Narrow(destroy_entry_).c_str(), &call);
  } else {
    // No library to hand it back to: the node was not made by one (or it is gone), so it is ours.
    delete node;
  }
  // Comes last, as destroying the node above may still run code from the library.
  library_.Unload();
}

GCountedPtr GPeripheralProxy::Submit(const GCountedPtr& command) {
  if (GPeripheral* addon = GetAddOn(); addon != nullptr && library_.IsLoaded() != 0) return addon->Submit(command);
  // Without a working add-on, any mode but 0 lets the command through unchanged.
  if (mode_ != 0) return command;
  GCountedPtr hold(command);
  addon_.Reset(CreateAddOn());
  // The answer is held before the add-on is destroyed, so it outlives the node that gave it.
  if (GPeripheral* addon = GetAddOn(); addon != nullptr && library_.IsLoaded() != 0) hold = addon->Submit(hold);
  DestroyAddOn();
  return hold;
}

// ---- persistence ------------------------------------------------------------------------------------------

uint32_t GPeripheralProxy::StoreSize() const {
  GSizeScope scope;
  // Counts the fields Store writes: 4 bytes for the version and 8 for mode and kind together.
  return GPeripheral::StoreSize() + 4 + NestedStoreSize(&library_) + WideStringSize(create_entry_.size()) +
         WideStringSize(destroy_entry_.size()) + 8 + addon_.StoreSize();
}

// Mode goes out before kind, and Restore reads them in that order.
void GPeripheralProxy::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(1);
  WriteObject(s, &library_);
  s.PutWideString(create_entry_);
  s.PutWideString(destroy_entry_);
  s.PutLong(mode_);
  s.PutLong(kind_);
  addon_.Store(s);
}

void GPeripheralProxy::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  // The old add-on goes first, while the library and destroy entry it belongs to are still in
  // place.
  DestroyAddOn();
  if (!ReadObjectInto(s, library_)) return;
  std::u16string create, destroy;
  int32_t mode = 0, kind = 0;
  // The values are read into locals and taken over together, so a short stream leaves no mix of
  // old and new names, mode and kind.
  if (!s.GetWideString(create) || !s.GetWideString(destroy) || !s.GetLong(mode) || !s.GetLong(kind)) return;
  create_entry_ = std::move(create);
  destroy_entry_ = std::move(destroy);
  mode_ = mode;
  kind_ = kind;
  // Nothing is loaded here: a stored add-on (or none) is taken as it stands, and a proxy in mode 0
  // makes its add-on when a command reaches it.
  addon_ = ReadObjectAs<GPeripheral>(s);
}

// Add-ons are compared by identity: a copy sharing the node is equal, while two proxies with
// separate but alike nodes are not.
bool GPeripheralProxy::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GPeripheralProxy*>(other);
  return o != nullptr && o->TypeId() == TypeId() && GPeripheral::Equals(other) && library_.Equals(&o->library_) &&
         create_entry_ == o->create_entry_ && destroy_entry_ == o->destroy_entry_ && kind_ == o->kind_ &&
         mode_ == o->mode_ && addon_.Get() == o->addon_.Get();
}
