// Page set-up of the PCL XL back-end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assoc.h"
#include "core/coloropt.h"
#include "core/modelrec.h"
#include "graphics/dither.h"
#include "graphics/passthru.h"
#include "graphics/transform.h"
#include "ostreltest.h"
#include "runtime/media.h"
#include "support/pclxl_capture.h"
#include "support/pclxl_tokenizer.h"

namespace {

using drvtest::XLHex;
using drvtest::XLTokenize;
using xltest::Job;
using xltest::ValueConfiguration;
using xltest::ValueState;

// An association table keyed by value attributes (attribute id 0) mapping to value attributes.
MAssociationList* Table(int32_t id, std::initializer_list<std::pair<int16_t, int16_t>> entries) {
  // The pairs read key first, then result: {2, 4} in table 85 turns the job's tray 2 into
  // MediaSource 4. The table is returned as a raw pointer for the caller to add to a
  // configuration.
  auto* table = new MAssociationList(id);
  for (const auto& [key, value] : entries)
    table->SetAssociation(new MPersistentAssociation(new GValueAttribute(key, 0), new GValueAttribute(value, 0), 0));
  return table;
}

// The commands the page start wrote (what reached the channel since the document start).
std::vector<std::string> PageLines(Job& job) {
  // The output is counted from the last Clear. A test that expects BeginPage at index 0 has to
  // clear after Start and after each EndPage.
  const auto tokens = XLTokenize(job.Out());
  EXPECT_TRUE(tokens.ok) << tokens.error;
  return tokens.Lines();
}

// Each attribute is written value first: C0 00 is the byte 0 and F8 28 names it Orientation. The
// operator comes after its attributes, here 43 for BeginPage and 7F for SetClipMode.
TEST(OstrelPage, PlainPageSetUpBytes) {
  auto* config = ValueConfiguration({});
  config->AddChild(Table(85, {{2, 4}}));
  Job job(config);
  ASSERT_EQ(job.Start(), 0);
  job.Clear();
  ASSERT_EQ(job.Page(ValueState(256, {{258, 2}, {265, 0}})), 0);
  // Orientation 0, MediaSource 4, BeginPage, SetClipMode 0.
  EXPECT_EQ(XLHex(job.Out()), "C0 00 F8 28 C0 04 F8 26 43 C0 00 F8 54 7F");
  EXPECT_EQ(job.log.events, std::vector<std::string>{"BeginPage"});
  EXPECT_TRUE(job.device->IsInPage());
  // The device remembers the job's own tray value 2 and not the translated 4; the next page's tray
  // is compared with it.
  EXPECT_EQ(job.device->GetLastMediaSource(), 2);

  // The same tray again: no MediaSource; an unknown tray: MediaSource 0.
  job.Clear();
  ASSERT_EQ(job.EndPage(), 0);
  job.Clear();
  ASSERT_EQ(job.Page(ValueState(256, {{258, 2}, {265, 90}})), 0);
  EXPECT_EQ(XLHex(job.Out()), "C0 01 F8 28 43 C0 00 F8 54 7F");
  job.Clear();
  ASSERT_EQ(job.EndPage(), 0);
  job.Clear();
  // Tray 9 has no entry in table 85, so a MediaSource of 0 is sent because the tray changed. The
  // angle 45 falls back to Orientation 0, while 90 gave 1 on the page before.
  ASSERT_EQ(job.Page(ValueState(256, {{258, 9}, {265, 45}})), 0);
  EXPECT_EQ(XLHex(job.Out()), "C0 00 F8 28 C0 00 F8 26 43 C0 00 F8 54 7F");
}

// Without a tray in the page state no MediaSource is written, but the orientation is sent even
// when the page does not give one.
TEST(OstrelPage, PageWithoutSettingsGetsOrientationZeroOnly) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  job.Clear();
  ASSERT_EQ(job.Page(), 0);
  EXPECT_EQ(PageLines(job), (std::vector<std::string>{"BeginPage Orientation=ubyte(0)", "SetClipMode ClipMode=ubyte(0)"}));
}

