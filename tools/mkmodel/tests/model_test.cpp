// The generated driver data file of the Trevan 5150: read back as the driver reads it, the parts that the
// driver looks up, and a driver context loaded from it for a printer of the spooler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "core/assoc.h"
#include "core/attrib.h"
#include "core/codecs.h"
#include "core/modelrec.h"
#include "core/objstream.h"
#include "core/state.h"
#include "core/valattr.h"
#include "core/wmrecord.h"
#include "filters/copypage.h"
#include "filters/faceup.h"
#include "filters/lastpage.h"
#include "filters/letterhead.h"
#include "filters/mandup.h"
#include "filters/reverse.h"
#include "pclxl/ostrel.h"
#include "printer/pjl.h"
#include "printer/pjlattr.h"
#include "printer/periphcomp.h"
#include "printer/printer.h"
#include "printer/tests/jobtest.h"
#include "runtime/media.h"
#include "runtime/paperdev.h"

namespace {

const std::string kModelFileModel = DRV_MODEL_FILE;

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 16-bit value of the setting `id` in the tree, or `missing`.
int16_t ValueOf(GObject* tree, int32_t id, int16_t missing = -32768) {
  auto* value = FindKind<GValueAttribute>(tree, id);
  return value != nullptr ? value->GetValue() : missing;
}

std::string TextOf(GObject* tree, int32_t id) {
  auto* text = FindKind<GStringAttribute>(tree, id);
  return text != nullptr ? text->GetString() : "<missing>";
}

// The direct children of a composite, in order.
std::vector<GObject*> Children(GObject* composite) {
  std::vector<GObject*> children;
  if (composite == nullptr) return children;
  std::unique_ptr<GIterator> it = composite->CreateIterator();
  while (it && it->Next()) children.push_back(it->Current());
  return children;
}

class ModelFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSharedClasses(DriverLibrary::Graphics);
    bytes_ = ReadFileBytes(kModelFileModel);
    ASSERT_FALSE(bytes_.empty()) << kModelFileModel;
    std::string error;
    model_ = RestoreFromBytes(bytes_, kBinaryKind, &error);
    ASSERT_TRUE(model_) << error;
  }
  void TearDown() override { UnregisterSharedClasses(DriverLibrary::Graphics); }

  GPeripheralComposite* Root() { return FindKind<GPeripheralComposite>(model_.Get(), 353); }
  GPeripheral* PrinterNode() {
    for (GObject* child : Children(Root())) {
      if (child->GetId() == 76) return dynamic_cast<GPeripheral*>(child);
    }
    return nullptr;
  }
  // The printer node's own configuration: the printer settings.
  GObject* PrinterSettings() {
    auto* node = dynamic_cast<GPeripheralComposite*>(PrinterNode());
    return node != nullptr ? node->GetOwnConfiguration() : nullptr;
  }
  GResourceMappingList* Mappings(int32_t id) { return FindKind<GResourceMappingList>(model_.Get(), id); }

  std::vector<uint8_t> bytes_;
  GCountedPtr model_;
};

TEST_F(ModelFileTest, StoresBackToTheSameBytes) {
  EXPECT_EQ(StoreToBytes(model_.Get(), kBinaryKind), bytes_);
  // The file form of the driver data file: the magic number of the persisted format first.
  ASSERT_GE(bytes_.size(), 4u);
}

TEST_F(ModelFileTest, HoldsTheFaceUpFilterAheadOfThePageLevelHookAndThePrinterNode) {
  std::vector<GObject*> nodes = Children(Root());
  ASSERT_GE(nodes.size(), 3u);
  EXPECT_EQ(nodes[nodes.size() - 3]->TypeId(), GFaceUpFilter::kClassId);
  EXPECT_TRUE(static_cast<GPeripheral*>(nodes[nodes.size() - 3])->IsActive());
  EXPECT_EQ(nodes[nodes.size() - 2]->TypeId(), classid::kAAFilter2);
}

