// Font files: mapped read-only images, the faces FreeType finds in them, the process's private fonts
// (from files and from memory) and the system's fonts found through fontconfig.
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

#include "fontlib.h"
#include "fonts.h"
#include "winplat/errors.h"
#include "winplat/unicode.h"

namespace wingdi {
namespace {

// Font files above this size are refused.
constexpr size_t kMaxFontFile = size_t{256} << 20;
// Faces read from one collection, at most.
constexpr long kMaxFaces = 64;

// Atomic because images are built without a lock held. Numbering starts at 1, so 0 stays the value
// of an image that was never given a number.
std::atomic<ULONG_PTR> nextImage{1};

struct PrivateFont {
  std::u16string fileName;  // empty for a memory font
  std::vector<FaceInfo> faces;
};

// Read and changed under the engine lock. Fonts added from files take a serial as key too, but
// theirs is not returned to the caller.
struct PrivateTable {
  std::map<uintptr_t, PrivateFont> fonts;  // by the serial handed out for memory fonts
};
// Allocated once and never deleted, so no destructor runs at process exit while another thread may
// still look fonts up.
PrivateTable& Private() {
  static auto* table = new PrivateTable();
  return *table;
}

std::u16string FamilyOf(FT_Face face) {
  // The Windows family name (name id 1, platform 3) when the face has one, else FreeType's.
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  // The first record that fits wins, whatever its language. Windows names are big-endian UTF-16,
  // so bytes 0x00 0x41 give u'A'; an odd last byte is dropped and the name stops at 256 units.
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
    if (name.platform_id == 3 && name.encoding_id == 1 && name.name_id == 1 && name.string_len >= 2) {
      std::u16string out;
      for (FT_UInt k = 0; k + 1 < name.string_len && out.size() < 256; k += 2) {
        out.push_back(static_cast<char16_t>((name.string[k] << 8) | name.string[k + 1]));
      }
      return out;
    }
  }
  return face->family_name != nullptr ? winplat::Utf8ToUtf16(face->family_name) : std::u16string();
}

// Folds case for A to Z only: "ARIAL" equals "Arial", while accented or non-Latin letters must
// match exactly.
bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::u16string FaceNameOf(const LOGFONTW& lf) {
  std::u16string name;
  // The bound matters as much as the zero: a name that fills all LF_FACESIZE units has no
  // terminator.
  for (DWORD i = 0; i < LF_FACESIZE && lf.lfFaceName[i] != 0; ++i) name.push_back(lf.lfFaceName[i]);
  return name;
}

// The best of the faces for the weight and slant (nearest weight, then the slant).
const FaceInfo* Best(const std::vector<const FaceInfo*>& faces, LONG weight, bool italic) {
  // Null for an empty list; on a tie the earlier face stays. The result points at the caller's
  // FaceInfo, so that must outlive it.
  const FaceInfo* best = nullptr;
  int64_t bestScore = 0;
  for (const FaceInfo* f : faces) {
    // A wrong slant costs as much as 500 units of weight. Asked for 400 upright, a 700 upright
    // face scores 600 and a 400 italic one 1000, so the upright bold wins.
    const int64_t score = std::abs(int64_t{f->weight} - weight) * 2 + (f->italic != italic ? 1000 : 0);
    if (best == nullptr || score < bestScore) {
      best = f;
      bestScore = score;
    }
  }
  return best;
}

// A system face for the name through fontconfig (which substitutes a similar face for one it lacks).
void StartFontconfig() {
  static std::once_flag init;
  std::call_once(init, [] {
    FcInit();
    std::atexit([] { FcFini(); });  // fontconfig's caches go with the process
  });
}

// Fontconfig's calls are made one at a time: the library makes its own locks lazily, with atomics that
// the thread sanitizer does not see, so two threads' first matches meet as a race inside it.
winplat::RankedMutex& FontconfigLock() {
  static auto* lock = new winplat::RankedMutex(winplat::LockId::kFontconfig);
  return *lock;
}

// Fontconfig only names a file and a face index; the face itself is then read from that file by
// ReadFaces. Null when there is no match, the file cannot be mapped, or the index is not among the
// faces read.
std::shared_ptr<FaceInfo> SystemFace(const std::u16string& name, LONG weight, bool italic) {
  StartFontconfig();
  const std::string family = winplat::Utf16ToUtf8(name);
  std::unique_lock fontconfig(FontconfigLock());
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return nullptr;
  // Without a name no family is asked for, and the substitutions below supply the default one.
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Fontconfig has its own weight scale, on which OpenType 400 is 80 and 700 is 200.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp<LONG>(weight, 1, 1000)));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions to have been made on the pattern, the configuration's
  // rules before the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  std::string path;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
    // The string belongs to the match, so it is copied before the match is destroyed.
    path = reinterpret_cast<const char*>(file);
  }
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternDestroy(match);
  // Released before the file is mapped and parsed, so ReadFaces takes the font lock without this
  // one held.
  fontconfig.unlock();
  if (path.empty()) return nullptr;
  auto image = FontImage::FromFile(path);
  if (!image) return nullptr;
  for (FaceInfo& f : ReadFaces(image)) {
    // The low 16 bits are the face's place in the file; the bits above select a named instance of
    // a variable font. 0x10002 thus means face 2.
    if (f.index == (index & 0xFFFF)) return std::make_shared<FaceInfo>(std::move(f));
  }
  return nullptr;
}

}  // namespace