// The tray goes out as text, in a command of its own that must come before BeginPage. C2 05 20 58
// 51 is the little-endian uint32 0x51582005, and C8 C1 05 00 announces an array of five bytes, the
// letters TRAY5. Operator 46 closes the command.
TEST(OstrelPage, Tray28IsSelectedByAVendorCommand) {
  auto* config = ValueConfiguration({});
  config->AddChild(Table(85, {{28, 5}, {2, 4}}));
  Job job(config);
  ASSERT_EQ(job.Start(), 0);
  job.Clear();
  ASSERT_EQ(job.Page(ValueState(256, {{258, 28}})), 0);
  // VendorUnique VUExtension 0x51582005, MediaSource "TRAY5"; then BeginPage without MediaSource.
  EXPECT_EQ(XLHex(job.Out()),
            "C2 05 20 58 51 F8 91 C8 C1 05 00 54 52 41 59 35 F8 26 46 "
            "C0 00 F8 28 43 C0 00 F8 54 7F");
  // The vendor path records the tray as well. That is why the second page with tray 28 writes
  // neither the vendor command nor a MediaSource.
  EXPECT_EQ(job.device->GetLastMediaSource(), 28);
  // The same tray on the next page: nothing for the tray.
  ASSERT_EQ(job.EndPage(), 0);
  job.Clear();
  ASSERT_EQ(job.Page(ValueState(256, {{258, 28}})), 0);
  EXPECT_EQ(PageLines(job), (std::vector<std::string>{"BeginPage Orientation=ubyte(0)", "SetClipMode ClipMode=ubyte(0)"}));
}

// A duplex attribute is written when the page's value differs from the mode in force, which starts
// from the document's setting or, without one, as simplex. Page value 1 is sent as DuplexPageMode
// 0 and 2 as DuplexPageMode 1. An unknown 5 is sent as simplex, yet the device keeps 5 as its
// mode.
TEST(OstrelPage, DuplexAttributesFollowThePageSetting) {
  struct Case {
    const char* name;
    int16_t document_duplex;  // -99: absent
    int16_t page_duplex;
    const char* begin_page;
    int16_t mode_after;
  } cases[] = {
      {"short edge", -99, 1, "BeginPage Orientation=ubyte(0) DuplexPageMode=ubyte(0)", 1},
      {"long edge", -99, 2, "BeginPage Orientation=ubyte(0) DuplexPageMode=ubyte(1)", 2},
      {"back to simplex", 2, 0, "BeginPage Orientation=ubyte(0) SimplexPageMode=ubyte(0)", 0},
      {"unknown value", 2, 5, "BeginPage Orientation=ubyte(0) SimplexPageMode=ubyte(0)", 5},
      {"document already duplex", 2, 2, "BeginPage Orientation=ubyte(0)", 2},
      {"simplex document, simplex page", -99, 0, "BeginPage Orientation=ubyte(0)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    // The marker -99 gives no document state at all, which differs from a document that states
    // duplex 0.
    ASSERT_EQ(job.Start(c.document_duplex == -99 ? nullptr : ValueState(246, {{253, c.document_duplex}})), 0);
    job.Clear();
    ASSERT_EQ(job.Page(ValueState(256, {{253, c.page_duplex}})), 0);
    const auto lines = PageLines(job);
    // Guards the index below, since reading element 0 of an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.begin_page);
    EXPECT_EQ(job.device->GetDuplexMode(), c.mode_after);
  }
}

// Duplex and simplex use different attributes, 35 and 34, and not two values of one. The second
// page also shows that the mode outlives EndPage: going from 2 to 0 has to be announced.
TEST(OstrelPage, DuplexAttributesBytes) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  job.Clear();
  ASSERT_EQ(job.Page(ValueState(256, {{253, 2}})), 0);
  EXPECT_EQ(XLHex(job.Out()), "C0 00 F8 28 C0 01 F8 35 43 C0 00 F8 54 7F");
  ASSERT_EQ(job.EndPage(), 0);
  job.Clear();
  ASSERT_EQ(job.Page(ValueState(256, {{253, 0}})), 0);
  EXPECT_EQ(XLHex(job.Out()), "C0 00 F8 28 C0 00 F8 34 43 C0 00 F8 54 7F");
}

