// The engine's tables, its colours and palettes, and the control calls that are not about one object.
#include "engine.h"

#include <atomic>
#include <bit>
#include <unordered_map>

#include "winplat/errors.h"
#include "winplat/gdicontrol.h"

namespace wingdi {
namespace {

// The state the whole engine shares, keyed by the number behind each handle. Read or change it
// only with EngineLock held. The maps own objects through shared_ptr, so one that was looked up
// stays alive for its user after its entry is erased.
struct Tables {
  std::unordered_map<uintptr_t, std::shared_ptr<Palette>> palettes;
  std::unordered_map<uintptr_t, std::shared_ptr<Device>> devices;
  std::set<DWORD> cancelledJobs;
  ULONG engineVersion = DDI_DRIVER_VERSION_NT5;
};

// Takes no lock itself; the caller must hold EngineLock for as long as it uses the reference.
Tables& State() {
  static Tables* tables = new Tables();  // lives as long as the process; drivers may call late
  return *tables;
}

int Width(FLONG mask) { return std::popcount(mask); }
// countr_zero gives 32 for a zero mask, and shifting a 32-bit value by that is undefined, hence
// the 0.
int Shift(FLONG mask) { return mask == 0 ? 0 : std::countr_zero(mask); }

// Rounds to the nearest step of the mask's range and moves it into place: 128 under mask 0xF800 is
// (128 * 31 + 127) / 255 = 16, stored as 0x8000. The product is 64 bits wide because a mask may
// fill all 32.
ULONG ScaleTo(BYTE value, FLONG mask) {
  const int width = Width(mask);
  if (width == 0) return 0;
  const ULONG max = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1);
  const ULONG scaled = static_cast<ULONG>((uint64_t{value} * max + 127) / 255);
  return (scaled << Shift(mask)) & mask;
}

// The reverse of ScaleTo, also rounded to nearest: field 16 of 31 becomes (16 * 255 + 15) / 31 =
// 132. Zero and a full field give exactly 0 and 255.
BYTE ScaleFrom(ULONG color, FLONG mask) {
  const int width = Width(mask);
  if (width == 0) return 0;
  const ULONG max = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1);
  const ULONG value = (color & mask) >> Shift(mask);
  return static_cast<BYTE>((uint64_t{value} * 255 + max / 2) / max);
}

}  // namespace

winplat::RankedRecursiveMutex& EngineLock() {
  static auto* lock = new winplat::RankedRecursiveMutex(winplat::LockId::kEngine);
  return *lock;
}

// Atomic, so it needs no lock. Counting starts above zero, which keeps a first handle from looking
// like null.
uintptr_t NextSerial() {
  static std::atomic<uintptr_t> serial{0x10000};
  return serial.fetch_add(1);
}

ULONG NextUniq() {
  static std::atomic<ULONG> uniq{1};
  ULONG value = uniq.fetch_add(1);
  // After the counter wraps, the one caller that draws 0 draws again.
  if (value == 0) value = uniq.fetch_add(1);
  return value;
}

Rgb RgbOfColorRef(COLORREF color) { return Rgb{GetRValue(color), GetGValue(color), GetBValue(color)}; }

Rgb Decode(const PaletteView& palette, ULONG color) {
  switch (palette.type) {
    case PAL_INDEXED:
      // An index past the table, or a missing table, reads as black.
      if (palette.entries == nullptr || color >= palette.count) return Rgb{};
      color = palette.entries[color];
      return Rgb{static_cast<BYTE>(color >> 16), static_cast<BYTE>(color >> 8), static_cast<BYTE>(color)};
    case PAL_BITFIELDS:
      return Rgb{ScaleFrom(color, palette.masks[0]), ScaleFrom(color, palette.masks[1]),
                 ScaleFrom(color, palette.masks[2])};
    case PAL_RGB:
      return Rgb{static_cast<BYTE>(color), static_cast<BYTE>(color >> 8), static_cast<BYTE>(color >> 16)};
    case PAL_BGR:
    default:
      return Rgb{static_cast<BYTE>(color >> 16), static_cast<BYTE>(color >> 8), static_cast<BYTE>(color)};
  }
}

