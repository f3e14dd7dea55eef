#pragma once
// GJobController: turns one print job into commands for the chain.
//
// The device of the graphics library derives from it (the controller is a virtual base there): the
// device announces the document, calls StartJob, announces each page, submits its drawing commands and
// the page ends, and finally the document end. The controller reads the job settings of its driver
// context, decides how the job is printed (pass-through, rasterising, grey conversion, copies), builds
// the document and page commands with their states and submits every command to the chain root. The
// first error code that a submission brings back aborts the job: one job abort goes down the chain and
// the job counts as failed until the next PrepareJob.
//
// A page start is deferred: the device announces the page, and the page start goes down the chain with
// the first command of the page that passes SubmitChecked (or SubmitNoCommand, when the chain scales
// pages and must be asked for the page's scale before anything is drawn).
//
// The controller also keeps the job's graphic state (the bundle that the next drawing command carries,
// line attributes, saved states, the clip set from a path, the path being built) and builds the job
// name. The settings it reads, by attribute id, are those of the job settings of its context (the
// "settings root" below): 362 printing, 363 printing page, 364 printing document, 365 physical, 366
// capabilities, 329 layout; the model's printer settings; and the configuration of the chain root.
//
// One controller serves one device and one job at a time, on the thread of the graphics calls.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/object.h"
#include "graphics/gray.h"
#include "graphics/jobcmd.h"
#include "printer/peripheral.h"
#include "printer/wmdesc.h"
#include "runtime/drvctx.h"

class GAttributeComposite;
class GClip;
class GCommand;
class GGraphicBundle;
class GJoint;
class GCap;
class GMedia;
class GPathGraphic;
class GState;
class GJobCommandHook;
class GJobController;
class GFontDatabase;

// The job's font database as the controller holds it. The fonts library, a layer above the controller,
// defines the database and installs the maker of a job's database.
class MJobFontDatabase {
 public:
  virtual ~MJobFontDatabase() = default;
  virtual GFontDatabase* GetDatabase() = 0;
  // Writes the job's fonts into a held page's companion file (made anew: an existing name fails), and
  // reads such a file back into the database; false on any failure.
  virtual bool SaveToFile(const std::u16string& name) = 0;
  virtual bool LoadFromFile(const std::u16string& name) = 0;
  // Drops the job's fonts and deletes the files that the database wrote.
  virtual void Release() = 0;
};
// Makes the font database of a job of the owner (a fully built controller).
using GFontDatabaseMaker = std::unique_ptr<MJobFontDatabase> (*)(GJobController& owner);
// Without a maker a job has no font database.
void SetFontDatabaseMaker(GFontDatabaseMaker maker);

// Result codes of the controller.
namespace jobresult {
// StartJob without an announced document.
constexpr int16_t kNoDocument = 403;
// A submission without a chain to submit to.
constexpr int16_t kNoChain = 601;
}  // namespace jobresult

// What the device attaches to the command hook: it may hold commands back (a non-zero verdict vetoes
// the command).
class MJobCommandHandler {
 public:
  virtual ~MJobCommandHandler() = default;
  // Called when the hook takes the handler.
  virtual void OnAttach(GJobCommandHook& hook, int argument) = 0;
  virtual int16_t Verdict(GCommand* command) = 0;
  virtual bool Accepts(int argument) const = 0;
  // Called before the hook lets the handler go.
  virtual void OnRelease(int argument) = 0;
  // Pass-through bytes for the handler, tagged with the back-end that is to write them and the EPS
  // marking; 0 when taken. A handler that takes no bytes answers 501.
  virtual int16_t Write(const uint8_t* data, uint32_t length, int16_t targetClass, int32_t epsFlag);
};

// The hook that every command passes before it is submitted. It owns its handler. A suspension lets
// every command through until the marker command itself comes by.
class GJobCommandHook {
 public:
  GJobCommandHook() = default;
  GJobCommandHook(const GJobCommandHook&) = delete;
  GJobCommandHook& operator=(const GJobCommandHook&) = delete;
  virtual ~GJobCommandHook() = default;

