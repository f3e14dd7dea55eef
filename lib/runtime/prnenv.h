#pragma once
// GPrinterEnvironment: the part of the driver instance that both libraries share above the driver
// context. It owns the DEVMODE object, turns DEVMODEs and printer data into job settings and back,
// keeps the printer-wide parts of the settings in the numbered printer-data stores "365" (physical
// settings), "366" (shared user-interface data) and "368", and connects the model's media to the
// spooler's forms.
//
// Model media ids and spooler forms: a form is addressed by its 1-based position in the printer's
// form list, built-in forms by the DEVMODE paper code equal to that position; media ids below 0x4000 are
// the model's standard media, 0x4000 the job's custom size and 0x4000 + i the spooler form at position
// i + 1 that is not built in.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/devmode.h"
#include "runtime/drvctx.h"
#include "runtime/media.h"
#include "runtime/setcodec.h"
#include "winplat/forms.h"

class GAttributeComposite;
class GCompactSettingsCodec;

// One spooler form (level-1 form record), sizes in thousandths of a millimetre.
struct GSpoolerForm {
  DWORD flags = FORM_USER;
  std::u16string name;
  int32_t width = 0;
  int32_t height = 0;
  bool IsBuiltIn() const { return flags == FORM_BUILTIN; }
};

namespace prnenv {
// Paper code of the job's custom size.
constexpr int16_t kCustomPaperCode = 256;
}  // namespace prnenv

// Form names compare as the spooler compares them: without regard to the case of ASCII letters.
bool SameFormName(std::u16string_view a, std::u16string_view b);

// 1 when the text is a UUID: 32 hex digits in the groups 8-4-4-4-12, optionally in braces.
int IsUuidText(const std::u16string& text);

// What GPrinterEnvironment::MendNumberedStore found and did.
struct MendedStore {
  bool damaged = false;     // the store was there and did not read as what it is
  bool countLost = false;   // its chunks stood without a count that holds
  uint32_t chunksLost = 0;  // chunks of it missing or damaged
  bool recovered = false;   // its chunks read whole as the store: written back as they read
  std::u16string keptAs;    // where its bytes are kept; empty when they could not be
  std::vector<std::u16string> letGo;  // older copies deleted as this one was kept, oldest first
  bool written = false;     // the store as the mend left it was written
  DWORD cause = 0;          // why its bytes could not be kept or the store written
  GCountedPtr store;        // the store as the mend left it, written or not
};

class GPrinterEnvironment : public virtual GDriverContext {
 public:
  using FormCallback = int (*)(int32_t number, int16_t mediaId, const std::u16string& name, void* user);
  using FormNameCallback = int (*)(const std::u16string& name, void* user);

  GPrinterEnvironment();
  ~GPrinterEnvironment() override;

  // ---- own operations -----------------------------------------------------------------------------
  // Loads the job settings anew from the printer's DEVMODE and merges the caller's (none: empty span):
  // 1, or 0 when the caller's DEVMODE is unusable (its sizes lie or its settings are damaged).
  virtual int LoadDevMode(std::span<const uint8_t> devMode);
  // Splits the printer-wide parts off, saves them (with `save`) and stores the rest in the DEVMODE
  // object; 1 when every write succeeded. The settings are whole again afterwards.
  virtual int CommitSettings(GAttributeComposite* settings, int save);
  // The store named by the id in decimal when it reads whole (GOSFactory::LoadWholeObject) and holds an
  // attribute composite, or none.
  virtual GCountedPtr LoadNumberedStore(int32_t id);
  // A printer-wide store (the installed options, the printer-wide data) that is missing or does not read
  // as what it is, as a reader that finds it so makes it from `made` (BuildStore), in one transaction: a
  // missing store is written as made; one that is stored and does not read has its bytes kept beside it
  // first (<store>.damaged.<n>), then is written as it read (chunks whose count was lost and that read
  // whole as the store) or as made; nothing is written over bytes that could not be kept. A store that
  // reads is left as it is and answered.
  MendedStore MendNumberedStore(int32_t id, GCountedPtr made);
  // Keeps the bytes of a numbered store that is stored and does not read beside it (what still reads of
  // them); the copy's name, empty when there was nothing to keep. `kept` is false when bytes to keep could
  // not be kept (the last error says why). Older copies deleted to keep it go to `letGo`.
  std::u16string KeepUnreadStore(int32_t id, bool* kept, std::vector<std::u16string>* letGo = nullptr);
  // A printer-wide store made as the printer's set-up makes it, from the settings the model gives
  // (BuildPrinterSettings), the watermark list with the built-in watermarks.
  GCountedPtr BuildStore(int32_t id, GAttributeComposite* defaults);
  // The store of BuildStore written back where the printer's data can be written; shared data that is
  // stored and does not read is mended (liststore::MendWatermarkList).
  GCountedPtr MakeStore(int32_t id, GAttributeComposite* defaults);
  // Stores the held DEVMODE as the printer's default DEVMODE with the spooler: 1 when it took it (the
  // printer must be open for administration). When the default changed since this context read it (another
  // process stored one), the settings the held DEVMODE changed since then are applied to it and the held
  // DEVMODE becomes the result.
  int StoreDefaultDevMode();
  virtual int SaveNumberedStore(const GObject* composite);
  // Device options that outside components write into printer data, into the physical settings.
  virtual void ApplyStoredDeviceOptions(GAttributeComposite* settings);
  virtual HANDLE GetPrinterHandle() = 0;

