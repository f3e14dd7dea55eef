// Named stores and the compact settings codec: which stores use it, and the flag of the printer model.
#include <gtest/gtest.h>

#include "core/attrib.h"
#include "core/compos.h"
#include "core/objstream.h"
#include "core/valattr.h"
#include "osfixture.h"
#include "runtime/compact.h"
#include "runtime/tests/markcodec.h"

namespace {

using drvtest::GMarkingCodec;
using drvtest::OSFactoryTest;

// Drives saves and loads through the object services and watches two things: the compact flag,
// which stays at -1 until a first save reads it from the context's settings, and the codec's call
// counters. Because that first value sticks, a test has to call UseMode before its first save for
// the mode to count.
class CompactStoreTest : public OSFactoryTest {
 protected:
  // Printer settings holding 359 / 366 / 940 with the given mode.
  void UseMode(int16_t mode) {
    // On a second call this assignment destroys the previous tree, so context.settings dangles
    // until the last line points it at the new one.
    settings_ = std::make_unique<GAttributeComposite>(0);
    auto* outer = new GAttributeComposite(359);
    auto* inner = new GAttributeComposite(366);
    inner->AddChild(new GValueAttribute(mode, 940));
    outer->AddChild(inner);
    settings_->AddChild(outer);
    context.settings = settings_.get();
  }
  // Owns the tree that context.settings points to, so it must stay alive across the os calls.
  std::unique_ptr<GAttributeComposite> settings_;
};

// Saving to the bin pool settles the flag without needing a codec; the later mode 0 then leaves it
// at 1.
TEST_F(CompactStoreTest, TheFlagIsTakenFromTheFirstContextAndKept) {
  UseMode(1);
  MPersistentComposite object(5);
  EXPECT_EQ(os->GetCompactFlag(), -1);
  os->SaveObject(&context, u"VXKBinPool", &object);
  EXPECT_EQ(os->GetCompactFlag(), 1);
  UseMode(0);
  os->SaveObject(&context, u"VXKBinPool", &object);
  EXPECT_EQ(os->GetCompactFlag(), 1);
}

// A result of 0 instead of -1 shows that the lookup ran and found nothing; the store then works
// with no codec set.
TEST_F(CompactStoreTest, WithoutTheSettingTheFlagIsZero) {
  MPersistentComposite object(5);
  ASSERT_EQ(os->SaveObject(&context, u"366", &object), 1);
  EXPECT_EQ(os->GetCompactFlag(), 0);
  EXPECT_TRUE(os->LoadObject(&context, u"366", 0));
}

// The raw codec pointer is kept to read the counters after os takes ownership. Both counters stay
// at 1 through the bin pool's save and load, which shows that this store bypasses the codec.
TEST_F(CompactStoreTest, EveryStoreButTheBinPoolUsesTheCodecWhenTheFlagIsOn) {
  UseMode(1);
  auto* codec = new GMarkingCodec();
  os->SetCompactCodec(std::unique_ptr<GCompactSettingsCodec>(codec));
  MPersistentComposite object(5);
  ASSERT_EQ(os->SaveObject(&context, u"366", &object), 1);
  EXPECT_EQ(codec->encodes, 1);
  const std::vector<uint8_t> stored = PrinterValue(u"366:0").second;
  ASSERT_GE(stored.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + 4), (std::vector<uint8_t>{0xDE, 0xC0, 0xDE, 0xC0}));
  GCountedPtr loaded = os->LoadObject(&context, u"366", 0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetId(), 5);
  EXPECT_EQ(codec->decodes, 1);

  ASSERT_EQ(os->SaveObject(&context, u"VXKBinPool", &object), 1);
  EXPECT_EQ(codec->encodes, 1);
  EXPECT_TRUE(os->LoadObject(&context, u"VXKBinPool", 0));
  EXPECT_EQ(codec->decodes, 1);
}

// With the flag on and no codec, the save returns 0 and does not fall back to the plain form.
TEST_F(CompactStoreTest, WithoutACodecOnlyTheBinPoolIsSavedWhenTheFlagIsOn) {
  UseMode(1);
  MPersistentComposite object(5);
  EXPECT_EQ(os->SaveObject(&context, u"366", &object), 0);
  EXPECT_EQ(PrinterValue(u"366").first, 0u);
  EXPECT_EQ(os->SaveObject(&context, u"VXKBinPool", &object), 1);
  EXPECT_TRUE(os->LoadObject(&context, u"VXKBinPool", 0));
}

}  // namespace
