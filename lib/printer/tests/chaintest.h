#pragma once
// Helpers of the chain tests: class registration and a chain node that records the hooks it gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/attrclasses.h"
#include "core/objstream.h"
#include "core/valattr.h"
#include "graphics/brush.h"
#include "graphics/cap.h"
#include "graphics/joint.h"
#include "graphics/transform.h"
#include "graphics/cmdclasses.h"
#include "graphics/gfxclasses.h"
#include "printer/chainclasses.h"
#include "printer/peripheral.h"

// The bytes as lower-case hex digits, two per byte, without separators.
inline std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// A leaf node that records its hooks by name. Its visit hooks clear the changed flag of the attribute,
// as the output back-ends do when they apply one. `fail` maps hook names to the code they answer.
class GRecordingPeripheral : public GPeripheral {
  DRV_PERSISTENT_CLASS(GRecordingPeripheral, GPeripheral, 3950)

 public:
  GRecordingPeripheral() = default;
  explicit GRecordingPeripheral(std::string name) { SetName(std::move(name)); }
  GRecordingPeripheral(const GRecordingPeripheral& other) : GPeripheral(other) {}

  uint32_t GetTransformFlags() override { return flags; }
  GPageScale GetPageScale(GPageScale& result, const GObject*, GState*, int32_t, int32_t&) override {
    result = scale;
    return result;
  }

  int16_t OnDocumentStart(GDocumentStart* c) override {
    GPeripheral::OnDocumentStart(c);
    if (deactivate_at_start) Deactivate();
    return Record("OnDocumentStart");
  }
  int16_t OnDocumentEnd(GDocumentEnd* c) override {
    GPeripheral::OnDocumentEnd(c);
    return Record("OnDocumentEnd");
  }
  int16_t OnPageStart(GPageStart* c) override {
    GPeripheral::OnPageStart(c);
    return Record("OnPageStart");
  }
  int16_t OnPageEnd(GPageEnd* c) override {
    GPeripheral::OnPageEnd(c);
    return Record("OnPageEnd");
  }
  int16_t OnJobAbort(GJobAbort* c) override {
    const int16_t r = GPeripheral::OnJobAbort(c);
    Record("OnJobAbort");
    return r;
  }
  int16_t OnPassThrough(GPassThroughCommand*) override { return Record("OnPassThrough"); }
  int16_t OnDownloadHeader(GDownloadHeaderCommand*) override { return Record("OnDownloadHeader"); }
  int16_t DrawRectangle(GRectangleGraphic*) override { return Record("DrawRectangle"); }
  int16_t VisitTransform(GTransformAttribute* a) override { return Visit("VisitTransform", a); }
  int16_t VisitBrush(GBrush* a) override { return Visit("VisitBrush", a); }
  int16_t VisitCap(GCap* a) override { return Visit("VisitCap", a); }
  int16_t VisitJoint(GJoint* a) override { return Visit("VisitJoint", a); }
  int16_t VisitValueAttribute(GValueAttribute* a) override { return Visit("VisitValueAttribute", a); }

  std::vector<std::string> calls;
  std::vector<std::pair<std::string, int16_t>> fail;
  // When not 0, a hook of `fail` fails only on its call with this number (1 for the first).
  std::ptrdiff_t failOnlyCall = 0;
  bool deactivate_at_start = false;
  uint32_t flags = 0;
  GPageScale scale;

 private:
  int16_t Record(const char* hook) {
    calls.emplace_back(hook);
    if (failOnlyCall != 0 && std::count(calls.begin(), calls.end(), hook) != failOnlyCall) return 0;
    for (const auto& [name, code] : fail)
      if (name == hook) return code;
    return 0;
  }
  int16_t Visit(const char* hook, GAttribute* a) {
    a->SetChanged(0);
    return Record(hook);
  }
};

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(SettingsClassEntries());
    GClassFactory::Register(GraphicsClassEntries());
    GClassFactory::Register(CommandClassEntries());
    GClassFactory::Register(ChainClassEntries());
    GClassFactory::Register(GRecordingPeripheral::CreateInstance, GRecordingPeripheral::kClassId,
                            GRecordingPeripheral::kClassName);
  }
  void TearDown() override {
    GClassFactory::UnregisterById(GRecordingPeripheral::kClassId);
    GClassFactory::UnregisterByName(GRecordingPeripheral::kClassName);
    GClassFactory::Unregister(ChainClassEntries());
    GClassFactory::Unregister(CommandClassEntries());
    GClassFactory::Unregister(GraphicsClassEntries());
    GClassFactory::Unregister(SettingsClassEntries());
  }
};
