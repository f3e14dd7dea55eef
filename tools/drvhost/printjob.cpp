#include "printjob.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "filebytes.h"
#include "hostsetup.h"
#include "install.h"
#include "classes.h"
#include "core/assoc.h"
#include "core/attrib.h"
#include "core/objstream.h"
#include "core/provider.h"
#include "core/strconv.h"
#include "core/unicode.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "devfonts.h"
#include "dialogset.h"
#include "printer/jobutil.h"
#include "prnsetup.h"
#include "runtime/setcodec.h"
#include "runtime/jobescape.h"
#include "winplat/gdicontrol.h"
#include "compare.h"
#include "sample.h"
#include "samplegdi.h"
#include "sheetoptions.h"
#include "uirun.h"
#include "runtime/devmode.h"
#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/files.h"
#include "winplat/modules.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"
#include "winplat/user.h"
#include "winplat/winddi.h"
#include "winplat/wingdi.h"
#include "winplat/lockrank.h"

namespace drvhost {

namespace {

// Face-up delivery is the printer's set-up's choice of output bin, which no page of the document sheet
// shows: --face-up writes it where the DEVMODE keeps it.
void SetFaceUpDelivery(GObject* settings) {
  GObject* printing = settings->FindById(attrid::kPrinting);
  if (printing == nullptr) return;
  if (auto* setting = FindKind<GValueAttribute>(printing, attrid::kFaceUpDelivery)) {
    setting->SetValue(1);
  } else {
    printing->AddChild(new GValueAttribute(1, attrid::kFaceUpDelivery));
  }
}

// Whether the options name a choice of the print command's own that the document sheet sets.
bool HasSheetPrintOptions(const Options& options) {
  return Chosen(options, "--nup-order", &Options::nupOrder) || Chosen(options, "--borders", &Options::borders) ||
         Chosen(options, "--scale", &Options::scale) || Chosen(options, "--fit-to", &Options::fitTo) ||
         Chosen(options, "--front-cover", &Options::frontCover) ||
         Chosen(options, "--back-cover", &Options::backCover) || Chosen(options, "--page-order", &Options::pageOrder) ||
         Chosen(options, "--last-page-source", &Options::lastPageSource) ||
         Chosen(options, "--last-page-type", &Options::lastPageType) || Chosen(options, "--booklet", &Options::booklet) ||
         Chosen(options, "--booklet-order", &Options::bookletOrder) ||
         Chosen(options, "--render-mode", &Options::renderMode) ||
         Chosen(options, "--raster-compression", &Options::rasterCompression) ||
         Chosen(options, "--watermark", &Options::watermark);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The entry of the installed printer's watermark list that the name chooses, matched without regard to
// case; false, with a message naming the list's entries, when the list has no such entry. The list is the
// one the printer's jobs find: a list whose printer data does not read is made anew with the built-in
// watermarks, as the printer's set-up makes it.
bool FindWatermark(std::span<const uint8_t> model, const std::string& asked, std::string* found, std::string* error,
                   bool* refused) {
  std::vector<std::string> names;
  bool remade = false;
  const bool read = ReadJobStore(kPrinterName, model, attrid::kSharedUIData, &remade, error, [&](GObject* shared) {
    GObject* list = shared != nullptr ? shared->FindById(attrid::kWatermarkList) : nullptr;
    if (list == nullptr) return;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next()) {
      if (auto* name = FindKind<GStringAttribute>(it->Current(), attrid::kWatermarkEntryName))
        names.push_back(name->GetString());
    }
  });
  if (!read) return false;
  // The user's own watermarks of a list that did not read are lost: the user hears it, once (the list is
  // whole again for the next run).
  if (remade) {
    std::fputs("drvhost: the printer's watermark list did not read; it was made anew with the built-in watermarks\n",
               stderr);
  }
  for (const std::string& name : names) {
    if (Lower(name) == Lower(asked)) {
      *found = name;
      return true;
    }
  }
  std::string listed;
  for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
  *error = "the printer has no watermark '" + asked + "' (" +
           (names.empty() ? std::string("its list is empty") : "it has " + listed) + ")";
  *refused = true;
  return false;
}

}  // namespace

bool FindMediaTypes(std::span<const uint8_t> model, Options* chosen, std::string* error, bool* refused) {
  std::vector<std::string> names;
  const bool read = ReadPrinterSettings(kPrinterName, model, error, [&](GObject* printer) {
    GObject* list = printer != nullptr ? printer->FindById(attrid::kMediaTypeNames) : nullptr;
    if (list == nullptr) return;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next()) {
      auto* entry = dynamic_cast<MPersistentAssociation*>(it->Current());
      if (auto* name = entry != nullptr ? dynamic_cast<GStringAttribute*>(entry->GetValue()) : nullptr)
        names.push_back(name->GetString());
    }
  });
  if (!read) return false;
  const auto match = [&](const char* option, std::string* asked) {
    if (asked->empty()) return true;
    for (const std::string& name : names) {
      if (Lower(name) == Lower(*asked)) {
        *asked = name;
        return true;
      }
    }
    std::string listed;
    for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
    *error = std::string(option) + ": the printer has no media type '" + *asked + "' (" +
             (names.empty() ? std::string("its model lists none") : "it has " + listed) + ")";
    *refused = true;
    return false;
  };
  return match("--media-type", &chosen->mediaType) && match("--last-page-type", &chosen->lastPageType) &&
         (!chosen->frontCover || match("--front-cover", &chosen->frontCover->mediaType)) &&
         (!chosen->backCover || match("--back-cover", &chosen->backCover->mediaType));
}

