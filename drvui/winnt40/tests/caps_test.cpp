// Device capabilities of the Trevan 5150 model: every capability code in three set-ups, the list
// conventions (count without a buffer, exactly that many entries with one) and the failures.
#include <cstring>
#include <string>
#include <vector>

#include "core/attrids.h"
#include "core/valattr.h"
#include "runtime/formtray.h"
#include "uitest.h"

namespace drvtest {
namespace {

enum class SetUpKind { kPlain, kFormSelect, kPublicOnly };

// Size of one entry of each list code, in bytes.
size_t EntryBytes(WORD code) {
  switch (code) {
    case DC_PAPERS:
    case DC_BINS: return sizeof(WORD);
    case DC_PAPERSIZE: return sizeof(POINT);
    case DC_BINNAMES: return caps::kBinNameChars * sizeof(char16_t);
    case DC_PAPERNAMES:
    case DC_MEDIAREADY: return caps::kPaperNameChars * sizeof(char16_t);
    case DC_ENUMRESOLUTIONS: return 2 * sizeof(LONG);
    case DC_PERSONALITY: return caps::kPersonalityChars * sizeof(char16_t);
    case DC_NUP: return sizeof(int32_t);
    case DC_FILEDEPENDENCIES: return 64 * sizeof(char16_t);
    case caps::kHelpHints: return 1;
    default: return 0;
  }
}

constexpr uint8_t kGuard = 0xCD;
constexpr size_t kGuardBytes = 64;

class CapsTest : public UITest {
 protected:
  LONG Caps(WORD code, void* output = nullptr, const DEVMODEW* devMode = nullptr) {
    return env_->DeviceCapabilities(printer_, kUIPrinter.c_str(), code, output, devMode);
  }

  // A list: the count without a buffer, then exactly that many entries into a buffer followed by guard
  // bytes, which must stay as they were.
  std::vector<uint8_t> List(WORD code, LONG* count) {
    *count = Caps(code);
    const size_t entries = *count > 0 ? static_cast<size_t>(*count) : 0;
    const size_t bytes = entries * EntryBytes(code);
    std::vector<uint8_t> buffer(bytes + kGuardBytes, kGuard);
    EXPECT_EQ(Caps(code, buffer.data()), *count) << "code " << code;
    for (size_t i = bytes; i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], kGuard) << "code " << code << " wrote past its " << entries << " entries";
    }
    buffer.resize(bytes);
    return buffer;
  }

  std::vector<std::u16string> Names(WORD code, size_t chars) {
    LONG count = 0;
    std::vector<uint8_t> bytes = List(code, &count);
    std::vector<std::u16string> names;
    for (LONG i = 0; i < count; ++i) {
      const auto* entry = reinterpret_cast<const char16_t*>(bytes.data()) + static_cast<size_t>(i) * chars;
      EXPECT_EQ(entry[chars - 1], u'\0') << "entry " << i << " of code " << code << " has no terminator";
      names.emplace_back(entry);
    }
    return names;
  }

  template <typename T>
  std::vector<T> Values(WORD code) {
    LONG count = 0;
    std::vector<uint8_t> bytes = List(code, &count);
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!bytes.empty()) std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
  }

  void Prepare(SetUpKind setup) {
    if (setup == SetUpKind::kPublicOnly) GPrinterEnvironment::SetProcessAppFlags(0x40100);
    GPrinterEnvironmentUI& env = MakeEnvironment();
    if (setup == SetUpKind::kFormSelect) AssignForm(&env, 6, 1);  // Letter in Tray 1
  }

  // Assigns the form (its paper code) to the tray in the physical settings.
  static void AssignForm(GPrinterEnvironmentUI* env, int16_t tray, int16_t form) {
    auto* database = FindKind<GFormToTrayDatabase>(env->GetOrCreateJobSettings(), attrid::kFormTrays);
    ASSERT_NE(database, nullptr);
    database->SetAssociation(tray, form, 1);
  }

  GObject* Physical() { return env_->GetOrCreateJobSettings()->FindById(attrid::kPhysicalSettings); }
};

