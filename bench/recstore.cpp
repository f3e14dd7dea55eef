// Record files with 10,000 small command records: storing them into a new file (closing it writes the
// index), and reading them all back through the iterator of the reopened file. Compare items_per_second
// between builds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/recstore.h"
#include "core/vstream.h"

namespace {

constexpr int kRecords = 10000;

// A command-sized object: a rectangle and a colour after the root part.
class GBenchCommand : public GObject {
  DRV_PERSISTENT_CLASS(GBenchCommand, GObject, 3901)

 public:
  static constexpr uint32_t kVersion = 1;
  GBenchCommand() = default;
  // left runs from 0 to 3999 and starts again, so the cast to 16 bits keeps its value: id 9999
  // gives 1999.
  explicit GBenchCommand(int32_t id) : GObject(id), left(static_cast<int16_t>(id % 4000)) {}
  // The root part's size plus the version (4), four 16-bit sides (8) and the colour (4). A field
  // added to Store has to be counted here too.
  uint32_t StoreSize() const override { return GObject::StoreSize() + 4 + 8 + 4; }
  void Store(GValueOutStream& s) const override {
    GObject::Store(s);
    s.PutULong(kVersion);
    s.PutShort(left);
    s.PutShort(top);
    s.PutShort(right);
    s.PutShort(bottom);
    s.PutULong(colour);
  }
  void Restore(GValueInStream& s) override {
    GObject::Restore(s);
    // Fields come back in the order Store put them. When RestoreVersion answers false, no field is
    // read and the members keep the values they had.
    if (!RestoreVersion(s, kVersion)) return;
    s.GetShort(left);
    s.GetShort(top);
    s.GetShort(right);
    s.GetShort(bottom);
    s.GetULong(colour);
  }
  int16_t left = 0;
  int16_t top = 100;
  int16_t right = 600;
  int16_t bottom = 700;
  uint32_t colour = 0x00FF8040;
};

// A folder only the current user can write, as record files need.
struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "recbench-XXXXXX").string();
    // mkdtemp writes the folder's name over the X's in the string's own buffer, so pattern becomes
    // the path only once the call has succeeded.
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(RecordStoreClassEntries());
    GClassFactory::Register(&GBenchCommand::CreateInstance, GBenchCommand::kClassId, GBenchCommand::kClassName);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

void Fill(const std::string& file) {
  // The handle goes out of scope at the end of the function, which closes the file, so the index
  // is written inside the time of a caller that times Fill.
  MPersistentCompositeOnDisk handle(file, 0, 0);
  for (int i = 0; i < kRecords; ++i) {
    GBenchCommand command(i);
    handle.AddChildOnDisk(&command);
  }
}

void BM_StoreRecords(benchmark::State& state) {
  Folder folder;
  const std::string file = folder.path + "/store.rec";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(file);
    state.ResumeTiming();
    Fill(file);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  // The last run's file is still there: a run removes only its predecessor's, and the folder goes
  // when the function returns.
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_StoreRecords)->Unit(benchmark::kMillisecond);

void BM_ReadRecordsBack(benchmark::State& state) {
  Folder folder;
  const std::string file = folder.path + "/read.rec";
  Fill(file);
  for (auto _ : state) {
    // Reopening the file and making the iterator count in the time; filling it does not.
    MPersistentCompositeOnDisk handle(file, 0, 0);
    auto it = handle.CreateIterator();
    int read = 0;
    while (it->Next()) {
      GCountedPtr command = it->CurrentCounted();
      benchmark::DoNotOptimize(command.Get());
      read += command ? 1 : 0;
    }
    if (read != kRecords) state.SkipWithError("records lost");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadRecordsBack)->Unit(benchmark::kMillisecond);

}  // namespace
