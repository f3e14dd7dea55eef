#pragma once
// Internal: a registry hive in memory (a tree of keys and values) and its text form, as a hive's file
// holds it. Not part of the public headers.
//
// Hive file format (UTF-8 text, one item per line, each line followed by its check line):
//   WINPLAT REGISTRY HIVE 1
//   ;#accde8d9accde8d900000000                            the check of the line before: ";#", the CRC-32
//                                                          of its bytes, the chain (the CRC-32 of every
//                                                          line from the header to it) and the chain of
//                                                          the line that names its key (0 for a line that
//                                                          names its own), eight lowercase hex digits each
//   [SYSTEM\CurrentControlSet\Control\ProductOptions]      a key (components '\'-separated; the
//                                                          characters %, ], and controls as %XX)
//   [\4\Deeper]                                           a key below the key at depth 4 on the path
//                                                          of the key line before it (used where the
//                                                          full path would be long)
//   "ProductType"=sz:"WinNT"                              a string with its terminator
//   "Count"=dword:00000003                                a 4-byte REG_DWORD
//   "Blob"=hex(3):01,02,ff                                any other value: type and bytes
//   !"Torn"=hex(3):01,0                                   a damaged value, as its line was found
//   ;$end                                                 the last line: the file is whole up to it
// Names and strings are quoted with the escapes \\ \" \n \r \t \xHH. A reader that skips the lines that
// begin with ';' (as the registry did before the check lines) reads the rest as ever. A line whose check
// does not hold costs no more than itself: a value line is a damaged value (its name is all that reads,
// and the line is written back as it was found, after a '!' that marks it as known: the next parse keeps
// it without finding it again); a key line that one changed bit explains (a bit of it, of its check, a
// line end) is set right, so that the values under it read as written; a line end that a changed bit
// made another byte, or that was lost, is found by the checks beside it. A value line without its check
// line is damaged. Whole lines: a value reads in the key its key's line names, wherever it stands, and in
// none where that line did not read; a line whose chain does not go on from the line before it was moved
// or doubled (harmless where it reads in its own key), or had a line lost before it (told); a file without
// its end line was cut short (told). A check line of the line alone (";#" and eight digits, the form
// before the chain) still reads, where it stands.
// A hive written before the check lines (none stands in it) reads as it was written: its value lines
// end in " #" and the check of the text before, and in such a hive a value line without one is
// damaged; or a hive written before any check, whose lines read as they stand.
// A key line whose check fails and that no one changed bit explains does not read, nor do the lines under
// it up to the next key line that reads; they are kept at the hive's end as they were found, each marked
// (the key line ";!", the lines under it ";+", each followed by the check line found after it, its own
// check alone, if any), with a line ";@" that names the copy of the file kept aside, so that a person who
// sets the key line right (and takes the marks away) has every line back. A reader that skips ';' lines
// passes over them.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "winplat/registry.h"
#include "winplat/types.h"

namespace winplat::hive {

constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
// Deepest key below a hive's root key, as Windows allows.
constexpr size_t kMaxKeyDepth = 512;
// Key lines whose full path is longer than this name their key relative to the line before.
constexpr size_t kMaxFullPathText = 1024;

// Case folding for name comparison: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
char16_t FoldBeyondAscii(char16_t c);
inline char16_t Fold(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return FoldBeyondAscii(c);
}
std::u16string Folded(std::u16string_view name);
// Whether two names are the same once folded (Folded(a) == Folded(b)), without making either.
inline bool SameFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  // A damaged value: the line that its hive held for it (without a '!' before it), written back as it
  // was found. Only its name reads; empty for a value that reads.
  std::string damaged;
  bool Damaged() const { return !damaged.empty(); }
};

// A key line that did not read and the lines under it, as found: each line's text and the check line that
// followed it (empty without one); the key line first.
struct CarriedLine {
  std::string text;
  std::string check;
};
struct UnreadKey {
  std::vector<CarriedLine> lines;
  std::string kept;  // the file name of the copy of the hive's file kept aside when it was found
};

struct Key {
  // By folded name; found by a view of the folded name as well (std::less<>), so that a look-up makes no
  // string.
  using Subkeys = std::map<std::u16string, std::unique_ptr<Key>, std::less<>>;

  std::u16string name;
  Subkeys subkeys;
  std::vector<Value> values;                               // in creation order
  std::vector<UnreadKey> unread;                           // the hive's root key only: kept as found

  Key() = default;
  Key(Key&&) = default;
  Key& operator=(Key&&) = default;
  // Takes the tree apart without recursion.
  ~Key() {
    std::vector<std::unique_ptr<Key>> pending;
    for (auto& [folded, sub] : subkeys) pending.push_back(std::move(sub));
    subkeys.clear();
    while (!pending.empty()) {
      std::unique_ptr<Key> key = std::move(pending.back());
      pending.pop_back();
      for (auto& [folded, sub] : key->subkeys) pending.push_back(std::move(sub));
      key->subkeys.clear();
    }
  }

  Value* FindValue(std::u16string_view valueName) {
    for (auto& v : values)
      if (SameFolded(v.name, valueName)) return &v;
    return nullptr;
  }
  Key* FindSubkey(std::u16string_view subName) {
    // A key name is at most kMaxKeyNameLength long: folded in place, where a longer one (which no key
    // has) is folded into a string of its own.
    char16_t folded[kMaxKeyNameLength];
    Subkeys::iterator it;
    if (subName.size() <= kMaxKeyNameLength) {
      for (size_t i = 0; i < subName.size(); ++i) folded[i] = Fold(subName[i]);
      it = subkeys.find(std::u16string_view(folded, subName.size()));
    } else {
      it = subkeys.find(Folded(subName));
    }
    return it == subkeys.end() ? nullptr : it->second.get();
  }
  Key* AddSubkey(std::u16string_view subName) {
    auto& slot = subkeys[Folded(subName)];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = subName;
    }
    return slot.get();
  }
};

// The text of a hive whose root key is `root`, as its file holds it.
std::string HiveText(const Key& root);

// What a parse found wrong: the first line that does not parse, holds a damaged value found in this
// parse or was set right (the header is line 1; 0 when the whole text parsed), how many lines were left
// out, how many damaged values were found (kept in the hive; those marked as known before are not
// counted), and how many lines were set right.
struct HiveDamage {
  size_t firstLine = 0;
  size_t lines = 0;
  size_t values = 0;
  size_t mended = 0;  // lines found changed and set right by their checks (the hive reads as written)
  size_t unreadKeys = 0;  // key lines found that did not read (kept as found, with their lines)
  size_t carried = 0;     // the lines under them, kept as found
  size_t moved = 0;       // value lines found out of their place, read in their own key
  size_t lost = 0;        // places where a whole line (or more) was lost before a line
  bool cut = false;       // the file ends before its end line: it was cut short
};

// A key line that did not read, as found, as far as its text is printable (other bytes as '?'; its first
// 300 bytes, and "..." after them where it runs on).
std::string UnreadKeyText(const UnreadKey& key);
// The names of the value lines under a key line that did not read, as far as each line's name reads.
std::vector<std::u16string> UnreadKeyValueNames(const UnreadKey& key);

// Parses a whole hive into `root`. A line that does not parse is left out and the parse goes on, so that
// one damaged line costs no more than itself (hivetext.cpp says what each kind of line costs).
HiveDamage ParseHive(std::string_view text, Key& root);

// The number of keys below the root.
size_t CountKeys(const Key& root);

}  // namespace winplat::hive
