// The printer settings of the Trevan 5150, its document and page defaults, and the template of every
// job's settings. Each setting carries its attribute id and a comment; where the driver fixes no value,
// the comment says that the value is this model's choice for an office colour inkjet.
#include "build.h"
#include "core/coloropt.h"
#include "core/dispstr.h"
#include "core/enumattr.h"
#include "model.h"
#include "printer/fontlist.h"

namespace model {
namespace {

// ---- resolutions --------------------------------------------------------------------------------------

// One entry of the resolution list: x dpi (323), y dpi (324), resolution mode (325: 1 normal, 2 photo),
// the DEVMODE print-quality code (902) and the halftone key (911).
GAttributeComposite* Resolution(int16_t x, int16_t y, int16_t mode, int16_t quality, int16_t halftone) {
  return Group(0, {Value(attrid::kResolutionX, x), Value(attrid::kResolutionY, y), Value(attrid::kResolutionMode, mode),
                   Value(attrid::kQualityCode, quality), Value(attrid::kResolutionDitherKey, halftone)});
}

// The resolution list (206). The position counts: the DEVMODE's quality codes -4 (high) to -1 (draft)
// take the entries 1 to 4. Best is 1200 dpi, then 600 dpi photo mode, normal 600 dpi and draft 300 dpi.
GAttributeComposite* Resolutions() {
  return Group(attrid::kResolutionList, {
                        Resolution(1200, 1200, 1, -4, 0),
                        Resolution(600, 600, 2, -3, 0),
                        Resolution(600, 600, 1, -2, 0),
                        Resolution(300, 300, 1, -1, 0),
                    });
}

// ---- colour -------------------------------------------------------------------------------------------

// The colour-option code tables: option code -> the byte the printer takes. The codes are the driver's;
// the bytes are this model's numbering of the printer's own choices (1, 2, 3 in the order of the codes).
MAssociationList* HalftoneTable() {
  return CodeTable(attrid::kHalftoneTable, {
                            {40, 1}, {41, 1}, {42, 2},  // text: detail, enhanced detail, smooth
                            {50, 1}, {51, 1}, {52, 2},  // graphics
                            {61, 2}, {62, 1},           // photo: smooth, detail
                        });
}
MAssociationList* ColorMapTable() {
  return CodeTable(attrid::kColorMapTable, {
                            {15, 1}, {16, 2},  // text: vivid, screen match
                            {21, 1}, {22, 2},  // graphics
                            {31, 1}, {32, 2},  // photo
                        });
}
MAssociationList* NeutralGraysTable() {
  return CodeTable(attrid::kNeutralGraysTable, {
                            {70, 1}, {71, 2},  // text: black only, process black
                            {80, 1}, {81, 2},  // graphics
                            {90, 1}, {91, 2},  // photo
                        });
}
MAssociationList* EdgeControlTable() {
  return CodeTable(attrid::kEdgeControlTable, {{93, 0}, {94, 1}, {95, 2}, {96, 3}});  // off, light, normal, maximum
}
MAssociationList* RGBTable() {
  return CodeTable(attrid::kSRGBTable, {
                            {98, 1}, {99, 2},                      // RGB colour: device, sRGB
                            {100, 1}, {101, 2}, {102, 3},          // text sRGB: default, photo, vivid
                            {103, 1}, {104, 2}, {105, 3},          // graphics sRGB
                            {106, 1}, {107, 2}, {108, 3},          // photo sRGB
                        });
}

// ---- paper handling -----------------------------------------------------------------------------------

// Media-type names (193): media-type id -> name. The ids are those of the paper-type table; the names
// are what the DEVMODE's media-type fields carry.
MAssociationList* MediaTypes() {
  return NameTable(attrid::kMediaTypeNames, {
                            {2500, "Plain"},
                            // The branded papers, with the keys the configuration exchange pairs
                            // with its names.
                            {2501, "CoatedPaper"},
                            {2502, "HeavyCoated"},
                            {2503, "InkjetFilm"},
                            {2504, "MattePhoto"},
                            {2505, "SemiGlossPhoto"},
                            {2506, "GlossyPhoto1"},
                            {2507, "GlossyPhoto2"},
                            {2508, "GlossyPhoto3"},
                            {2509, "GlossyPhoto4"},
                            {2510, "GlossyBrochure"},
                            {2511, "MatteBrochure"},
                            {2512, "Letterhead"},
                            {2513, "ThickPlain"},
                            {2514, "MatteCoated"},
                            {2515, "PhotoCoated"},
                            {2516, "ThickPhoto"},
                            {2517, "MatteLabels"},
                            {2518, "GlossyLabels"},
                            {2519, "Transparency"},
                            {2520, "InkjetPaper"},
                            {2521, "PhotoPaper"},
                            {2522, "BrochPaper"},
                        });
}

}  // namespace

// Tray-1 media (906): key 1, paper that takes the printer's low fixing temperature ("LOW"), for which the
// driver makes the copies page by page.
MAssociationList* BuildTray1MediaNames() {
  auto* table = new MAssociationList(attrid::kTray1MediaNames);
  GObject* value = Text(0, "LOW");
  table->AddChild(new MPersistentAssociation(Value(0, kDriverCopiesTray1Key), value, 0));
  return table;
}

// ---- printer settings ---------------------------------------------------------------------------------

namespace {
// The job's resolution: normal 600 dpi.
GAttributeComposite* DefaultResolution() {
  return Group(attrid::kResolution, {
                                        Value(attrid::kResolutionX, 600),  // x dpi
                                        Value(attrid::kResolutionY, 600),  // y dpi
                                        Value(attrid::kResolutionMode, 1),    // mode: normal
                                        Value(attrid::kQualityCode, -2),   // DEVMODE quality code (medium)
                                        Value(attrid::kResolutionDitherKey, 0),    // halftone key
                                    });
}

// The job's current watermark: none.
GAttributeComposite* NoWatermark() {
  return Group(attrid::kWatermark, {
                                       Value(attrid::kWatermarkSource, 0),   // the list's record named by 383
                                       Value(attrid::kWatermarkPages, 2),   // pages: none
                                       Text(attrid::kWatermarkChosenName, ""),  // the chosen record's name: none
                                       Value(attrid::kWatermarkNumber, 0),  // standard watermark: none
                                   });
}

// Strings of the resource library that the About box's display strings name: the maker, the model and
// the library's version.
constexpr uint16_t kMakerString = 11941;
constexpr uint16_t kModelString = 14006;
constexpr uint16_t kResourceVersionText = 11016;
}  // namespace

GConfiguration* BuildPrinterSettings() {
  auto* settings = new GConfiguration(attrid::kConfiguration);
  // Printer-level settings come first: lookups search depth first, and the job-settings template at the
  // end holds some of the same ids with job meanings.
  settings->AddChild(Group(attrid::kInstalledOptions, {
                                    // installed options
                                    BuildPaperHandlingDevices(),  // 90: trays and bins
                                    Value(attrid::kInstalledMemory, 96),  // installed memory in MB (the base 96 MB)
                                    Value(attrid::kPrinterMemory, 0),   // driver work-space value the back-end takes
                                    Value(attrid::kDuplexUnitInstalled, 0),   // from the physical settings
                                    Value(attrid::kHardDiskInstalled, 0),   // set from physical flag 239
                                    Value(attrid::kCollateSupported, 1),   // the printer collates copies
                                    Value(attrid::kHeldJobs, 0),   // physical option 441 (none on this printer)
                                    Value(attrid::kPrintRate, 0),   // physical option 976 (none on this printer)
                                    Value(attrid::kScannerInstalled, 0),  // physical option 918 (none on this printer)
                                    Text(attrid::kAgentModelName, ""),  // the model the outside agent reported
                                    Value(attrid::kAgentStatus, 0),  // what the agent's query left: not asked yet
                                    Group(attrid::kDriverModelNames, {  // models the agent may report
                                                                      Text(0, "Trevan 5150"),
                                                                      Text(0, "Trevan 5150dt"),
                                                                      Text(0, "Trevan 5150dtn"),
                                                                  }),
                                }));
  settings->AddChild(BuildMediaPool(attrid::kMediaList));  // media: every size at each rotation and resolution
  settings->AddChild(BuildMediaPool(attrid::kMarginEmulationMediaList));  // the same media under margin emulation
  settings->AddChild(BuildPaperIdList());  // 192: media ids the printer takes
  // 188: sizes the duplex unit turns (no manual-duplex pass for them)
  settings->AddChild(ValueList(attrid::kDuplexUnitMedia, {1, 6, 17, 21, 22, 23, 39, 40}));
  settings->AddChild(MediaTypes());                     // 193
  settings->AddChild(Range(attrid::kCopiesRange, 1, 999, 1, 1));         // copies: 1 to 999
  settings->AddChild(Range(attrid::kDuplexRange, 0, 2, 1, 0));           // duplex: 0 off, 1 short edge, 2 long edge
  settings->AddChild(Range(attrid::kWatermarkSizeRange, 6, 300, 1, 80));  // watermark font size: 6 to 300 points
  settings->AddChild(Range(attrid::kScaleRange, 25, 400, 1, 100));      // percentage of normal size: 25 to 400
  {
    // 205: orientation angles the printer offers
    auto* angles = new GEnumAttribute(attrid::kOrientations);
    for (int16_t angle : {0, 90, 180, 270}) angles->AddChild(Value(attrid::kOrientation, angle));
    settings->AddChild(angles);
  }
  settings->AddChild(Resolutions());  // 206
  // 112: capability records; no capability bit is set for this printer: it neither scales pages itself
  // nor takes data past the driver in another language (12 bits each, all clear).
  {
    auto* capabilities = new MPersistentComposite(attrid::kCapabilityList);  // capability records are not attributes
    for (int32_t record : {attrid::kCapabilityJobFlag1, attrid::kCapabilityJobFlag2, attrid::kCapabilityPageScaling,
                           attrid::kCapabilityRenderMode, attrid::kPassThroughCapability}) {
      capabilities->AddChild(new GCapabilities(record, 12));
    }
    settings->AddChild(capabilities);
  }
  settings->AddChild(Value(attrid::kManualDuplex, 1));    // manual duplex allowed (the plain 5150 has no duplex unit)
  settings->AddChild(Value(attrid::kColorPrinting, 1));    // colour printing
  settings->AddChild(Value(attrid::kColorMatching, 0));    // colour matching by the system: off
  settings->AddChild(Value(attrid::kStacker, 0));    // no stacker
  settings->AddChild(Value(attrid::kColorCapability, 1));    // colour capability: a colour printer
  settings->AddChild(Value(attrid::kIcmMethod, 0));    // ICM method: none
  settings->AddChild(Value(attrid::kIcmIntent, 0));    // ICM intent: pictures
  settings->AddChild(BuildVariants());  // 369
  // preset template: the settings a preset keeps, with their defaults; every setting that a document page
  // sets, each where the settings hold it (a preset copies the settings of these ids)
  settings->AddChild(Group(attrid::kPresetTemplate, {
                                    Text(attrid::kPresetName, ""),     // preset name
                                    Value(attrid::kPaper, 1),     // paper
                                    Value(attrid::kOrientation, 0),     // orientation
                                    Value(attrid::kDuplex, 0),     // duplex
                                    Value(attrid::kCopies, 1),     // copies
                                    Value(attrid::kPagesPerSheet, 1),  // pages per sheet
                                    Value(attrid::kPageBorders, 0),    // page borders
                                    Value(attrid::kPageOrder, 0),      // n-up page order
                                    Value(attrid::kPrintOrder, 0),     // ordered printing
                                    // quality: the resolution, the PJL quality, photo printing, dry time
                                    DefaultResolution(),
                                    Value(attrid::kPrintQuality, 0),
                                    Value(attrid::kPhotoPrintingMode, 0),
                                    Value(attrid::kDryTime, 4),
                                    // grey, the grey method and text as black
                                    Value(attrid::kPrintColorAsGray, 0),
                                    Value(attrid::kGrayMethod, 0),
                                    Value(attrid::kTextAsBlack, 0),
                                    NoWatermark(),
                                    // paper: the first sheet's source and type, the other sheets', the
                                    // last sheet's source, the output bin and the unit of sizes (the last
                                    // sheet's type follows the first sheet's on the Paper page, and the
                                    // layout kept on both sides the margins rule: a set holds neither)
                                    Value(attrid::kPaperSource, 19),
                                    Text(attrid::kMediaType, "Plain"),
                                    Value(attrid::kDifferentFirstPage, 0),
                                    Value(attrid::kOtherPaperSource, 19),
                                    Text(attrid::kOtherMediaType, "Plain"),
                                    Value(attrid::kLastPageTray, 19),
                                    Value(attrid::kOutputBin, 1),
                                    Value(attrid::kPaperUnits, 0),
                                    // scaling and fit to paper
                                    Value(attrid::kScale, 100),
                                    Value(attrid::kFitToSize, 0),
                                    Value(attrid::kScaleToFit, 0),
                                    Value(attrid::kFitTargetPaper, 1),
                                    // margins
                                    Value(attrid::kMarginEmulation, 0),
                                    Value(attrid::kSymmetricMargins, 0),
                                    // booklet
                                    Value(attrid::kBooklet, 0),
                                    Value(attrid::kBookletPaper, 1),
                                    // covers
                                    Value(attrid::kFrontCoverChoice, 0),
                                    Value(attrid::kFrontCoverSource, 19),
                                    Text(attrid::kFrontCoverMediaType, "Plain"),
                                    Value(attrid::kBackCoverChoice, 0),
                                    Value(attrid::kBackCoverSource, 19),
                                    Text(attrid::kBackCoverMediaType, "Plain"),
                                    Value(attrid::kFrontCover, 0),
                                    Value(attrid::kBackCover, 0),
                                    // rendering and its details
                                    Value(attrid::kRenderMode, 1),
                                    Value(attrid::kRasterCompression, 0),
                                    Value(attrid::kTrueTypeAsBitmaps, 0),
                                    Value(attrid::kPatternScaling, 0),
                                    Value(attrid::kErrorReport, 1),
                                    Value(attrid::kWidthSensor, 1),
                                }));
  // resource module of the model's strings and pictures
  settings->AddChild(Text(attrid::kResourceLibrary, "t5150res.dll"));
  // the About box: with both model marks present it shows the model line (maker and model strings); the
  // resource line names the library's version string. They are the model's, not a job's: kept here, out
  // of the job settings that every DEVMODE carries.
  settings->AddChild(new GDisplayStringAttribute(attrid::kAboutModelMark, kMakerString, "", ""));
  settings->AddChild(new GDisplayStringAttribute(attrid::kAboutModelMark2, kModelString, "", ""));
  settings->AddChild(new GDisplayStringAttribute(attrid::kResourceVersionString, kResourceVersionText, "", ""));
  // the UI extensions of the property sheets, bare names of the driver's folder: the user-interface
  // library itself, whose UI_* interface builds the driver's own pages
  settings->AddChild(Group(attrid::kUIExtensionNames, {Text(0, "libdrvui.so")}));
  settings->AddChild(Value(attrid::kHorizontalMargin, 1250));           // horizontal margin, 1/10000 in (1/8 in)
  settings->AddChild(Value(attrid::kVerticalMargin, 1250));           // vertical margin, 1/10000 in (1/8 in)
  settings->AddChild(Group(attrid::kDeviceMargins, {
                                    // device margins, 1/10000 in: 1/8 in on every side
                                    Value(attrid::kLeftMargin, 1250),  // left
                                    Value(attrid::kTopMargin, 1250),  // top
                                    Value(attrid::kRightMargin, 1250),  // right
                                    Value(attrid::kBottomMargin, 1250),  // bottom
                                }));
  settings->AddChild(Text(attrid::kPassThroughLanguage, "PCL XL"));  // page language of the pass-through check
  settings->AddChild(Value(attrid::kProtocolClass, 2));        // PCL XL protocol class 2 ...
  settings->AddChild(Value(attrid::kProtocolRevision, 0));        // ... revision 0
  settings->AddChild(Value(attrid::kScaleFromLarge, 0));        // custom sizes are checked against the printer's limits
  settings->AddChild(Value(attrid::kOrientationRotation, 0));        // portrait is angle 0, landscape 90
  settings->AddChild(Value(attrid::kRenderModeSelectable, 1));  // the PCL 5e rendering modes can be chosen
  // 950: device options that outside components leave in printer data: setting id -> value name
  {
    auto* options = new MAssociationList(attrid::kDeviceOptions);
    for (auto [id, name] : {std::pair<int16_t, const char*>{attrid::kMemorySize, "InstalledMemory"},
                            {attrid::kDuplexUnit, "DuplexUnit"},
                            {attrid::kInputAccessory, "InputAccessory"}}) {
      GObject* value = Text(0, name);
      options->AddChild(new MPersistentAssociation(Value(0, id), value, 0));
    }
    settings->AddChild(options);
  }
  // double-byte code page (set from the system's OEM code page)
  settings->AddChild(Value(attrid::kDoubleByteCodePage, 0));
  settings->AddChild(Value(attrid::kExtensionsAllowed, 1));    // driver extensions allowed
  settings->AddChild(Value(attrid::kManualDuplexLine, 0));   // manual-duplex PJL line not written yet
  settings->AddChild(Value(attrid::kPassThroughPolicy, 0));   // pass-through only when printer data "PassThrough" is 1
  // the model name picks the variant ("... PCL 6" -> entry of 369)
  settings->AddChild(Value(attrid::kVariantFromModelName, 1));
  // 1132: names the driver refuses for user entries (media types the duplex unit does not take)
  settings->AddChild(TextList(attrid::kReservedNames, {"Transparency", "ThickPhoto", "PhotoPaper"}));
  settings->AddChild(BuildTray1MediaNames());  // 906: the copy-page filter reads it here
  settings->AddChild(HalftoneTable());       // 533
  settings->AddChild(ColorMapTable());       // 537
  settings->AddChild(NeutralGraysTable());   // 543
  settings->AddChild(EdgeControlTable());    // 545
  settings->AddChild(RGBTable());            // 552
  // 414: the printer-resident font lists, empty here; before a job the driver puts in the lists of the
  // printer's storage devices that printer data names (the store "AddedFonts")
  settings->AddChild(new GDeviceFontListComposite());
  settings->AddChild(BuildJobSettingsTemplate());  // 359, last
  return settings;
}

// ---- document and page defaults -----------------------------------------------------------------------

GState* BuildPrinterDefaultState() {
  GState* document = State(attrid::kDocumentState, {
                                    BuildDefaultMedia(),  // 259: Letter (the job's paper replaces it)
                                    Value(attrid::kOrientation, 0),   // orientation: portrait
                                    // grey method while printing in grey: composite (black ink only: off)
                                    Value(attrid::kGrayMethod, 0),
                                    DefaultResolution(),  // resolution: normal 600 dpi
                                    Value(attrid::kDuplex, 0),   // duplex: off
                                    // page order: front to back (the letterhead filter turns it for duplex)
                                    Value(attrid::kPrintOrder, 0),
                                    // the reverse filter reverses a two-sided job printed front to back and
                                    // a one-sided job printed back to front: the duplex unit lays sheets
                                    // in their order as they come
                                    Value(attrid::kReverseByDuplex, 1),
                                    Value(attrid::kPrinterCopies, 1),   // copies the printer makes
                                    Value(attrid::kManualDuplexPass, 0),   // set by manual duplex: no copies line
                                    Value(attrid::kOutputBin, 1),   // output bin: the face-down tray
                                    Value(attrid::kResolutionEnhancement, -1),  // no PJL RET line (inkjet)
                                    Value(attrid::kInkSaving, 0),   // ink saving: off
                                    Value(attrid::kScale, 100),  // scale: 100 %
                                    Value(attrid::kFitToSize, 0),   // fit to size: off
                                    Value(attrid::kScaleToFit, 0),   // fit-to-size companion flag
                                    Value(attrid::kFitTargetPaper, 1),   // fit-to-size target: Letter
                                    Value(attrid::kBooklet, 0),   // booklet: off
                                    Value(attrid::kBookletPaper, 1),   // booklet paper: Letter
                                    Value(attrid::kBackCoverChoice, 0),   // back cover: none
                                    Value(attrid::kBackCoverSource, 19),  // back cover source: automatic selection
                                    Text(attrid::kBackCoverMediaType, "Plain"),  // media type of the back cover
                                    // front cover: none; its source and media type once it is chosen
                                    Value(attrid::kFrontCoverChoice, 0),
                                    Value(attrid::kFrontCoverSource, 19),
                                    Text(attrid::kFrontCoverMediaType, "Plain"),
                                    // last sheet: no source of its own, no media type of its own (empty)
                                    Value(attrid::kLastPageTray, 19),
                                    Text(attrid::kLastPageMediaType, ""),
                                    // the printer's own cover inserter (none on this printer): off, and
                                    // the trays that would feed its front and back covers
                                    Value(attrid::kFrontCover, 0),
                                    Value(attrid::kBackCover, 0),
                                    Value(attrid::kFrontCoverTray, 19),
                                    Value(attrid::kBackCoverTray, 19),
                                    Value(attrid::kPhotoPrintingMode, 0),  // photo printing mode: none
                                    Value(attrid::kDryTime, 4),  // extra dry time: level 4 of 1-10, no time added
                                    Value(attrid::kPatternScaling, 0),  // fill patterns kept at printer size
                                    Value(attrid::kErrorReport, 1),  // the printer prints error pages
                                    Value(attrid::kWidthSensor, 1),  // media-width sensor: on
                                    Value(attrid::kPjlHeader, 1),   // PJL header and trailer: on
                                    Value(attrid::kPrintQuality, 0),   // PJL print quality: NORMAL
                                    Value(attrid::kUtf8Mode, 0),  // UTF-8 job names: off
                                    Text(attrid::kModelName, "QX Trevan 5150"),  // model name in the PJL comment
                                    Text(attrid::kUserName, ""),   // user name (filled at document start)
                                    Text(attrid::kJobName, ""),  // job name (filled at document start)
                                    Text(attrid::kUnnamedDocument, "Untitled"),  // job name of a document without one
                                });
  GState* page = State(attrid::kPageState, {
                                Value(attrid::kPaperSource, 19),  // paper source: automatic selection
                                Value(attrid::kDriverCopies, 1),   // copies the driver makes
                            });
  return State(attrid::kNodeState, {document, page});
}

// ---- job settings template ----------------------------------------------------------------------------

namespace {

// A snapshot value that is not stored yet.
constexpr int16_t kNotStored = -101;

// One recorded configuration source: its name string (927), its label (370, empty until the source is
// first recorded) and the snapshot of the installed options that recording it takes.
GAttributeComposite* ConfigurationSource(int16_t nameString) {
  auto* entry = new GAttributeComposite(0);
  entry->AddChild(Value(attrid::kPrinterModel, nameString));
  entry->AddChild(Text(attrid::kVariantName, ""));
  for (int32_t id : {attrid::kDuplexUnit, attrid::kManualDuplex, attrid::kPrinterCollates, attrid::kHardDisk,
                     attrid::kJobRetentionEnabled, attrid::kPrinterMakesCopies, attrid::kMemorySize,
                     attrid::kDriverWorkSpace, attrid::kScaleFromLarge, attrid::kPhysicalCheck,
                     attrid::kBackEndPhysicalValue, attrid::kLetterhead, attrid::kEnvelopeFeeder}) {
    entry->AddChild(Value(id, kNotStored));
  }
  entry->AddChild(Text(attrid::kOutputAccessory, ""));
  entry->AddChild(Text(attrid::kInputAccessory, ""));
  return entry;
}

// 1120: the configuration sources the Configure page offers beside the models: automatic (Update Now),
// the user's and the administrator's.
GAttributeComposite* ConfigurationSources() {
  auto* list = new GAttributeComposite(attrid::kConfigSources);
  for (int16_t source : {14113, 14118, 14119}) list->AddChild(ConfigurationSource(source));
  return list;
}

}  // namespace

GState* BuildJobSettingsTemplate() {
  return State(
      attrid::kJobSettingsTemplate,
      {
          Group(attrid::kPageLayout, {
                         // page layout
                         Value(attrid::kPagesPerSheet, 1),  // pages per sheet
                         Value(attrid::kPageBorders, 0),  // page borders: off
                         Value(attrid::kPageOrder, 0),  // page order: right, then down
                     }),
          Group(attrid::kPrintingDocument, {
                         // printing document
                         Value(attrid::kCopies, 1),  // copies
                         // collate: on, so that copies come as whole sets unless the user asks for them
                         // page by page
                         Value(attrid::kCollate, 1),
                         Value(attrid::kRenderMode, 1),  // render mode: vector
                         Value(attrid::kRasterCompression, 0),  // raster compression: automatic (by the port)
                         Value(attrid::kDifferentFirstPage, 0),  // different first page: off
                         // media type of the first sheet (of every sheet while the first page is not
                         // different); the job gives it to the first sheet's media
                         Text(attrid::kMediaType, "Plain"),
                         Value(attrid::kOtherPaperSource, 19),  // source of the other sheets: automatic selection
                         Text(attrid::kOtherMediaType, "Plain"),  // media type of the other sheets
                         Value(attrid::kPrintColorAsGray, 0),  // print colour as grey: off
                         Value(attrid::kTextAsBlack, 0),  // text as black: off
                         Value(attrid::kTrueTypeAsBitmaps, 0),  // TrueType fonts sent as outlines
                         Value(attrid::kAgentQueryAtInstall, 1),  // ask the outside agent at installation
                         // colour options: the printer's defaults for text, graphics and photos
                         new GChromalisEnhancedAttributeVer2(attrid::kColorOptions),
                         NoWatermark(),  // current watermark: none
                     }),
          State(attrid::kPhysicalSettings, {
                         // physical settings (the installed options), a printer-wide store
                         Value(attrid::kPrinterModel, 8001),   // printer model: QX Trevan 5150
                         Value(attrid::kMemorySize, 96),     // memory in MB
                         Value(attrid::kDuplexUnit, 0),      // duplex unit: not installed
                         Value(attrid::kManualDuplex, 1),      // manual duplex: allowed
                         Text(attrid::kInputAccessory, ""),      // optional input accessory: none
                         Text(attrid::kOutputAccessory, ""),      // optional output accessory: none
                         // what an output accessory brings: its own staple modes (the stapler-stacker
                         // K4417) and the finishing mode (3 once a folding choice is imported); none here
                         Value(attrid::kFinisherStitching, 0),
                         Value(attrid::kFinishingMode, 0),
                         Value(attrid::kDriverWorkSpace, 1100),   // driver work space
                         Value(attrid::kPrinterCollates, 1),      // the printer collates and makes copies
                         // the printer follows the collation choice (1 would make collated copies whatever
                         // the user chose)
                         Value(attrid::kPrinterMakesCopies, 0),
                         Value(attrid::kStacker, 0),      // no stacker
                         Value(attrid::kHardDisk, 0),      // physical flag 239: off
                         Value(attrid::kEnvelopeFeeder, 0),      // envelope feeder: not installed
                         Value(attrid::kHeldJobs, 0),      // physical option 441
                         Value(attrid::kScaleFromLarge, 0),      // scale from large paper: off
                         Value(attrid::kTray1Installed, 1),      // tray 1: installed
                         // element set of the printer's own input that goes with tray 1 (8, else 7); the
                         // model's input has one set, which stays selected
                         Value(attrid::kSelectedFixedInputSet, 8),
                         Value(attrid::kPrintRate, 0),      // physical option 976
                         Value(attrid::kScanner, 0),      // physical option 918
                         Value(attrid::kBackEndPhysicalValue, 0),      // physical value the back-end takes
                         Value(attrid::kPhysicalCheck, 0),      // physical values compared with the snapshot
                         Value(attrid::kJobRetentionEnabled, 0),
                         Value(attrid::kPunchUnit, 0),
                         Value(attrid::kPostInsertionKit, 0),
                         Value(attrid::kLetterhead, 0),     // letterhead handling: off
                         // whether the printer can be asked for its options (a sheet sets it while the
                         // agent's provider is there; Update Now needs it)
                         Value(attrid::kAgentStatus, 0),
                         BuildFormToTrayDatabase(),  // 510: forms assigned to trays (none)
                         // 1120, last: lookups search depth first and must meet the settings above before
                         // the snapshots of the entries
                         ConfigurationSources(),
                     }),
          State(attrid::kSharedUIData, {
                         // shared user-interface data, a printer-wide store
                         Value(attrid::kCompactMode, 0),  // compact settings: off (the defaults fit the DEVMODE)
                         Value(attrid::kConfigExchange, 1),  // the configuration exchange is on
                         // the shared watermark list: empty until the printer is installed, which adds
                         // the default watermarks in the language of the resource library
                         Group(attrid::kWatermarkList, {}),
                         // the settings the administrator locked through the configuration exchange: none
                         Group(attrid::kAdminLocks, {}),
                     }),
          Group(attrid::kExtensionSettings, {Group(attrid::kExtensionSettingsList, {})}),  // extension settings: none
          // registered extensions, a printer-wide store: none
          State(attrid::kPrinterWideData, {Group(attrid::kRegisteredExtensions, {})}),
          Group(attrid::kUIState, {}),                // user-interface state, kept out of the DEVMODE
          Group(attrid::kCustomSizes, {}),                // custom paper sizes (refreshed from the spooler's forms)
          Value(attrid::kPaperUnits, 0),                  // unit of paper sizes: the user's locale
          Group(attrid::kJobResources, {}),                // the job's added entries: none
          Value(attrid::kMarginEmulation, 0),                 // margin emulation: off
          Value(attrid::kSymmetricMargins, 0),                 // symmetrical margins: off
          Value(attrid::kSymmetricDuplexMargins, 0),                 // symmetrical margins with duplex: off
      });
}

// ---- variants -----------------------------------------------------------------------------------------

namespace {

// One printer model entry: its name string (927), name (370), the physical settings that selecting it
// merges into the job settings (360 > 365), and the same values for the configuration page.
GAttributeComposite* Variant(int16_t nameString, const char* name, int16_t memory, int16_t duplexUnit,
                             int16_t manualDuplex, const char* inputAccessory) {
  return Group(0, {
                      Value(attrid::kPrinterModel, nameString),
                      Text(attrid::kVariantName, name),
                      State(attrid::kJobSettings,
                            {State(attrid::kPhysicalSettings,
                                   {Value(attrid::kPrinterModel, nameString), Value(attrid::kMemorySize, memory),
                                    Value(attrid::kDuplexUnit, duplexUnit), Value(attrid::kManualDuplex, manualDuplex),
                                    Text(attrid::kInputAccessory, inputAccessory)})}),
                      Value(attrid::kMemorySize, memory),
                      Value(attrid::kDuplexUnit, duplexUnit),
                      Value(attrid::kManualDuplex, manualDuplex),
                      Text(attrid::kInputAccessory, inputAccessory),
                  });
}

}  // namespace

GAttributeComposite* BuildVariants() {
  return Group(attrid::kVariants, {
                        // 5150: base memory, no duplex unit (manual duplex), the first tray only
                        Variant(8001, "QX Trevan 5150", 96, 0, 1, ""),
                        // 5150dt: duplex unit and the 250-sheet second tray (K4710B)
                        Variant(8002, "QX Trevan 5150dt", 96, 1, 0, "K4710B"),
                        // 5150dtn: as the dt with the network card, which brings 160 MB
                        Variant(8003, "QX Trevan 5150dtn", 160, 1, 0, "K4710B"),
                    });
}

}  // namespace model
