// The watermark's face through the Watermark Details dialog, as a user meets it with the host (each run a
// process of its own): OK without a change keeps the face of every built-in watermark, whose "Arial" the
// machine's families do not list by that name, and the face of a watermark made on a machine that had a
// font this one lacks; the job of the watermark draws it in the face the watermark keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devfonts.h"
#include "filebytes.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

class HostWatermarkFontTest : public drvtest::PlatformFixture {
 protected:
  // drvhost on the state folder (with the environment's settings before it); what it printed. A run
  // that fails fails the test.
  std::string Host(std::vector<std::string> args, const std::vector<std::string>& environment = {}) {
    args.insert(args.begin(), {DRVHOST_FILE, "--state", State()});
    if (!environment.empty()) {
      args.insert(args.begin(), environment.begin(), environment.end());
      args.insert(args.begin(), "/usr/bin/env");
    }
    std::string output;
    EXPECT_EQ(drvtest::RunProgram(args, &output), 0) << output;
    return output;
  }
  std::string State() const { return Root() + "/state"; }
  // The watermark and the face of the one page a --verbose run of the DEVMODE draws it on:
  // `"Draft" font "Arial"`, or "" when the page draws no text.
  std::string Drawn(const std::string& devmode) {
    const std::string run = Host({"--devmode", devmode, "--verbose", "--pages", "1", "-o", Root() + "/job.pxl"});
    const size_t at = run.find("page 1: ExtTextOutW ");
    const size_t open = at == std::string::npos ? at : run.find('"', at);
    const size_t face = open == std::string::npos ? open : run.find(" font \"", open + 1);
    const size_t close = face == std::string::npos ? face : run.find('"', face + 7);
    return close == std::string::npos ? std::string() : run.substr(open, close + 1 - open);
  }
  // The sheet with the watermark chosen, its Edit... dialog opened and the steps done in it, then OK
  // there and on the sheet: the DEVMODE it wrote.
  std::string EditAndOk(const std::string& watermark, const std::vector<std::string>& steps,
                        const std::vector<std::string>& environment = {}) {
    const std::string devmode = Root() + "/edited.dm";
    std::vector<std::string> args = {"properties", "--set", "Effects/Watermarks=" + watermark, "--click",
                                     "Effects/Edit..."};
    args.insert(args.end(), steps.begin(), steps.end());
    args.insert(args.end(), {"--click", "Watermark Details/OK", "--out", devmode});
    Host(args, environment);
    return devmode;
  }
};

// Every watermark of the built-in list keeps its "Arial" (which the engine draws in the machine's
// Liberation Sans) through OK in the dialog, and the job of the next session draws it in that face.
TEST_F(HostWatermarkFontTest, OkInTheDialogKeepsTheFaceOfEveryBuiltInWatermark) {
  Host({"install"});
  for (const char* watermark : {"Confidential", "Draft", "SAMPLE"}) {
    SCOPED_TRACE(watermark);
    EXPECT_EQ(Drawn(EditAndOk(watermark, {})), std::string("\"") + watermark + "\" font \"Arial\"");
  }
}

// A watermark whose face this machine lacks: made where a font of that name was installed (a copy of
// DejaVu Sans renamed "NoSuchFace", added to fontconfig's families for that run only), then edited on the
// machine without it. OK keeps the face, and the job asks for it.
TEST_F(HostWatermarkFontTest, OkInTheDialogKeepsAFaceTheMachineLacks) {
  const std::string fonts = Root() + "/fonts";
  std::filesystem::create_directories(fonts);
  const std::vector<uint8_t> renamed =
      RenamedFontFile(ReadFileBytes(std::string(DRV_DEJAVU_DIR) + "/DejaVuSans.ttf"), u"NoSuchFace");
  ASSERT_FALSE(renamed.empty());
  std::ofstream(fonts + "/nosuchface.ttf", std::ios::binary)
      .write(reinterpret_cast<const char*>(renamed.data()), static_cast<std::streamsize>(renamed.size()));
  const std::string config = Root() + "/fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                           "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n  <dir>"
                        << fonts << "</dir>\n  <cachedir>" << Root() << "/fontcache</cachedir>\n</fontconfig>\n";
  const std::vector<std::string> withTheFont = {"FONTCONFIG_FILE=" + config};

  Host({"install"});
  const std::string made = EditAndOk("Draft", {"--set", "Watermark Details/Name=NoSuchFace"}, withTheFont);
  ASSERT_EQ(Drawn(made), "\"Draft\" font \"NoSuchFace\"") << "the face the user chose";
  EXPECT_EQ(Drawn(EditAndOk("Draft", {})), "\"Draft\" font \"NoSuchFace\"");
  // The other watermarks keep theirs.
  EXPECT_EQ(Drawn(EditAndOk("SAMPLE", {})), "\"SAMPLE\" font \"Arial\"");
}

}  // namespace
}  // namespace drvhost
