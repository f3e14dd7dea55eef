// Feeds arbitrary bytes to the TrueType reader. An input that begins like a font (00 01 00 00, "true"
// or "ttcf") is a font image: a reader over it preloads its tables, maps codes with both vertical
// flags, prepares a bounded set of glyphs (the first and the last ones, and some that the input picks)
// and reads their metrics, and is stored, restored and compared.
// An input that begins with "FDB:" is a companion file of a job's font database (the rest of the
// input): a database loads it, merging its readers into a pool and its font implementations into its
// table, and releases them again. Any other input is a stored reader: it is restored in each encoding
// and used without its font.
//
// Seeds: the packaged fonts themselves. With TTF_FUZZ_SEED_DIR set, start-up also writes into that
// folder, for each font named in TTF_FUZZ_SEED_FONTS (colon-separated paths), a stored reader and a
// small font of the font's first 64 glyphs (whose inputs run much faster than the whole font's).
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
#include "fonts/textstr.h"
#include "fonts/ttfentry.h"
#include "fonts/ttflpool.h"
#include "fonts/ttimage.h"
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

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3] : 0;
}
uint16_t Be16(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  if (at + 2 > b.size()) return;
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// The font cut down to its first `glyphs` glyphs: loca, glyf, hmtx and vmtx shortened, maxp, hhea and
// vhea counts lowered; the mapping and substitution tables kept whole.
std::vector<uint8_t> SmallFont(const std::vector<uint8_t>& image, uint16_t glyphs) {
  GTTTableDirectory directory;
  if (!directory.Open(image, 0)) return {};
  auto table = [&](const std::string& tag) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(tag[i]);
    const auto t = directory.Table(value);
    return std::vector<uint8_t>(t.begin(), t.end());
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> tables;
  const auto head = table("head");
  const bool longLoca = Be16(head, 50) == 1;
  auto loca = table("loca");
  const size_t locaEntries = std::min<size_t>(glyphs + 1, loca.size() / (longLoca ? 4 : 2));
  const uint32_t glyfEnd =
      locaEntries == 0 ? 0 : (longLoca ? Be32(loca, 4 * (locaEntries - 1)) : 2u * Be16(loca, 2 * (locaEntries - 1)));
  loca.resize(locaEntries * (longLoca ? 4 : 2));
  auto glyf = table("glyf");
  glyf.resize(std::min<size_t>(glyf.size(), glyfEnd));
  auto maxp = table("maxp");
  Put16(maxp, 4, glyphs);
  for (const auto& [header, metrics] : {std::pair<std::string, std::string>{"hhea", "hmtx"}, {"vhea", "vmtx"}}) {
    auto h = table(header);
    auto m = table(metrics);
    if (h.empty()) continue;
    const uint16_t longs = std::min<uint16_t>(Be16(h, 34), glyphs);
    Put16(h, 34, longs);
    m.resize(std::min<size_t>(m.size(), size_t{longs} * 4 + (size_t{glyphs} - longs) * 2));
    tables.emplace_back(header, h);
    tables.emplace_back(metrics, m);
  }
  tables.emplace_back("head", head);
  tables.emplace_back("loca", loca);
  tables.emplace_back("glyf", glyf);
  tables.emplace_back("maxp", maxp);
  for (const char* tag : {"cmap", "OS/2", "GSUB", "mort", "name", "post", "cvt ", "fpgm", "prep"}) {
    auto t = table(tag);
    if (!t.empty() && t.size() < 65536) tables.emplace_back(tag, t);
  }
  std::vector<uint8_t> out = {0, 1, 0, 0, 0, static_cast<uint8_t>(tables.size()), 0, 0, 0, 0, 0, 0};
  uint32_t offset = static_cast<uint32_t>(12 + 16 * tables.size());
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), tag.begin(), tag.end());
    for (uint32_t v : {0u, offset, static_cast<uint32_t>(bytes.size())}) {
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
    }
    offset += static_cast<uint32_t>((bytes.size() + 3) & ~size_t{3});
  }
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize((out.size() + 3) & ~size_t{3});
  }
  return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteSeeds() {
  const char* dir = std::getenv("TTF_FUZZ_SEED_DIR");
  const char* fonts = std::getenv("TTF_FUZZ_SEED_FONTS");
  if (dir == nullptr || fonts == nullptr) return;
  std::string list = fonts;
  int n = 0;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::ifstream in(list.substr(start, end - start), std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
    start = end + 1;
    if (image.empty()) continue;
    GTTImageReader reader(1, image, 0, false);
    reader.CacheTables(nullptr, 16);
    for (uint16_t c = 0x20; c < 0x7F; ++c) {
      GGlyphRequest request;
      request.glyph = reader.MapCodeToGlyph(nullptr, false, c, 16);
      (void)reader.GetGlyphInfo(request);
    }
    WriteFile(std::string(dir) + "/reader" + std::to_string(n), StoreToBytes(&reader, kBinaryKind));
    WriteFile(std::string(dir) + "/small" + std::to_string(n), SmallFont(image, 64));
    ++n;
  }
}

// Class id of the harness's font implementation.
constexpr ClassId kFuzzFontImpClass = 3990;

// A font implementation that companion files can carry (the platform's are not part of the library).
class GFuzzFontImp final : public GFontImp {
  DRV_PERSISTENT_CLASS(GFuzzFontImp, GFontImp, kFuzzFontImpClass)

 public:
  GFuzzFontImp() = default;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GClassFactory::Register(CoreClassEntries());
  GClassFactory::Register(FontClassEntries());
  GClassFactory::Register(kFuzzClasses);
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