winplat::RankedMutex& FontLock() {
  static auto* lock = new winplat::RankedMutex(winplat::LockId::kFontFiles);
  return *lock;
}

// Initialized on the first call. A failed start is remembered as null and not tried again, so
// callers must check for it.
FT_Library FreeTypeLocked() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return library;
}

std::shared_ptr<FontImage> FontImage::FromFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::shared_ptr<FontImage> image;
  // Directories, devices and empty files are refused along with oversized ones; mmap would fail on
  // a length of zero.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= kMaxFontFile) {
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      // The constructor is private, which rules out make_shared.
      image.reset(new FontImage());
      image->data_ = static_cast<BYTE*>(p);
      image->size_ = static_cast<size_t>(st.st_size);
      image->uniq_ = nextImage++;
    }
  }
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  return image;
}

// The bytes are copied, so the caller may free its buffer as soon as this returns.
std::shared_ptr<FontImage> FontImage::FromMemory(const void* data, size_t size) {
  if (data == nullptr || size == 0 || size > kMaxFontFile) return nullptr;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  std::memcpy(p, data, size);
  mprotect(p, size, PROT_READ);
  std::shared_ptr<FontImage> image(new FontImage());
  image->data_ = static_cast<BYTE*>(p);
  image->size_ = size;
  image->uniq_ = nextImage++;
  return image;
}

// Runs when the last holder lets go. Pointers from data() are good only while a shared_ptr to the
// image is held, and each FaceInfo holds one.
FontImage::~FontImage() {
  if (data_ != nullptr) munmap(data_, size_);
}

// Takes the font lock itself, so the caller must not hold it.
std::vector<FaceInfo> ReadFaces(const std::shared_ptr<FontImage>& image) {
  std::vector<FaceInfo> faces;
  if (!image) return faces;
  std::lock_guard lock(FontLock());
  FT_Library library = FreeTypeLocked();
  if (library == nullptr) return faces;
  // One until the first face is open and tells how many the file has.
  long count = 1;
  for (long i = 0; i < count && i < kMaxFaces; ++i) {
    FT_Face face = nullptr;
    // A face that fails to open ends the loop, but those already read are kept. FreeType reads
    // straight from the mapping without copying it.
    if (FT_New_Memory_Face(library, image->data(), static_cast<FT_Long>(image->size()), i, &face) != 0) break;
    count = face->num_faces;
    FaceInfo info;
    info.image = image;
    info.index = i;
    info.family = FamilyOf(face);
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version 0xFFFF. Without a usable weight there, the
    // style flag decides between 700 and 400.
    info.weight = os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass != 0 ? os2->usWeightClass
                  : (face->style_flags & FT_STYLE_FLAG_BOLD) != 0                     ? FW_BOLD
                                                                                      : FW_NORMAL;
    info.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    FT_Done_Face(face);
    // Nameless faces are left out while index keeps the place in the file: if face 1 of three has
    // no family, the result holds indexes 0 and 2.
    if (!info.family.empty()) faces.push_back(std::move(info));
  }
  return faces;
}

