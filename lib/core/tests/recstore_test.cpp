#include "core/recstore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "storetest.h"
#include "testclasses.h"

namespace {

using storetest::AuditBlocks;
using storetest::ReadFile;
using storetest::TempFolder;

// Opens a fresh handle on the file (the open file lives while a handle holds it).
std::unique_ptr<MPersistentCompositeOnDisk> Handle(const std::string& path, int deleteFile = 0) {
  return std::make_unique<MPersistentCompositeOnDisk>(path, deleteFile, 0);
}

GTestLeaf* Leaf(int32_t id, int16_t value, std::string name = "") {
  auto* leaf = new GTestLeaf(id, value);
  leaf->name = std::move(name);
  return leaf;
}

// Stores a leaf that the test keeps; the store writes a copy into the file.
void Store(MPersistentCompositeOnDisk& handle, int32_t id, int16_t value, std::string name = "") {
  GCountedPtr leaf(Leaf(id, value, std::move(name)));
  handle.AddChildOnDisk(leaf.Get());
}

// The top-level objects of the file, read back through an iterator, by attribute id.
std::vector<GCountedPtr> ReadAll(MPersistentCompositeOnDisk& handle) {
  std::vector<GCountedPtr> out;
  auto it = handle.CreateIterator();
  while (it->Next()) {
    EXPECT_EQ(it->Current(), nullptr);
    out.push_back(it->CurrentCounted());
  }
  return out;
}

// Everything in the file is accounted for: each allocated block is the index information, a B-tree node
// or the block of one key, and the keys are the records' (plus "IndexOfRecords" when the file is closed).
void ExpectNothingLeaked(const std::string& path, int records, bool closed) {
  GBlockFile file;
  ASSERT_TRUE(file.Open(path));
  GBTree index(file);
  ASSERT_TRUE(index.Load(file.Start()));
  int depth = 0;
  int nodes = 0;
  ASSERT_TRUE(index.Verify(depth, nodes));
  EXPECT_EQ(index.Count(), records + (closed ? 1 : 0));
  int32_t offset = 0;
  EXPECT_EQ(index.Find(GBTree::MakeKey("IndexOfRecords"), offset),
            closed ? GBTree::Result::kOk : GBTree::Result::kAbsent);
  const auto audit = AuditBlocks(file);
  ASSERT_TRUE(audit.ok);
  EXPECT_EQ(audit.allocated, 1 + nodes + index.Count());
}

// Records in the index tree of an open file, composites and their children included.
int RecordsBelow(GRecordComposite& parent) {
  int n = 0;
  for (uint32_t i = 0; i < parent.RecordCount(); ++i) {
    ++n;
    if (auto* composite = dynamic_cast<GRecordComposite*>(parent.RecordAt(i))) n += RecordsBelow(*composite);
  }
  return n;
}

class RecordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    GClassFactory::Register(RecordStoreClassEntries());
  }
  TempFolder folder;
  std::string path = folder.File("held.rec");
};

TEST_F(RecordStoreTest, NewFileHasTheExactHeaderFreeListAndIndexRecord) {
  auto handle = Handle(path);
  ASSERT_FALSE(handle->HasFailed());
  const auto bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 324u);
  // start 284, end 280 + 44, node size 268; the first node: magic, no entries, next is itself.
  EXPECT_EQ(storetest::Hex(bytes, 0, 16), "1c 01 00 00 44 01 00 00 0c 01 00 00 35 12 00 00");
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 272), std::vector<uint8_t>(256, 0));
  EXPECT_EQ(storetest::Hex(bytes, 272, 8), "00 00 00 00 0c 00 00 00");
  // The B-tree information record in a block of 44: root -1, -1, version 512, no keys, key length 16,
  // order 10, fill 10, -1, the next record key 1, keys compared as strings.
  EXPECT_EQ(storetest::Hex(bytes, 280, 44),
            "2c 00 00 00 ff ff ff ff ff ff ff ff 00 02 00 00 00 00 00 00 10 00 00 00 0a 00 00 00 "
            "0a 00 00 00 ff ff ff ff 01 00 00 00 00 00 00 00");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Closed, the empty index of records is written into the next block under "IndexOfRecords".
  handle.reset();
  const auto closed = ReadFile(path);
  ASSERT_GE(closed.size(), 360u);
  EXPECT_EQ(storetest::Hex(closed, 324, 36),
            "24 00 00 00 88 88 00 00 11 03 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "01 00 00 00 00 00 00 00");
  ExpectNothingLeaked(path, 0, true);
}

