#pragma once
// Helpers shared by the font tests: class registration, hex bytes and stream round trips.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/objstream.h"
#include "fonts/fontclasses.h"

namespace fonttest {

// Bytes from a hex text; spaces are ignored.
inline std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char c : text) {
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class FontClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(FontClassEntries());
  }
  void TearDown() override {
    GClassFactory::Unregister(FontClassEntries());
    GClassFactory::Unregister(CoreClassEntries());
  }

  // The object stored in one kind and read back; fails the test when the read fails.
  static GCountedPtr RoundTrip(const GObject* object, int kind) {
    std::string error;
    GCountedPtr back = RestoreFromBytes(StoreToBytes(object, kind), kind, &error);
    EXPECT_TRUE(back) << "kind " << kind << ": " << error;
    return back;
  }
  // Restoring the bytes fails without ending the process.
  static void ExpectRestoreFails(std::span<const uint8_t> bytes, int kind, const std::string& what) {
    std::string error;
    GCountedPtr back = RestoreFromBytes(bytes, kind, &error);
    EXPECT_FALSE(back) << what;
  }
};

}  // namespace fonttest
