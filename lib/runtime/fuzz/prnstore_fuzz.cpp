// Arbitrary bytes as a printer's own stored data, as a damaged or foreign state folder holds it: the first byte
// picks what they replace, the printer's default DEVMODE (even: the spooler's record of the printer carries them as
// its DEVMODE, its size fields set to cover every byte, so that odd sizes come in) or its installed-options store
// (odd: the chunks of the store, through the OS services). The driver then reads them as every load of the
// printer's settings does: the DEVMODE object made on the printer (its settings, the public fields of a DEVMODE of
// another form, or the defaults in place of damage) copies out a DEVMODE of the driver that merges again; the
// installed options read as a composite or not at all, and what reads is applied to the model. The printer lives in
// a platform state kept in memory, on the runtime harnesses' small model.
//
// Options inputs that read as a tree are mostly changed as a tree (LLVMFuzzerCustomMutator): byte changes
// of a store rarely leave one that reads whole, and stop at the decoder.
//
// Seeds: with FUZZ_SEED_DIR set, the harness writes the printer's default DEVMODE and its installed-options
// store as the driver stores them, and a foreign options store that is a lone value (a tree without a
// composite, which the tree changes must take as well).
//
// Every input runs the same few thousand edges of the registry and the spooler: the harness runs with an
// entropic rare-feature threshold of 16 unless the command line names one (fuzztemp::PutOptionsFirst).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/compos.h"
#include "core/dataprox.h"
#include "core/objstream.h"
#include "core/valattr.h"
#include "fuzzmodel.h"
#include "fuzztemp.h"
#include "runtime/devmode.h"
#include "runtime/osfactnt.h"
#include "runtime/prnenv.h"
#include "runtime/prnident.h"
#include "winplat/control.h"
#include "winplat/spooler.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr char16_t kPrinter[] = u"Fuzz printer";

// OS services whose printer handle is the harness's printer.
class GFuzzOSFactory : public GOSFactoryNT {
 public:
  HANDLE GetPrinterHandle(GDriverContextBase*) override { return printer; }
  HANDLE printer = nullptr;
};

class GFuzzEnvironment : public GPrinterEnvironment, public MUserInterfaceView, public MDeviceView {
 public:
  explicit GFuzzEnvironment(HANDLE printer) : printer_(printer) {
    SetNames(kPrinter, u"Trevan 5150 PCL XL", u"LPT1:");
  }
  MDeviceView* GetDeviceInterface() override { return this; }
  MUserInterfaceView* GetUIInterface() override { return this; }
  void Deactivate() override {}
  std::unique_ptr<GPrinterIdentity> GetIdentity() override { return nullptr; }
  HANDLE GetPrinterHandle() override { return printer_; }

 private:
  HANDLE printer_;
};

struct Harness {
  HANDLE printer = nullptr;
  std::unique_ptr<GFuzzEnvironment> env;
  std::vector<uint8_t> devMode;  // the printer's default DEVMODE as the driver stores it
  std::vector<uint8_t> options;  // its installed-options store
  DWORD attributes = 0;          // the attributes of the spooler's record of the printer, read once
};