TEST_F(RecordStoreTest, StoredObjectsComeBackAfterReopening) {
  {
    auto handle = Handle(path);
    Store(*handle, 1, 10, "one");
    Store(*handle, 2, 20, "two");
    EXPECT_EQ(handle->GetCount(), 2u);
    // While the file is open its index lives in memory: no "IndexOfRecords" key.
    ExpectNothingLeaked(path, 2, false);
  }
  ExpectNothingLeaked(path, 2, true);
  auto handle = Handle(path);
  const auto objects = ReadAll(*handle);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_TRUE(objects[0]->Equals(GCountedPtr(Leaf(1, 10, "one")).Get()));
  EXPECT_TRUE(objects[1]->Equals(GCountedPtr(Leaf(2, 20, "two")).Get()));
  EXPECT_EQ(handle->GetCount(), 2u);
  ExpectNothingLeaked(path, 2, false);  // the index was taken out again
}

TEST_F(RecordStoreTest, ObjectsSharingASerialAreKeptApart) {
  auto handle = Handle(path);
  GCountedPtr first(Leaf(1, 10));
  first->SetSerial(255);
  GCountedPtr second(Leaf(2, 20));
  second->SetSerial(255);
  handle->AddChildOnDisk(first.Get());
  handle->AddChildOnDisk(first.Get());  // one object stored twice
  handle->AddChildOnDisk(second.Get());
  EXPECT_EQ(handle->GetCount(), 3u);
  ExpectNothingLeaked(path, 3, false);

  // Finds by serial answer the first; taking it out leaves the others whole.
  GCountedPtr found = handle->FindCountedEqual(second.Get());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetId(), 1);
  GCountedPtr taken = handle->RemoveChildOnDisk(second.Get());
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->GetId(), 1);
  EXPECT_EQ(taken->GetSerial(), 255u);
  auto objects = ReadAll(*handle);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->GetId(), 1);
  EXPECT_EQ(objects[1]->GetId(), 2);
  ExpectNothingLeaked(path, 2, false);

  // The iterator acts on its current record, not on the first with that serial.
  auto it = handle->CreateIterator();
  ASSERT_TRUE(it->Next());
  ASSERT_TRUE(it->Next());
  it->RemoveCurrent();
  EXPECT_FALSE(it->Next());
  objects = ReadAll(*handle);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->GetId(), 1);
  it.reset();
  ExpectNothingLeaked(path, 1, false);
}

TEST_F(RecordStoreTest, IteratorRemovesAndReplacesItsCurrentRecord) {
  auto handle = Handle(path);
  for (int i = 1; i <= 4; ++i) Store(*handle, i, static_cast<int16_t>(i * 10));
  auto it = handle->CreateIterator();
  std::vector<int32_t> seen;
  while (it->Next()) {
    GCountedPtr current = it->CurrentCounted();
    seen.push_back(current->GetId());
    if (current->GetId() == 2) it->RemoveCurrent();  // the next Next() still finds 3
    if (current->GetId() == 3) it->ReplaceCurrent(Leaf(33, 330));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4}));
  std::vector<int32_t> ids;
  for (const auto& object : ReadAll(*handle)) ids.push_back(object->GetId());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 33, 4}));  // the replacement takes the old place
}

