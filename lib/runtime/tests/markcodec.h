#pragma once
// A compact settings codec for tests: it marks what it writes and otherwise stores the object whole, so
// that tests see which form a store or a blob has.
#include <cstdint>

#include "core/objstream.h"
#include "runtime/compact.h"

namespace drvtest {

class GMarkingCodec : public GCompactSettingsCodec {
 public:
  static constexpr uint32_t kMark = 0xC0DEC0DE;
  bool Encode(const GObject& object, GValueOutStream& s, int mode) override {
    lastMode = mode;
    ++encodes;
    s.PutULong(kMark);
    WriteObject(s, &object);
    return true;
  }
  GCountedPtr Decode(GValueInStream& s, GDriverContextBase* context, int mode) override {
    lastMode = mode;
    lastContext = context;
    ++decodes;
    uint32_t mark = 0;
    if (!s.GetULong(mark) || mark != kMark) return GCountedPtr();
    return ReadObject(s);
  }
  int encodes = 0;
  int decodes = 0;
  int lastMode = -1;
  GDriverContextBase* lastContext = nullptr;
};

}  // namespace drvtest
