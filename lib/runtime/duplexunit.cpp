/*
 * Answers which papers can be printed on both sides, by type name, by media id and by custom size.
 * The type checks use fixed lists, while the other data comes from the printer's and the settings'
 * items; CustomSizeInches yields the inches that TakesCustomSize judges.
 */
#include "runtime/duplexunit.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "core/attrids.h"
#include "core/custsize.h"
#include "core/valattr.h"

namespace duplexunit {

namespace {

constexpr std::string_view kOneSidedTypes[] = {"Transparency", "ThickPhoto",   "PhotoPaper",  "InkjetFilm",
                                               "GlossyPhoto1", "GlossyPhoto2", "GlossyPhoto3", "GlossyPhoto4",
                                               "PhotoCoated",  "MatteLabels",  "GlossyLabels"};
constexpr std::string_view kHandOnlyTypes[] = {"ThickPlain"};

// The middle sizes of the unit's paper path, in inches: short side, long side.
constexpr double kShortLeast = 7.2, kShortMost = 13.0;
// The two ranges overlap from 10.1 to 13 inches, so a 12 by 12 sheet passes both.
constexpr double kLongLeast = 10.1, kLongMost = 19.0;

// Compares whole strings, case included: "thickplain" is not found. The array size N is deduced
// from the list passed.
template <size_t N>
bool Holds(const std::string_view (&list)[N], std::string_view value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

}  // namespace

std::span<const std::string_view> OneSidedTypes() { return kOneSidedTypes; }

bool IsOneSidedType(std::string_view type) { return Holds(kOneSidedTypes, type); }

bool IsHandOnlyType(std::string_view type) { return Holds(kHandOnlyTypes, type); }

bool ListsMedia(GObject* printer, int16_t mediaId) {
  GObject* list = printer != nullptr ? printer->FindById(attrid::kDuplexUnitMedia) : nullptr;
  // A missing list accepts every id, but an empty one accepts none. Items that are not value
  // attributes are skipped.
  if (list == nullptr) return true;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    auto* value = dynamic_cast<GValueAttribute*>(it->Current());
    if (value != nullptr && value->GetValue() == mediaId) return true;
  }
  return false;
}

bool CustomSizeInches(GObject* settings, int16_t mediaId, double& width, double& height) {
  GObject* list = settings != nullptr ? settings->FindById(attrid::kCustomSizes) : nullptr;
  std::unique_ptr<GIterator> it = list != nullptr ? list->CreateIterator() : nullptr;
  while (it && it->Next()) {
    const auto* size = dynamic_cast<const GCustomMediaSize*>(it->Current());
    uint32_t w = 0, h = 0;
    // An entry of another class, with another id or without a convertible size is passed over, and
    // the first usable match wins. The outputs stay untouched when none is found.
    if (size == nullptr || size->GetPaperCode() != mediaId || !size->GetSizeInUnit(kUnitTenThousandthInch, w, h))
      continue;
    // The size comes in ten-thousandths of an inch: 85000 becomes 8.5.
    width = w / 10000.0;
    height = h / 10000.0;
    return true;
  }
  return false;
}

bool TakesCustomSize(double width, double height) {
  // Sorting the sides makes orientation irrelevant: 11 by 8.5 is tested as 8.5 and 11 and passes,
  // while 7 by 11 fails because 7 is under 7.2. The limits themselves are accepted.
  const double shortSide = std::min(width, height), longSide = std::max(width, height);
  return shortSide >= kShortLeast && shortSide <= kShortMost && longSide >= kLongLeast && longSide <= kLongMost;
}

}  // namespace duplexunit
