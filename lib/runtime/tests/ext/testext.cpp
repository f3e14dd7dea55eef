// A driver extension for the extension tests, built several times: the compile definitions give each
// build its description (EXT_NAME, EXT_VENDOR, EXT_FLAGS, EXT_LIBRARY, EXT_THIRD), its default settings
// (EXT_SETTINGS bytes of EXT_FILL; the environment variable TESTEXT_LENGTH overrides the length), its
// job-time event mask (EXT_MASK) and the tag its data blocks start with (EXT_TAG). EXT_WITH_MAPS adds a
// tray group and a bin group; EXT_NO_QUERY exports the query entry under another name.
//
// Data blocks read "<tag>:<event>"; the document-start PJL block (32) adds ":<result>:<settings>" as the
// driver answers QXDrv_GetExtSettings for the extension's own settings, and the document-start data
// block (128) adds ":<result>:<value>" for value code 10. The blocks are allocated and FreeData frees them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/drvext.h"

#ifndef EXT_VENDOR
#define EXT_VENDOR "Vendor"
#endif
#ifndef EXT_THIRD
#define EXT_THIRD "Third"
#endif
#ifndef EXT_LIBRARY
#define EXT_LIBRARY ""
#endif
#ifndef EXT_FLAGS
#define EXT_FLAGS 0
#endif
#ifndef EXT_SETTINGS
#define EXT_SETTINGS 0
#endif
#ifndef EXT_FILL
#define EXT_FILL 's'
#endif
#ifndef EXT_MASK
#define EXT_MASK 16
#endif
#ifndef EXT_TAG
#define EXT_TAG "X"
#endif

namespace {

GDriverQueryInterface g_query = nullptr;
uint8_t g_settings[64];

void Copy(char* field, size_t size, const char* text) { std::strncpy(field, text, size - 1); }

int16_t Describe(GExtensionInfo* info, int16_t) {
  Copy(info->vendor, sizeof info->vendor, EXT_VENDOR);
  Copy(info->name, sizeof info->name, EXT_NAME);
  Copy(info->third, sizeof info->third, EXT_THIRD);
  info->flags = EXT_FLAGS;
  Copy(info->fourth, sizeof info->fourth, "Fourth");
  Copy(info->library, sizeof info->library, EXT_LIBRARY);
  Copy(info->fifth, sizeof info->fifth, "Fifth");
  Copy(info->sixth, sizeof info->sixth, "Sixth");
  return 0;
}

int16_t DefaultSettings(const uint8_t** data, int16_t* length) {
  int n = EXT_SETTINGS;
  if (const char* e = std::getenv("TESTEXT_LENGTH")) n = std::atoi(e);
  if (n < 0 || n > static_cast<int>(sizeof g_settings)) n = 0;
  std::memset(g_settings, EXT_FILL, sizeof g_settings);
  *data = g_settings;
  *length = static_cast<int16_t>(n);
  return 0;
}

#ifdef EXT_WITH_MAPS
// Tray numbers 1, 2 and 20 (id 52: out of range); bin numbers 1, 29 and 30 (id 60: out of range).
const GExtensionTray kTrays[] = {{"Upper", 1, 7, 0}, {"Lower", 2, 8, 0}, {"Far", 20, 9, 0}};
const GExtensionTrayGroup kTrayGroups[] = {{"Feeder", kTrays, 3, {}}};
const GExtensionBin kBins[] = {{"Face up", "FACEUP", 1, {}}, {"Top", "TOPBIN", 29, {}}, {"Far", "FAR", 30, {}}};
const GExtensionBinGroup kBinGroups[] = {{"Stacker", kBins, 3, {}}};

int16_t Trays(const GExtensionTrayGroup** groups, int16_t* count, int16_t) {
  *groups = kTrayGroups;
  *count = 1;
  return 0;
}
int16_t Bins(const GExtensionBinGroup** groups, int16_t* count, int16_t) {
  *groups = kBinGroups;
  *count = 1;
  return 0;
}
#endif

int16_t Start(GDriverQueryInterface query, uint32_t* mask, void*) {
  GDriverCallbacks table{};
  if (query == nullptr || query(49, &table) != 5 || query(50, &table) != 0) return 1;
  g_query = query;
  *mask = EXT_MASK;
  return 0;
}

void Finish(void*) { g_query = nullptr; }

int16_t GetData(uint32_t event, const uint8_t** data, int16_t* length, void* manager) {
  std::string text = std::string(EXT_TAG) + ":" + std::to_string(event);
  GDriverCallbacks table{};
  if (g_query != nullptr) g_query(50, &table);
  if (event == 32 && table.GetExtSettings != nullptr) {
    uint8_t buffer[64] = {};
    const int16_t r = table.GetExtSettings(buffer, 4, EXT_NAME, manager);
    text += ":" + std::to_string(r) + ":" + std::string(reinterpret_cast<char*>(buffer), strnlen(reinterpret_cast<char*>(buffer), 4));
  }
  if (event == 128 && table.GetValue != nullptr) {
    int16_t value = 0;
    const int16_t r = table.GetValue(10, &value, manager);
    text += ":" + std::to_string(r) + ":" + std::to_string(value);
  }
  auto* block = new uint8_t[text.size()];
  std::memcpy(block, text.data(), text.size());
  *data = block;
  *length = static_cast<int16_t>(text.size());
  return 0;
}

void FreeData(const uint8_t* data, void*) { delete[] data; }

}  // namespace

// Without the query export the same entry goes out under another name.
#ifdef EXT_NO_QUERY
#define EXT_QUERY QXExt_QueryOther
#else
#define EXT_QUERY QXExt_QueryInterface
#endif
extern "C" __attribute__((visibility("default"))) int32_t EXT_QUERY(uint32_t selector, void* table) {
  if (selector == kExtRegistrationSelector) {
    auto* t = static_cast<GExtensionCallbacks*>(table);
    t->Describe = &Describe;
#ifdef EXT_WITH_MAPS
    t->GetTrays = &Trays;
    t->GetBins = &Bins;
#endif
    if (EXT_SETTINGS > 0) t->GetDefaultSettings = &DefaultSettings;
    return 0;
  }
  if (selector == kExtJobSelector) {
    auto* t = static_cast<GExtensionJobCallbacks*>(table);
    t->Start = &Start;
    t->Finish = &Finish;
    t->GetData = &GetData;
    t->FreeData = &FreeData;
    return 0;
  }
  return 3;
}
