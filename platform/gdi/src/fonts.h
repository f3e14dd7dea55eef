#pragma once
// Internal: font files, the faces found in them, and realizations (a face at one transform on one
// device) as the driver sees them. FreeType parses the files and renders the glyphs; fontconfig finds a
// system file for a face name. Everything FreeType does runs under the font lock, which is taken after
// the engine lock when both are held and never while a driver runs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "draw.h"
#include "winplat/winddi.h"
#include "winplat/lockrank.h"

namespace wingdi {

winplat::RankedMutex& FontLock();

// A font file mapped read-only: from disk, or a private copy of memory.
class FontImage {
 public:
  static std::shared_ptr<FontImage> FromFile(const std::string& path);
  static std::shared_ptr<FontImage> FromMemory(const void* data, size_t size);
  ~FontImage();
  FontImage(const FontImage&) = delete;
  FontImage& operator=(const FontImage&) = delete;
  const BYTE* data() const { return data_; }
  size_t size() const { return size_; }
  ULONG_PTR uniq() const { return uniq_; }

 private:
  FontImage() = default;
  BYTE* data_ = nullptr;
  size_t size_ = 0;
  ULONG_PTR uniq_ = 0;
};

// What a face offers the matching.
struct FaceInfo {
  std::shared_ptr<FontImage> image;
  long index = 0;  // within a collection
  std::u16string family;
  LONG weight = FW_NORMAL;
  bool italic = false;
};

// The faces of the system's scalable fonts as fontconfig lists them.
struct FaceStyle {
  std::u16string family;
  LONG weight = FW_NORMAL;
  bool italic = false;
};
std::vector<FaceStyle> SystemFaceStyles();
// Private fonts of the process: faces added from files and memory.
std::vector<FaceInfo> PrivateFacesLocked();
// The face for a LOGFONTW: private faces first (the family, then the nearest weight and the slant), then
// the system's through fontconfig, then the default face; null when no face at all can be opened.
std::shared_ptr<FaceInfo> MatchFace(const LOGFONTW& logFont);
// The faces of a font image as FreeType reads them (none for a file it refuses).
std::vector<FaceInfo> ReadFaces(const std::shared_ptr<FontImage>& image);

// A realization: a FONTOBJ and everything the driver may ask of it.
struct Realization;
struct RealizeRequest {
  LOGFONTW logFont{};
  Affine logicalToDevice;  // linear part used; the DC's page and world transform
  SIZE resolution{0, 0};   // the device's dots per inch
};
std::shared_ptr<Realization> Realize(const RealizeRequest& request);
// The realization's font drawn at another scale of the device (a band the engine scales): the same face
// and request, its transform scaled by (sx, sy); null when it cannot be made.
std::shared_ptr<Realization> RealizeScaled(const Realization& realization, double sx, double sy);
FONTOBJ* FontObjectOf(Realization& realization);

// One glyph as the text code uses it: the advance (device pixels, rounded) and the bits.
struct GlyphImage {
  LONG advanceX = 0, advanceY = 0;  // rounded device vector
  POINTL origin{0, 0};              // top-left pixel relative to the glyph origin
  SIZEL size{0, 0};
  std::vector<BYTE> bits;           // rows of (cx + 7) / 8 bytes
};
// The glyph index of a character (0: the face's missing glyph).
HGLYPH GlyphOfChar(Realization& realization, char16_t ch);
bool RenderGlyph(Realization& realization, HGLYPH glyph, GlyphImage& out);
// The glyph's advance as RenderGlyph gives it, without its bits; kept by the realization.
bool GlyphAdvance(Realization& realization, HGLYPH glyph, POINTL& advance);
// Device lengths of the realization (rounded pixels): em, ascender, descender, line gap, average and
// widest advance, and the notional-to-device scale along the baseline.
struct DeviceMetrics {
  LONG height = 0, ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  LONG aveWidth = 0, maxWidth = 0;
  LONG underlinePosition = 0, underlineSize = 0, strikeoutPosition = 0, strikeoutSize = 0;
};
DeviceMetrics MetricsOf(Realization& realization);
const IFIMETRICS& IfiOf(Realization& realization);
// The direction of the baseline and the up vector (unit vectors in device space).
void BaselineOf(Realization& realization, double& bx, double& by, double& ux, double& uy);

}  // namespace wingdi
