// Document properties without a sheet, DEVMODE conversion, the printability question and the private
// marker mode, on the Trevan 5150 model.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/devmode.h"
#include "uitest.h"
#include "winplat/errors.h"

namespace drvtest {
namespace {

// Calls the property, conversion and printability entry points directly on raw DEVMODE bytes and
// checks both the answer and the bytes written. Most tests first get a default record from the
// driver, copy its public part out, change a few fields and copy it back, so that one difference
// at a time reaches the driver. The sizes tie the checks together: 220 public bytes and 952
// private ones make the 1172 of a whole record. An environment has to be made before the fixture's
// helpers are used, since they call through it.
constexpr uint8_t kGuardDocprops = 0xCD;

class DocPropsTest : public UITest {
 protected:
  // A DEVMODE of the driver as an application gets it without a dialog (DM_OUT_BUFFER), or the given
  // one merged (DM_IN_BUFFER too).
  std::vector<uint8_t> NoUI(const std::vector<uint8_t>* in, DWORD mode, std::vector<uint8_t>::size_type size) {
    // Zero-filled and exactly as long as asked, so bytes the driver leaves alone read as 0 in the
    // result.
    std::vector<uint8_t> out(size, 0);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer_;
    // The record's field is not const, hence the cast. A null input leaves the driver to start
    // from its own settings.
    header.pdmIn = in != nullptr ? reinterpret_cast<DEVMODEW*>(const_cast<uint8_t*>(in->data())) : nullptr;
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    header.fMode = mode;
    EXPECT_GT(env_->DocumentPropertiesNoUI(&header), 0);
    return out;
  }
  std::vector<uint8_t> DefaultDevMode() { return NoUI(nullptr, DM_OUT_BUFFER, devmode::kTotalSize); }