TEST_F(RecordStoreTest, CompositesAreStoredAsAShellAndTheirChildren) {
  auto handle = Handle(path);
  GCountedPtr page(new MPersistentComposite(70));
  page->AddChild(Leaf(71, 1, "a"));
  page->AddChild(Leaf(72, 2, "b"));
  handle->AddChildOnDisk(page.Get());
  EXPECT_EQ(handle->GetCount(), 2u);  // composites count their children
  ExpectNothingLeaked(path, 3, false);  // three blocks: the shell and two children

  GCountedPtr back = handle->FindCountedById(70);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->TypeId(), MPersistentComposite::kClassId);
  EXPECT_EQ(back->GetSerial(), page->GetSerial());
  EXPECT_TRUE(back->Equals(page.Get()));  // same id, children equal and in order

  // A child is found, replaced and taken out inside the stored composite.
  GCountedPtr child = handle->FindCountedById(72);
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->Equals(GCountedPtr(Leaf(72, 2, "b")).Get()));
  GCountedPtr replacement(Leaf(75, 5));
  EXPECT_EQ(handle->ReplaceByIdOnDisk(71, replacement.Get()), 1);
  back = handle->FindCountedById(70);
  ASSERT_EQ(back->GetCount(), 2u);
  EXPECT_EQ(back.As<MPersistentComposite>()->ChildAt(0)->GetId(), 75);  // in the old child's place
  EXPECT_TRUE(handle->RemoveByIdOnDisk(72));
  back = handle->RemoveByIdOnDisk(70);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetCount(), 1u);
  EXPECT_EQ(back.As<MPersistentComposite>()->ChildAt(0)->GetId(), 75);
  EXPECT_EQ(handle->GetCount(), 0u);
  ExpectNothingLeaked(path, 0, false);
}

TEST_F(RecordStoreTest, HandlesAreStoredAsProxiesAndFindsContinueInTheirFile) {
  const std::string inner = folder.File("inner.rec");
  auto innerHandle = Handle(inner);
  Store(*innerHandle, 500, 5, "inside");
  auto handle = Handle(path);
  Store(*handle, 1, 1);
  handle->AddChildOnDisk(innerHandle.get());
  EXPECT_EQ(handle->GetCount(), 2u);  // a proxy counts one
  auto* proxy = dynamic_cast<GRecordProxy*>(handle->GetImp()->Root().RecordAt(1));
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->StoredClass(), classid::kPersistentCompositeOnDisk);

  GCountedPtr found = handle->FindCountedByClassId(GTestLeaf::kClassId);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetId(), 1);
  found = handle->FindCountedById(500);  // not in this file: found in the inner one
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->Equals(GCountedPtr(Leaf(500, 5, "inside")).Get()));

  // Stored handles come back attached to their file, after the outer file was closed and reopened.
  handle.reset();
  handle = Handle(path);
  found = handle->FindCountedById(500);
  ASSERT_TRUE(found);
  GCountedPtr storedHandle = handle->FindCountedByClassId(classid::kPersistentCompositeOnDisk);
  auto* restored = storedHandle.As<MPersistentCompositeOnDisk>();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetName(), inner);
  EXPECT_EQ(restored->GetState(), MPersistentCompositeOnDisk::kAttached);
  EXPECT_EQ(restored->GetImp(), innerHandle->GetImp());  // one open file per name

  // A file never holds a handle on itself.
  handle->AddChildOnDisk(handle.get());
  EXPECT_EQ(handle->GetCount(), 2u);
}

TEST_F(RecordStoreTest, HandlesShareOneOpenFileAndDeleteItWhenFlagged) {
  auto first = Handle(path, 1);
  auto second = Handle(path);
  EXPECT_EQ(first->GetImp(), second->GetImp());
  MPersistentCompositeOnDisk copy(*first);
  EXPECT_EQ(copy.GetImp(), first->GetImp());
  EXPECT_TRUE(copy.Equals(first.get()));
  Store(*first, 1, 1);
  EXPECT_EQ(second->GetCount(), 1u);

  // Detaching one handle closes nothing while others hold the file; attaching again shares it.
  first->Detach();
  EXPECT_EQ(first->GetState(), MPersistentCompositeOnDisk::kDetached);
  EXPECT_EQ(first->GetCount(), 1u);  // re-attached on use
  EXPECT_EQ(first->GetImp(), second->GetImp());

  first.reset();  // deletes the file; the others keep their open file working
  EXPECT_FALSE(std::filesystem::exists(path));
  Store(*second, 2, 2);
  EXPECT_EQ(second->GetCount(), 2u);
  EXPECT_EQ(copy.GetCount(), 2u);
  EXPECT_FALSE(second->HasFailed());
}