  // ---- driver context operations ----------------------------------------------------------------------
  void InitAppFlags() override;
  // New printer settings from the model's defaults, owned by the caller.
  virtual GAttributeComposite* BuildPrinterSettings();
  // The base settings of the printer: the variant named by the printer data "Base", else (setting 1122)
  // the one the model name names, assigned to the settings.
  void ApplyBaseSettings(GObject* configuration, GAttributeComposite* result);
  GAttributeComposite* CreateJobSettings() override;
  int IsRemotePrinter() override;
  int MapPaperToForm(int16_t paperCode, int16_t* mediaId) override;
  int MapFormToPaper(int16_t mediaId, int16_t* paperCode) override;
  // Adds the custom size as a user form of its name (sizes in thousandths of a millimetre, the whole
  // sheet imageable), or updates the form of that name that is not built in; the size then takes the
  // paper code 0x3FFF + the form's position, replaces a size of the same name in the list and belongs
  // to the list: 1. 0, with the list unchanged and the size still the caller's, for a built-in form's
  // name or when the spooler refuses the form.
  int AddCustomForm(GObject* mediaList, GCustomMediaSize* media) override;
  // Deletes the spooler form of the custom size's name; then the list is rebuilt from the job's custom
  // size and the user forms that remain, at the orientation and resolution of the settings (the job
  // settings when there are any): 1. 0, with the list unchanged, when the spooler has no such form to
  // delete.
  int DeleteCustomForm(GObject* mediaList, GObject* media) override;
  virtual int DeleteCustomForm(GObject* mediaList, GObject* media, GObject* settings);
  // A media id that stands for a spooler form (a paper code) is checked as the media of that form: 0
  // when there is no such media (the job's custom size is no form), else the base rule for the media's
  // id. Other ids follow the base rule.
  int ValidatePaperId(GObject* settings, int16_t mediaId, int16_t orientation, int16_t xRes, int16_t yRes) override;
  // The model's standard media (id below 4000) that the spooler form of a media id stands for at the
  // orientation and resolution of the settings, else the id itself.
  int16_t NormalizeMediaId(GObject* settings, int16_t mediaId) override;
  // The model's resource library in the driver's folder; none when its name is not a bare library name
  // (a folder separator or "..").
  std::u16string GetResourcePath() override;
  // 1 when the spooler form at that position (the paper code) exists and fits the custom limits.
  int IsFormPrintable(int16_t orientation, int16_t xRes, int16_t yRes, int check, int16_t position) override;
  // A spooler form as IsFormOffered judges it; the custom size when the model has custom limits.
  int IsPaperOffered(int16_t orientation, int16_t xRes, int16_t yRes, int16_t paperCode, bool scaleFromLarge) override;
  // Reports each form that fits the custom limits with its media id; only forms assigned to a tray when
  // the form-to-tray database has assignments. Answers the number of forms reported.
  virtual int EnumForms(FormCallback callback, void* user, int check, GObject* settings);
  virtual int EnumFormsForTray(FormCallback callback, void* user, int check, GObject* settings);
  // The name of every built-in form, until the callback answers 0: 1, or 0 when it stopped.
  virtual int EnumPrinterForms(FormNameCallback callback, void* user);
  virtual int IsBuiltInForm(const std::u16string& name);
  // Key of the printer's local job storage under the current user; empty when the printer has no
  // valid UUID.
  virtual std::u16string GetLocalJobStorageKey();
  virtual GAttributeComposite* GetDevModeSettings();
  // Writes the form's record into the physical options for a DEVMODE naming it: 1 when done.
  virtual int SelectFormForPaper(int32_t position, int16_t xRes, int16_t yRes, int16_t angle, int scaling);
  // The compact settings codec, or none (borrowed).
  virtual GCompactSettingsCodec* GetSettingsCodec();

