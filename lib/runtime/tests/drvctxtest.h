#pragma once
// Test doubles of the driver runtime: a plain driver context, OS services that make plain contexts and
// point them at a driver data file of the test's own, and a small printer model built from the settings
// classes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/assoc.h"
#include "core/attrclasses.h"
#include "core/attrib.h"
#include "core/compos.h"
#include "core/objstream.h"
#include "core/valattr.h"
#include "graphics/jobcmd.h"
#include "runtime/drvctx.h"
#include "runtime/compact.h"
#include "runtime/drvrsrvr.h"
#include "runtime/osfactnt.h"
#include "runtime/prnident.h"
#include "runtime/tests/runtime_fixture.h"

namespace drvtest {

// A driver context that is its own user-interface and device view and counts what the server does to it.
class GPlainContext : public GDriverContext, public MUserInterfaceView, public MDeviceView, public MJobOriginator {
 public:
  static inline std::atomic<int> alive{0};

  explicit GPlainContext(const GPrinterIdentity& identity) {
    SetNames(identity.GetPrinterName(), identity.GetDriverName(), identity.GetPortName());
    ++alive;
  }
  ~GPlainContext() override { --alive; }

  void InitAppFlags() override {}
  MDeviceView* GetDeviceInterface() override { return this; }
  MUserInterfaceView* GetUIInterface() override { return this; }
  // Job settings with a resource list of two entries.
  GAttributeComposite* CreateJobSettings() override {
    auto* settings = new GAttributeComposite(700);
    auto* resources = new GAttributeComposite(attrid::kJobResources);
    resources->AddChild(new GStringAttribute("Logo", 0));
    resources->AddChild(new GStringAttribute("Draft", 0));
    settings->AddChild(resources);
    return settings;
  }
  void Deactivate() override { ++deactivations; }
  int IsBusy() override { return busy; }
  std::unique_ptr<GPrinterIdentity> GetIdentity() override {
    return std::make_unique<GPrinterIdentity>(nullptr, GetPrinterName(), GetDriverName(), GetPortName(), 0);
  }
  GCompactSettingsCodec* GetUpgradeCodec() override { return codec; }
  uint32_t GetServerCookie() const override { return cookie; }
  using GDriverContext::IsStale;

  // The cookie the context answers as the originator of a job.
  uint32_t cookie = 0;

  GCompactSettingsCodec* codec = nullptr;
  int deactivations = 0;
  int busy = 0;
};

// OS services that make plain contexts (or none, when told to fail) and answer a data file of the test.
class GPlainOSFactory : public GOSFactoryNT {
 public:
  GDriverContext* CreateDriverContext(const GPrinterIdentity& identity) override { return Make(identity); }
  GDriverContext* CreateDeviceContext(const GPrinterIdentity& identity) override { return Make(identity); }
  std::u16string GetDriverDataFile(GDriverContextBase*) override {
    ++dataFileReads;
    return dataFile;
  }
  // The printer handle that a context of the test holds, or none.
  HANDLE GetPrinterHandle(GDriverContextBase*) override { return printer; }
  std::unique_ptr<GLock> CreateSemaphoreLock() override {
    if (failingLocks) return std::make_unique<FailingLock>(failingLocks);
    return GOSFactoryNT::CreateSemaphoreLock();
  }

  // A lock whose acquire and release fail while the flag is set.
  class FailingLock : public GLock {
   public:
    explicit FailingLock(const bool& failing) : failing_(failing) {}
    int Acquire() override { return failing_ ? -1 : 0; }
    int Release() override { return failing_ ? -2 : 0; }

   private:
    const bool& failing_;
  };

  std::u16string dataFile;
  HANDLE printer = nullptr;
  bool failCreate = false;
  bool failingLocks = false;
  int dataFileReads = 0;