namespace {

// A printer DC of the engine on the host's printer, whose graphics library is the built one, opened with a
// DEVMODE of the options; null, with a message, when anything fails. The DEVMODE is that of --devmode, else
// the one the devmode command makes of the options' print-dialog choices; the print command's own options
// are then written into its settings. Options that the sheets refuse, or a name not in its list, set
// `refused`.
HDC OpenEngineDC(const Options& options, const std::string& modelFile, std::string* error, bool* refused,
                 std::optional<JobReadScope>* reads, JobReport* report = nullptr) {
  bool ignored = false;
  if (refused == nullptr) refused = &ignored;
  const std::vector<uint8_t> model = ReadFileBytes(modelFile);
  if (model.empty()) {
    *error = "cannot read the driver data file " + modelFile;
    return nullptr;
  }
  // A damaged file is refused with its reason before the engine loads the driver on it.
  std::string why;
  if (!RestoreFromBytes(model, kBinaryKind, &why)) {
    *error = "the driver data file " + modelFile + " does not read: " + why;
    return nullptr;
  }
  // The printer every command of the run talks to.
  if (!SetUpHostPrinter(options, modelFile, DRVUI_LIBRARY, error)) return nullptr;
  // From the job's DEVMODE on, what the job reads of the printer's stores is of one version.
  reads->emplace();
  std::vector<uint8_t> devMode;
  Options chosen = options;
  if (!options.watermark.empty() && !FindWatermark(model, options.watermark, &chosen.watermark, error, refused))
    return nullptr;
  if (!FindMediaTypes(model, &chosen, error, refused)) return nullptr;
  // The user-interface library that makes the DEVMODE stays loaded until the engine has loaded it for the
  // document's events: it is loaded once.
  std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)> ui(
      LoadLibraryW(winplat::Utf8ToUtf16(DRVUI_LIBRARY).c_str()), &FreeLibrary);
  if (!options.devmode.empty()) {
    // A DEVMODE that the driver's check refuses does not print.
    if (!ReadDevModeFile(options.devmode, &devMode, error) ||
        !CheckDevModePrints(chosen, modelFile, DRVUI_LIBRARY, devMode, error, refused,
                            report != nullptr ? &report->note : nullptr))
      return nullptr;
  } else if (!MakeDialogDevMode(chosen, modelFile, DRVUI_LIBRARY, &devMode, error, refused, false,
                                report != nullptr ? &report->note : nullptr)) {
    return nullptr;
  }
  // The print command's own options, set on the document sheet as a user sets them there.
  if (HasSheetPrintOptions(chosen) &&
      !SetPrintOptionsOnSheet(chosen, modelFile, DRVUI_LIBRARY, &devMode, error, refused))
    return nullptr;
  if (chosen.faceUp) {
    const std::vector<uint8_t> from = devMode;
    if (!ChangeDevMode(kPrinterName, model, from, SetFaceUpDelivery, &devMode, error)) {
      if (!options.devmode.empty()) *error = "--face-up beside --devmode " + options.devmode + " was not applied: " + *error;
      return nullptr;
    }
  }
  // The printer's resident fonts, set up as its installer sets them up (the drivers take them into the
  // model when the document starts), and the workstation's faces that applications ask for them by: once
  // the job's DEVMODE is made, so that a job refused before it writes nothing into the state folder.
  std::error_code ec;
  std::filesystem::create_directories(HostDriverFolder(), ec);
  if (ec) {
    *error = "cannot make the driver folder " + HostDriverFolder() + ": " + ec.message();
    return nullptr;
  }
  if (!InstallResidentFontList(kPrinterName, HostDriverFolder(), error) || !AddResidentFaces(error)) return nullptr;
  if (report != nullptr) {
    report->firstBox = winplat::control::MessageBoxes().size();
    report->firstDialog = winplat::control::Dialogs().size();
  }
  HDC dc = CreateDCW(nullptr, kPrinterName, nullptr, reinterpret_cast<const DEVMODEW*>(devMode.data()));
  if (dc == nullptr) *error = "the engine did not open the printer (error " + std::to_string(GetLastError()) + ")";
  return dc;
}

}  // namespace

