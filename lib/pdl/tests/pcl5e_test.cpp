// The PCL 5e back-end's job and page framing, QX-GL/2 entry, pass-through, persistence and output
// failures, read back with the PCL 5 tokenizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vstream.h"
#include "core/bytes.h"
#include "core/objstream.h"
#include "graphics/passthru.h"
#include "pcl5test.h"
#include "pclxl/tests/xlclasses.h"
#include "pdl/postscript.h"

namespace {

using pcl5test::Configuration;
using pcl5test::Job;
using pcl5test::MediaPage;
using pcl5test::ValueState;
using Lines = std::vector<std::string>;

TEST(Pcl5eJob, WritesAGoldenTwoPageJob) {
  Job job;
  ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState, {{253, 0}})), 0);
  ASSERT_EQ(job.Page(MediaPage(1, 6, 0)), 0);
  ASSERT_EQ(job.EndPage(), 0);
  ASSERT_EQ(job.Page(MediaPage(1, 6, 90)), 0);
  ASSERT_EQ(job.EndPage(ValueState(256, {{attrid::kDriverCopies, 2}})), 0);
  ASSERT_EQ(job.End(), 0);
  // Standard paper without the custom-size capabilities: the size, then the registration "&l0u0Z"; the
  // picture frame is the printable area (4800 x 6400 dots) in decipoints, anchored at the printable
  // origin (150, 100): the logical page's left edge a quarter inch in, the top margin at the top.
  const Lines page = {"&lO 0", "&lH 1", "&aP 0", "&lA 2", "&lU 0", "&lZ 0", "&lE 0", "*pX 1", "*pY 14", "*pR",
                      "*cX 5760", "*cY 7680", "*pX 0", "*pY 100", "*cT 0"};
  Lines expected = {"ESC E", "*lR 1", "&uD 600", "*tR 600"};
  expected.insert(expected.end(), page.begin(), page.end());
  expected.insert(expected.end(), {"&lX 1", "FF"});
  // The second page: landscape, the tray and the size already written; the logical page starts a fifth
  // of an inch in.
  expected.insert(expected.end(), {"&lO 1", "&aP 0", "&lU 0", "&lZ 0", "&lE 0", "*pX 1", "*pY 14", "*pR",
                                   "*cX 5760", "*cY 7680", "*pX 30", "*pY 100", "*cT 0", "&lX 2", "FF"});
  EXPECT_EQ(job.Tokens().Lines(), expected);
  // One stream page per page: the next page start ends a page, the channel's close the last one.
  Lines events = {"BeginPage", "EndPage", "BeginPage"};
  EXPECT_EQ(job.log.events, events);
  job.carried->Close();
  EXPECT_EQ(job.log.page_ends.size(), 2u);
}

TEST(Pcl5eJob, WritesDuplexOnlyOnAFrontSide) {
  Job job(Configuration({}));
  ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState, {{253, 2}})), 0);
  job.Clear();
  const struct {
    int16_t duplex;
    std::vector<int32_t> written;  // values of "&lS"
  } pages[] = {
      {2, {}},   // as the document said: nothing
      {1, {}},   // a back side: deferred
      {1, {2}},  // the next front side
      {0, {0}},  // simplex at once
  };
  for (const auto& p : pages) {
    ASSERT_EQ(job.Page(MediaPage(1, 6, 0, nullptr, p.duplex)), 0);
    ASSERT_EQ(job.EndPage(), 0);
    const auto tokens = job.Tokens();
    std::vector<int32_t> written;
    for (size_t i : tokens.FindAll("&lS")) written.push_back(tokens.tokens[i].Integer());
    EXPECT_EQ(written, p.written) << "duplex " << p.duplex;
    job.Clear();
  }
}

TEST(Pcl5eJob, WritesTheMediaTypeOnlyWhenItChangesAndANameAsItStands) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  job.Clear();
  const struct {
    const char* type;
    Lines written;  // the media-type commands
  } pages[] = {
      {"PhotoPaper", {"&lM 3"}},
      {"PhotoPaper", {}},
      {"My %f #41 paper", {"&nW 16 [16 bytes]"}},
  };
  for (const auto& p : pages) {
    ASSERT_EQ(job.Page(MediaPage(1, 6, 0, p.type)), 0);
    ASSERT_EQ(job.EndPage(), 0);
    const auto tokens = job.Tokens();
    Lines written;
    for (const auto& t : tokens.tokens) {
      if (t.name == "&lM" || t.name == "&nW") written.push_back(t.Text());
      if (t.name == "&nW") {
        EXPECT_EQ(std::string(t.data.begin(), t.data.end()), std::string("d") + p.type);
      }
    }
    EXPECT_EQ(written, p.written) << p.type;
    job.Clear();
  }
}

