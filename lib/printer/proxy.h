#pragma once
// The chain node that stands in the chain for a node made by an add-on library. The library exports a
// create entry and a destroy entry named after the add-on's kind; both take the address of a GAddOnCall
// block (the 64-bit calling scheme of the dynamic library holder): the create entry puts the node it
// made into `node`, the destroy entry takes the node back from `node`.
//
// Only a bare library name is accepted; the library is looked up in the driver's own folder. A proxy
// read back from a stream loads nothing until a command reaches it.
#include <cstdint>
#include <string>

#include "core/dynlib.h"
#include "printer/peripheral.h"

extern "C" {
struct GAddOnCall {
  uint32_t cbSize;       // sizeof(GAddOnCall)
  uint32_t zero[2];      // two 32-bit zeros
  GPeripheral* node;     // create: the node made (or none); destroy: the node handed back
};
}

class GPeripheralProxy : public GPeripheral {
  DRV_PERSISTENT_CLASS(GPeripheralProxy, GPeripheral, classid::kPeripheralProxy)

 public:
  GPeripheralProxy();
  // Holds the given node; no library, kind 6, mode 2.
  explicit GPeripheralProxy(GPeripheral* addon);
  // Entry names from the kind; mode 1 creates the add-on at once.
  GPeripheralProxy(std::u16string library, int32_t kind, int32_t mode);
  GPeripheralProxy(const GPeripheralProxy& other);
  GPeripheralProxy& operator=(const GPeripheralProxy&) = delete;
  ~GPeripheralProxy() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  // Reads the library, names, mode and kind and the stored add-on; loads nothing.
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  GCountedPtr Submit(const GCountedPtr& command) override;
  uint32_t GetTransformFlags() override { return 0; }

  int HasAddOn() const { return addon_ ? 1 : 0; }
  GPeripheral* GetAddOn() const { return addon_.As<GPeripheral>(); }
  void SelectEntryNames();
  // Loads the library and asks the create entry for a node; none when either fails.
  GPeripheral* CreateAddOn();
  // Hands the add-on to the destroy entry and unloads the library.
  void DestroyAddOn();

  const std::u16string& GetCreateEntry() const { return create_entry_; }
  const std::u16string& GetDestroyEntry() const { return destroy_entry_; }
  int32_t GetKind() const { return kind_; }
  int32_t GetMode() const { return mode_; }
  const GDynamicLibrary& GetLibrary() const { return library_; }

 private:
  GCountedPtr addon_;
  std::u16string create_entry_;
  std::u16string destroy_entry_;
  int32_t kind_ = kDefaultAddOnKind;
  int32_t mode_ = kNoAddOns;
  GDynamicLibrary library_;
};

// Whether a name is a bare library name (no folder, no drive, not "." or "..").
bool IsBareLibraryName(const std::u16string& name);
