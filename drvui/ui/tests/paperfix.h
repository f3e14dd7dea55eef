/*
 * Gives the paper option tests a known starting state: a settings tree filled with fixed values, a
 * dialog to put controls in, and fixed locale entries in the registry. SetUp builds all of it
 * before a test creates a feature or wrapper, and a test then changes single settings. The helpers
 * here put a control into a state but do not tell the wrapper, so a test calls OnMessage itself
 * afterwards and reads the result back from the settings or the controls. Two further helpers
 * rewrite entries of the printer's media list and belong before the code that reads that list.
 */
#pragma once
// Fixture of the Paper page's option tests: the small settings tree of the sheet with the settings the
// page edits (paper size, fit to page, booklet, units, resolution, paper types and sources per page
// group, covers, quality), a dialog of platform controls, the user's locale, and message-box answers.
#include <memory>
#include <string>

#include "core/enumattr.h"
#include "fakectl.h"
#include "runtime/media.h"
#include "uitestctx.h"
#include "winplat/control.h"
#include "winplat/registry.h"
#include "winplat/user.h"
#include "winplat/window.h"

namespace drvtest {

class PaperTest : public UIContextTest {
 protected:
  void SetUp() override {
    // The base goes first, because Settings() is used on the next line.
    UIContextTest::SetUp();
    GAttributeComposite* root = Settings();
    // All page groups start alike: each source is 19, the code for any tray, and each cover choice
    // is 0. A difference that a test finds later therefore comes from its own steps.
    for (auto [id, value] : std::initializer_list<std::pair<int32_t, int16_t>>{
             {attrid::kPaper, 1},
             {attrid::kFitTargetPaper, 1},
             {attrid::kFitToSize, 0},
             {attrid::kScale, 100},
             {attrid::kBooklet, 0},
             {attrid::kBookletPaper, 1},
             {attrid::kPaperUnits, 1},
             {attrid::kTrueTypeAsBitmaps, 0},
             {attrid::kDifferentFirstPage, 0},
             {attrid::kPrintQuality, 0},
             {attrid::kPhotoPrintingMode, 0},
             {attrid::kPaperSource, 19},
             {attrid::kOtherPaperSource, 19},
             {attrid::kLastPageTray, 19},
             {attrid::kBackCoverSource, 19},
             {attrid::kFrontCoverSource, 19},
             {attrid::kLastChosenSource, 19},
             {attrid::kBackCoverChoice, 0},
             {attrid::kFrontCoverChoice, 0},
             {attrid::kFrontCover, 0},
             {attrid::kBackCover, 0},
         }) {
      root->AddChild(new GValueAttribute(value, id));
    }
    // Paper types are stored as string keys, not numbers, so they are read with Text() and not
    // Value().
    for (int32_t id : {attrid::kMediaType, attrid::kOtherMediaType, attrid::kBackCoverMediaType,
                       attrid::kFrontCoverMediaType, attrid::kLastPageMediaType}) {
      root->AddChild(new GStringAttribute("Plain", id));
    }
    // X and Y lie inside a composite of their own, which Resolution() has to enter before it can
    // read them.
    auto* resolution = new GAttributeComposite(attrid::kResolution);
    resolution->AddChild(new GValueAttribute(600, attrid::kResolutionX));
    resolution->AddChild(new GValueAttribute(600, attrid::kResolutionY));
    root->AddChild(resolution);
    // Both containers start empty, but they must exist: a test finds kJobResources by its id and
    // adds custom paper types to it.
    root->AddChild(new GEnumAttribute(attrid::kCustomSizes));
    root->AddChild(new GAttributeComposite(attrid::kJobResources));
    // An iMeasure of "1" means U.S. units and "0" metric, so tests start with inches and a decimal
    // point.
    SetLocale(u"1", u".");
  }

  static void SetLocale(const std::u16string& measure, const std::u16string& decimal) {
    winplat::control::SetRegistryString(HKEY_CURRENT_USER, u"Control Panel\\International", u"iMeasure", measure);
    winplat::control::SetRegistryString(HKEY_CURRENT_USER, u"Control Panel\\International", u"sDecimal", decimal);
  }

  std::string Text(int32_t id) {
    std::string text;
    context->GetSettingsView().GetString(id, text);
    return text;
  }
  static std::u16string Load(uint32_t id) {
    std::u16string text;
    uihelp::LoadResourceString(id, text);
    return text;
  }
  int16_t Resolution(int32_t id) {
    GSettingsView view = context->GetSettingsView();
    int16_t value = 0;
    // Gives 0 when the composite cannot be entered, so a comparison with a real resolution fails.
    if (view.EnterComposite(attrid::kResolution)) view.GetValue(id, value);
    return value;
  }

