// The watermark text drawn by the user-interface library: which watermark, its angle, height, colour and
// place on the page, and the escapes around it.
#include <cstring>
#include <string>

#include "core/attrids.h"
#include "core/valattr.h"
#include "dcrecorder.h"
#include "evtenv.h"
#include "runtime/jobescape.h"

using namespace drvtest;

namespace {

struct Mark {
  const char* name = "Mark";
  int16_t pages = 0;      // 0 every page, 1 the first page only
  int16_t angleKind = 0;
  int16_t angle = 0;
  int16_t red = 0, green = 0, blue = 0, shade = 128;
  int16_t style = 1;
  int16_t size = 72;
  std::string text = "TOP SECRET";
  bool textAsBlack = false;
};

class OverlayTest : public EventTest {
 protected:
  // An environment whose job draws the watermark: the job's choice names an entry added to the list.
  EventEnvironment& WithMark(const Mark& m, const char* chosen = nullptr) {
    EventEnvironment& env = Environment();
    GAttributeComposite* job = env.GetOrCreateJobSettings();
    GObject* document = job->FindById(attrid::kPrintingDocument);
    if (GObject* old = document->RemoveById(attrid::kWatermark)) DropObject(old);
    auto* choice = new GAttributeComposite(attrid::kWatermark);
    choice->AddChild(new GValueAttribute(m.pages, attrid::kWatermarkPages));
    choice->AddChild(new GValueAttribute(0, attrid::kWatermarkSource));
    choice->AddChild(new GStringAttribute(chosen != nullptr ? chosen : m.name, attrid::kWatermarkChosenName));
    document->AddChild(choice);
    SetValue(document, attrid::kTextAsBlack, m.textAsBlack ? 1 : 0);
    auto* entry = new GAttributeComposite(attrid::kWatermarkRecord);
    entry->AddChild(new GStringAttribute(m.name, attrid::kWatermarkEntryName));
    entry->AddChild(new GStringAttribute(m.text, attrid::kWatermarkText));
    entry->AddChild(new GStringAttribute("Arial", attrid::kWatermarkFont));
    entry->AddChild(new GValueAttribute(0, attrid::kWatermarkCharSet));
    entry->AddChild(new GValueAttribute(m.style, attrid::kWatermarkStyle));
    entry->AddChild(new GValueAttribute(m.size, attrid::kWatermarkSize));
    entry->AddChild(new GValueAttribute(m.angleKind, attrid::kWatermarkAngleKind));
    entry->AddChild(new GValueAttribute(m.angle, attrid::kWatermarkAngle));
    entry->AddChild(new GValueAttribute(m.shade, attrid::kWatermarkShade));
    entry->AddChild(new GValueAttribute(m.red, attrid::kWatermarkRed));
    entry->AddChild(new GValueAttribute(m.green, attrid::kWatermarkGreen));
    entry->AddChild(new GValueAttribute(m.blue, attrid::kWatermarkBlue));
    job->FindById(attrid::kWatermarkList)->AddChild(entry);
    return env;
  }
  void Pages(GPrinterEnvironmentUI& env, int pages) {
    env.DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr);
    for (int i = 0; i < pages; ++i) {
      env.DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr);
      EXPECT_EQ(env.DocumentEvent(printer_, EventDc(), DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr), 1);
    }
  }
};

TEST_F(OverlayTest, TheAngleModeGivesTheEscapement) {
  const struct {
    int16_t kind, angle;
    LONG escapement;
  } cases[] = {{0, 0, 0}, {1, 0, 530}, {2, 0, 900}, {3, 0, 3060}, {4, 45, 450}, {9, 0, 0}};
  for (const auto& c : cases) {
    ScopedRecorder scope;
    Mark m;
    m.angleKind = c.kind;
    m.angle = c.angle;
    Pages(WithMark(m), 1);
    // The font the text was drawn with.
    const auto fonts = scope.recorder.Named("ExtTextOutW");
    ASSERT_EQ(fonts.size(), 1u) << c.kind;
    EXPECT_EQ(fonts[0].font.lfEscapement, c.escapement) << c.kind;
    EXPECT_EQ(fonts[0].font.lfOrientation, c.escapement) << c.kind;
    EXPECT_EQ(fonts[0].font.lfHeight, -96) << c.kind;  // 72 points at the DC's 96 dots per inch
    EXPECT_EQ(fonts[0].font.lfWeight, 700);
    EXPECT_EQ(fonts[0].font.lfOutPrecision, 4);
    EXPECT_EQ(std::u16string(fonts[0].font.lfFaceName), u"Arial");
  }
}

