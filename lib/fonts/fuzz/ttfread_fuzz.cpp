// Feeds arbitrary bytes to the TrueType reader. An input that begins like a font (00 01 00 00, "true"
// or "ttcf") is a font image: a reader over it preloads its tables, maps codes with both vertical
// flags, prepares a bounded set of glyphs (the first and the last ones, and some that the input picks)
// and reads their metrics, and is stored, restored and compared.
// An input that begins with "FDB:" is a companion file of a job's font database (the rest of the
// input): a database loads it, merging its readers into a pool and its font implementations into its
// table, and releases them again. Any other input is a stored reader: it is restored in each encoding
// and used without its font.
//
// Seeds: with FUZZ_SEED_DIR set, start-up writes into that folder, for each font named in
// FUZZ_SEED_FONTS (colon-separated paths), a small font of the font's first glyphs (whose inputs run
// much faster than the whole font's) and a stored reader over it, and a companion file of a font database.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "fuzztemp.h"
#include "core/objstream.h"
#include "fonts/fontclasses.h"
#include "fonts/fontimp.h"
#include "fonts/ftdtabse.h"
#include "fonts/fuzz/smallfont.h"
#include "fonts/textstr.h"
#include "fonts/ttfentry.h"
#include "fonts/ttflpool.h"
#include "fonts/ttimage.h"
#include "winplat/control.h"
#include "winplat/files.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The stored size is exact: the file form writes as many bytes as it says. Checked for readers of up
// to 256 KB, so that whole fonts still run a few times a second.
void CheckStoredSize(const GObject* object) {
  if (StoredObjectSize(object) > (1u << 18)) return;
  std::vector<uint8_t> bytes;
  GVectorSink sink(bytes);
  auto out = MakeFileFormOutStream(sink);
  WriteObject(*out, object);
  Check(bytes.size() == StoredObjectSize(object));
  GMemorySource source(bytes);
  auto in = MakeFileFormInStream(source);
  GCountedPtr back = ReadObject(*in);
  Check(back && back->Equals(object));
}

// The glyphs that one input prepares: the first, the last and the ones the input picks.
constexpr uint32_t kFirstGlyphs = 16;
constexpr uint32_t kLastGlyphs = 4;
constexpr uint32_t kPickedGlyphs = 12;