TEST_F(ModelFileTest, HoldsEveryPageFilterInTheFixedOrder) {
  std::vector<ClassId> filters;
  const GManualDuplexFilter* manualDuplex = nullptr;
  for (GObject* node : Children(Root())) {
    if (node->GetId() == 76) continue;
    filters.push_back(node->TypeId());
    if (auto* m = dynamic_cast<const GManualDuplexFilter*>(node)) manualDuplex = m;
  }
  const std::vector<ClassId> order = {
      classid::kAAFilter1,        classid::kChromalisFilter,    classid::kReducingFilter,
      classid::kWatermarkFilter,  classid::kBookletFilter,      classid::kScalePageFilter,
      classid::kFitToSizeFilter,  classid::kNupFilter,          classid::kEmulateMarginsFilter,
      classid::kSymetricalDuplexFilter, classid::kFrontCoverFilter, classid::kBackCoverFilter,
      classid::kLetterheadFilter, classid::kLastPageFilter,     classid::kManualDuplexFilter,
      classid::kCopyPageFilter,   classid::kReverseFilter,      classid::kFaceUpFilter,
      classid::kAAFilter2};
  EXPECT_EQ(filters, order);
  ASSERT_NE(manualDuplex, nullptr);
  EXPECT_EQ(manualDuplex->GetReinsertionTray(), 0);
}

TEST_F(ModelFileTest, HoldsThePagePlacementFiltersInTheirOrderBeforeTheFaceUpFilter) {
  std::vector<ClassId> kinds;
  for (GObject* node : Children(Root())) kinds.push_back(node->TypeId());
  const std::vector<ClassId> placement = {classid::kScalePageFilter,      classid::kFitToSizeFilter,
                                          classid::kNupFilter,            classid::kEmulateMarginsFilter,
                                          classid::kSymetricalDuplexFilter, classid::kFrontCoverFilter,
                                          classid::kBackCoverFilter};
  auto at = std::search(kinds.begin(), kinds.end(), placement.begin(), placement.end());
  ASSERT_NE(at, kinds.end());
  auto faceUp = std::find(kinds.begin(), kinds.end(), GFaceUpFilter::kClassId);
  EXPECT_LT(at, faceUp);
}

TEST_F(ModelFileTest, HoldsThePageOrderFiltersInTheirPlaceOfTheChain) {
  std::vector<ClassId> filters;
  for (GObject* node : Children(Root())) {
    if (node->GetId() == 76) continue;
    filters.push_back(node->TypeId());
    EXPECT_TRUE(static_cast<GPeripheral*>(node)->IsActive()) << node->TypeId();
  }
  // The letterhead filter decides the page order before the reverse filter reads it; the last page is
  // chosen before the copies are made, and the copies before the order is turned.
  const std::vector<ClassId> order = {GLetterheadFilter::kClassId, GLastPageFilter::kClassId,
                                      GCopyPageFilter::kClassId, GReverseFilter::kClassId, GFaceUpFilter::kClassId};
  std::vector<ClassId> found;
  for (ClassId id : filters)
    if (std::find(order.begin(), order.end(), id) != order.end()) found.push_back(id);
  EXPECT_EQ(found, order);
}

TEST_F(ModelFileTest, ThePrinterSettingsAndTheJobHeaderMapTray1MediaAlike) {
  GObject* settingsTable = PrinterSettings()->FindById(attrid::kTray1MediaNames);
  GPeripheral* pjlNode = nullptr;
  for (GObject* child : Children(PrinterNode()))
    if (child->TypeId() == GPJL::kClassId) pjlNode = static_cast<GPeripheral*>(child);
  ASSERT_NE(pjlNode, nullptr);
  auto* pjlComposite = dynamic_cast<GPeripheralComposite*>(pjlNode);
  GObject* pjlConfiguration = pjlComposite != nullptr ? pjlComposite->GetOwnConfiguration() : pjlNode->GetConfiguration();
  ASSERT_NE(pjlConfiguration, nullptr);
  GObject* headerTable = pjlConfiguration->FindById(attrid::kTray1MediaNames);
  ASSERT_NE(settingsTable, nullptr);
  ASSERT_NE(headerTable, nullptr);
  EXPECT_EQ(pjl::MapNumber(settingsTable, 1), std::optional<std::string>("LOW"));
  for (int16_t key = 0; key <= 8; ++key) EXPECT_EQ(pjl::MapNumber(settingsTable, key), pjl::MapNumber(headerTable, key)) << key;
}