// The answers that are single values, in each set-up.
struct ValueCase {
  WORD code;
  LONG plain;
  LONG formSelect;
  LONG publicOnly;
};

// 3 x 5 in and 13 x 19 in in tenths of a millimetre: (762, 1270) and (3302, 4826).
constexpr LONG kMinExtent = 762 | (1270 << 16);
constexpr LONG kMaxExtent = 3302 | (4826 << 16);

const ValueCase kValueCases[] = {
    {DC_MINEXTENT, kMinExtent, kMinExtent, kMinExtent},
    {DC_MAXEXTENT, kMaxExtent, kMaxExtent, kMaxExtent},
    {DC_DUPLEX, 1, 1, 1},  // manual duplex allowed
    {DC_SIZE, 220, 220, 220},
    {DC_EXTRA, 952, 952, 0},
    {DC_VERSION, 0x401, 0x401, 0x401},
    {DC_DRIVER, devmode::kDriverVersion, devmode::kDriverVersion, devmode::kDriverVersion},
    {DC_TRUETYPE, 0, 0, 0},
    {DC_ORIENTATION, 90, 90, 90},
    {DC_COPIES, 999, 999, 999},
    {DC_BINADJUST, -1, -1, -1},
    {DC_EMF_COMPLIANT, -1, -1, -1},
    {DC_DATATYPE_PRODUCED, -1, -1, -1},
    {DC_COLLATE, 1, 1, 1},
    {DC_MANUFACTURER, -1, -1, -1},
    {DC_MODEL, -1, -1, -1},
    {DC_PRINTRATE, 0, 0, 0},
    {DC_PRINTRATEUNIT, PRINTRATEUNIT_PPM, PRINTRATEUNIT_PPM, PRINTRATEUNIT_PPM},
    {DC_PRINTERMEM, 96, 96, 96},
    {DC_STAPLE, 0, 0, 0},
    {DC_PRINTRATEPPM, 0, 0, 0},
    {DC_COLORDEVICE, 1, 1, 1},
    {34, -1, -1, -1},
    {35, -1, -1, -1},
    {0, -1, -1, -1},
    {0xFFFF, -1, -1, -1},
};

class CapsSetupTest : public CapsTest, public ::testing::WithParamInterface<SetUpKind> {};