// The pages through the engine: a printer DC opened with a DEVMODE of the options, one StartPage and
// EndPage per page, each page drawn on the DC as an application draws it.
namespace {

// True when the disk of the folder holds no free block for an ordinary user (or the folder cannot be read).
bool DiskFull(const std::string& folder) {
  struct statvfs fs {};
  return ::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

// The message of a job the driver failed with that error. The driver reports a failed write of its job as
// a failed device, which hides the cause: a full disk is said as such, whether the error names it or the
// disk of the folder the spooler wrote the job into has no room left.
std::string DriverFailure(DWORD code, size_t jobsBefore) {
  std::string folder = winplat::control::Root();
  DWORD fileError = ERROR_SUCCESS;  // what the spooler met writing the job's file
  const std::vector<winplat::control::Job> jobs = winplat::control::JobRecords();
  if (jobs.size() > jobsBefore) {
    if (!jobs.back().file.empty()) folder = std::filesystem::path(jobs.back().file).parent_path().string();
    fileError = jobs.back().error;
  }
  const std::string number = " (error " + std::to_string(code) + ")";
  if (code == ERROR_DISK_FULL || fileError == ERROR_DISK_FULL || DiskFull(folder))
    return "the disk of the temporary folder " + folder + " is full: the job could not be written" + number;
  const DWORD cause = fileError != ERROR_SUCCESS ? fileError : code;
  switch (cause) {
    case ERROR_WRITE_PROTECT:
      return "the spool folder in " + folder + " is on a read-only disk: the job could not be written" + number;
    case ERROR_ACCESS_DENIED:
      return "the spool folder in " + folder + " may not be written (access is denied): the job could not be written" +
             number;
    case ERROR_PATH_NOT_FOUND:
      return "the spool folder in " + folder + " is missing: the job could not be written" + number;
    case ERROR_WRITE_FAULT:
      return "the job's spool file in " + folder + " could not be written (a write to the disk failed)" + number;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "the driver ran out of memory: the job was not finished" + number;
    case ERROR_GEN_FAILURE:
      return "the driver could not send the job to the spooler (a device is not working): the job was not finished" +
             number;
    default:
      return "the driver failed the job" + number;
  }
}

// The pages through the engine, as PrintDrawnThroughEngine prints them; the spooler's record of the job
// (its file, not its contents) answered.
// The calls recorded on the DC since the last take, listed under `when` (nothing without a listing).
void ListCalls(HDC dc, const std::string& when, std::vector<std::string>* listing) {
  const auto calls = winplat::gdi::control::TakeRecord(dc);
  if (listing == nullptr) return;
  for (const auto& call : calls) listing->push_back(when + ": " + winplat::gdi::control::DescribeCall(call));
}

// With a listing, the engine records the DC's calls: what the libraries draw at the document's start and
// end and at each page's start and end is listed; the host's own drawing of the page is not.
bool SpoolDrawnThroughEngine(const Options& options, const std::string& modelFile, int pages,
                             const DcPageDrawer& draw, winplat::control::Job* spooled, std::string* error,
                             const std::function<void()>& ended = nullptr,
                             std::vector<std::string>* listing = nullptr, bool* refused = nullptr,
                             JobReport* report = nullptr) {
  HostClasses classes;
  const size_t jobsBefore = winplat::control::JobRecords().size();
  winplat::gdi::control::SetRecording(listing != nullptr);
  std::optional<JobReadScope> reads;
  HDC dc = OpenEngineDC(options, modelFile, error, refused, &reads, report);
  if (dc == nullptr) {
    winplat::gdi::control::SetRecording(false);
    return false;
  }
  ListCalls(dc, "document start", listing);
  DOCINFOW info{sizeof(DOCINFOW), kDocumentName, nullptr, nullptr, 0};
  bool ok = StartDocW(dc, &info) > 0;
  // What the driver wrote as the document started is saved here: a write lost fails the job.
  std::string lost;
  const bool saved = reads->Commit(&lost);
  reads.reset();
  ListCalls(dc, "document start", listing);
  for (int i = 0; ok && saved && i < pages; ++i) {
    const std::string page = "page " + std::to_string(i + 1);
    ok = StartPage(dc) > 0;
    ListCalls(dc, page, listing);
    ok = ok && draw(dc, i);
    ListCalls(dc, page, nullptr);
    ok = ok && EndPage(dc) > 0;
    ListCalls(dc, page, listing);
  }
  if (ok && saved) {
    // The document's end writes its last bytes: a failure there names its cause as a page's does (the
    // spooler has removed the job's cut file).
    ok = EndDoc(dc) > 0;
    if (!ok) *error = DriverFailure(GetLastError(), jobsBefore);
    ListCalls(dc, "document end", listing);
  } else {
    *error = ok ? lost : DriverFailure(GetLastError(), jobsBefore) + (saved ? "" : "; and " + lost);
    ok = false;
    AbortDoc(dc);
  }
  DeleteDC(dc);
  ListCalls(dc, "document end", nullptr);
  winplat::gdi::control::SetRecording(false);
  if (ended) ended();
  if (!ok) {
    if (error->empty()) *error = "the driver did not end the document";
    return false;
  }
  std::vector<winplat::control::Job> jobs = winplat::control::JobRecords();
  if (jobs.size() <= jobsBefore || jobs.back().state != winplat::control::JobState::Completed) {
    *error = "the spooler holds no completed job";
    return false;
  }
  *spooled = std::move(jobs.back());
  return true;
}

DcPageDrawer SamplePageDrawer(std::span<const int> pages) {
  return [pages](HDC dc, int page) {
    return DrawSamplePageOnDC(dc, pages[static_cast<size_t>(page)], page + 1);
  };
}

bool CheckSamplePages(std::span<const int> pages, std::string* error) {
  for (const int page : pages) {
    if (page < 0 || page >= kSamplePages) {
      *error = "the sample document has no page " + std::to_string(page + 1);
      return false;
    }
  }
  return true;
}

}  // namespace

bool PrintDrawnThroughEngine(const Options& options, const std::string& modelFile, int pages,
                             const DcPageDrawer& draw, std::vector<uint8_t>* job, std::string* error,
                             const std::function<void()>& ended) {
  ThreadRun run;
  winplat::control::Job spooled;
  if (!SpoolDrawnThroughEngine(options, modelFile, pages, draw, &spooled, error, ended)) return false;
  // Read in one piece: a photo job is tens of megabytes.
  std::ifstream in(spooled.file, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size >= 0) {
    job->resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(job->data()), size);
  }
  if (size < 0 || !in) {
    *error = "cannot read the spooled job " + spooled.file;
    return false;
  }
  return true;
}