TEST_F(ModelFileTest, HoldsTheChainRootWithThePrinterNodeLast) {
  GPeripheralComposite* root = Root();
  ASSERT_NE(root, nullptr);
  std::vector<GObject*> nodes = Children(root);
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.back()->GetId(), 76);
  GPeripheral* printer = PrinterNode();
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->TypeId(), GPrinter::kClassId);
  EXPECT_EQ(printer->GetAddOnListId(), 0);
  ASSERT_NE(PrinterSettings(), nullptr);
  EXPECT_EQ(PrinterSettings()->GetId(), 198);
  EXPECT_TRUE(PrinterSettings()->IsKindOf(GConfiguration::kClassId));
  // The merged configuration of the node reaches the printer settings.
  EXPECT_NE(printer->GetConfiguration()->FindById(206), nullptr);

  // The default state holds the document defaults (with 600 x 600 dpi, portrait) and the page defaults.
  GState* defaults = printer->GetDefaultState();
  ASSERT_NE(defaults, nullptr);
  GObject* document = defaults->FindById(246);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(ValueOf(document, 265), 0);
  EXPECT_EQ(ValueOf(FindKind<GAttributeComposite>(document, 249), 323), 600);
  EXPECT_EQ(ValueOf(FindKind<GAttributeComposite>(document, 249), 324), 600);
  EXPECT_NE(defaults->FindById(256), nullptr);
}

TEST_F(ModelFileTest, MapsPaperTraysAndMediaTypes) {
  GResourceMappingList* paper = Mappings(191);
  GResourceMappingList* trays = Mappings(84);
  GResourceMappingList* resources = Mappings(194);
  ASSERT_NE(paper, nullptr);
  ASSERT_NE(trays, nullptr);
  ASSERT_NE(resources, nullptr);
  struct Case {
    GResourceMappingList* list;
    int16_t key;
    int16_t mapped;
  };
  const Case cases[] = {
      {paper, 1, 1},     // Letter
      {paper, 6, 5},     // Legal
      {paper, 23, 9},    // A4
      {paper, 22, 8},    // A3
      {paper, 21, 3},    // 11x17
      {paper, 8, 20},    // envelope #10
      {trays, 19, 7},    // automatic selection
      {trays, 6, 1},     // first tray
      {trays, 1, 2},     // second tray
      {trays, 5, 5},     // envelope feeder
      {resources, 2500, 260},  // plain paper
  };
  for (const Case& c : cases) {
    GResourceMapping* mapping = c.list->FindByKeyId(c.key);
    ASSERT_NE(mapping, nullptr) << c.list->GetId() << ": " << c.key;
    EXPECT_EQ(mapping->GetMappedId(), c.mapped) << c.list->GetId() << ": " << c.key;
  }
  // Every paper id the printer takes has a paper code; the custom sizes have none.
  for (GObject* id : Children(FindKind<GAttributeComposite>(PrinterSettings(), 192))) {
    auto* value = dynamic_cast<GValueAttribute*>(id);
    ASSERT_NE(value, nullptr);
    EXPECT_NE(paper->FindByKeyId(value->GetValue()), nullptr) << value->GetValue();
  }
  EXPECT_EQ(paper->FindByKeyId(17384), nullptr);
}

TEST_F(ModelFileTest, ListsTheResolutionsInQualityOrder) {
  auto* list = FindKind<GAttributeComposite>(PrinterSettings(), 206);
  ASSERT_NE(list, nullptr);
  struct Entry {
    int16_t x, y, mode, quality;
  };
  // DEVMODE quality codes -4 (high) to -1 (draft) take the entries in this order.
  const Entry expected[] = {{1200, 1200, 1, -4}, {600, 600, 2, -3}, {600, 600, 1, -2}, {300, 300, 1, -1}};
  std::vector<GObject*> entries = Children(list);
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(ValueOf(entries[i], 323), expected[i].x) << i;
    EXPECT_EQ(ValueOf(entries[i], 324), expected[i].y) << i;
    EXPECT_EQ(ValueOf(entries[i], 325), expected[i].mode) << i;
    EXPECT_EQ(ValueOf(entries[i], 902), expected[i].quality) << i;
  }
}

