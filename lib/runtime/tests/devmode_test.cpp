// The DEVMODE of the driver: the default record, the settings blob, merges of DEVMODEs from outside,
// copies out, and the rules that keep the public fields and the settings in step.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/codecs.h"
#include "core/objstream.h"
#include "core/trace.h"
#include "runtime/duplexunit.h"
#include "runtime/media.h"
#include "runtime/tests/markcodec.h"
#include "runtime/tests/prnenvtest.h"

namespace {

using drvtest::C;
using drvtest::EnvironmentTest;
using drvtest::Hex;
using drvtest::SettingValue;
using drvtest::V;

DEVMODEW& Pub(std::vector<uint8_t>& bytes) { return *reinterpret_cast<DEVMODEW*>(bytes.data()); }
GDevModeRecord& Rec(std::vector<uint8_t>& bytes) { return *reinterpret_cast<GDevModeRecord*>(bytes.data()); }

// Job settings for the rule tables, with the given settings on top of a resolution of 600 x 600.
GAttributeComposite* Settings(std::initializer_list<GObject*> children) {
  auto* settings = new GAttributeComposite(360);
  settings->AddChild(C(249, {V(600, 323), V(600, 324), V(1, 325)}));
  for (GObject* child : children) settings->AddChild(child);
  return settings;
}

class DevModeTest : public EnvironmentTest {
 protected:
  // A DEVMODE object on the environment with its defaults.
  std::unique_ptr<GDevMode> Defaults() {
    auto dm = std::make_unique<GDevMode>(env.get());
    dm->SetDefaults();
    return dm;
  }
  // The environment's DEVMODE after a load without a caller's DEVMODE.
  std::vector<uint8_t> LoadedBytes() {
    EXPECT_EQ(env->LoadDevMode({}), 1);
    return DevModeBytes();
  }
  GAttributeComposite* Held() { return env->GetDevModeObject()->GetSettings(); }
  // A merge of the bytes fails and leaves the held settings and the DEVMODE record as they were.
  void ExpectMergeRefused(const std::vector<uint8_t>& bytes) {
    GCountedPtr before(Held()->DeepCopy());
    const std::vector<uint8_t> recordBefore = DevModeBytes();
    EXPECT_EQ(env->GetDevModeObject()->Merge(bytes), 0);
    EXPECT_TRUE(Held()->Equals(before.Get()));
    EXPECT_EQ(DevModeBytes(), recordBefore);
  }
  // A merge of the bytes, whose private part does not read, takes their public fields over the printer's
  // settings, as it takes the public part alone: the same settings, and the merge tells it.
  void ExpectPublicFieldsAlone(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> alone(bytes.begin(), bytes.begin() + sizeof(DEVMODEW));
    Pub(alone).dmDriverExtra = 0;
    MakeEnvironment();
    LoadedBytes();
    ASSERT_EQ(env->GetDevModeObject()->Merge(alone), 1);
    EXPECT_EQ(env->GetDevModeObject()->PrivatePartDropped(), 0);
    GCountedPtr want(Held()->DeepCopy());
    MakeEnvironment();
    LoadedBytes();
    EXPECT_EQ(env->GetDevModeObject()->PrivatePartReads(bytes), 0);
    EXPECT_EQ(env->GetDevModeObject()->Merge(bytes), 1);
    EXPECT_EQ(env->GetDevModeObject()->PrivatePartDropped(), 1);
    EXPECT_TRUE(Held()->Equals(want.Get()));
    std::vector<uint8_t> merged = DevModeBytes();
    EXPECT_EQ(Pub(merged).dmCopies, Pub(alone).dmCopies);
  }
};

TEST_F(DevModeTest, DefaultDevModeHasThePublicFieldsAndPrivateHeaderOfTheDriver) {
  std::unique_ptr<GDevMode> dm = Defaults();
  const auto* b = reinterpret_cast<const uint8_t*>(&dm->GetDevMode());
  // dmDeviceName: the printer name in UTF-16, zero-padded.
  std::vector<uint8_t> name(64, 0);
  const std::u16string printer = drvtest::kEnvPrinter;
  for (size_t i = 0; i < printer.size(); ++i) name[2 * i] = static_cast<uint8_t>(printer[i]);
  EXPECT_EQ(Hex(b, 64), Hex(name.data(), 64));
  // dmSpecVersion 0x401, driver version 24, dmSize 220, dmDriverExtra 952, dmFields (colour, duplex,
  // form name, colour-matching method and intent), then orientation .. collate.
  EXPECT_EQ(Hex(b + 64, 38),
            "01 04 18 00 dc 00 b8 03 00 18 81 01 00 00 01 00 00 00 00 00 64 00 00 00 00 00 00 00 02 00 01 00 "
            "00 00 00 00 00 00");
  std::vector<uint8_t> form(64, 0);
  for (size_t i = 0; i < 6; ++i) form[2 * i] = static_cast<uint8_t>("Letter"[i]);
  EXPECT_EQ(Hex(b + 102, 64), Hex(form.data(), 64));
  // dmLogPixels .. dmDisplayFrequency zero; dmICMMethod 2 (from method 1), dmICMIntent 3 (from intent 2).
  EXPECT_EQ(Hex(b + 166, 30),
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 03 00 00 00");
  const std::vector<uint8_t> zeros(24, 0);
  EXPECT_EQ(Hex(b + 196, 24), Hex(zeros.data(), 24));
  // Private header: total 1172, header 46, driver name in bytes, app flags, bias, version 4,
  // revision 50, length 0, capacity 902; no settings stored.
  EXPECT_EQ(Hex(b + 220, 50),
            "94 04 2e 00 54 72 65 76 61 6e 20 35 31 35 30 20 50 43 4c 20 58 4c 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 00 04 00 32 00 00 00 86 03");
  EXPECT_EQ(b[270], 0);
}

TEST_F(DevModeTest, ColourApplicationFlagMakesTheDefaultMonochromeOnlyForSomeCapabilities) {
  env->UseAppFlags(devmode::kMonochromeFlag);
  const struct {
    int16_t capability;
    int16_t color;
  } rows[] = {{0, 1}, {1, 2}, {2, 1}};
  for (const auto& row : rows) {
    std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
    FindKind<GValueAttribute>(model.get(), 339)->SetValue(row.capability);
    FindKind<GValueAttribute>(FindKind<GAttributeComposite>(model.get(), 198), 294)->SetValue(0);
    MakeEnvironment();
    ASSERT_EQ(env->InstallModel(*model), 1);
    env->UseAppFlags(devmode::kMonochromeFlag);
    std::unique_ptr<GDevMode> dm = Defaults();
    EXPECT_EQ(dm->GetDevMode().pub.dmColor, row.color) << row.capability;
    EXPECT_NE(dm->GetDevMode().pub.dmFields & DM_COLOR, 0u);
  }
}

TEST_F(DevModeTest, StoredSettingsComeBackFromTheBlobAndThroughACopyAndMerge) {
  std::vector<uint8_t> bytes = LoadedBytes();
  const GDevModeRecord& rec = Rec(bytes);
  ASSERT_GT(rec.blobLength, 0);
  ASSERT_LE(rec.blobLength, devmode::kBlobCapacity);
  EXPECT_EQ(rec.blobCapacity, 902);
  EXPECT_EQ(GDevModeNT::IsValid(bytes), 1);

  GDevMode reader(env.get());
  GCountedPtr tree = reader.ReadSettingsBlob(rec, devmode::kBlobCapacity, 0);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->Equals(Held()));
  // The printer-wide parts stay out of the blob.
  EXPECT_EQ(tree->FindById(365), nullptr);
  EXPECT_EQ(tree->FindById(366), nullptr);

  // A second environment merges the copy and ends with the same settings and the same record.
  GCountedPtr before(Held()->DeepCopy());
  MakeEnvironment();
  ASSERT_EQ(env->LoadDevMode(bytes), 1);
  EXPECT_TRUE(Held()->Equals(before.Get()));
  // The same public part and private header; the blob holds the same settings.
  const std::vector<uint8_t> again = DevModeBytes();
  EXPECT_EQ(Hex(again.data(), 266), Hex(bytes.data(), 266));
  GDevMode reader2(env.get());
  GCountedPtr reread = reader2.ReadSettingsBlob(Rec(const_cast<std::vector<uint8_t>&>(again)), 902, 0);
  ASSERT_TRUE(reread);
  EXPECT_TRUE(reread->Equals(tree.Get()));
}

TEST_F(DevModeTest, MergeTakesTheCallersPublicFieldsIntoTheSettings) {
  std::vector<uint8_t> bytes = LoadedBytes();
  Pub(bytes).dmCopies = 5;
  Pub(bytes).dmOrientation = 2;
  Pub(bytes).dmFields |= DM_COPIES | DM_ORIENTATION;
  ASSERT_EQ(env->GetDevModeObject()->Merge(bytes), 1);
  EXPECT_EQ(SettingValue(Held(), 291), 5);
  EXPECT_EQ(SettingValue(Held(), 265), 90);
  EXPECT_EQ(env->GetDevModeObject()->GetDevMode().pub.dmCopies, 5);
}

// A two-sided DEVMODE on a printer without manual duplex: it stays two-sided only where the printer has
// a duplex unit. Printer settings without the duplex-unit item are a printer without one, as the model's
// installed options have it and as the back-ends read them (a job that the DEVMODE kept two-sided would
// print one-sided with no word).
TEST_F(DevModeTest, ATwoSidedDevModeStaysTwoSidedOnlyWithADuplexUnit) {
  const struct {
    const char* what;
    int16_t unit;  // -1: no item
    bool twoSided;
  } rows[] = {{"no duplex-unit item", -1, false}, {"no duplex unit", 0, false}, {"a duplex unit", 1, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
    if (row.unit >= 0) FindKind<GAttributeComposite>(model.get(), 198)->AddChild(V(row.unit, 204));
    MakeEnvironment();
    ASSERT_EQ(env->InstallModel(*model), 1);
    std::vector<uint8_t> bytes = LoadedBytes();
    Pub(bytes).dmDuplex = DMDUP_VERTICAL;
    Pub(bytes).dmFields |= DM_DUPLEX;
    ASSERT_EQ(env->GetDevModeObject()->Merge(bytes), 1);
    EXPECT_EQ(SettingValue(Held(), 253) != 0, row.twoSided) << SettingValue(Held(), 253);
  }
}

TEST_F(DevModeTest, MergeOfAnotherDriversDevModeKeepsTheSettingsAndAppliesOnlyPublicFields) {
  std::vector<uint8_t> bytes = LoadedBytes();
  Rec(bytes).driverName[0] = 'X';
  Rec(bytes).blob[0] = 0x55;  // would be damaged if it were read
  Pub(bytes).dmCopies = 9;
  GCountedPtr before(Held()->DeepCopy());
  ASSERT_EQ(env->GetDevModeObject()->Merge(bytes), 1);
  EXPECT_EQ(SettingValue(Held(), 291), 9);
  FindKind<GValueAttribute>(before.Get(), 291)->SetValue(9);
  EXPECT_TRUE(Held()->Equals(before.Get()));
}

TEST_F(DevModeTest, MergeOfAnEmptyBlobFallsBackToTheHeldSettings) {
  std::vector<uint8_t> bytes = LoadedBytes();
  Rec(bytes).blob[0] = 0;
  GCountedPtr before(Held()->DeepCopy());
  ASSERT_EQ(env->GetDevModeObject()->Merge(bytes), 1);
  EXPECT_TRUE(Held()->Equals(before.Get()));
}

// DEVMODEs whose sizes do not hold up are refused and change nothing; those whose private header or blob
// do not (a private part that does not read) give their public fields alone, over the printer's settings.
TEST_F(DevModeTest, UntrustworthyDevModesAreRefusedOrGiveTheirPublicFieldsAlone) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    bool refused;  // else the public fields alone are taken
  };
  const Case cases[] = {
      {"shorter than the public header", [](std::vector<uint8_t>& b) { b.resize(60); }, true},
      {"dmSize beyond the bytes passed", [](std::vector<uint8_t>& b) { b.resize(200); }, true},
      {"dmSize below the header", [](std::vector<uint8_t>& b) { Pub(b).dmSize = 10; }, true},
      {"length word beyond the blob", [](std::vector<uint8_t>& b) { Rec(b).blobLength = 903; }, false},
      {"length word beyond the bytes passed",
       [](std::vector<uint8_t>& b) {
         Pub(b).dmDriverExtra = 60;  // 10 blob bytes
         b.resize(220 + 60);
       },
       false},
      {"damaged compressed data", [](std::vector<uint8_t>& b) { std::memset(Rec(b).blob + 2, 0xA5, 40); }, false},
      {"one bit of the compressed data", [](std::vector<uint8_t>& b) { Rec(b).blob[Rec(b).blobLength / 2] ^= 0x10; },
       false},
      {"garbage blob",
       [](std::vector<uint8_t>& b) {
         for (size_t i = 0; i < 902; ++i) Rec(b).blob[i] = static_cast<uint8_t>(i * 31 + 7);
         Rec(b).blobLength = 902;
       },
       false},
  };
  std::vector<uint8_t> good = LoadedBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    Pub(bytes).dmCopies = 42;
    Pub(bytes).dmFields |= DM_COPIES;
    c.spoil(bytes);
    if (c.refused) {
      ExpectMergeRefused(bytes);
    } else {
      ExpectPublicFieldsAlone(bytes);
    }
  }
  EXPECT_EQ(env->GetDevModeObject()->Merge({}), 0);
}