// Wraps one matrix in the list with id 330, the place where the configuration's dither matrices
// are looked up.
MPersistentComposite* Matrices(GDitherMatrix* matrix) {
  auto* list = new MPersistentComposite(330);
  list->AddChild(matrix);
  return list;
}

// Resident matrices are named by a vendor command ahead of BeginPage: key 18 gives 0x51582008,
// which is 1364729864, and key 22 gives 0x51582009. A downloaded matrix is sent inside the page
// instead, by SetHalftoneMethod with its 3 x 2 = 6 cells as data. Key 19 belongs to neither kind
// and writes nothing.
TEST(OstrelPage, HalftoneOfTheJobsDitherMatrix) {
  const uint8_t cells[] = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* name;
    uint8_t key1, key2;
    uint16_t resolution;
    int32_t extra;
    std::vector<std::string> lines;
  } cases[] = {
      {"resident 18", 2, 18, 600, 0,
       {"VendorUnique VUExtension=uint32(1364729864)", "BeginPage Orientation=ubyte(0)", "SetClipMode ClipMode=ubyte(0)"}},
      {"resident 22", 2, 22, 600, 0,
       {"VendorUnique VUExtension=uint32(1364729865)", "BeginPage Orientation=ubyte(0)", "SetClipMode ClipMode=ubyte(0)"}},
      {"other key", 2, 19, 600, 0, {"BeginPage Orientation=ubyte(0)", "SetClipMode ClipMode=ubyte(0)"}},
      {"downloaded", 1, 18, 600, 1,
       {"BeginPage Orientation=ubyte(0)",
        "SetHalftoneMethod DitherMatrixSize=uint16_xy(3,2) DitherMatrixDepth=ubyte(2) DitherMatrixDataType=ubyte(0) "
        "data8[6]=01 02 03 04 05 06",
        "SetClipMode ClipMode=ubyte(0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* matrix = new GDitherMatrix(3, 2, cells, c.resolution, c.resolution, c.key1, c.key2, 0, 0);
    matrix->SetExtra(c.extra);
    auto* config = ValueConfiguration({});
    config->AddChild(Matrices(matrix));
    Job job(config);
    ASSERT_EQ(job.Start(), 0);
    // Holds for the "other key" case too: a matrix was chosen there, so the missing halftone
    // command comes from its key and not from the lack of a matrix.
    ASSERT_NE(job.device->GetDitherMatrix(), nullptr);
    job.Clear();
    ASSERT_EQ(job.Page(), 0);
    EXPECT_EQ(PageLines(job), c.lines);
  }
}

// Keys 2 and 18 would give a resident halftone at 600 dots per inch. At 1200 the matrix does not
// match the job's 600, and the device is left with none.
TEST(OstrelPage, NoDitherMatrixForAnotherResolution) {
  const uint8_t cells[] = {1, 2, 3, 4};
  auto* config = ValueConfiguration({});
  config->AddChild(Matrices(new GDitherMatrix(2, 2, cells, 1200, 1200, 2, 18, 0, 0)));
  Job job(config);
  ASSERT_EQ(job.Start(), 0);
  EXPECT_EQ(job.device->GetDitherMatrix(), nullptr);
}

// Colour option tables: neutral greys 1-3, halftones 4-6, edge control 7, sRGB 8-10.
GConfiguration* ColorConfiguration() {
  // Keys are distinct across the four tables and the results have a tens digit per table, so a
  // value looked up in the wrong table or written to the wrong object shows in the expected line.
  auto* config = ValueConfiguration({});
  config->AddChild(Table(543, {{1, 11}, {2, 12}, {3, 13}}));
  config->AddChild(Table(533, {{4, 21}, {5, 22}, {6, 23}}));
  config->AddChild(Table(545, {{7, 31}}));
  config->AddChild(Table(552, {{8, 41}, {9, 42}, {10, 43}}));
  return config;
}

// The first version has pairs of neutral grey and halftone for text, vector and raster, then one
// edge control and one treatment for the whole page. The vector pair (2, 5), for example, becomes
// 12 and 22. Document attribute 553, present with value 0, merges the three adaptive halftoning
// attributes into AllObjectTypes.
TEST(OstrelPage, ColourOptionsOfTheFirstVersion) {
  for (const bool form : {false, true}) {
    SCOPED_TRACE(form);
    Job job(ColorConfiguration());
    ASSERT_EQ(job.Start(form ? ValueState(246, {{553, 0}}) : nullptr), 0);
    job.Clear();
    auto* page = new GState(256);
    page->SetAttribute(new GChromalisEnhancedAttribute(797, 1, 4, 2, 5, 3, 6, 7, 8));
    ASSERT_EQ(job.Page(page), 0);
    const std::string adaptive = form ? "SetAdaptiveHalftoning AllObjectTypes=ubyte(1)"
                                      : "SetAdaptiveHalftoning TextObjects=ubyte(1) VectorObjects=ubyte(1) "
                                        "RasterObjects=ubyte(1)";
    EXPECT_EQ(PageLines(job),
              (std::vector<std::string>{
                  "BeginPage Orientation=ubyte(0)",
                  "SetNeutralAxis TextObjects=ubyte(11) VectorObjects=ubyte(12) RasterObjects=ubyte(13)",
                  "SetHalftoneMethod TextObjects=ubyte(21) VectorObjects=ubyte(22) RasterObjects=ubyte(23)",
                  adaptive,
                  "SetColorTrapping AllObjectTypes=ubyte(31)",
                  "SetColorTreatment ColorTreatment=ubyte(41)",
                  "SetClipMode ClipMode=ubyte(0)",
              }));
  }
}

// The second version adds a treatment to each object's group, so vector is (2, 5, 9) and becomes
// 12, 22 and 42. SetColorTreatment now comes before the adaptive halftoning and trapping commands,
// where the first version has it after them, and AllObjectTypes is used without attribute 553.
TEST(OstrelPage, ColourOptionsOfTheSecondVersion) {
  Job job(ColorConfiguration());
  ASSERT_EQ(job.Start(), 0);
  job.Clear();
  auto* page = new GState(256);
  page->SetAttribute(new GChromalisEnhancedAttributeVer2(1201, 1, 4, 8, 2, 5, 9, 3, 6, 10, 7));
  ASSERT_EQ(job.Page(page), 0);
  EXPECT_EQ(PageLines(job),
            (std::vector<std::string>{
                "BeginPage Orientation=ubyte(0)",
                "SetNeutralAxis TextObjects=ubyte(11) VectorObjects=ubyte(12) RasterObjects=ubyte(13)",
                "SetHalftoneMethod TextObjects=ubyte(21) VectorObjects=ubyte(22) RasterObjects=ubyte(23)",
                "SetColorTreatment TextObjects=ubyte(41) VectorObjects=ubyte(42) RasterObjects=ubyte(43)",
                "SetAdaptiveHalftoning AllObjectTypes=ubyte(1)",
                "SetColorTrapping AllObjectTypes=ubyte(31)",
                "SetClipMode ClipMode=ubyte(0)",
            }));
}

// Attribute 77 is 5 in the defaults and is overwritten with 9 before the page. Finding 5 again
// shows that the page start rebuilds the graphics sub-state 244 from the defaults instead of
// carrying over what earlier drawing left.
TEST(OstrelPage, GraphicsStateStartsFromTheDefaultsAndTakesThePageTransform) {
  auto* defaults = new GState(243);
  defaults->SetAttribute(ValueState(244, {{77, 5}}));
  Job job;
  // Replaces the device the fixture made, because the defaults are given at construction. It has
  // to happen before Start, or the document would be open on the old device.
  job.device = std::make_unique<GOstrel>("xl", defaults, ValueConfiguration({}), 0);
  ASSERT_EQ(job.Start(), 0);
  // Something drawn before changed the graphics state.
  job.device->GetSubState(244)->SetAttribute(new GValueAttribute(9, 77));
  auto* page = new GState(256);
  page->SetAttribute(new GTransformAttribute(90, GShortPoint{10, 20}, 1.0f, 1.0f));
  ASSERT_EQ(job.Page(page), 0);
  // Fetched again after the page start, so that the checks look at the state as it is now and not
  // at an earlier pointer.
  GState* graphics = job.device->GetSubState(244);
  const auto* value = FindKind<GValueAttribute>(graphics, 77);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetValue(), 5);
  auto* transform = dynamic_cast<GTransformAttribute*>(graphics->FindByClassId(103));
  ASSERT_NE(transform, nullptr);
  EXPECT_EQ(transform->GetAngle(), 90);
  // The mark is set here but cleared on the page's transform further down. The two are therefore
  // separate objects, and clearing one must not touch the other.
  EXPECT_TRUE(transform->IsChanged());
  // The page sub-state's change marks are cleared.
  auto* page_transform = dynamic_cast<GTransformAttribute*>(job.device->GetSubState(256)->FindByClassId(103));
  ASSERT_NE(page_transform, nullptr);
  EXPECT_FALSE(page_transform->IsChanged());
}

