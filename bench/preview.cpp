// One full repaint of the page preview of a 4-up Letter page with a diagonal watermark and both covers,
// onto a 160 x 240 pixel owner-drawn item, on the generated printer model.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/attrids.h"
#include "core/valattr.h"
#include "fakectl.h"
#include "ui/preview.h"
#include "uitestctx.h"
#include "winplat/gdicontrol.h"
#include "winplat/window.h"

namespace {

// The property-sheet fixture of the tests, set up once for the benchmark.
class PreviewBench : public drvtest::UIContextTest {
 public:
  // The test framework leaves TestBody pure virtual; the empty body lets the fixture be
  // constructed outside a test run.
  void TestBody() override {}
  // No test runner drives this object, so the benchmark calls the set-up and the tear-down itself,
  // once each around its whole run.
  void Start() { SetUp(); }
  void Stop() { TearDown(); }

  // Adds the attribute only when the settings lack the id, so a repeated call does not add a
  // second one; Set then runs in either case.
  void Put(int32_t id, int16_t value) {
    if (!context->GetSettingsView().Contains(id)) Settings()->AddChild(new GValueAttribute(value, id));
    Set(id, value);
  }
  // Builds two things: an entry with text, font and look in the settings' existing list, and a
  // separate current choice beside it. Both carry the entry name "Draft", so a change of one
  // string needs the same change in the other.
  void AddWatermark() {
    auto* list = dynamic_cast<GAttributeComposite*>(context->GetSettingsView().FindComposite(attrid::kWatermarkList));
    auto* record = new GAttributeComposite(attrid::kWatermarkRecord);
    record->AddChild(new GStringAttribute("Draft", attrid::kWatermarkEntryName));
    record->AddChild(new GStringAttribute("DRAFT", attrid::kWatermarkText));
    record->AddChild(new GStringAttribute("Arial", attrid::kWatermarkFont));
    record->AddChild(new GValueAttribute(1, attrid::kWatermarkStyle));
    record->AddChild(new GValueAttribute(220, attrid::kWatermarkSize));
    record->AddChild(new GValueAttribute(1, attrid::kWatermarkAngleKind));
    record->AddChild(new GValueAttribute(255, attrid::kWatermarkRed));
    record->AddChild(new GValueAttribute(128, attrid::kWatermarkShade));
    list->AddChild(record);
    auto* current = new GAttributeComposite(attrid::kWatermark);
    current->AddChild(new GValueAttribute(0, attrid::kWatermarkSource));
    current->AddChild(new GValueAttribute(0, attrid::kWatermarkPages));
    current->AddChild(new GStringAttribute("Draft", attrid::kWatermarkChosenName));
    current->AddChild(new GValueAttribute(0, attrid::kWatermarkNumber));
    Settings()->AddChild(current);
  }
  GUIContext* Context() { return context.get(); }
};

void BM_PreviewRepaint(benchmark::State& state) {
  PreviewBench fixture;
  fixture.Start();
  drvtest::FakeDialog fake;
  constexpr LONG kWidth = 160, kHeight = 240;
  // For a child window the menu parameter carries the control's id, hence the cast of kControlId.
  HWND control = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kHeight, fake.Window(),
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(preview::kControlId)), nullptr, nullptr);
  winplat::gdi::control::SetWindowRaster(fake.Window(), kWidth, kHeight);
  // The settings are all in place before the wrapper is built and attached; the loop changes none
  // of them.
  fixture.Put(attrid::kPagesPerSheet, 4);
  fixture.Put(attrid::kPageBorders, 1);
  fixture.Put(attrid::kDifferentFirstPage, 1);
  fixture.Put(attrid::kFrontCoverChoice, 1);
  fixture.Put(attrid::kBackCoverChoice, 1);
  fixture.AddWatermark();
  const GControlEntry controls[] = {{preview::kControlId, preview::kHelpId}};
  // The wrapper goes before the fixture's context, whose shared state its feature leaves.
  auto wrapper = std::make_unique<GPagePreviewWrapper>(std::make_unique<GPagePreviewFeature>(fixture.Context()), controls);
  wrapper->Attach(fake.Window());
  wrapper->OnAttach();
  HDC dc = winplat::gdi::control::GetPartDC(fake.Window(), RECT{0, 0, kWidth, kHeight});
  DRAWITEMSTRUCT item{};
  item.CtlID = preview::kControlId;
  // ODA_DRAWENTIRE asks for the whole item rather than a focus or selection change, and rcItem
  // spans the full 160 x 240 window.
  item.itemAction = ODA_DRAWENTIRE;
  item.hwndItem = control;
  item.hDC = dc;
  item.rcItem = RECT{0, 0, kWidth, kHeight};
  // The message goes straight to the wrapper in the form Windows gives an owner: the control's id
  // in wParam and the address of the item structure in lParam. The same structure and DC serve
  // every pass.
  for (auto _ : state) wrapper->OnMessage(WM_DRAWITEM, preview::kControlId, reinterpret_cast<LPARAM>(&item));
  ReleaseDC(fake.Window(), dc);
  // Reset by hand because the end of the scope would destroy the wrapper only after Stop had torn
  // the fixture down.
  wrapper.reset();
  fixture.Stop();
}
BENCHMARK(BM_PreviewRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
