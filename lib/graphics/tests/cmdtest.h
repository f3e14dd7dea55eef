#pragma once
// Fixture of the command tests: the graphics fixture with the command classes registered as well, and an
// output stream over memory.
#include <string>

#include "core/attrclasses.h"
#include "gfxtest.h"
#include "graphics/cmdclasses.h"
#include "graphics/outstrm.h"

class CommandTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    GClassFactory::Register(SettingsClassEntries());
    GClassFactory::Register(CommandClassEntries());
  }
  void TearDown() override {
    GClassFactory::Unregister(CommandClassEntries());
    GClassFactory::Unregister(SettingsClassEntries());
    GraphicsTest::TearDown();
  }
};

// Collects what is written into memory; `sink_result` is the answer of every write.
class GMemoryOutputStream : public GOutputStream {
 public:
  explicit GMemoryOutputStream(std::u16string name = u"mem:") : GOutputStream(std::move(name)) {}
  int16_t WriteBytes(const void* data, uint32_t length, uint32_t& written) override {
    if (sink_result != 0) {
      written = 0;
      return sink_result;
    }
    bytes.append(static_cast<const char*>(data), length);
    written = length;
    AddCount(length);
    return 0;
  }
  int IsUsable() const override { return usable; }
  // Drives the stream into a state for a test.
  void Force(int32_t state) { SetState(state); }

  std::string bytes;
  int16_t sink_result = 0;
  int usable = 1;
};