TEST_F(ModelFileTest, DescribesTheThreeVariants) {
  auto* list = FindKind<GAttributeComposite>(PrinterSettings(), 369);
  ASSERT_NE(list, nullptr);
  struct Variant {
    const char* name;
    int16_t nameString, memory, duplexUnit, manualDuplex;
    const char* inputAccessory;
  };
  const Variant expected[] = {
      {"QX Trevan 5150", 8001, 96, 0, 1, ""},
      {"QX Trevan 5150dt", 8002, 96, 1, 0, "K4710B"},
      {"QX Trevan 5150dtn", 8003, 160, 1, 0, "K4710B"},
  };
  std::vector<GObject*> entries = Children(list);
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Variant& v = expected[i];
    EXPECT_EQ(TextOf(entries[i], 370), v.name);
    // What selecting the entry merges into the job settings: the physical settings 365.
    auto* physical = FindKind<GState>(FindKind<GState>(entries[i], 360), 365);
    ASSERT_NE(physical, nullptr) << v.name;
    EXPECT_EQ(ValueOf(physical, 927), v.nameString) << v.name;
    EXPECT_EQ(ValueOf(physical, 925), v.memory) << v.name;
    EXPECT_EQ(ValueOf(physical, 308), v.duplexUnit) << v.name;
    EXPECT_EQ(ValueOf(physical, 245), v.manualDuplex) << v.name;
    EXPECT_EQ(TextOf(physical, 315), v.inputAccessory) << v.name;
  }
}

TEST_F(ModelFileTest, GivesEverySizeAtEachRotationAndResolution) {
  auto* pool = FindKind<GMediaPool>(PrinterSettings(), 189);
  ASSERT_NE(pool, nullptr);
  struct Case {
    int16_t id;
    int32_t rotation;
    uint16_t dpi;
    int16_t width, height;            // dots
    int16_t printWidth, printHeight;  // dots
    int16_t left, top;                // dots
  };
  const Case cases[] = {
      {1, 0, 600, 5100, 6600, 4950, 6450, 75, 75},          // Letter, 1/8 in edges
      {1, 90, 600, 6600, 5100, 6450, 4950, 75, 75},         // turned
      {23, 0, 300, 2480, 3508, 2404, 3432, 38, 38},         // A4 at 300 dpi (1/8 in is 37.5 dots: 38)
      {22, 270, 1200, 19843, 14031, 19543, 13731, 150, 150},  // A3 turned at 1200 dpi
      {8, 180, 600, 2475, 5700, 2325, 5550, 75, 75},        // envelope #10
      {17384, 0, 600, 7800, 11400, 7800, 11400, 0, 0},      // largest custom size: 13 x 19 in
      {17385, 0, 600, 1800, 3000, 1800, 3000, 0, 0},        // smallest custom size: 3 x 5 in
      {17388, 90, 300, 5700, 3900, 5700, 3900, 0, 0},
      {17389, 0, 1200, 3600, 6000, 3600, 6000, 0, 0},
  };
  for (const Case& c : cases) {
    GMedia* media = pool->FindMediaById(c.id, c.rotation, c.dpi);
    ASSERT_NE(media, nullptr) << c.id << " at " << c.rotation << ", " << c.dpi;
    EXPECT_EQ(media->GObject::GetId(), 190) << c.id;
    EXPECT_EQ(media->GetSize().width, c.width) << c.id;
    EXPECT_EQ(media->GetSize().height, c.height) << c.id;
    EXPECT_EQ(media->GetPrintableSize().width, c.printWidth) << c.id;
    EXPECT_EQ(media->GetPrintableSize().height, c.printHeight) << c.id;
    EXPECT_EQ(media->GetPrintableOrigin().x, c.left) << c.id;
    EXPECT_EQ(media->GetPrintableOrigin().y, c.top) << c.id;
  }
  // Every paper id of the printer at every rotation and resolution, in both pools.
  for (int32_t poolId : {189, 195}) {
    auto* each = FindKind<GMediaPool>(PrinterSettings(), poolId);
    ASSERT_NE(each, nullptr);
    for (GObject* id : Children(FindKind<GAttributeComposite>(PrinterSettings(), 192))) {
      const int16_t mediaId = static_cast<GValueAttribute*>(id)->GetValue();
      for (int32_t rotation : {0, 90, 180, 270}) {
        for (uint16_t dpi : {300, 600, 1200}) {
          EXPECT_NE(each->FindMediaById(mediaId, rotation, dpi), nullptr) << poolId << ": " << mediaId;
        }
      }
    }
  }
  EXPECT_EQ(pool->FindMediaById(1, 0, 600, 1200), nullptr);
}

