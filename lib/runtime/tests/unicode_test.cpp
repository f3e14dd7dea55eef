// Access to the code-page service: made once by the OS services, asked again while they make none.
#include <gtest/gtest.h>

#include "core/unicode.h"
#include "runtime/osfactnt.h"
#include "support/platform_fixture.h"

namespace {

// Converts no strings: those calls write nothing and return 0. Just the two single-character calls
// pass their value through, which gives the tests one visible result.
class GNullCodePages : public GCodePageService {
 public:
  char16_t CharToWide(uint8_t c, int) override { return c; }
  int AnsiToWide(const char*, char16_t*, int) override { return 0; }
  int MultiByteToWide(const char*, char16_t*, int, int) override { return 0; }
  uint16_t WideToChar(char16_t c, int) override { return c; }
  int WideToMultiByte(const char16_t*, char*, int, int) override { return 0; }
};

class GCodePageOS : public GOSFactoryNT {
 public:
  std::unique_ptr<GCodePageService> CreateCodePageService() override {
    // Counted before the choice, so a refused request counts as well.
    ++asked;
    return makes ? std::make_unique<GNullCodePages>() : nullptr;
  }
  bool makes = true;
  int asked = 0;
};

class CodePageServiceTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // Drops a service left from earlier, so that the first access in a test has to ask this
    // factory.
    ReleaseCodePageService();
    // Constructing the factory is enough: the tests reach it through GetCodePageService without
    // handing it over.
    os_ = new GCodePageOS();
  }
  void TearDown() override {
    ReleaseCodePageService();
    delete os_;
    PlatformFixture::TearDown();
  }
  GCodePageOS* os_ = nullptr;
};

TEST_F(CodePageServiceTest, TheServiceIsMadeOnceAndKept) {
  GCodePageService* first = GetCodePageService();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetCodePageService(), first);
  EXPECT_EQ(os_->asked, 1);
  EXPECT_EQ(first->CharToWide('A', 0), u'A');
}

TEST_F(CodePageServiceTest, WithoutAServiceTheOSServicesAreAskedAgain) {
  os_->makes = false;
  EXPECT_EQ(GetCodePageService(), nullptr);
  EXPECT_EQ(GetCodePageService(), nullptr);
  // A null answer is not kept, so two calls ask twice; the next call succeeds as the third
  // request.
  EXPECT_EQ(os_->asked, 2);
  os_->makes = true;
  EXPECT_NE(GetCodePageService(), nullptr);
  EXPECT_EQ(os_->asked, 3);
}

TEST(CodePageServiceAccess, WithoutOSServicesThereIsNoService) {
  ReleaseCodePageService();
  // This test uses no fixture, so no factory may be left from another test.
  ASSERT_EQ(GetOSFactory(), nullptr);
  EXPECT_EQ(GetCodePageService(), nullptr);
}

}  // namespace