namespace {

// One page drawn by the engine itself: a memory DC compatible with the printer's, a white physical page
// (24-bit, or 8-bit of 256 greys) with the printable area at its offset, the page drawn into it at the
// scale (percent).
bool DrawReferencePage(HDC printer, int page, int number, int scale, bool grey, ReferenceImage* made,
                       std::string* error) {
  const int width = GetDeviceCaps(printer, PHYSICALWIDTH);
  const int height = GetDeviceCaps(printer, PHYSICALHEIGHT);
  const POINT origin{GetDeviceCaps(printer, PHYSICALOFFSETX), GetDeviceCaps(printer, PHYSICALOFFSETY)};
  if (width <= 0 || height <= 0) {
    *error = "the printer's DC has no physical page";
    return false;
  }
  HDC memory = CreateCompatibleDC(printer);
  if (memory == nullptr) {
    *error = "the engine made no memory DC";
    return false;
  }
  // The header and, for greys, the colour table after it.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = grey ? 8 : 24;
  info.header.biCompression = BI_RGB;
  if (grey) {
    info.header.biClrUsed = 256;
    for (int i = 0; i < 256; ++i) {
      const auto level = static_cast<BYTE>(i);
      info.colors[i] = RGBQUAD{level, level, level, 0};
    }
  }
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(memory, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap != nullptr && bits != nullptr;
  HGDIOBJ previous = ok ? SelectObject(memory, bitmap) : nullptr;
  const size_t pixelBytes = grey ? 1 : 3;
  const size_t stride = (static_cast<size_t>(width) * pixelBytes + 3) / 4 * 4;
  if (ok) {
    std::memset(bits, 0xFF, stride * static_cast<size_t>(height));
    ok = SetViewportOrgEx(memory, origin.x, origin.y, nullptr);
    if (ok && scale != 100) {
      ok = SetMapMode(memory, MM_ANISOTROPIC) != 0 && SetWindowExtEx(memory, 100, 100, nullptr) &&
           SetViewportExtEx(memory, scale, scale, nullptr);
    }
    ok = ok && DrawSamplePageOnDC(memory, page, number);
    if (!ok) *error = "the engine did not draw sample page " + std::to_string(page + 1);
  } else {
    *error = "the engine made no page bitmap";
  }
  if (ok) {
    pagecmp::Image& image = made->image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const auto* rows = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = rows + stride * static_cast<size_t>(y);
      uint32_t* out = &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = row + pixelBytes * static_cast<size_t>(x);
        out[x] = grey ? uint32_t{p[0]} * 0x010101u : (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      }
    }
  }
  if (previous != nullptr) SelectObject(memory, previous);
  if (bitmap != nullptr) DeleteObject(bitmap);
  DeleteDC(memory);
  if (!ok) return false;
  made->origin = origin;
  // The parts left out, from page units to the page's pixels.
  const int dpiX = std::max(GetDeviceCaps(printer, LOGPIXELSX), 1);
  const int dpiY = std::max(GetDeviceCaps(printer, LOGPIXELSY), 1);
  const auto x = [&](LONG v) { return static_cast<LONG>(int64_t{v} * dpiX * scale / (100 * kSampleDpi)) + origin.x; };
  const auto y = [&](LONG v) { return static_cast<LONG>(int64_t{v} * dpiY * scale / (100 * kSampleDpi)) + origin.y; };
  for (const RECT& r : SampleLeftOut(page)) made->leftOut.push_back(RECT{x(r.left), y(r.top), x(r.right), y(r.bottom)});
  return true;
}

}  // namespace

