// The PostScript escapes and the variable-data form escapes, handed to the graphics library as the engine
// hands them on a page of a document printed on the PostScript model; the job read back from the spooler.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drvgdi/winnt/formesc.h"
#include "engine_fixture.h"
#include "hooks_fixture.h"
#include "page_fixture.h"
#include "support/ps_support.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"
#include "winplat/wingdi.h"

namespace gditest {
namespace {

using winplat::gdi::control::MakePath;

// Device pixels to the 28.4 fixed-point form of GDI paths: 100 becomes 1600.
POINTFIX FxPsescape(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// A form block with the name (copied as given, up to the block's 33 name bytes), intent and box.
formescape::Block FormBlock(const std::string& name, uint16_t intent = 0, std::array<uint16_t, 4> box = {0, 0, 612, 792}) {
  // Zeroed first, so a short name ends in a null byte and the matrix entries not set below are 0.
  formescape::Block block{};
  block.size = formescape::kBlockSize;
  std::memcpy(block.name, name.data(), std::min<size_t>(name.size(), sizeof block.name + 1));
  block.intent = intent;
  std::copy(box.begin(), box.end(), block.boundingBox);
  // With the zeros around them these two make the identity matrix [1 0 0 1 0 0], so a form lands
  // where its own coordinates say unless a test sets a translation.
  block.matrix[0] = 1.0f;
  block.matrix[3] = 1.0f;
  return block;
}

// Drives the escape hook directly on the locked surface of an open page. Start and Finish hide the
// base class's methods of the same names: Start defaults to the PostScript model, and Finish
// returns the whole job as text where the base returns the page's parsed commands. The helpers
// below wrap single escapes and return the hook's own answer, so tests compare it directly.
class PostScriptEscapeTest : public PageHooksTest {
 protected:
  // A document with one page open on the PostScript model, changed by `change`.
  void Start(const std::function<void(GObject&)>& change = {}, const std::string& source = DRV_MODEL_FILE_PS,
             const std::function<void()>& beforePage = {}) {
    // The base takes the same three arguments in another order, with the model file last.
    PageHooksTest::Start(change, beforePage, source);
  }
  // A printer that takes forms, with the features 1 and 3.
  void StartWithForms(const std::function<void(GObject&)>& change = {}) {
    // The caller's change runs after forms are allowed, so it can restrict a printer that already
    // takes them, as the n-up test does.
    Start([&](GObject& model) {
      AllowVariableDataForms(model, {1, 3});
      if (change) change(model);
    });
  }
  // Ends the page and the document; the job's text.
  std::string Finish() {
    // EndJob also disables the surface and the PDEV, so no escape may follow this call.
    EndJob();
    return std::string(job_.begin(), job_.end());
  }

  // Needs the surface that Start set. The cast is there because the hook's parameter is not const,
  // though it serves as input.
  ULONG Escape(ULONG code, ULONG inputSize, const void* input, ULONG outputSize = 0, void* output = nullptr) {
    return Hook<PFN_DrvEscape>(INDEX_DrvEscape)(so_, code, inputSize, const_cast<void*>(input), outputSize, output);
  }
  ULONG Short(ULONG code, uint16_t value) { return Escape(code, 2, &value); }
  // Application bytes after their 16-bit count.
  ULONG Data(ULONG code, const std::string& bytes) {
    // The count covers the text alone: the 11 bytes of "0 0 moveto\n" go in as 13, and the tests
    // expect 11 back. It is 16 bits wide, so the text must stay below 65536 bytes.
    std::string counted(2, '\0');
    const auto count = static_cast<uint16_t>(bytes.size());
    std::memcpy(counted.data(), &count, 2);
    counted += bytes;
    return Escape(code, static_cast<ULONG>(counted.size()), counted.data());
  }
  // The code being asked about is itself the 4-byte input of the query.
  ULONG Support(ULONG code) { return Escape(QUERYESCSUPPORT, 4, &code); }
  ULONG Define(const formescape::Block& block) { return Escape(formescape::kDefineForm, sizeof block, &block); }
  // A test can pass an answerSize smaller than the block to see the end refused for lack of room.
  ULONG End(const formescape::Block& block, formescape::Block* answer, ULONG answerSize = sizeof(formescape::Block)) {
    return Escape(formescape::kEndForm, sizeof block, &block, answerSize, answer);
  }
  ULONG Execute(const formescape::Block& block) { return Escape(formescape::kExecuteForm, sizeof block, &block); }
  ULONG Delete(const formescape::Block& block) { return Escape(formescape::kDeleteForm, sizeof block, &block); }
  // Defines a form whose content is one pass-through line and ends it; the name in use ("" when refused).
  std::string DefineAndEnd(const std::string& name) {
    // The same block serves both calls, because the end must repeat the name the definition was
    // given, even where the driver puts another in its place.
    const formescape::Block block = FormBlock(name);
    if (Define(block) != 1) return "";
    EXPECT_GT(Data(POSTSCRIPT_PASSTHROUGH, "0 0 moveto 100 100 lineto stroke\n"), 0u);
    formescape::Block answer{};
    if (End(block, &answer) != 1) return "";
    return std::string(answer.name, strnlen(answer.name, sizeof answer.name + 1));
  }
  void FillRectangle() {
    // The corners span 200 by 100 pixels from (100, 100), which the tests look for in the job as
    // "200 100 100 100 B": width, height, x, y.
    PATHOBJ* rect = MakePath({{{FxPsescape(100, 100), FxPsescape(300, 100), FxPsescape(300, 200), FxPsescape(100, 200)}, false, true}});
    EXPECT_TRUE(Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(so_, rect, nullptr, solid_, nullptr, 0x0D0D, FP_WINDINGMODE));
    EngDeletePath(rect);
  }

};

TEST_F(PostScriptEscapeTest, PlainNewNamesStayAndEveryOtherNameIsReplaced) {
  StartWithForms();
  // The cases share one job and their order matters: the second "Invoice" is replaced because the
  // first is still defined. The number grows with replacements alone, so the two kept names at the
  // end take none. A name of 32 characters stays, one of 33 does not.
  const struct {
    std::string given;
    std::string used;
  } cases[] = {
      {"Invoice", "Invoice"},
      {"Invoice", "QXVDPFORM1"},  // already a form
      {std::string(33, 'A'), "QXVDPFORM2"},
      {"a b", "QXVDPFORM3"},
      {"(x)", "QXVDPFORM4"},
      {"", "QXVDPFORM5"},
      {std::string(32, 'B'), std::string(32, 'B')},
      {"x.y_z-1", "x.y_z-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefineAndEnd(c.given), c.used) << "'" << c.given << "'";
  const std::string job = Finish();
  // "(x)" is the fourth name replaced. Its substitute must appear both as the form's key and in
  // the file name on the printer's disk, or the form could not be found again.
  EXPECT_NE(job.find("            /QXVDPFORM4\n<<\n /FormType 1\n"), std::string::npos);
  EXPECT_NE(job.find("(%disk0%QX_VDP1.0/QXVDPFORM4.ps) STORE\n"), std::string::npos);
  // Parentheses delimit strings in PostScript, so this name written as given would not read as one
  // name.
  EXPECT_EQ(job.find("/(x)"), std::string::npos);
  EXPECT_EQ(drvtest::CountOf(job, "%%VDP_ENDFORM\n"), std::size(cases));
}

TEST_F(PostScriptEscapeTest, TheEndOfADefinitionAnswersTheBlockWithTheNameInUse) {
  StartWithForms();
  // Intent and box differ from FormBlock's defaults, so the text checks at the end show that the
  // block's values were used.
  const formescape::Block logo = FormBlock("Logo", 1, {10, 20, 300, 400});
  ASSERT_EQ(Define(logo), 1u);
  // One definition at a time.
  EXPECT_EQ(Define(FormBlock("Other")), 0u);
  ASSERT_EQ(Data(POSTSCRIPT_PASSTHROUGH, "0 0 moveto\n"), 11u);
  std::array<uint8_t, sizeof(formescape::Block)> answer;
  // The fill shows which bytes the driver leaves alone: a byte it does not write stays 0xEE.
  answer.fill(0xEE);
  ASSERT_EQ(End(logo, reinterpret_cast<formescape::Block*>(answer.data())), 1u);
  std::array<uint8_t, sizeof(formescape::Block)> expected;
  expected.fill(0xEE);
  // Expected layout of the answer: the size 76 (0x4C, low byte first) at offset 0, the name with
  // its null at 4, and two marker bytes at 36. Offsets 2, 3 and the rest of the name field keep
  // the fill.
  const uint8_t head[] = {0x4C, 0x00};
  const uint8_t name[] = {'L', 'o', 'g', 'o', 0x00};
  const uint8_t marker[] = {0x00, 0x06};
  std::copy(std::begin(head), std::end(head), expected.begin());
  std::copy(std::begin(name), std::end(name), expected.begin() + 4);
  std::copy(std::begin(marker), std::end(marker), expected.begin() + 36);
  EXPECT_EQ(answer, expected);

  // An end whose name is not the defined one, or without room for the answer, drops the form.
  const struct {
    const char* name;
    const char* defined;
    const char* ended;
    ULONG answerSize;
  } dropped[] = {
      {"another name", "Seal", "Seal2", sizeof(formescape::Block)},
      {"an answer of 75 bytes", "Mark", "Mark", sizeof(formescape::Block) - 1},
  };
  for (const auto& d : dropped) {
    // This also shows that a refused end closes the pending definition: the second round could not
    // define "Mark" if "Seal" were still open, since just one definition may be open at a time.
    ASSERT_EQ(Define(FormBlock(d.defined)), 1u) << d.name;
    formescape::Block out{};
    EXPECT_EQ(End(FormBlock(d.ended), &out, d.answerSize), 0u) << d.name;
    EXPECT_EQ(Execute(FormBlock(d.defined)), 0u) << d.name;
  }
  // A block whose size field is not 76 is refused.
  formescape::Block wrong = FormBlock("Logo");
  wrong.size = 75;
  // Cleared so that the error read below must come from this call.
  SetLastError(0);
  EXPECT_EQ(Execute(wrong), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Here the size field is right but the input is one byte short, which is refused as well.
  EXPECT_EQ(Escape(formescape::kExecuteForm, sizeof logo - 1, &logo), 0u);
  // Logo survives the dropped definitions and the refused calls, so those affect no form but their
  // own.
  EXPECT_EQ(Execute(logo), 1u);
  const std::string job = Finish();
  EXPECT_NE(job.find(" /FormIntent 1\n"), std::string::npos);
  EXPECT_NE(job.find(" /BBox [ 10 20 300 400 ]\n"), std::string::npos);
}

TEST_F(PostScriptEscapeTest, ExecuteAndDeleteWriteTheirTexts) {
  StartWithForms();
  ASSERT_EQ(DefineAndEnd("Invoice"), "Invoice");
  formescape::Block block = FormBlock("Invoice");
  // A translation by (100, 200), expected in the job as the operand of concat, between gsave and
  // grestore so that it does not shift later output.
  const float matrix[] = {1, 0, 0, 1, 100, 200};
  std::copy(std::begin(matrix), std::end(matrix), block.matrix);
  EXPECT_EQ(Execute(block), 1u);
  uint16_t features = 0;
  EXPECT_EQ(Escape(formescape::kQueryForms, 0, nullptr, sizeof features, &features), 1u);
  // Feature n shows as bit n - 1: features 1 and 3 give 1 + 4 = 5.
  EXPECT_EQ(features, 0x5);
  EXPECT_EQ(Delete(block), 1u);
  // Once deleted, the name is unknown, so both executing it and deleting it again answer 0.
  EXPECT_EQ(Execute(block), 0u);
  EXPECT_EQ(Delete(block), 0u);
  EXPECT_EQ(Escape(formescape::kUnused, sizeof block, &block), 0u);
  const std::string job = Finish();
  EXPECT_NE(job.find("gsave\n[  1   0   0   1   100   200   ] concat\n/Invoice nfexec\ngrestore\n"), std::string::npos);
  EXPECT_NE(job.find("(%disk0%QX_VDP1.0/Invoice.ps) deletefile\n"), std::string::npos);
  // The form's content lies between the definition and its end.
  const size_t store = job.find("(%disk0%QX_VDP1.0/Invoice.ps) STORE\n");
  const size_t content = job.find("0 0 moveto 100 100 lineto stroke\n");
  const size_t end = job.find("%%VDP_ENDFORM\n");
  EXPECT_LT(store, content);
  EXPECT_LT(content, end);
  // A text that is not found gives npos, the largest value, so content < end would hold with the
  // end missing. This check rules that out; a missing definition or content already fails the
  // comparisons above.
  EXPECT_NE(end, std::string::npos);
}

TEST_F(PostScriptEscapeTest, AJobWithAFormDefinedExecutedAndDeletedRunsInTheRenderer) {
  StartWithForms();
  EXPECT_EQ(Data(POSTSCRIPT_PASSTHROUGH, "% application set-up\n"), 21u);
  // The form fills its whole 100 by 100 box in blue, and the matrix below moves it by (200, 300).
  formescape::Block block = FormBlock("Box", 0, {0, 0, 100, 100});
  ASSERT_EQ(Define(block), 1u);
  EXPECT_GT(Data(POSTSCRIPT_PASSTHROUGH, "0 0 1 setrgbcolor\n"), 0u);
  EXPECT_GT(Data(POSTSCRIPT_PASSTHROUGH, "0 0 100 100 rectfill\n"), 0u);
  formescape::Block answer{};
  ASSERT_EQ(End(block, &answer), 1u);
  const float matrix[] = {1, 0, 0, 1, 200, 300};
  std::copy(std::begin(matrix), std::end(matrix), block.matrix);
  EXPECT_EQ(Execute(block), 1u);
  // Gives the page ink of its own, so the run without the form is still a drawn page to compare
  // with.
  FillRectangle();
  EXPECT_EQ(Delete(block), 1u);
  const std::string job = Finish();
  // The escape answers above are checked even where no renderer is installed; just the rendering
  // is skipped.
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  // The printer's disk is a folder of the run.
  const drvtest::GhostscriptRun run = drvtest::RunGhostscriptWithDisk(job, "%disk0%QX_VDP1.0/");
  EXPECT_TRUE(run.Clean()) << run.output.substr(0, 4000);
  EXPECT_EQ(run.png_pages.size(), 1u);
  ASSERT_EQ(run.ink.size(), 1u) << run.output.substr(0, 4000);
  // The form draws: without its execution the page has less ink.
  std::string unplaced = job;
  const size_t placed = unplaced.find("/Box nfexec\n");
  ASSERT_NE(placed, std::string::npos);
  // Removes the one line that draws the form. The gsave, concat and grestore around it stay
  // balanced, so the shortened job still runs.
  unplaced.erase(placed, std::strlen("/Box nfexec\n"));
  const drvtest::GhostscriptRun without = drvtest::RunGhostscriptWithDisk(unplaced, "%disk0%QX_VDP1.0/");
  EXPECT_TRUE(without.Clean()) << without.output.substr(0, 4000);
  ASSERT_EQ(without.ink.size(), 1u);
  EXPECT_GT(without.ink[0], 0.0);
  // Both runs hold the rectangle, so the extra ink comes from the form.
  EXPECT_GT(run.ink[0], without.ink[0]);
}

TEST_F(PostScriptEscapeTest, EscapesBeforeTheFirstPageStartTheJobAndThePageFollows) {
  // The callback runs after DrvStartDoc and before DrvStartPage, when no page is open yet.
  Start({}, DRV_MODEL_FILE_PS, [&] {
    EXPECT_EQ(Data(POSTSCRIPT_PASSTHROUGH, "%before the page\n"), 17u);
    char name[64] = {};
    EXPECT_EQ(Escape(DOWNLOADHEADER, 0, nullptr, sizeof name, name), 1u);
  });
  FillRectangle();
  const std::string job = Finish();
  const size_t before = job.find("%before the page\n");
  const size_t page = job.find("%%Page: 1 1");
  EXPECT_NE(before, std::string::npos);
  EXPECT_LT(before, page);
  EXPECT_NE(page, std::string::npos);
  // The escapes already made the job begin, so starting the page must not write the header a
  // second time.
  EXPECT_EQ(drvtest::CountOf(job, "%!PS-Adobe-3.0"), 1u);
  EXPECT_NE(job.find("\n200 100 100 100 B\r\n"), std::string::npos);
  EXPECT_NE(job.find("%%EOF"), std::string::npos);
}

TEST_F(PostScriptEscapeTest, IgnoredOutputDrawsNothingUntilItEnds) {
  Start();
  // A value of 1 starts the suppression and 0 ends it; of the two equal fills just the second may
  // reach the job.
  EXPECT_EQ(Short(POSTSCRIPT_IGNORE, 1), 1u);
  FillRectangle();
  EXPECT_EQ(Short(POSTSCRIPT_IGNORE, 0), 1u);
  FillRectangle();
  // One byte is too short for the 16-bit value and is refused.
  EXPECT_EQ(Escape(POSTSCRIPT_IGNORE, 1, "\x01"), 0u);
  const std::string job = Finish();
  EXPECT_EQ(drvtest::CountOf(job, "\n200 100 100 100 B\r\n"), 1u);
}

TEST_F(PostScriptEscapeTest, PiecesOfApplicationDataReachTheJobTogetherAndInOrder) {
  Start();
  EXPECT_EQ(Data(POSTSCRIPT_PASSTHROUGH, "%app-1\n"), 7u);
  EXPECT_EQ(Data(POSTSCRIPT_DATA, "%app-2\n"), 7u);
  FillRectangle();
  EXPECT_EQ(Data(PASSTHROUGH, "%app-3\n"), 7u);
  // One byte cannot hold the 16-bit count, so the data is refused.
  EXPECT_EQ(Escape(POSTSCRIPT_PASSTHROUGH, 1, "x"), 0u);
  const std::string job = Finish();
  // Searching for both pieces as one string shows that nothing was written between them, although
  // they came through different escapes. The fill then has to stand between them and the third
  // piece, in the order of the calls.
  const size_t first = job.find("%app-1\n%app-2\n");
  const size_t fill = job.find("\n200 100 100 100 B\r\n");
  const size_t third = job.find("%app-3\n");
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, fill);
  EXPECT_LT(fill, third);
  EXPECT_NE(third, std::string::npos);
}

TEST_F(PostScriptEscapeTest, TheSupportQueryAndTheEscapesWithNothingToDo) {
  Start();
  const struct {
    ULONG code;
    ULONG answer;
  } cases[] = {
      {EPSPRINTING, 1}, {POSTSCRIPT_DATA, 1}, {POSTSCRIPT_IGNORE, 1}, {GETFACENAME, 1}, {DOWNLOADHEADER, 1},
      {POSTSCRIPT_PASSTHROUGH, 1}, {formescape::kDefineForm, 1}, {formescape::kQueryForms, 1},
      {formescape::kUnused, 0}, {4102, 0}, {PASSTHROUGH, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Support(c.code), c.answer) << c.code;
  // These are accepted without input and answer 1.
  for (const ULONG code : {36, GETDEVICEUNITS, RESTORE_CTM, SAVE_CTM, SET_SCREEN_ANGLE, TRANSFORM_CTM, SET_CLIP_BOX,
                           SET_BOUNDS, OPENCHANNEL, CLOSECHANNEL, 4113, 4114, ENCAPSULATED_POSTSCRIPT})
    EXPECT_EQ(Escape(code, 0, nullptr), 1u) << code;
  EXPECT_EQ(Short(EPSPRINTING, 1), 1u);
  // Without forms allowed in the job, the form escapes answer 0.
  EXPECT_EQ(Define(FormBlock("Invoice")), 0u);
  // Font management answers the support query of the same escapes, and refuses a mode it does not know.
  auto fontManagement = Hook<PFN_DrvFontManagement>(INDEX_DrvFontManagement);
  // The variable is the query's input: it holds the code asked about and is reused for the next
  // one.
  ULONG queried = POSTSCRIPT_PASSTHROUGH;
  EXPECT_EQ(fontManagement(so_, nullptr, QUERYESCSUPPORT, sizeof queried, &queried, 0, nullptr), 1u);
  queried = formescape::kUnused;
  EXPECT_EQ(fontManagement(so_, nullptr, QUERYESCSUPPORT, sizeof queried, &queried, 0, nullptr), 0u);
  // Two bytes are less than the 4-byte code, so even a well-formed query gets 0.
  EXPECT_EQ(fontManagement(so_, nullptr, QUERYESCSUPPORT, 2, &queried, 0, nullptr), 0u);
  SetLastError(0);
  EXPECT_EQ(fontManagement(so_, nullptr, 99, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Called to close the page, document and PDEV; the text is not looked at.
  Finish();
}

TEST_F(PostScriptEscapeTest, TheHeaderNameIsWrittenWhenItFits) {
  Start();
  char name[64];
  // Filling with x means the terminating null must come from the driver, not from a zeroed buffer.
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(Escape(DOWNLOADHEADER, 0, nullptr, sizeof name, name), 1u);
  EXPECT_STREQ(name, "QX_Standard_Proc");
  std::memset(name, 'x', sizeof name);
  // The name needs 17 bytes with its null, so 5 are too few. The call still answers 1 and writes
  // an empty string, not a cut-off name.
  EXPECT_EQ(Escape(DOWNLOADHEADER, 0, nullptr, 5, name), 1u);
  EXPECT_STREQ(name, "");
  const uint16_t unknown = 7;
  EXPECT_EQ(Escape(DOWNLOADHEADER, sizeof unknown, &unknown, sizeof name, name), 0u);
  const std::string job = Finish();
  // The name handed out is that of the procedure set the job really carries.
  EXPECT_NE(job.find("%%BeginResource: procset QX_Standard_Proc"), std::string::npos);
}

TEST_F(PostScriptEscapeTest, PagesLaidOutNupMakeTheFormEscapesAnswerZero) {
  // Forms stay allowed in this model, so the refusals below come from the two pages per sheet
  // alone.
  StartWithForms([](GObject& model) { SetPagesPerSheet(model, 2); });
  formescape::Block block = FormBlock("Invoice");
  SetLastError(0);
  EXPECT_EQ(Define(block), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  uint16_t features = 0;
  EXPECT_EQ(Escape(formescape::kQueryForms, 0, nullptr, sizeof features, &features), 0u);
  EXPECT_EQ(Execute(block), 0u);
  EXPECT_EQ(Delete(block), 0u);
  const std::string job = Finish();
  // No form may have been stored on the printer's disk by the refused definition.
  EXPECT_EQ(job.find("STORE"), std::string::npos);
}

TEST_F(PostScriptEscapeTest, ThePclXlModelAnswersNoPostScriptEscape) {
  // The generated model is used unchanged here, so the base installs it directly and writes no
  // temporary file.
  Start({}, DRV_MODEL_FILE);
  for (const ULONG code : {ULONG{EPSPRINTING}, ULONG{POSTSCRIPT_IGNORE}, ULONG{DOWNLOADHEADER}, formescape::kQueryForms}) {
    EXPECT_EQ(Support(code), 0u) << code;
    SetLastError(0);
    uint16_t value = 1;
    EXPECT_EQ(Escape(code, sizeof value, &value, sizeof value, &value), 0u) << code;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << code;
  }
  // The page must still draw and end normally after the refused escapes.
  FillRectangle();
  Finish();
}

// The escapes on a device context of the PostScript model, through the engine.
class PostScriptDcTest : public HooksFixture {
 protected:
  void TearDown() override {
    if (!model_.empty()) std::filesystem::remove(model_);
    HooksFixture::TearDown();
  }
  // A DC of the printer with a document and its first page started; null when one of them failed.
  HDC StartFirstPage(const std::u16string& document) {
    HDC dc = CreatePrinterDC();
    const DOCINFOW info{sizeof(DOCINFOW), document.c_str(), nullptr, nullptr, 0};
    if (dc == nullptr || StartDocW(dc, &info) <= 0 || StartPage(dc) != 1) {
      // The function returns a value, so ASSERT macros cannot be used; the failure is recorded and
      // the null makes the caller's own assertion end the test.
      ADD_FAILURE() << "no page: " << GetLastError();
      return nullptr;
    }
    return dc;
  }
  std::string model_;
};

TEST_F(PostScriptDcTest, AResetOfTheDeviceContextForgetsTheForms) {
  // The process id keeps test processes that run side by side from sharing a file.
  model_ = (std::filesystem::temp_directory_path() / ("forms-model-" + std::to_string(::getpid()) + ".dat")).string();
  WriteChangedModel(
      model_, [](GObject& model) { AllowVariableDataForms(model, {1}); }, DRV_MODEL_FILE_PS);
  AddPrinter(model_);
  HDC dc = StartFirstPage(u"reset");
  ASSERT_NE(dc, nullptr);
  const formescape::Block block = FormBlock("Invoice");
  // Sends the same block with each code through the engine; without an output block the output
  // size is 0.
  const auto escape = [&](uint32_t code, const formescape::Block* output) {
    return ExtEscape(dc, static_cast<int>(code), sizeof block, reinterpret_cast<LPCSTR>(&block),
                     output != nullptr ? static_cast<int>(sizeof block) : 0,
                     reinterpret_cast<LPSTR>(const_cast<formescape::Block*>(output)));
  };
  formescape::Block answer{};
  ASSERT_EQ(escape(formescape::kDefineForm, nullptr), 1);
  ASSERT_EQ(escape(formescape::kEndForm, &answer), 1);
  EXPECT_EQ(escape(formescape::kExecuteForm, nullptr), 1);
  ASSERT_EQ(EndPage(dc), 1);
  // Reset between two pages, since GDI allows it just while no page is open; success gives back
  // the same DC.
  ASSERT_EQ(ResetDCW(dc, nullptr), dc) << GetLastError();
  ASSERT_EQ(StartPage(dc), 1);
  EXPECT_EQ(escape(formescape::kExecuteForm, nullptr), 0);
  // The name is free again.
  ASSERT_EQ(escape(formescape::kDefineForm, nullptr), 1);
  ASSERT_EQ(escape(formescape::kEndForm, &answer), 1);
  // Getting the plain name back, and not a numbered substitute, shows that the earlier form is
  // forgotten.
  EXPECT_STREQ(answer.name, "Invoice");
  ASSERT_EQ(EndPage(dc), 1);
  ASSERT_EQ(EndDoc(dc), 1);
  ASSERT_TRUE(DeleteDC(dc));
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // Both pages belong to one job: the reset does not split the document.
  EXPECT_EQ(jobs[0].pageEnds.size(), 2u);
}

TEST_F(PostScriptDcTest, TheFaceNameAndTheFaceDownloadGoThroughFontManagement) {
  AddPrinter(DRV_MODEL_FILE_PS);
  HDC dc = StartFirstPage(u"faces");
  ASSERT_NE(dc, nullptr);
  LOGFONTW lf{};
  // A negative height asks for the character height, without the internal leading.
  lf.lfHeight = -40;
  const std::u16string face = u"Liberation Mono";
  // The structure is zeroed above, so the copied name is terminated.
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(dc, font);
  for (DWORD code : {DWORD{GETFACENAME}, DWORD{DOWNLOADFACE}})
    EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&code), 0, nullptr), 1) << code;
  char faceName[64] = {};
  EXPECT_EQ(ExtEscape(dc, GETFACENAME, 0, nullptr, sizeof faceName, faceName), 1);
  EXPECT_STREQ(faceName, "F001000");
  // Asks for the face to be put into the job ahead of its use; the line sent below relies on that.
  EXPECT_EQ(ExtEscape(dc, DOWNLOADFACE, 0, nullptr, 0, nullptr), 1);
  // The application shows text in the face by its name.
  const std::string text = std::string("\n/") + faceName + " findfont 40 scalefont setfont 300 300 moveto (ABC) show\n";
  std::string counted(2, '\0');
  const auto count = static_cast<uint16_t>(text.size());
  std::memcpy(counted.data(), &count, 2);
  counted += text;
  EXPECT_EQ(ExtEscape(dc, POSTSCRIPT_PASSTHROUGH, static_cast<int>(counted.size()), counted.data(), 0, nullptr),
            static_cast<int>(text.size()));
  ASSERT_EQ(EndPage(dc), 1);
  ASSERT_EQ(EndDoc(dc), 1);
  ASSERT_TRUE(DeleteDC(dc));
  DeleteObject(font);
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const std::string job(jobs[0].bytes.begin(), jobs[0].bytes.end());
  // The face download's own definition, a Type 42 font defined under the name the application was given,
  // comes ahead of the application's line that shows text in the face.
  const size_t shownAt = job.find(text.substr(1));
  ASSERT_NE(shownAt, std::string::npos);
  const size_t definedAt = job.find("Type42DictBegin fontstring");
  // A missing definition gives npos and fails this comparison, because shownAt is already known to
  // be found.
  EXPECT_LT(definedAt, shownAt);
  // Searched from the definition onwards, so an earlier mention of the name does not count.
  const size_t selectedAt = job.find(std::string("/") + faceName + " t42newfontname t42mF", definedAt);
  EXPECT_LT(selectedAt, shownAt) << job.substr(definedAt == std::string::npos ? 0 : definedAt, 400);
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  const drvtest::GhostscriptRun run = drvtest::RunGhostscript(job);
  EXPECT_TRUE(run.Clean()) << run.output.substr(0, 4000);
  ASSERT_EQ(run.ink.size(), 1u) << run.output.substr(0, 4000);
  // Ink on the page shows that the text was drawn with the downloaded face name, beyond the job
  // being well formed.
  EXPECT_GT(run.ink[0], 0.0);
}

}  // namespace
}  // namespace gditest
