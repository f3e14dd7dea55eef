#pragma once
// Helpers of the paper-path tests: class registration, stream round trips and hex dumps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/attrclasses.h"
#include "core/bytes.h"
#include "core/objstream.h"
#include "runtime/paperclasses.h"

class PaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(SettingsClassEntries());
    GClassFactory::Register(PaperClassEntries());
  }
  void TearDown() override {
    GClassFactory::Unregister(PaperClassEntries());
    GClassFactory::Unregister(SettingsClassEntries());
  }

  // The object stored in one kind and read back as a T; fails the test when the read fails.
  template <typename T>
  static GCountedPtr RoundTrip(const GObject& object, int kind) {
    std::string error;
    GCountedPtr back = RestoreFromBytes(StoreToBytes(&object, kind), kind, &error);
    EXPECT_TRUE(back) << "kind " << kind << ": " << error;
    EXPECT_NE(back.As<T>(), nullptr) << "kind " << kind;
    return back;
  }

  // The object in the file form, whose size StoredObjectSize must tell exactly.
  static std::vector<uint8_t> FileForm(const GObject& object) {
    std::vector<uint8_t> bytes;
    GVectorSink sink(bytes);
    auto out = MakeFileFormOutStream(sink);
    WriteObject(*out, &object);
    return bytes;
  }

  // The file form read back.
  static GCountedPtr FromFileForm(const std::vector<uint8_t>& bytes) {
    GMemorySource source(bytes);
    auto in = MakeFileFormInStream(source);
    GCountedPtr back = ReadObject(*in);
    EXPECT_TRUE(back) << in->ErrorText();
    return back;
  }

  static std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t n) {
    std::string out;
    char buf[4];
    for (size_t i = from; i < bytes.size() && i < from + n; ++i) {
      std::snprintf(buf, sizeof buf, "%02x ", bytes[i]);
      out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
  }
};