BYTE Luminance(Rgb rgb) {
  // The weights add up to 255, so adding 255 before dividing maps every grey to itself: white is
  // (255 * 255 + 255) / 256 = 255.
  return static_cast<BYTE>((76 * uint32_t{rgb.r} + 151 * uint32_t{rgb.g} + 28 * uint32_t{rgb.b} + 255) / 256);
}

ULONG Encode(const PaletteView& palette, Rgb rgb) {
  switch (palette.type) {
    case PAL_INDEXED: {
      bool greys = palette.entries != nullptr && palette.count > 2;
      for (ULONG i = 0; greys && i < palette.count; ++i) {
        const ULONG e = palette.entries[i];
        greys = ((e >> 16) & 0xFF) == ((e >> 8) & 0xFF) && ((e >> 8) & 0xFF) == (e & 0xFF);
      }
      // Plain distance weighs the channels alike and would match pure green to a grey near 85; its
      // luminance is 151.
      if (greys) {
        const BYTE level = Luminance(rgb);
        rgb = Rgb{level, level, level};
      }
      ULONG best = 0;
      int64_t bestDistance = INT64_MAX;
      for (ULONG i = 0; palette.entries != nullptr && i < palette.count; ++i) {
        const ULONG e = palette.entries[i];
        const int64_t dr = int64_t{(e >> 16) & 0xFF} - rgb.r;
        const int64_t dg = int64_t{(e >> 8) & 0xFF} - rgb.g;
        const int64_t db = int64_t{e & 0xFF} - rgb.b;
        const int64_t distance = dr * dr + dg * dg + db * db;
        // Strictly less, so the lowest index wins among equal entries. An empty palette leaves
        // index 0.
        if (distance < bestDistance) {
          bestDistance = distance;
          best = i;
        }
      }
      return best;
    }
    case PAL_BITFIELDS:
      return ScaleTo(rgb.r, palette.masks[0]) | ScaleTo(rgb.g, palette.masks[1]) | ScaleTo(rgb.b, palette.masks[2]);
    case PAL_RGB:
      return ULONG{rgb.r} | (ULONG{rgb.g} << 8) | (ULONG{rgb.b} << 16);
    case PAL_BGR:
    default:
      return (ULONG{rgb.r} << 16) | (ULONG{rgb.g} << 8) | ULONG{rgb.b};
  }
}

// The view borrows the entries: it is valid only while this palette lives and its colours stay
// unchanged. Masks are copied for bitfields alone, since the other modes don't read them.
PaletteView Palette::View() const {
  PaletteView view;
  view.type = mode;
  view.entries = colors.data();
  view.count = static_cast<ULONG>(colors.size());
  if (mode == PAL_BITFIELDS) {
    view.masks[0] = masks[0];
    view.masks[1] = masks[1];
    view.masks[2] = masks[2];
  }
  return view;
}

std::shared_ptr<Palette> DefaultPaletteFor(ULONG format) {
  auto palette = std::make_shared<Palette>();
  switch (format) {
    case BMF_1BPP:
      palette->mode = PAL_INDEXED;
      palette->colors = {0x000000, 0xFFFFFF};
      break;
    case BMF_4BPP:
    case BMF_8BPP: {
      const ULONG count = format == BMF_4BPP ? 16 : 256;
      palette->mode = PAL_INDEXED;
      for (ULONG i = 0; i < count; ++i) {
        // Even steps from black to white: 16 entries are 17 apart, 256 entries are 1 apart.
        // Multiplying by 0x010101 repeats the level in all three channels, so 0x11 becomes
        // 0x111111.
        const ULONG level = i * 255 / (count - 1);
        palette->colors.push_back(level * 0x010101);
      }
      break;
    }
    case BMF_16BPP:
      palette->mode = PAL_BITFIELDS;
      palette->masks[0] = 0xF800;
      palette->masks[1] = 0x07E0;
      palette->masks[2] = 0x001F;
      break;
    default:
      palette->mode = PAL_BGR;
      break;
  }
  return palette;
}

