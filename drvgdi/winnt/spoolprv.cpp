/*
 * Chooses and creates the output stream of a job, and stores the provider as its base part
 * followed by a version, which Restore has to read in that same order.
 */
#include "spoolprv.h"

#include <new>

#include "core/vstream.h"
#include "fileostr.h"
#include "runtime/osfactry.h"

namespace {
constinit const GClassEntry kSpoolerClasses[] = {GSpoolerProvider::ClassEntry()};
}

GOutputStream* GSpoolerProvider::CreateChannel(GJobController* originator, const std::string&, uint32_t mask,
                                               const std::u16string& portName) {
  if (originator != nullptr) {
    GOSFactory* os = GetOSFactory();
    return os != nullptr ? os->CreateOutputStream(originator, portName, mask) : nullptr;
  }
  // The nothrow form makes a failed allocation a null result, like a missing OS factory above.
  return new (std::nothrow) GFileOutputStreamNT(portName);
}

void GSpoolerProvider::Store(GValueOutStream& s) const {
  GProvider::Store(s);
  s.PutULong(kVersion);
}

void GSpoolerProvider::Restore(GValueInStream& s) {
  GProvider::Restore(s);
  RestoreVersion(s, kVersion);
}

std::span<const GClassEntry> SpoolerClassEntries() { return kSpoolerClasses; }
