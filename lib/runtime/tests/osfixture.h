#pragma once
// Fixture of the OS-services tests: a printer in the platform's spooler, a driver context for it and
// OS services whose printer handle, lock-creation guard and store writes the tests control.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/object.h"
#include "runtime/osfactnt.h"
#include "runtime_fixture.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"

namespace drvtest {

inline const std::u16string kPrinter = u"Trevan 5150";
inline const std::u16string kDriver = u"Trevan 5150 PCL XL";

class GTestContext : public GDriverContextBase {
 public:
  explicit GTestContext(std::u16string printer) : printer_(std::move(printer)) {}
  const std::u16string& GetPrinterName() const override { return printer_; }
  GObject* GetPrinterSettings() override { return settings; }
  GObject* settings = nullptr;

 private:
  std::u16string printer_;
};

class GTestOSFactory : public GOSFactoryNT {
 public:
  GTestOSFactory() = default;
  // Makes the lock-creation guard anew with the given lock.
  explicit GTestOSFactory(std::unique_ptr<GLock> guard) : nextLock_(std::move(guard)) { MakeCreationGuard(); }

  HANDLE GetPrinterHandle(GDriverContextBase*) override { return printer; }
  std::unique_ptr<GLock> CreateSemaphoreLock() override {
    ++locksMade;
    if (nextLock_ != nullptr) return std::move(nextLock_);
    return GOSFactoryNT::CreateSemaphoreLock();
  }
  using GOSFactoryNT::CreationGuard;

  // The store write with this index (counted from 0 over all writes) fails.
  int failWrite = -1;
  int writes = 0;
  HANDLE printer = nullptr;
  int locksMade = 0;

 protected:
  DWORD WriteStoreValue(const StoreTarget& target, const std::u16string& name, DWORD type,
                        std::span<const uint8_t> data) override {
    if (writes++ == failWrite) return ERROR_WRITE_FAULT;
    return GOSFactoryNT::WriteStoreValue(target, name, type, data);
  }

 private:
  std::unique_ptr<GLock> nextLock_;
};

class OSFactoryTest : public CriticalErrorTest {
 protected:
  void SetUp() override {
    CriticalErrorTest::SetUp();
    GClassFactory::Register(CoreClassEntries());
    winplat::control::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = kDriver;
    setup.port = u"LPT1:";
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
    os = new GTestOSFactory();
  }
  void TearDown() override {
    if (os->printer != nullptr) ClosePrinter(os->printer);
    delete os;
    GClassFactory::Unregister(CoreClassEntries());
    CriticalErrorTest::TearDown();
  }
  // Gives the OS services a printer handle of their own, as a UI context would hold.
  void HoldPrinter() {
    std::u16string name = kPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &os->printer, &defaults));
  }
  // A value of the printer's data as the registry keeps it: type and bytes; type 0 when missing.
  static std::pair<DWORD, std::vector<uint8_t>> RegistryValue(HKEY root, const std::u16string& path,
                                                              const std::u16string& name) {
    HKEY key = nullptr;
    std::pair<DWORD, std::vector<uint8_t>> result{0, {}};
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return result;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      result.second.resize(size);
      RegQueryValueExW(key, name.c_str(), nullptr, &type, result.second.data(), &size);
      result.first = type;
    }
    RegCloseKey(key);
    return result;
  }
  static std::pair<DWORD, std::vector<uint8_t>> PrinterValue(const std::u16string& name) {
    return RegistryValue(HKEY_LOCAL_MACHINE, GOSFactoryNT::PrinterKeyPath(kPrinter), name);
  }

  GTestContext context{kPrinter};
  GTestOSFactory* os = nullptr;
};

// Bytes 0, 1, 2, ... of a given length, with a salt.
inline std::vector<uint8_t> Pattern(size_t length, uint8_t salt = 0) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + salt);
  return bytes;
}

}  // namespace drvtest