  virtual bool IsSuspended() const { return marker_ != nullptr; }
  // Takes the handler and calls its attach operation with this hook and the argument.
  virtual void Attach(std::unique_ptr<MJobCommandHandler> handler, int argument);
  // With a marker: 0, and the suspension ends when the command is the marker. Without: the handler's
  // verdict, 0 without a handler.
  virtual int16_t Check(GCommand* command);
  virtual void Suspend(const GCommand* marker) { marker_ = marker; }
  // No handler: 2. The handler accepts the argument: 1. Otherwise the handler is told, deleted and
  // forgotten: 2.
  virtual int Release(int argument);
  // The handler when it accepts the argument, else none.
  virtual MJobCommandHandler* GetHandler(int argument) const;
  // Hands pass-through bytes to the handler: its answer, 501 without a handler.
  virtual int16_t Write(const uint8_t* data, uint32_t length, int16_t targetClass, int32_t epsFlag);

 private:
  const GCommand* marker_ = nullptr;
  std::unique_ptr<MJobCommandHandler> handler_;
};

class GJobController : public virtual GDriverContext, public MJobOriginator {
 public:
  enum JobState : int32_t { kRunning = 0, kFailed = 3 };
  enum RenderMode : int16_t { kVector = 1, kRasterGraphics = 2, kRasterAll = 3 };
  // Answered for the cached transform flags when the chain root has not been asked yet.
  static constexpr uint32_t kTransformNotAsked = 0x8000;
  static constexpr size_t kMaxJobName = 16;
  static constexpr size_t kMaxUtf8JobName = 48;

  GJobController();
  GJobController(const GJobController&) = delete;
  GJobController& operator=(const GJobController&) = delete;
  ~GJobController() override;

  // ---- job preparation and submission -------------------------------------------------------------------
  // Reads the job settings and decides how the job is printed; at the start of every job.
  virtual void PrepareJob();
  // 0 luminance, 1 tables (from value 972 of entry 970 of the chain root's configuration), 2 weighted
  // (value 971); a missing value or any other kind selects luminance.
  virtual void SelectGrayMethod(int kind);
  GGrayRoutine GetGrayMethod() const { return gray_.GetRoutine(); }
  // The job's grey conversion.
  const GGrayConverter& GetGrayConverter() const { return gray_; }
  // Sends application bytes to a back-end as they are (the command keeps a copy of them). With
  // `withBundle` the command carries a bundle
  // holding value 601 = 1; with `suspendHook` the command hook lets everything through until this
  // command. Through SubmitChecked unless the back-end is PostScript and `checked` is 0.
  virtual int16_t SendPassThrough(const uint8_t* bytes, uint16_t length, int16_t targetClass, int withBundle,
                                  int suspendHook, int checked);
  // The originator of the job's document start is this controller.
  GJobController* GetJobController() override { return this; }
  virtual int IsAborted() { return aborted_; }
  virtual void SetAborted() { aborted_ = 1; }
  virtual const std::u16string& GetJobPortName() const { return portName_; }
  // The code page (symbol-set type) of the device's text.
  virtual int GetDeviceCodePage() = 0;

  // ---- held pages ---------------------------------------------------------------------------------------
  // The page filters save the job's fonts that a held page refers to into the page's companion file, and
  // reload them before the page is read back: 1 on success, 0 when the database failed to write or read
  // the file. A job without a font database has nothing to save or load and answers 1.
  virtual int SaveHeldPageFonts(const std::u16string& companionPath);
  virtual int LoadHeldPageFonts(const std::u16string& companionPath);
  // What chain nodes share for the life of one job, by name (the page filters' spool folder). The job lets
  // go of it once its document end or abort has passed the chain, and when it is reset or released.
  std::shared_ptr<void> GetJobResource(const std::string& name) const;
  void SetJobResource(const std::string& name, std::shared_ptr<void> resource);
  void ReleaseJobResources();

  // Announces the document of the next job (start pending).
  void AnnounceDocument(std::u16string documentName, std::u16string portName);
  // Announces a page: its start is submitted with the page's first command.
  void AnnouncePage();
  virtual GState* PageSetup();
  virtual GDocumentStart* MakeDocumentStart(const std::u16string& documentName, const std::u16string& portName);
  virtual GDocumentEnd* MakeDocumentEnd();
  virtual GPageStart* MakePageStart();
  virtual GPageEnd* MakePageEnd();
  // A media record for the paper id (owned by the caller), or none.
  virtual GMedia* FindMedia(int16_t paperId);
  virtual GMedia* FindMediaBySize(int16_t paperId, int32_t orientation, uint16_t xResolution,
                                  uint16_t yResolution);
  // Replaces the media by one whose margins come from the printer settings 501 and 502.
  virtual void ApplyMarginSettings(GMedia*& media);