void Exercise(GTTFontReader& reader, std::span<const uint8_t> data, int32_t symbolSet) {
  (void)reader.HasRequiredTables(nullptr);
  reader.CacheTables(nullptr, symbolSet);
  // Codes: a few from the input and of the Far East ranges for every symbol set, and the low range in
  // Unicode.
  std::vector<uint16_t> codes;
  for (size_t i = 0; i + 1 < data.size() && codes.size() < 32; i += 97) {
    codes.push_back(static_cast<uint16_t>(data[i] << 8 | data[i + 1]));
  }
  for (uint16_t c : {0x20, 0x41, 0xA5, 0x3001, 0x3042, 0x4E00, 0x82A0, 0xA440, 0xF041, 0xFFFF}) codes.push_back(c);
  for (int32_t set : {16, 1, 3, 4, 17, 21, 23}) {
    for (uint16_t code : codes) {
      for (bool vertical : {false, true}) (void)reader.MapCodeToGlyph(nullptr, vertical, code, set);
    }
  }
  for (uint32_t code = 0; code < 0x180; ++code) {
    for (bool vertical : {false, true}) (void)reader.MapCodeToGlyph(nullptr, vertical, static_cast<uint16_t>(code), 16);
  }
  uint16_t count = 0;
  if (!reader.GetNumGlyphs(nullptr, count)) count = 64;
  // A bounded set of glyphs, so that an input runs in a fraction of a second however many glyphs the
  // font claims: the first ones, the last ones, and some that the input picks.
  std::vector<uint16_t> glyphs;
  for (uint32_t g = 0; g < std::min<uint32_t>(count, kFirstGlyphs); ++g) glyphs.push_back(static_cast<uint16_t>(g));
  for (uint32_t back = 1; back <= kLastGlyphs && back <= count; ++back) {
    glyphs.push_back(static_cast<uint16_t>(count - back));
  }
  for (size_t i = 2; i + 1 < data.size() && count > 0 && glyphs.size() < kFirstGlyphs + kLastGlyphs + kPickedGlyphs;
       i += 61) {
    glyphs.push_back(static_cast<uint16_t>((data[i] << 8 | data[i + 1]) % count));
  }
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  // Overlapping loca ranges can give every glyph the whole glyf; the glyph cache keeps a copy per glyph,
  // so the walk stops once 16 MB of glyph data were cached.
  uint64_t cached = 0;
  for (uint16_t g : glyphs) {
    if (cached >= (16u << 20)) break;
    std::unique_ptr<GByteBlock> block;
    cached += reader.GetGlyphData(nullptr, true, g, block);
    GGlyphRequest request;
    request.glyph = g;
    request.code = g;
    request.symbolSet = (g & 1) ? 16 : 4;
    request.wantOutline = (g & 2) != 0;
    (void)reader.GetGlyphInfo(request);
    uint16_t advance = 0;
    int16_t bearing = 0;
    (void)reader.GetHMetrics(nullptr, g, advance, bearing);
    (void)reader.GetVMetrics(nullptr, g, advance, bearing);
  }
  int16_t box[4];
  (void)reader.GetFontBBox(nullptr, box);
  int16_t value = 0;
  (void)reader.GetOS2Field70(nullptr, value);
  for (int table = 0; table < GTTFontReader::kTableCount; ++table) {
    uint8_t bytes[8];
    const uint32_t length = reader.GetTableLength(nullptr, table);
    (void)reader.ReadTable(nullptr, table, length > 8 ? length - 8 : 0, true, bytes, 8);
  }
}

bool LooksLikeFont(std::span<const uint8_t> data) {
  return data.size() >= 4 && (std::memcmp(data.data(), "\x00\x01\x00\x00", 4) == 0 ||
                              std::memcmp(data.data(), "true", 4) == 0 || std::memcmp(data.data(), "ttcf", 4) == 0);
}

// Class id of the harness's font implementation.
constexpr ClassId kFuzzFontImpClass = 3990;

// A font implementation that companion files can carry (the platform's are not part of the library).
class GFuzzFontImp final : public GFontImp {
  DRV_PERSISTENT_CLASS(GFuzzFontImp, GFontImp, kFuzzFontImpClass)

 public:
  GFuzzFontImp() = default;
  GFuzzFontImp(const GFontMetrics& metrics, const GFontRequest& request) : GFontImp(nullptr, metrics, request) {}
  GFuzzFontImp(const GFuzzFontImp& other) : GFontImp(other) {}
  int16_t GetKind() const override { return kBitmapKind; }
  bool IsFontDataValid() override { return true; }
  bool PrepareGlyphForCode(uint16_t, int32_t) override { return true; }
  bool PrepareAllGlyphs(uint32_t, int32_t) override { return true; }
  bool PrepareTextGlyphs(const GTextString&, uint32_t) override { return true; }
};

const GClassEntry kFuzzClasses[] = {GFuzzFontImp::ClassEntry()};

// A pool that makes no readers: only restored ones enter it.
class GFuzzPool final : public GTTFontPool {
 public:
  std::unique_ptr<GTTFontFile> GetFontFile(GNativeFont) override { return nullptr; }
};

// Loads the bytes as a companion file into a database without an owner, looks every font up, and lets
// everything go again.
void LoadCompanionFile(std::span<const uint8_t> bytes) {
  std::string file = fuzztemp::Base() + "/ftdb_fuzz_XXXXXX";
  char* path = file.data();
  const int fd = ::mkstemp(path);
  if (fd < 0) return;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (written) {
    GFuzzPool pool;
    GFontDatabase database(nullptr);
    const std::u16string name = winplat::WindowsPath(path);
    const bool loaded = database.LoadFromFile(name);
    Check(!loaded || database.LoadFromFile(name));
    for (uint32_t id = 0; id < 64; ++id) {
      if (GFontImp* imp = database.Find(id, INT32_MIN)) imp->DropUse();
    }
    database.Release();
    pool.Clear();
  }
  ::unlink(path);
}

