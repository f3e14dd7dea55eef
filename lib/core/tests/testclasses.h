/*
 * Provides objects with predictable stored bytes, and helpers that write expected bytes as text.
 * In both classes StoreSize, Store and Restore walk the same layout: the base class, the version,
 * then the fields in one fixed order. A change to one of the three must be made in the other two.
 * RegisterTestClasses gives the class factory their creators, ids and names.
 */
#pragma once
// Small persistent classes used by the core tests.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/compos.h"
#include "core/objstream.h"

// A leaf with one field of each kind and a member object.
class GTestLeaf : public GObject {
  DRV_PERSISTENT_CLASS(GTestLeaf, GObject, 3001)

 public:
  static constexpr uint32_t kVersion = 1;
  static inline std::atomic<int> destroyed = 0;  // leaves are made and dropped on several threads

  GTestLeaf() = default;
  explicit GTestLeaf(int32_t id, int16_t v = 0) : GObject(id), value(v) {}
  GTestLeaf(const GTestLeaf&) = default;
  ~GTestLeaf() override { ++destroyed; }

  uint32_t StoreSize() const override {
    // The fixed part is 18 bytes: version 4, value 2, f 4 and d 8.
    return GObject::StoreSize() + 4 + 2 + 4 + 8 + NarrowStringSize(name.size()) + WideStringSize(wide.size()) +
           member.StoreSize();
  }
  void Store(GValueOutStream& s) const override {
    GObject::Store(s);
    s.PutULong(kVersion);
    s.PutShort(value);
    s.PutFloat(f);
    s.PutDouble(d);
    s.PutNarrowString(name);
    s.PutWideString(wide);
    member.Store(s);
  }
  void Restore(GValueInStream& s) override {
    GObject::Restore(s);
    // When the version is refused, the fields below are not read and keep the values they had.
    if (!RestoreVersion(s, kVersion)) return;
    s.GetShort(value);
    s.GetFloat(f);
    s.GetDouble(d);
    s.GetNarrowString(name);
    s.GetWideString(wide);
    member = ReadObjectAs<GTestLeaf>(s);
  }
  bool Equals(const GObject* other) const override {
    auto* o = dynamic_cast<const GTestLeaf*>(other);
    // The floating-point fields are compared by their bits, so a NaN equals the same NaN and 0.0
    // differs from -0.0.
    if (o == nullptr || !GObject::Equals(other) || o->value != value || o->name != name || o->wide != wide ||
        std::memcmp(&o->f, &f, sizeof f) != 0 || std::memcmp(&o->d, &d, sizeof d) != 0)
      return false;
    // With at least one member empty, the leaves are equal only if both are. Past this line both
    // exist, and the comparison goes down the chain.
    if (!member || !o->member) return !member && !o->member;
    return member->Equals(o->member.Get());
  }

  int16_t value = 0;
  float f = 0;
  double d = 0;
  std::string name;
  std::u16string wide;
  GCountedPtr member;
};

// A class with only its version and one value, of another family than GTestLeaf.
class GTestOther : public GObject {
  DRV_PERSISTENT_CLASS(GTestOther, GObject, 3002)

 public:
  static constexpr uint32_t kVersion = 1;
  uint32_t StoreSize() const override { return GObject::StoreSize() + 4 + 4; }
  void Store(GValueOutStream& s) const override {
    GObject::Store(s);
    s.PutULong(kVersion);
    s.PutLong(number);
  }
  void Restore(GValueInStream& s) override {
    GObject::Restore(s);
    if (!RestoreVersion(s, kVersion)) return;
    s.GetLong(number);
  }
  int32_t number = 42;
};

// Registers the core classes and the test classes once.
inline void RegisterTestClasses() {
  GClassFactory::Register(CoreClassEntries());
  GClassFactory::Register(GTestLeaf::ClassEntry().create, GTestLeaf::kClassId, GTestLeaf::kClassName);
  GClassFactory::Register(GTestOther::ClassEntry().create, GTestOther::kClassId, GTestOther::kClassName);
}

// Bytes from a hex text; spaces are ignored.
inline std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> out;
  // The first digit of a pair, 0 to 15, or -1 while none is waiting.
  int hi = -1;
  for (char c : text) {
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    // Skipping keeps a waiting digit, so "3 A" still gives the byte 3A.
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  // A last digit without a partner adds nothing: "3A F" gives one byte.
  return out;
}

inline std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }
