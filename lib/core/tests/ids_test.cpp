// The id tables: every setting, attribute and class id is listed once, under one name.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/attrids.h"
#include "core/classids.h"

namespace {

// The first entry of the list holding the same id or name as an earlier one, as "name id", or "".
template <typename Entries>
std::string FirstRepeat(const Entries& entries) {
  std::map<int32_t, std::string> ids;
  std::map<std::string, int32_t> names;
  for (const auto& e : entries) {
    if (!ids.emplace(e.id, e.name).second) {
      return std::string(e.name) + " repeats id " + std::to_string(e.id) + " of " + ids[e.id];
    }
    if (!names.emplace(e.name, e.id).second) return std::string(e.name) + " is named twice";
  }
  return "";
}

// The list is the one the constants are made from.
static_assert(attrid::kAll[0].id == attrid::kAddOnList);
static_assert(classid::kAll[0].id == classid::kLocaleInfo);

TEST(IdTables, EverySettingIdIsListedOnceUnderOneName) {
  EXPECT_EQ(FirstRepeat(attrid::kAll), "");
  for (const auto& e : attrid::kAll) {
    EXPECT_GT(e.id, 0) << e.name;
    EXPECT_NE(std::string(e.meaning), "") << e.name;
  }
}

TEST(IdTables, EveryClassIdIsListedOnceUnderOneName) {
  EXPECT_EQ(FirstRepeat(classid::kAll), "");
  for (const auto& e : classid::kAll) EXPECT_NE(std::string(e.what), "") << e.name;
}

TEST(IdTables, RepeatedIdOrNameIsFound) {
  const attrid::Entry twiceById[] = {{"kA", 1, "a"}, {"kB", 2, "b"}, {"kC", 1, "c"}};
  const attrid::Entry twiceByName[] = {{"kA", 1, "a"}, {"kA", 2, "b"}};
  EXPECT_EQ(FirstRepeat(twiceById), "kC repeats id 1 of kA");
  EXPECT_EQ(FirstRepeat(twiceByName), "kA is named twice");
}

// Ids whose numbers are fixed by stored data and the printer model keep them.
TEST(IdTables, StoredIdsKeepTheirNumbers) {
  EXPECT_EQ(attrid::kResolutionMode, 325);
  EXPECT_EQ(attrid::kPrintColorAsGray, 296);
  EXPECT_EQ(attrid::kProtocolClass, 561);
  EXPECT_EQ(attrid::kPhysicalSettings, 365);
  EXPECT_EQ(classid::kPrinter, 761);
  EXPECT_EQ(classid::kHalftone, 790);
}

}  // namespace
