/*
 * Turns one list of rows into two things inside namespace attrid: an int32_t constant for each id,
 * and a table that gives each id its name and meaning at run time. Both are expansions of the same
 * macro list, so a constant and its table entry cannot drift apart, and a new id takes just one
 * new row. The compiler rejects a repeated name but accepts a repeated number, so whoever adds a
 * row has to check that its number is free. Several meanings refer to other rows by number, so
 * renumbering an id also means searching the texts.
 */
#pragma once
// The ids of the settings, attributes, model parts and sub-states of the driver: one list, each id once,
// named after what it means. The code, the model builder and the tests use these names; a number standing
// for a setting is not written anywhere else.
//
// Where one id means two things in two places, the entry's meaning says so; it keeps one name.
#include <cstdint>

// X(name, id, meaning)
#define DRV_ATTRIBUTE_IDS(X)                                                                                 \
  X(kAddOnList, 64, "a node's configuration entry whose strings name add-on libraries")                      \
  X(kUIExtensionNames, 63, "names of the UI extensions the property sheets load; the codec takes none")      \
  X(kPrinterNode, 76, "the printer node of the chain")                                                       \
  X(kOSTrayMap, 84, "driver data part: tray id -> DEVMODE bin code")                                         \
  X(kPdlTrayMap, 85, "back-end configuration: tray id -> the page language's media source")                  \
  X(kPaperHandlingDevices, 90, "installed options: the paper-handling devices (trays and bins)")             \
  X(kPjlBinMap, 93, "PJL configuration: bin number -> PJL bin name")                                         \
  X(kPageDescriptionNode, 101, "the printer node's page-description (back-end) child")                       \
  X(kJobLanguageNode, 106, "the printer node's job-language (PJL) child")                                    \
  X(kCapabilityList, 112, "printer settings: the capability records")                                        \
  X(kCapabilityJobFlag1, 113, "capability record: bit 1 sets the job's first capability flag")               \
  X(kCapabilityJobFlag2, 120, "capability record: bit 9 sets the job's second capability flag")              \
  X(kCapabilityTextVertical, 126, "capability record: bit 3 vertical text")                                  \
  X(kCapabilityText, 127, "capability record: the text capabilities of the device")                          \
  X(kCapabilityTextAsBitmaps, 128, "capability record: the text capabilities when TrueType goes as bitmaps") \
  X(kCapabilityRasterOps, 133, "capability record: the binary raster operations the device supports")        \
  X(kCapabilityPageScaling, 135, "capability record: the printer scales pages itself")                       \
  X(kCapabilityRenderMode, 136, "capability record: bits the application flags need, else render mode 3")    \
  X(kBrushKey, 154, "graphic bundle: the brush")                                                             \
  X(kPenKey, 160, "graphic bundle: the pen")                                                                 \
  X(kCapKey, 166, "graphic bundle: the line cap")                                                            \
  X(kJointKey, 172, "graphic bundle: the line joint")                                                        \
  X(kClipKey, 177, "graphic bundle: the clip (also the id of a clip made to the page)")                      \
  X(kFillModeKey, 182, "graphic bundle: the fill mode")                                                      \
  X(kRasterOperationKey, 183, "graphic bundle: the raster operation")                                        \
  X(kDuplexUnitMedia, 188, "printer settings: media ids the duplex unit takes")                              \
  X(kMediaList, 189, "printer settings: the media pool")                                                     \
  X(kMediaRecord, 190, "a media record made without an id of its own")                                       \
  X(kPaperMappings, 191, "driver data part: media id -> DEVMODE paper code")                                 \
  X(kPaperIds, 192,                                                                                          \
    "printer settings: the paper ids the printer takes; PJL and back-end configurations: media id -> paper " \
    "name")                                                                                                  \
  X(kMediaTypeNames, 193, "printer settings: media-type id -> media-type name")                              \
  X(kResourceMappings, 194, "driver data part: resource mappings (media type -> DEVMODE source)")            \
  X(kMediaTypeList, 196, "PCL 5e back-end configuration: media-type name -> the printer's media-type value")    \
  X(kMarginEmulationMediaList, 195, "printer settings: the media pool under margin emulation")               \
  X(kPhysicalCheck, 197, "physical setting compared with the printer data's snapshot")                       \
  X(kConfiguration, 198, "a chain node's configuration")                                                     \
  X(kCopiesRange, 199, "printer settings: range of copies")                                                  \
  X(kScaleRange, 200, "printer settings: range of the scale in percent")                                     \
  X(kInstalledMemory, 201, "installed options: memory in MB")                                                \
  X(kPrinterMemory, 202, "back-end configuration: printer memory budget (from the driver work space)")       \
  X(kDuplexRange, 203, "printer settings: range of duplex choices")                                          \
  X(kDuplexUnitInstalled, 204, "installed options: duplex unit installed")                                   \
  X(kOrientations, 205, "printer settings: the orientation angles offered")                                  \
  X(kResolutionList, 206, "printer settings: the resolution entries, in DEVMODE quality order")              \
  X(kDefaultColorOptions, 208, "default colour options, copied with the colour options")                     \
  X(kSelectedOutputSet, 213, "physical settings: element set of the installed optional output device")       \
  X(kPresetEnhancement, 218, "quality preset: resolution enhancement (-> 362/250)")                          \
  X(kPresetPageProtect, 219, "quality preset: page protection (-> 362/251)")                                 \
  X(kPresetTrueTypeAsBitmaps, 220, "quality preset: TrueType as bitmaps (-> 364/293)")                       \
  X(kPresetPatternScaling, 221, "quality preset: pattern scaling (-> 362/277)")                              \
  X(kPresetResolution, 222, "quality presets Best and Normal: the resolution values")                        \
  X(kPresetResolutionX, 223, "quality preset: x resolution (-> 323 of 362/249)")                             \
  X(kPresetResolutionY, 224, "quality preset: y resolution (-> 324 of 362/249)")                             \
  X(kPresetResolutionMode, 225, "quality preset: resolution mode (-> 325 of 362/249)")                       \
  X(kHardDiskInstalled, 226, "installed options: hard disk (from the physical hard-disk flag)")              \
  X(kColorOptionsAlternate, 227, "colour options whose default colour maps are the alternative ones")        \
  X(kInstalledOptions, 228, "printer settings: the installed options")                                       \
  X(kAgentModelName, 229, "installed options: the model name the outside agent reported")                    \
  X(kDriverModelNames, 230, "installed options: model names of this driver's printers")                      \
  X(kCollateSupported, 231, "installed options: the printer collates")                                       \
  X(kDeviceIndexes, 232, "installed options: indexes of the paper-handling devices the agent is asked")      \
  X(kInputIndexes, 233, "installed options: indexes of the input trays the agent is asked")                  \
  X(kOutputNameIndexes, 234, "installed options: indexes of the output bin names the agent is asked")        \
  X(kDiskIndexes, 236, "installed options: indexes of the storage media the agent is asked")                 \
  X(kHardDisk, 239, "physical settings: printer hard disk")                                                  \
  X(kRawPjl, 240, "raw PJL text put into the header")                                                        \
  X(kPresetRenderMode, 242, "quality preset: render mode (-> 364/255)")                                      \
  X(kNodeState, 243, "a chain node's current and default state")                                             \
  X(kGraphicState, 244, "graphic sub-state of a node's state; the key of every graphic bundle")              \
  X(kManualDuplex, 245, "manual duplex allowed")                                                             \
  X(kDocumentState, 246, "document sub-state of a node's state")                                             \
  X(kPrinterCopies, 247, "copies the printer makes")                                                         \
  X(kOutputBin, 248, "output bin")                                                                           \
  X(kResolution, 249, "the job's resolution (x, y, mode)")                                                   \
  X(kResolutionEnhancement, 250, "resolution enhancement level")                                             \
  X(kPageProtect, 251, "page protection")                                                                    \
  X(kInkSaving, 252, "ink saving")                                                                           \
  X(kDuplex, 253, "duplex: 0 off, 1 short edge, 2 long edge")                                                \
  X(kRenderMode, 255, "render mode")                                                                         \
  X(kPageState, 256, "page sub-state of a node's state")                                                     \
  X(kDriverCopies, 257, "copies of the page the driver makes")                                               \
  X(kPaperSource, 258, "paper source (tray id) of the page or the first sheet")                              \
  X(kMedia, 259, "the media of the document or page")                                                        \
  X(kPaper, 260, "paper (media) id")                                                                         \
  X(kMediaType, 261, "media-type name of the first sheet")                                                   \
  X(kOtherMediaType, 262, "media-type name of the other sheets")                                             \
  X(kOtherPaperSource, 263, "paper source of the other sheets")                                              \
  X(kDifferentFirstPage, 264, "the first page takes other paper")                                            \
  X(kOrientation, 265, "orientation angle")                                                                  \
  X(kPagesPerSheet, 266, "pages per sheet")                                                                  \
  X(kPageBorders, 267, "page borders of n-up")                                                               \
  X(kPageOrder, 268, "page order of n-up")                                                                   \
  X(kScale, 269, "scale in percent")                                                                         \
  X(kFitToSize, 270, "fit to another paper size")                                                            \
  X(kScaleToFit, 271, "fit-to-size companion: scale to fit")                                                 \
  X(kFitTargetPaper, 272, "fit-to-size target paper id")                                                     \
  X(kFitTargetMedia, 273, "fit-to-size target media")                                                        \
  X(kSelectedFixedInputSet, 274, "physical settings: element set of the non-optional input devices")         \
  X(kEnvelopeFeeder, 275, "physical settings: optional envelope feeder (first tray id 5) installed")         \
  X(kCustomSizes, 276, "the custom paper sizes")                                                             \
  X(kPatternScaling, 277, "pattern scaling")                                                                 \
  X(kStapling, 278, "stapling")                                                                              \
  X(kBooklet, 279, "booklet printing")                                                                       \
  X(kBookletPaper, 280, "booklet paper id")                                                                  \
  X(kBookletMedia, 281, "booklet media")                                                                     \
  X(kRetentionJobName, 282, "job retention: job name")                                                       \
  X(kUIState, 283, "user-interface state, kept out of the DEVMODE")                                          \
  X(kRetentionPin, 284, "job retention: PIN")                                                                \
  X(kPaperUnits, 285, "unit of paper sizes on the Paper page: 1 inches, 2 millimetres, 0 the locale")          \
  X(kRetentionMode, 287, "job retention mode")                                                               \
  X(kBookletSheetOrder, 288, "booklet sheet order: 1 innermost sheet first, else outermost first")          \
  X(kStapleOption, 289, "staple option")                                                                     \
  X(kRetentionPrivate, 290, "job retention: private job")                                                    \
  X(kCopies, 291, "copies of the job")                                                                       \
  X(kCollate, 292, "collate")                                                                                \
  X(kTrueTypeAsBitmaps, 293, "send TrueType fonts as bitmaps")                                               \
  X(kColorPrinting, 294, "colour printing")                                                                  \
  X(kColorOptions, 295, "the user's colour options")                                                         \
  X(kPrintColorAsGray, 296, "print colour as grey")                                                          \
  X(kRasterMode, 297, "raster mode (how images are compressed)")                                             \
  X(kColorMatching, 298, "colour matching by the system")                                                    \
  X(kColorMode, 304, "colour mode, copied with the colour options")                                          \
  X(kAgentQueryAtInstall, 306, "job settings: 1 asks the outside agent when the printer is installed")       \
  X(kDriverWorkSpace, 307, "physical settings: driver work space")                                           \
  X(kDuplexUnit, 308, "physical settings: duplex unit installed")                                            \
  X(kPrinterCollates, 310, "physical settings: the printer collates and makes copies")                       \
  X(kStacker, 311, "stacker present")                                                                        \
  X(kOutputBinNames, 314, "output bin names; the compact codec takes string children under it")              \
  X(kInputAccessory, 315, "physical settings: name of the installed optional input device")                  \
  X(kOutputAccessory, 316, "physical settings: name of the installed optional output device")                \
  X(kBackEndPhysicalValue, 317, "back-end physical value; printer settings: the DIMM font list")             \
  X(kSelectedInputSet, 318, "physical settings: element set of the installed optional input device")         \
  X(kResolutionX, 323, "x resolution in dpi")                                                                \
  X(kResolutionY, 324, "y resolution in dpi")                                                                \
  X(kResolutionMode, 325, "resolution mode (1 normal, 2 photo); the PJL header reads 2 as bits per pixel")   \
  X(kBestQualityPreset, 326, "printer settings: the Best quality preset")                                    \
  X(kNormalQualityPreset, 327, "printer settings: the Normal quality preset")                                \
  X(kCustomQualityPreset, 328, "custom quality preset")                                                      \
  X(kPageLayout, 329, "page layout (n-up) settings")                                                         \
  X(kDitherMatrices, 330, "the dither matrices")                                                             \
  X(kDeviceMargins, 331, "device margins")                                                                   \
  X(kLeftMargin, 332, "left device margin")                                                                  \
  X(kTopMargin, 333, "top device margin")                                                                    \
  X(kRightMargin, 334, "right device margin")                                                                \
  X(kBottomMargin, 335, "bottom device margin")                                                              \
  X(kColorCapability, 339, "a colour printer")                                                               \
  X(kIcmMethod, 350, "ICM method")                                                                           \
  X(kIcmIntent, 351, "ICM intent")                                                                           \
  X(kSettingsRoot, 353, "model part: the chain root")                                                        \
  X(kJobSettingsTemplate, 359, "printer settings: the template of the job settings")                         \
  X(kJobSettings, 360, "the job settings; a variant's settings merged into them")                            \
  X(kPrinting, 362, "job settings: printing")                                                                \
  X(kPrintingPage, 363, "job settings: printing, page")                                                      \
  X(kPrintingDocument, 364, "job settings: printing, document")                                              \
  X(kPhysicalSettings, 365, "job settings: the physical settings (installed options), a printer-wide store") \
  X(kSharedUIData, 366, "job settings: shared user-interface data, a printer-wide store")                    \
  X(kExtensionSettings, 367, "job settings: the driver extensions' settings")                                \
  X(kPrinterWideData, 368, "job settings: registered extensions, a printer-wide store")                      \
  X(kVariants, 369, "printer settings: the printer model variants")                                          \
  X(kVariantName, 370, "a variant's name")                                                                   \
  X(kLanguageName, 373, "a back-end's name: the PJL language to enter")                                      \
  X(kHelpFile, 374, "help file of the driver, in the folder of the user-interface library")                  \
  X(kPresetTemplate, 375, "printer settings: the settings a preset keeps")                                   \
  X(kPresetName, 376, "preset name")                                                                         \
  X(kQuickSetEdited, 377, "Quick Sets: 0 the settings are the named Quick Set's, 1 edited or a new name")      \
  X(kPresetList, 431, "configuration: the predefined Quick Sets (each child but the template an entry)")    \
  X(kPresetNameString, 432, "predefined Quick Set: string id of its name")                                  \
  X(kAdminDefaultPreset, 1224, "string id of the name of the administrator's default Quick Set")             \
  X(kWatermarkList, 378, "the shared watermark list")                                                        \
  X(kWatermark, 379, "the current watermark")                                                                \
  X(kWatermarkRecord, 380, "a record of the watermark list, named by its 384")                               \
  X(kWatermarkSource, 381, "current watermark: 0 = the record of the watermark list that 383 names")         \
  X(kWatermarkPages, 382, "current watermark: pages (0 every page, 1 the first page only, 2 none)")          \
  X(kWatermarkChosenName, 383, "current watermark: the name (384) of the chosen record; empty: none")        \
  X(kWatermarkEntryName, 384, "name of an entry of the shared watermark list")                               \
  X(kWatermarkText, 385, "watermark text")                                                                   \
  X(kWatermarkFont, 386, "watermark font name")                                                              \
  X(kWatermarkCharSet, 387, "watermark font character set, also handed to the watermark drawing")            \
  X(kWatermarkStyle, 388, "watermark style")                                                                 \
  X(kWatermarkReserved, 389, "watermark reserved value")                                                     \
  X(kWatermarkSize, 390, "watermark size in points")                                                         \
  X(kWatermarkSizeRange, 391, "printer settings: range of the watermark size in points")                    \
  X(kWatermarkWidth, 392, "watermark font width")                                                            \
  X(kWatermarkAngleKind, 393, "watermark angle kind (horizontal, diagonal, vertical, ...)")                  \
  X(kWatermarkAngle, 394, "watermark custom angle")                                                          \
  X(kWatermarkExtra1, 396, "watermark value handed on with the description")                                 \
  X(kWatermarkExtra2, 397, "watermark value handed on with the description")                                 \
  X(kWatermarkRed, 398, "watermark colour: red")                                                             \
  X(kWatermarkGreen, 399, "watermark colour: green")                                                         \
  X(kWatermarkBlue, 400, "watermark colour: blue")                                                           \
  X(kResourceLibrary, 401, "resource library of the model's strings and pictures")                           \
  X(kPresetManualDuplex, 402, "quality preset: the value of 362/245")                                        \
  X(kWatermarkShade, 403, "watermark shade: 0 darkest to 255 lightest")                                      \
  X(kPresetVendorJobValue, 404, "quality preset: vendor job value (-> 364/900)")                             \
  X(kRasterCompression, 405, "raster compression")                                                           \
  X(kCommandStateRef, 406, "the state of an on-disk command composite, kept in its record file")             \
  X(kCompanionFontFile, 407, "held page: path of the job's companion font file")                           \
  X(kOriginatorCookie, 408, "held page: the issuing device's cookie in lower-case hexadecimal")             \
  X(kPresetRasterCompression, 409, "quality preset: raster compression (-> 362/405)")                        \
  X(kGrayMethod, 410, "grey method")                                                                         \
  X(kDeviceFontLists, 414, "printer-resident font lists")                                                    \
  X(kRomAddOnFonts1, 416, "font list of the first ROM add-on")                                               \
  X(kRomAddOnFonts2, 417, "font list of the second ROM add-on")                                              \
  X(kFlashFonts1, 418, "font list of the first flash device")                                                \
  X(kFlashFonts2, 419, "font list of the second flash device")                                               \
  X(kDiskFonts1, 420, "font list of the first disk")                                                         \
  X(kDiskFonts2, 421, "font list of the second disk")                                                        \
  X(kDimmFonts1, 422, "font list of the first DIMM")                                                         \
  X(kDimmFonts2, 423, "font list of the second DIMM")                                                        \
  X(kPostScriptFonts, 424, "font list of the printer's own PostScript fonts")                                \
  X(kDimmFonts3, 428, "font list of the third DIMM")                                                         \
  X(kDimmFonts4, 429, "font list of the fourth DIMM")                                                        \
  X(kAccountingRecordWord, 434, "printer settings: a word of the job-accounting record")                     \
  X(kRetentionUser, 440, "job retention: user name")                                                         \
  X(kHeldJobs, 441, "physical settings: job retention available")                                            \
  X(kEdgeToEdge, 442, "edge-to-edge printing")                                                               \
  X(kPresetEdgeToEdge, 443, "quality preset: edge-to-edge printing (-> 362/442)")                            \
  X(kEdgeToEdgeFixed, 444, "physical settings: edge-to-edge fixed by the printer")                           \
  X(kMassStorageFontsOn, 445, "printer settings: installing the printer switches mass-storage fonts on")     \
  X(kPrinterMakesCopies, 451, "physical settings: the printer makes the copies")                             \
  X(kHorizontalMargin, 501, "horizontal margin, 1/10000 in")                                                 \
  X(kVerticalMargin, 502, "vertical margin, 1/10000 in")                                                     \
  X(kFormTrays, 510, "physical settings: forms assigned to trays")                                           \
  X(kMonochromeChoice, 518, "physical settings: monochrome printing chosen")                                 \
  X(kJobRetentionEnabled, 520, "physical settings: job retention enabled")                                   \
  X(kHalftoneTable, 533, "printer settings: halftone code -> printer byte")                                  \
  X(kColorMapTable, 537, "printer settings: colour-map code -> printer byte")                                \
  X(kNeutralGraysTable, 543, "printer settings: neutral-greys code -> printer byte")                         \
  X(kEdgeControlTable, 545, "printer settings: edge-control code -> printer byte")                           \
  X(kSRGBTable, 552, "printer settings: sRGB and RGB colour code -> printer byte")                           \
  X(kAdaptiveHalftoningForm, 553, "form of the adaptive-halftoning command")                                 \
  X(kAccessoryBinIds, 555, "installed options: ids of the accessory bins named by the agent")                \
  X(kOutputNameStart, 556, "installed options: its minimum less 1 is the first accessory bin name")          \
  X(kPassThroughLanguage, 560, "page language of the pass-through check")                                    \
  X(kProtocolClass, 561, "PCL XL protocol class; the pass-through check keeps its mode in it too")           \
  X(kProtocolRevision, 562, "PCL XL protocol revision; the pass-through check's flag")                       \
  X(kPassThroughCapability, 565, "capability record: pass-through")                                          \
  X(kPostScriptFontMode, 570, "PostScript: device-font mode")                                                \
  X(kPostScriptFontRestriction, 571, "PostScript: resident font restriction")                                \
  X(kPjlHeader, 579, "PJL header and trailer on")                                                            \
  X(kCustomScreen, 582, "PostScript: custom screen")                                                         \
  X(kScreenFrequency, 583, "PostScript: screen frequency in tenths")                                         \
  X(kScreenAngle, 584, "PostScript: screen angle in tenths")                                                 \
  X(kTextAsBlack, 585, "print text as black")                                                                \
  X(kRenderModeSelectable, 566, "configuration: the rendering mode can be chosen (not 0)")                     \
  X(kPresetCustomScreen, 586, "quality preset: custom screen (-> 364/582, with the screen flag)")            \
  X(kPresetScreenFrequency, 587, "quality preset: screen frequency (-> 364/583, with the screen flag)")      \
  X(kPresetScreenAngle, 588, "quality preset: screen angle (-> 364/584, with the screen flag)")              \
  X(kPresetTextAsBlack, 589, "quality preset: text as black (-> 364/585)")                                   \
  X(kPresetScreenFlag, 593, "quality preset: not 0 carries the three screen values")                         \
  X(kDateTemplate, 596, "date and time template of the PJL lines")                                           \
  X(kDeviceValue, 600, "device value published in the document state")                                       \
  X(kPassThroughBundle, 601, "pass-through marker in a command's bundle")                                    \
  X(kInkSet, 605, "PostScript: ink-set code")                                                                \
  X(kSpotColor, 608, "PostScript: spot-colour code")                                                         \
  X(kBinder, 612, "binder")                                                                                  \
  X(kBinderUnit, 613, "physical settings: binder unit installed")                                            \
  X(kJobResources, 701, "the job's added entries")                                                           \
  X(kVariableDataForms, 702, "printing: variable-data forms allowed")                                        \
  X(kCleaning, 703, "cleaning")                                                                              \
  X(kPresetCleaning, 705, "quality preset: cleaning (-> 362/703)")                                           \
  X(kPrintOrder, 710, "print order: 0 front to back, 1 back to front")                                       \
  X(kMarginEmulation, 711, "margin emulation")                                                               \
  X(kMarginWidening, 712, "margin emulation: widen both margins (looked up, changes nothing)")                 \
  X(kSymmetricMargins, 713, "symmetrical margins")                                                           \
  X(kCapabilityFormFeatures, 750, "capability record: the variable-data form features")                      \
  X(kCapabilityEmf, 751, "capability record: bit 0 allows EMF spooling")                                     \
  X(kPanelMessage, 800, "panel message")                                                                     \
  X(kOperatorMessage, 801, "operator message")                                                               \
  X(kVendorJobValue, 900, "value sent as the vendor-unique job attribute")                                   \
  X(kPrintQuality, 901, "PJL print quality")                                                                 \
  X(kQualityCode, 902, "DEVMODE print-quality code of a resolution")                                         \
  X(kQualityRecords, 903, "print-quality records")                                                           \
  X(kStraightPaperPath, 905, "straight paper path")                                                          \
  X(kTray1MediaNames, 906, "tray-1 media value -> PJL text")                                                 \
  X(kTray1Media, 907, "tray-1 media key")                                                                    \
  X(kDitherKey, 910, "dither matrix key")                                                                    \
  X(kResolutionDitherKey, 911, "dither key of a resolution")                                                 \
  X(kPresetResolutionDitherKey, 912, "quality preset: dither key of the resolution (-> 362/911)")            \
  X(kPresetDitherKey, 913, "quality preset: dither matrix key (-> 364/910)")                                 \
  X(kScaleFromLarge, 915, "scale from large paper (check that the paper fits)")                              \
  X(kScanner, 918, "physical settings: scanner")                                                             \
  X(kBackCoverChoice, 920, "back cover: 0 none, 1 the first page's paper, 2 another source")                   \
  X(kBackCoverSource, 921, "paper source of the back cover")                                                 \
  X(kLastChosenSource, 923, "the paper source chosen last, whatever the page group")                           \
  X(kInitialWatermarkColor, 924, "the colour value of the default watermarks")                               \
  X(kMemorySize, 925, "physical settings: printer memory in MB")                                             \
  X(kPrinterModel, 927, "printer model code")                                                                \
  X(kOrientationRotation, 929, "how landscape is rotated")                                                   \
  X(kTray1Variables, 930, "tray-1 media key -> PJL variable names")                                          \
  X(kTray1VariableKey, 931, "tray-1 media key of the variables")                                             \
  X(kFontBudgetEnabled, 932, "font memory budget enabled")                                                   \
  X(kCompactMode, 940, "compact settings mode")                                                              \
  X(kDeviceOptions, 950, "device options in printer data: setting id -> value name")                         \
  X(kBitsPerPixelFlags, 955, "bits-per-pixel flags")                                                         \
  X(kModelName, 956, "model name")                                                                           \
  X(kDoubleByteCodePage, 958, "double-byte code page")                                                       \
  X(kMarginPool, 959, "margin pool")                                                                         \
  X(kGrayEntry, 970, "grey-parameters entry")                                                                \
  X(kGrayWeights, 971, "grey weights")                                                                       \
  X(kGrayTables, 972, "grey tables")                                                                         \
  X(kBackCoverMediaType, 973, "media-type name of the back cover")                                           \
  X(kTray1Installed, 974, "physical settings: the first tray (Tray 1) installed")                           \
  X(kUserName, 975, "user name")                                                                             \
  X(kPrintRate, 976, "physical settings: print rate")                                                        \
  X(kCustomLimitTray, 977, "tray whose presence selects the custom-size limits (6 when absent)")               \
  X(kLargeInputTray, 980, "installed options: the large-capacity input tray")                                \
  X(kFinisherStitching, 981, "physical settings: the output accessory staples in modes of its own")          \
  X(kBookletMaker, 982, "booklet maker")                                                                     \
  X(kSymmetricDuplexMargins, 983, "symmetrical margins with duplex")                                         \
  X(kExtensionsAllowed, 984, "driver extensions allowed")                                                    \
  X(kPjlExtraLines, 985, "extra PJL lines")                                                                  \
  X(kRawStrings, 986, "strings written raw to the output channel at document start and end")                 \
  X(kRegisteredExtensions, 987, "registered driver extensions")                                              \
  X(kExtensionVendor, 988, "extension entry: vendor key")                                                    \
  X(kExtensionName, 989, "extension entry: name")                                                            \
  X(kExtensionText3, 990, "extension entry: third text")                                                     \
  X(kExtensionText4, 991, "extension entry: fourth text")                                                    \
  X(kExtensionLibrary, 992, "extension entry: library")                                                      \
  X(kExtensionText5, 993, "extension entry: fifth text")                                                     \
  X(kExtensionText6, 994, "extension entry: sixth text")                                                     \
  X(kExtensionIndex, 995, "extension entry: index")                                                          \
  X(kExtensionFlags, 996, "extension entry: registration flags")                                             \
  X(kExtensionSettingsList, 997, "extension settings")                                                       \
  X(kExtensionSettingsBytes, 998, "extension settings bytes")                                                \
  X(kJobAcct3, 999, "job accounting text JobAcct3 (domain name)")                                            \
  X(kJobAcct2, 1000, "job accounting text JobAcct2 (computer name)")                                         \
  X(kFinishingMode, 1004, "physical settings: finishing mode of the output accessory (3: folding)")          \
  X(kDitherSpecialMode, 1005, "dither special mode")                                                         \
  X(kDropFinalUel, 1006, "PJL configuration: the trailer ends without the universal exit")                   \
  X(kComment1, 1007, "PJL comment text (OS information)")                                                    \
  X(kComment2, 1008, "PJL comment text (application information)")                                           \
  X(kTurboMode, 1009, "turbo mode")                                                                          \
  X(kManualDuplexLine, 1010, "manual-duplex PJL line enabled")                                               \
  X(kScannerInstalled, 1011, "installed options: scanner (from the physical scanner setting)")               \
  X(kPortKind, 1012, "kind of the port the job goes to")                                                     \
  X(kUsage, 1021, "PJL usage line wanted")                                                                   \
  X(kUsageIdentity, 1022, "PJL usage line: second identity")                                                 \
  X(kRasterModeZero, 1023, "raster mode used with raster compression 0")                                     \
  X(kGrayPrintRate, 1024, "printer settings: print rate in pages per minute when printing in grey")         \
  X(kAutoConfiguration, 1025, "automatic configuration through the mini installer")                          \
  X(kUtf8NameCharacters, 1026, "characters allowed in UTF-8 job names")                                      \
  X(kUtf8Mode, 1027, "UTF-8 job names")                                                                      \
  X(kPhotoPrintingMode, 1029, "photo printing mode: 0 none, 1 enhanced, 2 optimised")                        \
  X(kPlanesInUse, 1030, "planes in use")                                                                     \
  X(kJobName, 1031, "job name")                                                                              \
  X(kUnnamedDocument, 1032, "job name of a document without one")                                            \
  X(kRetentionUseUser, 1034, "job retention: the user name as retention user")                               \
  X(kRetentionUseJobName, 1035, "job retention: the short job name")                                         \
  X(kJobUserName, 1036, "job user name")                                                                     \
  X(kModelVersionInfo, 1051, "driver data part: the model version record")                                   \
  X(kExchangeChanges, 1101, "configuration-exchange change list; the compact codec takes it anywhere")       \
  X(kAdminLocks, 1102, "capabilities: the settings the administrator locked, one value per id")              \
  X(kPaperSizeImported, 1111, "change-list entry: a paper size came from the configuration exchange")       \
  X(kWatermarkNumber, 1112, "number of a shared watermark")                                                  \
  X(kPreferredTrayOrder, 1114, "preferred tray order")                                                       \
  X(kPassThroughPolicy, 1115, "pass-through only when printer data allows it")                               \
  X(kReverseByDuplex, 1116, "reverse a duplex job front to back, a simplex one back to front")               \
  X(kRetentionUserOnly, 1119, "retention user-name line without retention")                                  \
  X(kDmInfo, 1121, "DMINFO time stamp wanted")                                                               \
  X(kVariantFromModelName, 1122, "the model name picks the variant")                                         \
  X(kManualDuplexPass, 1123, "manual duplex in use: no copies line, no duplex commands")                     \
  X(kQuickSetUserMark, 1124, "Quick Set entry: the user's own")                                              \
  X(kWatermarkOrigin, 1125, "where a watermark comes from")                                                  \
  X(kWatermarkEditMark, 1126, "1 while the watermark dialog shows a watermark the user may edit, else 0")      \
  X(kEntryIdentity, 1129, "a list entry's own identity (a string), kept through its changes; never another's") \
  X(kScaleState, 0x40000025, "UI state: the state of the percentage of normal size")                           \
  X(kFitToPageState, 0x40000029, "UI state: the state of printing on another paper size")                      \
  X(kNoPermissionState, 0x40000039, "UI state: set when the user may not change the printer-wide lists")       \
  X(kNewWatermarkTipState, 0x40000048, "UI state: the tip beside New of the watermark dialog: 1 shown")     \
  X(kNewWatermarkTipText, 0x40000049, "UI state: the message of the tip beside New of the watermark dialog")   \
  X(kWatermarkListShared, 0x40000054, "UI state: the key of the watermark list's editing state of a sheet")    \
  X(kWatermarkWorkingCopy, 0x40000056, "UI state: the copy of the watermark record the dialog edits")          \
  X(kMarginEmulationState, 0x40000069, "UI state: the state of margin emulation")                              \
  X(kSymmetricMarginsState, 0x4000006B, "UI state: the state of symmetrical margins")                          \
  X(kWatermarkFontState, 0x4000009F, "UI state: the state of the watermark's font, size and angle")            \
  X(kAboutModelMark, 515, "settings: with 516 (both display strings) the About box shows the model line")      \
  X(kAboutModelMark2, 516, "settings: the second display string that the About box model line needs")          \
  X(kResourceVersionString, 517, "settings: names the string of the About box's resource version line")        \
  X(kBookletChoiceLists, 909, "configuration: booklet choices per paper size (booklet code lists)")            \
  X(kDuplexState, 0x4000001D, "UI state: the state of the duplex option")                                      \
  X(kPagesPerSheetState, 0x40000023, "UI state: the state of pages per sheet (and of its tip)")                \
  X(kPagesPerSheetTip, 0x40000024, "UI state: the message of the pages-per-sheet tip")                         \
  X(kBookletState, 0x40000027, "UI state: the state of booklet printing (and of its tip)")                     \
  X(kCopiesState, 0x4000007E, "UI state: the state of the copies option")                                      \
  X(kOrderedPrintingState, 0x400000A1, "UI state: the state of ordered printing (and of its tip)")             \
  X(kPreserveLayoutChoice, 0x400000C1, "UI state: 1 = turning duplex on checks Preserve Layout")               \
  X(kSymmetricMarginsChoice, 0x400000C2, "UI state: the symmetrical-margin choice for the rules (1 on)")       \
  X(kScaleTip, 0x40000026, "UI state: the message of the tip beside the percentage of normal size")            \
  X(kBookletTip, 0x40000028, "UI state: the message of the booklet tip")                                       \
  X(kFitToPageTip, 0x4000002A, "UI state: the message of the tip beside printing on another paper size")       \
  X(kMarginEmulationTip, 0x4000006A, "UI state: the message of the margin-emulation tip")                      \
  X(kSymmetricMarginsTip, 0x4000006C, "UI state: the message of the symmetrical-margins tip")                  \
  X(kOrderedPrintingTip, 0x400000A2, "UI state: the message of the ordered-printing tip")                      \
  X(kPreserveLayoutTipState, 0x400000BC, "UI state: the tip beside Preserve Layout: 1 shown")                  \
  X(kPreserveLayoutTip, 0x400000BD, "UI state: the message of the tip beside Preserve Layout")                 \
  X(kBinVariant, 1127, "output-bin variant")                                                                 \
  X(kPrintOnBack, 1128, "print on the back side")                                                            \
  X(kPassThroughAcceptance, 1130, "pass-through acceptance mode")                                            \
  X(kJobAcct5, 1131, "job accounting text JobAcct5 (the job's unique id)")                                   \
  X(kReservedNames, 1132, "names refused for user entries")                                                  \
  X(kDryTime, 1133, "extra dry time")                                                                        \
  X(kCourierNewRule, 1135, "printer settings: Courier New text in a single-byte set (PCL 5e)")               \
  X(kFinisherStaple, 1200, "finisher staple option")                                                         \
  X(kPunch, 1201, "punch")                                                                                   \
  X(kImageShift, 1202, "image shift")                                                                        \
  X(kPunchUnit, 1203, "physical settings: punch unit")                                                       \
  X(kTransparencyInterleave, 1204, "transparency interleave: 0 off, 1 blank, 2 printed sheets")              \
  X(kPostInsertionKit, 1205, "physical settings: post-insertion kit")                                        \
  X(kOptionModel, 1206, "option-model entry: the model the agent reports for the option")                    \
  X(kOptionSetting, 1207, "option-model entry: the attribute id of the option's setting")                    \
  X(kOptionModels, 1208, "installed options: the option models the agent is asked about")                    \
  X(kFold, 1209, "fold")                                                                                     \
  X(kPageFrameMemory, 1211, "installed options: page-frame memory in KB")                                    \
  X(kLastPageTray, 1212, "paper source of the last sheet (19: none of its own)")                             \
  X(kLastPageMediaType, 1213, "media-type name of the last sheet")                                           \
  X(kFrontCoverSource, 1214, "paper source of the front cover")                                                \
  X(kFrontCoverMediaType, 1215, "media-type name of the front cover")                                          \
  X(kFrontCoverTray, 1216, "front cover tray")                                                               \
  X(kBackCoverTray, 1217, "back cover tray")                                                                 \
  X(kFrontCoverChoice, 1218, "front cover: 0 none, else on")                                                   \
  X(kFrontCover, 1219, "front cover")                                                                        \
  X(kBackCover, 1220, "back cover")                                                                          \
  X(kSmoothing, 1223, "smoothing")                                                                           \
  X(kTrayTurnKind, 1226, "printer settings: how manual duplex takes the trays (2: kind 2, else kind 1)")   \
  X(kStraightPathAlternative, 1227, "present and 0: the duplex unit works without the straight path")        \
  X(kEnhancementLevel, 1228, "resolution enhancement level")                                                 \
  X(kFaceUpDelivery, 1229, "face-up delivery: 1 releases the pages for a face-up stack")                   \
  X(kStackerStapler, 1231, "stacker-stapler")                                                                \
  X(kDuplicateJob, 1232, "duplicate-job handling")                                                           \
  X(kContentMode, 1233, "content orientation mode")                                                          \
  X(kContentChoice, 1234, "content orientation choice")                                                      \
  X(kContentAngle, 1235, "content orientation angle")                                                        \
  X(kFaceDelivery, 1236, "face-up or face-down delivery")                                                    \
  X(kErrorReport, 1237, "error report pages")                                                                \
  X(kWidthSensor, 1238, "media-width sensor")                                                                \
  X(kWidthThreshold, 1239, "media-width threshold")                                                          \
  X(kLetterhead, 1240, "letterhead handling")                                                                \
  X(kDitherTableKey, 1243, "key into the dither-matrix set table")                                           \
  X(kDitherTable, 1244, "dither-matrix set table")                                                           \
  X(kColorTreatmentForm, 1245, "form of the colour-treatment command")                                       \
  X(kCustomWidth, 1260, "custom paper width")                                                                \
  X(kCustomLength, 1261, "custom paper length")                                                              \
  X(kBinaryOutput, 574, "PostScript: 0 sends data as quoted binary")                                         \
  X(kMirrorPage, 575, "mirror the page")                                                                     \
  X(kInverseTransfer, 576, "negative image (inverse transfer)")                                              \
  X(kEndOfJobHeader, 577, "PostScript: an end-of-job byte before the header")                                \
  X(kEndOfJobTrailer, 578, "PostScript: an end-of-job byte after the trailer")                               \
  X(kImageEncoding, 580, "PostScript: 1 ASCII85 data; not 0 compressed images")                              \
  X(kErrorHandler, 581, "PostScript: present asks for the level-2 check; 1 also the error handler")           \
  X(kInkSetTexts, 607, "back-end configuration: ink-set code -> PostScript text")                            \
  X(kSpotColorTexts, 609, "back-end configuration: spot-colour code -> PostScript text")                     \
  X(kRotateLandscape, 954, "rotate landscape pages")                                                         \
  X(kLocalJobStorageNotice, 1033, "sheet settings: the job-storage notice (0 shows it)")                     \
  X(kConfigExchange, 1100, "the configuration exchange is enabled")                                          \
  X(kLastPageTitle, 1118, "printing document: the title of the property page left last")                    \
  X(kAgentStatus, 313, "sheet settings: 1 when the outside agent's provider is registered, else 0")          \
  X(kTrayPaperLists, 978, "configuration: per-tray paper lists (a tray code and the paper codes it takes)")   \
  X(kAutoConfigBarred, 1117, "configuration: not 0 sends Update Now through the mini installer")             \
  X(kFormTraySelected, 511, "physical settings: the tray shown on the forms-to-trays page")                  \
  X(kConfigSources, 1120, "physical settings: recorded configuration sources (auto, user, administrator)")  \
  X(kPictureDrawing, 0x4000004E, "UI state: registry key of the printer picture's memory DC and bitmaps")  \
  X(kPictureWrappers, 0x40000050, "UI state: live printer-picture wrappers of the sheet")                  \
  X(kPictureRendered, 0x40000051, "UI state: accessory flags the printer picture was last drawn for")     \
  X(kGrayscaleState, 0x40000086, "UI state: the state of the grayscale option (its tip's state)")         \
  X(kHighQualityLock, 0x4000008E, "UI state: 1 disables the High Quality grayscale choice")              \
  X(kBlackInkLock, 0x4000008F, "UI state: 1 disables the black-ink-only choice (its tip's state)")        \
  X(kGrayscaleTipMessage, 0x40000087, "UI state: the message of the tip beside the grayscale option")     \
  X(kUISourceTipMessage, 0x40000092, "UI state: the message of the tip beside the paper source")           \
  X(kUIDuplexTipState, 0x4000001B, "UI state: tip state beside the duplex option")                         \
  X(kUIDuplexTipMessage, 0x4000001C, "UI state: the message of the tip beside the duplex option")          \
  X(kAutoConfigState, 0x40000031, "UI state: the state of the automatic-configuration notice")             \
  X(kAutoConfigMessage, 0x40000032, "UI state: the message of the automatic-configuration notice")         \
  X(kNoAutoConfigState, 0x40000033, "UI state: 1 when the configuration cannot be read from the printer")   \
  X(kNoAutoConfigMessage, 0x40000034, "UI state: the message why the configuration cannot be read")        \
  X(kCustomPaperMedia, 0x40000017, "UI state: the media of the current custom paper size")                    \
  X(kPresetCustomSize, 0x40000018, "custom size of a Quick Set entry; the compact codec takes it anywhere")  \
  X(kWorkingCustomSize, 0x40000019, "working custom size")                                                   \
  X(kUIPrintTrueTypeState, 0x4000003B, "UI state: state of Send TrueType as Bitmaps")                          \
  X(kUIFirstSourceState, 0x4000003F, "UI state: state of the first page's source")                             \
  X(kUIOtherSourceState, 0x40000040, "UI state: state of the other pages' source")                             \
  X(kUIPaperPageGroup, 0x40000041, "UI state: page group edited on the Paper page")                            \
  X(kUIFastTipState, 0x40000067, "UI state: tip state beside Fast; 1 disables Fast")                           \
  X(kUIMediaTypeTipState, 0x40000071, "UI state: tip state beside the paper type")                             \
  X(kUIMediaTypeTipMessage, 0x40000072, "UI state: tip message beside the paper type")                         \
  X(kUIBackCoverSourceState, 0x40000073, "UI state: 1 disables the back cover's own source")                   \
  X(kUICoverState, 0x4000007C, "UI state: state of the cover check box")                                       \
  X(kUINormalTipState, 0x40000088, "UI state: tip state beside Normal; 1 disables Normal")                     \
  X(kUIPhotoFirstDisabled, 0x4000008A, "UI state: 1 disables the first photo printing button")                 \
  X(kUIPhotoSecondDisabled, 0x4000008C, "UI state: 1 disables the second photo printing button")               \
  X(kUISourceDisabled, 0x40000091, "UI state: 1 disables the paper source")                                    \
  X(kUIMediaTypeDisabled, 0x40000093, "UI state: 1 shows the paper type disabled")                             \
  X(kUIPageRasterState, 0x400000A3, "UI state: state of Send Page as Raster")                                  \
  X(kUIGraphicsRasterState, 0x400000A5, "UI state: 1 disables Send Graphics as Raster")                        \
  X(kUITextAsBlackState, 0x400000A7, "UI state: state of Print all Text as Black")                             \
  X(kUIFastNormalTipState, 0x400000AC, "UI state: tip state beside Fast Normal; 1 disables Fast Normal")       \
  X(kUIBestTipState, 0x40000063, "UI state: tip state beside Best")                                            \
  X(kUIBestTipMessage, 0x40000064, "UI state: tip message beside Best")                                        \
  X(kUIFastTipMessage, 0x40000068, "UI state: tip message beside Fast")                                        \
  X(kUINormalTipMessage, 0x40000089, "UI state: tip message beside Normal")                                    \
  X(kUIFastNormalTipMessage, 0x400000AB, "UI state: tip message beside Fast Normal")                           \
  X(kBlackInkTipMessage, 0x40000090, "UI state: the message of the black-ink-only tip")                        \
  X(kUIPrintTrueTypeTipMessage, 0x4000003C, "UI state: the message of the Send TrueType as Bitmaps tip")       \
  X(kUIPageRasterTipMessage, 0x400000A4, "UI state: the message of the Send Page as Raster tip")               \
  X(kUIGraphicsRasterTipMessage, 0x400000A6, "UI state: the message of the Send Graphics as Raster tip")       \
  X(kUITextAsBlackTipMessage, 0x400000A8, "UI state: the message of the Print all Text as Black tip")          \
  X(kNoPermissionMessage, 0x4000003A, "UI state: the message of the tip that the user may not edit the lists") \
  X(kNoPermissionTipMessage, 0x4000009E, "UI state: the message of the Quick Sets buttons' no-permission tip") \
  X(kWatermarkFontTipMessage, 0x400000A0, "UI state: the message of the watermark list's editing tip")         \
  X(kUILastSourceState, 0x400000B5, "UI state: state of the last page's source")                               \
  X(kUIFrontCoverSourceState, 0x400000B8, "UI state: 1 disables the front cover's own source")                 \
  X(kPaperSizeTipState, 0x40000037, "UI state: tip state beside the paper size")                             \
  X(kPaperSizeTipMessage, 0x40000038, "UI state: tip message beside the paper size")                         \
  X(kUICoverTipMessage, 0x4000007D, "UI state: tip message beside the page groups")                          \
  X(kPreviewCaption, 0x40000042, "UI state: the preview shows its size caption")                             \
  X(kQuickSetPool, 0x40000047, "Quick Sets pool")                                                            \
  X(kQuickSetState, 0x40000052, "UI state: key of the Quick Sets' shared state of a sheet")                  \
  X(kNoPermissionTip, 0x4000009D, "UI state: the tip that the user may not change the printer's lists")

