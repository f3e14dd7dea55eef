#include "core/objstream.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/partread.h"
#include "core/trace.h"


namespace {

constexpr uint32_t kFileMagic = 0x8888;
constexpr uint16_t kFileReference = 0xFFFF;

// ---- store tables ---------------------------------------------------------------------------------------

struct StoreTable {
  const void* stream;
  std::unordered_map<const GObject*, int32_t> numbers;
  int32_t next = 1;
  StoreTable* outer;
};
thread_local StoreTable* t_store = nullptr;

// Opens the store table of a stream for one WriteObject; the outermost call makes it.
class StoreScope {
 public:
  explicit StoreScope(const void* stream) {
    for (StoreTable* t = t_store; t != nullptr; t = t->outer) {
      if (t->stream == stream) {
        table_ = t;
        return;
      }
    }
    owned_ = std::make_unique<StoreTable>(StoreTable{stream, {}, 1, t_store});
    table_ = owned_.get();
    t_store = table_;
  }
  ~StoreScope() {
    if (owned_) t_store = owned_->outer;
  }
  bool Created() const { return owned_ != nullptr; }
  StoreTable& Table() { return *table_; }

 private:
  std::unique_ptr<StoreTable> owned_;
  StoreTable* table_ = nullptr;
};

// ---- read tables ----------------------------------------------------------------------------------------

struct ReadEntry {
  GCountedPtr hold;      // objects the read created
  bool complete = true;  // false while the object's restore runs
  bool embedded = false; // restored into a caller's object: never named by a reference
  uint64_t span = 1;     // objects its restore read, itself included, a shared one counted at each place
};

struct ReadTable {
  const void* stream;
  std::vector<ReadEntry> entries;
  // Spans of the objects whose restore is running, innermost last.
  std::vector<uint64_t> open_spans;
  int depth = 0;
  ReadTable* outer;
};
thread_local ReadTable* t_read = nullptr;

class ReadScope {
 public:
  explicit ReadScope(const void* stream) {
    for (ReadTable* t = t_read; t != nullptr; t = t->outer) {
      if (t->stream == stream) {
        table_ = t;
        return;
      }
    }
    owned_ = std::make_unique<ReadTable>();
    owned_->stream = stream;
    owned_->outer = t_read;
    owned_->entries.reserve(30);
    owned_->entries.push_back(ReadEntry{});  // nil is number 0
    table_ = owned_.get();
    t_read = table_;
  }
  ~ReadScope() {
    if (owned_) t_read = owned_->outer;
  }
  bool Created() const { return owned_ != nullptr; }
  ReadTable& Table() { return *table_; }