TEST_P(CapsSetupTest, EveryCodeAnswersTheModel) {
  const SetUpKind setup = GetParam();
  Prepare(setup);
  for (const ValueCase& c : kValueCases) {
    const LONG expected = setup == SetUpKind::kPlain ? c.plain : setup == SetUpKind::kFormSelect ? c.formSelect : c.publicOnly;
    EXPECT_EQ(Caps(c.code), expected) << "code " << c.code;
  }
  // The fields of the DEVMODE an application gets, not of the record before the settings filled it.
  const auto fields = static_cast<DWORD>(Caps(DC_FIELDS));
  EXPECT_EQ(fields, DWORD{DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR |
                          DM_DUPLEX | DM_COLLATE});

  // Pages per sheet: five choices, also counted without a buffer.
  EXPECT_EQ(Values<int32_t>(DC_NUP), (std::vector<int32_t>{2, 4, 6, 9, 16}));
  // The personality: one entry, the page language.
  EXPECT_EQ(Names(DC_PERSONALITY, caps::kPersonalityChars), (std::vector<std::u16string>{u"PCL XL"}));
  // No file dependencies: a list of no entries, of which nothing is written.
  EXPECT_EQ(Values<char16_t>(DC_FILEDEPENDENCIES).size(), 0u);
  // The model's resolutions carry their DEVMODE quality codes.
  EXPECT_EQ(Values<LONG>(DC_ENUMRESOLUTIONS), (std::vector<LONG>{-4, -4, -3, -3, -2, -2, -1, -1}));

  // Papers: three parallel lists that end with the custom size.
  const auto codes = Values<WORD>(DC_PAPERS);
  const auto sizes = Values<POINT>(DC_PAPERSIZE);
  const auto names = Names(DC_PAPERNAMES, caps::kPaperNameChars);
  ASSERT_FALSE(codes.empty());
  ASSERT_EQ(sizes.size(), codes.size());
  ASSERT_EQ(names.size(), codes.size());
  EXPECT_EQ(codes.back(), DMPAPER_USER);
  EXPECT_EQ(names.back(), u"Custom Size");
  EXPECT_EQ(codes.front(), 1);  // Letter, the first form of the spooler
  EXPECT_EQ(names.front(), u"Letter");
  EXPECT_EQ(sizes.front().x, 2159);
  EXPECT_EQ(sizes.front().y, 2794);

  if (setup == SetUpKind::kFormSelect) {
    // Only the assigned form is offered, and the paper source is the form's.
    EXPECT_EQ(codes, (std::vector<WORD>{1, DMPAPER_USER}));
    EXPECT_EQ(Values<WORD>(DC_BINS), (std::vector<WORD>{DMBIN_FORMSOURCE}));
    EXPECT_EQ(Names(DC_BINNAMES, caps::kBinNameChars), (std::vector<std::u16string>{u"Form Select"}));
    EXPECT_EQ(Names(DC_MEDIAREADY, caps::kPaperNameChars), names);
  } else {
    EXPECT_GT(codes.size(), 2u);
    // The installed trays in order: automatic selection and Tray 1.
    EXPECT_EQ(Values<WORD>(DC_BINS), (std::vector<WORD>{7, 1}));
    EXPECT_EQ(Names(DC_BINNAMES, caps::kBinNameChars),
              (std::vector<std::u16string>{u" Automatically Select", u" Tray 1"}));
    EXPECT_EQ(Caps(DC_MEDIAREADY), 0);
  }

  // The help hints: a 1538-byte record.
  LONG size = 0;
  const std::vector<uint8_t> hints = List(caps::kHelpHints, &size);
  ASSERT_EQ(size, 1538);
  EXPECT_EQ(hints[0] | (hints[1] << 8), caps::kHelpHints + 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(hints.data() + 2), "QXGDI6");
  EXPECT_STREQ(reinterpret_cast<const char*>(hints.data() + 514), "syshnts.hlp");
  EXPECT_STREQ(reinterpret_cast<const char*>(hints.data() + 1026), "hints_system");
}

INSTANTIATE_TEST_SUITE_P(Setups, CapsSetupTest,
                         ::testing::Values(SetUpKind::kPlain, SetUpKind::kFormSelect, SetUpKind::kPublicOnly),
                         [](const ::testing::TestParamInfo<SetUpKind>& info) {
                           return info.param == SetUpKind::kPlain        ? std::string("Plain")
                                  : info.param == SetUpKind::kFormSelect ? std::string("FormSelect")
                                                                     : std::string("PublicOnly");
                         });

TEST_F(CapsTest, NoUsableFormLeavesTheCustomSizeAlone) {
  MakeEnvironment();
  AssignForm(env_.get(), 6, 9999);  // an assignment, but of no form the spooler has
  EXPECT_EQ(Values<WORD>(DC_PAPERS), (std::vector<WORD>{DMPAPER_USER}));
  EXPECT_EQ(Names(DC_PAPERNAMES, caps::kPaperNameChars), (std::vector<std::u16string>{u"Custom Size"}));
}

TEST_F(CapsTest, DuplexFollowsTheDuplexUnitOrManualDuplex) {
  struct Case {
    int16_t unit;
    int16_t manual;
    LONG duplex;
  };
  for (const Case& c : {Case{0, 3, 1}, Case{0, 0, 0}, Case{1, 0, 1}, Case{1, 1, 1}}) {
    MakeEnvironment();
    FindKind<GValueAttribute>(Physical(), attrid::kDuplexUnit)->SetValue(c.unit);
    FindKind<GValueAttribute>(Physical(), attrid::kManualDuplex)->SetValue(c.manual);
    EXPECT_EQ(Caps(DC_DUPLEX), c.duplex) << "unit " << c.unit << ", manual duplex " << c.manual;
  }
}

