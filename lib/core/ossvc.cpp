/*
 * Keeps the process-wide services pointer in one atomic, so a late removal cannot clear a newer
 * installation.
 */
#include "core/ossvc.h"

#include <atomic>

namespace {
std::atomic<MOSServices*> g_services{nullptr};
}  // namespace

MOSServices* GetOSServices() { return g_services.load(); }

void InstallOSServices(MOSServices* services) { g_services.store(services); }

void RemoveOSServices(MOSServices* services) { g_services.compare_exchange_strong(services, nullptr); }
