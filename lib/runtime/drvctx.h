#pragma once
// GDriverContext: the per-printer driver instance that every entry point works on.
//
// A context holds the printer's names, the printer model read from the driver data file, the model's
// mapping tables, the job settings and a few cached facts. It is always a virtual base: the printer
// environments of both libraries derive from it. The OS services make contexts; the driver server fills
// them with the model (GDriverServer::LoadModelData) and keeps them.
//
// The model: one stored object whose children with the object ids 353 (settings root), 191 (paper
// mappings: media id -> paper code), 84 (OS tray map: tray id -> bin code) and 194 (resource mappings)
// the context takes over. The settings root's entry 76 is the printer node; its configuration holds the
// printer settings.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/object.h"
#include "runtime/ctxbase.h"
#include "runtime/media.h"

class GAttributeComposite;
class GCompactSettingsCodec;
class GCustomMediaSize;
class GDeviceFontListComposite;
class GExtensionManager;
class GPrinterIdentity;
class GResourceMapping;
class GResourceMappingList;
class GTray;

// The view of a context that the entry points of drvui work on (the UI printer environment).
class MUserInterfaceView {
 protected:
  ~MUserInterfaceView() = default;
};

// The view of a context that drvgdi works on (its device).
class MDeviceView {
 protected:
  ~MDeviceView() = default;
};

// Result of ConnectProvider when no provider can update the printer settings.
constexpr int16_t kNoProvider = 603;

// Object id of the preset container of earlier versions.
constexpr int32_t kLegacyPresetContainer = 0x4000005C;

// An object encoded with the codec into memory and decoded back (in the mode, with the context's model),
// as the codec brings it to the current classes; none when it cannot be. The buffer starts at the
// object's stored size and a half and doubles up to twice when the encoding does not fit.
GCountedPtr RoundTripThroughCodec(const GObject& object, GCompactSettingsCodec& codec, GDriverContextBase* context,
                                  int mode);

// Media ids of the model.
namespace mediaid {
// The first key id and mapped id of the mappings made for the job's resource list.
constexpr int16_t kFirstJobResourceKey = 50;
constexpr int16_t kFirstJobResourceMapped = 16690;
// Custom-size limits of the media list: the largest and smallest custom media of the job's sizes and
// the largest and smallest size that a form may have.
constexpr int16_t kCustomMaximum = 17384;
constexpr int16_t kCustomMinimum = 17385;
// The largest and smallest custom size when the tray that selects the limits is missing.
constexpr int16_t kCustomOtherMaximum = 17386;
constexpr int16_t kCustomOtherMinimum = 17387;
constexpr int16_t kLargestCustomSize = 17388;
constexpr int16_t kSmallestCustomSize = 17389;
// Paper codes that AddCustomForm gives to custom sizes.
constexpr int16_t kFirstCustomForm = 16385;
constexpr int16_t kLastCustomForm = 17383;
constexpr int16_t kLetter = 1;
constexpr int16_t kA4 = 23;
}  // namespace mediaid

class GDriverContext : public GDriverContextBase {
 public:
  GDriverContext();
  GDriverContext(const GDriverContext&) = delete;
  GDriverContext& operator=(const GDriverContext&) = delete;
  ~GDriverContext() override;

