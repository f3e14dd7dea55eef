/*
 * Keeps the numbering of the classes in one macro list and expands it twice, so that constants and
 * table cannot drift apart. DRV_CLASS_IDS applies the macro passed as X to each row: the first
 * pass makes a typed constant of it, the second an Entry of kAll. A new class therefore needs one
 * new row and nothing else here. Each row but the last ends in a backslash, and a // comment
 * within the list would swallow the rows after it. The list macro stays defined for includers,
 * while the two helper macros are undefined right after use.
 */
#pragma once
// The ids of the persistent classes: one list, each id once, named after the class. A class's kClassId
// refers to its name here, and code that tests a kind or looks for a class uses the names.
//
// GHalftone and GHalftoneEnhanced are stored under one id: the entry is kept once and both refer to it.
// GHatchPattern registers GBitmap's id after it: the factory keeps GBitmap for the id, the name gives
// GHatchPattern. GWatermarkFilter is registered under the name WGWatermarkFilter.
#include <cstdint>

using ClassId = uint16_t;

// X(name, id, class)
#define DRV_CLASS_IDS(X)                                                                                 \
  X(kLocaleInfo, 3, "GLocaleInfo")                                                                       \
  X(kBinaryData, 4, "GBinaryData")                                                                       \
  X(kColor, 51, "GColor")                                                                                \
  X(kRGBColor, 53, "GRGBColor")                                                                          \
  X(kGraphicBundle, 101, "GGraphicBundle")                                                               \
  X(kFillMode, 102, "GFillMode")                                                                         \
  X(kTransformAttribute, 103, "GTransformAttribute")                                                     \
  X(kPaint, 151, "GPaint")                                                                               \
  X(kColorPaint, 152, "GColorPaint")                                                                     \
  X(kRasterPaint, 153, "GRasterPaint")                                                                   \
  X(kRasterPaintImp, 154, "GRasterPaintImp")                                                             \
  X(kPen, 201, "GPen")                                                                                   \
  X(kNoPen, 202, "GNoPen")                                                                               \
  X(kDashedPen, 203, "GDashedPen")                                                                       \
  X(kBrush, 251, "GBrush")                                                                               \
  X(kNoBrush, 252, "GNoBrush")                                                                           \
  X(kCap, 301, "GCap")                                                                                   \
  X(kJoint, 351, "GJoint")                                                                               \
  X(kMiterJoint, 352, "GMiterJoint")                                                                     \
  X(kRasterOperation, 401, "GRasterOperation")                                                           \
  X(kClipToRectangle, 501, "GClipToRectangle")                                                           \
  X(kClipToPath, 502, "GClipToPath")                                                                     \
  X(kClipToPage, 503, "GClipToPage")                                                                     \
  X(kClipToSingleRectangle, 504, "GClipToSingleRectangle")                                               \
  X(kBitmap, 551, "GBitmap")                                                                             \
  X(kBitmapImp, 552, "GBitmapImp")                                                                       \
  X(kPaletteTable, 553, "GPaletteTable")                                                                 \
  X(kCommand, 601, "GCommand")                                                                           \
  X(kGraphic, 602, "GGraphic")                                                                           \
  X(kPathGraphic, 603, "GPathGraphic")                                                                   \
  X(kRasterGraphic, 604, "GRasterGraphic")                                                               \
  X(kCommandComposite, 605, "GCommandComposite")                                                         \
  X(kCommandCompositeOnDisk, 606, "GCommandCompositeOnDisk")                                             \
  X(kGraphicComposite, 607, "GGraphicComposite")                                                         \
  X(kPassThroughCommand, 608, "GPassThroughCommand")                                                     \
  X(kPreScaledRasterGraphic, 609, "GPreScaledRasterGraphic")                                             \
  X(kDownloadHeaderCommand, 610, "GDownloadHeaderCommand")                                               \
  X(kShapeGraphic, 651, "GShapeGraphic")                                                                 \
  X(kPolyBezierGraphic, 653, "GPolyBezierGraphic")                                                       \
  X(kEllipseGraphic, 655, "GEllipseGraphic")                                                             \
  X(kPolygonGraphic, 657, "GPolygonGraphic")                                                             \
  X(kPolyLineGraphic, 658, "GPolyLineGraphic")                                                           \
  X(kRectangleGraphic, 659, "GRectangleGraphic")                                                         \
  X(kOtherLeadingCommand, 661, "a drawing command a full record store lets the trailing command follow") \
  X(kPolyBezierToGraphic, 662, "GPolyBezierToGraphic")                                                   \
  X(kPolyLineToGraphic, 663, "GPolyLineToGraphic")                                                       \
  X(kLeadingCommand, 702, "a drawing command a full record store lets the trailing command follow")      \
  X(kTrailingCommand, 703, "the command a full record store takes after a leading command")              \
  X(kDocumentCommand, 704, "GDocumentCommand")                                                           \
  X(kDocumentStart, 705, "GDocumentStart")                                                               \
  X(kDocumentEnd, 706, "GDocumentEnd")                                                                   \
  X(kPageCommand, 708, "GPageCommand")                                                                   \
  X(kPageStart, 709, "GPageStart")                                                                       \
  X(kPageEnd, 710, "GPageEnd")                                                                           \
  X(kNullCommand, 712, "GNullCommand")                                                                   \
  X(kJobAbort, 713, "GJobAbort")                                                                         \
  X(kErrorCommand, 714, "GErrorCommand")                                                                 \
  X(kNoCommand, 715, "GNoCommand")                                                                       \
  X(kManualDuplexFirstHalf, 718, "GManualDuplexFirstHalf")                                               \
  X(kObject, 751, "GObject")                                                                             \
  X(kPersistentComposite, 752, "MPersistentComposite")                                                   \
  X(kAttribute, 753, "GAttribute")                                                                       \
  X(kGraphicAttribute, 754, "GGraphicAttribute")                                                         \
  X(kClip, 756, "GClip")                                                                                 \
  X(kAttributeComposite, 757, "GAttributeComposite")                                                     \
  X(kState, 758, "GState")                                                                               \
  X(kConfiguration, 759, "GConfiguration")                                                               \
  X(kPeripheral, 760, "GPeripheral")                                                                     \
  X(kPrinter, 761, "GPrinter")                                                                           \
  X(kRangeAttribute, 762, "GRangeAttribute")                                                             \
  X(kValueAttribute, 763, "GValueAttribute")                                                             \
  X(kEnumAttribute, 764, "GEnumAttribute")                                                               \
  X(kPdlDevice, 765, "GPDLDevice")                                                                       \
  X(kOstrel, 767, "GOstrel")                                                                             \
  X(kPostScript, 768, "GPostScript, the PostScript back-end")                                            \
  X(kPJL, 769, "GPJL")                                                                                   \
  X(kPeripheralComposite, 770, "GPeripheralComposite")                                                   \
  X(kPersistentAssociation, 771, "MPersistentAssociation")                                               \
  X(kAssociationList, 772, "MAssociationList")                                                           \
  X(kCountedPtr, 773, "GCountedPtr, registered by name only")                                            \
  X(kDitherMatrix, 774, "GDitherMatrix")                                                                 \
  X(kCustomMediaSize, 775, "GCustomMediaSize")                                                           \
  X(kStringAttribute, 776, "GStringAttribute")                                                           \
  X(kPersistableLong, 777, "GPersistableLong")                                                           \
  X(kPersistableULong, 778, "GPersistableULong")                                                         \
  X(kPeripheralProxy, 779, "GPeripheralProxy")                                                           \
  X(kDynamicLibrary, 780, "GDynamicLibrary")                                                             \
  X(kPersistentCompositeOnDisk, 781, "MPersistentCompositeOnDisk")                                       \
  X(kPersistentCompositeOnDiskImp, 782, "MPersistentCompositeOnDiskImp")                                 \
  X(kRecord, 783, "GRecord")                                                                             \
  X(kRecordProxy, 784, "GRecordProxy")                                                                   \
  X(kRecordComposite, 785, "GRecordComposite")                                                           \
  X(kDisplayString, 786, "GDisplayString")                                                               \
  X(kDisplayStringAttribute, 787, "GDisplayStringAttribute")                                             \
  X(kPcl5e, 788, "GPcl5e, the PCL 5e back-end")                                              \
  X(kValue32Attribute, 789, "GValue32Attribute")                                                         \
  X(kHalftone, 790, "GHalftone and GHalftoneEnhanced, which share it")                                   \
  X(kColorMap, 791, "GColorMap")                                                                         \
  X(kChromalisAttribute, 792, "GChromalisAttribute")                                                     \
  X(kBookletComposite, 794, "GBookletComposite")                                                         \
  X(kOptMediaComposite, 796, "GOptMediaComposite")                                                       \
  X(kChromalisEnhancedAttribute, 797, "GChromalisEnhancedAttribute")                                     \
  X(kNeutralGrays, 798, "GNeutralGrays")                                                                 \
  X(kEdgeControl, 799, "GEdgeControl")                                                                   \
  X(kSRGBColor, 800, "GSRGBColor")                                                                       \
  X(kTextGraphic, 801, "GTextGraphic")                                                                   \
  X(kTextString, 802, "GTextString")                                                                     \
  X(kTextEscapements, 803, "GTextEscapements")                                                           \
  X(kTextStringGraphic, 804, "GTextStringGraphic")                                                       \
  X(kDownloadFace, 806, "GDownloadFace")                                                                 \
  X(kFont, 851, "GFont (abstract, not registered)")                                                      \
  X(kFontImp, 852, "GFontImp (abstract, not registered)")                                                \
  X(kTTFont, 853, "GTTFont")                                                                             \
  X(kTTFontImp, 854, "GTTFontImp")                                                                       \
  X(kDeviceFontDescription, 855, "GDeviceFontDescription")                                               \
  X(kDeviceFontList, 856, "GDeviceFontList")                                                             \
  X(kBitmapFont, 857, "GBitmapFont")                                                                     \
  X(kBitmapFontImp, 858, "GBitmapFontImp")                                                               \
  X(kTTFontFile, 859, "GTTFontFile")                                                                     \
  X(kTTFontReader, 860, "GTTFontReader (abstract, not registered)")                                      \
  X(kTTFontFileNT, 862, "GTTFontFileNT: the reader of the font image the engine maps for a font object")  \
  X(kGlyphTransformNT, 863, "GGlyphTransformNT (not registered)")                                        \
  X(kBitmapFontManagerNT, 865, "GBitmapFontManagerNT")                                                   \
  X(kGlyphSource, 866, "GGlyphSource (abstract, not registered)")                                        \
  X(kFontMetricsNT, 868, "GFontMetricsNT")                                                               \
  X(kGlyphCache, 869, "GGlyphCache")                                                                     \
  X(kGlyphCacheNode, 870, "GGlyphCacheNode")                                                             \
  X(kBitmapGlyphCacheNode, 871, "GBitmapGlyphCacheNode")                                                 \
  X(kTTTableCache, 872, "GTTTableCache")                                                                 \
  X(kDeviceFontListComposite, 873, "GDeviceFontListComposite")                                           \
  X(kTTImageReader, 880, "GTTImageReader: the reader over a font image in memory")                       \
  X(kProvider, 952, "GProvider")                                                                         \
  X(kSpoolerProvider, 953, "GSpoolerProvider")                                                           \
  X(kPMLDescriptor, 956, "GPMLDescriptor")                                                               \
  X(kVMLProvider, 957, "GVMLProvider")                                                                   \
  X(kTray, 1001, "GTray")                                                                                \
  X(kMedia, 1002, "GMedia")                                                                              \
  X(kCapabilities, 1003, "GCapabilities")                                                                \
  X(kResourceMapping, 1004, "GResourceMapping")                                                          \
  X(kResourceMappingList, 1005, "GResourceMappingList")                                                  \
  X(kMediaPool, 1006, "GMediaPool")                                                                      \
  X(kSelectionString, 1008, "GSelectionString")                                                          \
  X(kBin, 1009, "GBin")                                                                                  \
  X(kPaperHandlingDevice, 1010, "GPaperHandlingDevice")                                                  \
  X(kFormToTrayDatabase, 1012, "GFormToTrayDatabase")                                                    \
  X(kFormToTrayAssociation, 1013, "GFormToTrayAssociation")                                              \
  X(kMarginPool, 1014, "GMarginPool")                                                                    \
  X(kPMDVersionInfo, 1051, "GPMDVersionInfo")                                                            \
  X(kNupFilter, 1101, "GNupFilter")                                                                      \
  X(kWatermarkFilter, 1102, "GWatermarkFilter, registered as WGWatermarkFilter")                         \
  X(kFitToSizeFilter, 1103, "GFitToSizeFilter")                                                          \
  X(kScalePageFilter, 1104, "GScalePageFilter")                                                          \
  X(kBookletFilter, 1105, "GBookletFilter")                                                              \
  X(kChromalisFilter, 1107, "GChromalisFilter")                                                          \
  X(kEmulateMarginsFilter, 1108, "GEmulateMarginsFilter")                                                \
  X(kReverseFilter, 1109, "GReverseFilter")                                                              \
  X(kManualDuplexFilter, 1110, "GManualDuplexFilter")                                                    \
  X(kBackCoverFilter, 1111, "GBackCoverFilter")                                                          \
  X(kReducingFilter, 1112, "GReducingFilter")                                                            \
  X(kCopyPageFilter, 1113, "GCopyPageFilter")                                                            \
  X(kLetterheadFilter, 1114, "GLetterheadFilter")                                                        \
  X(kAAFilter1, 1115, "GAAFilter1")                                                                      \
  X(kAAFilter2, 1116, "GAAFilter2")                                                                      \
  X(kSymetricalDuplexFilter, 1117, "GSymetricalDuplexFilter")                                            \
  X(kFrontCoverFilter, 1118, "GFrontCoverFilter")                                                        \
  X(kLastPageFilter, 1119, "GLastPageFilter")                                                            \
  X(kFaceUpFilter, 1120, "GFaceUpFilter")                                                                 \
  X(kChromalisEnhancedAttributeVer2, 1201, "GChromalisEnhancedAttributeVer2")                            \
  X(kSRGBExtension, 1202, "GSRGBExtension")                                                              \
  X(kUnknownName, 32768, "answered for a class name that is not registered")                             \
  X(kCollectable, 32775, "the collectable base, answered by a class that does not answer its own id")