  virtual int16_t SubmitPendingPageStart();
  // The device's check before a command goes out; 0 lets it go.
  virtual int16_t CheckJob() = 0;
  // Job check, pending page start, then SubmitCommand. The command is taken over.
  virtual int16_t SubmitChecked(GCommand* command);
  // Submits to the chain root; the first error code aborts the job. The command is taken over.
  virtual int16_t SubmitCommand(GCommand* command);
  // Clamps the request, stores it as setting 291 and in `out`, splits the copies again; answers the
  // previous 291.
  virtual int16_t SetCopies(int32_t requested, int16_t& out);
  virtual void ApplyCopies(GObject* printingDocument, GObject* printing, GObject* printingPage, GObject* physical);
  virtual int16_t StartJob();
  // Releases the fonts of the job: its font database drops them and deletes the files it wrote.
  virtual void ReleaseFonts();
  virtual int16_t SubmitNoCommand();
  // The watermark definition re-keyed 379, or a composite 379 holding 382 = 2; owned by the caller.
  virtual GObject* GetWatermarkAttribute();
  // A copy of the job's watermark definition (owned by the caller), or none.
  virtual GObject* FindWatermark();
  // The watermark's font for a page of the paper size: a handle (0 = none) and, in `extent`, what the
  // drawing needs of the font. This controller makes no font and answers 0.
  virtual uint32_t MakeWatermarkFont(const GWatermarkDescription& description, GShortSize paperSize, int32_t& extent);
  // Gives a watermark font back and clears the handle. This controller has none to give back.
  virtual void ReleaseWatermarkFont(uint32_t& font);
  // The watermark drawing of a page (owned by the caller), or none. This controller answers none.
  virtual GCommand* MakeWatermarkGraphic(const std::u16string& text, uint32_t font, int32_t extent,
                                         const GRGBColor& color, const GMedia& media, int32_t placement);
  // Rebuilds the printing sub-trees from the context and splits the copies again.
  void RefreshJobSettings();

  // ---- graphic state and paths --------------------------------------------------------------------------
  virtual int32_t BeginPath();
  virtual int32_t EndPath(int flag);
  // Operations: 0 push, 1 pop, 2 clip to the path inside, 3 outside; answers 1, or 0 for another.
  virtual int SetClipPath(int fillMode, int operation);
  // The device finishes (draws or keeps) the outermost path.
  virtual void OnEndPath(int flag) = 0;
  // Whether an inner path ends closed.
  virtual bool ShouldClosePath(int flag) = 0;
  virtual void PushGraphicState();
  virtual void PopGraphicState();
  // Empties the current bundle for reuse when the controller alone holds it, else makes a new one.
  GGraphicBundle* GetCurrentBundle();
  // The bundle the next drawing command gets, as it stands, or none.
  GGraphicBundle* GetBundle() const;
  // The attribute to put into the bundle, or none when it is the one last handed out.
  GCap* GetCapAttribute(int32_t cap);
  GJoint* GetJoinAttribute(int32_t join, float miterLimit);
  void SetLineCap(int32_t cap) { lineCap_ = cap; }
  void SetLineJoin(int32_t join) { lineJoin_ = join; }
  void SetMiterLimit(float limit) { miterLimit_ = limit; }
  void SetSavedInt(int32_t value) { savedInt_ = value; }
  int32_t GetLineCap() const { return lineCap_; }
  int32_t GetLineJoin() const { return lineJoin_; }
  float GetMiterLimit() const { return miterLimit_; }
  int32_t GetSavedInt() const { return savedInt_; }
  GPathGraphic* GetCurrentPath() const;
  int32_t GetPathNesting() const { return pathNesting_; }
  GClip* GetKeptClip() const;
  bool IsClipSent() const { return clipSent_; }
  void SetClipSent() { clipSent_ = true; }

  // ---- letterhead ---------------------------------------------------------------------------------------
  virtual int16_t EmitLetterheadExtraPage();
  virtual int IsWatermarkOn();