  // ---- virtual operations -----------------------------------------------------------------------------
  virtual void InitAppFlags() = 0;
  virtual MDeviceView* GetDeviceInterface() = 0;
  virtual MUserInterfaceView* GetUIInterface() = 0;
  // New job settings, owned by the caller.
  virtual GAttributeComposite* CreateJobSettings() = 0;
  // Retargets the context to another printer of the same driver: takes the identity's names, drops the
  // job settings of the printer before and the derived media list, and refreshes the cached facts.
  virtual void Reattach(const GPrinterIdentity& identity);
  // Called when the context is parked as a spare.
  virtual void Deactivate() = 0;
  // Non-zero when the context released memory that a retried allocation can use.
  virtual int IsBusy();
  // The model's colour capability (setting 339), read once after construction and after Reattach.
  virtual int GetColorCapability();
  virtual int IsRemotePrinter();
  // 1 when the model's resolution list holds (x, y).
  virtual int IsResolutionSupported(int16_t x, int16_t y);
  // Paper code <-> media id through the paper mappings; 1 when a mapping was found.
  virtual int MapPaperToForm(int16_t paperCode, int16_t* mediaId);
  virtual int MapFormToPaper(int16_t mediaId, int16_t* paperCode);
  // Letter for the countries of the user's regional settings that use it, else A4 (Letter when they
  // cannot be read); computed once.
  virtual int16_t GetDefaultPaperId();
  // ValidatePaperId with the orientation and resolution of the settings.
  virtual int ValidatePaperInSettings(GObject* settings, int16_t paperId);
  // 1 when the paper id may be used, 2 when not: custom sizes (0x4000 and above) answer 2; without the
  // model's list of paper ids every other id answers 1.
  virtual int ValidatePaperId(GObject* settings, int16_t paperId, int16_t orientation, int16_t xRes, int16_t yRes);
  // The model's resource path (setting 401), or empty.
  virtual std::u16string GetResourcePath();
  // A new identity of the printer the context works for.
  virtual std::unique_ptr<GPrinterIdentity> GetIdentity() = 0;
  // Asks the provider that serves the port to bring the printer settings up to date: its result, or 603
  // when no provider serves the port or the model has no printer settings.
  virtual int16_t ConnectProvider(int flag);
  // Makes the model reflect the printer's installed options: copies them from the physical settings
  // (365 of the subtree given, else of the job settings that exist), installs the extension stores'
  // bin pool and tray and bin maps, and installs and selects the paper-handling devices. 0 without
  // physical settings, else 1.
  virtual int ApplyExtensionMaps(GObject* physical);
  // 1 when a media of the orientation and resolution (within the custom limits when asked) maps to the
  // paper code, or when there are no job settings, or when a custom size of the job maps to the paper
  // code and its size fits the limits.
  virtual int IsFormPrintable(int16_t orientation, int16_t xRes, int16_t yRes, int customLimits, int16_t paperCode);
  // 1 when a paper code is offered to applications: the device capabilities list it, the DEVMODE check
  // passes it and a job prints on its size (larger paper scaled down when `scaleFromLarge`). Here: a
  // media of the code fits the custom limits, or is larger and is scaled.
  virtual int IsPaperOffered(int16_t orientation, int16_t xRes, int16_t yRes, int16_t paperCode, bool scaleFromLarge);
  // 1 when an installed input tray maps to the OS bin code through the OS tray map.
  virtual int HasTrayCode(int16_t binCode);
  // 1 when an installed input tray has the tray id: the trays the Paper page offers.
  virtual int HasInstalledTray(int16_t trayId);
  // Gives the custom size the lowest free paper code from 16385 to 17383 in the list, replaces a size of
  // the same name with it and answers 1; the list then owns it. 0, with nothing changed and the size
  // still the caller's, when no code is free or there is no list.
  virtual int AddCustomForm(GObject* mediaList, GCustomMediaSize* media);
  // Removes that very object from the list and deletes it; 1 when it was there.
  virtual int DeleteCustomForm(GObject* mediaList, GObject* media);
  virtual int16_t NormalizeMediaId(GObject* settings, int16_t mediaId);
  virtual int MapFormIndexToPaper(int32_t formIndex, int16_t* paperCode);

  // ---- GDriverContextBase -----------------------------------------------------------------------------
  const std::u16string& GetPrinterName() const override { return printerName_; }
  // The configuration of the printer node, or none.
  GObject* GetPrinterSettings() override;

  // ---- accessors ----------------------------------------------------------------------------------------
  const std::u16string& GetDriverName() const { return driverName_; }
  const std::u16string& GetPortName() const { return portName_; }
  const std::u16string& GetModelName() const { return modelName_; }
  GObject* GetSettingsRoot() const { return settingsRoot_.Get(); }
  GResourceMappingList* GetPaperMappings() const;
  GResourceMappingList* GetOSTrayMap() const;
  GResourceMappingList* GetResourceMappings() const;
  int GetAppFlags() const { return appFlags_; }
  // The context's own extension manager, made with it.
  GExtensionManager* GetExtensionManager() const { return extensions_.get(); }
  void SetJobFlag(int flag) { jobFlag_ = flag; }
  int GetJobFlag() const { return jobFlag_; }
  // Entry 76 of the settings root.
  GObject* GetPrinterSubtree() const;
  // Lists of the printer settings: 189 the media list, 90 the paper-handling devices.
  GObject* GetMediaSettings();
  GObject* GetPaperHandlingDevices();
  // Value of setting 958, 0 when missing.
  int16_t GetSetting958();
  // The output-language device: the first descendant of the printer node that is one (class 765), or
  // none.
  GObject* GetOutputDevice();