bool PrintSampleJob(const Options& options, const std::string& modelFile, JobReport* report, std::string* error) {
  ThreadRun run;
  const char* fallback = options.language == Language::kPcl5         ? kDefaultPcl5Output
                         : options.language == Language::kPostScript ? kDefaultPostScriptOutput
                                                                     : kDefaultOutput;
  const std::string output = options.output.empty() ? std::string(fallback) : options.output;
  std::vector<int> pages(static_cast<size_t>(options.pages));
  for (size_t page = 0; page < pages.size(); ++page) pages[page] = static_cast<int>(page) % kSamplePages;
  // The spooled file is copied to the job file a piece at a time: the host's memory does not grow with
  // the job.
  winplat::control::Job spooled;
  if (!CheckSamplePages(pages, error) ||
      !SpoolDrawnThroughEngine(options, modelFile, static_cast<int>(pages.size()), SamplePageDrawer(pages), &spooled,
                               error, nullptr, options.verbose ? &report->calls : nullptr, &report->refused, report))
    return false;
  uint64_t bytes = 0;
  if (!CopyJobFile(spooled.file, output, &bytes)) {
    *error = "cannot write the job file " + output + ": " + std::strerror(errno);
    return false;
  }
  report->file = output;
  report->shown = ShownDialogs(report->firstBox, report->firstDialog);
  report->pages = static_cast<uint32_t>(pages.size());
  report->jobPages = static_cast<uint32_t>(spooled.pageEnds.size());
  report->bytes = bytes;
  return true;
}