const std::u16string& OptionsStore() {
  static const std::u16string name = GDataStoreProxy::NumberedName(attrid::kPhysicalSettings);
  return name;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Stores the bytes as the printer's default DEVMODE; false when the spooler refuses them. Nothing but the
// DEVMODE changes between inputs: the record names no string, so that the spooler leaves the printer's
// port, driver, share name, comment and location as they stand instead of writing each again, and it
// carries the attributes read at start-up, which the spooler writes in any case.
bool StoreDevMode(const Harness& h, std::span<const uint8_t> bytes) {
  PRINTER_INFO_2W info{};
  info.Attributes = h.attributes;
  std::vector<uint64_t> copy((bytes.size() + 7) / 8 + 1);
  std::memcpy(copy.data(), bytes.data(), bytes.size());
  info.pDevMode = reinterpret_cast<DEVMODEW*>(copy.data());
  return SetPrinterW(h.printer, 2, reinterpret_cast<BYTE*>(&info), 0) != 0;
}

Harness& Get() {
  static Harness* harness = [] {
    auto* h = new Harness;  // never destroyed: the platform's state goes with the process
    winplat::control::SetRoot(fuzztemp::MakeFolder("prnstore-fuzz"), winplat::control::StateKeeping::Memory);
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(SettingsClassEntries());
    winplat::control::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = u"Trevan 5150 PCL XL";
    setup.port = u"LPT1:";
    if (!winplat::control::AddPrinter(setup)) std::abort();
    std::u16string name = kPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &h->printer, &defaults)) std::abort();
    auto* os = new GFuzzOSFactory();  // the process's OS services, for the life of the harness
    os->printer = h->printer;
    h->env = std::make_unique<GFuzzEnvironment>(h->printer);
    std::unique_ptr<GObject> model = fuzzmodel::Model();
    if (h->env->InstallModel(*model) != 1) std::abort();
    // The printer's own DEVMODE and installed options, as its set-up leaves them.
    if (h->env->LoadDevMode({}) != 1 || h->env->StoreDefaultDevMode() != 1) std::abort();
    std::vector<uint64_t> storage = ReadPrinterInfo2(h->printer);
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(storage.data());
    if (storage.empty() || info->pDevMode == nullptr) std::abort();
    const auto* dm = reinterpret_cast<const uint8_t*>(info->pDevMode);
    h->devMode.assign(dm, dm + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
    uint32_t length = 0;
    if (os->ReadChunkedBlob(h->env.get(), OptionsStore(), nullptr, 0, &length) != 1 || length == 0) std::abort();
    h->options.resize(length);
    if (os->ReadChunkedBlob(h->env.get(), OptionsStore(), h->options.data(), length, &length) != 1) std::abort();
    h->options.resize(length);
    h->attributes = info->Attributes;
    return h;
  }();
  return *harness;
}

// The bytes with their size fields set to cover all of them where they can (a DEVMODE names its own size,
// and the spooler keeps exactly that many bytes).
std::vector<uint8_t> Sized(std::span<const uint8_t> bytes) {
  constexpr size_t kFields = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
  std::vector<uint8_t> dm(bytes.begin(), bytes.end());
  if (dm.size() < kFields) dm.resize(kFields, 0);
  if (dm.size() > size_t{0xFFFF} + devmode::kPublicSize) dm.resize(size_t{0xFFFF} + devmode::kPublicSize);
  uint16_t size = 0;
  std::memcpy(&size, dm.data() + offsetof(DEVMODEW, dmSize), 2);
  if (size < offsetof(DEVMODEW, dmFields) || size > dm.size() || dm.size() - size > 0xFFFF) {
    size = static_cast<uint16_t>(std::min<size_t>(dm.size(), devmode::kPublicSize));
    std::memcpy(dm.data() + offsetof(DEVMODEW, dmSize), &size, 2);
  }
  const auto extra = static_cast<uint16_t>(dm.size() - size);
  std::memcpy(dm.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
  return dm;
}

// Every node of a tree with the composite that holds it (none for the root).
void CollectNodes(GObject* node, GObject* parent, std::vector<std::pair<GObject*, GObject*>>& nodes) {
  nodes.emplace_back(node, parent);
  if (auto* composite = dynamic_cast<GAttributeComposite*>(node)) {
    for (uint32_t i = 0; i < composite->GetCount(); ++i) CollectNodes(composite->ChildAt(i), node, nodes);
  }
}

// An installed-options store that reads, changed as a tree: a value set to an edge or a neighbour, a node
// dropped, copied into another composite or given another id. The bytes stay a store that decodes, so that
// the load's checks behind the decoder (whole reading, the class, the extension maps) see foreign content
// that byte changes would rarely produce. 0 when the store does not read or its change does not fit.
size_t MutateOptionsTree(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  GCountedPtr tree = RestoreFromBytes(std::span<const uint8_t>(data + 1, size - 1), kBinaryKind);
  if (!tree) return 0;
  std::minstd_rand random(seed);
  std::vector<std::pair<GObject*, GObject*>> nodes;
  CollectNodes(tree.Get(), nullptr, nodes);
  const auto [node, parent] = nodes[random() % nodes.size()];
  std::vector<GObject*> composites;
  for (const auto& [candidate, unused] : nodes) {
    if (dynamic_cast<GAttributeComposite*>(candidate) != nullptr) composites.push_back(candidate);
  }
  constexpr int16_t kValues[] = {-32768, -1, 0, 1, 2, 3, 255, 32767};
  switch (random() % 4) {
    case 0:
      if (auto* value = dynamic_cast<GValueAttribute*>(node)) {
        value->SetValue(random() % 2 == 0 ? kValues[random() % std::size(kValues)]
                                          : static_cast<int16_t>(value->GetValue() + (random() % 2 == 0 ? 1 : -1)));
        break;
      }
      [[fallthrough]];
    case 1:
      if (parent != nullptr) {
        DropObject(parent->RemoveChild(node));
        break;
      }
      [[fallthrough]];
    case 2:
      // A store of values alone (no composite to copy into) has its node renumbered instead.
      if (!composites.empty()) {
        composites[random() % composites.size()]->AddChild(node->DeepCopy());
        break;
      }
      [[fallthrough]];
    default:
      node->SetId(random() % 2 == 0 ? static_cast<int32_t>(random() % 2000) : node->GetId() + 1);
      break;
  }
  const std::vector<uint8_t> bytes = StoreToBytes(tree.Get(), kBinaryKind);
  if (bytes.empty() || bytes.size() + 1 > maxSize) return 0;
  std::memcpy(data + 1, bytes.data(), bytes.size());
  return bytes.size() + 1;
}

}  // namespace