TEST_F(RecordStoreTest, RemoveAllErasesAndRecreatesTheFile) {
  auto handle = Handle(path);
  for (int i = 0; i < 50; ++i) Store(*handle, i, static_cast<int16_t>(i), std::string(i, 'x'));
  handle->RemoveAll();
  EXPECT_FALSE(handle->HasFailed());
  EXPECT_EQ(handle->GetCount(), 0u);
  EXPECT_EQ(ReadFile(path).size(), 324u);  // a new file again
  Store(*handle, 7, 7);
  handle.reset();
  handle = Handle(path);
  const auto objects = ReadAll(*handle);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->GetId(), 7);
}

TEST_F(RecordStoreTest, StoredHandleHasItsPersistedFormAndOnlyReattachesExistingFiles) {
  auto handle = Handle(path, 1);
  handle->SetSerial(9);
  const auto bytes = StoreToBytes(handle.get(), kBinaryKind);
  // ':' 781 '{' root part (version 1, id 0, serial 9), version 1, attached, the name, delete flag, '}'.
  std::string expected = "3a 0d 03 7b 01 00 00 00 00 00 00 00 09 00 00 00 01 00 00 00 01 00 00 00 ";
  char length[40];
  std::snprintf(length, sizeof length, "%02x 00 00 00 %02x 00 00 00", static_cast<unsigned>(path.size()),
                static_cast<unsigned>(path.size()));
  expected += length;
  EXPECT_EQ(storetest::Hex(bytes, 0, 32), expected);
  EXPECT_EQ(storetest::Hex(bytes, 32 + path.size(), 5), "01 00 00 00 7d");

  GCountedPtr restored = RestoreFromBytes(bytes, kBinaryKind);
  auto* copy = restored.As<MPersistentCompositeOnDisk>();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetImp(), handle->GetImp());

  // A stored name of a file that does not exist is neither created nor deleted.
  const std::string missing = folder.File("missing.rec");
  auto other = Handle(missing, 1);
  const auto otherBytes = StoreToBytes(other.get(), kBinaryKind);
  other.reset();
  ASSERT_FALSE(std::filesystem::exists(missing));
  restored = RestoreFromBytes(otherBytes, kBinaryKind);
  ASSERT_NE(restored.As<MPersistentCompositeOnDisk>(), nullptr);
  EXPECT_TRUE(restored.As<MPersistentCompositeOnDisk>()->HasFailed());
  restored.As<MPersistentCompositeOnDisk>()->Detach();
  EXPECT_EQ(restored->GetCount(), 0u);  // attaching again on use still creates nothing
  EXPECT_FALSE(std::filesystem::exists(missing));
  storetest::WriteFile(missing, {'k', 'e', 'e', 'p'});
  restored = GCountedPtr();  // a failed restored handle never deletes what the name now names
  EXPECT_TRUE(std::filesystem::exists(missing));
}