  // The media list of the job's margin settings: list 195 under margin emulation (711), list 189 without
  // symmetric margins (713), else a list derived once from 189 (until Reattach) whose media have equal
  // left and right and equal top and bottom margins, the larger of each pair. None without the list.
  GMediaPool* GetMediaSizes();
  // Walks the media of GetMediaSizes with that rotation and resolution, within (0, 0)..(32767, 32767) or,
  // with `customLimits`, the sizes of the media 17385 (minimum) and 17384 (maximum). With `useMapping` a
  // media without a paper mapping is skipped. With a key the callback gets (media, its paper mapping or
  // none, counter, key, found out) and an answer other than 1 ends the walk; without one each media
  // counts as found. The counter rises for every media not skipped. 1 when some media was found, else -1.
  using MediaSizeCallback = int (*)(GMedia* media, GResourceMapping* mapping, int32_t* counter, void* key,
                                    int* found);
  int EnumMediaSizes(MediaSizeCallback callback, void* key, int16_t orientation, int16_t xRes, int16_t yRes,
                     int useMapping, int customLimits, int32_t* counter);
  // Walks the trays of the installed input devices, device by device, in one pass, or with the model's
  // preferred tray order (1114) in one pass per entry that visits the trays of that id. With `useMap` a
  // tray without an OS tray mapping is skipped. With a key the callback gets (tray, its OS tray mapping
  // or none, counter, key, found out) and an answer other than 1 ends the pass; without one each tray
  // counts as found. The counter rises for every tray not skipped. 1 when some tray was found, else -1.
  using TrayCallback = int (*)(GTray* tray, GResourceMapping* mapping, int32_t* counter, void* key, int* found);
  int FindTrayForMedia(TrayCallback callback, void* key, int useMap, int32_t* counter);
  // 1 when the printable area of the job's custom size with that paper code, at the orientation and
  // resolution of the settings (the job settings when none are given), lies between the smallest (17389)
  // and the largest (17388) custom media of list 189; else 0.
  int IsPaperSizeAllowed(int16_t paperCode, GObject* settings);
  // The job settings, made through CreateJobSettings when there are none yet.
  GAttributeComposite* GetOrCreateJobSettings();
  bool HasJobSettings() const { return static_cast<bool>(jobSettings_); }
  // Replaces the job settings by new ones made through CreateJobSettings (none when it makes none).
  void RenewJobSettings();
  // Exchanges the job settings of two contexts.
  void SwapJobSettings(GDriverContext& other) { std::swap(jobSettings_, other.jobSettings_); }
  // The job's resource list 701 (made with the job settings when needed), or none; appends to `mappings`
  // one mapping per entry of the list: key ids 50, 51, ... and mapped ids 16690, 16691, ... in order.
  GObject* GetJobSettings(GResourceMappingList& mappings);
  // 1 when the resource mappings or the job's resource list give a mapping of that key id.
  int EnsureJobMapping(int16_t keyId);
  // Walks the resource mappings, then the mappings of the job's resource list (see drvctx.cpp);
  // 1 when some entry was found, else -1.
  using ResourceEntryCallback = int (*)(GResourceMapping* mapping, int32_t* counter, void* key, int* found,
                                        const std::u16string* name);
  int EnumResourceEntries(ResourceEntryCallback callback, void* key, int passEntry, int32_t* counter);
  // 0 when the name equals one of the model's reserved names (list 1132), else 1.
  int IsNameAllowed(std::string_view name);

  // 1 when the settings agree with the physical-settings snapshot stored under "PhySetting" (or there
  // is none); 0 when an installed option differs, or when the last update came from the administrator or
  // the automatic configuration and the model is not one of those that ignore it.
  int CheckAutoConfiguration(GObject* settings);
  // Registers (flag 0) or unregisters (any other flag) a driver extension of the printer by bare library
  // name. Setting 984 of the printer settings allows extensions: an empty name answers it (0 when
  // missing); 984 = 0 answers 5; otherwise the extension manager's result.
  int16_t RegisterExtension(std::string_view library, int flag);
  // Assigns the settings (360) of the model variant (an entry of list 369) whose name (370) equals the
  // name, ignoring case, to the target; 1 when one was found, else 0.
  int LookupAlias(std::u16string_view name, GAttribute* target);
  // Selects the printer model of that name (370 of an entry of list 369, compared upper-cased): merges a
  // copy of the entry's settings (360, with its model id 927) into the settings; 1 when one was found.
  int SelectModelByName(std::u16string_view name, GAttribute* settings);
  // Copies the n-up choice, its borders and its order from the source's container 362 into the
  // destination's container 329; answers the destination.
  GObject* CopyPrintingValues(GObject* source, GObject* destination);
  // A named store of this printer through the OS services: the object, or none; 1 when saved.
  GCountedPtr LoadNamedStore(const std::u16string& name);
  int SaveNamedStore(const std::u16string& name, const GObject* object);

