// Feeds arbitrary bytes to the object reader. The first byte picks the encoding: 0 portable, 1 binary,
// 2 endian-aware, 3 the file form. A tree that reads back is walked, copied and stored again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/compos.h"
#include "fuzztemp.h"
#include "core/crtlocale.h"
#include "core/objstream.h"
#include "tests/testclasses.h"

namespace {

void Exercise(GObject& tree) {
  (void)tree.GetTotalCount();
  std::unique_ptr<GObject> copy(tree.DeepCopy());
  (void)copy->Equals(&tree);
  (void)tree.FindById(12345);
  (void)StoredObjectSize(&tree);
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr again = RestoreFromBytes(StoreToBytes(&tree, kind), kind);
    if (!again) __builtin_trap();
  }
}

const std::string& FilePath() {
  static const std::string path = fuzztemp::Base() + "/objread_fuzz." + std::to_string(::getpid());
  return path;
}

void RemoveFile() { std::remove(FilePath().c_str()); }

// The seeds: a small tree (leaves and a nested composite) stored in each in-memory encoding, behind the
// byte that picks it.
void WriteSeeds() {
  if (fuzztemp::SeedFolder().empty()) return;
  GCountedPtr tree(new MPersistentComposite(1));
  tree->AddChild(new GTestLeaf(2, 5));
  auto* nested = new MPersistentComposite(3);
  nested->AddChild(new GTestLeaf(4, -7));
  nested->AddChild(new GTestLeaf(5, 300));
  tree->AddChild(nested);
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
    const std::vector<uint8_t> stored = StoreToBytes(tree.Get(), kind);
    seed.insert(seed.end(), stored.begin(), stored.end());
    fuzztemp::WriteSeed("tree" + std::to_string(kind), seed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterTestClasses();
  (void)FilePath();  // made before the exit handler is registered, so that it outlives the handler
  std::atexit(RemoveFile);
  WriteSeeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] & 3;
  static int locale = -1;
  if (locale != (data[0] & 4)) {
    locale = data[0] & 4;
    crtlocale::SetLocale(locale != 0 ? ".ACP" : "C");
  }
  std::span<const uint8_t> body(data + 1, size - 1);
  GCountedPtr tree;
  if (kind == 3) {
    FILE* f = std::fopen(FilePath().c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
    GValueFile file(FilePath().c_str(), GCFile::Mode::kRead);
    tree = ReadObject(file);
    if (!file.In().IsGood()) tree.Reset();
  } else {
    tree = RestoreFromBytes(body, kind);
  }
  if (tree) Exercise(*tree);
  return 0;
}