  // ---- job and page settings ----------------------------------------------------------------------------
  void ApplyPageMedia(GState& state, GObject* printingDocument);
  // Fetches the media record for another orientation in place.
  void RotateMedia(GMedia& media, int32_t orientation);
  void SetupPageGeometry(GState& state, GObject* printingDocument);
  static void ResetPageOptions(GState& state, GObject* capabilities);
  void ResetPageOptions(GState& state);
  // 1 when entry 330 of the state (a back-end's configuration) was replaced through the physical table,
  // else 0.
  int MapSettingThroughTable(GObject& state);
  void CheckLetterhead(GState& pageState, GObject* printing);
  static void CopyJobInformation(GJobController& destination, GJobController& source);

  // ---- job name -----------------------------------------------------------------------------------------
  // Builds the job name; answers the name for output (UTF-8 in UTF-8 mode).
  std::string BuildJobName();
  // Builds the name and writes it into setting 1031 of the printing sub-tree.
  void StoreJobName();
  const std::string& GetJobName() const { return jobName_; }
  const std::string& GetOutputJobName() const { return outputJobName_; }
  void SetJobCodePage(int32_t codePage) { jobCodePage_ = codePage; }
  // Whether the table (laid out as the segments of a format 4 character map: format, segCountX2,
  // searchRange, entrySelector, rangeShift, end codes, a pad, start codes; 16-bit little-endian) allows
  // the character. A table too short for its segment count allows nothing.
  static bool IsNameCharAllowed(char16_t c, std::span<const uint8_t> table);
  // Every one of the first 16 characters allowed.
  static bool AreNameCharsAllowed(std::u16string_view name, std::span<const uint8_t> table);
  // Upper-cases a..z of the first 16 characters; false when one of them is below 32, above 126 or '"'.
  static bool UppercaseJobName(std::u16string& name);
  // UTF-8 of the name (a surrogate pair is one code point), at most `limit` bytes of whole characters.
  static std::string EncodeUtf8(std::u16string_view name, size_t limit = kMaxUtf8JobName);
  static size_t Utf8Length(std::u16string_view name);

  // ---- view of the driver context -----------------------------------------------------------------------
  // Retargets the context and clears the job: reset of a used chain root, flags, names, page scale and
  // graphic state; the job gets a new font database (the previous one is deleted).
  virtual void ResetForNewJob();
  // Gives the job a new font database (the previous one is deleted); none without a maker. The database
  // takes the owner id that the controller reports now, so a device makes it once its cookie is known.
  void MakeFontDatabase();
  // Releases the job's objects, deletes its font database and drops the current bundle.
  virtual void ReleaseJob();

  // ---- accessors ----------------------------------------------------------------------------------------
  // The font database of the job, made by MakeFontDatabase; none before or without a maker.
  GFontDatabase* GetFontDatabase() const { return fontDatabase_ ? fontDatabase_->GetDatabase() : nullptr; }
  int IsTextAsBlack() const { return textAsBlack_; }
  // Render mode 3: 1; render mode 2: 1 when the flag is 0; else 0.
  int IsRasterized(int flag) const;
  int GetPostScriptOption() const { return postScriptBookletOrNup_; }
  GPageScale GetPageScalePair() const { return pageScale_; }
  int32_t GetJobState() const { return jobState_; }
  uint32_t GetPageCount() const { return pageCount_; }
  int16_t GetRenderMode() const { return renderMode_; }
  int IsPassThrough() const { return passThrough_; }
  int IsPostScript() const { return postScript_; }
  ClassId GetBackEndClass() const { return backEndClass_; }
  int GetOption293() const { return option293_; }
  int16_t GetPostScriptFirst() const { return postScriptFirst_; }
  int16_t GetPostScriptSecond() const { return postScriptSecond_; }
  int GetCapabilityFlag(int which) const { return which == 0 ? capabilityFirst_ : capabilitySecond_; }
  int GetChainPageScaling() const { return chainPageScaling_; }
  int IsPageScaled() const { return pageScaled_; }
  int32_t GetColorAsGrayMode() const { return colorAsGray_; }
  uint32_t GetCachedTransformFlags() const { return transformFlags_; }
  void SetCachedTransformFlags(uint32_t flags) { transformFlags_ = flags; }
  int IsStartPending() const { return startPending_; }
  int IsJobStarted() const { return jobStarted_; }
  int IsPageStartPending() const { return pageStartPending_; }
  int IsPageStarted() const { return pageStarted_; }
  int IsLetterheadPageDue() const { return letterheadPage_; }
  void SetFirstSheetOverride(int value) { firstSheetOverride_ = value; }
  void SetDeviceValue(int32_t value) { deviceValue_ = value; }
  const std::u16string& GetDocumentName() const { return documentName_; }
  GJobCommandHook& GetCommandHook() { return hook_; }
  const std::array<uint8_t, 4>& GetJobColor() const { return jobColor_; }

