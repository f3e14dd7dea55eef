// Feeds arbitrary bytes to the record store as a record file: a damaged or hostile file is opened,
// read, written and closed, first through the block file and its B-tree, then through a handle (every
// record read back, objects stored, replaced and taken out, the index written on close), and opened
// once more. Nothing may crash, hang or touch memory outside the file's data.
//
// Seeds: with FUZZ_SEED_DIR set, the harness writes small record files of its own there at start-up (an
// empty store, and one with leaves, a nested page and a removed record); run the core tests with
// DRV_RECSTORE_SEEDS=<folder> and they leave a copy of every file they make there.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/blockfile.h"
#include "core/btree.h"
#include "core/compos.h"
#include "core/recstore.h"
#include "fuzztemp.h"
#include "tests/testclasses.h"

namespace {

// A private folder (mode 0700, as the record files ask for), removed when the process ends.
std::string& Folder() {
  static std::string folder;
  return folder;
}

void RemoveFolder() {
  std::error_code ignored;
  if (!Folder().empty()) std::filesystem::remove_all(Folder(), ignored);
}

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == size;
}

// The block file and its index tree, directly.
void ExerciseBlockFile(const std::string& path) {
  GBlockFile file;
  if (!file.Open(path, false)) return;
  GBTree index(file);
  if (!index.Load(file.Start())) return;
  int depth = 0;
  int nodes = 0;
  (void)index.Verify(depth, nodes);
  int32_t value = 0;
  (void)index.Find(GBTree::MakeKey(MPersistentCompositeOnDiskImp::kIndexKey), value);
  (void)index.Find(GBTree::MakeKey("1"), value);
  for (const char* key : {"fuzz-a", "fuzz-b", "fuzz-c"}) {
    const int32_t block = file.Allocate(24);
    if (block < 0) break;
    (void)file.WriteInt(block, 0x1234);
    (void)index.Insert(GBTree::MakeKey(key), block);
  }
  (void)index.Replace(GBTree::MakeKey("fuzz-b"), 12);
  (void)index.Remove(GBTree::MakeKey("fuzz-a"));
  if (index.Find(GBTree::MakeKey("fuzz-c"), value) == GBTree::Result::kOk) (void)file.Free(value);
  (void)index.Remove(GBTree::MakeKey("fuzz-c"));
  (void)index.Save();
}

// A handle on the file: every record read, objects stored, replaced and taken out, then closed.
void ExerciseHandle(const std::string& path) {
  MPersistentCompositeOnDisk handle(path, 0, 0);
  (void)handle.HasFailed();
  (void)handle.GetCount();
  (void)handle.GetTotalCount();
  {
    std::unique_ptr<GIterator> it = handle.CreateIterator();
    for (int i = 0; it && i < 4096 && it->Next(); ++i) {
      GCountedPtr object = it->CurrentCounted();
      if (object) (void)object->GetTotalCount();
    }
  }
  for (int32_t id : {0, 1, 2, 101}) (void)handle.FindCountedById(id);
  (void)handle.FindCountedByClassId(GTestLeaf::kClassId);
  {
    GCountedPtr leaf(new GTestLeaf(7001, 5));
    handle.AddChildOnDisk(leaf.Get());
    GCountedPtr page(new MPersistentComposite(7002));
    page->AddChild(new GTestLeaf(7003, 6));
    handle.PrependChildOnDisk(page.Get());
    GCountedPtr replacement(new GTestLeaf(1, 9));
    (void)handle.ReplaceByIdOnDisk(1, replacement.Get());
  }
  (void)handle.RemoveByIdOnDisk(2);
  (void)handle.RemoveByClassIdOnDisk(GTestLeaf::kClassId);
  {
    std::unique_ptr<GIterator> it = handle.CreateIterator();
    if (it && it->Next()) it->RemoveCurrent();
  }
}

// The seeds: record files as the store writes them, small enough that a mutation reaches the index and
// the records rather than the free space.
void WriteSeeds() {
  if (fuzztemp::SeedFolder().empty()) return;
  const std::string path = Folder() + "/seed.rec";
  auto take = [&](const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzztemp::WriteSeed(name, bytes);
    ::unlink(path.c_str());
  };
  { MPersistentCompositeOnDisk empty(path, 0, 0); }
  take("empty.rec");
  {
    MPersistentCompositeOnDisk handle(path, 0, 0);
    for (int32_t id = 1; id <= 4; ++id) {
      GCountedPtr leaf(new GTestLeaf(id, static_cast<int16_t>(10 * id)));
      handle.AddChildOnDisk(leaf.Get());
    }
    GCountedPtr page(new MPersistentComposite(101));
    page->AddChild(new GTestLeaf(102, 7));
    page->AddChild(new GTestLeaf(103, 8));
    handle.AddChildOnDisk(page.Get());
    (void)handle.RemoveByIdOnDisk(3);
  }
  take("records.rec");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterTestClasses();
  GClassFactory::Register(RecordStoreClassEntries());
  std::string pattern = (std::filesystem::temp_directory_path() / "recstore-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  Folder() = pattern;
  std::atexit(RemoveFolder);
  WriteSeeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/input.rec";
  if (!WriteInput(path, data, size)) return 0;
  ExerciseBlockFile(path);
  if (!WriteInput(path, data, size)) return 0;
  ExerciseHandle(path);
  // What the close wrote must open again.
  {
    MPersistentCompositeOnDisk again(path, 0, 0);
    (void)again.GetCount();
    std::unique_ptr<GIterator> it = again.CreateIterator();
    for (int i = 0; it && i < 4096 && it->Next(); ++i) (void)it->CurrentCounted();
  }
  ::unlink(path.c_str());
  return 0;
}
