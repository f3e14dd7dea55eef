// The value codes that driver extensions ask for: the conversion tables, the answers for a settings
// tree, and the sources by the class of the job's current command.
#include "runtime/extvalue.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "core/attrib.h"
#include "core/state.h"
#include "core/valattr.h"
#include "graphics/jobcmd.h"
#include "runtime/drvext.h"
#include "runtime/media.h"

namespace {

GValueAttribute* ValueExtvalue(int16_t value, int32_t id) { return new GValueAttribute(value, id); }
GStringAttribute* Text(const char* text, int32_t id) { return new GStringAttribute(text, id); }

// Returning the composite lets a tree be built in one expression and nested in initializer lists.
// Nothing here deletes the children, so the composite has to take them over.
template <typename T>
T* Fill(T* composite, std::initializer_list<GAttribute*> children) {
  for (GAttribute* c : children) composite->AddChild(c);
  return composite;
}
GAttributeComposite* CompositeExtvalue(int32_t id, std::initializer_list<GAttribute*> children) {
  return Fill(new GAttributeComposite(id), children);
}

// Stands for the PCL XL back-end, which value code 10 recognises by its class.
class GPclXlStandIn : public GObject {
  DRV_PERSISTENT_CLASS(GPclXlStandIn, GObject, classid::kOstrel)
};

// One expected answer. In these tables result 0 goes with a written value, while 1, 3 and 4 leave
// the output untouched.
struct Case {
  int16_t code;
  int16_t result;
  int16_t value;  // the value written; -999 when the output must stay untouched
};

// Presets the output with -999 and compares both the return value and the output, so a call that
// reports failure but still writes is caught too. With a null tree the job is the only source.
void Check(const Case& c, GObject* tree, const GExtensionJobState* job, const char* where) {
  int16_t out = -999;
  EXPECT_EQ(GetExtensionValue(c.code, &out, tree, job), c.result) << where << " code " << c.code;
  EXPECT_EQ(out, c.value) << where << " code " << c.code;
}

TEST(ExtensionValueTest, ConversionTables) {
  // Ids 2 and 0x4000 share the code 59, so a code does not lead back to a single id.
  const std::pair<int16_t, int16_t> papers[] = {{1, 31},  {6, 32},  {8, 40},  {13, 42}, {23, 33},
                                                {55, 46}, {44, 49}, {2, 59},  {0x4000, 59}};
  for (auto [id, code] : papers) EXPECT_EQ(ExtensionPaperCode(id), code) << id;
  // Matching is case-sensitive: "Plain" gives 89 but "plain" drops to 83, the answer a null name
  // gets below.
  const std::pair<const char*, int16_t> media[] = {{"Plain", 89},      {"plain", 83},       {"Card Stock", 85},
                                                   {"Gloss", 97},      {"Glossy", 97},      {"28 lb Type2", 99},
                                                   {"28lb Type1", 98}, {"Envelope", 100},   {"", 83}};
  for (auto [name, code] : media) EXPECT_EQ(ExtensionMediaCode(name), code) << name;
  EXPECT_EQ(ExtensionMediaCode(nullptr), 83);
  const std::pair<int16_t, int16_t> trays[] = {{1, 116}, {2, 126}, {6, 115}, {13, 118}, {19, 113},
                                               {20, 119}, {21, 120}, {26, 125}, {27, 27}, {7, 7}};
  for (auto [id, code] : trays) EXPECT_EQ(ExtensionTrayCode(id), code) << id;
}

TEST(ExtensionValueTest, AnswersForASettingsTree) {
  // The values pass through the tables of the first test: 260 holds 23, so code 30 answers 33; 258
  // holds 21, so code 110 answers 120; 272 holds 55, so code 250 answers 46.
  GCountedPtr hold(CompositeExtvalue(
      1, {ValueExtvalue(23, 260), ValueExtvalue(90, 265), Text("Labels", 261), Text("Bond", 262), Text("Other", 973), ValueExtvalue(21, 258),
          ValueExtvalue(4, 248), ValueExtvalue(2, 253), ValueExtvalue(1, 279), ValueExtvalue(1, 280), CompositeExtvalue(329, {ValueExtvalue(1, 266), ValueExtvalue(2, 268)}),
          ValueExtvalue(3, 278), ValueExtvalue(5, 289), CompositeExtvalue(249, {ValueExtvalue(600, 323), ValueExtvalue(600, 324), ValueExtvalue(2, 325)}),
          CompositeExtvalue(365, {ValueExtvalue(5, 444), ValueExtvalue(1, 239), ValueExtvalue(0, 308), ValueExtvalue(64, 925), ValueExtvalue(3, 307), ValueExtvalue(1, 310)}),
          ValueExtvalue(-1, 442), ValueExtvalue(1, 270), ValueExtvalue(2, 271), ValueExtvalue(80, 269), ValueExtvalue(3, 291), ValueExtvalue(1, 292), ValueExtvalue(55, 272),
          ValueExtvalue(2, 252)}));
  GPclXlStandIn back_end;
  GExtensionJobState job;
  // Code 10 needs this pointer for its 12; the page end row of the last test sets no back-end and
  // gets 1.
  job.backEnd = &back_end;
  // Codes 60 and 67 return 4 for a tree, though a document start's media answers them in the last
  // test.
  const Case cases[] = {
      {10, 0, 12},  {30, 0, 33},   {60, 4, -999}, {67, 4, -999}, {70, 0, 72},  {80, 0, 87},  {81, 0, 84},
      {82, 0, 83},  {110, 0, 120}, {111, 1, -999}, {130, 0, 149}, {150, 0, 153}, {160, 0, 161}, {165, 0, 31},
      {170, 0, 0},  {180, 0, 183}, {190, 0, 3},   {191, 0, 197}, {200, 0, 204}, {210, 0, 211}, {220, 0, 1},
      {224, 0, 0},  {230, 0, 80},  {240, 0, 3},   {245, 0, 1},   {250, 0, 46},  {260, 0, 1},   {261, 0, 0},
      {262, 0, 64}, {263, 0, 3},   {264, 0, 1},   {265, 0, 2},   {5, 3, -999},
  };
  for (const Case& c : cases) Check(c, hold.Get(), &job, "tree");
  // Pages per sheet 3 is answered as it is; without 278 code 191 has no data.
  GCountedPtr other(CompositeExtvalue(1, {CompositeExtvalue(329, {ValueExtvalue(3, 266)}), ValueExtvalue(5, 289)}));
  Check({170, 0, 3}, other.Get(), &job, "tree");
  Check({191, 1, -999}, other.Get(), &job, "tree");
  // Code 245 answers 0 as a real value here, unlike 191, which reports missing data with 1.
  Check({245, 0, 0}, other.Get(), &job, "tree");
}

TEST(ExtensionValueTest, SourcesFollowTheCurrentCommand) {
  // These values differ from those of the commands' media, so an answer shows its source: at page
  // end code 30 gives 59 (from 0x4000) and code 70 gives 73 (from 180), where a document start
  // gives 33 and 72.
  GCountedPtr settings(CompositeExtvalue(700, {ValueExtvalue(0x4000, 260), ValueExtvalue(180, 265), ValueExtvalue(2, 247), ValueExtvalue(2, 258),
                                       CompositeExtvalue(365, {ValueExtvalue(1, 239)}), ValueExtvalue(7, 442)}));
  auto state_with_media = [] {
    auto* state = new GState(0);
    // Codes 60 to 67 come from these sizes. Height 200 less the origin's 20 and the printable 150
    // leaves 30 for code 65; width 100 less 10 and 80 leaves a margin of 10.
    state->AddChild(new GMedia("A4", GShortSize{100, 200}, GShortSize{80, 150}, GShortPoint{10, 20}, 90, 23, 600, 600,
                               259, 0, nullptr, "Glossy"));
    state->AddChild(ValueExtvalue(5, 248));
    state->AddChild(CompositeExtvalue(329, {ValueExtvalue(3, 266)}));
    return state;
  };
  GCountedPtr start(new GDocumentStart(u"doc", "", u"LPT1:", nullptr, state_with_media(), 0));
  GCountedPtr page_start(new GPageStart(state_with_media(), 0));
  GCountedPtr page_end(new GPageEnd());
  GCountedPtr abort(new GJobAbort());
  GExtensionJobState job;
  job.jobSettings = settings.Get();

  const struct {
    GCountedPtr* command;
    const char* where;
    // Each row fills all twelve places; a shorter one would be padded with zeroed cases, which the
    // loop would check as code 0.
    Case cases[12];
  } table[] = {
      {&start,
       "document start",
       {{30, 0, 33}, {60, 0, 100}, {61, 0, 200}, {62, 0, 80}, {63, 0, 150}, {64, 0, 20}, {65, 0, 30}, {66, 0, 10},
        {67, 0, 10}, {70, 0, 72}, {130, 0, 135}, {170, 0, 3}}},
      {&page_start,
       "page start",
       {{30, 0, 33}, {80, 0, 97}, {110, 1, -999}, {130, 1, -999}, {245, 0, 1}, {170, 1, -999}, {210, 0, 211},
        {260, 0, 1}, {70, 0, 72}, {65, 0, 30}, {111, 1, -999}, {190, 1, -999}}},
      {&page_end,
       "page end",
       {{30, 0, 59}, {70, 0, 73}, {60, 1, -999}, {110, 0, 126}, {245, 0, 1}, {80, 1, -999}, {130, 1, -999},
        {210, 0, 211}, {150, 1, -999}, {250, 1, -999}, {5, 3, -999}, {10, 1, -999}}},
      {&abort,
       "another command",
       {{30, 1, -999}, {70, 1, -999}, {60, 1, -999}, {110, 1, -999}, {245, 0, 0}, {130, 1, -999}, {260, 0, 1},
        {170, 1, -999}, {80, 1, -999}, {150, 1, -999}, {240, 1, -999}, {5, 3, -999}}},
  };
  for (const auto& t : table) {
    // Between rows the command changes and the job settings stay. The abort row still gets no
    // paper for code 30, so the settings are not a fallback for every command.
    job.command = t.command->As<GCommand>();
    for (const Case& c : t.cases) Check(c, nullptr, &job, t.where);
  }
  int16_t out = -999;
  EXPECT_EQ(GetExtensionValue(30, &out, nullptr, nullptr), 1);
  // A null output is refused with 1, although these settings hold a paper under 260.
  EXPECT_EQ(GetExtensionValue(30, nullptr, settings.Get(), &job), 1);
}

}  // namespace
