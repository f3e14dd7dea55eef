#pragma once
// Helpers shared by the settings tests: class registration, a recording visitor and stream round trips.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/attrclasses.h"
#include "core/enumattr.h"
#include "core/hooks.h"
#include "core/objstream.h"
#include "core/valattr.h"
#include "testclasses.h"

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(SettingsClassEntries());
  }
  // The settings classes go again, so that other tests of the executable see the core classes only.
  void TearDown() override { GClassFactory::Unregister(SettingsClassEntries()); }

  // The object stored in one kind and read back; fails the test when the read fails.
  static GCountedPtr RoundTrip(const GObject* object, int kind) {
    std::string error;
    GCountedPtr back = RestoreFromBytes(StoreToBytes(object, kind), kind, &error);
    EXPECT_TRUE(back) << "kind " << kind << ": " << error;
    return back;
  }
};

// Answers a fixed result per attribute id and records the ids it was called with, per hook.
class RecordingVisitor : public MPeripheralHooks {
 public:
  std::map<int32_t, int16_t> results;
  std::vector<std::pair<const char*, int32_t>> calls;

  int16_t VisitValueAttribute(GValueAttribute* a) override { return Record("value", a); }
  int16_t VisitStringAttribute(GStringAttribute* a) override { return Record("string", a); }
  int16_t VisitEnumAttribute(GEnumAttribute* a) override { return Record("enum", a); }
  int16_t VisitRangeAttribute(GRangeAttribute* a) override { return Record("range", a); }

 private:
  int16_t Record(const char* hook, const GObject* a) {
    calls.emplace_back(hook, a->GetId());
    auto it = results.find(a->GetId());
    return it != results.end() ? it->second : 0;
  }
};
