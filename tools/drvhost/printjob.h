#pragma once
// The host's main job: the default printer set up in the platform's spooler, the sample document
// printed on it through the driver, and the job that the spooler stored written to a file.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compare.h"
#include "options.h"
#include "sample.h"
#include "winplat/wingdi.h"

namespace drvhost {

// The default printer: its name in the spooler, its driver and port.
inline constexpr char16_t kPrinterName[] = u"Trevan 5150dtn";
inline constexpr char16_t kDriverName[] = u"Trevan 5150 PCL XL";
inline constexpr char16_t kPortName[] = u"USB001";
// The model entry of the printer, whose installed options the job settings take.
inline constexpr char kModelEntry[] = "QX Trevan 5150dtn";
// The spooler's name of the sample document.
inline constexpr char16_t kDocumentName[] = u"Trevan 5150 sample";
// The job file when the options name none.
inline constexpr char kDefaultOutput[] = "drvhost-job.pxl";
// The job file of a PCL 5e job when none is named.
inline constexpr char kDefaultPcl5Output[] = "drvhost-job.pcl";
// The job file of a PostScript job when none is named.
inline constexpr char kDefaultPostScriptOutput[] = "drvhost-job.ps";

struct JobReport {
  std::string file;     // the job file written
  uint32_t pages = 0;   // pages of the document
  uint32_t jobPages = 0;  // pages of the job: the sides it prints, its pages placed on them
  uint64_t bytes = 0;   // bytes of the job
  // With --verbose: the calls the libraries made on the printer's DC, one line each, as the engine
  // recorded them ("page 1: ExtTextOutW ...").
  std::vector<std::string> calls;
  // The job was not printed because its options were refused (the command line's fault): options the
  // sheets refuse together, or a name not in its list.
  bool refused = false;
  // The platform's counts of message boxes and dialogs once the job's DEVMODE was made: those after them are
  // the printing's own (the sheet that set the print options shows its dialogs before).
  size_t firstBox = 0;
  size_t firstDialog = 0;
  // Those message boxes and dialogs, as ShownDialogs lists them (the run's records go when it ends).
  std::string shown;
  // What the driver's check says of the --devmode DEVMODE that prints otherwise than it reads (its private
  // part damaged); empty when nothing.
  std::string note;
};

// Prints the sample document with the options on the default printer and writes the job to the
// options' output file (kDefaultOutput when none). The document goes through the engine: each page is
// drawn on the engine's printer DC, opened with the job's DEVMODE, and the engine hands it to the graphics
// library (options.engine changes nothing). The job's DEVMODE is that of --devmode, else the one the
// devmode command makes of the options (MakeDialogDevMode), with the print command's own options written
// into its settings where the document sheet keeps them. The model is the driver data file at `modelFile`.
// The platform's state goes where the platform keeps it (see winplat::control::Root). False, with a
// one-line message, when anything fails; a job the chain aborts writes no file.
bool PrintSampleJob(const Options& options, const std::string& modelFile, JobReport* report, std::string* error);

// Prints the given pages of the sample document (each 0 .. kSamplePages - 1, in the order given) as one
// job on the default printer, as PrintSampleJob does, and answers the job's bytes instead of writing a
// file (options.output is not used). The printer's DC runs the user-interface library's document events
// (user and computer names, job UUID, watermark). False, with a one-line message, when anything fails.
bool PrintSamplePages(const Options& options, const std::string& modelFile, std::span<const int> pages,
                      std::vector<uint8_t>* job, std::string* error);

// Draws page `page` (from 0) of a document on a printer DC in the page's coordinates; false when a call fails.
using DcPageDrawer = std::function<bool(HDC dc, int page)>;
// A document of `pages` pages that `draw` draws, printed through the engine as PrintSamplePages prints the
// sample, the job's bytes answered. `ended`, when given, runs once the DC is deleted and the job is in the
// spooler, before its bytes are read back. False, with a one-line message, when anything fails.
bool PrintDrawnThroughEngine(const Options& options, const std::string& modelFile, int pages,
                             const DcPageDrawer& draw, std::vector<uint8_t>* job, std::string* error,
                             const std::function<void()>& ended = nullptr);

// The DEVMODE with the print dialog's choices that only the driver's settings carry (paper source, media
// type, pages per sheet) written into its settings, the media type matched against the model's names as a
// printed job matches it. False, with a one-line message, when anything fails; `refused` when the model
// has no media type of that name.
bool ApplyDialogSettingsToDevMode(const Options& options, const std::string& modelFile, std::vector<uint8_t>* devMode,
                                  std::string* error, bool* refused);

// The media types the options name (the pages', the last sheet's and the covers'), each matched without
// regard to case against the model's media-type names and replaced by the model's spelling; false, with a
// message naming the model's media types, for a name the model does not list (`refused`) or when the
// model's list cannot be had.
bool FindMediaTypes(std::span<const uint8_t> model, Options* chosen, std::string* error, bool* refused);

// The classes of the shared library in the host itself, for the printer set-up's DEVMODEs, registered
// while an object lives; objects made during another's life leave them to it.
class HostClasses {
 public:
  HostClasses();
  ~HostClasses();
  HostClasses(const HostClasses&) = delete;
  HostClasses& operator=(const HostClasses&) = delete;
};

// A run of the host's library on the calling thread. When the thread's outermost run ends, the steps it
// queued for sheets, dialogs and message boxes and did not use, and the records of what they showed, are
// dropped: the next run on the thread neither takes them nor lists them.
class ThreadRun {
 public:
  ThreadRun();
  ~ThreadRun();
  ThreadRun(const ThreadRun&) = delete;
  ThreadRun& operator=(const ThreadRun&) = delete;
};

// The pages that --reference draws: every sample page.
constexpr int kReferencePages = kSamplePages;

// A page image that the engine drew itself, and the rectangles (in its pixels) that the printer draws
// differently on purpose and that a comparison leaves out.
struct ReferencePage {
  std::string file;
  std::vector<RECT> leftOut;
  POINT origin{};  // the printable area's offset on the physical page, where the job's (0, 0) lies
};

// Draws the sample pages (at most options.pages of them) as the engine draws them itself: each into a
// memory DC made compatible with the printer's DC of the options, on a white physical page with the
// printable area at its offset, in colour or in greys as the job prints, written as folder/page-N.png. False, with a one-line message, when
// anything fails; `refused` when the job's options are refused, as PrintSampleJob refuses them.
bool WriteReferencePages(const Options& options, const std::string& modelFile, const std::string& folder,
                         std::vector<ReferencePage>* pages, std::string* error, bool* refused = nullptr);
// A reference page in memory: the physical page, the printable area's offset on it, and the rectangles a
// comparison leaves out (in its pixels).
struct ReferenceImage {
  pagecmp::Image image;
  POINT origin{};
  std::vector<RECT> leftOut;
};
// Draws the sample pages (each a page 0 .. kReferencePages - 1 and the number its mark shows) as
// WriteReferencePages does, one memory DC after the other, and hands each drawn page to `take`; `scale`
// (percent) draws them smaller or larger from the printable area's corner, through the DC's map mode
// (the sample's clip regions in device units are not scaled); with `grey` each page is a bitmap of 8 bits
// per pixel over 256 greys, and without a value the pages are grey when the job of the options prints
// grey. False, with a one-line message, when anything fails (`refused`: the job's options are refused).
bool DrawReferencePages(const Options& options, const std::string& modelFile,
                        std::span<const std::pair<int, int>> pages,
                        const std::function<void(const ReferenceImage&)>& take, std::string* error,
                        int scale = 100, std::optional<bool> grey = false, bool* refused = nullptr);

// Writes a job file whole or not at all: the bytes go to a temporary file beside it, which then replaces
// it, so that a write that fails part-way leaves the file as it was. A symbolic link is followed and the
// file it names replaced (the link stays), and a replaced file keeps its permissions. A path that names a
// device or a pipe is written into directly. False when the file could not be written.
bool WriteJobFile(const std::string& path, std::span<const uint8_t> bytes);
// Copies the file `from` to the job file as WriteJobFile writes it, a piece at a time; the bytes copied go
// to `copied`. False when either file fails.
bool CopyJobFile(const std::string& from, const std::string& path, uint64_t* copied);
// Removes the temporary files that writers of the file at `path` (WriteJobFile) left when they were
// killed: those of processes that no longer run.
void RemoveStaleTemporaries(const std::string& path);

// A state root of the platform's own in a new temporary folder for the life of the object, removed with
// its contents at the end. Nothing else uses it, so it is kept without durability (no flushes to disk,
// no locks between processes). The folder is held (a lock on a file in it) while the object lives; folders
// of hosts that were killed are removed when the next one is made.
class TemporaryStateRoot {
 public:
  TemporaryStateRoot();
  ~TemporaryStateRoot();
  TemporaryStateRoot(const TemporaryStateRoot&) = delete;
  TemporaryStateRoot& operator=(const TemporaryStateRoot&) = delete;
  // Empty when no folder could be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int lock_ = -1;
};

}  // namespace drvhost