  // Driver upgrade: the store of that name (LoadNamedObject) or number (ReloadNamedObject, saved again
  // under the object's own id), written by an earlier version in the portable encoding, is brought to
  // the current classes and saved again. 1 when saved; on any failure before the save the old store is
  // left as it was.
  int LoadNamedObject(std::string_view name);
  int ReloadNamedObject(int32_t storeId);

  // Printer-resident fonts on the storage devices; both are defined with the font lists (lib/printer).
  // Brings the store "AddedFonts" up to date with the devices' font-list files and answers it (a
  // GDeviceFontListComposite, or none).
  GCountedPtr UpdateAddedFonts();
  // Makes the model's font lists (414 of the printer settings) those of the composite: the lists of
  // devices it does not hold go, its own replace or join the model's.
  void PruneAddedFonts(GDeviceFontListComposite* added);

  // Takes over the parts of a restored model (353, 191, 84, 194, each removed from it); without 194 an
  // empty resource mapping list takes its place. Answers 0 and changes nothing when the model is not a
  // composite or a part it holds is of the wrong class.
  int InstallModel(GObject& model);
  // The driver data file the installed model was read from (the spooler's name for it), empty when the
  // model came from elsewhere.
  const std::u16string& GetModelDataFile() const { return modelDataFile_; }
  void SetModelDataFile(std::u16string path) { modelDataFile_ = std::move(path); }

 protected:
  // Puts the custom size into the list in place of a size of the same name (equal names, or names that
  // `sameName` takes as the same), which is deleted; the list then owns it. A size that the list
  // already holds stays where it is.
  using SizeNameMatch = bool (*)(std::string_view a, std::string_view b);
  static void PlaceCustomSize(GObject* mediaList, GCustomMediaSize* media, SizeNameMatch sameName = nullptr);
  void SetNames(std::u16string printerName, std::u16string driverName, std::u16string portName);
  void SetModelName(std::u16string modelName) { modelName_ = std::move(modelName); }
  void SetAppFlags(int flags) { appFlags_ = flags; }
  bool IsStale() const { return stale_ != 0; }
  // The codec through which the upgrade brings stored objects to the current classes, or none (the
  // objects are then taken as they were read).
  virtual GCompactSettingsCodec* GetUpgradeCodec();

 private:
  // An object read from an old store brought to the current classes, or none when it cannot be.
  GCountedPtr Upgrade(GCountedPtr object);
  // A preset container of an earlier version rebuilt from the model's preset template, or none.
  GCountedPtr ConvertLegacyPresets(GObject& legacy);

 private:
  std::u16string printerName_;
  std::u16string driverName_;
  std::u16string portName_;
  std::u16string modelName_;
  std::u16string modelDataFile_;
  int appFlags_ = 0;
  GCountedPtr settingsRoot_;
  int stale_ = 1;
  int colorCapability_ = 0;
  GCountedPtr paperMappings_;
  GCountedPtr osTrayMap_;
  GCountedPtr resourceMappings_;
  GCountedPtr jobSettings_;
  GCountedPtr mediaList_;
  int16_t defaultPaperId_ = 0;
  int jobFlag_ = 0;
  std::unique_ptr<GExtensionManager> extensions_;
};

// The orientation (265) and the resolution (323 and 324 of 249) of settings; 0 for what is missing.
struct PageGeometry {
  int16_t orientation = 0;
  int16_t xRes = 0;
  int16_t yRes = 0;
};
PageGeometry GeometryOf(GObject* settings);

// The default paper of a country code: Letter for 0-2, 50-59 and 500-599, else A4.
int16_t DefaultPaperForCountry(int32_t country);

// The configuration of a chain node: its entry 198.
GObject* GetNodeConfiguration(GObject* node);