// Null for an unknown or deleted handle. The result shares ownership, so it may be used after the
// lock is released.
std::shared_ptr<Palette> FindPaletteLocked(HPALETTE handle) {
  const auto it = State().palettes.find(reinterpret_cast<uintptr_t>(handle));
  return it == State().palettes.end() ? nullptr : it->second;
}

std::shared_ptr<Device> FindDeviceLocked(HDEV hdev) {
  const auto it = State().devices.find(reinterpret_cast<uintptr_t>(hdev));
  return it == State().devices.end() ? nullptr : it->second;
}

void AddDeviceLocked(const std::shared_ptr<Device>& device) { State().devices[device->handle] = device; }
void RemoveDeviceLocked(const Device& device) { State().devices.erase(device.handle); }

// Job 0 means no document is being printed, so it is never cancelled, even if CancelJob was given
// 0.
bool IsJobCancelledLocked(DWORD jobId) { return jobId != 0 && State().cancelledJobs.count(jobId) != 0; }

ULONG EngineVersion() {
  std::lock_guard lock(EngineLock());
  return State().engineVersion;
}

}  // namespace wingdi

using namespace wingdi;

HPALETTE EngCreatePalette(ULONG mode, ULONG count, ULONG* colors, FLONG red, FLONG green, FLONG blue) {
  auto palette = std::make_shared<Palette>();
  palette->mode = mode;
  switch (mode) {
    case PAL_INDEXED:
      if (count == 0 || count > 65536 || colors == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      // The entries are copied, and their top byte is dropped to keep the 0x00RRGGBB form that
      // Decode and Encode read.
      for (ULONG i = 0; i < count; ++i) palette->colors.push_back(colors[i] & 0xFFFFFF);
      break;
    case PAL_BITFIELDS: {
      const FLONG masks[3] = {red, green, blue};
      // Shifted down, a single run of ones shares no bit with itself plus one: 0x07E0 becomes
      // 0x3F, and 0x3F & 0x40 is 0. 0x0500 becomes 5, and 5 & 6 is 4, so it is refused.
      for (FLONG m : masks) {
        // Each mask one run of bits.
        if (m == 0 || ((m >> Shift(m)) & ((m >> Shift(m)) + 1)) != 0) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return nullptr;
        }
      }
      // Encode joins the three fields with OR, so overlapping masks would mix the channels.
      if ((red & green) != 0 || (red & blue) != 0 || (green & blue) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      palette->masks[0] = red;
      palette->masks[1] = green;
      palette->masks[2] = blue;
      break;
    }
    case PAL_RGB:
    case PAL_BGR:
    case PAL_CMYK:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  // The palette is complete before it is entered in the table, so no other thread can find it half
  // built.
  const uintptr_t handle = NextSerial();
  std::lock_guard lock(EngineLock());
  State().palettes[handle] = palette;
  return reinterpret_cast<HPALETTE>(handle);
}

// Only the table's reference goes; a surface or caller that still holds the palette keeps it.
// Deleting the same handle twice fails with ERROR_INVALID_HANDLE.
BOOL EngDeletePalette(HPALETTE palette) {
  std::lock_guard lock(EngineLock());
  if (State().palettes.erase(reinterpret_cast<uintptr_t>(palette)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

namespace winplat::gdi::control {

void SetEngineVersion(ULONG version) {
  std::lock_guard lock(EngineLock());
  State().engineVersion = version;
}

void CancelJob(DWORD jobId) {
  std::lock_guard lock(EngineLock());
  State().cancelledJobs.insert(jobId);
}

// Puts the settings and the cancelled jobs back to their starting state. Palettes and devices stay
// registered, so their handles remain valid.
void Reset() {
  std::lock_guard lock(EngineLock());
  State().cancelledJobs.clear();
  State().engineVersion = DDI_DRIVER_VERSION_NT5;
  SetQueryPerBandInfo(true);
  SetBitmapLimit(0);
}

}  // namespace winplat::gdi::control
