/*
 * Points the platform at a new temporary folder for the length of a test.
 */
#include "support/platform_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "winplat/control.h"

namespace drvtest {

ScopedPlatformRoot::ScopedPlatformRoot() {
  previous_ = winplat::control::Root();
  std::string base = std::filesystem::temp_directory_path().string() + "/winplat-test-XXXXXX";
  // mkdtemp fills in the X characters in place, so base then holds the real name.
  if (!::mkdtemp(base.data())) throw std::runtime_error("cannot create a temporary platform root");
  path_ = base;
  winplat::control::SetRoot(path_);
}

ScopedPlatformRoot::~ScopedPlatformRoot() {
  // The old root returns before the folder goes; a failed removal is ignored.
  winplat::control::SetRoot(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void PlatformFixture::SetUp() { root_ = std::make_unique<ScopedPlatformRoot>(); }

void PlatformFixture::TearDown() { root_.reset(); }

void PlatformFixture::Reload() { winplat::control::Reset(); }

}  // namespace drvtest
