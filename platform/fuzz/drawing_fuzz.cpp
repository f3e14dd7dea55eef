// drawing_fuzz: a program's drawing calls are outside input. Random call sequences with random arguments
// on a printer DC of the recording test driver, on plain and banded surfaces with random hook sets and
// refusals, must never crash, hang or leak.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzztemp.h"
#include "testdrv/testdrv.h"
#include "winplat/control.h"
#include "winplat/gdicontrol.h"
#include "winplat/modules.h"
#include "winplat/wingdi.h"

namespace {

// Turns the fuzzer's bytes into arguments. Reads past the end give 0 instead of failing, so an
// input of whatever length can be played; Done is asked just between steps, and a step may run out
// halfway.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Int() {
    uint32_t v = 0;
    // The first byte read ends up highest: 00 00 01 02 gives 258. Bytes missing at the end count
    // as 0.
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }
  // Small coordinates mostly, now and then anything.
  int Coord() {
    const uint8_t kind = Byte();
    // 200 of the 256 values of kind lead here, and the result lies between -4096 and 4095. The
    // others take a full 32-bit number, to reach overflow in the coordinate arithmetic.
    if (kind < 200) return static_cast<int16_t>((Byte() << 8) | Byte()) / 8;
    return Int();
  }
  // The result has n bytes even when the input is shorter; the rest is zero.
  std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = Byte();
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Both point into the loaded test driver and are null until Setup has run.
TestDriverSettings* g_settings = nullptr;
std::vector<std::string>* g_log = nullptr;

void Setup() {
  // The printer and the driver are set up once per process and reused by later inputs. Since a
  // failure aborts, the flag can be set before the work is done.
  static bool done = false;
  if (done) return;
  done = true;
  winplat::control::SetRoot(fuzztemp::MakeFolder("drawing-fuzz"), winplat::control::StateKeeping::Memory);
  const std::u16string path = Wide(std::string(WINGDI_TESTDRV_FOLDER) + "/" + WINGDI_TESTDRV_FILE);
  // The module is not freed here, so the two pointers fetched from it stay usable for later
  // inputs.
  HMODULE driver = LoadLibraryW(path.c_str());
  if (driver == nullptr) abort();
  g_settings = reinterpret_cast<TestDriverSettingsProc>(GetProcAddress(driver, "TestDriverGetSettings"))();
  g_log = reinterpret_cast<TestDriverLogProc>(GetProcAddress(driver, "TestDriverGetLog"))();
  winplat::control::PrinterSetup printer;
  // CreateDCW finds the printer by this name, so the two must agree.
  printer.name = u"Fuzz Printer";
  printer.driverName = u"Test Driver";
  printer.port = u"LPT1:";
  printer.driverFolder = Wide(WINGDI_TESTDRV_FOLDER);
  printer.driverFile = Wide(WINGDI_TESTDRV_FILE);
  printer.configFile = Wide(WINGDI_TESTDRV_FILE);
  if (!winplat::control::AddPrinter(printer)) abort();
}

