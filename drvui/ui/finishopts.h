#pragma once
// The options of the Finishing page: printing on both sides ("Print on Both Sides" with "Flip Pages Up",
// or "... (Manually)" when the job will be turned by hand), "Preserve Layout", pages per sheet with its
// borders and order, and booklet printing.
//
// The stored duplex value names the binding edge of the sheet (1 and 2); the duplex feature converts it
// from and to the two check boxes by the page's orientation. A booklet choice stands for a binding side
// and a sheet size (see the choice table in finishopts.cpp).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "feature.h"
#include "wrapper.h"

// ---- booklet -------------------------------------------------------------------------------------------

namespace booklet {
constexpr int16_t kOff = 0;
constexpr int16_t kLastChoice = 14;
// The binding (1 left, 2 right) and the sheet's paper code of a choice; false for 0 and codes outside the
// table.
bool ChoiceToSetting(int16_t choice, int16_t& binding, int16_t& paper);
// The choice of a stored binding and sheet paper code; 0 for a pair that is in no row.
int16_t SettingToChoice(int16_t binding, int16_t paper);
// The number of page orders offered: string 11051 of the resource module read as a decimal number.
int16_t PageOrderCount();
}  // namespace booklet

class GBookletFeature : public GSettingFeature {
 public:
  explicit GBookletFeature(GUIContext* context);

  int16_t GetState() override;
  // Writes the binding and the sheet size of the choice; 0 and unknown codes only turn the booklet off.
  bool SetValue(int16_t choice) override;
  bool IsChanged() override;
  int16_t GetValue() override;

  // The choices offered for the current paper size, "Off" first.
  void CollectChoices(std::vector<int16_t>& choices);
  uint16_t GetChoiceLabel(int16_t choice) const { return uilabel::BookletChoiceToStringId(choice); }
};

// Controls: label, combo box.
class GBookletWrapper : public GWrapper {
 public:
  GBookletWrapper(std::unique_ptr<GBookletFeature> feature, std::span<const GControlEntry> controls);

  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;

 private:
  GBookletFeature* Booklet() const;
  void FillChoices();

  GDlgComboBox choices_;
};

// ---- duplex ------------------------------------------------------------------------------------------

namespace duplexchoice {
constexpr int16_t kOff = 0;
constexpr int16_t kBothSides = 1;
constexpr int16_t kFlipPagesUp = 2;
}  // namespace duplexchoice

class GDuplexFeature : public GSettingFeature {
 public:
  explicit GDuplexFeature(GUIContext* context);
  ~GDuplexFeature() override;

  // Hidden when the printer has neither a duplex unit nor manual duplexing.
  int16_t GetState() override;
  // The choice (duplexchoice): off also turns the booklet off; the stored binding edge follows the
  // orientation.
  bool SetValue(int16_t choice) override;
  bool IsChanged() override;
  // The choice that the stored binding edge gives in the current orientation.
  int16_t GetValue() override;

  bool IsPortrait() const;
  // Whether the job will be turned by hand: manual duplexing is allowed, and the duplex unit is missing
  // or cannot take the first page's paper type or the paper size.
  bool IsManualDuplex();
  // The marks that the margin options leave for the moment duplex is turned on or off.
  void OnDuplexTurnedOn();
  void OnDuplexTurnedOff();
  GBookletFeature& GetBooklet() { return *booklet_; }

 private:
  bool CanDuplexUnitTake(int16_t paperCode);
  std::unique_ptr<GBookletFeature> booklet_;
};

// Controls: check box "Print on Both Sides", check box "Flip Pages Up".
class GDuplexWrapper : public GWrapper {
 public:
  GDuplexWrapper(std::unique_ptr<GDuplexFeature> feature, std::span<const GControlEntry> controls);

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;

 private:
  GDuplexFeature* Duplex() const;
  bool IsChecked(size_t index) const;
};

// ---- preserve layout ---------------------------------------------------------------------------------

// The setting is stored inverted: 0 = the layout is preserved (checked), 1 = not.
class GPreserveLayoutFeature : public GSettingFeature {
 public:
  explicit GPreserveLayoutFeature(GUIContext* context);

  int16_t GetState() override;
  bool IsChanged() override;
  // Writes the setting and remembers for the duplex option whether the layout is to be preserved.
  bool SetValue(int16_t value) override;
};

// Control: the check box.
class GPreserveLayoutWrapper : public GWrapper {
 public:
  GPreserveLayoutWrapper(std::unique_ptr<GPreserveLayoutFeature> feature, std::span<const GControlEntry> controls);

  void OnAttach() override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
};

// ---- pages per sheet ---------------------------------------------------------------------------------

class GPagesPerSheetFeature : public GSettingFeature {
 public:
  explicit GPagesPerSheetFeature(GUIContext* context);

  int16_t GetState() override;
  // Pages per sheet, inside the page-layout composite.
  bool SetValue(int16_t pages) override;
  bool IsChanged() override;
  int16_t GetValue() override;

  bool GetPageBorders();
  void SetPageBorders(bool borders);
  int16_t GetPageOrder();
  void SetPageOrder(int16_t order);
  static void CollectPageCounts(std::vector<int16_t>& counts);
  // Orders 0 and 1, and 2 and 3 when more than two orders are offered.
  static void CollectPageOrders(std::vector<int16_t>& orders);
  uint16_t GetPageCountLabel(int16_t pages) const { return uilabel::PageCountToStringId(pages); }
  uint16_t GetPageOrderLabel(int16_t order) const { return uilabel::PageOrderToStringId(order); }

 private:
  int16_t GetLayoutValue(int32_t id);
  bool SetLayoutValue(int32_t id, int16_t value);
};

// Controls: page-count combo, its label, check box "Print Page Borders", label "Page Order:", order combo.
class GPagesPerSheetWrapper : public GWrapper {
 public:
  GPagesPerSheetWrapper(std::unique_ptr<GPagesPerSheetFeature> feature, std::span<const GControlEntry> controls);

  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
  virtual void FillPageOrders();
  virtual void FillPageCounts();

 private:
  GPagesPerSheetFeature* Pages() const;

  GDlgComboBox counts_;
  GDlgComboBox orders_;
};