TEST_F(RecordStoreTest, DamagedOrUnsafeFilesFailTheHandleWithoutEndingTheProcess) {
  { auto handle = Handle(path); Store(*handle, 1, 1, "x"); }
  const auto good = ReadFile(path);
  struct Case {
    const char* what;
    std::size_t at;
    int32_t value;
  };
  const Case cases[] = {
      {"free-list node size", 8, 92},
      {"first node magic", 12, 0x1234},
      {"index record version", 284 + 8, 7},
      {"root node offset", 284, 0x40000000},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    storetest::PutInt(bytes, c.at, c.value);
    storetest::WriteFile(path, bytes);
    auto handle = Handle(path);
    EXPECT_TRUE(handle->HasFailed()) << c.what;
    Store(*handle, 2, 2);
    EXPECT_EQ(handle->GetCount(), 0u) << c.what;
    EXPECT_FALSE(handle->FindCountedById(1)) << c.what;
  }

  // The stored index of records itself damaged: its block's class id.
  {
    storetest::WriteFile(path, good);
    GBlockFile file;
    ASSERT_TRUE(file.Open(path));
    GBTree index(file);
    ASSERT_TRUE(index.Load(file.Start()));
    int32_t offset = 0;
    ASSERT_EQ(index.Find(GBTree::MakeKey("IndexOfRecords"), offset), GBTree::Result::kOk);
    auto bytes = good;
    bytes[static_cast<std::size_t>(offset) + 4] = 0x99;
    storetest::WriteFile(path, bytes);
  }
  auto handle = Handle(path);
  EXPECT_TRUE(handle->HasFailed());
  EXPECT_EQ(handle->GetCount(), 0u);
  handle.reset();

  ASSERT_EQ(::chmod(folder.Path().c_str(), 0770), 0);  // a folder the group can write
  auto unsafe = Handle(folder.File("new.rec"));
  EXPECT_TRUE(unsafe->HasFailed());
  EXPECT_FALSE(std::filesystem::exists(folder.File("new.rec")));
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0700), 0);
}

// A damaged record file whose header ends its data area far past the file's end, and whose index block
// claims to hold that much: opening it fails as for any damage, and costs no more memory than the file
// holds (it once made the reader allocate and zero the 218 MB the block claimed). Measured in a process
// of its own, whose peak resident size starts where the test's stands.
TEST_F(RecordStoreTest, ADamagedLengthCostsNoMoreThanTheFileHolds) {
  {
    auto handle = Handle(path);
    for (int16_t i = 0; i < 12; ++i) Store(*handle, i + 1, i, "record " + std::to_string(i));
  }
  int32_t offset = 0;
  {
    GBlockFile file;
    ASSERT_TRUE(file.Open(path));
    GBTree index(file);
    ASSERT_TRUE(index.Load(file.Start()));
    ASSERT_EQ(index.Find(GBTree::MakeKey("IndexOfRecords"), offset), GBTree::Result::kOk);
  }
  auto bytes = ReadFile(path);
  constexpr int32_t kClaimed = 218 << 20;
  storetest::PutInt(bytes, static_cast<std::size_t>(offset) - 4, kClaimed);
  storetest::PutInt(bytes, 4, offset - 4 + kClaimed);  // the data area's end, past the file's
  storetest::WriteFile(path, bytes);
  SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(statm);
    }
    int failed = 0;
    {
      auto handle = Handle(path);
      failed = handle->HasFailed() ? 1 : 0;
      failed &= handle->GetCount() == 0 ? 1 : 0;
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const long grownKb = usage.ru_maxrss - resident * (::sysconf(_SC_PAGESIZE) / 1024);
    const long report[2] = {failed, grownKb};
    if (::write(fds[1], report, sizeof report) != static_cast<ssize_t>(sizeof report)) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  long report[2] = {-1, -1};
  const ssize_t got = ::read(fds[0], report, sizeof report);
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof report));
  EXPECT_EQ(report[0], 1) << "the damaged file opened";
  EXPECT_LT(report[1], 16 * 1024) << "the reader's peak grew by " << report[1] << " KB";
}

