// The PostScript model of the Trevan 5150: the same model as the PCL XL one, with the PostScript back-end
// as the printer node's page-description child. Its name "POSTSCRIPT" is the PJL language the job header
// enters. Its data goes as ASCII85 with run-length compressed images (580 = 1): the job stays 7-bit text.
#include <utility>

#include "build.h"
#include "core/modelrec.h"
#include "model.h"
#include "pdl/postscript.h"
#include "printer/printer.h"

namespace model {
namespace {

// An association list from codes to PostScript texts.
MAssociationList* TextTable(int32_t id, std::initializer_list<std::pair<int16_t, const char*>> pairs) {
  auto* table = new MAssociationList(id);
  for (auto [code, text] : pairs) {
    table->AddChild(new MPersistentAssociation(Value(0, code), new GStringAttribute(text, 0), 0));
  }
  return table;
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
  // 537: colour-map code -> PostScript for option 0 of an object kind: vivid (0) or none (1)
  configuration->AddChild(TextTable(attrid::kColorMapTable, {{0, "% colour map: vivid"}, {1, "% colour map: none"}}));
  // 533: halftone code -> PostScript for option 1 of an object kind: smooth (0) or detail (1)
  configuration->AddChild(TextTable(attrid::kHalftoneTable, {{0, "% halftone: smooth"}, {1, "% halftone: detail"}}));
  // 607: ink-set code -> the ink-set selection: the printer's standard set (0)
  configuration->AddChild(TextTable(attrid::kInkSetTexts, {{0, "<< /CMYKInkSet 0 >> setpagedevice"}}));
  // 609: spot-colour code -> spot-colour matching off (0) or on (1)
  configuration->AddChild(TextTable(attrid::kSpotColorTexts, {{0, "<< /SpotColorMatching false >> setpagedevice"},
                                                              {1, "<< /SpotColorMatching true >> setpagedevice"}}));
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
  printer->AddChild(new GPostScript("POSTSCRIPT", PostScriptDefaultState(), PostScriptConfiguration(),
                                    attrid::kPageDescriptionNode));
  return data;
}

}  // namespace model
