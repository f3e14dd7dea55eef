// Reading a property sheet's listing.
#include "sheetlisting.h"

namespace drvhost {

// Cuts pieces out of a listing by searching for fixed marks, and gives an empty string when the
// mark is missing. PageControlLine first narrows the listing with PagePart, so the same id on
// another page cannot match. ControlLine then leaves the cutting of the line to LineWith.
std::string LineWith(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  if (at == std::string::npos) return "";
  const size_t start = text.rfind('\n', at) + 1;  // 0 on the first line
  return text.substr(start, text.find('\n', at) - start);
}

std::string ControlLine(const std::string& listing, int id) {
  // The closing parenthesis keeps id 101 from matching 1011.
  return LineWith(listing, "(id " + std::to_string(id) + ")");
}

std::string PagePart(const std::string& listing, const std::string& title) {
  const size_t at = listing.find("  \"" + title + "\" (dialog");
  if (at == std::string::npos) return "";
  // Control lines are indented by four spaces, so a quote after exactly two marks the next page.
  const size_t end = listing.find("\n  \"", at + 1);
  return listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string PageControlLine(const std::string& listing, const std::string& title, int id) {
  return ControlLine(PagePart(listing, title), id);
}

std::string ComboValue(const std::string& listing, const std::string& id) {
  const size_t at = listing.find("ComboBox (id " + id + ") value \"");
  if (at == std::string::npos) return "";
  const size_t start = listing.find('"', listing.find("value", at)) + 1;
  return listing.substr(start, listing.find('"', start) - start);
}

std::string DialogSection(const std::string& listing, const std::string& caption) {
  const size_t start = listing.find("\ndialog \"" + caption + "\"\n");
  if (start == std::string::npos) return "";
  // Starting one past the section's own newline keeps the search from finding this same dialog
  // again.
  const size_t end = listing.find("\ndialog \"", start + 1);
  return listing.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace drvhost
