// Feeds arbitrary bytes to the object reader with the text classes registered. The first byte picks the
// encoding (0 portable, 1 binary, 2 endian-aware) and an angle. A text string or escapements that read
// back are converted, copied and stored again, and must store exactly their stored size.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/objstream.h"
#include "fuzztemp.h"
#include "fonts/fontclasses.h"
#include "fonts/textesc.h"
#include "fonts/textstr.h"

namespace {

void Exercise(const GTextString& s, int selector) {
  for (uint32_t i = 0; i <= s.GetLength(); ++i) (void)s.GetCodeAt(i);
  GTextString copy(s);
  if (!copy.Equals(&s)) __builtin_trap();
  for (int32_t target : {1, 2, 4, 16, 18}) {
    auto converted = GTextString::ConvertFrom(s, target, nullptr, nullptr);
    if (converted->GetLength() != s.GetLength()) __builtin_trap();
  }
  (void)selector;
}

void Exercise(const GTextEscapements& e, int selector) {
  for (uint32_t i = 0; i <= e.GetCount(); ++i) (void)(e.GetXAdvance(i) + e.GetYAdvance(i));
  GTextEscapements copy(e);
  if (!copy.Equals(&e)) __builtin_trap();
  std::vector<int16_t> advances;
  for (uint32_t i = 0; i < e.GetCount(); ++i) advances.push_back(e.GetXAdvance(i));
  auto turned = GTextEscapements::Convert(GAngle(static_cast<float>(selector * 15)),
                                          GCodeBuffer<int16_t>::Copy(advances));
  if (turned->GetCount() != e.GetCount()) __builtin_trap();
}

// The seeds: a text string of each code width and escapements, stored in each encoding behind the byte
// that picks it.
void WriteSeeds() {
  if (fuzztemp::SeedFolder().empty()) return;
  const std::vector<uint8_t> narrow{'A', 'b', 0xE9, ' ', '1'};
  const std::vector<uint16_t> wide{0x41, 0x3B1, 0x20AC, 0xFFFD};
  const std::vector<int16_t> x{12, -3, 40}, y{0, 5, -5};
  GCountedPtr objects[] = {
      GCountedPtr(new GTextString(GCodeBuffer<uint8_t>::Copy(std::span<const uint8_t>(narrow)), 1)),
      GCountedPtr(new GTextString(GCodeBuffer<uint16_t>::Copy(std::span<const uint16_t>(wide)), 18)),
      GCountedPtr(new GTextEscapements(GCodeBuffer<int16_t>::Copy(std::span<const int16_t>(x)),
                                       GCodeBuffer<int16_t>::Copy(std::span<const int16_t>(y)), 3))};
  int n = 0;
  for (const GCountedPtr& object : objects) {
    for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
      std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
      const std::vector<uint8_t> stored = StoreToBytes(object.Get(), kind);
      seed.insert(seed.end(), stored.begin(), stored.end());
      fuzztemp::WriteSeed("text" + std::to_string(n) + "-" + std::to_string(kind), seed);
    }
    ++n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GClassFactory::Register(CoreClassEntries());
  GClassFactory::Register(FontClassEntries());
  WriteSeeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] % 3;
  const int selector = data[0] >> 2;
  GCountedPtr object = RestoreFromBytes(std::span<const uint8_t>(data + 1, size - 1), kind);
  if (!object) return 0;
  if (auto* s = object.As<GTextString>()) Exercise(*s, selector);
  if (auto* e = object.As<GTextEscapements>()) Exercise(*e, selector);
  const auto stored = StoreToBytes(object.Get(), kBinaryKind);
  // The binary framing adds the class id and the braces (5 bytes) to the stored size.
  if (object.As<GTextString>() != nullptr || object.As<GTextEscapements>() != nullptr) {
    if (stored.size() != object->StoreSize() + 5) __builtin_trap();
  }
  if (!RestoreFromBytes(stored, kBinaryKind)) __builtin_trap();
  return 0;
}
