#pragma once
// The UI plug-in interface of the driver's own property pages. The sheet host binds the UI_* exports of
// libdrvui.so by name, as it binds those of any UI extension the printer model names, so the driver's
// pages are just the first extension: Initialize counts and builds the document pages (Paper,
// Finishing, Effects, Color on colour printers, Basics) and the device pages (NT Forms, Configure) into
// the host's page records, with the sheet's GUIContext in the GUIData; Destroy frees them again;
// ConfigToSettings copies the facts of the last device query into the printer-wide physical settings.
//
// Initialize is asked twice: once without page records (the count; nothing is loaded), then with the
// records and this library's first record in the low word of the index word. The start index 30874 asks
// for the manual-duplex instructions instead of pages: a modal dialog, and no page.
//
// Every successful fill loads the resource module once (LoadResourceModule); Destroy releases exactly the
// loads that Initialize made for that GUIData, so a host that destroys a sheet whose pages were never
// made cannot free the module under another open sheet.
#include <cstdint>

#include "winnt40/uiext.h"

namespace uientry {

// The start index that shows the manual-duplex instructions.
constexpr uint16_t kInstructionsIndex = 30874;
// Page counts: the document pages without and with the Color page, and the device pages.
constexpr int16_t kDocumentPages = 4;
constexpr int16_t kColourDocumentPages = 5;
constexpr int16_t kDevicePages = 2;

uint32_t InterfaceVersion();
// The count call (no page records): the number of pages of the GUIData's page set. The fill call: builds
// them from the start index on and answers how many it filled; 0 (no context, no page) when the resource
// module does not load or the records cannot hold them.
int16_t Initialize(GUIData* data, uint32_t indexWord);
// Deletes the page objects of this library's records (their instance is the resource module) and the
// context Initialize made for the GUIData, and releases the resource module it loaded; 0.
int16_t Destroy(GUIData* data);
// Copies the result of the last device query (composite 228 of the printer settings) into the physical
// settings (365) of the GUIData's settings; only the query result when the query did not succeed. 0.
int16_t ConfigToSettings(GUIData* data);
// Nothing; 0.
int16_t SettingsToConfig(GUIData* data);

}  // namespace uientry
