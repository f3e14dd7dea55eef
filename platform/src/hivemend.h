#pragma once
// Internal: the mend of a damaged hive file, apart from the registry's cache, lock and transactions: the
// copies of the damaged file kept aside (their names, order and bound are winplat/damagedcopies.h's), and
// the words that tell the user what a read found and what became of it.
#include <string>
#include <vector>

#include "hivetext.h"

namespace winplat::hive {

// The numbers of the names of copies of a hive file in its folder, oldest first.
std::vector<unsigned> HiveCopies(const std::string& file);
// The name of the copy of that number.
std::string HiveCopyName(const std::string& file, unsigned n);
// Keeps a copy of a damaged hive file, whose bytes are `bytes`, beside it; the older copies let go go to
// `letGo`. The copy's name, or empty with errno saying why none could be kept.
std::string SetAside(const std::string& file, const std::string& bytes, std::vector<std::string>* letGo);

// The notice of a damaged file read into `root`: where, what became of each kind of damage, the copy kept
// (or that none could be) and the copies let go, and a mended file that could not be written (`unwritten`,
// an errno).
std::string DamageNotice(const std::string& file, const HiveDamage& damage, const Key& root, const std::string& copy,
                         const std::vector<std::string>& letGo, int unwritten);
// The same in counts, for the debug output.
std::string DamageTrace(const std::string& file, const HiveDamage& damage, const Key& root, const std::string& copy);

}  // namespace winplat::hive
