#pragma once
// The About box "About This Driver" and what opens it: the logo button in the corner of every page and
// the "About..." button of the Basics page. The feature gathers the lines the box lists (installed driver
// extensions, the printer's configuration status) just before it runs the box, so every opening shows
// the present state; the box moves them into its lists and shows the driver, model and resource version
// lines.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "feature.h"
#include "wrapper.h"

namespace about {
// The About box's dialog template.
constexpr uint16_t kDialog = 11520;
}  // namespace about

class GHalvardAboutFeature : public GFeature {
 public:
  explicit GHalvardAboutFeature(GUIContext* context) : GFeature(context) {}

  int16_t GetState() override { return uistate::kShown; }
  bool IsAvailable() override { return true; }

  // Gathers the lines and runs the box modally over the owner; its result is not used.
  void ShowAbout(HWND owner, uint16_t dialogId);
  // Five lines for each installed extension that has a name (name and third text; vendor key; supported
  // interface; sixth text; a separator); the list is replaced.
  static void BuildExtensionLines(std::vector<std::u16string>& lines, GUIContext& context);
  // Automatic configuration and administrator preferences when the settings ask for them, then the date
  // and the kind of the last configuration, from the printer's data ("FAILED" for a missing value); the
  // list is replaced.
  static void BuildStatusLines(std::vector<std::u16string>& lines, GUIContext& context);
  static INT_PTR AboutBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  const std::vector<std::u16string>& GetExtensionLines() const { return extensionLines_; }
  const std::vector<std::u16string>& GetStatusLines() const { return statusLines_; }

 private:
  void InitDialog(HWND window);

  std::vector<std::u16string> extensionLines_;
  std::vector<std::u16string> statusLines_;
};

// The logo button of every page (an owner-drawn button): draws the logo and opens the About box when
// clicked.
class GAboutLogoWrapper : public GWrapper {
 public:
  GAboutLogoWrapper(std::unique_ptr<GHalvardAboutFeature> feature, std::span<const GControlEntry> controls);
  ~GAboutLogoWrapper() override;

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void UpdateControls(bool) override {}
  void OnCommand() override {}
  void InitControls() override {}
};

// The "About..." push button of the Basics page: opens the About box and gives the focus back to itself.
class GAboutButtonWrapper : public GWrapper {
 public:
  GAboutButtonWrapper(std::unique_ptr<GHalvardAboutFeature> feature, std::span<const GControlEntry> controls);

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void UpdateControls(bool) override {}
  void OnCommand() override {}
  void InitControls() override;
};