 private:
  GDriverContext* Make(const GPrinterIdentity& identity) {
    return failCreate ? nullptr : new GPlainContext(identity);
  }
};

inline std::unique_ptr<GPrinterIdentity> Identity(const std::u16string& printer, const std::u16string& driver) {
  return std::make_unique<GPrinterIdentity>(nullptr, printer, driver, u"LPT1:", 0);
}

inline GValueAttribute* Value(int16_t value, int32_t id) { return new GValueAttribute(value, id); }

inline GAttributeComposite* Composite(int32_t id, std::initializer_list<GAttribute*> children) {
  auto* composite = new GAttributeComposite(id);
  for (GAttribute* child : children) composite->AddChild(child);
  return composite;
}

// The printer settings of the test model.
inline GAttributeComposite* TestPrinterSettings() {
  return Composite(
      attrid::kConfiguration,
      {Value(1, attrid::kColorCapability), Value(1, attrid::kDoubleByteCodePage),
       Composite(attrid::kResolutionList,
                 {Composite(0, {Value(300, attrid::kResolutionX), Value(300, attrid::kResolutionY)}),
                  Composite(0, {Value(600, attrid::kResolutionX), Value(1200, attrid::kResolutionY)})}),
       Composite(attrid::kPaperIds, {Value(1, 0), Value(23, 0), Value(27, 0)}),
       new GStringAttribute("res\\trevan", attrid::kResourceLibrary),
       Composite(attrid::kReservedNames, {new GStringAttribute("Default", 0), new GStringAttribute("Factory", 0)})});
}

// A mapping list of (key id, mapped id) pairs.
inline GResourceMappingList* Mappings(int32_t id, std::initializer_list<std::pair<int16_t, int16_t>> pairs) {
  auto* list = new GResourceMappingList(id);
  int32_t resource = 1;
  for (auto [key, mapped] : pairs) list->AddUniqueKey(new GResourceMapping(resource++, mapped, key, 0));
  return list;
}

// A driver data file's object: settings root with the printer node, and the three mapping parts
// (parts may be left out). Paper mappings: media 1 <-> paper 1, 23 <-> 9, 27 <-> 11; tray map:
// tray 5 <-> bin 7; resource mappings: keys 10 and 11.
inline std::unique_ptr<GObject> TestModel(bool withMappings = true, bool withResourceMappings = true) {
  auto model = std::make_unique<MPersistentComposite>(1);
  model->AddChild(
      Composite(attrid::kSettingsRoot, {Composite(attrid::kPrinterNode, {TestPrinterSettings()}), Value(5, 77)}));
  if (withMappings) {
    model->AddChild(Mappings(attrid::kPaperMappings, {{1, 1}, {23, 9}, {27, 11}}));
    model->AddChild(Mappings(attrid::kOSTrayMap, {{5, 7}}));
  }
  if (withResourceMappings) model->AddChild(Mappings(attrid::kResourceMappings, {{10, 100}, {11, 101}}));
  return model;
}

// Writes bytes to a file and answers its path as the OS services take it.
inline std::u16string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return std::u16string(path.begin(), path.end());
}

// A platform root, the throwing terminator, the settings classes, plain OS services with a good driver
// data file, and a driver server.
class DriverRuntimeTest : public CriticalErrorTest {
 protected:
  void SetUp() override {
    CriticalErrorTest::SetUp();
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(SettingsClassEntries());
    os = new GPlainOSFactory();
    modelPath = Root() + "/model.bin";
    os->dataFile = WriteFile(modelPath, StoreToBytes(TestModel().get(), 1));
    aliveBefore = GPlainContext::alive.load();
  }
  void TearDown() override {
    delete server;
    EXPECT_EQ(GPlainContext::alive.load(), aliveBefore) << "contexts left behind";
    delete os;
    GClassFactory::Unregister(SettingsClassEntries());
    CriticalErrorTest::TearDown();
  }
  void MakeServer() { server = new GDriverServer(); }

  GPlainOSFactory* os = nullptr;
  GDriverServer* server = nullptr;
  std::string modelPath;
  int aliveBefore = 0;
};

}  // namespace drvtest
