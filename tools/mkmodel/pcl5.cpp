// The PCL 5e model of the Trevan 5150: the same model as the PCL XL one, with the PCL 5e back-end as the
// printer node's page-description child, as a driver for the printer's PCL 5e personality has it. Its
// name "PCL" is the PJL language the job header enters.
#include <utility>
#include <vector>

#include "build.h"
#include "core/modelrec.h"
#include "model.h"
#include "pdl/pcl5e.h"
#include "printer/fontlist.h"
#include "printer/printer.h"

namespace model {
namespace {

// An association list from media ids to the PCL commands that select the paper size (command
// templates). Sizes without a command go as custom paper.
MAssociationList* SizeCommands(std::initializer_list<std::pair<int16_t, const char*>> pairs) {
  auto* table = new MAssociationList(attrid::kPaperIds);
  for (auto [media, command] : pairs) {
    GObject* value = new GStringAttribute(command, 0);
    table->AddChild(new MPersistentAssociation(Value(0, media), value, 0));
  }
  return table;
}

// An association list from media-type names to the printer's media-type values.
MAssociationList* MediaTypeValues(std::initializer_list<std::pair<const char*, int16_t>> pairs) {
  auto* table = new MAssociationList(attrid::kMediaTypeList);
  for (auto [name, value] : pairs) {
    GObject* valueObject = Value(0, value);
    table->AddChild(new MPersistentAssociation(new GStringAttribute(name, 0), valueObject, 0));
  }
  return table;
}

// 414: the printer's own fonts as the PCL 5e back-end selects them, the two scalable fonts the host's
// font-list file names (Courier New and Letter Gothic), each by a PCL selection command with the height and
// pitch placeholders. Upright, weight 400, fixed pitch (family 48), scalable, built in (type 1), symbol
// set 19U. The back-end looks for a match here before the lists of the printer's storage devices.
GDeviceFontListComposite* ResidentFonts() {
  auto* lists = new GDeviceFontListComposite();
  auto* list = new GDeviceFontList(1);
  const std::vector<int32_t> latin = {4};
  list->AddDescription(GDeviceFontDescription("Courier New", "#1B(s0p#PITCHh#HEIGHTv0s0b4099T", 4, latin, 400, 0, 48,
                                              0, 2, 0, 0, 1));
  list->AddDescription(GDeviceFontDescription("Letter Gothic", "#1B(s0p#PITCHh#HEIGHTv0s0b4102T", 4, latin, 400, 0,
                                              48, 0, 2, 0, 0, 1));
  lists->AddFontList(list);
  return lists;
}

GConfiguration* Pcl5eConfiguration() {
  auto* configuration = new GConfiguration(attrid::kConfiguration);
  // 85: tray id -> PCL paper source: 7 automatic selection (19), 1 the first tray (6), 4 the second tray
  // (1), 6 the envelope feeder (5)
  configuration->AddChild(CodeTable(attrid::kPdlTrayMap, {{19, 7}, {6, 1}, {1, 4}, {5, 6}}));
  // 192: media id -> the paper-size command; sizes without one go as custom paper
  configuration->AddChild(SizeCommands({
      {1, "#1B&l2A"},   {6, "#1B&l3A"},   {17, "#1B&l1A"},  {21, "#1B&l6A"},  {23, "#1B&l26A"},
      {22, "#1B&l27A"}, {27, "#1B&l25A"}, {57, "#1B&l24A"}, {39, "#1B&l46A"}, {40, "#1B&l45A"},
      {55, "#1B&l71A"}, {8, "#1B&l81A"},  {15, "#1B&l90A"}, {13, "#1B&l91A"}, {14, "#1B&l100A"},
      {16, "#1B&l80A"},
  }));
  // 196: media-type name -> PCL media type: 0 plain, 2 special (inkjet and brochure papers), 3 glossy
  // (photo papers), 4 transparency
  configuration->AddChild(MediaTypeValues({
      {"Plain", 0}, {"Letterhead", 0}, {"ThickPlain", 0}, {"InkjetPaper", 2}, {"BrochPaper", 2},
      {"PhotoPaper", 3}, {"ThickPhoto", 3}, {"Transparency", 4},
  }));
  // 986: strings written raw at document start and end: none for this printer
  configuration->AddChild(new GAttributeComposite(attrid::kRawStrings));
  // 112 with record 136: pixel placement (1), logical operations (2), quick rectangle fill (8), a logical
  // page for custom paper (10); bit 11 clear: the duplex command is allowed
  auto* capabilities = new MPersistentComposite(attrid::kCapabilityList);  // capability records are not attributes
  capabilities->AddChild(new GCapabilities(attrid::kCapabilityRenderMode, 12, {1, 2, 8, 10}));
  configuration->AddChild(capabilities);
  configuration->AddChild(Value(attrid::kPrinterMemory, 100));
  configuration->AddChild(ResidentFonts());  // printer memory budget: 100 x 10485 bytes (1 MiB)
  // 533, 537, 543, 545, 552: the colour-option code tables, the same as the printer settings', which the
  // page's colour set-up reads to write the colour options with the palettes
  GConfiguration* settings = BuildPrinterSettings();
  for (int32_t id : {attrid::kHalftoneTable, attrid::kColorMapTable, attrid::kNeutralGraysTable,
                     attrid::kEdgeControlTable, attrid::kSRGBTable}) {
    if (GObject* table = settings->FindById(id)) configuration->AddChild(table->DeepCopy());
  }
  DropObject(settings);
  return configuration;
}

// The printer node somewhere below the object.
GPrinter* FindPrinter(GObject* object) {
  if (object == nullptr) return nullptr;
  if (object->GetId() == attrid::kPrinterNode) {
    if (auto* printer = dynamic_cast<GPrinter*>(object)) return printer;
  }
  if (auto* node = dynamic_cast<GPeripheralComposite*>(object)) {
    const MPersistentComposite& children = node->ConfiguredChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
      if (GPrinter* found = FindPrinter(children.ChildAt(i))) return found;
    }
    return nullptr;
  }
  auto* composite = dynamic_cast<MPersistentComposite*>(object);
  if (composite == nullptr) return nullptr;
  for (uint32_t i = 0; i < composite->GetCount(); ++i) {
    if (GPrinter* found = FindPrinter(composite->ChildAt(i))) return found;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<GObject> BuildPcl5eDriverData() {
  std::unique_ptr<GObject> data = BuildDriverData();
  GPrinter* printer = FindPrinter(data.get());
  if (printer == nullptr) return nullptr;
  if (GObject* gone = printer->RemoveById(attrid::kPageDescriptionNode)) DropObject(gone);
  GConfiguration* configuration = Pcl5eConfiguration();
  printer->AddChild(new GPcl5e("PCL", new GState(attrid::kNodeState), configuration, attrid::kPageDescriptionNode));
  // The printer's page language, as its personality and technology are asked for, is PCL 5e.
  if (auto* language = FindKind<GStringAttribute>(printer->GetConfiguration(), attrid::kPassThroughLanguage))
    language->SetString("PCL5e");
  return data;
}

}  // namespace model