TEST_F(CapsTest, ARepeatedResolutionCountsOnce) {
  MakeEnvironment();
  // Without quality codes the list reads 1200, 600 (photo), 600, 300 dpi: the two 600 dpi entries
  // follow each other and count once.
  GObject* list = env_->GetPrinterSettings()->FindById(attrid::kResolutionList);
  ASSERT_NE(list, nullptr);
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next()) {
    GCountedPtr removed(it->Current()->RemoveById(attrid::kQualityCode));
  }
  EXPECT_EQ(Values<LONG>(DC_ENUMRESOLUTIONS), (std::vector<LONG>{1200, 1200, 600, 600, 300, 300}));
}

TEST_F(CapsTest, QualityResolutionsAreRefusedWhenTheApplicationAsks) {
  GPrinterEnvironment::SetProcessAppFlags(0x20000000);
  MakeEnvironment();
  EXPECT_EQ(Caps(DC_ENUMRESOLUTIONS), -1);
}

// A DEVMODE whose public part is too short cannot be loaded: every code fails and writes nothing. One of
// this driver whose settings blob is damaged loads its public fields over the printer's settings: every
// code answers as for its public part alone.
TEST_F(CapsTest, ADevModeThatCannotBeLoadedFailsEveryCodeAndADamagedOneAnswersForItsPublicPart) {
  MakeEnvironment();
  ASSERT_EQ(Caps(DC_SIZE), 220);
  std::vector<uint8_t> damaged(devmode::kTotalSize);
  ASSERT_EQ(env_->GetDevModeObject()->CopyOut(damaged), 1);
  auto* record = reinterpret_cast<GDevModeRecord*>(damaged.data());
  record->pub.dmFields |= DM_ORIENTATION;
  record->pub.dmOrientation = DMORIENT_LANDSCAPE;
  std::memset(record->blob, 0x5A, sizeof record->blob);
  record->blobLength = devmode::kBlobCapacity;
  DEVMODEW publicPart = record->pub;
  publicPart.dmDriverExtra = 0;
  DEVMODEW tooShort{};
  tooShort.dmSize = 10;
  for (WORD code : {WORD{0}, DC_FIELDS, DC_PAPERS, DC_BINS, DC_BINNAMES, DC_ENUMRESOLUTIONS, DC_PAPERNAMES,
                    DC_COPIES, DC_PERSONALITY, DC_NUP, DC_COLORDEVICE, DC_ORIENTATION, caps::kHelpHints}) {
    std::vector<uint8_t> buffer(4096, kGuard);
    EXPECT_EQ(Caps(code, buffer.data(), &tooShort), -1) << "code " << code;
    EXPECT_EQ(buffer, std::vector<uint8_t>(4096, kGuard)) << "code " << code;
    std::vector<uint8_t> alone(4096, kGuard);
    const int want = Caps(code, alone.data(), &publicPart);
    EXPECT_EQ(Caps(code, buffer.data(), &record->pub), want) << "code " << code;
    EXPECT_EQ(buffer, alone) << "code " << code;
  }
}

TEST_F(CapsTest, BinNamesNeedTheResourceLibrary) {
  MakeEnvironment();
  auto* library = FindKind<GStringAttribute>(env_->GetPrinterSettings(), attrid::kResourceLibrary);
  ASSERT_NE(library, nullptr);
  library->SetString("missing.dll");
  EXPECT_EQ(Caps(DC_BINS), 2);
  EXPECT_EQ(Caps(DC_BINNAMES), -1);
}

TEST_F(CapsTest, AResourceLibraryNamedWithAFolderIsNoResourceLibrary) {
  MakeEnvironment();
  auto* library = FindKind<GStringAttribute>(env_->GetPrinterSettings(), attrid::kResourceLibrary);
  ASSERT_NE(library, nullptr);
  EXPECT_FALSE(env_->GetResourcePath().empty()) << "the model's bare name";
  for (const char* name : {"..\\x.dll", "../x.dll", "sub\\t5150res.dll", "c:t5150res.dll", ".."}) {
    library->SetString(name);
    EXPECT_EQ(env_->GetResourcePath(), u"") << name;
    EXPECT_EQ(Caps(DC_BINNAMES), -1) << name;
  }
}

}  // namespace
}  // namespace drvtest