  // The root of the printing chain: the settings root of the model when it is a chain node, else its
  // first direct child that is a chain composite, else the printer node.
  virtual GPeripheral* GetChainRoot();
  // The output back-end of the model: the context's output device, else the first node of the chain of
  // the output-device kind.
  GObject* GetBackEnd();

 protected:
  GAttributeComposite* SettingsRoot() { return GetOrCreateJobSettings(); }
  GObject* Subtree(int32_t id);
  GObject* Capabilities();
  GObject* RootConfiguration();
  // Releases the cached page settings, the paths, the saved states and the clip.
  void ReleaseGraphicState();

 private:
  struct SavedGraphicState {
    int32_t lineCap;
    int32_t lineJoin;
    float miterLimit;
    int32_t savedInt;
    GCountedPtr clip;
  };

  int16_t SubmitPageStartNow();
  GState* MakePageState();
  // The pages of the first sheet, or (for the type name) the page count from which a page takes the
  // other sheets' type name.
  int16_t FirstSheetLimit(bool forTypeName);

  // job
  std::u16string documentName_;
  std::u16string portName_;
  std::string jobName_;
  std::string outputJobName_;
  int32_t jobCodePage_ = 0;
  int startPending_ = 0;
  int jobStarted_ = 0;
  int32_t jobState_ = kRunning;
  int pageStartPending_ = 0;
  int pageStarted_ = 0;
  uint32_t pageCount_ = 0;
  GJobCommandHook hook_;
  int textAsBlack_ = 0;
  int option293_ = 0;
  int16_t renderMode_ = kVector;
  int16_t postScriptFirst_ = -1;
  int16_t postScriptSecond_ = 0;
  int capabilityFirst_ = 0;
  int capabilitySecond_ = 0;
  int postScriptBookletOrNup_ = 0;
  ClassId backEndClass_ = 0;
  int postScript_ = 0;
  int passThrough_ = 0;
  uint32_t transformFlags_ = kTransformNotAsked;
  int chainPageScaling_ = 0;
  GPageScale pageScale_;
  int pageScaled_ = 0;
  GCountedPtr scalePageSettings_;
  uint32_t lastScalePage_ = 0;
  int32_t colorAsGray_ = 0;
  GGrayConverter gray_;
  int aborted_ = 0;
  int firstSheetOverride_ = 0;
  int32_t deviceValue_ = 0;
  int letterheadPage_ = 0;
  int rootUsed_ = 0;
  std::array<uint8_t, 4> defaultColor_{255, 255, 255, 255};
  std::array<uint8_t, 4> jobColor_{255, 255, 255, 255};

  std::unique_ptr<MJobFontDatabase> fontDatabase_;
  std::vector<std::pair<std::string, std::shared_ptr<void>>> jobResources_;

  // graphic state
  GCountedPtr bundle_;
  int32_t defaultLineCap_ = 0;
  int32_t defaultLineJoin_ = 1;
  float defaultMiterLimit_ = 10.0f;
  int32_t defaultSavedInt_ = 0;
  int32_t lineCap_ = 0;
  int32_t lineJoin_ = 1;
  float miterLimit_ = 10.0f;
  int32_t savedInt_ = 0;
  GCountedPtr clip_;
  bool clipSent_ = false;
  std::vector<SavedGraphicState> savedStates_;
  GCountedPtr path_;
  std::vector<GCountedPtr> outerPaths_;
  int32_t pathNesting_ = 0;
  GCountedPtr cachedCap_;
  GCountedPtr cachedJoint_;
  GCountedPtr cachedMiter_;
  const GObject* lastCap_ = nullptr;
  const GObject* lastJoin_ = nullptr;
};
