// mkmodel: builds the printer model of the Trevan 5150 and writes it as the driver data file, one
// persisted object in the binary encoding.
//
//   mkmodel <output file> [<PCL 5e output file> [<PostScript output file>]]
//
// The second file, when named, holds the PCL 5e model of the printer, the third its PostScript model.
//
// The file is written next to its final place and renamed over it, so that a build that stops half-way
// never leaves a damaged model behind. Before writing, the model is read back and stored again: a model
// that does not come back to the same bytes is not written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "classes.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "model.h"

namespace {

bool WriteAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) return false;
  }
  std::filesystem::rename(temporary, path, error);
  return !error;
}

// Stores the model, checks that it reads back to the same bytes and writes it.
int WriteModel(const GObject* model, const char* path) {
  if (model == nullptr) {
    std::fprintf(stderr, "mkmodel: no model for %s\n", path);
    return 1;
  }
  const std::vector<uint8_t> bytes = StoreToBytes(model, kBinaryKind);
  std::string error;
  GCountedPtr restored = RestoreFromBytes(bytes, kBinaryKind, &error);
  if (!restored) {
    std::fprintf(stderr, "mkmodel: the model does not read back: %s\n", error.c_str());
    return 1;
  }
  if (StoreToBytes(restored.Get(), kBinaryKind) != bytes) {
    std::fprintf(stderr, "mkmodel: the model read back does not store to the same bytes\n");
    return 1;
  }
  if (!WriteAtomically(path, bytes)) {
    std::fprintf(stderr, "mkmodel: cannot write %s\n", path);
    return 1;
  }
  std::printf("mkmodel: %s, %zu bytes\n", path, bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: mkmodel <output file> [<PCL 5e output file> [<PostScript output file>]]\n");
    return 2;
  }
  RegisterSharedClasses(DriverLibrary::Graphics);
  if (const int r = WriteModel(model::BuildDriverData().get(), argv[1]); r != 0) return r;
  if (argc >= 3) {
    if (const int r = WriteModel(model::BuildPcl5eDriverData().get(), argv[2]); r != 0) return r;
  }
  if (argc == 4) return WriteModel(model::BuildPostScriptDriverData().get(), argv[3]);
  return 0;
}
