/*
 * Checks which classes each of the two driver libraries registers with the shared GClassFactory,
 * and what the factory creates for their ids. The parameterized fixture registers one library's
 * classes before a test and removes them afterwards, so a test must leave them registered when it
 * ends. One test walks the registration lists and creates their classes, while the others settle
 * single ids and the differences between the libraries. Created objects belong to the caller and
 * go straight into a unique_ptr.
 */
#include "classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

class SharedClasses : public ::testing::TestWithParam<DriverLibrary> {
 protected:
  void SetUp() override { RegisterSharedClasses(GetParam()); }
  void TearDown() override { UnregisterSharedClasses(GetParam()); }
};

TEST_P(SharedClasses, EveryEntryCreatesItsOwnClassExceptLaterDuplicates) {
  std::set<ClassId> seen;
  for (const auto& list : SharedClassLists(GetParam())) {
    for (const GClassEntry& entry : list) {
      if (!seen.insert(entry.id).second) continue;  // a later class on a taken id is never created
      EXPECT_EQ(GClassFactory::NameOf(entry.id), entry.name);
      std::unique_ptr<GObject> made(GClassFactory::Create(entry.id));
      if (entry.id == classid::kCountedPtr) {  // registered by name only, never created
        EXPECT_EQ(made, nullptr);
        continue;
      }
      ASSERT_NE(made, nullptr) << entry.name;
      EXPECT_EQ(made->TypeId(), entry.id) << entry.name;
    }
  }
}

TEST_P(SharedClasses, SharedHalftoneIdCreatesTheEnhancedHalftone) {
  std::unique_ptr<GObject> made(GClassFactory::Create(ClassId{790}));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(GClassFactory::NameOf(790), "GHalftoneEnhanced");
}

TEST_P(SharedClasses, UnregisteringRemovesTheFactory) {
  UnregisterSharedClasses(GetParam());
  EXPECT_FALSE(GClassFactory::Exists());
  RegisterSharedClasses(GetParam());  // for TearDown
}

// Needs both libraries in turn, so it registers them itself instead of using the fixture.
TEST(LibraryClasses, OnlyTheGraphicsLibraryMakesRasterPaintsAndPathPiecesAndKeepsTheBitmapsId) {
  for (const DriverLibrary library : {DriverLibrary::Graphics, DriverLibrary::UserInterface}) {
    RegisterSharedClasses(library);
    const bool graphics = library == DriverLibrary::Graphics;
    for (const ClassId id : {classid::kRasterPaint, classid::kRasterPaintImp, classid::kPolyLineGraphic,
                             classid::kPolyLineToGraphic, classid::kPolyBezierToGraphic, classid::kEllipseGraphic}) {
      std::unique_ptr<GObject> made(GClassFactory::Create(id));
      // EXPECT lets the loop run on after a mismatch; leaving here would skip the unregistering
      // below and disturb later tests.
      EXPECT_EQ(made != nullptr, graphics) << id;
    }
    EXPECT_EQ(GClassFactory::NameOf(classid::kBitmap), "GBitmap");
    UnregisterSharedClasses(library);
  }
}

TEST_P(SharedClasses, TheManualDuplexFirstHalfIsAClassOfTheGraphicsLibraryOnly) {
  std::unique_ptr<GObject> made(GClassFactory::Create(classid::kManualDuplexFirstHalf));
  if (GetParam() == DriverLibrary::Graphics) {
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TypeId(), classid::kManualDuplexFirstHalf);
    EXPECT_TRUE(made->IsKindOf(classid::kDocumentCommand));
  } else {
    EXPECT_EQ(made, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, SharedClasses,
                         ::testing::Values(DriverLibrary::Graphics, DriverLibrary::UserInterface));

}  // namespace