  // Returns TRUE for a DEVMODE that prints. Otherwise the text buffer, whose length is in
  // characters and not bytes, gets the reasons, and `needed` the length of the full message with
  // its terminator.
  BOOL Query(std::vector<uint8_t>& dm, char16_t* text, DWORD chars, DWORD* needed) {
    DEVQUERYPRINT_INFO info{};
    info.cbSize = sizeof info;
    info.Level = DQPI_LEVEL_1;
    info.hPrinter = printer_;
    info.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    info.pszErrorStr = text;
    info.cchErrorStr = chars;
    const BOOL result = env_->DevQueryPrintEx(&info);
    if (needed != nullptr) *needed = info.cchNeeded;
    return result;
  }
};

TEST_F(DocPropsTest, SizeQueryAnswersTheWholeOrThePublicDevMode) {
  struct Case {
    int appFlags;
    LONG size;
  };
  for (const Case& c : {Case{0, 1172}, Case{devmode::kPublicOnlyFlags, 220}}) {
    // Set before the environment is made, so that the new environment starts under these flags.
    GPrinterEnvironment::SetProcessAppFlags(c.appFlags);
    GPrinterEnvironmentUI& env = MakeEnvironment();
    std::vector<uint8_t> out(devmode::kTotalSize);
    EXPECT_EQ(env.DocumentProperties(nullptr, printer_, kUIPrinter.c_str(), reinterpret_cast<DEVMODEW*>(out.data()),
                                     nullptr, 0),
              c.size);
    // A null output asks for the size even when the mode says DM_OUT_BUFFER. The call above asks
    // with mode 0 and leaves its buffer out of the matter.
    EXPECT_EQ(env.DocumentProperties(nullptr, printer_, kUIPrinter.c_str(), nullptr, nullptr, DM_OUT_BUFFER), c.size);
  }
}

TEST_F(DocPropsTest, WithoutPromptTheDevModeIsWrittenAndAnsweredOk) {
  MakeEnvironment();
  std::vector<uint8_t> out(devmode::kTotalSize, 0);
  // With no DM_IN_PROMPT there is no dialog, yet the answer is the IDOK of a confirmed one.
  EXPECT_EQ(env_->DocumentProperties(nullptr, printer_, kUIPrinter.c_str(), reinterpret_cast<DEVMODEW*>(out.data()),
                                     nullptr, DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(GDevModeNT::IsValid(out), 1);
}

TEST_F(DocPropsTest, PublicFieldsOfTheInputAreMergedIntoTheOutput) {
  MakeEnvironment();
  std::vector<uint8_t> in = DefaultDevMode();
  DEVMODEW pub;
  // The record is a byte vector, so the public part is edited in an aligned copy and written back;
  // the private bytes behind it stay as they were.
  std::memcpy(&pub, in.data(), sizeof pub);
  pub.dmOrientation = DMORIENT_LANDSCAPE;
  pub.dmCopies = 7;
  // A public field counts only when its bit in dmFields is set, so each changed value needs its
  // flag.
  pub.dmFields |= DM_ORIENTATION | DM_COPIES;
  std::memcpy(in.data(), &pub, sizeof pub);
  const std::vector<uint8_t> out = NoUI(&in, DM_IN_BUFFER | DM_OUT_BUFFER, devmode::kTotalSize);
  // Read back through a new DEVMODE object: the settings carry the choices.
  GPrinterEnvironmentUI& other = MakeEnvironment();
  // Loading into another environment shows that the choices travel in the bytes and are not left
  // over from the environment that merged them.
  ASSERT_EQ(other.LoadDevMode(out), 1);
  EXPECT_EQ(other.GetDevModeObject()->GetDevMode().pub.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(other.GetDevModeObject()->GetDevMode().pub.dmCopies, 7);
}

TEST_F(DocPropsTest, PrivateMarkerModeMarksAWholeDevModeAfterItsPublicPart) {
  MakeEnvironment();
  std::vector<uint8_t> in = DefaultDevMode();
  // The marker mode is passed alone, without the buffer flags, and still fills the output.
  const std::vector<uint8_t> out = NoUI(&in, docprops::kPrivateMarkerMode, devmode::kTotalSize);
  DEVMODEW pub;
  std::memcpy(&pub, out.data(), sizeof pub);
  EXPECT_EQ(pub.dmSize, 220);
  // The private size stays at 952: the marker takes the start of the private part and does not
  // change the length of the record.
  EXPECT_EQ(pub.dmDriverExtra, 952);
  uint32_t signature = 0;
  uint16_t size = 0;
  // The marker begins right after the public part: 4 bytes of signature at 220, then a 2-byte size
  // at 224.
  std::memcpy(&signature, out.data() + 220, sizeof signature);
  std::memcpy(&size, out.data() + 224, sizeof size);
  EXPECT_EQ(signature, docprops::kMarkerSignature);
  EXPECT_EQ(size, 152);
  // The size counts from the signature, so the block ends at 220 + 152 = 372. Its first 6 bytes
  // are the two fields and the other 146 must be zero.
  for (size_t i = 226; i < 220 + 152; ++i) EXPECT_EQ(out[i], 0) << "byte " << i;
}

TEST_F(DocPropsTest, PrivateMarkerModeLeavesAPublicOnlyDevModeAlone) {
  GPrinterEnvironment::SetProcessAppFlags(devmode::kPublicOnlyFlags);
  MakeEnvironment();
  // Under these flags the driver's whole record is the 220 public bytes, with nothing private to
  // mark.
  std::vector<uint8_t> in = NoUI(nullptr, DM_OUT_BUFFER, devmode::kPublicSize);
  // The caller's buffer has the 220 bytes it was told of, then guard bytes.
  std::vector<uint8_t> out(devmode::kPublicSize + 200, kGuardDocprops);
  // Filled in by hand, because the NoUI helper makes its own zeroed output and could not show a
  // write past the end.
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer_;
  header.pdmIn = reinterpret_cast<DEVMODEW*>(in.data());
  header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
  header.fMode = docprops::kPrivateMarkerMode;
  EXPECT_EQ(env_->DocumentPropertiesNoUI(&header), 1);
  DEVMODEW pub;
  std::memcpy(&pub, out.data(), sizeof pub);
  EXPECT_EQ(pub.dmSize, 220);
  EXPECT_EQ(pub.dmDriverExtra, 0);
  // The 200 bytes after the record must keep their filler. The ASSERT stops at the first changed
  // byte instead of reporting every one of them.
  for (size_t i = devmode::kPublicSize; i < out.size(); ++i) ASSERT_EQ(out[i], kGuardDocprops) << "byte " << i;
}

TEST_F(DocPropsTest, ConvertModes) {
  MakeEnvironment();
  std::u16string name = kUIPrinter;
  std::vector<uint8_t> out(devmode::kTotalSize, 0);
  // CDM_CONVERT351: refused, the last error as it was.
  SetLastError(1234);
  LONG needed = devmode::kTotalSize;
  EXPECT_FALSE(env_->ConvertDevMode(name.c_str(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed,
                                    CDM_CONVERT351));
  EXPECT_EQ(GetLastError(), 1234u);
  // The driver default into a buffer too small.
  needed = 1000;
  EXPECT_FALSE(env_->ConvertDevMode(name.c_str(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed,
                                    CDM_DRIVER_DEFAULT));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 1172);
  // ... and into one that fits.
  EXPECT_TRUE(env_->ConvertDevMode(name.c_str(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed,
                                   CDM_DRIVER_DEFAULT));
  EXPECT_EQ(needed, 1172);
  EXPECT_EQ(GDevModeNT::IsValid(out), 1);
  // Conversion of a DEVMODE that is not one of the driver's.
  std::vector<uint8_t> foreign(devmode::kTotalSize, 0);
  DEVMODEW pub{};
  pub.dmSpecVersion = 0x400;
  pub.dmSize = 220;
  std::memcpy(foreign.data(), &pub, sizeof pub);
  EXPECT_FALSE(env_->ConvertDevMode(name.c_str(), reinterpret_cast<DEVMODEW*>(foreign.data()),
                                    reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_CONVERT));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(DocPropsTest, ConvertKeepsTheChoicesOfTheInput) {
  MakeEnvironment();
  std::vector<uint8_t> in = DefaultDevMode();
  DEVMODEW pub;
  std::memcpy(&pub, in.data(), sizeof pub);
  pub.dmOrientation = DMORIENT_LANDSCAPE;
  pub.dmFields |= DM_ORIENTATION;
  std::memcpy(in.data(), &pub, sizeof pub);
  in = NoUI(&in, DM_IN_BUFFER | DM_OUT_BUFFER, devmode::kTotalSize);
  std::u16string name = kUIPrinter;
  std::vector<uint8_t> out(devmode::kTotalSize, 0);
  LONG needed = devmode::kTotalSize;
  // CDM_CONVERT converts to the version found in the output record, so that record has to be
  // filled in first.
  ASSERT_TRUE(env_->ConvertDevMode(name.c_str(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed,
                                   CDM_DRIVER_DEFAULT));
  ASSERT_TRUE(env_->ConvertDevMode(name.c_str(), reinterpret_cast<DEVMODEW*>(in.data()),
                                   reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_CONVERT));
  std::memcpy(&pub, out.data(), sizeof pub);
  EXPECT_EQ(pub.dmOrientation, DMORIENT_LANDSCAPE);
}

TEST_F(DocPropsTest, QueryWithoutDevModeOrWithABadRecord) {
  MakeEnvironment();
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof info;
  info.Level = DQPI_LEVEL_1;
  info.hPrinter = printer_;
  // Without a DEVMODE there is nothing to object to, so the answer is TRUE.
  EXPECT_TRUE(env_->DevQueryPrintEx(&info));
  // Shorter than the record. The right size is put back before the level is changed, so each
  // refusal has a single cause.
  info.cbSize = 20;
  EXPECT_FALSE(env_->DevQueryPrintEx(&info));
  info.cbSize = sizeof info;
  info.Level = 2;
  EXPECT_FALSE(env_->DevQueryPrintEx(&info));
}

TEST_F(DocPropsTest, QueryNamesWhatDoesNotPrint) {
  MakeEnvironment();
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*spoil)(DEVMODEW&);
    std::u16string message;
  };
  // Several faults give several sentences, joined by one space in the driver's own order and not
  // that of the fields set: the tray comes before the colour, the length before the width. The two
  // header cases differ because dmSize itself lies 68 bytes into the record. A record of 100 bytes
  // reaches it and its sizes are named; one of 60 does not, and the message leaves them out.
  const Case cases[] = {
      {"paper", [](DEVMODEW& p) { p.dmFields |= DM_PAPERSIZE; p.dmPaperSize = 9999; },
       u"Paper size not supported on the device: dmPaperSize is 9999."},
      {"resolution", [](DEVMODEW& p) { p.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION; p.dmPrintQuality = 1234; p.dmYResolution = 1234; },
       u"Invalid resolution: dmPrintQuality is 1234, dmYResolution is 1234."},
      {"tray", [](DEVMODEW& p) { p.dmFields |= DM_DEFAULTSOURCE; p.dmDefaultSource = 999; },
       u"Mismatch: User selected a tray that has not been installed: dmDefaultSource is 999."},
      {"duplex", [](DEVMODEW& p) { p.dmFields |= DM_DUPLEX; p.dmDuplex = 9; },
       u"Invalid DEVMODE structure: dmDuplex is 9, and the printer takes 1 (simplex), 2 (vertical) or 3 (horizontal)."},
      {"duplex 0", [](DEVMODEW& p) { p.dmFields |= DM_DUPLEX; p.dmDuplex = 0; },
       u"Invalid DEVMODE structure: dmDuplex is 0, and the printer takes 1 (simplex), 2 (vertical) or 3 (horizontal)."},
      {"collation", [](DEVMODEW& p) { p.dmFields |= DM_COLLATE; p.dmCollate = 5; },
       u"Mismatch: User selected collation when Printer Based Collation not enabled: dmCollate is 5."},
      {"orientation", [](DEVMODEW& p) { p.dmFields |= DM_ORIENTATION; p.dmOrientation = 7; },
       u"Invalid DEVMODE structure: dmOrientation is 7, and the printer takes 1 (portrait) or 2 (landscape)."},
      {"colour", [](DEVMODEW& p) { p.dmFields |= DM_COLOR; p.dmColor = 3; },
       u"Invalid DEVMODE structure: dmColor is 3, and the printer takes 1 (monochrome) or 2 (colour)."},
      {"orientation and colour",
       [](DEVMODEW& p) { p.dmFields |= DM_ORIENTATION | DM_COLOR; p.dmOrientation = 0; p.dmColor = -1; },
       u"Invalid DEVMODE structure: dmOrientation is 0, and the printer takes 1 (portrait) or 2 (landscape). "
       u"Invalid DEVMODE structure: dmColor is -1, and the printer takes 1 (monochrome) or 2 (colour)."},
      {"orientation and paper", [](DEVMODEW& p) { p.dmFields |= DM_ORIENTATION | DM_PAPERSIZE; p.dmOrientation = 7; p.dmPaperSize = 9999; },
       u"Invalid DEVMODE structure: dmOrientation is 7, and the printer takes 1 (portrait) or 2 (landscape). "
       u"Paper size not supported on the device: dmPaperSize is 9999."},
      {"colour and tray", [](DEVMODEW& p) { p.dmFields |= DM_COLOR | DM_DEFAULTSOURCE; p.dmColor = 0; p.dmDefaultSource = 3; },
       u"Mismatch: User selected a tray that has not been installed: dmDefaultSource is 3. "
       u"Invalid DEVMODE structure: dmColor is 0, and the printer takes 1 (monochrome) or 2 (colour)."},
      {"custom width and length",
       [](DEVMODEW& p) {
         // Both values are in tenths of a millimetre and miss their range on opposite sides: a
         // width of 10 is 1 mm where 762 is the least, and a length of 30000 is 3 m where 4826 is
         // the most.
         p.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
         p.dmPaperWidth = 10;
         p.dmPaperLength = 30000;
       },
       u"Invalid DEVMODE structure: dmPaperLength is 30000, and the printer takes 1270 to 4826. "
       u"Invalid DEVMODE structure: dmPaperWidth is 10, and the printer takes 762 to 3302."},
      {"form", [](DEVMODEW& p) { p.dmFields |= DM_FORMNAME; std::u16string(u"No Such Form").copy(p.dmFormName, 12); },
       u"Paper size not supported on the device: dmFormName is \"No Such Form\"."},
      {"old record", [](DEVMODEW& p) { p.dmSpecVersion = 0x200; },
       u"Invalid DEVMODE structure: dmSpecVersion is 0x200, and the printer takes 0x30A or later."},
      // A header the job does not start with names both its sizes.
      {"header", [](DEVMODEW& p) { p.dmSize = 100; },
       u"The DEVMODE's header does not print: its public part (dmSize) must be at least 156 bytes and the whole "
       u"DEVMODE (dmSize and dmDriverExtra) at most 64 KB: dmSize is 100, dmDriverExtra is 952."},
      {"header shorter than its sizes", [](DEVMODEW& p) { p.dmSize = 60; p.dmDriverExtra = 0; },
       u"The DEVMODE's header does not print: its public part (dmSize) must be at least 156 bytes and the whole "
       u"DEVMODE (dmSize and dmDriverExtra) at most 64 KB."},
  };
  const std::vector<uint8_t> good = DefaultDevMode();
  std::vector<uint8_t> copy = good;
  char16_t text[256];
  // The unspoilt record has to print, or the refusals below could come from something other than
  // the spoilt field.
  EXPECT_TRUE(Query(copy, text, 256, nullptr));
  for (const Case& c : cases) {
    std::vector<uint8_t> dm = good;
    DEVMODEW pub;
    std::memcpy(&pub, dm.data(), sizeof pub);
    c.spoil(pub);
    std::memcpy(dm.data(), &pub, sizeof pub);
    // Clears the previous case's message, so a call that writes nothing cannot pass on old text.
    std::fill(std::begin(text), std::end(text), u'#');
    DWORD needed = 0;
    EXPECT_FALSE(Query(dm, text, 256, &needed)) << c.what;
    EXPECT_EQ(std::u16string(text), c.message) << c.what;
    // The needed length counts the terminator. The messages also have to stay within 255
    // characters, or the comparison above would see a cut text.
    EXPECT_EQ(needed, c.message.size() + 1) << c.what;
  }
}

TEST_F(DocPropsTest, QueryCutsTheMessageToTheCallersBuffer) {
  MakeEnvironment();
  std::vector<uint8_t> dm = DefaultDevMode();
  DEVMODEW pub;
  std::memcpy(&pub, dm.data(), sizeof pub);
  pub.dmFields |= DM_PAPERSIZE;
  pub.dmPaperSize = 9999;
  std::memcpy(dm.data(), &pub, sizeof pub);
  const std::u16string message = u"Paper size not supported on the device: dmPaperSize is 9999.";
  // The message has 60 characters and needs 61 with its NUL. A buffer of 1 holds only the NUL, 39
  // and 40 cut just before and just after the colon, 60 loses the final full stop and 61 takes it
  // all.
  for (DWORD chars : {1u, 2u, 10u, 39u, 40u, 60u, 61u}) {
    // Eight more characters than the driver is told of, filled with a mark that shows any write
    // past the stated length.
    std::vector<char16_t> text(chars + 8, u'#');
    DWORD needed = 0;
    EXPECT_FALSE(Query(dm, text.data(), chars, &needed));
    const size_t kept = std::min<size_t>(message.size(), chars - 1);
    EXPECT_EQ(std::u16string(text.data()), message.substr(0, kept)) << chars;
    // The full length is reported however little was kept, so a caller can come back with a buffer
    // that fits.
    EXPECT_EQ(needed, message.size() + 1);
    for (size_t i = chars; i < text.size(); ++i) EXPECT_EQ(text[i], u'#') << "past the buffer of " << chars;
  }
}

}  // namespace
}  // namespace drvtest