TEST_F(ModelFileTest, HasTraysWithOSBinCodesAndAnOutputBin) {
  auto* devices = FindKind<GAttributeComposite>(FindKind<GAttributeComposite>(PrinterSettings(), 228), 90);
  ASSERT_NE(devices, nullptr);
  struct Case {
    const char* name;
    int32_t kind;
    bool optional;
    std::vector<int16_t> ids;  // trays or bins of the selected set
  };
  const Case expected[] = {
      {"Main Input", 0, false, {19, 6}},
      {"K4710B", 0, true, {1}},
      {"K4736B", 0, true, {1}},
      {"Envelope Feeder", 0, true, {5}},
      {"Main Output", 1, false, {1}},
  };
  std::vector<GObject*> list = Children(devices);
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(list[i]);
    ASSERT_NE(device, nullptr) << i;
    const Case& c = expected[i];
    EXPECT_EQ(device->GetName(), c.name);
    EXPECT_EQ(device->GetKind(), c.kind) << c.name;
    EXPECT_EQ(device->IsOptional() != 0, c.optional) << c.name;
    EXPECT_EQ(device->IsInstalled() != 0, !c.optional) << c.name;
    std::vector<int16_t> ids;
    for (GObject* element : Children(device)) {
      if (auto* tray = dynamic_cast<GTray*>(element)) {
        ids.push_back(tray->GetId());
        EXPECT_NE(Mappings(84)->FindByKeyId(tray->GetId()), nullptr) << tray->GetName();
      } else if (auto* bin = dynamic_cast<GBin*>(element)) {
        ids.push_back(bin->GetId());
      }
    }
    EXPECT_EQ(ids, c.ids) << c.name;
  }
}

TEST_F(ModelFileTest, PrintsThroughThePclXlBackEnd) {
  GPeripheral* backEnd = nullptr;
  for (GObject* child : Children(PrinterNode())) {
    if (child->GetId() == 101) backEnd = dynamic_cast<GPeripheral*>(child);
  }
  ASSERT_NE(backEnd, nullptr);
  EXPECT_EQ(backEnd->TypeId(), GOstrel::kClassId);
  // The job header enters the back-end's language by its name.
  EXPECT_EQ(backEnd->GetName(), "PCLXL");
  EXPECT_EQ(TextOf(PrinterNode()->GetCurrentState(), 373), "PCLXL");
  // The back-end's tables: tray id -> media source, media id -> size name.
  auto* config = dynamic_cast<GPeripheralComposite*>(backEnd)->GetOwnConfiguration();
  auto* trays = FindKind<MAssociationList>(config, 85);
  auto* sizes = FindKind<MAssociationList>(config, 192);
  ASSERT_NE(trays, nullptr);
  ASSERT_NE(sizes, nullptr);
  const std::pair<int16_t, int16_t> sources[] = {{19, 1}, {6, 4}, {1, 5}, {5, 6}};
  for (auto [tray, source] : sources) {
    GValueAttribute key(tray, 0);
    EXPECT_EQ(ValueOf(trays->FindValue(&key), 0), source) << tray;
  }
  const std::pair<int16_t, const char*> names[] = {{1, "LETTER"}, {23, "A4"}, {21, "LEDGER"}, {8, "COM10"}};
  for (auto [media, name] : names) {
    GValueAttribute key(media, 0);
    auto* text = dynamic_cast<GSelectionString*>(sizes->FindValue(&key));
    ASSERT_NE(text, nullptr) << media;
    EXPECT_EQ(text->GetString(), name);
  }
}