bool WriteReferencePages(const Options& options, const std::string& modelFile, const std::string& folder,
                         std::vector<ReferencePage>* pages, std::string* error, bool* refused) {
  // A --devmode's own layout, as the driver's settings of it have it: its scale is drawn (a --scale given
  // beside it wins, as on the sheet), and a placement of the driver's is refused as it is on the command
  // line.
  int scale = options.scale;
  if (!options.devmode.empty()) {
    std::vector<uint8_t> devMode, unchanged;
    if (!ReadDevModeFile(options.devmode, &devMode, error)) return false;
    int16_t perSheet = 1, fit = 0, booklet = 0, percent = 100;
    const auto read = [&](GObject* settings) {
      perSheet = jobutil::ValueOr(settings, attrid::kPagesPerSheet, 1);
      fit = jobutil::ValueOr(settings, attrid::kFitToSize, 0);
      booklet = jobutil::ValueOr(settings, attrid::kBooklet, 0);
      percent = jobutil::ValueOr(settings, attrid::kScale, 100);
    };
    HostClasses classes;
    if (!SetUpHostPrinter(options, modelFile, DRVUI_LIBRARY, error) ||
        !ChangeDevMode(kPrinterName, ReadFileBytes(modelFile), devMode, read, &unchanged, error))
      return false;
    std::string placed;
    if (perSheet > 1) placed = std::to_string(perSheet) + " pages per sheet";
    if (placed.empty() && fit != 0) placed = "a page fitted to another paper";
    if (placed.empty() && booklet != 0) placed = "a booklet";
    if (!placed.empty()) {
      *error = "--reference is refused beside --devmode " + options.devmode + ", which prints " + placed +
               ": the reference is the engine's drawing of each page alone on the physical page, and the engine "
               "draws no placement of the driver's";
      if (refused != nullptr) *refused = true;
      return false;
    }
    if (std::find(options.used.begin(), options.used.end(), "--scale") == options.used.end()) scale = percent;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    *error = "cannot use " + folder + " for the reference pages";
    return false;
  }
  std::vector<std::pair<int, int>> numbered;
  for (int page = 0; page < std::min(options.pages, kReferencePages); ++page) numbered.emplace_back(page, page + 1);
  bool saved = true;
  int number = 0;
  const bool drawn = DrawReferencePages(options, modelFile, numbered, [&](const ReferenceImage& image) {
    ReferencePage made;
    made.file = (std::filesystem::path(folder) / ("page-" + std::to_string(++number) + ".png")).string();
    made.leftOut = image.leftOut;
    made.origin = image.origin;
    if (saved && !pagecmp::Save(image.image, made.file)) {
      *error = "cannot write the reference page " + made.file + ": " + std::strerror(errno);
      saved = false;
    }
    if (saved) pages->push_back(made);
  }, error, scale, std::nullopt, refused);
  return drawn && saved;
}