// A companion file as a job's font database writes it, with one font, as the "FDB:" seed.
void WriteCompanionSeed() {
  std::string file = fuzztemp::Base() + "/ftdb_fuzz_seed_XXXXXX";
  const int fd = ::mkstemp(file.data());
  if (fd < 0) return;
  ::close(fd);
  ::unlink(file.c_str());  // the database creates the file itself, exclusively
  std::vector<uint8_t> seed = {'F', 'D', 'B', ':'};
  {
    GFuzzPool pool;
    GFontDatabase database(nullptr);
    GFontMetrics metrics;
    metrics.typefaceName = "Seed";
    metrics.emHeight = 24;
    metrics.firstChar = 0x20;
    metrics.lastChar = 0x7E;
    auto* imp = new GFuzzFontImp(metrics, GFontRequest());
    imp->MarkForSave(0);  // a save writes the marked implementations
    database.Add(imp);
    if (database.SaveToFile(winplat::WindowsPath(file))) {
      std::ifstream in(file, std::ios::binary);
      seed.insert(seed.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    database.Release();
    pool.Clear();
  }
  ::unlink(file.c_str());
  fuzztemp::WriteSeed("companion", seed);
}

// Seeds: for each seed font a stored reader and a small font (smallfont.h), and a companion file of a
// font database as the "FDB:" input.
void WriteSeeds() {
  if (fuzztemp::SeedFolder().empty()) return;
  fuzzfonts::WriteSmallFontSeeds();
  int n = 0;
  for (const std::vector<uint8_t>& image : fuzzfonts::SeedFontImages()) {
    GTTImageReader reader(1, fuzzfonts::SmallFont(image, fuzzfonts::kSeedGlyphs), 0, false);
    reader.CacheTables(nullptr, 16);
    for (uint16_t c = 0x20; c < 0x7F; ++c) {
      GGlyphRequest request;
      request.glyph = reader.MapCodeToGlyph(nullptr, false, c, 16);
      (void)reader.GetGlyphInfo(request);
    }
    fuzztemp::WriteSeed("reader" + std::to_string(n++), StoreToBytes(&reader, kBinaryKind));
  }
  WriteCompanionSeed();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GClassFactory::Register(CoreClassEntries());
  GClassFactory::Register(FontClassEntries());
  GClassFactory::Register(kFuzzClasses);
  // The platform's state (which the companion files' paths reach) in a folder of this run, removed at
  // exit, not in the platform's default folder under $TMPDIR.
  winplat::control::SetRoot(fuzztemp::MakeFolder("ttfread-fuzz"), winplat::control::StateKeeping::Memory);
  WriteSeeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  if (size >= 4 && std::memcmp(data, "FDB:", 4) == 0) {
    LoadCompanionFile(input.subspan(4));
    return 0;
  }
  if (LooksLikeFont(input)) {
    const uint8_t last = data[size - 1];
    uint32_t offset = 0;
    (void)GTTTableDirectory::FontOffset(input, last >> 4, offset);
    GTTImageReader reader(1, std::vector<uint8_t>(data, data + size), offset, (last & 1) != 0);
    Exercise(reader, input, (last & 2) ? 17 : 16);
    CheckStoredSize(&reader);
    return 0;
  }
  for (int kind : {kBinaryKind, kPortableKind, kEndianKind}) {
    GCountedPtr object = RestoreFromBytes(input, kind);
    if (!object) continue;
    if (auto* reader = object.As<GTTFontReader>()) Exercise(*reader, input, 16);
    if (object.As<GTTFontReader>() != nullptr || object.As<GTTTableCache>() != nullptr ||
        object.As<GGlyphCache>() != nullptr || object.As<GGlyphCacheNode>() != nullptr) {
      CheckStoredSize(object.Get());
    }
  }
  return 0;
}