// Options inputs that read are mostly changed as trees; every other input, and every other time, as bytes.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  if (size > 1 && data[0] % 2 == 1 && seed % 4 != 0) {
    Get();
    if (const size_t changed = MutateOptionsTree(data, size, maxSize, seed); changed != 0) return changed;
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzztemp::PutOptionsFirst(argc, argv, {"-entropic_feature_frequency_threshold=16"});
  Harness& h = Get();
  std::vector<uint8_t> seed{0};
  seed.insert(seed.end(), h.devMode.begin(), h.devMode.end());
  fuzztemp::WriteSeed("devmode", seed);
  seed.assign(1, 1);
  seed.insert(seed.end(), h.options.begin(), h.options.end());
  fuzztemp::WriteSeed("options", seed);
  const GValueAttribute lone(1, attrid::kPhysicalSettings);
  const std::vector<uint8_t> value = StoreToBytes(&lone, kBinaryKind);
  seed.assign(1, 1);
  seed.insert(seed.end(), value.begin(), value.end());
  fuzztemp::WriteSeed("options-value", seed);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Harness& h = Get();
  const std::span<const uint8_t> input(data + 1, size - 1);
  GOSFactory* os = GetOSFactory();
  GFuzzEnvironment* env = h.env.get();
  if (data[0] % 2 == 0) {
    if (!StoreDevMode(h, Sized(input))) return 0;
    // The printer's DEVMODE as every load takes it: one of the driver's whose settings read, one of
    // another form whose public fields merge, or one that is damaged and made anew from the defaults.
    GDevModeNT dm(env, h.printer);
    Check(dm.GetSettings() != nullptr);
    std::vector<uint8_t> made(devmode::kTotalSize);
    Check(dm.CopyOut(made) == 1 && GDevModeNT::IsValid(made) == 1);
    Check(dm.Merge(made) == 1);
  } else {
    Check(os->WriteChunkedBlob(env, OptionsStore(), input) == 1);
    // The installed options as every load takes them: a composite, or nothing (made anew by the load).
    GCountedPtr options = env->LoadNumberedStore(attrid::kPhysicalSettings);
    if (options) env->ApplyExtensionMaps(options.Get());
  }
  return 0;
}