bool DrawReferencePages(const Options& options, const std::string& modelFile,
                        std::span<const std::pair<int, int>> pages, const std::function<void(const ReferenceImage&)>& take,
                        std::string* error, int scale, std::optional<bool> grey, bool* refused) {
  for (const auto& [page, number] : pages) {
    if (page < 0 || page >= kReferencePages) {
      *error = "the engine draws no reference of sample page " + std::to_string(page + 1);
      return false;
    }
  }
  ThreadRun run;
  HostClasses classes;
  std::optional<JobReadScope> reads;
  HDC dc = OpenEngineDC(options, modelFile, error, refused, &reads);
  if (dc != nullptr && !reads->Commit(error)) {
    DeleteDC(dc);
    return false;
  }
  reads.reset();
  if (dc == nullptr) return false;
  // A job in greys has a printer's DC of fewer than 24 bits a pixel.
  const bool greys = grey.value_or(GetDeviceCaps(dc, BITSPIXEL) < 24);
  bool ok = true;
  for (size_t i = 0; ok && i < pages.size(); ++i) {
    ReferenceImage made;
    ok = DrawReferencePage(dc, pages[i].first, pages[i].second, scale, greys, &made, error);
    if (ok) take(made);
  }
  DeleteDC(dc);
  return ok;
}

bool PrintSamplePages(const Options& options, const std::string& modelFile, std::span<const int> pages,
                      std::vector<uint8_t>* job, std::string* error) {
  if (!CheckSamplePages(pages, error)) return false;
  return PrintDrawnThroughEngine(options, modelFile, static_cast<int>(pages.size()), SamplePageDrawer(pages), job,
                                 error);
}

namespace {
// The objects alive on every thread, under the lock, which is held while the classes are registered
// and unregistered: an object made on one thread while another's is the last to end finds them whole.
winplat::RankedMutex& HostClassLock() {
  static winplat::RankedMutex lock{winplat::LockId::kHostClasses};
  return lock;
}
int gHostClassUsers = 0;
}  // namespace

HostClasses::HostClasses() {
  std::lock_guard lock(HostClassLock());
  if (gHostClassUsers++ == 0) RegisterSharedClasses(DriverLibrary::Graphics);
}

HostClasses::~HostClasses() {
  std::lock_guard lock(HostClassLock());
  if (--gHostClassUsers == 0) UnregisterSharedClasses(DriverLibrary::Graphics);
}

namespace {
thread_local int tRunDepth = 0;  // the runs of the thread under way, the outermost first
}  // namespace

ThreadRun::ThreadRun() { ++tRunDepth; }

ThreadRun::~ThreadRun() {
  if (--tRunDepth == 0) winplat::control::DropThreadSteps();
}

bool ApplyDialogSettingsToDevMode(const Options& options, const std::string& modelFile, std::vector<uint8_t>* devMode,
                                  std::string* error, bool* refused) {
  HostClasses classes;
  const std::vector<uint8_t> model = ReadFileBytes(modelFile);
  if (model.empty()) {
    *error = "cannot read the driver data file " + modelFile;
    return false;
  }
  Options chosen = options;
  if (!FindMediaTypes(model, &chosen, error, refused)) return false;
  const std::vector<uint8_t> from = *devMode;
  return ChangeDevMode(kPrinterName, model, from, [&](GObject* settings) { ApplyDialogSettings(settings, chosen); },
                       devMode, error);
}

namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

// The file a path stands for: symbolic links followed, the last one even when its target does not exist
// yet (a link to a job file still to be written). Empty when the links go round or too deep.
std::string LinkTarget(std::string path) {
  constexpr int kMostLinks = 40;
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return std::string();
    const std::string text(target.data(), static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    // A relative target is relative to the folder of the link.
    path = text.front() == '/' || slash == std::string::npos ? text : path.substr(0, slash + 1) + text;
  }
  return std::string();
}

}  // namespace