  // Makes the printer's largest custom size that of another media of the pool (every rotation and
  // resolution), so that a standard size lies beyond it.
  void SetLargestSize(int16_t like) {
    auto* pool = dynamic_cast<GAttributeComposite*>(env->GetPrinterSettings()->FindById(attrid::kMediaList));
    ASSERT_NE(pool, nullptr);
    for (uint32_t i = 0; i < pool->GetCount(); ++i) {
      auto* largest = dynamic_cast<GMedia*>(pool->ChildAt(i));
      // The list holds the largest size once for each rotation and resolution, so the loop goes on
      // after a replacement.
      if (largest == nullptr || largest->GetId() != mediaid::kCustomMaximum) continue;
      for (uint32_t k = 0; k < pool->GetCount(); ++k) {
        auto* other = dynamic_cast<GMedia*>(pool->ChildAt(k));
        if (other == nullptr || other->GetId() != like || other->GetRotation() != largest->GetRotation() ||
            other->GetXResolution() != largest->GetXResolution()) {
          continue;
        }
        // The copy takes over the id of the largest custom size, so lookups by that id now find
        // the other media's dimensions. Without a match the entry stays as it was.
        GMedia copy(*other);
        copy.SetId(mediaid::kCustomMaximum);
        pool->Replace(largest, &copy);
        break;
      }
    }
  }

  // Makes the printer's largest custom size width x height inches (rotated sizes lie across).
  void SetLargestInches(double width, double height) {
    auto* pool = dynamic_cast<GAttributeComposite*>(env->GetPrinterSettings()->FindById(attrid::kMediaList));
    ASSERT_NE(pool, nullptr);
    for (uint32_t i = 0; i < pool->GetCount(); ++i) {
      auto* largest = dynamic_cast<GMedia*>(pool->ChildAt(i));
      if (largest == nullptr || largest->GetId() != mediaid::kCustomMaximum) continue;
      const bool across = largest->GetRotation() == 90 || largest->GetRotation() == 270;
      // The fraction of a dot is cut off. At 600 dpi, 13 x 19 inches becomes 7800 x 11400 dots
      // upright and 11400 x 7800 at 90 or 270 degrees. The result must fit 16 bits, which at 1200
      // dpi ends a little above 27 inches.
      const auto dots = [&](double inches) { return static_cast<int16_t>(inches * largest->GetXResolution()); };
      const GShortSize size{dots(across ? height : width), dots(across ? width : height)};
      // GetId() on a media gives the media id, so the attribute's own id has to be asked for
      // through GAttribute.
      GMedia copy("Custom (largest)", size, size, GShortPoint{0, 0}, largest->GetRotation(), mediaid::kCustomMaximum,
                  largest->GetXResolution(), largest->GetYResolution(), largest->GAttribute::GetId());
      copy.SetId(mediaid::kCustomMaximum);
      pool->Replace(largest, &copy);
    }
  }
  // A control with styles of its own (an editable combo box, say).
  void AddStyled(int id, const char16_t* className, DWORD style) {
    // Each further control sits 30 pixels lower: the third starts at 10 + 30 * 2 = 70.
    const int y = 10 + 30 * static_cast<int>(styled_++);
    CreateWindowExW(0, className, u"", WS_CHILD | WS_VISIBLE | style, 220, y, 200, 100,
                    dialog.Window(), reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }

  // These are the plain styles, not the automatic ones, so a click does not change the mark by
  // itself. A test sets it with Click().
  void AddCheck(int id) { AddStyled(id, u"Button", BS_CHECKBOX); }
  void AddRadio(int id) { AddStyled(id, u"Button", BS_RADIOBUTTON); }

  // Sends a control's notification to the wrapper as the dialog would.
  static WPARAM Command(int id, WORD code) { return MAKEWPARAM(static_cast<WORD>(id), code); }
  winplat::control::WindowView View(int id) {
    winplat::control::WindowView view;
    winplat::control::ViewWindow(dialog.At(id).window, view);
    return view;
  }
  void Click(int id, bool checked) {
    // Sets this one mark and sends no BN_CLICKED. Other radio buttons keep their marks, so the
    // caller clears them and then passes the notification to the wrapper.
    CheckDlgButton(dialog.Window(), id, checked ? BST_CHECKED : BST_UNCHECKED);
  }

  // Wrappers held by derived fixtures are destroyed before this member, so the dialog outlives
  // them.
  FakeDialog dialog;
  size_t styled_ = 0;
};

}  // namespace drvtest