// A refused DEVMODE, or one whose private part does not read, says why in the trace: the first line names
// what was wrong with it, the merge's own line what it did. An intact one leaves no such line.
TEST_F(DevModeTest, ARefusedDevModeLeavesTraceLinesThatSayWhy) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    std::vector<std::string> lines;  // the beginnings of the lines, in order
  };
  const Case cases[] = {
      {"shorter than the public header", [](std::vector<uint8_t>& b) { b.resize(60); },
       {"DEVMODE refused: 60 bytes"}},
      {"dmSize beyond the bytes passed", [](std::vector<uint8_t>& b) { b.resize(200); },
       {"DEVMODE refused: dmSize 220 does not fit its 200 bytes"}},
      {"length word beyond the blob", [](std::vector<uint8_t>& b) { Rec(b).blobLength = 2000; },
       {"settings blob refused: length 2000", "settings blob refused: length 2000", "settings blob refused: length 2000",
        "DEVMODE's settings blob cannot be read"}},
      {"damaged compressed data", [](std::vector<uint8_t>& b) { std::memset(Rec(b).blob + 2, 0xA5, 40); },
       {"zlib blob of", "settings blob of", "zlib blob of", "settings blob of", "LZW blob refused",
        "settings blob of", "DEVMODE's settings blob cannot be read"}},
  };
  std::vector<uint8_t> good = LoadedBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    std::vector<std::string> lines;
    {
      drvtrace::ScopedSink sink([&lines](std::string_view line) { lines.emplace_back(line); });
      env->GetDevModeObject()->Merge(bytes);
    }
    ASSERT_EQ(lines.size(), c.lines.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
  }
  std::vector<std::string> lines;
  {
    drvtrace::ScopedSink sink([&lines](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(env->GetDevModeObject()->Merge(good), 1);
  }
  EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
}

TEST_F(DevModeTest, PublicPartWithoutThePrivateBytesPassedMergesOnlyPublicFields) {
  std::vector<uint8_t> bytes = LoadedBytes();
  Pub(bytes).dmCopies = 3;
  bytes.resize(220 + 100);  // dmDriverExtra says 952
  GCountedPtr before(Held()->DeepCopy());
  EXPECT_EQ(env->GetDevModeObject()->Merge(bytes), 1);
  EXPECT_EQ(SettingValue(Held(), 291), 3);
}

TEST_F(DevModeTest, FieldsBeyondTheCallersDmSizeAreNotRead) {
  std::vector<uint8_t> bytes = LoadedBytes();
  Pub(bytes).dmSize = 94;  // up to dmColor; dmDuplex and later lie beyond
  Pub(bytes).dmDuplex = 2;
  Pub(bytes).dmCopies = 6;
  Pub(bytes).dmFields |= DM_DUPLEX | DM_COPIES;
  bytes.resize(94);
  ASSERT_EQ(env->GetDevModeObject()->Merge(bytes), 1);
  EXPECT_EQ(SettingValue(Held(), 291), 6);
  EXPECT_EQ(SettingValue(Held(), 253), 0);
}

TEST_F(DevModeTest, CopyOutWritesNoMoreThanTheCallersBuffer) {
  LoadedBytes();
  std::vector<uint8_t> small(devmode::kTotalSize - 1, 0xCC);
  EXPECT_EQ(env->GetDevModeObject()->CopyOut(small), 0);
  EXPECT_EQ(small, std::vector<uint8_t>(devmode::kTotalSize - 1, 0xCC));

  // Public-only mode: 220 bytes with dmSize 220 and dmDriverExtra 0, nothing after them.
  env->UseAppFlags(0x100);
  std::vector<uint8_t> pub(221, 0xCC);
  ASSERT_EQ(env->GetDevModeObject()->CopyOut(pub), 1);
  EXPECT_EQ(Pub(pub).dmSize, 220);
  EXPECT_EQ(Pub(pub).dmDriverExtra, 0);
  EXPECT_EQ(pub[220], 0xCC);
  std::vector<uint8_t> tiny(219, 0xCC);
  EXPECT_EQ(env->GetDevModeObject()->CopyOut(tiny), 0);
}

TEST_F(DevModeTest, TreeTooLargeForTheBlobFailsTheStoreAndKeepsThePreviousBlob) {
  LoadedBytes();
  GDevModeNT* dm = env->GetDevModeObject();
  const std::vector<uint8_t> before = DevModeBytes();
  GCountedPtr big(Held()->DeepCopy());
  uint32_t seed = 12345;
  for (int i = 0; i < 400; ++i) {
    std::string text;
    for (int k = 0; k < 12; ++k) {
      seed = seed * 1103515245u + 12345u;
      text += static_cast<char>('a' + (seed >> 16) % 26);
    }
    big->AddChild(new GStringAttribute(text, 5000 + i));
  }
  EXPECT_EQ(dm->Store(big.As<GAttributeComposite>()), 0);
  const std::vector<uint8_t> after = DevModeBytes();
  EXPECT_EQ(Hex(after.data() + 266, 2), Hex(before.data() + 266, 2));
  EXPECT_TRUE(std::equal(after.begin() + 270, after.end(), before.begin() + 270));
}

TEST_F(DevModeTest, StoredPrinterDevModeIsTakenOnlyWhenItIsTheDriversLayout) {
  std::vector<uint8_t> bytes = LoadedBytes();
  Pub(bytes).dmCopies = 4;
  Pub(bytes).dmFields |= DM_COPIES;
  ASSERT_EQ(env->GetDevModeObject()->Merge(bytes), 1);
  bytes = DevModeBytes();

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    bool taken;
  };
  const Case cases[] = {
      {"as written", [](std::vector<uint8_t>&) {}, true},
      {"private version 3", [](std::vector<uint8_t>& b) { Rec(b).version = 3; }, false},
      {"capacity 901", [](std::vector<uint8_t>& b) { Rec(b).blobCapacity = 901; }, false},
      {"dmSpecVersion 0x400", [](std::vector<uint8_t>& b) { Pub(b).dmSpecVersion = 0x400; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> stored = bytes;
    c.change(stored);
    EXPECT_EQ(GDevModeNT::IsValid(stored), c.taken ? 1 : 0);
    env.reset();
    AddPrinter(stored);
    MakeEnvironment();
    ASSERT_EQ(env->LoadDevMode({}), 1);
    EXPECT_EQ(env->GetDevModeObject()->IsFromPrinter(), c.taken ? 1 : 0);
    EXPECT_EQ(SettingValue(Held(), 291), c.taken ? 4 : 1);
  }
}

// A printer record larger than the readers of a printer take (a damaged store: a comment of megabytes)
// is not read for its DEVMODE either, as it is not for the printer's identity; one of a usual size is.
TEST_F(DevModeTest, APrinterRecordBeyondTheReadersLimitIsNotReadForItsDevMode) {
  const std::vector<uint8_t> bytes = LoadedBytes();
  struct Case {
    size_t comment;  // characters
    bool taken;
  };
  for (const Case& c : {Case{100, true}, Case{size_t{1} << 20, false}}) {
    SCOPED_TRACE(c.comment);
    env.reset();
    winplat::control::PrinterSetup setup;
    setup.name = drvtest::kEnvPrinter;
    setup.driverName = drvtest::kEnvDriver;
    setup.port = u"LPT1:";
    setup.comment = std::u16string(c.comment, u'c');
    setup.devMode = bytes;
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
    MakeEnvironment();
    ASSERT_EQ(env->LoadDevMode({}), 1);
    EXPECT_EQ(env->GetDevModeObject()->IsFromPrinter(), c.taken ? 1 : 0);
  }
}

TEST_F(DevModeTest, EqualsComparesOnlyWhatTheBytesPassedCover) {
  std::vector<uint8_t> bytes = LoadedBytes();
  EXPECT_EQ(env->GetDevModeObject()->Equals(bytes), 1);
  EXPECT_EQ(env->LoadDevMode(bytes), 1);  // the same DEVMODE: nothing to do
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 600);
  EXPECT_EQ(env->GetDevModeObject()->Equals(cut), 0);
  bytes[1000] ^= 1;
  EXPECT_EQ(env->GetDevModeObject()->Equals(bytes), 0);
}

// A DEVMODE whose private part does not read loads its public fields over the printer's settings.
TEST_F(DevModeTest, LoadOfADamagedDevModeTakesItsPublicFields) {
  std::vector<uint8_t> bytes = LoadedBytes();
  Rec(bytes).blobLength = 2000;
  Pub(bytes).dmCopies = 3;
  Pub(bytes).dmFields |= DM_COPIES;
  MakeEnvironment();
  EXPECT_EQ(env->LoadDevMode(bytes), 1);
  EXPECT_EQ(env->GetDevModeObject()->PrivatePartDropped(), 1);
  ASSERT_NE(Held(), nullptr);
  EXPECT_EQ(SettingValue(Held(), 291), 3);
}

// ---- blobs of earlier forms ---------------------------------------------------------------------

// Settings blobs that earlier versions wrote: the fully persisted tree while the model is in compact
// mode, and trees compressed with LZW instead of zlib. They are read both from the printer's stored
// DEVMODE and from a caller's, and brought to the current layout: the n-up values move from the
// document container 362 into 329.
class LegacyBlobTest : public DevModeTest {
 protected:
  // Puts the model into compact mode with the test codec (on the OS services too, for the stores).
  void UseCompactMode() {
    std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
    FindKind<GValueAttribute>(model->FindById(198)->FindById(359), 940)->SetValue(1);
    ASSERT_EQ(env->InstallModel(*model), 1);
    env->codec = &codec;
    if (os->GetCompactFlag() == -1) os->SetCompactCodec(std::make_unique<drvtest::GMarkingCodec>());
  }
  // Settings as an earlier version kept them: the held settings with 7 copies, n-up values 4, 1, 2 in
  // 362 and the defaults 1, 0, 0 in 329.
  std::unique_ptr<GObject> OldSettings() {
    std::unique_ptr<GObject> tree(Held()->DeepCopy());
    FindKind<GValueAttribute>(tree.get(), 291)->SetValue(7);
    GObject* document = tree->FindById(362);
    for (auto [id, value] : {std::pair<int32_t, int16_t>{266, 4}, {267, 1}, {268, 2}}) {
      FindKind<GValueAttribute>(document, id)->SetValue(value);
    }
    tree->AddChild(C(329, {V(1, 266), V(0, 267), V(0, 268)}));
    return tree;
  }
  // The bytes compressed with zlib or LZW.
  static std::vector<uint8_t> Pack(const std::vector<uint8_t>& serial, bool lzw) {
    std::vector<uint8_t> packed(devmode::kBlobCapacity);
    GMemoryInBuf inBuf(serial);
    std::istream in(&inBuf);
    GMemoryOutBuf outBuf(packed);
    std::ostream out(&outBuf);
    int done = 0;
    if (lzw) {
      GLzwCodec codec;
      done = codec.Encode(in, out);
    } else {
      done = GBlobCompressor::Compress(in, out);
    }
    out.flush();
    EXPECT_EQ(done, 1);
    packed.resize(outBuf.Written());
    return packed;
  }
  // The loaded DEVMODE with the blob replaced; public fields play no part (dmFields 0).
  std::vector<uint8_t> WithBlob(const std::vector<uint8_t>& blob) {
    std::vector<uint8_t> bytes = DevModeBytes();
    EXPECT_LE(blob.size(), devmode::kBlobCapacity);
    Pub(bytes).dmFields = 0;
    std::memset(Rec(bytes).blob, 0, devmode::kBlobCapacity);
    std::memcpy(Rec(bytes).blob, blob.data(), blob.size());
    Rec(bytes).blobLength = static_cast<uint16_t>(blob.size());
    return bytes;
  }
  // Copies and the n-up values in 329 of the held settings.
  std::vector<int16_t> Taken() {
    GObject* nup = Held()->FindById(329);
    return {SettingValue(Held(), 291), SettingValue(nup, 266), SettingValue(nup, 267), SettingValue(nup, 268)};
  }
  // The printer stores the DEVMODE; a new environment loads it.
  void LoadFromPrinter(const std::vector<uint8_t>& stored, bool compact) {
    env.reset();
    AddPrinter(stored);
    MakeEnvironment();
    if (compact) UseCompactMode();
    ASSERT_EQ(env->LoadDevMode({}), 1);
    ASSERT_EQ(env->GetDevModeObject()->IsFromPrinter(), 1);
  }
  // The printer stores the DEVMODE; a new environment takes it as no DEVMODE of the printer's own and
  // makes the printer's settings anew from the model.
  void ExpectStoredTakenAsDamaged(const std::vector<uint8_t>& stored) {
    env.reset();
    AddPrinter(stored);
    MakeEnvironment();
    ASSERT_EQ(env->LoadDevMode({}), 1);
    EXPECT_EQ(env->GetDevModeObject()->IsFromPrinter(), 0);
    EXPECT_EQ(env->GetDevModeObject()->IsStoredDamaged(), 1);
  }

  drvtest::GMarkingCodec codec;
};

TEST_F(LegacyBlobTest, BlobsOfEarlierFormsAreReadAndBroughtToTheCurrentLayout) {
  // The current form outside compact mode is the persisted tree compressed with zlib.
  {
    std::vector<uint8_t> bytes = LoadedBytes();
    std::vector<uint8_t> serial(devmode::kSerialBufferSize);
    GMemoryInBuf inBuf(std::span<const uint8_t>(Rec(bytes).blob, Rec(bytes).blobLength));
    std::istream in(&inBuf);
    GMemoryOutBuf outBuf(serial);
    std::ostream out(&outBuf);
    ASSERT_EQ(GBlobCompressor::Decompress(in, out), 1);
    serial.resize(outBuf.Written());
    EXPECT_EQ(serial, StoreToBytes(Held(), kPortableKind));
  }
  const struct {
    const char* what;
    bool compact;
    bool lzw;
    bool fromPrinter;
  } rows[] = {
      {"LZW, stored for the printer", false, true, true},
      {"LZW, merged", false, true, false},
      {"persisted in compact mode, stored for the printer", true, false, true},
      {"persisted in compact mode, merged", true, false, false},
      {"LZW in compact mode, stored for the printer", true, true, true},
      {"LZW in compact mode, merged", true, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    MakeEnvironment();
    if (row.compact) UseCompactMode();
    LoadedBytes();
    std::unique_ptr<GObject> old = OldSettings();
    const std::vector<uint8_t> bytes = WithBlob(Pack(StoreToBytes(old.get(), kPortableKind), row.lzw));
    const int decodesBefore = codec.decodes;
    if (row.fromPrinter) {
      LoadFromPrinter(bytes, row.compact);
    } else {
      EXPECT_EQ(env->GetDevModeObject()->Merge(bytes), 1);
    }
    EXPECT_EQ(Taken(), (std::vector<int16_t>{7, 4, 1, 2}));
    // In compact mode the old tree went through the codec to the current layout.
    EXPECT_EQ(codec.decodes > decodesBefore, row.compact);
    // A merge stores the settings in the current form (the printer's DEVMODE is only read).
    if (row.fromPrinter) continue;
    GDevMode reader(env.get());
    if (row.compact) reader.SetCodec(&codec);
    GCountedPtr again = reader.ReadSettingsBlob(env->GetDevModeObject()->GetDevMode(), devmode::kBlobCapacity, 0);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Equals(Held()));
  }
}

// Damaged blobs of the earlier forms: a merge takes the public fields alone; a stored DEVMODE of the
// printer gives way to the model's defaults.
TEST_F(LegacyBlobTest, DamagedBlobsOfEarlierFormsGiveTheirPublicFieldsAlone) {
  LoadedBytes();
  std::unique_ptr<GObject> old = OldSettings();
  const std::vector<uint8_t> lzw = Pack(StoreToBytes(old.get(), kPortableKind), true);
  ASSERT_GT(lzw.size(), 100u);
  std::unique_ptr<GAttributeComposite> large(C(360, {new GStringAttribute(std::string(5000, 'x'), 5000)}));
  const std::string text = "these are no settings of this driver";
  std::unique_ptr<GValueAttribute> leaf(V(3, 291));
  struct Case {
    const char* what;
    std::vector<uint8_t> blob;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  const Case cases[] = {
      {"cut short by the length word", lzw,
       [](std::vector<uint8_t>& b) { Rec(b).blobLength = static_cast<uint16_t>(Rec(b).blobLength / 2); }},
      {"damaged codes", lzw,
       [](std::vector<uint8_t>& b) { std::memset(Rec(b).blob + Rec(b).blobLength / 2, 0xFF, 8); }},
      {"expands beyond the serial buffer", Pack(StoreToBytes(large.get(), kPortableKind), true),
       [](std::vector<uint8_t>&) {}},
      {"no persisted object", Pack(std::vector<uint8_t>(text.begin(), text.end()), true), [](std::vector<uint8_t>&) {}},
      {"an object that is no settings tree", Pack(StoreToBytes(leaf.get(), kPortableKind), true),
       [](std::vector<uint8_t>&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeEnvironment();
    LoadedBytes();
    std::vector<uint8_t> bytes = WithBlob(c.blob);
    c.spoil(bytes);
    ExpectPublicFieldsAlone(bytes);

    // Stored as the printer's, it is no DEVMODE of the printer's own: the printer's settings are made
    // anew from the model, as for a printer without one.
    ExpectStoredTakenAsDamaged(bytes);
    EXPECT_EQ(Taken(), (std::vector<int16_t>{1, INT16_MIN, INT16_MIN, INT16_MIN}));
  }
  // Fewer blob bytes passed than the length word counts.
  MakeEnvironment();
  LoadedBytes();
  std::vector<uint8_t> bytes = WithBlob(lzw);
  Pub(bytes).dmDriverExtra = static_cast<WORD>(50 + lzw.size() - 1);
  bytes.resize(220 + Pub(bytes).dmDriverExtra);
  ExpectPublicFieldsAlone(bytes);
}

// Blobs of the current form that expand cleanly and still are not the printer's settings: a tree with
// bytes after it, and a tree whose shared objects, copied apart, no longer fit a DEVMODE (it makes no
// DEVMODE again). Stored as the printer's, neither is taken: the printer's settings are made anew.
TEST_F(LegacyBlobTest, CurrentBlobsThatDoNotReadWholeOrStoreAgainAreNoDevModeOfThePrinter) {
  LoadedBytes();
  std::vector<uint8_t> trailing = StoreToBytes(Held(), kPortableKind);
  trailing.push_back('x');
  std::unique_ptr<GObject> shared(Held()->DeepCopy());
  {
    auto* list = new GAttributeComposite(5001);
    GCountedPtr text(new GStringAttribute(std::string(400, 'x'), 5002));
    for (int i = 0; i < 20; ++i) list->AddChild(text.Get());
    shared->AddChild(list);
  }
  const std::vector<uint8_t> sharedSerial = StoreToBytes(shared.get(), kPortableKind);
  ASSERT_LT(sharedSerial.size(), devmode::kSerialBufferSize) << "the shared text is written once";
  const struct {
    const char* what;
    std::vector<uint8_t> serial;
  } cases[] = {
      {"bytes after the tree", trailing},
      {"a tree that makes no DEVMODE again", sharedSerial},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeEnvironment();
    LoadedBytes();
    ExpectStoredTakenAsDamaged(WithBlob(Pack(c.serial, false)));
  }
}

// ---- settings to public fields ------------------------------------------------------------------

struct ToPublicRow {
  const char* what;
  std::vector<std::pair<int32_t, int16_t>> settings;  // value settings of the job
  size_t offset;                                      // field of DEVMODEW
  int16_t expected;                                   // field value; the field starts as 77
  DWORD bit;
  bool set;
};

void PrintTo(const ToPublicRow& row, std::ostream* os) { *os << row.what; }

// A test name from the row's text: letters and digits, the rest as underscores.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char* c = info.param.what; *c != 0; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

class SettingsToPublicTest : public DevModeTest, public ::testing::WithParamInterface<ToPublicRow> {};

TEST_P(SettingsToPublicTest, FieldAndBitFollowTheSettings) {
  const ToPublicRow& row = GetParam();
  std::unique_ptr<GDevMode> dm = Defaults();
  GDevModeRecord record = dm->GetDevMode();
  std::memcpy(reinterpret_cast<uint8_t*>(&record.pub) + row.offset, "\x4d\x00", 2);  // 77
  record.pub.dmFields ^= row.bit;  // the opposite of what is expected, where it matters
  record.pub.dmFields |= row.set ? 0 : row.bit;
  std::unique_ptr<GAttributeComposite> settings(Settings({}));
  for (auto [id, value] : row.settings) {
    if (GValueAttribute* v = FindKind<GValueAttribute>(settings.get(), id)) {
      v->SetValue(value);
    } else {
      settings->AddChild(V(value, id));
    }
  }
  ASSERT_EQ(dm->SettingsToPublic(settings.get(), record), 1);
  int16_t field = 0;
  std::memcpy(&field, reinterpret_cast<uint8_t*>(&record.pub) + row.offset, 2);
  EXPECT_EQ(field, row.expected);
  EXPECT_EQ((record.pub.dmFields & row.bit) != 0, row.set);
}

constexpr size_t kOrient = offsetof(DEVMODEW, dmOrientation);
constexpr size_t kPaper = offsetof(DEVMODEW, dmPaperSize);
constexpr size_t kCopies = offsetof(DEVMODEW, dmCopies);
constexpr size_t kQuality = offsetof(DEVMODEW, dmPrintQuality);
constexpr size_t kYRes = offsetof(DEVMODEW, dmYResolution);
constexpr size_t kColor = offsetof(DEVMODEW, dmColor);
constexpr size_t kDuplex = offsetof(DEVMODEW, dmDuplex);
constexpr size_t kCollate = offsetof(DEVMODEW, dmCollate);
constexpr size_t kSource = offsetof(DEVMODEW, dmDefaultSource);

INSTANTIATE_TEST_SUITE_P(
    Orientation, SettingsToPublicTest,
    ::testing::Values(ToPublicRow{"0", {{265, 0}}, kOrient, 1, DM_ORIENTATION, true},
                      ToPublicRow{"90", {{265, 90}}, kOrient, 2, DM_ORIENTATION, true},
                      ToPublicRow{"180", {{265, 180}}, kOrient, 1, DM_ORIENTATION, true},
                      ToPublicRow{"270", {{265, 270}}, kOrient, 2, DM_ORIENTATION, true},
                      ToPublicRow{"45 leaves the field", {{265, 45}}, kOrient, 77, DM_ORIENTATION, true},
                      ToPublicRow{"absent", {}, kOrient, 77, DM_ORIENTATION, false}), RowName<ToPublicRow>);

INSTANTIATE_TEST_SUITE_P(
    Paper, SettingsToPublicTest,
    ::testing::Values(ToPublicRow{"Letter", {{260, 1}}, kPaper, 1, DM_PAPERSIZE, true},
                      ToPublicRow{"A4", {{260, 23}}, kPaper, 9, DM_PAPERSIZE, true},
                      ToPublicRow{"custom size", {{260, 0x4000}}, kPaper, 256, DM_PAPERSIZE, true},
                      ToPublicRow{"unmapped media", {{260, 999}}, kPaper, 77, DM_PAPERSIZE, false},
                      ToPublicRow{"absent", {}, kPaper, 77, DM_PAPERSIZE, false}), RowName<ToPublicRow>);

INSTANTIATE_TEST_SUITE_P(
    CopiesAndSource, SettingsToPublicTest,
    ::testing::Values(ToPublicRow{"copies", {{291, 3}}, kCopies, 3, DM_COPIES, true},
                      ToPublicRow{"no copies", {}, kCopies, 77, DM_COPIES, false},
                      ToPublicRow{"upper tray", {{258, 1}}, kSource, 1, DM_DEFAULTSOURCE, true},
                      ToPublicRow{"manual tray", {{258, 5}}, kSource, 4, DM_DEFAULTSOURCE, true},
                      ToPublicRow{"unmapped tray", {{258, 9}}, kSource, 77, DM_DEFAULTSOURCE, false},
                      ToPublicRow{"no tray", {}, kSource, 77, DM_DEFAULTSOURCE, false}), RowName<ToPublicRow>);

INSTANTIATE_TEST_SUITE_P(
    Quality, SettingsToPublicTest,
    ::testing::Values(ToPublicRow{"x", {{323, 1200}, {324, 600}}, kQuality, 1200, DM_PRINTQUALITY, true},
                      ToPublicRow{"y", {{323, 1200}, {324, 600}}, kYRes, 600, DM_YRESOLUTION, true}), RowName<ToPublicRow>);

INSTANTIATE_TEST_SUITE_P(
    Colour, SettingsToPublicTest,
    // Without a colour setting of their own, the settings print in colour as the printer does; without
    // the grey setting the field is left to the application.
    ::testing::Values(ToPublicRow{"the printer's colour setting", {}, kColor, 2, DM_COLOR, false},
                      ToPublicRow{"colour off", {{294, 0}}, kColor, 2, DM_COLOR, true},
                      ToPublicRow{"colour", {{294, 1}, {296, 0}}, kColor, 2, DM_COLOR, true},
                      ToPublicRow{"grey", {{294, 1}, {296, 1}}, kColor, 1, DM_COLOR, true},
                      ToPublicRow{"grey 3", {{294, 1}, {296, 3}}, kColor, 1, DM_COLOR, true},
                      ToPublicRow{"no grey setting", {{294, 1}}, kColor, 2, DM_COLOR, false}), RowName<ToPublicRow>);

INSTANTIATE_TEST_SUITE_P(
    Duplex, SettingsToPublicTest,
    ::testing::Values(ToPublicRow{"off", {{253, 0}}, kDuplex, 1, DM_DUPLEX, true},
                      ToPublicRow{"long edge portrait", {{253, 1}, {265, 0}}, kDuplex, 3, DM_DUPLEX, true},
                      ToPublicRow{"long edge landscape", {{253, 1}, {265, 90}}, kDuplex, 2, DM_DUPLEX, true},
                      ToPublicRow{"short edge portrait", {{253, 2}, {265, 0}}, kDuplex, 2, DM_DUPLEX, true},
                      ToPublicRow{"short edge landscape", {{253, 2}, {265, 90}}, kDuplex, 3, DM_DUPLEX, true},
                      ToPublicRow{"absent", {}, kDuplex, 77, DM_DUPLEX, false}), RowName<ToPublicRow>);

INSTANTIATE_TEST_SUITE_P(
    Collate, SettingsToPublicTest,
    ::testing::Values(ToPublicRow{"on", {{292, 1}}, kCollate, 1, DM_COLLATE, true},
                      ToPublicRow{"off", {{292, 0}}, kCollate, 0, DM_COLLATE, true},
                      ToPublicRow{"absent", {}, kCollate, 0, DM_COLLATE, false}), RowName<ToPublicRow>);

TEST_F(DevModeTest, ResolutionOfTheSettingsNeedsBothAxes) {
  std::unique_ptr<GDevMode> dm = Defaults();
  GDevModeRecord record = dm->GetDevMode();
  record.pub.dmPrintQuality = 77;
  record.pub.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
  std::unique_ptr<GAttributeComposite> settings(C(360, {C(249, {V(600, 323)})}));
  ASSERT_EQ(dm->SettingsToPublic(settings.get(), record), 1);
  EXPECT_EQ(record.pub.dmPrintQuality, 77);
  EXPECT_EQ(record.pub.dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION), 0u);
}

TEST_F(DevModeTest, CustomSizeFillsWidthAndLength) {
  std::unique_ptr<GDevMode> dm = Defaults();
  GDevModeRecord record = dm->GetDevMode();
  std::unique_ptr<GAttributeComposite> settings(Settings({V(0x4000, 260), V(1500, 1260), V(2500, 1261)}));
  ASSERT_EQ(dm->SettingsToPublic(settings.get(), record), 1);
  EXPECT_EQ(record.pub.dmPaperWidth, 1500);
  EXPECT_EQ(record.pub.dmPaperLength, 2500);
  EXPECT_EQ(record.pub.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH), DM_PAPERWIDTH | DM_PAPERLENGTH);
}

// ---- public fields to settings ------------------------------------------------------------------

struct ToSettingsRow {
  const char* what;
  DWORD fields;
  std::function<void(DEVMODEW&)> fill;
  std::vector<std::pair<int32_t, int16_t>> start;     // settings changed before the merge
  std::vector<std::pair<int32_t, int16_t>> expected;  // settings after it
};

void PrintTo(const ToSettingsRow& row, std::ostream* os) { *os << row.what; }

class PublicToSettingsTest : public DevModeTest, public ::testing::WithParamInterface<ToSettingsRow> {};

TEST_P(PublicToSettingsTest, SettingsFollowTheFields) {
  const ToSettingsRow& row = GetParam();
  std::unique_ptr<GDevMode> dm = Defaults();
  GDevModeRecord record = dm->GetDevMode();
  record.pub.dmFields = row.fields;
  row.fill(record.pub);
  std::unique_ptr<GAttributeComposite> settings(
      Settings({V(0, 265), V(1, 291), V(1, 258), V(1, 294), V(0, 296), V(0, 253), V(1, 292), V(1, 260)}));
  for (auto [id, value] : row.start) FindKind<GValueAttribute>(settings.get(), id)->SetValue(value);
  ASSERT_EQ(dm->PublicToSettings(record, settings.get()), 1);
  for (auto [id, value] : row.expected) EXPECT_EQ(SettingValue(settings.get(), id), value) << "setting " << id;
}

INSTANTIATE_TEST_SUITE_P(
    Orientation, PublicToSettingsTest,
    ::testing::Values(
        ToSettingsRow{"landscape", DM_ORIENTATION, [](DEVMODEW& p) { p.dmOrientation = 2; }, {}, {{265, 90}}},
        ToSettingsRow{"portrait", DM_ORIENTATION, [](DEVMODEW& p) { p.dmOrientation = 1; }, {{265, 90}}, {{265, 0}}},
        // 180 is no choice of the printer: the fallback 0 is taken.
        ToSettingsRow{"rotated portrait", DM_ORIENTATION, [](DEVMODEW& p) { p.dmOrientation = 1; }, {{265, 180}},
                      {{265, 0}}},
        ToSettingsRow{"bit clear", 0, [](DEVMODEW& p) { p.dmOrientation = 2; }, {}, {{265, 0}}}), RowName<ToSettingsRow>);

INSTANTIATE_TEST_SUITE_P(
    Paper, PublicToSettingsTest,
    ::testing::Values(ToSettingsRow{"A4", DM_PAPERSIZE, [](DEVMODEW& p) { p.dmPaperSize = 9; }, {}, {{260, 23}}},
                      ToSettingsRow{"A5", DM_PAPERSIZE, [](DEVMODEW& p) { p.dmPaperSize = 11; }, {}, {{260, 27}}},
                      ToSettingsRow{"unknown code gives the country's paper", DM_PAPERSIZE,
                                    [](DEVMODEW& p) { p.dmPaperSize = 300; }, {{260, 23}}, {{260, 1}}},
                      ToSettingsRow{"custom", DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH,
                                    [](DEVMODEW& p) {
                                      p.dmPaperSize = 256;
                                      p.dmPaperWidth = 1500;
                                      p.dmPaperLength = 2500;
                                    },
                                    {},
                                    {{260, 0x4000}, {1260, 1500}, {1261, 2500}}}), RowName<ToSettingsRow>);

INSTANTIATE_TEST_SUITE_P(
    Copies, PublicToSettingsTest,
    ::testing::Values(ToSettingsRow{"five", DM_COPIES, [](DEVMODEW& p) { p.dmCopies = 5; }, {}, {{291, 5}}},
                      ToSettingsRow{"zero", DM_COPIES, [](DEVMODEW& p) { p.dmCopies = 0; }, {{291, 4}}, {{291, 1}}},
                      ToSettingsRow{"negative", DM_COPIES, [](DEVMODEW& p) { p.dmCopies = -3; }, {}, {{291, 1}}},
                      ToSettingsRow{"bit clear", 0, [](DEVMODEW& p) { p.dmCopies = 5; }, {{291, 4}}, {{291, 4}}}), RowName<ToSettingsRow>);

INSTANTIATE_TEST_SUITE_P(
    Quality, PublicToSettingsTest,
    ::testing::Values(ToSettingsRow{"supported pair takes the list's mode", DM_PRINTQUALITY | DM_YRESOLUTION,
                                    [](DEVMODEW& p) {
                                      p.dmPrintQuality = 1200;
                                      p.dmYResolution = 1200;
                                    },
                                    {},
                                    {{323, 1200}, {324, 1200}, {325, 2}}},
                      ToSettingsRow{"unsupported pair keeps the resolution", DM_PRINTQUALITY | DM_YRESOLUTION,
                                    [](DEVMODEW& p) {
                                      p.dmPrintQuality = 500;
                                      p.dmYResolution = 500;
                                    },
                                    {},
                                    {{323, 600}, {324, 600}, {325, 1}}},
                      ToSettingsRow{"draft code", DM_PRINTQUALITY, [](DEVMODEW& p) { p.dmPrintQuality = -1 - 3; }, {},
                                    {{323, 300}, {324, 300}}},
                      ToSettingsRow{"positive without y resolution", DM_PRINTQUALITY,
                                    [](DEVMODEW& p) { p.dmPrintQuality = 1200; }, {}, {{323, 600}}}), RowName<ToSettingsRow>);

INSTANTIATE_TEST_SUITE_P(
    Colour, PublicToSettingsTest,
    ::testing::Values(ToSettingsRow{"monochrome", DM_COLOR, [](DEVMODEW& p) { p.dmColor = 1; }, {}, {{296, 1}}},
                      ToSettingsRow{"colour", DM_COLOR, [](DEVMODEW& p) { p.dmColor = 2; }, {{296, 1}}, {{296, 0}}},
                      ToSettingsRow{"colour printing off", DM_COLOR, [](DEVMODEW& p) { p.dmColor = 1; }, {{294, 0}},
                                    {{296, 0}}}), RowName<ToSettingsRow>);

INSTANTIATE_TEST_SUITE_P(
    Duplex, PublicToSettingsTest,
    ::testing::Values(
        ToSettingsRow{"vertical portrait", DM_DUPLEX, [](DEVMODEW& p) { p.dmDuplex = 2; }, {}, {{253, 2}}},
        ToSettingsRow{"horizontal portrait", DM_DUPLEX, [](DEVMODEW& p) { p.dmDuplex = 3; }, {}, {{253, 1}}},
        ToSettingsRow{"vertical landscape", DM_DUPLEX, [](DEVMODEW& p) { p.dmDuplex = 2; }, {{265, 90}}, {{253, 1}}},
        ToSettingsRow{"horizontal landscape", DM_DUPLEX, [](DEVMODEW& p) { p.dmDuplex = 3; }, {{265, 90}},
                      {{253, 2}}},
        ToSettingsRow{"simplex", DM_DUPLEX, [](DEVMODEW& p) { p.dmDuplex = 1; }, {{253, 2}}, {{253, 0}}}), RowName<ToSettingsRow>);

INSTANTIATE_TEST_SUITE_P(
    Collate, PublicToSettingsTest,
    ::testing::Values(
        ToSettingsRow{"on", DM_COLLATE, [](DEVMODEW& p) { p.dmCollate = 1; }, {{292, 0}}, {{292, 1}}},
        ToSettingsRow{"off", DM_COLLATE, [](DEVMODEW& p) { p.dmCollate = 0; }, {}, {{292, 0}}},
        ToSettingsRow{"2 leaves it", DM_COLLATE, [](DEVMODEW& p) { p.dmCollate = 2; }, {}, {{292, 1}}},
        // A DEVMODE that names no collation makes no choice: the job's setting stays.
        ToSettingsRow{"bit clear leaves it on", 0, [](DEVMODEW& p) { p.dmCollate = 0; }, {{292, 1}}, {{292, 1}}},
        ToSettingsRow{"bit clear leaves it off", 0, [](DEVMODEW& p) { p.dmCollate = 1; }, {{292, 0}}, {{292, 0}}}),
    RowName<ToSettingsRow>);

TEST_F(DevModeTest, QualityCodesPickTheResolutionListByPosition) {
  std::unique_ptr<GDevMode> dm = Defaults();
  std::unique_ptr<GAttributeComposite> settings(Settings({}));
  const struct {
    int16_t code;
    int result;
    int16_t x, y;
  } rows[] = {{-4, 1, 300, 300}, {-3, 1, 600, 600}, {-2, 1, 1200, 1200}, {-1, 1, 1200, 1200}, {-5, 0, 0, 0}, {3, 0, 0, 0}};
  for (const auto& row : rows) {
    int16_t x = 0, y = 0, mode = 0;
    EXPECT_EQ(dm->QualityToResolution(settings.get(), row.code, &x, &y, &mode), row.result) << row.code;
    EXPECT_EQ(x, row.x) << row.code;
    EXPECT_EQ(y, row.y) << row.code;
  }
}

TEST_F(DevModeTest, CollationFixFollowsTheModel) {
  std::unique_ptr<GDevMode> dm = Defaults();
  dm->GetDevMode().pub.dmCollate = 2;
  dm->GetDevMode().pub.dmFields |= DM_COLLATE;
  dm->FixCollate();
  EXPECT_EQ(dm->GetDevMode().pub.dmCollate, 1);
  dm->GetDevMode().pub.dmFields &= ~DM_COLLATE;
  dm->GetDevMode().pub.dmCollate = 0;
  dm->FixCollate();
  EXPECT_EQ(dm->GetDevMode().pub.dmCollate, 1);
  EXPECT_NE(dm->GetDevMode().pub.dmFields & DM_COLLATE, 0u);
}

TEST_F(DevModeTest, CustomSizeIsBroughtIntoTheModelsLimitsWhileValidationReportsIt) {
  std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
  model->FindById(198)->AddChild(drvtest::MakeMediaPool());
  ASSERT_EQ(env->InstallModel(*model), 1);
  ASSERT_EQ(env->LoadDevMode({}), 1);
  GDevModeNT* dm = env->GetDevModeObject();
  GDevModeRecord record = dm->GetDevMode();
  record.pub.dmFields = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
  record.pub.dmPaperSize = 256;
  record.pub.dmPaperWidth = 3000;   // above 8.5 in
  record.pub.dmPaperLength = 500;   // below 5 in
  std::unique_ptr<GAttributeComposite> settings(Settings({V(1, 260), V(0, 265)}));
  ASSERT_EQ(dm->PublicToSettings(record, settings.get()), 1);
  EXPECT_EQ(SettingValue(settings.get(), 260), 0x4000);
  EXPECT_EQ(SettingValue(settings.get(), 1260), 2159);  // 5100 dots at 600 dpi
  EXPECT_EQ(SettingValue(settings.get(), 1261), 1270);  // 3000 dots
  record.pub.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
  uint32_t mask = 0;
  EXPECT_EQ(dm->ValidatePublicFields(record, 1, &mask), 0);
  EXPECT_EQ(mask, static_cast<uint32_t>(DM_PAPERWIDTH | DM_PAPERLENGTH));
  record.pub.dmPaperWidth = 2000;
  record.pub.dmPaperLength = 3000;
  EXPECT_EQ(dm->ValidatePublicFields(record, 1, &mask), 1);
}

TEST_F(DevModeTest, ApplicationPaperSizeFlagFillsTheSizeOfStandardPaper) {
  std::unique_ptr<GObject> model = drvtest::EnvironmentModel();
  model->FindById(198)->AddChild(drvtest::MakeMediaPool());
  ASSERT_EQ(env->InstallModel(*model), 1);
  env->UseAppFlags(devmode::kPaperSizeFlag);
  std::unique_ptr<GDevMode> dm = Defaults();
  GDevModeRecord record = dm->GetDevMode();
  std::unique_ptr<GAttributeComposite> settings(Settings({V(23, 260)}));
  ASSERT_EQ(dm->SettingsToPublic(settings.get(), record), 1);
  EXPECT_EQ(record.pub.dmPaperWidth, 2099);   // 4960 dots
  EXPECT_EQ(record.pub.dmPaperLength, 2970);  // 7016 dots
  EXPECT_EQ(record.pub.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH), DM_PAPERWIDTH | DM_PAPERLENGTH);
}

// ---- validation ---------------------------------------------------------------------------------

TEST_F(DevModeTest, ValidationReportsTheBadFields) {
  std::vector<uint8_t> good = LoadedBytes();
  // The model of the test has no paper-handling devices, so no tray code is known.
  Pub(good).dmFields &= ~DM_DEFAULTSOURCE;
  GDevModeNT* dm = env->GetDevModeObject();
  struct Case {
    const char* what;
    std::function<void(DEVMODEW&)> change;
    uint32_t mask;
  };
  const Case cases[] = {
      {"as stored", [](DEVMODEW&) {}, 0},
      {"orientation 3", [](DEVMODEW& p) { p.dmOrientation = 3; }, DM_ORIENTATION},
      {"copies 1000", [](DEVMODEW& p) { p.dmCopies = 1000; }, DM_COPIES},
      {"form source without form-to-tray assignments",
       [](DEVMODEW& p) { p.dmDefaultSource = 15; p.dmFields |= DM_DEFAULTSOURCE; }, DM_DEFAULTSOURCE},
      {"unknown tray", [](DEVMODEW& p) { p.dmDefaultSource = 1; p.dmFields |= DM_DEFAULTSOURCE; },
       DM_DEFAULTSOURCE},
      {"paper code of no form", [](DEVMODEW& p) { p.dmPaperSize = 2000; p.dmFields |= DM_PAPERSIZE; },
       DM_PAPERSIZE},
      {"colour 3", [](DEVMODEW& p) { p.dmColor = 3; }, DM_COLOR},
      {"duplex 4", [](DEVMODEW& p) { p.dmDuplex = 4; }, DM_DUPLEX},
      {"resolution 500", [](DEVMODEW& p) { p.dmPrintQuality = 500; p.dmYResolution = 500; },
       DM_PRINTQUALITY | DM_YRESOLUTION},
      {"collate 2", [](DEVMODEW& p) { p.dmCollate = 2; p.dmFields |= DM_COLLATE; }, DM_COLLATE},
      {"form Letter", [](DEVMODEW& p) {
         std::memset(p.dmFormName, 0, sizeof p.dmFormName);
         for (int i = 0; i < 6; ++i) p.dmFormName[i] = static_cast<WCHAR>("Letter"[i]);
         p.dmFields |= DM_FORMNAME;
       }, 0},
      {"unknown form", [](DEVMODEW& p) {
         std::memset(p.dmFormName, 0, sizeof p.dmFormName);
         p.dmFormName[0] = u'Q';
         p.dmFields |= DM_FORMNAME;
       }, DM_FORMNAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.change(Pub(bytes));
    uint32_t mask = 0xFFFF;
    EXPECT_EQ(dm->ValidatePublicFields(Rec(bytes), 1, &mask), c.mask == 0 ? 1 : 0);
    EXPECT_EQ(mask, c.mask);
  }
  // Mode 1 collects every bad field; other modes stop at the first.
  std::vector<uint8_t> bytes = good;
  Pub(bytes).dmOrientation = 3;
  Pub(bytes).dmColor = 9;
  uint32_t mask = 0;
  EXPECT_EQ(dm->ValidatePublicFields(Rec(bytes), 1, &mask), 0);
  EXPECT_EQ(mask, DM_ORIENTATION | DM_COLOR);
  EXPECT_EQ(dm->ValidatePublicFields(Rec(bytes), 0, &mask), 0);
  EXPECT_EQ(mask, static_cast<uint32_t>(DM_ORIENTATION));
}

// On a printer of the duplex unit alone, whether the unit takes the paper of a two-sided DEVMODE: a size
// of the DEVMODE's own by its measurements (tenths of a millimetre), and the held paper where the DEVMODE
// names none, which is not taken where it is a saved size whose sides the job's list does not hold.
TEST_F(DevModeTest, TheDuplexUnitTakesASizeByItsMeasurementsAndNoSizeOfUnknownSides) {
  MakeEnvironment();
  LoadedBytes();
  GDevMode* dm = env->GetDevModeObject();
  GAttributeComposite printer(1);
  printer.AddChild(V(1, attrid::kDuplexUnitInstalled));
  auto* paper = FindKind<GValueAttribute>(Held(), attrid::kPaper);
  ASSERT_NE(paper, nullptr);
  paper->SetValue(static_cast<int16_t>(mediaid::kFirstCustom + 5));
  DEVMODEW none{};
  EXPECT_FALSE(dm->DuplexUnitTakesPaper(none, &printer)) << "a saved size of unknown sides";

  int16_t media = 0;
  ASSERT_EQ(env->MapPaperToForm(prnenv::kCustomPaperCode, &media), 1);
  ASSERT_EQ(media, mediaid::kFirstCustom);
  const struct {
    int16_t width, length;
    bool takes;
  } rows[] = {{2032, 2667, true}, {3302, 4826, true}, {2667, 2032, true},
              {1050, 1480, false}, {2540, 2540, false}, {3302, 4851, false}};
  for (const auto& row : rows) {
    DEVMODEW p{};
    p.dmFields = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
    p.dmPaperSize = prnenv::kCustomPaperCode;
    p.dmPaperWidth = row.width;
    p.dmPaperLength = row.length;
    EXPECT_EQ(dm->DuplexUnitTakesPaper(p, &printer), row.takes) << row.width << " x " << row.length;
  }
}

// A job starts with a DEVMODE of at least the oldest public part (156 bytes) and at most 64 KB in all, to
// the byte on each side of both edges.
TEST(DevModeHeaderTest, AJobStartsWithinTheOldestPublicPartAndSixtyFourKilobytes) {
  const struct {
    size_t dmSize, dmDriverExtra;
    bool prints;
  } rows[] = {{156, 0, true},          {155, 0, false},         {220, 952, true},      {156, 65536 - 156, true},
              {156, 65536 - 155, false}, {220, 65536 - 220, true}, {220, 65536 - 219, false}, {65535, 1, true},
              {65535, 2, false},        {0, 0, false}};
  for (const auto& row : rows) {
    EXPECT_EQ(devmode::HeaderPrints(row.dmSize, row.dmDriverExtra), row.prints)
        << "dmSize " << row.dmSize << ", dmDriverExtra " << row.dmDriverExtra;
  }
}

// The duplex unit turns custom sizes of 7.2 to 13 by 10.1 to 19 inches, either way round: each edge, and a
// size just outside it, on each side.
TEST(DuplexUnitSizeTest, TheUnitTakesTheMiddleSizesToTheirEdges) {
  const struct {
    double width, height;
    bool takes;
  } rows[] = {{7.2, 10.1, true},  {13.0, 19.0, true},  {19.0, 13.0, true},  {10.1, 7.2, true},   {8.5, 11.0, true},
              {7.19, 11.0, false}, {13.01, 14.0, false}, {8.5, 10.09, false}, {8.5, 10.0, false},  {8.5, 9.9, false},
              {10.0, 8.5, false}, {8.5, 19.01, false},  {19.01, 8.5, false}, {3.0, 5.0, false},   {4.13, 5.83, false}};
  for (const auto& row : rows) {
    EXPECT_EQ(duplexunit::TakesCustomSize(row.width, row.height), row.takes) << row.width << " x " << row.height;
  }
}

}  // namespace