// Every name of the back-end's size table is a media size name that PCL XL printers know (matched
// without regard to case); a size they do not know would print on their default paper, so it has no name
// and goes by its custom dimensions.
TEST_F(ModelFileTest, TheBackEndNamesOnlySizesThePrinterKnows) {
  static const char* const kKnown[] = {"letter", "legal",  "a4", "executive", "ledger", "a3", "com10",
                                       "monarch", "c5",    "dl", "jisb4",     "jisb5",  "b5", "b5paper",
                                       "jpost",  "jpostd", "a5", "a6",        "jisb6",  "jisexec"};
  GPeripheral* backEnd = nullptr;
  for (GObject* child : Children(PrinterNode())) {
    if (child->GetId() == attrid::kPageDescriptionNode) backEnd = dynamic_cast<GPeripheral*>(child);
  }
  ASSERT_NE(backEnd, nullptr);
  auto* sizes = FindKind<MAssociationList>(dynamic_cast<GPeripheralComposite*>(backEnd)->GetOwnConfiguration(),
                                           attrid::kPaperIds);
  ASSERT_NE(sizes, nullptr);
  int named = 0;
  for (GObject* child : Children(sizes)) {
    auto* association = dynamic_cast<MPersistentAssociation*>(child);
    ASSERT_NE(association, nullptr);
    auto* text = dynamic_cast<GSelectionString*>(association->GetValue());
    ASSERT_NE(text, nullptr);
    std::string name = text->GetString();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(std::find(std::begin(kKnown), std::end(kKnown), name), std::end(kKnown))
        << "media " << ValueOf(association->GetKey(), 0) << ": " << text->GetString();
    ++named;
  }
  EXPECT_GT(named, 0);
  // JIS B5 and executive go by their names.
  const std::pair<int16_t, const char*> names[] = {{17, "EXECUTIVE"}, {40, "JISB5"}, {39, "JISB4"}};
  for (auto [media, name] : names) {
    GValueAttribute key(media, 0);
    auto* text = dynamic_cast<GSelectionString*>(sizes->FindValue(&key));
    ASSERT_NE(text, nullptr) << media;
    EXPECT_EQ(text->GetString(), name);
  }
}

// The default job settings as the printer environment builds them: a copy of the template 359 as 360,
// the document defaults as 362 (without the default media, with a paper id) and the page defaults as 363.
// The printer-wide stores and the user-interface state stay out of the DEVMODE.
GCountedPtr DefaultJobSettingsModel(GObject* printerSettings, GState* printerDefaults) {
  GCountedPtr settings(printerSettings->FindById(359)->DeepCopy());
  settings->SetId(360);
  GCountedPtr document(printerDefaults->FindById(246)->DeepCopy());
  if (GObject* media = document->RemoveById(259)) DropObject(media);
  document->AddChild(new GValueAttribute(1, 260));
  document->SetId(362);
  settings->AddChild(document.Detach());
  GCountedPtr page(printerDefaults->FindById(256)->DeepCopy());
  page->SetId(363);
  settings->AddChild(page.Detach());
  for (int32_t id : {283, 365, 366, 368}) {
    if (GObject* part = settings->RemoveById(id)) DropObject(part);
  }
  return settings;
}

