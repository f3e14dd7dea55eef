#pragma once
// Object framing of the persisted format, and the object streams that pair a byte stream with a typed
// stream of one kind.
//
// WriteObject writes an object with its framing (or a back reference to an object already written in the
// same store, or nil). ReadObject reads one back: a new object from the class factory, the object a back
// reference names, or none. A malformed, truncated or hostile input makes the read answer none and leaves
// the stream failed with the error text in ErrorText() (and LastPersistenceError()); nothing is shown and
// the process goes on.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "core/object.h"
#include "core/vstream.h"

// Deepest nesting of objects that a read accepts.
constexpr int kMaxObjectDepth = 256;
// Most objects that one read may span, counting a shared object at every place it appears.
constexpr uint64_t kMaxTreeNodes = uint64_t{1} << 20;

void WriteObject(GValueOutStream& s, const GObject* object);
void WriteObject(GValueFile& f, const GObject* object);

GCountedPtr ReadObject(GValueInStream& s);
GCountedPtr ReadObject(GValueFile& f);

// Reads an object that must answer IsKindOf(kind): any other non-nil object fails the stream.
GCountedPtr ReadObjectOfKind(GValueInStream& s, ClassId kind);
template <typename T>
GCountedPtr ReadObjectAs(GValueInStream& s) {
  GCountedPtr p = ReadObjectOfKind(s, T::kClassId);
  if (p && p.As<T>() == nullptr) {
    s.SetError("[TYPE] Stored object of the wrong class");
    return GCountedPtr();
  }
  return p;
}

// Reads the framing of one object into an existing object (an embedded member): the stored class id
// must be the object's own. Answers false, with the stream failed, otherwise.
bool ReadObjectInto(GValueInStream& s, GObject& object);
bool ReadObjectInto(GValueFile& f, GObject& object);

// Bytes that an object takes nested inside a store in the file form: 2 and its StoreSize at its first
// occurrence, 6 for a back reference or nil. Repeats are counted within one outermost call.
uint32_t NestedStoreSize(const GObject* object);
// Bytes of an object in the file form: 4 for the magic when it is outermost, then as nested.
uint32_t StoredObjectSize(const GObject* object);

// Keeps one table of the objects already sized open while it lives, so that repeated objects count as
// back references across a whole tree. NestedStoreSize and the composites open one when none is open.
class GSizeScope {
 public:
  GSizeScope();
  ~GSizeScope();
  GSizeScope(const GSizeScope&) = delete;
  GSizeScope& operator=(const GSizeScope&) = delete;
  // True when no other scope was open on this thread when this one was made.
  bool IsOutermost() const { return owner_; }

 private:
  bool owner_;
};

// An object stream: a byte stream over memory or a file together with a typed stream of one kind. Files
// are named by a narrow path in the ANSI code page or by a wide path (opened as it is, so that a name
// with characters outside the code page still names its own file).
class GObjectStreamBase {
 public:
  virtual ~GObjectStreamBase() = default;
  virtual GValueStreamState& GetStream() = 0;
  virtual uint64_t Tell() const = 0;
  virtual void Seek(uint64_t offset) = 0;
};

class GObjectInStream final : public GObjectStreamBase {
 public:
  GObjectInStream(const void* buffer, size_t length, int kind);
  GObjectInStream(const char* path, int kind);
  GObjectInStream(const char16_t* path, int kind);
  ~GObjectInStream() override;

  GValueInStream& GetStream() override { return *typed_; }
  uint64_t Tell() const override;
  void Seek(uint64_t) override {}

 private:
  template <typename Char>
  void OpenFile(const Char* path, int kind);
  GCFile file_;
  std::unique_ptr<GByteSource> bytes_;
  std::unique_ptr<GValueInStream> typed_;
};

class GObjectOutStream final : public GObjectStreamBase {
 public:
  // Writes into the caller's buffer from its start; writing past the capacity fails the stream.
  GObjectOutStream(void* buffer, size_t capacity, int kind);
  GObjectOutStream(const char* path, int kind);
  GObjectOutStream(const char16_t* path, int kind);
  ~GObjectOutStream() override;

  GValueOutStream& GetStream() override { return *typed_; }
  uint64_t Tell() const override;
  void Seek(uint64_t offset) override;

 private:
  template <typename Char>
  void OpenFile(const Char* path, int kind);
  GCFile file_;
  std::unique_ptr<GByteSink> bytes_;
  std::unique_ptr<GValueOutStream> typed_;
};

// Conveniences over growing memory: an object stored in one kind, and an object read back from bytes.
std::vector<uint8_t> StoreToBytes(const GObject* object, int kind);
// Whether the bytes begin as every object that StoreToBytes writes in the binary kind does: its marker
// ':', its class id and '{'. Bytes that begin otherwise are no such object's, whatever follows.
bool BeginsAsBinaryObject(std::span<const uint8_t> bytes);
GCountedPtr RestoreFromBytes(std::span<const uint8_t> bytes, int kind, std::string* error = nullptr);

// Reads the stored tree that must be the rest of the input, as a data file holds it: bytes after the tree
// (or a part of another class version left unread, which hides where the tree ends) fail the read as
// damaged input. A failed read answers nil and leaves its reason in the stream's error text ("[EOF] ...",
// "[TRAILING] ..."). RestoreFromBytes reads bytes in memory the same way, letting white space end a text
// stream.
GCountedPtr ReadWholeObject(GValueInStream& s);