// The randomised test: stores, replaces, erases, takes out and reopens many records of varied sizes and
// checks the file against an in-memory reference after every phase. The index grows to several levels
// and shrinks again (B-tree splits and merges) and the free list fills and merges.
TEST_F(RecordStoreTest, RandomOperationsMatchAReferenceMapAcrossReopening) {
  std::mt19937 gen(20261214);
  struct Expected {
    int16_t value;
    std::string name;
    std::vector<int32_t> children;  // for composites: the children's ids, in order
  };
  std::map<int32_t, Expected> reference;  // top-level objects and composite children, by id
  std::map<int32_t, int32_t> parentOf;    // child id -> composite id
  std::vector<int32_t> topLevel;          // top-level ids in index order
  int32_t nextId = 1;
  auto handle = Handle(path);
  auto randomName = [&] { return std::string(gen() % 4 == 0 ? gen() % 400 : gen() % 24, 'a' + gen() % 26); };
  int maxDepth = 0;
  bool shrank = false;
  int freeEntriesSeen = 0;

  auto check = [&](bool reopen) {
    if (reopen) {
      handle.reset();
      handle = Handle(path);
    }
    ASSERT_FALSE(handle->HasFailed()) << handle->GetImp()->LastError();
    const auto objects = ReadAll(*handle);
    ASSERT_EQ(objects.size(), topLevel.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const Expected& e = reference.at(topLevel[i]);
      ASSERT_TRUE(objects[i]);
      ASSERT_EQ(objects[i]->GetId(), topLevel[i]);
      if (e.children.empty()) {
        auto* leaf = objects[i].As<GTestLeaf>();
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->value, e.value);
        EXPECT_EQ(leaf->name, e.name);
      } else {
        auto* composite = objects[i].As<MPersistentComposite>();
        ASSERT_NE(composite, nullptr);
        ASSERT_EQ(composite->GetCount(), e.children.size());
        for (std::size_t c = 0; c < e.children.size(); ++c) {
          auto* child = dynamic_cast<GTestLeaf*>(composite->ChildAt(static_cast<uint32_t>(c)));
          ASSERT_NE(child, nullptr);
          EXPECT_EQ(child->GetId(), e.children[c]);
          EXPECT_EQ(child->value, reference.at(e.children[c]).value);
          EXPECT_EQ(child->name, reference.at(e.children[c]).name);
        }
      }
    }
    const int records = RecordsBelow(handle->GetImp()->Root());
    ExpectNothingLeaked(path, records, false);
    GBlockFile file;
    ASSERT_TRUE(file.Open(path));
    const auto audit = AuditBlocks(file);
    freeEntriesSeen = std::max(freeEntriesSeen, audit.freeEntries);
    GBTree index(file);
    ASSERT_TRUE(index.Load(file.Start()));
    int depth = 0;
    int nodes = 0;
    ASSERT_TRUE(index.Verify(depth, nodes));
    if (depth < maxDepth) shrank = true;
    maxDepth = std::max(maxDepth, depth);
  };

  auto storeOne = [&] {
    const int32_t id = nextId++;
    if (gen() % 5 == 0) {
      GCountedPtr composite(new MPersistentComposite(id));
      Expected e{0, "", {}};
      const int n = 1 + static_cast<int>(gen() % 3);
      for (int c = 0; c < n; ++c) {
        const int32_t childId = nextId++;
        const auto value = static_cast<int16_t>(gen());
        const std::string name = randomName();
        composite->AddChild(Leaf(childId, value, name));
        reference[childId] = {value, name, {}};
        parentOf[childId] = id;
        e.children.push_back(childId);
      }
      handle->AddChildOnDisk(composite.Get());
      reference[id] = e;
    } else {
      const auto value = static_cast<int16_t>(gen());
      const std::string name = randomName();
      Store(*handle, id, value, name);
      reference[id] = {value, name, {}};
    }
    topLevel.push_back(id);
  };

  auto eraseAll = [&](int32_t id) {
    for (int32_t child : reference.at(id).children) {
      reference.erase(child);
      parentOf.erase(child);
    }
    reference.erase(id);
  };

  auto mutateOne = [&] {
    const int32_t id = topLevel[gen() % topLevel.size()];
    const Expected e = reference.at(id);
    switch (gen() % 4) {
      case 0: {  // take a top-level object out
        GCountedPtr taken = handle->RemoveByIdOnDisk(id);
        ASSERT_TRUE(taken);
        ASSERT_EQ(taken->GetId(), id);
        ASSERT_EQ(taken->GetCount(), e.children.empty() ? 1u : e.children.size());
        eraseAll(id);
        topLevel.erase(std::find(topLevel.begin(), topLevel.end(), id));
        break;
      }
      case 1: {  // replace it by a leaf of the same id, in place
        const auto value = static_cast<int16_t>(gen());
        const std::string name = randomName();
        GCountedPtr replacement(Leaf(id, value, name));
        ASSERT_EQ(handle->ReplaceByIdOnDisk(id, replacement.Get()), 1);
        eraseAll(id);
        reference[id] = {value, name, {}};
        break;
      }
      case 2: {  // replace a child inside a stored composite
        if (e.children.empty()) break;
        const std::size_t c = gen() % e.children.size();
        const int32_t childId = e.children[c];
        const auto value = static_cast<int16_t>(gen());
        GCountedPtr replacement(Leaf(childId, value, randomName()));
        ASSERT_EQ(handle->ReplaceByIdOnDisk(childId, replacement.Get()), 1);
        reference[childId] = {value, replacement.As<GTestLeaf>()->name, {}};
        break;
      }
      default: {  // read it back without taking it out
        GCountedPtr found = handle->FindCountedById(id);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->GetId(), id);
      }
    }
  };

  for (int phase = 0; phase < 6; ++phase) {
    const bool growing = phase % 3 != 2;
    for (int step = 0; step < 400; ++step) {
      if (topLevel.empty() || (growing && gen() % 10 < 7)) {
        storeOne();
      } else {
        mutateOne();
      }
      if (HasFatalFailure()) return;
    }
    if (!growing) {
      while (topLevel.size() > 15) {
        mutateOne();
        const int32_t id = topLevel[gen() % topLevel.size()];
        ASSERT_TRUE(handle->RemoveByIdOnDisk(id));
        eraseAll(id);
        topLevel.erase(std::find(topLevel.begin(), topLevel.end(), id));
        if (HasFatalFailure()) return;
      }
    }
    check(/*reopen=*/phase % 2 == 1);
    if (HasFatalFailure()) return;
  }
  EXPECT_GE(maxDepth, 3);
  EXPECT_TRUE(shrank);
  EXPECT_GT(freeEntriesSeen, 32);  // more than one free-list node's worth, merged where they touch

  handle->RemoveAll();
  reference.clear();
  topLevel.clear();
  check(true);
}

