// A peripheral add-on library for the chain tests. Its generic entries make and take back a node that
// writes the class id of every command it gets into its name; its PCL XL create entry makes nothing.
#include <string>

#include "printer/peripheral.h"
#include "printer/proxy.h"

namespace {

class GTestAddOn : public GPeripheral {
  DRV_PERSISTENT_CLASS(GTestAddOn, GPeripheral, 3960)

 public:
  GTestAddOn() { SetName("addon:"); }
  GTestAddOn(const GTestAddOn&) = default;

  GCountedPtr Submit(const GCountedPtr& command) override {
    if (command) SetName(GetName() + std::to_string(command->TypeId()) + ";");
    return command;
  }
  uint32_t GetTransformFlags() override { return 0; }
};

bool Valid(const GAddOnCall* call) { return call != nullptr && call->cbSize == sizeof(GAddOnCall); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t _C_GENERIC_ADDON(GAddOnCall* call) {
  if (!Valid(call) || call->zero[0] != 0 || call->zero[1] != 0) return 0;
  call->node = new GTestAddOn();
  return 1;
}

__attribute__((visibility("default"))) int32_t _D_GENERIC_ADDON(GAddOnCall* call) {
  if (!Valid(call)) return 0;
  delete call->node;
  call->node = nullptr;
  return 1;
}

__attribute__((visibility("default"))) int32_t _C_PCLXL_ADDON(GAddOnCall* call) {
  if (Valid(call)) call->node = nullptr;
  return 0;
}

}  // extern "C"
