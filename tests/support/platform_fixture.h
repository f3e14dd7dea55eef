#pragma once
// Test fixture for code that uses the platform: each test gets a fresh temporary root folder (so the
// registry, printers, forms and spooled jobs start empty) and default platform settings.
#include <gtest/gtest.h>

#include <string>

namespace drvtest {

// A temporary root folder for the platform, removed again with its contents.
class ScopedPlatformRoot {
 public:
  ScopedPlatformRoot();
  ~ScopedPlatformRoot();
  ScopedPlatformRoot(const ScopedPlatformRoot&) = delete;
  ScopedPlatformRoot& operator=(const ScopedPlatformRoot&) = delete;

  // Native path of the root folder.
  const std::string& path() const { return path_; }

 private:
  std::string previous_;
  std::string path_;
};

class PlatformFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Native path of this test's root folder.
  const std::string& Root() const { return root_->path(); }
  // Drops the platform's in-memory state, as a restart of the process would; the files stay.
  void Reload();

 private:
  std::unique_ptr<ScopedPlatformRoot> root_;
};

}  // namespace drvtest
