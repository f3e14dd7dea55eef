#pragma once
// The files the host reads: DEVMODEs, the agent's answers, the configuration tree, the driver data files
// and font files. Each kind has a bound, and a file is read up to it and no further: a folder, a file
// larger than its bound or an input without end (a device, a pipe that is never closed) is refused with a
// one-line reason instead of being taken into memory whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drvhost {

// Most bytes of a file other than a DEVMODE file.
constexpr size_t kMaxInputFileBytes = size_t{16} << 20;
// Most bytes of a DEVMODE file: the public part (its dmSize, below 64 KB) and the driver's extra bytes
// (dmDriverExtra, below 64 KB as well). A file is held to 64 KB and its own extra bytes once its header
// is read.
constexpr size_t kDevModeBytes = 0x10000;
constexpr size_t kMaxDevModeFileBytes = kDevModeBytes + 0xFFFF;

// Reads at most `limit` bytes of the file into *bytes. False, with "cannot read <what> <path>: <reason>"
// in *error, when it cannot be opened or read, is a folder or holds more than `limit` bytes.
bool ReadInputFile(const std::string& path, size_t limit, const std::string& what, std::vector<uint8_t>* bytes,
                   std::string* error);

// Checks a file that a library reads and writes itself: it must be a regular file of at most `limit`
// bytes, or not exist yet. False with the reason in *error otherwise.
bool CheckInputFile(const std::string& path, size_t limit, const std::string& what, std::string* error);

// The file's bytes; empty when it cannot be read, is a folder or is larger than kMaxInputFileBytes.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace drvhost
