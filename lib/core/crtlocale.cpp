#include "core/crtlocale.h"
#include "winplat/lockrank.h"

#include <array>
#include <atomic>
#include <mutex>

namespace crtlocale {
namespace {

winplat::RankedMutex g_lock{winplat::LockId::kCrtLocale};  // serialises changes of the locale

// The printable bytes of the classification in force, kept as a table so that the portable encoding can
// ask for every byte it writes.
struct PrintTable {
  PrintTable() { Refresh(); }
  void Refresh() {
    for (int c = 0; c < 256; ++c)
      printable[c].store(Locale().IsPrint(static_cast<unsigned char>(c)), std::memory_order_relaxed);
  }
  std::array<std::atomic<bool>, 256> printable;
};

PrintTable& Table() {
  static PrintTable table;
  return table;
}

}  // namespace

crt::RuntimeLocale& Locale() {
  static crt::RuntimeLocale locale;
  return locale;
}

const char* SetLocale(const char* name) { return SetLocale(crt::RuntimeLocale::kAll, name); }

const char* SetLocale(int category, const char* name) {
  std::lock_guard<winplat::RankedMutex> hold(g_lock);
  const char* now = Locale().Set(category, name);
  if (now != nullptr && name != nullptr) Table().Refresh();
  return now;
}

bool IsPrint(unsigned char c) { return Table().printable[c].load(std::memory_order_relaxed); }

}  // namespace crtlocale