 private:
  std::unique_ptr<ReadTable> owned_;
  ReadTable* table_ = nullptr;
};

// ---- size tables ----------------------------------------------------------------------------------------

thread_local std::unordered_set<const GObject*>* t_sized = nullptr;

// ---- writing --------------------------------------------------------------------------------------------

void WriteReference(GValueOutStream& s, int32_t number) {
  if (s.Form() == GStreamForm::kFile) {
    s.PutUShort(kFileReference);
  } else {
    s.PutChar('@');
  }
  s.PutInt(number);
}

// ---- reading --------------------------------------------------------------------------------------------

std::string Format(const char* pattern, unsigned a, unsigned b) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// Opens the read table; in the file form the outermost read first takes the magic.
bool BeginRead(GValueInStream& s, ReadScope& scope) {
  if (!s.IsGood()) return false;
  if (scope.Created() && s.Form() == GStreamForm::kFile) {
    uint32_t magic;
    if (!s.GetULong(magic)) return false;
    if (magic != kFileMagic) {
      char text[120];
      std::snprintf(text, sizeof text, "[MAGIC] Bad magic number: %ld (should be %ld)", static_cast<long>(magic),
                    static_cast<long>(kFileMagic));
      s.SetError(text);
      return false;
    }
  }
  if (scope.Table().depth >= kMaxObjectDepth) {
    s.SetError("[DEPTH] Objects nested too deeply");
    return false;
  }
  return true;
}

// Adds the span of an object just read, or referenced again, to the object whose restore reads it. A
// tree whose objects, with shared ones counted at every place they appear, pass kMaxTreeNodes fails, so
// that walking, comparing or copying a restored tree stays linear in its input.
bool AddSpan(GValueInStream& s, ReadTable& table, uint64_t span) {
  if (span > kMaxTreeNodes) {
    s.SetError("[SIZE] Tree too large");
    return false;
  }
  if (table.open_spans.empty()) return true;
  uint64_t& parent = table.open_spans.back();
  parent += span;
  if (parent > kMaxTreeNodes) {
    s.SetError("[SIZE] Tree too large");
    return false;
  }
  return true;
}

GCountedPtr Reference(GValueInStream& s, ReadTable& table) {
  int32_t number;
  if (!s.GetInt(number)) return GCountedPtr();
  if (number < 0 || static_cast<uint64_t>(number) >= table.entries.size()) {
    s.SetError("[REF] Bad persistence reference");
    return GCountedPtr();
  }
  const ReadEntry& e = table.entries[static_cast<size_t>(number)];
  if (number == 0) return GCountedPtr();
  if (!e.complete || e.embedded) {
    // An object still being restored (a reference to an ancestor would make a cycle), or a member that
    // lives inside another object and cannot be shared.
    s.SetError("[REF] Bad persistence reference");
    return GCountedPtr();
  }
  if (!AddSpan(s, table, e.span)) return GCountedPtr();
  return e.hold;
}

// After the marker: reads the class id (and, in the stream form, the opening brace).
bool ReadClassHead(GValueInStream& s, ClassId& id) {
  if (!s.GetUShort(id)) return false;
  if (s.Form() == GStreamForm::kFile) return true;
  char open;
  if (!s.GetChar(open)) return false;
  if (open != '{') {
    s.SetError("[SYNSTREAM] Syntax error in input stream: expected {");
    return false;
  }
  return true;
}

void ReadClassTail(GValueInStream& s) {
  if (s.Form() == GStreamForm::kFile || !s.IsGood()) return;
  char close;
  s.GetChar(close);  // its value is not tested
}

// Restores an object entered in the table as `index`.
bool RestoreEntry(GValueInStream& s, ReadTable& table, size_t index, GObject& object) {
  ++table.depth;
  table.open_spans.push_back(1);
  object.Restore(s);
  const uint64_t span = table.open_spans.back();
  table.open_spans.pop_back();
  --table.depth;
  ReadClassTail(s);
  table.entries[index].complete = true;
  table.entries[index].span = span;
  return s.IsGood() && AddSpan(s, table, span);
}

}  // namespace

void WriteObject(GValueOutStream& s, const GObject* object) {
  StoreScope scope(&s);
  StoreTable& table = scope.Table();
  const bool file = s.Form() == GStreamForm::kFile;
  if (scope.Created() && file) s.PutULong(kFileMagic);
  if (object == nullptr) {
    WriteReference(s, 0);
    return;
  }
  auto found = table.numbers.find(object);
  if (found != table.numbers.end()) {
    WriteReference(s, found->second);
    return;
  }
  table.numbers.emplace(object, table.next++);
  if (!file) s.PutChar(':');
  s.PutUShort(object->TypeId());
  if (!file) s.PutChar('{');
  object->Store(s);
  if (!file) s.PutChar('}');
}

void WriteObject(GValueFile& f, const GObject* object) { WriteObject(f.Out(), object); }