std::vector<FaceStyle> SystemFaceStyles() {
  StartFontconfig();
  std::vector<FaceStyle> styles;
  std::lock_guard fontconfig(FontconfigLock());
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
  if (pattern == nullptr || objects == nullptr) {
    if (pattern != nullptr) FcPatternDestroy(pattern);
    if (objects != nullptr) FcObjectSetDestroy(objects);
    return styles;
  }
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (set == nullptr) return styles;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr) continue;
    // These values stand when the pattern lacks the property.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
    // The weight goes back to the OpenType scale, 200 becoming 700, and oblique counts as italic.
    // The family is converted here because its string goes with the set.
    styles.push_back(FaceStyle{winplat::Utf8ToUtf16(reinterpret_cast<const char*>(family)),
                               static_cast<LONG>(FcWeightToOpenType(weight)), slant != FC_SLANT_ROMAN});
  }
  FcFontSetDestroy(set);
  return styles;
}

// The caller holds the engine lock. The copies share their images, so they stay usable after the
// font is removed from the table.
std::vector<FaceInfo> PrivateFacesLocked() {
  std::vector<FaceInfo> all;
  for (const auto& [key, font] : Private().fonts) all.insert(all.end(), font.faces.begin(), font.faces.end());
  return all;
}

std::shared_ptr<FaceInfo> MatchFace(const LOGFONTW& lf) {
  const std::u16string name = FaceNameOf(lf);
  const LONG weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<LONG>(lf.lfWeight, 1, 1000);
  const bool italic = lf.lfItalic != 0;
  if (!name.empty()) {
    std::vector<FaceInfo> faces;
    {
      std::lock_guard lock(EngineLock());
      faces = PrivateFacesLocked();
    }
    // Points into the local copy above, which must not change until the winner has been copied
    // out.
    std::vector<const FaceInfo*> named;
    for (const FaceInfo& f : faces) {
      if (SameName(f.family, name)) named.push_back(&f);
    }
    if (const FaceInfo* best = Best(named, weight, italic)) return std::make_shared<FaceInfo>(*best);
  }
  if (auto system = SystemFace(name, weight, italic)) return system;
  // Reached when the system's match for the name could not be opened or read; asks again without a
  // family.
  return SystemFace(u"", weight, italic);
}

}  // namespace wingdi

using namespace wingdi;

int AddFontResourceExW(LPCWSTR fileName, DWORD, PVOID) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string name(fileName);
  // Mapping and parsing come before the engine lock is taken, so other threads do not wait on file
  // work.
  auto image = FontImage::FromFile(winplat::Utf16ToUtf8(name));
  auto faces = ReadFaces(image);
  if (faces.empty()) {
    SetLastError(image ? ERROR_INVALID_DATA : ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Counted before the faces are moved into the table.
  const int count = static_cast<int>(faces.size());
  std::lock_guard lock(EngineLock());
  // Adding the same file twice makes two entries, and each needs its own removal.
  Private().fonts[NextSerial()] = PrivateFont{name, std::move(faces)};
  return count;
}

BOOL RemoveFontResourceExW(LPCWSTR fileName, DWORD, PVOID) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(EngineLock());
  auto& fonts = Private().fonts;
  for (auto it = fonts.begin(); it != fonts.end(); ++it) {
    // The name must equal the one given when adding, case included. Memory fonts have an empty
    // name and are skipped, so an empty argument cannot remove one. One entry goes per call.
    if (!it->second.fileName.empty() && it->second.fileName == fileName) {
      fonts.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

HANDLE AddFontMemResourceEx(PVOID fileData, DWORD size, PVOID, DWORD* fonts) {
  if (fonts == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *fonts = 0;
  auto faces = ReadFaces(FontImage::FromMemory(fileData, size));
  if (faces.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  *fonts = static_cast<DWORD>(faces.size());
  std::lock_guard lock(EngineLock());
  // The handle is the table's key, not an address, and must not be dereferenced.
  const uintptr_t handle = NextSerial();
  Private().fonts[handle] = PrivateFont{u"", std::move(faces)};
  return reinterpret_cast<HANDLE>(handle);
}

BOOL RemoveFontMemResourceEx(HANDLE font) {
  std::lock_guard lock(EngineLock());
  const auto it = Private().fonts.find(reinterpret_cast<uintptr_t>(font));
  // A key that belongs to a file font is refused as well; those are removed by name.
  if (it == Private().fonts.end() || !it->second.fileName.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Private().fonts.erase(it);
  return TRUE;
}
