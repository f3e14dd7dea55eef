#pragma once
// Helpers of the tests of the filters that move pages on the paper: a job over a chain of such filters
// in front of a back-end that records every command it is given, with the transform its state carries,
// on a printer whose papers have margins of 120 dots.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "filters/filterclasses.h"
#include "graphics/transform.h"
#include "printer/tests/jobtest.h"
#include "runtime/paperclasses.h"

namespace placetest {

// One command the back-end was given.
struct Seen {
  ClassId kind = 0;
  GCountedPtr state;
  std::optional<GTransformAttribute> transform;
  GShortRect box;  // a rectangle's bounding box
};

class GPlacedBackEnd : public jobtest::GRecordingBackEnd {
 public:
  GCountedPtr Process(const GCountedPtr& c) override {
    if (auto* command = c.As<GCommand>()) {
      Seen seen;
      seen.kind = command->TypeId();
      seen.state = command->GetStateRef();
      GObject* state = command->GetState();
      if (GObject* t = state != nullptr ? state->FindByClassId(GTransformAttribute::kClassId) : nullptr)
        seen.transform = *static_cast<GTransformAttribute*>(t);
      if (auto* r = dynamic_cast<GRectangleGraphic*>(command)) seen.box = r->GetBoundingBox();
      seen_.push_back(seen);
    }
    return GRecordingBackEnd::Process(c);
  }
  // The commands of one kind.
  std::vector<Seen> OfKind(ClassId kind) const {
    std::vector<Seen> found;
    for (const Seen& s : seen_)
      if (s.kind == kind) found.push_back(s);
    return found;
  }
  std::vector<ClassId> Kinds() const {
    std::vector<ClassId> kinds;
    for (const Seen& s : seen_) kinds.push_back(s.kind);
    return kinds;
  }
  std::vector<Seen> seen_;
};

// A state bag of the children, as commands carry them.
inline GState* State(int32_t key, std::initializer_list<GObject*> children) {
  auto* state = new GState(key);
  for (GObject* c : children) state->AddChild(c);
  return state;
}

// Paper with margins of 120 dots all round, at 600 dpi, as the media (259) of a state.
inline GMedia* Paper(const char* name, int16_t id, int16_t w, int16_t h, int32_t rotation, int16_t margin = 120) {
  return new GMedia(name, {w, h}, {static_cast<int16_t>(w - 2 * margin), static_cast<int16_t>(h - 2 * margin)},
                    {margin, margin}, rotation, id, 600, 600, attrid::kMedia);
}

class PlaceTest : public jobtest::JobTest {
 protected:
  void SetUp() override {
    jobtest::JobTest::SetUp();
    GClassFactory::Register(PaperClassEntries());
    GClassFactory::Register(FilterClassEntries());
  }
  void TearDown() override {
    jobtest::JobTest::TearDown();
    GClassFactory::Unregister(FilterClassEntries());
    GClassFactory::Unregister(PaperClassEntries());
  }

  static GMediaPool* Pool() {
    auto* pool = new GMediaPool(attrid::kMediaList);
    pool->AddChild(Paper("Letter", 1, 5100, 6600, 0));
    pool->AddChild(Paper("Letter", 1, 6600, 5100, 90));
    pool->AddChild(Paper("A4", 23, 4960, 7016, 0));
    pool->AddChild(Paper("A4", 23, 7016, 4960, 90));
    return pool;
  }

  // The n-up settings of the job, at its root as the model has them.
  void SetLayout(int16_t perSheet, int16_t order = 0, int16_t borders = 0) {
    if (GObject* old = settings->RemoveById(attrid::kPageLayout)) DropObject(old);
    settings->AddChild(jobtest::Group(attrid::kPageLayout, {jobtest::Value(attrid::kPagesPerSheet, perSheet),
                                                            jobtest::Value(attrid::kPageOrder, order),
                                                            jobtest::Value(attrid::kPageBorders, borders)}));
  }
  GObject* Printing() { return settings->FindById(attrid::kPrinting); }
  void SetPrinting(int32_t id, int16_t value) {
    if (auto* v = jobtest::Setting(Printing(), id)) v->SetValue(value);
    else Printing()->AddChild(jobtest::Value(id, value));
  }

  // The device over the filters and the recording back-end; the printer has a duplex unit when
  // `duplexUnit` is set.
  void MakeChain(std::initializer_list<GPeripheral*> filters, int16_t duplexUnit = 0) {
    device = std::make_unique<jobtest::GTestDevice>(u"USB001", settings.Get());
    auto* root = new GPeripheralComposite("root", nullptr, new GConfiguration(attrid::kConfiguration), 353, 0, 6, 2);
    for (GPeripheral* f : filters) root->AddChild(f);
    placed = new GPlacedBackEnd();
    backEnd = placed;
    root->AddChild(placed);
    device->chainRoot.Reset(root);
    auto* printer = new GConfiguration(attrid::kConfiguration);
    printer->AddChild(Pool());
    printer->AddChild(new MPersistentComposite(attrid::kCapabilityList));
    printer->AddChild(jobtest::Value(attrid::kHorizontalMargin, 0));
    printer->AddChild(jobtest::Value(attrid::kVerticalMargin, 0));
    printer->AddChild(jobtest::Group(attrid::kInstalledOptions, {jobtest::Value(attrid::kDuplexUnitInstalled, duplexUnit)}));
    device->printerSettings.Reset(printer);
    GCountedPtr model(new MPersistentComposite());
    auto* mappings = new GResourceMappingList(attrid::kPaperMappings);
    for (auto [media, code] : {std::pair<int16_t, int16_t>{1, 1}, {23, 9}}) mappings->AddUniqueKey(new GResourceMapping(0, code, media, 0));
    model->AddChild(mappings);
    ASSERT_EQ(device->InstallModel(*model), 1);
  }

  // A page as the device sends it: announced, the drawings (a rectangle whose left edge is the page
  // number unless given), the page end.
  int16_t PrintPage(int number, GGraphicBundle* bundle = nullptr) {
    device->AnnouncePage();
    const auto left = static_cast<int16_t>(number);
    if (const int16_t r = device->SubmitChecked(new GRectangleGraphic(GShortRect{left, 0, 100, 100}, bundle, 0)); r != 0)
      return r;
    return device->EndPage();
  }
  int16_t PrintDocument(int pages) {
    if (const int16_t r = Start(); r != 0) return r;
    for (int page = 1; page <= pages; ++page) {
      if (const int16_t r = PrintPage(page); r != 0) return r;
    }
    return device->EndDocument();
  }

  GPlacedBackEnd* placed = nullptr;
};

inline float ScaleOf(const GTransformAttribute& t) {
  float x = 0, y = 0;
  t.GetScale(x, y);
  return x;
}

}  // namespace placetest