GCountedPtr ReadObject(GValueInStream& s) {
  ReadScope scope(&s);
  if (!BeginRead(s, scope)) return GCountedPtr();
  ReadTable& table = scope.Table();
  ClassId id;
  if (s.Form() == GStreamForm::kFile) {
    if (!s.GetUShort(id)) return GCountedPtr();
    if (id == kFileReference) return Reference(s, table);
  } else {
    char marker;
    if (!s.GetChar(marker)) return GCountedPtr();
    if (marker == '@') return Reference(s, table);
    if (marker != ':') {
      s.SetError("[SYNSTREAM] Syntax error in input stream: expected : or @");
      return GCountedPtr();
    }
    if (!ReadClassHead(s, id)) return GCountedPtr();
  }
  GObject* made = GClassFactory::Create(id);
  if (made == nullptr) {
    s.SetError(Format("[NOCREATE] RWFactory: no create function for class with ID %hu (0x%hx)", id, id));
    return GCountedPtr();
  }
  const size_t index = table.entries.size();
  table.entries.push_back(ReadEntry{GCountedPtr(made), false, false});
  if (!RestoreEntry(s, table, index, *made)) return GCountedPtr();
  return table.entries[index].hold;
}

GCountedPtr ReadObject(GValueFile& f) { return ReadObject(f.In()); }

GCountedPtr ReadObjectOfKind(GValueInStream& s, ClassId kind) {
  GCountedPtr p = ReadObject(s);
  if (p && !p->IsKindOf(kind)) {
    s.SetError(Format("[TYPE] Stored object of class %u where class %u was expected", p->TypeId(), kind));
    return GCountedPtr();
  }
  return p;
}

bool ReadObjectInto(GValueInStream& s, GObject& object) {
  ReadScope scope(&s);
  if (!BeginRead(s, scope)) return false;
  ReadTable& table = scope.Table();
  if (s.Form() != GStreamForm::kFile) {
    char marker;
    if (!s.GetChar(marker)) return false;
    if (marker != ':') {
      s.SetError("[TYPE] Expected a stored object, not a reference");
      return false;
    }
  }
  ClassId id;
  if (!ReadClassHead(s, id)) return false;
  if (id != object.TypeId()) {
    s.SetError(Format("[TYPE] Stored object of class %u where class %u was expected", id, object.TypeId()));
    return false;
  }
  const size_t index = table.entries.size();
  table.entries.push_back(ReadEntry{GCountedPtr(), false, true});
  return RestoreEntry(s, table, index, object);
}

bool ReadObjectInto(GValueFile& f, GObject& object) { return ReadObjectInto(f.In(), object); }

GSizeScope::GSizeScope() : owner_(t_sized == nullptr) {
  if (owner_) t_sized = new std::unordered_set<const GObject*>();
}

GSizeScope::~GSizeScope() {
  if (owner_) {
    delete t_sized;
    t_sized = nullptr;
  }
}

uint32_t NestedStoreSize(const GObject* object) {
  GSizeScope scope;
  if (object == nullptr || !t_sized->insert(object).second) return 6;
  return 2 + object->StoreSize();
}

uint32_t StoredObjectSize(const GObject* object) {
  GSizeScope scope;
  return (scope.IsOutermost() ? 4 : 0) + NestedStoreSize(object);
}

// ---- object streams -------------------------------------------------------------------------------------

GObjectInStream::GObjectInStream(const void* buffer, size_t length, int kind)
    : bytes_(std::make_unique<GMemorySource>(buffer, buffer != nullptr ? length : 0)),
      typed_(MakeValueInStream(kind, *bytes_)) {}

GObjectInStream::GObjectInStream(const char* path, int kind) { OpenFile(path, kind); }

GObjectInStream::GObjectInStream(const char16_t* path, int kind) { OpenFile(path, kind); }

template <typename Char>
void GObjectInStream::OpenFile(const Char* path, int kind) {
  if (file_.Open(path, GCFile::Mode::kRead)) {
    bytes_ = std::make_unique<GFileSource>(file_);
    typed_ = MakeValueInStream(kind, *bytes_);
  } else {
    bytes_ = std::make_unique<GMemorySource>(nullptr, 0);
    typed_ = MakeValueInStream(kind, *bytes_);
    typed_->SetError("[OPEN] Cannot open file");
    typed_->SetBad();
  }
}

GObjectInStream::~GObjectInStream() {
  typed_.reset();
  bytes_.reset();
  file_.Close();
}

uint64_t GObjectInStream::Tell() const { return bytes_->Tell(); }

