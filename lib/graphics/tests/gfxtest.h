#pragma once
// Helpers shared by the graphics tests: class registration, stream round trips in every encoding and
// hex byte strings.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "graphics/gfxclasses.h"

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(GraphicsClassEntries());
    GClassFactory::Register(GraphicsLibraryClassEntries());
  }
  void TearDown() override {
    GClassFactory::Unregister(GraphicsLibraryClassEntries());
    GClassFactory::Unregister(GraphicsClassEntries());
  }

  // The object stored in the stream kind (0, 1, 2) or, for kind 3, in the file form over memory, and
  // read back; fails the test when the read fails.
  static GCountedPtr RoundTrip(const GObject* object, int kind) {
    std::string error;
    GCountedPtr back;
    if (kind == 3) {
      std::vector<uint8_t> bytes = FileForm(object);
      GMemorySource source(bytes);
      auto in = MakeFileFormInStream(source);
      back = ReadObject(*in);
      error = in->ErrorText();
    } else {
      back = RestoreFromBytes(StoreToBytes(object, kind), kind, &error);
    }
    EXPECT_TRUE(back) << "kind " << kind << ": " << error;
    return back;
  }

  // The file form of an object over memory; its size must be the one that StoreSize promises.
  static std::vector<uint8_t> FileForm(const GObject* object) {
    std::vector<uint8_t> bytes;
    GVectorSink sink(bytes);
    auto out = MakeFileFormOutStream(sink);
    WriteObject(*out, object);
    EXPECT_TRUE(out->IsGood());
    EXPECT_EQ(bytes.size(), StoredObjectSize(object));
    return bytes;
  }

  // Bytes of a hex text; spaces are ignored.
  static std::vector<uint8_t> Hex(std::string_view text) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
      if (std::isspace(static_cast<unsigned char>(c))) continue;
      const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
      if (high < 0) {
        high = v;
      } else {
        out.push_back(static_cast<uint8_t>(high * 16 + v));
        high = -1;
      }
    }
    return out;
  }

  static std::vector<uint8_t> Binary(const GObject* object) { return StoreToBytes(object, kBinaryKind); }
};