namespace {

// Writes the job file whole or not at all with what `write` writes into the descriptor it is given. A link
// stays a link: the file it names is replaced, by a temporary file in that file's folder. A failure leaves
// errno at its cause.
bool WriteJobFileWith(const std::string& path, const std::function<bool(int fd)>& write) {
  const std::string target = LinkTarget(path);
  if (target.empty()) {
    errno = ELOOP;
    return false;
  }
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe cannot be replaced: write into it.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd);
    return ::close(fd) == 0 && ok;
  }
  const std::string temp = target + "." + std::to_string(::getpid()) + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0)  // left by an earlier run of this process id
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The file keeps its permissions; a new one gets those of the creation mask.
  bool ok = !exists || ::fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && write(fd) && ::fsync(fd) == 0;
  int failure = ok ? 0 : errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    if (failure == 0) failure = errno;
    ::unlink(temp.c_str());
    errno = failure;
    return false;
  }
  return true;
}

}  // namespace

bool WriteJobFile(const std::string& path, std::span<const uint8_t> bytes) {
  return WriteJobFileWith(path, [bytes](int fd) { return WriteAll(fd, bytes); });
}

bool CopyJobFile(const std::string& from, const std::string& path, uint64_t* copied) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  uint64_t total = 0;
  const bool ok = WriteJobFileWith(path, [in, &total](int fd) {
    std::vector<uint8_t> piece(1 << 16);
    for (;;) {
      const ssize_t n = ::read(in, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!WriteAll(fd, std::span<const uint8_t>(piece.data(), static_cast<size_t>(n)))) return false;
      total += static_cast<uint64_t>(n);
    }
  });
  ::close(in);
  if (ok && copied != nullptr) *copied = total;
  return ok;
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::string target = LinkTarget(path);
  const size_t slash = target.find_last_of('/');
  if (target.empty() || slash == std::string::npos) return;
  const std::string folder = target.substr(0, slash == 0 ? 1 : slash);
  const std::string prefix = target.substr(slash + 1) + ".";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    // "<file>.<process id>.tmp", as WriteJobFileWith names them.
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0) {
      continue;
    }
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const pid_t writer = static_cast<pid_t>(std::stol(digits));
    if (writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
  }
}

namespace {

constexpr char kStateRootPrefix[] = "drvhost-";
constexpr char kStateRootLock[] = "in-use.lock";
// A folder of ours without its lock file is taken for a killed host's once it is this old (the lock file
// is made just after the folder).
constexpr auto kUnlockedStateRootAge = std::chrono::hours(1);

// Removes the state folders of hosts that no longer run from the temporary folder: folders of this user,
// named as TemporaryStateRoot names them, whose lock nobody holds.
void RemoveStaleStateRoots(const std::filesystem::path& temp) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != sizeof kStateRootPrefix - 1 + 6 || name.compare(0, sizeof kStateRootPrefix - 1, kStateRootPrefix) != 0)
      continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const std::string lockFile = (entry.path() / kStateRootLock).string();
    const int lock = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (lock < 0) {
      const int openError = errno;
      std::error_code timeError;
      const auto modified = std::filesystem::last_write_time(entry.path(), timeError);
      if (openError != ENOENT || timeError ||
          std::filesystem::file_time_type::clock::now() - modified < kUnlockedStateRootAge) {
        continue;
      }
    } else if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
      ::close(lock);  // its host runs
      continue;
    }
    std::error_code removeError;
    std::filesystem::remove_all(entry.path(), removeError);
    if (lock >= 0) ::close(lock);
  }
}

}  // namespace

TemporaryStateRoot::TemporaryStateRoot() {
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  RemoveStaleStateRoots(temp);
  std::string pattern = (temp / (std::string(kStateRootPrefix) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return;
  path_ = name.data();
  lock_ = ::open((path_ + "/" + kStateRootLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_ >= 0) ::flock(lock_, LOCK_EX);
  winplat::control::SetRoot(path_, winplat::control::StateKeeping::Memory);
}

TemporaryStateRoot::~TemporaryStateRoot() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (lock_ >= 0) ::close(lock_);
}

}  // namespace drvhost