GObjectOutStream::GObjectOutStream(void* buffer, size_t capacity, int kind)
    : bytes_(std::make_unique<GMemorySink>(buffer, buffer != nullptr ? capacity : 0)),
      typed_(MakeValueOutStream(kind, *bytes_)) {}

GObjectOutStream::GObjectOutStream(const char* path, int kind) { OpenFile(path, kind); }

GObjectOutStream::GObjectOutStream(const char16_t* path, int kind) { OpenFile(path, kind); }

template <typename Char>
void GObjectOutStream::OpenFile(const Char* path, int kind) {
  if (file_.Open(path, GCFile::Mode::kWrite)) {
    bytes_ = std::make_unique<GFileSink>(file_);
    typed_ = MakeValueOutStream(kind, *bytes_);
  } else {
    bytes_ = std::make_unique<GMemorySink>(nullptr, 0);
    typed_ = MakeValueOutStream(kind, *bytes_);
    typed_->SetError("[OPEN] Cannot open file");
    typed_->SetBad();
  }
}

GObjectOutStream::~GObjectOutStream() {
  if (typed_) typed_->Flush();
  typed_.reset();
  bytes_.reset();
  file_.Close();
}

uint64_t GObjectOutStream::Tell() const { return bytes_->Tell(); }

void GObjectOutStream::Seek(uint64_t offset) {
  if (!bytes_->Seek(offset)) typed_->SetError("[SEEKERR] Seek error");
}

std::vector<uint8_t> StoreToBytes(const GObject* object, int kind) {
  std::vector<uint8_t> bytes;
  GVectorSink sink(bytes);
  auto s = MakeValueOutStream(kind, sink);
  WriteObject(*s, object);
  s->Flush();
  return bytes;
}

// WriteObject's framing of an object that its store has not written before, in the stream form: the
// marker, the class id (two bytes in the binary kind), the opening brace; nil and references begin '@'.
bool BeginsAsBinaryObject(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == ':' && bytes[3] == '{';
}

namespace {

// The end of a read of one whole stored tree, with `rest` the input bytes after it that the encoding does
// not allow. The tree must be the whole input: bytes after it mean a damaged or different file, and a tree
// with a part of another class version left unread cannot tell its own bytes from others. Answers the
// tree, or nil with the stream failed and its reason in the error text.
GCountedPtr EndWholeRead(GValueInStream& s, GCountedPtr p, unsigned long unreadBefore, uint64_t rest) {
  if (s.IsGood() && partread::UnreadParts() == unreadBefore && rest != 0)
    s.SetError("[TRAILING] " + std::to_string(rest) + " bytes after the stored object");
  if (!s.IsGood()) {
    p.Reset();
    if (s.ErrorText().empty()) s.SetError("[STREAM] Bad input stream");
  }
  return p;
}

}  // namespace

GCountedPtr ReadWholeObject(GValueInStream& s) {
  const unsigned long unreadBefore = partread::UnreadParts();
  GCountedPtr p = ReadObject(s);
  return EndWholeRead(s, std::move(p), unreadBefore, s.IsGood() ? s.Remaining() : 0);
}

GCountedPtr RestoreFromBytes(std::span<const uint8_t> bytes, int kind, std::string* error) {
  GMemorySource source(bytes);
  auto s = MakeValueInStream(kind, source);
  const unsigned long unreadBefore = partread::UnreadParts();
  GCountedPtr p = ReadObject(*s);
  // Only white space may end a text stream after its tree.
  std::span<const uint8_t> rest = bytes.subspan(bytes.size() - static_cast<size_t>(s->Remaining()));
  if (kind == kPortableKind &&
      std::all_of(rest.begin(), rest.end(), [](uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }))
    rest = {};
  p = EndWholeRead(*s, std::move(p), unreadBefore, rest.size());
  if (!s->IsGood()) DRV_TRACE("stored object refused: %s", s->ErrorText().c_str());
  if (error != nullptr) *error = s->IsGood() ? std::string() : s->ErrorText();
  return p;
}