// Plays up to 64 calls, each picked by one byte. The caller owns the list of objects and passes
// the same one to both rounds, so handles made outside a page are used inside it too.
void Play(Input& in, HDC dc, std::vector<HGDIOBJ>& objects) {
  auto object = [&]() -> HGDIOBJ {
    // With an empty list, or for 16 of 256 byte values, the handle is an arbitrary number.
    // Otherwise it comes from the list, which also keeps handles that were already deleted.
    if (objects.empty() || in.Byte() < 16) return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(in.Int()));
    return objects[in.Byte() % objects.size()];
  };
  auto points = [&](std::vector<POINT>& out) {
    // Gives 0 to 11 points, so empty arrays and counts that do not fit a Bezier curve occur too.
    out.resize(in.Byte() % 12);
    for (auto& p : out) p = POINT{in.Coord(), in.Coord()};
  };
  std::vector<POINT> pts;
  // The limit bounds the time and the number of objects one input can cost.
  for (int step = 0; step < 64 && !in.Done(); ++step) {
    switch (in.Byte() % 48) {
      case 0: SaveDC(dc); break;
      // The signed byte gives negative levels, which count back from the latest save, as well as
      // positive ones, which name a level.
      case 1: RestoreDC(dc, static_cast<int8_t>(in.Byte())); break;
      // Map modes run from 1 to 8, so 0 and 9 try a bad value on either side.
      case 2: SetMapMode(dc, in.Byte() % 10); break;
      case 3: SetWindowExtEx(dc, in.Coord(), in.Coord(), nullptr); break;
      case 4: SetViewportExtEx(dc, in.Coord(), in.Coord(), nullptr); break;
      case 5: SetWindowOrgEx(dc, in.Coord(), in.Coord(), nullptr); break;
      case 6: SetGraphicsMode(dc, in.Byte() % 3); break;
      case 7: {
        // Dividing by 16 gives the matrix fractional and zero factors, so singular transforms
        // occur; the two offsets stay whole.
        XFORM x{static_cast<float>(in.Coord()) / 16, static_cast<float>(in.Coord()) / 16,
                static_cast<float>(in.Coord()) / 16, static_cast<float>(in.Coord()) / 16,
                static_cast<float>(in.Coord()), static_cast<float>(in.Coord())};
        if (in.Byte() & 1) {
          SetWorldTransform(dc, &x);
        } else {
          ModifyWorldTransform(dc, &x, in.Byte() % 4);
        }
        break;
      }
      case 8: SetROP2(dc, in.Byte() % 18); break;
      case 9: SetBkMode(dc, in.Byte() % 3); break;
      case 10: SetPolyFillMode(dc, in.Byte() % 3); break;
      case 11: SetStretchBltMode(dc, in.Byte() % 5); break;
      case 12: SetArcDirection(dc, in.Byte() % 3); break;
      case 13: SetMiterLimit(dc, static_cast<float>(in.Byte()) / 8, nullptr); break;
      case 14: objects.push_back(CreatePen(in.Byte() % 9, in.Byte() % 20, static_cast<COLORREF>(in.Int()))); break;
      case 15: {
        LOGBRUSH lb{in.Byte() % 4u, static_cast<COLORREF>(in.Int()), in.Byte() % 8u};
        DWORD style[4];
        for (auto& s : style) s = in.Byte();
        // The count of 0 to 4 never exceeds the style array, but it may come with a null pointer.
        objects.push_back(ExtCreatePen(static_cast<DWORD>(in.Int()) & 0x1F30F, in.Byte() % 30, &lb, in.Byte() % 5,
                                       (in.Byte() & 1) ? style : nullptr));
        break;
      }
      case 16: objects.push_back(CreateSolidBrush(static_cast<COLORREF>(in.Int()))); break;
      case 17: objects.push_back(CreateHatchBrush(in.Byte() % 8, static_cast<COLORREF>(in.Int()))); break;
      // Stock objects join the list as well, so they may be passed to DeleteObject later.
      case 18: objects.push_back(GetStockObject(in.Byte() % 21)); break;
      case 19: SelectObject(dc, object()); break;
      case 20: DeleteObject(object()); break;
      case 21: objects.push_back(CreateRectRgn(in.Coord(), in.Coord(), in.Coord(), in.Coord())); break;
      case 22:
        points(pts);
        objects.push_back(CreatePolygonRgn(pts.data(), static_cast<int>(pts.size()), in.Byte() % 3));
        break;
      case 23:
        // The casts change the type only: a pen or brush from the list may arrive where a region
        // is expected, and one handle may serve as both target and source.
        CombineRgn(static_cast<HRGN>(object()), static_cast<HRGN>(object()), static_cast<HRGN>(object()), in.Byte() % 7);
        break;
      case 24: ExtSelectClipRgn(dc, static_cast<HRGN>(object()), in.Byte() % 7); break;
      case 25: IntersectClipRect(dc, in.Coord(), in.Coord(), in.Coord(), in.Coord()); break;
      case 26: ExcludeClipRect(dc, in.Coord(), in.Coord(), in.Coord(), in.Coord()); break;
      case 27: FillRgn(dc, static_cast<HRGN>(object()), static_cast<HBRUSH>(object())); break;
      case 28: PaintRgn(dc, static_cast<HRGN>(object())); break;
      case 29: MoveToEx(dc, in.Coord(), in.Coord(), nullptr); break;
      case 30: LineTo(dc, in.Coord(), in.Coord()); break;
      case 31: points(pts); Polyline(dc, pts.data(), static_cast<int>(pts.size())); break;
      case 32: points(pts); PolyBezier(dc, pts.data(), static_cast<DWORD>(pts.size())); break;
      case 33: points(pts); PolyBezierTo(dc, pts.data(), static_cast<DWORD>(pts.size())); break;
      case 34: points(pts); Polygon(dc, pts.data(), static_cast<int>(pts.size())); break;
      case 35: Rectangle(dc, in.Coord(), in.Coord(), in.Coord(), in.Coord()); break;
      case 36:
        RoundRect(dc, in.Coord(), in.Coord(), in.Coord(), in.Coord(), in.Coord(), in.Coord());
        break;
      case 37: Ellipse(dc, in.Coord(), in.Coord(), in.Coord(), in.Coord()); break;
      case 38: {
        // A braced list is evaluated from left to right, so the eight values are taken from the
        // input in a fixed order.
        const int v[8] = {in.Coord(), in.Coord(), in.Coord(), in.Coord(), in.Coord(), in.Coord(), in.Coord(), in.Coord()};
        switch (in.Byte() % 3) {
          case 0: Arc(dc, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); break;
          case 1: Pie(dc, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); break;
          default: Chord(dc, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); break;
        }
        break;
      }
      case 39: BeginPath(dc); break;
      case 40: EndPath(dc); break;
      case 41: CloseFigure(dc); break;
      case 42:
        switch (in.Byte() % 5) {
          case 0: FillPath(dc); break;
          case 1: StrokePath(dc); break;
          case 2: StrokeAndFillPath(dc); break;
          case 3: SelectClipPath(dc, in.Byte() % 7); break;
          default: AbortPath(dc); break;
        }
        break;
      // The operation code sits in bits 16 to 23: byte 0x5A gives 0x005A0000.
      case 43: PatBlt(dc, in.Coord(), in.Coord(), in.Coord(), in.Coord(), static_cast<DWORD>(in.Byte()) << 16); break;
      // Two of the 48 choices lead here, so bitmaps come up twice as often as most other calls.
      case 44:
      case 45: {
        // A DIB whose bits hold what its header says (or, for RLE, the size it states).
        struct {
          BITMAPINFOHEADER h;
          // The colour table directly follows the header, as BITMAPINFO lays it out, so the cast
          // below reaches all 256 entries.
          DWORD table[256];
        } info{};
        const uint8_t counts[6] = {1, 4, 8, 16, 24, 32};
        info.h.biSize = sizeof(BITMAPINFOHEADER);
        // Widths run from -1 to 15, with zero and a negative one among them.
        info.h.biWidth = in.Byte() % 17 - 1;
        // The remainder keeps its sign, so heights run from -16 to 16; a negative height means a
        // top-down bitmap.
        info.h.biHeight = static_cast<int8_t>(in.Byte()) % 17;
        info.h.biPlanes = 1;
        info.h.biBitCount = counts[in.Byte() % 6];
        // Chosen apart from the bit count, so pairs that do not belong together occur, such as
        // RLE8 with 24 bits.
        info.h.biCompression = in.Byte() % 4;
        // At most 255, so the header never claims more colours than the table holds.
        info.h.biClrUsed = in.Byte() % 3 == 0 ? in.Byte() : 0;
        for (auto& t : info.table) t = static_cast<DWORD>(in.Int());
        // At least 4352 bytes. The largest uncompressed image, 15 by 16 at 32 bits, takes 960, so
        // the header cannot promise more than the buffer has.
        std::vector<uint8_t> bits = in.Bytes(in.Byte() + 64 * 17 * 4);
        // Run-length data needs a stated size: here 1 to 256 bytes, well within the buffer. Other
        // formats leave it 0.
        info.h.biSizeImage = info.h.biCompression == BI_RLE8 || info.h.biCompression == BI_RLE4
                                 ? static_cast<DWORD>(std::min<size_t>(in.Byte() + 1, bits.size()))
                                 : 0;
        const auto* bi = reinterpret_cast<const BITMAPINFO*>(&info);
        if (in.Byte() & 1) {
          // The target size stays between -63 and 63, which keeps stretching cheap and includes
          // mirroring. The last two of the four source values run from -4 to 15, so they can be
          // empty or negative.
          StretchDIBits(dc, in.Coord(), in.Coord(), in.Coord() % 64, in.Coord() % 64, in.Byte() % 20, in.Byte() % 20,
                        in.Byte() % 20 - 4, in.Byte() % 20 - 4, bits.data(), bi, in.Byte() % 2,
                        static_cast<DWORD>(in.Byte()) << 16);
        } else {
          SetDIBitsToDevice(dc, in.Coord(), in.Coord(), in.Byte() % 20, in.Byte() % 20, in.Byte() % 20, in.Byte() % 20,
                            in.Byte() % 4, in.Byte() % 17, bits.data(), bi, in.Byte() % 2);
        }
        break;
      }
      case 46: {
        const auto data = in.Bytes(in.Byte() % 16);
        // The escape number may be anything, but the size passed is that of the data.
        DrawEscape(dc, in.Int(), static_cast<int>(data.size()), reinterpret_cast<const char*>(data.data()));
        break;
      }
      default: {
        const int count = in.Byte() % 4;
        // Claims 0 to 3 rectangles while the buffer has room for 4: three take 48 of the 64 bytes
        // after the header, so the count never exceeds the data.
        RGNDATAHEADER header{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(count), 0, {0, 0, 0, 0}};
        std::vector<uint8_t> data(sizeof header + 16 * 4);
        std::memcpy(data.data(), &header, sizeof header);
        for (size_t i = sizeof header; i < data.size(); i += 4) {
          // Edges are written unordered, so a rectangle may have its right edge left of its left
          // one.
          const int32_t v = in.Coord();
          std::memcpy(data.data() + i, &v, 4);
        }
        objects.push_back(ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                                          reinterpret_cast<const RGNDATA*>(data.data())));
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Three seeds of 128, 256 and 384 bytes.
  for (uint32_t n = 1; n <= 3; ++n) fuzztemp::WriteSeed("choices" + std::to_string(n), fuzztemp::ChoiceBytes(128 * n, n));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  Input in(data, size);
  // One byte picks the whole driver setup, so a single flipped bit replays the same calls on
  // another surface.
  const uint8_t mode = in.Byte();
  *g_settings = TestDriverSettings{};
  const FLONG hookSets[4] = {HOOK_BITBLT | HOOK_STROKEPATH | HOOK_FILLPATH,
                             HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH |
                                 HOOK_COPYBITS | HOOK_STRETCHBLTROP,
                             HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_FILLPATH |
                                 HOOK_COPYBITS | HOOK_STRETCHBLTROP,
                             0};
  // Bits 0 and 1 pick the hook set. Bit 1 also decides the per-band query below, so sets 2 and 3
  // run with it switched off.
  g_settings->hooks = hookSets[mode & 3];
  g_settings->graphicsCaps = (mode & 4) ? GCAPS_BEZIERS : 0;
  g_settings->indexed = (mode & 8) != 0;
  g_settings->banding = (mode & 16) != 0;
  // mode & 32 is 0 or 32, so the band height is 1000 or 2280.
  g_settings->bandHeight = 1000 + (mode & 32) * 40;
  g_settings->bandHorzRes = (mode & 64) ? 2400 : 0;
  // Without this bit the list stays as the fresh settings above left it, so refusals do not carry
  // over from the previous input.
  if (mode & 128) g_settings->refuse = {"DrvStrokeAndFillPath", "DrvFillPath", "DrvStrokePath", "DrvCopyBits"};
  winplat::gdi::control::SetQueryPerBandInfo((mode & 2) == 0);
  HDC dc = CreateDCW(nullptr, u"Fuzz Printer", nullptr, nullptr);
  if (dc == nullptr) abort();
  std::vector<HGDIOBJ> objects;
  Play(in, dc, objects);  // outside a page
  DOCINFOW doc{sizeof(DOCINFOW), u"fuzz", nullptr, nullptr, 0};
  if (StartDocW(dc, &doc) > 0 && StartPage(dc) > 0) {
    Play(in, dc, objects);
    EndPage(dc);
    EndDoc(dc);
  }
  // The DC goes first, because GDI does not delete a pen or brush that is still selected into one.
  DeleteDC(dc);
  for (HGDIOBJ o : objects) DeleteObject(o);
  g_log->clear();  // the driver's record of the calls is not needed here
  // Each document leaves its job in the spooler's list and its spool file in the state folder: both go,
  // so that a long run neither fills the folder nor grows the list (which also had every input checked
  // again for leaks). The printer stays: its hives are kept in memory, and a reset reads them again.
  for (const winplat::control::Job& job : winplat::control::JobRecords()) std::remove(job.file.c_str());
  // Comes after the loop, which still needs the job records to find the files.
  winplat::control::Reset();
  return 0;
}