// The failure has to surface as the result of the page start, here code 1, and no page command may
// reach the output.
TEST(OstrelPage, ChannelFailureAtPageStartStopsThePage) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  job.carried->Abort();  // a channel that can no longer begin a page
  job.Clear();
  EXPECT_EQ(job.Page(), 1);
  EXPECT_TRUE(job.Out().empty());
}

}  // namespace

// ---- media ------------------------------------------------------------------------------------------------

namespace media {

// A page of the media (600 dots per inch) with a tray and an orientation.
GState* MediaPage(int16_t media_id, int16_t width, int16_t height, int16_t tray, int16_t orientation,
                  const char* type = nullptr, int16_t duplex = -99) {
  // The marker -99 leaves attribute 253 out, so the page says nothing about duplex; passing 0
  // would ask for simplex.
  auto* page = ValueState(256, {{258, tray}, {265, orientation}});
  if (duplex != -99) page->SetAttribute(new GValueAttribute(duplex, 253));
  // Width and height are in dots at the 600 given further on: 5100 x 6600 is 8.5 x 11 inches.
  page->SetAttribute(new GMedia("paper", GShortSize{width, height}, GShortSize{width, height}, GShortPoint{0, 0}, 0,
                                media_id, 600, 600, 259, 0, nullptr, type));
  return page;
}

GConfiguration* MediaConfiguration() {
  auto* config = ValueConfiguration({});
  config->AddChild(Table(85, {{2, 4}, {3, 5}}));
  auto* sizes = new MAssociationList(192);
  // 0x4000 is the first custom id and carries the name that stands for the custom ids after it.
  for (const auto& [id, name] : std::vector<std::pair<int16_t, const char*>>{{1, "LETTER"}, {0x4000, "CUSTOM"}})
    sizes->SetAssociation(new MPersistentAssociation(new GValueAttribute(id, 0), new GSelectionString(name, 0, 0), 0));
  config->AddChild(sizes);
  return config;
}

// Leaves out the entry for 0x4000. A custom id then finds no name, and the page has to state its
// measurements.
GConfiguration* NoCustomNameConfiguration() {
  auto* config = ValueConfiguration({});
  config->AddChild(Table(85, {{2, 4}}));
  auto* sizes = new MAssociationList(192);
  sizes->SetAssociation(
      new MPersistentAssociation(new GValueAttribute(1, 0), new GSelectionString("LETTER", 0, 0), 0));
  config->AddChild(sizes);
  return config;
}

}  // namespace media