  // ---- further operations ---------------------------------------------------------------------------
  int IsDevModeAppFlagEnabled();
  // 1172, or 220 in public-only mode; with `trim` the user's stored copy is cut to its public part.
  uint32_t GetDevModeSize(int trim);
  int SetLocalJobStorage(DWORD value);
  static void SetLocalWatermarksEnabled(int enabled);
  static int IsLocalWatermarksEnabled();
  // The per-application flags of the process, given by the user-interface library at start-up.
  static void SetProcessAppFlags(int flags);
  static int GetProcessAppFlags();
  std::vector<GSpoolerForm> GetFormList();
  std::optional<GSpoolerForm> GetSpoolerForm(const std::u16string& name);
  int FitsCustomLimits(const GSpoolerForm& form, int16_t xRes, int16_t yRes, int16_t orientation, int check);
  // Where a form stands against the custom limits (fits without limits); larger when it is not smaller
  // than the minimum but exceeds the maximum.
  enum class FormFit { kFits, kSmaller, kLarger };
  FormFit CompareToCustomLimits(const GSpoolerForm& form, int16_t xRes, int16_t yRes, int16_t orientation);
  // Whether the form at that position (its paper code) is offered: it has a size, a built-in one has the
  // model's media, and it fits the custom limits, or is larger and large paper is scaled down.
  int IsFormOffered(const GSpoolerForm& form, int16_t position, int16_t orientation, int16_t xRes, int16_t yRes,
                    bool scaleFromLarge);
  // The model's standard media whose size at the orientation and resolution matches the form's within
  // 100 thousandths of a millimetre each way (compared unrotated), borrowed; or none.
  GMedia* FindMediaForForm(const GSpoolerForm& form, int16_t orientation, int16_t xRes, int16_t yRes);
  // The media of the spooler form at that position: a copy of the matching standard media, else the
  // form as a custom size with its printable area (media id 0x3FFF + position); none without the form.
  std::unique_ptr<GMedia> GetFormMedia(int16_t position, int16_t orientation, int16_t xRes, int16_t yRes);
  // The media of a media id: the job's custom size (0x4000), a spooler form (above 0x4000) or a
  // standard media of the model; none when there is no such media.
  std::unique_ptr<GMedia> GetMediaForPaper(int16_t mediaId, int16_t orientation, int16_t xRes, int16_t yRes);
  // Writes the media's size as a spooler form of that name: a missing form is added as a printer form,
  // an existing form that is not built in is updated when `update` is 1. 1 when the form is there.
  int UpdateSpoolerForm(HANDLE printer, const GMedia& media, const std::u16string& name, int update);
  // 1 when the form's width and height each lie within the tolerance (thousandths of a millimetre) of
  // the custom size's, else 0.
  int SizeWithinTolerance(const GSpoolerForm& form, const GCustomMediaSize& media, int32_t widthTolerance,
                          int32_t heightTolerance);
  // 1 when the spooler form of the custom size's name has the size (within a tenth of a millimetre each
  // way) after writing it when needed: a missing form is added as a printer form, one that is not built
  // in is rewritten when `update` is 1. 0 without a name or a size, or when the form still differs.
  int FormMatchesMedia(HANDLE printer, const GCustomMediaSize& media, int update);
  // The printer's UUID from its printer data when it is a UUID, else empty.
  std::u16string GetPrinterUuid();
  // The store name of the user's local watermark pool; empty without a valid UUID.
  std::u16string GetLocalWatermarkPoolName();
  // The store name of the user's own Quick Sets; empty without a valid UUID.
  std::u16string GetLocalQuickSetPoolName();

