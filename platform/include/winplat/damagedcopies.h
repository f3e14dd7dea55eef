#pragma once
// The copies of damaged bytes kept beside what held them (a registry hive's file, a driver's store): their
// names, <name>.damaged.<n>, and the one rule that orders them, names the next one and bounds how many stay.
// The registry, the driver's stores and the host all ask this rule; none keeps its own.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace winplat::copies {

// The newest copies of one name that stay; older ones go as a new one is made.
constexpr size_t kKept = 3;

template <class Char>
std::basic_string<Char> CopyName(std::basic_string_view<Char> base, unsigned n) {
  std::basic_string<Char> name(base);
  for (const char c : std::string_view(".damaged.")) name.push_back(static_cast<Char>(c));
  for (const char c : std::to_string(n)) name.push_back(static_cast<Char>(c));
  return name;
}

// The number of a copy of `base` that `name` names: <base>.damaged.<n>, n from 1 to `last` in decimal
// without leading zeros; 0 for any other name.
template <class Char>
unsigned CopyNumber(std::basic_string_view<Char> base, std::basic_string_view<Char> name, unsigned last) {
  const std::basic_string<Char> prefix = CopyName(base, 0);  // "<base>.damaged.0"
  const size_t head = prefix.size() - 1;
  if (name.size() <= head || name.size() > head + 10 || name.substr(0, head) != std::basic_string_view<Char>(prefix).substr(0, head))
    return 0;
  unsigned long long n = 0;
  for (size_t i = head; i < name.size(); ++i) {
    const Char c = name[i];
    if (c < static_cast<Char>('0') || c > static_cast<Char>('9') || (i == head && c == static_cast<Char>('0'))) return 0;
    n = n * 10 + static_cast<unsigned>(c - static_cast<Char>('0'));
  }
  return n <= last ? static_cast<unsigned>(n) : 0;
}

// The numbers of the copies there are (in any order), oldest first. Numbers are taken one after another
// and start again at 1 after `last`: the newest copy is the one before the widest gap between them
// (counted round), the one of the higher number where gaps are as wide. A name taken by anything else
// (an empty file of the highest number) is passed over like any copy, and never stops a later one.
inline std::vector<unsigned> OldestFirst(std::vector<unsigned> numbers, unsigned last) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  if (numbers.size() < 2) return numbers;
  size_t after = numbers.size() - 1;
  unsigned widest = numbers.front() + last - numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i + 1] - numbers[i] > widest) {
      widest = numbers[i + 1] - numbers[i];
      after = i;
    }
  }
  std::rotate(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(after + 1), numbers.end());
  return numbers;
}

// The number the next copy takes: the one after the newest, 1 after `last` (and 1 with none yet).
inline unsigned NextNumber(const std::vector<unsigned>& oldestFirst, unsigned last) {
  return oldestFirst.empty() ? 1 : oldestFirst.back() % last + 1;
}

// How many of the oldest copies go once one more is made, `count` being there.
inline size_t Going(size_t count) { return count + 1 > kKept ? count + 1 - kKept : 0; }

}  // namespace winplat::copies