// Id 0x4001 has no name in this configuration, so the size is sent in inches. At 90 degrees the
// two values swap: 6600 / 600 = 11 comes first, stored as 00 00 30 41, then 5100 / 600 = 8.5 as 00
// 00 08 41.
TEST(OstrelPage, CustomPaperSizeAt90Degrees) {
  Job job(media::NoCustomNameConfiguration());
  ASSERT_EQ(job.Start(), 0);
  job.Clear();
  // 8.5 x 11 inches at 600 dots per inch, landscape.
  ASSERT_EQ(job.Page(media::MediaPage(0x4001, 5100, 6600, 2, 90)), 0);
  // Orientation 1; MediaSource 4; CustomMediaSize real32_xy(11.0, 8.5); CustomMediaSizeUnits 0; BeginPage.
  EXPECT_EQ(XLHex(job.Out()),
            "C0 01 F8 28 C0 04 F8 26 D5 00 00 30 41 00 00 08 41 F8 2F C0 00 F8 30 43 C0 00 F8 54 7F");
  ASSERT_NE(job.device->GetCurrentMedia(), nullptr);
  EXPECT_EQ(job.device->GetCurrentMedia()->GetId(), 0x4001);
  ASSERT_EQ(job.EndPage(), 0);
  // The current media belongs to the open page and is dropped when the page ends.
  EXPECT_EQ(job.device->GetCurrentMedia(), nullptr);
  // A custom size sends its tray on every page; portrait gives (width, height).
  job.Clear();
  ASSERT_EQ(job.Page(media::MediaPage(0x4001, 5100, 6600, 2, 0)), 0);
  EXPECT_EQ(PageLines(job),
            (std::vector<std::string>{"BeginPage Orientation=ubyte(0) MediaSource=ubyte(4) "
                                      "CustomMediaSize=real32_xy(8.5,11) CustomMediaSizeUnits=ubyte(0)",
                                      "SetClipMode ClipMode=ubyte(0)"}));
}