namespace attrid {

// Turns a row into a constant: the row for kDuplex becomes inline constexpr int32_t kDuplex = 253.
// The meaning is not used here, but the parameter must exist because each row passes three
// arguments. Being constexpr, the ids can serve as case labels and in constant tables; inline lets
// many source files include the header and still share one definition. The values starting at
// 0x40000000 fit the signed type: 0x40000025 is 1073741861, below the limit of 2147483647.
#define DRV_ATTRIBUTE_ID_CONSTANT(name, id, meaning) inline constexpr int32_t name = id;
// Expands the whole list inside the namespace, so an id is written attrid::kPaper elsewhere. The
// helper macro ends in a semicolon and the rows need no separator between them. Two rows with the
// same name fail to compile here as a redefinition. The helper is undefined straight afterwards,
// while DRV_ATTRIBUTE_IDS stays defined, so an including file can expand the list with a macro of
// its own.
DRV_ATTRIBUTE_IDS(DRV_ATTRIBUTE_ID_CONSTANT)
#undef DRV_ATTRIBUTE_ID_CONSTANT

// One entry of the list.
struct Entry {
  // The constant's name as written in the row, without the namespace, for example "kDuplex". It
  // points to a string literal, so it is not null and must not be freed.
  const char* name;
  // The same number as the constant of that name, because both are made from one row; this is the
  // field to compare when looking up an id.
  int32_t id;
  // The row's description as text for people; no code should depend on its wording. Numbers in it
  // are ids of this same list, with the outer id first: 362/250 means kPrinting, then
  // kResolutionEnhancement. A meaning split over two literals, as in the row of kPaperIds, is
  // still one macro argument and arrives here as one string.
  const char* meaning;
};

// Turns a row into a table element: kDuplex with 253 becomes Entry{"kDuplex", 253, ...}, where #
// makes the string from the name. The comma at the end separates the elements, and the one after
// the last row is allowed in a braced list. The braces also refuse a number that does not fit
// int32_t: 0x80000000 would fail to compile here, whereas the plain initialisation of the constant
// above would convert it.
#define DRV_ATTRIBUTE_ID_ENTRY(name, id, meaning) Entry{#name, id, meaning},
// The entries stand in list order, not by number: the first is kAddOnList with 64, followed by
// kUIExtensionNames with 63. A lookup by id therefore has to scan the table; a binary search would
// miss entries. The length follows from the list, so loops should run over the array itself and
// not over a fixed count. Moving a row changes its place here but not its id, since each number is
// written out.
inline constexpr Entry kAll[] = {DRV_ATTRIBUTE_IDS(DRV_ATTRIBUTE_ID_ENTRY)};
#undef DRV_ATTRIBUTE_ID_ENTRY

}  // namespace attrid
