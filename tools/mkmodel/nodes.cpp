// The printer node's children: the PJL node that writes the job header and trailer, and the PCL XL
// back-end that turns the pages into the printer's language. Their names are the PJL language names.
#include "build.h"
#include "model.h"
#include "pclxl/ostrel.h"
#include "printer/pjl.h"

namespace model {
namespace {

// An association list from media ids (value attributes with id 0) to size names (selection strings).
MAssociationList* SizeNames(int32_t id, std::initializer_list<std::pair<int16_t, const char*>> pairs) {
  auto* table = new MAssociationList(id);
  for (auto [media, name] : pairs) {
    GObject* value = new GSelectionString(name, media, 0);
    table->AddChild(new MPersistentAssociation(Value(0, media), value, 0));
  }
  return table;
}

// The PJL node's configuration.
GConfiguration* PjlConfiguration() {
  auto* configuration = new GConfiguration(attrid::kConfiguration);
  // 192: media id -> PJL paper name of the PAPER line
  configuration->AddChild(SizeNames(attrid::kPaperIds, {
                                             {1, "LETTER"},   {6, "LEGAL"},  {17, "EXECUTIVE"}, {21, "LEDGER"},
                                             {23, "A4"},      {22, "A3"},    {27, "A5"},        {57, "A6"},
                                             {39, "JISB4"},   {40, "JISB5"}, {55, "JPOST"},     {8, "COM10"},
                                             {15, "DL"},      {13, "C5"},    {52, "C6"},        {14, "B5"},
                                             {16, "MONARCH"},
                                         }));
  configuration->AddChild(new MAssociationList(attrid::kPjlBinMap));  // bin number -> PJL bin name: no extension bins
  configuration->AddChild(Value(attrid::kDropFinalUel, 0));             // the trailer ends with the universal exit
  configuration->AddChild(BuildTray1MediaNames());  // 906: the TRAY1TEMP line, as the printer settings map it
  return configuration;
}

// The PCL XL back-end's configuration.
GConfiguration* BackEndConfiguration() {
  auto* configuration = new GConfiguration(attrid::kConfiguration);
  // 85: tray id -> PCL XL media source: 19 automatic selection (1), 6 the first tray (upper cassette 4),
  // 1 the second tray (lower cassette 5), 5 the envelope feeder (envelope tray 6)
  configuration->AddChild(CodeTable(attrid::kPdlTrayMap, {{19, 1}, {6, 4}, {1, 5}, {5, 6}}));
  // 192: media id -> PCL XL media size name. Only names that PCL XL printers know (a printer puts a size
  // it does not know on its default paper); a size without a name here, such as the C6 envelope, goes by
  // its custom dimensions. B5 is the B5 envelope in PCL XL's names.
  configuration->AddChild(SizeNames(attrid::kPaperIds, {
                                             {1, "LETTER"},   {6, "LEGAL"},  {17, "EXECUTIVE"}, {21, "LEDGER"},
                                             {23, "A4"},      {22, "A3"},    {27, "A5"},        {57, "A6"},
                                             {39, "JISB4"},   {40, "JISB5"}, {55, "JPOST"},     {8, "COM10"},
                                             {15, "DL"},      {13, "C5"},    {14, "B5"},        {16, "MONARCH"},
                                         }));
  configuration->AddChild(Value(attrid::kPrinterMemory, 100));  // printer memory budget: 100 x 10485 bytes (1 MiB)
  configuration->AddChild(Value(attrid::kBackEndPhysicalValue, 0));    // physical value the back-end takes
  // The printer reads PCL XL 2.1: images may go as JPEG, delta rows or adaptive rows, not only run-length.
  configuration->AddChild(Value(attrid::kProtocolClass, 2));  // protocol class 2 ...
  configuration->AddChild(Value(attrid::kProtocolRevision, 1));  // ... revision 1
  return configuration;
}

}  // namespace

void AddPrinterChildren(GPeripheralComposite& printer) {
  constexpr int32_t kPjlAddOns = 4;
  constexpr int32_t kNoAddOns = 2;
  GConfiguration* pjlConfiguration = PjlConfiguration();
  printer.AddChild(new GPJL("PJL", new GState(attrid::kNodeState), pjlConfiguration, attrid::kJobLanguageNode,
                            attrid::kAddOnList, kPjlAddOns, kNoAddOns));
  GConfiguration* backEndConfiguration = BackEndConfiguration();
  printer.AddChild(
      new GOstrel("PCLXL", new GState(attrid::kNodeState), backEndConfiguration, attrid::kPageDescriptionNode));
}

}  // namespace model