// Ids 0x4000 (16384) to 17383 share the name stored under 0x4000; the cases test both ends of that
// range. 17384 is just outside, has no entry of its own and falls back to measurements: 600 / 600
// = 1 and 1200 / 600 = 2 inches.
TEST(OstrelPage, MediaSizeNamesFromTheTable) {
  struct Case {
    const char* name;
    int16_t id;
    const char* begin_page;
  } cases[] = {
      {"letter", 1, "BeginPage Orientation=ubyte(0) MediaSource=ubyte(4) MediaSize=ubyte_array(\"LETTER\")"},
      {"first custom id keeps its id", 0x4000,
       "BeginPage Orientation=ubyte(0) MediaSource=ubyte(4) MediaSize=ubyte_array(\"CUSTOM\")"},
      {"custom ids are looked up as the first", 17383,
       "BeginPage Orientation=ubyte(0) MediaSource=ubyte(4) MediaSize=ubyte_array(\"CUSTOM\")"},
      {"past the custom range", 17384,
       "BeginPage Orientation=ubyte(0) MediaSource=ubyte(4) CustomMediaSize=real32_xy(1,2) "
       "CustomMediaSizeUnits=ubyte(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job(media::MediaConfiguration());
    ASSERT_EQ(job.Start(), 0);
    job.Clear();
    ASSERT_EQ(job.Page(media::MediaPage(c.id, 600, 1200, 2, 0)), 0);
    EXPECT_EQ(PageLines(job)[0], c.begin_page);
  }
}

// Tray and media type are compared with the last ones sent, while the size name is repeated on
// every page here. On the third page the tray changes from 2 to 3 and is sent as 5. The empty type
// writes nothing and leaves "Letterhead" as the remembered type.
TEST(OstrelPage, MediaTypeAndTrayAreSentWhenTheyChange) {
  Job job(media::MediaConfiguration());
  ASSERT_EQ(job.Start(), 0);
  job.Clear();
  ASSERT_EQ(job.Page(media::MediaPage(1, 5100, 6600, 2, 0, "Letterhead")), 0);
  EXPECT_EQ(PageLines(job)[0],
            "BeginPage Orientation=ubyte(0) MediaSource=ubyte(4) MediaType=ubyte_array(\"Letterhead\") "
            "MediaSize=ubyte_array(\"LETTER\")");
  ASSERT_EQ(job.EndPage(), 0);
  job.Clear();
  ASSERT_EQ(job.Page(media::MediaPage(1, 5100, 6600, 2, 0, "Letterhead")), 0);
  EXPECT_EQ(PageLines(job)[0], "BeginPage Orientation=ubyte(0) MediaSize=ubyte_array(\"LETTER\")");
  ASSERT_EQ(job.EndPage(), 0);
  job.Clear();
  ASSERT_EQ(job.Page(media::MediaPage(1, 5100, 6600, 3, 0, "")), 0);
  EXPECT_EQ(PageLines(job)[0], "BeginPage Orientation=ubyte(0) MediaSource=ubyte(5) MediaSize=ubyte_array(\"LETTER\")");
  EXPECT_EQ(job.device->GetLastMediaType(), "Letterhead");
}

// The simplex page counts as side 1. The duplex page then gets side 3 and not 2, because it must
// start on the front of a new sheet and odd counts are fronts.
TEST(OstrelPage, DuplexFromTheSecondPageOfASimplexDocument) {
  Job job(media::MediaConfiguration());
  ASSERT_EQ(job.Start(), 0);
  ASSERT_EQ(job.Page(media::MediaPage(1, 5100, 6600, 2, 0)), 0);
  EXPECT_EQ(job.device->GetPageSideCounter(), 1);
  ASSERT_EQ(job.EndPage(), 0);
  // Clears the recorded events as well. The EndPage found in the log below was therefore raised by
  // the next page start and not by the EndPage call above.
  job.Clear();
  ASSERT_EQ(job.Page(media::MediaPage(1, 5100, 6600, 2, 0, nullptr, 2)), 0);
  EXPECT_EQ(PageLines(job)[0], "BeginPage Orientation=ubyte(0) DuplexPageMode=ubyte(1) MediaSize=ubyte_array(\"LETTER\")");
  EXPECT_EQ(job.device->GetPageSideCounter(), 3);
  // The previous page was ended on the channel before this one began.
  EXPECT_EQ(job.log.events, (std::vector<std::string>{"EndPage", "BeginPage"}));
}

TEST(OstrelPage, DuplexChangeWaitsForAFrontSide) {
  // A duplex document: each page is one side; a change of binding asked on a back side waits.
  Job job(media::MediaConfiguration());
  // The document starts with mode 1, so the first page, which asks for 1 too, has nothing to
  // announce and takes side 1.
  ASSERT_EQ(job.Start(ValueState(246, {{253, 1}})), 0);
  ASSERT_EQ(job.Page(media::MediaPage(1, 5100, 6600, 2, 0, nullptr, 1)), 0);
  EXPECT_EQ(job.device->GetPageSideCounter(), 1);
  ASSERT_EQ(job.EndPage(), 0);
  job.Clear();
  // This page is side 2, a back side, and asks for binding 2. The request is not written and the
  // mode stays 1, since changing it here would split a sheet between two bindings.
  ASSERT_EQ(job.Page(media::MediaPage(1, 5100, 6600, 2, 0, nullptr, 2)), 0);
  EXPECT_EQ(PageLines(job)[0], "BeginPage Orientation=ubyte(0) MediaSize=ubyte_array(\"LETTER\")");
  EXPECT_EQ(job.device->GetDuplexMode(), 1);
  EXPECT_EQ(job.device->GetPageSideCounter(), 2);
  ASSERT_EQ(job.EndPage(), 0);
  job.Clear();
  // The same request on the next front side is carried out: value 2 is written as DuplexPageMode 1
  // and becomes the mode in force.
  ASSERT_EQ(job.Page(media::MediaPage(1, 5100, 6600, 2, 0, nullptr, 2)), 0);
  EXPECT_EQ(PageLines(job)[0], "BeginPage Orientation=ubyte(0) DuplexPageMode=ubyte(1) MediaSize=ubyte_array(\"LETTER\")");
  EXPECT_EQ(job.device->GetDuplexMode(), 2);
}

TEST(OstrelPage, WholeJobReadsBack) {
  auto* config = media::MediaConfiguration();
  // The configuration now holds two tables with id 85. Both map tray 2 to 4; tray 28 has an entry
  // in the added one, and the text sent for it is TRAY5 as in the vendor command test.
  config->AddChild(Table(85, {{2, 4}, {28, 9}}));
  Job job(config);
  ASSERT_EQ(job.Start(ValueState(246, {{296, 0}})), 0);
  ASSERT_EQ(job.Page(media::MediaPage(1, 5100, 6600, 28, 0, nullptr, 1)), 0);
  ASSERT_EQ(job.EndPage(ValueState(256, {{257, 2}})), 0);
  // The tray changes from 28 to 2, so MediaSource 4 appears in BeginPage. Id 0x4001 is looked up
  // as 0x4000 and gives CUSTOM, and with no duplex value on the page no duplex attribute is
  // written.
  ASSERT_EQ(job.Page(media::MediaPage(0x4001, 5100, 6600, 2, 90)), 0);
  const uint8_t raw[] = {1, 2, 3};
  // Must be played between page start and page end: the three bytes are expected unchanged after
  // the page set-up and ahead of EndPage.
  ASSERT_EQ(job.Play(GCountedPtr(new GPassThroughCommand(raw, 3, classid::kOstrel, 0))), 0);
  ASSERT_EQ(job.EndPage(ValueState(256, {{257, 1}})), 0);
  ASSERT_EQ(job.End(), 0);
  const auto tokens = XLTokenize(job.log.bytes);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  EXPECT_EQ(tokens.Lines(),
            (std::vector<std::string>{
                ") QX-PCL XL;2;0;Comment Trevan 5150 PCL XL driver. Version 4.2.1.8",
                "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(3)",
                "OpenDataSource SourceType=ubyte(0) DataOrg=ubyte(1)",
                "VendorUnique VUExtension=uint32(1364729861) MediaSource=ubyte_array(\"TRAY5\")",
                "BeginPage Orientation=ubyte(0) DuplexPageMode=ubyte(0) MediaSize=ubyte_array(\"LETTER\")",
                "SetClipMode ClipMode=ubyte(0)",
                "EndPage PageCopies=uint16(2)",
                "BeginPage Orientation=ubyte(1) MediaSource=ubyte(4) MediaSize=ubyte_array(\"CUSTOM\")",
                "SetClipMode ClipMode=ubyte(0)",
                "PassThrough data32[3]=01 02 03",
                "EndPage PageCopies=uint16(1)",
                "CloseDataSource",
                "EndSession",
            }));
  // Two pages give two BeginPage events but one EndPage, because the channel's page is ended when
  // the next one begins and the last page has no successor.
  EXPECT_EQ(job.log.events, (std::vector<std::string>{"BeginPage", "EndPage", "BeginPage"}));
}