TEST_F(RecordStoreTest, TwoThreadsStoringIntoOneFileLoseNothing) {
  auto handle = Handle(path);
  auto work = [&](int32_t first) {
    MPersistentCompositeOnDisk mine(path, 0, 0);
    for (int32_t i = 0; i < 300; ++i) Store(mine, first + i, static_cast<int16_t>(i), "thread");
  };
  std::thread a(work, 1000);
  std::thread b(work, 2000);
  a.join();
  b.join();
  EXPECT_EQ(handle->GetCount(), 600u);
  for (int32_t id : {1000, 1299, 2000, 2299}) EXPECT_TRUE(handle->FindCountedById(id)) << id;
  ExpectNothingLeaked(path, 600, false);
}

// Random damage anywhere in a closed record file: opening, reading, storing and closing it fail or
// succeed, but never crash, hang or read outside the file.
TEST_F(RecordStoreTest, RandomlyDamagedFilesAreHandled) {
  {
    auto handle = Handle(path);
    for (int i = 0; i < 60; ++i) Store(*handle, i, static_cast<int16_t>(i), std::string(i % 7, 'n'));
    GCountedPtr page(new MPersistentComposite(100));
    page->AddChild(Leaf(101, 1));
    handle->AddChildOnDisk(page.Get());
  }
  const auto good = ReadFile(path);
  std::mt19937 gen(4242);
  for (int trial = 0; trial < 250; ++trial) {
    auto bytes = good;
    const int flips = 1 + static_cast<int>(gen() % 4);
    for (int f = 0; f < flips; ++f) bytes[gen() % bytes.size()] ^= static_cast<uint8_t>(1 + gen() % 255);
    storetest::WriteFile(path, bytes);
    auto handle = Handle(path);
    EXPECT_LE(handle->GetCount(), 61u);
    EXPECT_LE(ReadAll(*handle).size(), 61u);
    handle->FindCountedById(101);
    Store(*handle, 500, 5);
    handle->RemoveByIdOnDisk(3);
  }
}

}  // namespace
