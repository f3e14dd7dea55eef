#pragma once
// Reading a property sheet's listing as `drvhost properties` prints it: a page's part of it, the line of a
// control, a combo box's value.
#include <string>

namespace drvhost {

// Controls of the document sheet's Paper page, by their dialog ids.
inline constexpr int kQuickSetsCombo = 1011;
inline constexpr int kTypeCombo = 2018;
inline constexpr int kSourceCombo = 2020;
inline constexpr int kTypeTip = 2063;

// The whole line of `text` that holds `part` (its first); empty when none does.
std::string LineWith(const std::string& text, const std::string& part);

// The listing's line of the control with that id (on the first page that has it); empty without one.
std::string ControlLine(const std::string& listing, int id);

// The part of the listing that lists the page of that title: from its "(dialog" line to the next page's;
// empty when the page is not listed.
std::string PagePart(const std::string& listing, const std::string& title);

// The line of the control with that id on the page of that title; empty without one.
std::string PageControlLine(const std::string& listing, const std::string& title, int id);

// The value of the combo box of that id ("" when it is not listed).
std::string ComboValue(const std::string& listing, const std::string& id);

// A modal dialog's section of a listing: from its "dialog" line to the next one.
std::string DialogSection(const std::string& listing, const std::string& caption);

}  // namespace drvhost
