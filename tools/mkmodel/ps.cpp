// The PostScript model of the Trevan 5150: the same model as the PCL XL one, with the PostScript back-end
// as the printer node's page-description child. Its name "POSTSCRIPT" is the PJL language the job header
// enters. Its data goes as ASCII85 with run-length compressed images (580 = 1): the job stays 7-bit text.
#include <string>
#include <utility>
#include <vector>

#include "build.h"
#include "core/modelrec.h"
#include "model.h"
#include "pdl/postscript.h"
#include "printer/devfont.h"
#include "printer/fontlist.h"
#include "printer/printer.h"

namespace model {
namespace {

// An association list from codes to PostScript texts.
MAssociationList* TextTable(int32_t id, std::initializer_list<std::pair<int16_t, std::string>> pairs) {
  auto* table = new MAssociationList(id);
  for (const auto& [code, text] : pairs) {
    GObject* value = new GStringAttribute(text, 0);
    table->AddChild(new MPersistentAssociation(Value(0, code), value, 0));
  }
  return table;
}

// A page-device request that a printer without the key passes over.
std::string Request(const char* keys) { return std::string("[{<< ") + keys + " >> setpagedevice} stopped cleartomark"; }

// The printer's built-in PostScript fonts: scalable, with the Western, Central European, Turkish, Baltic
// and Unicode symbol sets (the symbol font with its own).
GDeviceFontListComposite* PostScriptFonts() {
  const std::vector<int32_t> text_sets = {4, 5, 6, 12, 16};
  constexpr int32_t kWestern = 4;
  constexpr int32_t kSymbolSet = 3;
  constexpr int32_t kScalable = 1;
  constexpr int32_t kBuiltIn = 1;
  struct Font {
    const char* faces;
    const char* name;
    int16_t weight;
    int32_t italic;
  };
  static const Font kFonts[] = {
      {"Times New Roman,Times", "Times-Roman", 400, 0},
      {"Times New Roman,Times", "Times-Bold", 700, 0},
      {"Times New Roman,Times", "Times-Italic", 400, 1},
      {"Times New Roman,Times", "Times-BoldItalic", 700, 1},
      {"Arial,Helvetica", "Helvetica", 400, 0},
      {"Arial,Helvetica", "Helvetica-Bold", 700, 0},
      {"Arial,Helvetica", "Helvetica-Oblique", 400, 1},
      {"Arial,Helvetica", "Helvetica-BoldOblique", 700, 1},
      {"Courier New,Courier", "Courier", 400, 0},
      {"Courier New,Courier", "Courier-Bold", 700, 0},
      {"Courier New,Courier", "Courier-Oblique", 400, 1},
      {"Courier New,Courier", "Courier-BoldOblique", 700, 1},
  };
  auto* list = new GDeviceFontList(attrid::kPostScriptFonts);
  for (const Font& f : kFonts) {
    list->AddDescription(GDeviceFontDescription(f.faces, f.name, kWestern, text_sets, f.weight, f.italic, 0, 0,
                                                kScalable, 0, 0, kBuiltIn));
  }
  list->AddDescription(
      GDeviceFontDescription("Symbol", "Symbol", kSymbolSet, {kSymbolSet}, 400, 0, 0, 0, kScalable, 0, 0, kBuiltIn));
  auto* lists = new GDeviceFontListComposite();
  lists->AddFontList(list);
  return lists;
}

GConfiguration* PostScriptConfiguration() {
  auto* configuration = new GConfiguration(attrid::kConfiguration);
  // 85: tray id -> media position: automatic selection (19) selects none (255), the first tray (6)
  // position 0, the second tray (1) position 1, the envelope feeder (5) the manual feed (253)
  configuration->AddChild(CodeTable(attrid::kPdlTrayMap, {{19, 255}, {6, 0}, {1, 1}, {5, 253}}));
  // 192: media id -> size code; the standard sizes are never turned for landscape, custom paper
  // (16384) is
  configuration->AddChild(CodeTable(attrid::kPaperIds, {
                                                           {1, 1},   {6, 6},   {17, 17}, {21, 21}, {23, 23},
                                                           {22, 22}, {27, 27}, {57, 57}, {39, 39}, {40, 40},
                                                           {16384, 16384},
                                                       }));
  // 537: option 0 of an object kind -> the printer's colour matching (the codes of the printer settings'
  // colour-map table: vivid or matched to the screen) or, for the enhanced colour options, its neutral
  // greys (the codes of the neutral-greys table: black ink only or process black)
  configuration->AddChild(TextTable(attrid::kColorMapTable, {
                                                                {15, Request("/TextColorMap /Vivid")},
                                                                {16, Request("/TextColorMap /ScreenMatch")},
                                                                {21, Request("/GraphicsColorMap /Vivid")},
                                                                {22, Request("/GraphicsColorMap /ScreenMatch")},
                                                                {31, Request("/PhotoColorMap /Vivid")},
                                                                {32, Request("/PhotoColorMap /ScreenMatch")},
                                                                {70, Request("/TextGrays /BlackOnly")},
                                                                {71, Request("/TextGrays /ProcessBlack")},
                                                                {80, Request("/GraphicsGrays /BlackOnly")},
                                                                {81, Request("/GraphicsGrays /ProcessBlack")},
                                                                {90, Request("/PhotoGrays /BlackOnly")},
                                                                {91, Request("/PhotoGrays /ProcessBlack")},
                                                            }));
  // 533: halftone code -> the printer's halftone for option 1 of an object kind (the codes of the printer
  // settings' table 533): detail, enhanced detail or smooth
  configuration->AddChild(TextTable(attrid::kHalftoneTable, {
                                                                {40, Request("/TextHalftone /Detail")},
                                                                {41, Request("/TextHalftone /EnhancedDetail")},
                                                                {42, Request("/TextHalftone /Smooth")},
                                                                {50, Request("/GraphicsHalftone /Detail")},
                                                                {51, Request("/GraphicsHalftone /EnhancedDetail")},
                                                                {52, Request("/GraphicsHalftone /Smooth")},
                                                                {61, Request("/PhotoHalftone /Smooth")},
                                                                {62, Request("/PhotoHalftone /Detail")},
                                                            }));
  // 607: ink-set code -> the ink-set selection: the printer's standard set (0)
  configuration->AddChild(TextTable(attrid::kInkSetTexts, {{0, "<< /CMYKInkSet 0 >> setpagedevice"}}));
  // 609: spot-colour code -> spot-colour matching off (0) or on (1)
  configuration->AddChild(TextTable(attrid::kSpotColorTexts, {{0, "<< /SpotColorMatching false >> setpagedevice"},
                                                              {1, "<< /SpotColorMatching true >> setpagedevice"}}));
  // 414: the printer's own PostScript fonts (list 424), each named by the faces it stands in for
  configuration->AddChild(PostScriptFonts());
  configuration->AddChild(Value(attrid::kPrinterMemory, 100));  // printer memory budget: 100 x 10485 bytes (1 MiB)
  return configuration;
}

// The back-end's own document defaults: ASCII85 data with compressed images.
GState* PostScriptDefaultState() {
  auto* state = new GState(attrid::kNodeState);
  auto* document = new GState(attrid::kDocumentState);
  document->SetAttribute(Value(attrid::kImageEncoding, 1));  // 580: ASCII85 and run-length images
  state->SetAttribute(document);
  return state;
}

// The printer node somewhere below the object.
GPrinter* FindPrinterNode(GObject* object) {
  if (object == nullptr) return nullptr;
  if (object->GetId() == attrid::kPrinterNode) {
    if (auto* printer = dynamic_cast<GPrinter*>(object)) return printer;
  }
  if (auto* node = dynamic_cast<GPeripheralComposite*>(object)) {
    const MPersistentComposite& children = node->ConfiguredChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
      if (GPrinter* found = FindPrinterNode(children.ChildAt(i))) return found;
    }
    return nullptr;
  }
  auto* composite = dynamic_cast<MPersistentComposite*>(object);
  if (composite == nullptr) return nullptr;
  for (uint32_t i = 0; i < composite->GetCount(); ++i) {
    if (GPrinter* found = FindPrinterNode(composite->ChildAt(i))) return found;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<GObject> BuildPostScriptDriverData() {
  std::unique_ptr<GObject> data = BuildDriverData();
  GPrinter* printer = FindPrinterNode(data.get());
  if (printer == nullptr) return nullptr;
  if (GObject* gone = printer->RemoveById(attrid::kPageDescriptionNode)) DropObject(gone);
  GConfiguration* configuration = PostScriptConfiguration();
  printer->AddChild(
      new GPostScript("POSTSCRIPT", PostScriptDefaultState(), configuration, attrid::kPageDescriptionNode));
  // The printer's page language, as its personality and technology are asked for, is PostScript.
  if (auto* language = FindKind<GStringAttribute>(printer->GetConfiguration(), attrid::kPassThroughLanguage))
    language->SetString("PostScript");
  return data;
}

}  // namespace model