TEST(Pcl5eJob, LooksUpCustomMediaIdsAsTheCustomEntry) {
  const struct {
    int16_t id;
    int32_t size;
  } cases[] = {{1, 2}, {23, 26}, {0x4000, 77}, {0x4001, 77}, {17383, 77}, {17384, 101}, {99, 101}};
  for (const auto& c : cases) {
    Job job(Configuration({9}));
    ASSERT_EQ(job.Start(), 0);
    ASSERT_EQ(job.Page(MediaPage(c.id)), 0);
    const auto tokens = job.Tokens();
    const auto sizes = tokens.FindAll("&lA");
    ASSERT_EQ(sizes.size(), 1u) << c.id;
    EXPECT_EQ(tokens.tokens[sizes[0]].Integer(), c.size) << c.id;
  }
}

// The paper-size branches: which commands a page start writes for standard and custom paper under the
// custom-size capabilities. A custom size of the custom paper commands is registered as a standard paper
// is, with no logical page of its own.
TEST(Pcl5eJob, ChoosesThePaperSizeCommandsByCapability) {
  const struct {
    std::initializer_list<uint32_t> caps;
    int16_t media;
    Lines names;  // the size and registration commands, in order
  } cases[] = {
      {{}, 1, {"&lA", "&lU", "&lZ"}},
      {{}, 99, {"&lA", "&fF", "&fG", "&lU", "&lZ"}},
      {{9}, 1, {"&lA"}},
      {{9}, 99, {"&lA"}},
      {{10}, 1, {"&lA", "&lU", "&lZ"}},
      {{10}, 99, {"&fI", "&fJ", "&lA", "&lU", "&lZ"}},
      {{9, 10}, 99, {"&lA"}},
  };
  const std::vector<std::string> wanted = {"&lA", "&lU", "&lZ", "&fF", "&fG", "&fI", "&fJ", "&aW"};
  for (const auto& c : cases) {
    Job job(Configuration(c.caps));
    ASSERT_EQ(job.Start(), 0);
    // A 3-inch-wide custom paper with its left margin neither a quarter inch nor equal to the right one.
    ASSERT_EQ(job.Page(MediaPage(c.media, 6, 0, nullptr, -99, c.media == 99 ? 1800 : 5100,
                                 c.media == 99 ? 3000 : 6600, c.media == 99 ? 200 : 150)),
              0);
    const auto tokens = job.Tokens();
    Lines names;
    for (size_t i = tokens.Find("&aP").value_or(0); i < tokens.tokens.size(); ++i) {
      const std::string& n = tokens.tokens[i].name;
      if (n == "&lE") break;
      if (std::find(wanted.begin(), wanted.end(), n) != wanted.end()) names.push_back(n);
    }
    EXPECT_EQ(names, c.names) << "media " << c.media << " capabilities " << c.caps.size();
  }
}

// The registration offsets of custom paper against the reference media of the paper pool, on the front
// and the back of a duplex sheet. A 3 x 5 inch paper against a 4 x 6 inch reference, in decipoints: W =
// 2160 + 120 (a sixth of an inch), R = 2880, H = 3600, L = 4320.
TEST(Pcl5eJob, RegistersCustomPaperAgainstTheReferenceMediaBySide) {
  const struct {
    const char* what;
    std::initializer_list<uint32_t> caps;
    int16_t manual_duplex;
    int page;  // 0 the front, 1 the back
    int32_t c, d;
  } cases[] = {
      {"front", {}, 0, 0, 300, 0},
      {"front, uncentred", {4}, 0, 0, 0, 0},
      {"front, manual duplex", {}, 1, 0, 300, 0},
      {"back", {}, 0, 1, -300, 720},
      {"back, uncentred", {4}, 0, 1, -600, 720},
      {"back, manual duplex", {}, 1, 1, 300, 0},
  };
  for (const auto& c : cases) {
    auto* printer = xltest::ValueConfiguration({{attrid::kManualDuplexPass, c.manual_duplex}});
    auto* pool = new MPersistentComposite(attrid::kMediaList);
    pool->AddChild(new GMedia("reference", GShortSize{2400, 3600}, GShortSize{2100, 3400}, GShortPoint{150, 100}, 0,
                              17384, 600, 600, 259, 0, nullptr, nullptr));
    printer->AddChild(pool);
    xltest::Originator originator(printer);
    Job job(Configuration(c.caps));
    ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState, {{253, 1}}), &originator), 0) << c.what;
    for (int side = 0; side <= c.page; ++side) {
      job.Clear();
      ASSERT_EQ(job.Page(MediaPage(99, 6, 0, nullptr, 1, 1800, 3000)), 0) << c.what;
      ASSERT_EQ(job.EndPage(), 0) << c.what;
    }
    const auto tokens = job.Tokens();
    const auto left = tokens.FindAll("&lU");
    const auto top = tokens.FindAll("&lZ");
    ASSERT_EQ(left.size(), 1u) << c.what;
    ASSERT_EQ(top.size(), 1u) << c.what;
    EXPECT_EQ(tokens.tokens[left[0]].Integer(), c.c) << c.what;
    EXPECT_EQ(tokens.tokens[top[0]].Integer(), c.d) << c.what;
  }
}