namespace classid {

// Turns one row into a constant: X(kPen, 201, "GPen") becomes inline constexpr ClassId kPen = 201;
// and the description is dropped. The semicolon belongs to the macro because the rows follow each
// other with nothing between them. Being constexpr, the constant can serve as a case label or a
// template argument; being inline, it is one object however many source files include the header.
// The plain = would let an id above 65535 wrap, 70000 becoming 4464, but the braces that build the
// table entries reject such a constant at compile time.
#define DRV_CLASS_ID_CONSTANT(name, id, what) inline constexpr ClassId name = id;
// The helper's name is passed without parentheses, so the preprocessor leaves it alone until the
// list puts it in front of a row's arguments. This must stand inside the namespace, since the
// constants land where the list is expanded and are reached as classid::kPen. Two rows with the
// same name fail here as a redefinition. Two rows with the same id do not: they would give two
// equal constants, so a new row's id has to be checked against the list by hand. Commas within a
// description are harmless, as they stand inside a string literal.
DRV_CLASS_IDS(DRV_CLASS_ID_CONSTANT)
#undef DRV_CLASS_ID_CONSTANT

// One entry of the list.
struct Entry {
  // The constant's own spelling, made from the row by the preprocessor: "kPen", not "GPen" and not
  // "classid::kPen". It is unique in the table, because the constants of the same rows could not
  // be declared otherwise. Adding or removing a prefix does not reliably turn it into the class
  // name: kPdlDevice stands for GPDLDevice and kPersistentComposite for MPersistentComposite. It
  // points to a string literal, which lives as long as the module that holds it, so an entry can
  // be copied freely and nothing has to be freed.
  const char* name;
  // The same number as the constant of the same row. The type has to be unsigned to hold the last
  // two rows in 16 bits: 32768 and 32775 lie above 32767, and read as signed 16-bit values they
  // would turn into -32768 and -32761. In comparisons and arithmetic it is promoted to int, where
  // it keeps its positive value.
  ClassId id;
  // Text for a reader, not a key. Often it is just the class name, but it may carry a remark, as
  // in "GFont (abstract, not registered)", or describe a role with no class name at all. It need
  // not be unique either: the rows for 661 and 702 have the same text. Code that has to tell
  // entries apart should compare the id or the name. Like the name, it points to a string literal
  // and owns nothing.
  const char* what;
};

// Turns one row into an element of the table: X(kPen, 201, "GPen") becomes Entry{"kPen", 201,
// "GPen"}, with the comma that parts it from the next. The # quotes the name as written in the
// list, without expanding it. The values are matched to the fields by position, so their order
// must follow that of the struct; name and text are both const char*, and swapping them would
// compile without a word. The braces also forbid narrowing, so an id that does not fit into
// ClassId, such as 70000, stops the build here.
#define DRV_CLASS_ID_ENTRY(name, id, what) Entry{#name, id, what},
// The size is counted from the rows, so a new row lengthens the table by itself; the comma left
// after the last element is allowed in an initializer. Entries keep the order of the list, which
// rises by id from 3 to 32775 with gaps. An index is therefore not an id: kAll[0] has id 3 and
// kAll[2] has id 51, and finding an id means comparing the id fields. The whole table is a
// compile-time constant, so it is ready before any code runs at start-up, and being inline it
// exists once for all the source files that include it.
inline constexpr Entry kAll[] = {DRV_CLASS_IDS(DRV_CLASS_ID_ENTRY)};
#undef DRV_CLASS_ID_ENTRY

}  // namespace classid