  GDevModeNT* GetDevModeObject() const { return devMode_.get(); }
  // Exchanges the DEVMODE objects of two environments and binds each to its new environment: 1, or 0
  // when a binding failed.
  int SwapDevMode(GPrinterEnvironment& other);
  // Forgets the DEVMODE object; the next LoadDevMode makes a new one.
  void DropDevMode();
  // A new DEVMODE object for the environment, started from the printer's stored DEVMODE when a handle is
  // given (the defaults otherwise).
  void ResetDevMode(HANDLE printer);
  int GetChangeMask() const { return changeMask_; }
  int IsDefaultsLoaded() const { return defaultsLoaded_; }
  int IsEMF() const { return emf_; }
  // Empties the custom-size list 276 and fills it from the job's custom size and the user forms.
  void RefreshCustomSizes(GObject* settings);

 protected:
  // 1 in the graphics library, whose application flags come from the DEVMODE.
  virtual int TakesAppFlagsFromDevMode() const;
  // The smallest and largest custom size in dots at an orientation and resolution, from the model's
  // custom minimum and maximum media; 0 when either is not listed.
  virtual int GetCustomLimits(int16_t orientation, int16_t xRes, int16_t yRes, int32_t* minWidth,
                              int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight);
  // Empties the list and fills it from the settings' custom size (1260 and 1261) and the user forms
  // that fit the custom limits at the settings' orientation and resolution.
  void FillCustomSizes(GObject* list, GObject* settings);
  // Fills an empty watermark list with the built-in watermarks, as the printer's set-up makes them: their
  // messages and sizes from the resource library, in the font of the library's code page and the OS, in
  // the colour value of the settings (the default where they give none). A list that holds any watermark
  // is left as it is.
  void AddDefaultWatermarks(GObject* list, GObject* settings);

 protected:
  // The codec of the driver upgrade, its template made anew for each upgrade.
  GCompactSettingsCodec* GetUpgradeCodec() override;

 private:
  // What writing a spooler form came to.
  enum class FormWrite { kFailed, kBuiltIn, kKept, kWritten };
  // Writes a form of that name and size (thousandths of a millimetre, the whole sheet imageable): a
  // missing form is added with `newFlags`; an existing form that is not built in is updated, keeping its
  // flags, when `update` is 1.
  FormWrite WriteSpoolerForm(HANDLE printer, const std::u16string& name, int32_t width, int32_t height,
                             DWORD newFlags, int update);
  int EnumFormsImpl(FormCallback callback, void* user, int check, GObject* settings, bool trayFilter);
  void MergeLocalWatermarks(GObject* shared);
  // Writes the user's own watermarks of the shared data into the user's local pool: the changes since this
  // context read them, applied to the pool as it stands.
  int SaveLocalWatermarks(GObject* shared);
  // A printer-wide store as it stands, as the job settings hold it (the user's own watermarks taken into
  // the shared data where they are kept apart); none when it is missing or does not read whole.
  GCountedPtr ReadStoreAsHeld(int32_t id);

  std::unique_ptr<GDevModeNT> devMode_;
  // The compact settings codec of the DEVMODE's blob, and the one through which the driver upgrade
  // passes stored objects.
  std::unique_ptr<GSettingsCodec> settingsCodec_;
  std::unique_ptr<GSettingsCodec> upgradeCodec_;
  int changeMask_ = -1;
  int defaultsLoaded_ = 0;
  int emf_ = 0;
  // The printer-wide stores (365, 366, 368) as this context's settings had them when they were read, or
  // when they were last committed: what a commit's settings changed since then is what it applies to the
  // stores as they stand (storemerge.h), so that another process's change since stays.
  std::map<int32_t, GCountedPtr> storesAsRead_;
  // The settings of the printer's default DEVMODE as this context read it (none when it read none of the
  // printer's own), or as it last stored it: what StoreDefaultDevMode applies the held DEVMODE's changes
  // against.
  GCountedPtr defaultAsRead_;
};