TEST_F(ModelFileTest, DefaultJobSettingsFitTheDevModeBlobWithoutCompactMode) {
  GObject* settings = PrinterSettings();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(ValueOf(FindKind<GState>(settings->FindById(359), 366), 940), 0);

  GCountedPtr job = DefaultJobSettingsModel(settings, PrinterNode()->GetDefaultState());
  const std::vector<uint8_t> portable = StoreToBytes(job.Get(), kPortableKind);
  std::vector<uint8_t> packed(4096);
  GMemoryOutBuf out({packed.data(), packed.size()});
  std::ostream packedStream(&out);
  GMemoryInBuf in({portable.data(), portable.size()});
  std::istream portableStream(&in);
  ASSERT_EQ(GBlobCompressor::Compress(portableStream, packedStream), 1);
  const size_t compressed = out.Written();
  std::cout << "default job settings: " << portable.size() << " bytes portable, " << compressed
            << " bytes compressed (blob 902)\n";
  // The DEVMODE serialises into 4096 bytes and keeps at most 902 compressed bytes; the defaults leave
  // room for what a job adds (custom sizes, added entries, names).
  EXPECT_LE(portable.size(), 4096u * 3 / 4);
  EXPECT_LE(compressed, 902u * 3 / 4);
}

// The job controller finds the job's watermark in the layout the model gives: the model's defaults choose
// no record of the list; naming a record (383) and its pages as the Effects page does gives that record
// with the pages and 381 = 0, the definition the watermark filter takes. The list holds the built-in
// records an installation adds.
TEST_F(ModelFileTest, TheJobControllerFindsTheWatermarkTheDefaultsAndAChoiceName) {
  GObject* settings = PrinterSettings();
  ASSERT_NE(settings, nullptr);
  GCountedPtr job(settings->FindById(attrid::kJobSettingsTemplate)->DeepCopy());
  job->SetId(attrid::kJobSettings);
  GObject* list = job->FindById(attrid::kWatermarkList);
  ASSERT_NE(list, nullptr);
  for (const wmrecord::GBuiltInWatermark& mark : wmrecord::BuiltInWatermarks())
    list->AddChild(wmrecord::MakeBuiltInRecord(mark, mark.text, "Arial", 0, mark.size, wmrecord::kDefaultColor));
  // Records within the model's range of watermark sizes.
  auto* sizes = FindKind<GRangeAttribute>(settings, attrid::kWatermarkSizeRange);
  ASSERT_NE(sizes, nullptr);
  for (const wmrecord::GBuiltInWatermark& mark : wmrecord::BuiltInWatermarks()) EXPECT_TRUE(sizes->Contains(mark.size));

  jobtest::GTestDevice device(u"USB001", job.Get());
  EXPECT_EQ(device.FindWatermark(), nullptr);
  EXPECT_EQ(device.IsWatermarkOn(), 0);
  GObject* watermark = device.GetOrCreateJobSettings()->FindById(attrid::kWatermark);
  ASSERT_NE(watermark, nullptr);
  FindKind<GStringAttribute>(watermark, attrid::kWatermarkChosenName)->SetString("Draft");
  FindKind<GValueAttribute>(watermark, attrid::kWatermarkPages)->SetValue(0);
  GCountedPtr found(device.FindWatermark());
  ASSERT_TRUE(found);
  EXPECT_EQ(TextOf(found.Get(), attrid::kWatermarkEntryName), "Draft");
  EXPECT_EQ(TextOf(found.Get(), attrid::kWatermarkText), "Draft");
  EXPECT_EQ(ValueOf(found.Get(), attrid::kWatermarkSize), 220);
  EXPECT_EQ(ValueOf(found.Get(), attrid::kWatermarkNumber), 2);
  EXPECT_EQ(ValueOf(found.Get(), attrid::kWatermarkPages), 0);
  EXPECT_EQ(ValueOf(found.Get(), attrid::kWatermarkSource), 0);
  // The record and two added settings; the list keeps its record as it was.
  GObject* draft = wmrecord::FindRecord(list, "Draft");
  ASSERT_NE(draft, nullptr);
  EXPECT_EQ(found->GetCount(), draft->GetCount() + 2);
  EXPECT_EQ(draft->FindById(attrid::kWatermarkPages), nullptr);
  EXPECT_EQ(device.IsWatermarkOn(), 1);
}

}  // namespace
