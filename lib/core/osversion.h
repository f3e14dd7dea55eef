#pragma once
// The operating system classified into a platform code and a coarser category.
#include <cstdint>

class GOSVersion {
 public:
  // Platform codes.
  enum : int32_t {
    kWin32s = 4,
    kWin9xOlder = 5,   // the Windows 95 family, known only through the packed version
    kWin95 = 6,
    kWin98 = 7,
    kWinMe = 8,
    kNT4 = 9,          // NT 4, or an NT workstation without a product suite
    kNTServer = 10,
    kNT5 = 13,         // NT 5.0 build 2195, or an NT workstation with a product suite
    kNT5Other = 14,
  };

  GOSVersion() = default;
  // A record given outright (for OS services that know the version without asking the system).
  GOSVersion(int32_t platform_code, uint32_t version, uint32_t build)
      : platform_(platform_code), version_(version), build_(build) {}

  // Fills the record from the system; answers 1 on success, else 0 with the record unchanged.
  int Query();
  // The category of the platform code.
  int32_t GetPlatformCategory() const { return CategoryOf(platform_); }
  static int32_t CategoryOf(int32_t platform_code);

  int32_t GetPlatformCode() const { return platform_; }
  // Major version in the high 16 bits, minor in the low 16 bits.
  uint32_t GetVersion() const { return version_; }
  uint32_t GetBuild() const { return build_; }

  bool operator==(const GOSVersion& other) const = default;

 private:
  int32_t platform_ = 0;
  uint32_t version_ = 0;
  uint32_t build_ = 0;
};