TEST(Pcl5eJob, EntersQxGl2OncePerPclIntervalAndSetsItUpOncePerPage) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  ASSERT_EQ(job.Page(), 0);
  job.Clear();
  job.device->EnterGL2(0);
  job.device->EnterGL2(0);
  job.device->LeaveGL2(0);
  job.device->EnterGL2(0);
  job.device->LeaveGL2(0);
  const Lines expected = {"%B",        "GL WU",   "GL AC1,4", "GL SP1",
                          "GL PP1",    "GL PW0",  "GL TD1",   "GL IW",
                          "GL SC150,1.6934,100,-1.6934,2", "GL RO0", "GL IR0,100,0,100", "%A 0",
                          "%B",        "%A 0"};
  Lines lines = job.Lines();
  // The set-up's order: the scaling first unless a page transform wrote its own. Without one the user
  // units are device dots: the frame's corner is the device point (150, 100) where it lies.
  EXPECT_EQ(lines.size(), expected.size());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "%B"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GL SC150,1.6934,100,-1.6934,2"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GL AC1,4"), 1);
  // A new page forgets the set-up.
  ASSERT_EQ(job.EndPage(), 0);
  ASSERT_EQ(job.Page(), 0);
  job.Clear();
  job.device->EnterGL2(0);
  lines = job.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GL SC150,1.6934,100,-1.6934,2"), 1);
}

TEST(Pcl5eJob, WritesTheRawStringsAtDocumentStartAndEnd) {
  GConfiguration* config = Configuration({});
  auto* strings = new GAttributeComposite(attrid::kRawStrings);
  strings->AddChild(new GStringAttribute("\x1b&k2G", 0));
  strings->AddChild(new GStringAttribute("@", 0));
  config->AddChild(strings);
  Job job(config);
  ASSERT_EQ(job.Start(), 0);
  const std::string started(job.Out().begin(), job.Out().end());
  EXPECT_EQ(started.substr(started.size() - 6), "\x1b&k2G@");
  job.Clear();
  ASSERT_EQ(job.End(), 0);
  EXPECT_EQ(std::string(job.Out().begin(), job.Out().end()), "\x1b&k2G@");
}

TEST(Pcl5eJob, PassesThroughOnlyItsOwnData) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  job.Clear();
  static const uint8_t kData[] = {27, 'E'};
  GCountedPtr other(new GPassThroughCommand(kData, 2, classid::kOstrel, 0));
  GCountedPtr own(new GPassThroughCommand(kData, 2, classid::kPcl5e, 0));
  EXPECT_EQ(job.Play(other), 0);
  EXPECT_TRUE(job.Out().empty());
  EXPECT_EQ(job.Play(own), 0);
  EXPECT_EQ(job.Out(), std::vector<uint8_t>({27, 'E'}));
  EXPECT_EQ(job.device->AcceptPassThrough("\x1b" "E"), 1);
  EXPECT_EQ(job.device->AcceptPassThrough("plain"), 0);
}

TEST(Pcl5eJob, RestoresItsVersionAndKeepsTheDefaultsForAnother) {
  xltest::GLayerClasses registration({Pcl5eClassEntries(), PostScriptClassEntries()});
  GPcl5e stored("PCL", nullptr, Configuration({1}), 0);
  stored.SetColorMode(GPcl5eColorMode::kColor);
  const std::vector<uint8_t> bytes = StoreToBytes(&stored, kBinaryKind);
  std::string why;
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind, &why);
  ASSERT_TRUE(back) << why;
  ASSERT_EQ(back->TypeId(), classid::kPcl5e);
  EXPECT_EQ(back.As<GPcl5e>()->GetColorMode(), GPcl5eColorMode::kColor);

  // The stored form with the class version 2: the fields stay at their defaults.
  std::vector<uint8_t> form;
  GVectorSink sink(form);
  stored.Store(*MakeFileFormOutStream(sink));
  const size_t tail = 4 + 2 + 2 + 4 + 2 + 2 + 4 + 4;
  ASSERT_GT(form.size(), tail);
  const size_t version_at = form.size() - tail;
  const size_t low = form[version_at] == 1 ? version_at : version_at + 3;
  ASSERT_EQ(form[low], 1);
  for (const uint8_t version : {uint8_t{1}, uint8_t{2}}) {
    form[low] = version;
    GPcl5e fresh;
    GMemorySource source(form);
    fresh.Restore(*MakeFileFormInStream(source));
    EXPECT_EQ(fresh.GetColorMode(), version == 1 ? GPcl5eColorMode::kColor : GPcl5eColorMode::kMonochrome);
  }
}

TEST(Pcl5eJob, ReturnsAnOutputFailureOnceAndDropsEveryLaterByte) {
  Job job;
  job.log.fail_from_write = 0;
  job.log.fail_code = 55;
  EXPECT_EQ(job.Start(), 55);
  EXPECT_FALSE(job.device->IsOutputEnabled());
  EXPECT_EQ(job.Page(), 0);
  EXPECT_EQ(job.EndPage(), 0);
  job.log.fail_from_write = -1;
  EXPECT_EQ(job.End(), 0);
  EXPECT_TRUE(job.log.bytes.empty());
}

}  // namespace