TEST_F(OverlayTest, TheColourComesFromTheRecordAndTheShade) {
  const struct {
    int16_t red, green, blue, shade;
    bool textAsBlack;
    COLORREF color;
  } cases[] = {
      {200, 0, 0, 128, false, RGB(255, 128, 128)}, {0, 50, 60, 100, false, RGB(100, 255, 255)},
      {0, 0, 0, 90, false, RGB(90, 90, 90)},       {1, 2, 3, 40, false, RGB(40, 40, 40)},
      {200, 0, 0, 255, true, RGB(232, 232, 232)},  {200, 0, 0, 128, true, RGB(128, 128, 128)},
  };
  for (const auto& c : cases) {
    ScopedRecorder scope;
    Mark m;
    m.red = c.red;
    m.green = c.green;
    m.blue = c.blue;
    m.shade = c.shade;
    m.textAsBlack = c.textAsBlack;
    Pages(WithMark(m), 1);
    const auto texts = scope.recorder.Named("ExtTextOutW");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].color, c.color) << c.red << " " << c.shade;
    // The escapes around the text carry the same colour, 1 before and 0 after.
    const auto escapes = scope.recorder.Escapes();
    ASSERT_EQ(escapes.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(escapes[i].code, jobescape::kOverlay);
      const jobescape::Block block{jobescape::kOverlaySignature, i == 0 ? 1u : 0u, c.color};
      ASSERT_EQ(escapes[i].payload.size(), 12u);
      EXPECT_EQ(std::memcmp(escapes[i].payload.data(), &block, 12), 0);
    }
  }
}

TEST_F(OverlayTest, TheTextIsCentredAndDrawnBetweenTheEscapes) {
  ScopedRecorder scope;
  Pages(WithMark(Mark{}), 1);
  const auto texts = scope.recorder.Named("ExtTextOutW");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, u"TOP SECRET");
  // Centred on the 4800 x 6600 page by the text's extent in the font it was drawn with.
  HDC dc = scope.recorder.dc;
  HFONT font = CreateFontIndirectW(&texts[0].font);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"TOP SECRET", 10, &extent));
  SelectObject(dc, old);
  DeleteObject(font);
  EXPECT_GT(extent.cx, 200);
  EXPECT_EQ(texts[0].x, static_cast<int>(2400 - extent.cx / 2.0));
  EXPECT_EQ(texts[0].y, static_cast<int>(3300 - extent.cy / 2.0));
  const std::string names = scope.recorder.Names();
  EXPECT_LT(names.find("ExtEscape"), names.find("ExtTextOutW"));
  EXPECT_GT(names.rfind("ExtEscape"), names.find("ExtTextOutW"));
  // Every state the events saved is restored.
  EXPECT_EQ(scope.recorder.SaveLevel(), 0);
}

TEST_F(OverlayTest, FirstPageOnlyDrawsOnce) {
  ScopedRecorder scope;
  Mark m;
  m.pages = 1;
  Pages(WithMark(m), 3);
  EXPECT_EQ(scope.recorder.Named("ExtTextOutW").size(), 1u);
}

TEST_F(OverlayTest, EveryPageDrawsOnEachPage) {
  ScopedRecorder scope;
  Pages(WithMark(Mark{}), 3);
  EXPECT_EQ(scope.recorder.Named("ExtTextOutW").size(), 3u);
}

TEST_F(OverlayTest, AWatermarkNamingNoEntryDrawsNothing) {
  ScopedRecorder scope;
  EventEnvironment& env = WithMark(Mark{}, "Missing");
  Pages(env, 2);
  EXPECT_EQ(env.GetOverlayMode(), 0);
  EXPECT_TRUE(scope.recorder.Calls().empty());
}

// A record from the stores is drawn within bounds: its message cut to 255 characters, its angle to 0-360
// and its size into the printer's range of sizes (the model's: 6 to 300 points); the job finds it by a
// longer name whose stored part is the record's.
TEST_F(OverlayTest, ARecordOutOfBoundsIsDrawnWithinThem) {
  const struct {
    int16_t angle, size;
    LONG escapement, height;
  } cases[] = {{400, 999, 3600, -400}, {-30, 1, 0, -8}, {90, 100, 900, -133}};  // heights at the DC's 96 dpi
  for (const auto& c : cases) {
    ScopedRecorder scope;
    Mark m;
    m.name = "A watermark named at length 31!";
    m.angleKind = 4;
    m.angle = c.angle;
    m.size = c.size;
    m.text = std::string(300, 'W');
    Pages(WithMark(m, "A watermark named at length 31! and more"), 1);
    const auto fonts = scope.recorder.Named("ExtTextOutW");
    ASSERT_EQ(fonts.size(), 1u) << c.angle;
    EXPECT_EQ(fonts[0].font.lfEscapement, c.escapement) << c.angle;
    EXPECT_EQ(fonts[0].font.lfHeight, c.height) << c.size;
    const auto texts = scope.recorder.Named("ExtTextOutW");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, std::u16string(255, u'W'));
  }
}

}  // namespace
