#pragma once
// Internal: the root folder that holds the platform's state, atomic file writes, injected faults and the
// reset hooks of each service family. Not part of the public headers.
#include <string>
#include <string_view>

#include "winplat/control.h"
#include "winplat/types.h"

namespace winplat::detail {

// Native path of the root folder, without a trailing '/'. Created on first use.
std::string RootFolder();
// Native path of a folder below the root ("registry", "spool", ...), created when missing.
std::string StateFolder(std::string_view name);

// Creates a folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);
// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
// Replaces a file atomically: writes "<path>.tmp", flushes it to disk, renames it over the path and
// flushes the folder. A failure at any step leaves the old file as it was. An injected HiveWrite fault
// stops after half of the bytes, as a crash would, and answers false.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// Takes one pending injection of the fault; true (with the error to report) when one was pending.
bool TakeFault(control::Fault fault, DWORD& error);

// Reset hooks: each service family drops its in-memory state (called by control::Reset).
void ResetRegistry();
void ResetSpooler();
void ResetSysInfo();
void ResetUser();
void ResetNls();
void ResetModules();
void ResetSheets();

}  // namespace winplat::detail
