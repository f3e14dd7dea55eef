#pragma once
// Helpers of the PCL 5e back-end tests: a back-end with its job driven through Submit, over the memory
// channel of the PCL XL back-end tests, and read back with the PCL 5 tokenizer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/assoc.h"
#include "core/modelrec.h"
#include "pclxl/tests/ostreltest.h"
#include "support/pcl5_tokenizer.h"
#include "pdl/pcl5e.h"
#include "runtime/media.h"

namespace pcl5test {

using xltest::ChannelLog;
using xltest::MemoryChannel;
using xltest::ValueState;

inline MAssociationList* CodeTable(int32_t id, std::initializer_list<std::pair<int16_t, int16_t>> entries) {
  auto* table = new MAssociationList(id);
  for (const auto& [key, value] : entries)
    table->SetAssociation(new MPersistentAssociation(new GValueAttribute(key, 0), new GValueAttribute(value, 0), 0));
  return table;
}

// A configuration with the capability bits, tray map 85, the size commands 192 (letter and the custom
// entry 0x4000) and the media types 196.
inline GConfiguration* Configuration(std::initializer_list<uint32_t> capability_bits) {
  auto* config = new GConfiguration(198);
  auto* list = new MPersistentComposite(attrid::kCapabilityList);
  list->AddChild(new GCapabilities(attrid::kCapabilityRenderMode, 12, capability_bits));
  config->AddChild(list);
  config->AddChild(CodeTable(attrid::kPdlTrayMap, {{6, 1}, {1, 4}}));
  auto* sizes = new MAssociationList(attrid::kPaperIds);
  sizes->SetAssociation(new MPersistentAssociation(new GValueAttribute(1, 0), new GStringAttribute("#1B&l2A", 0), 0));
  sizes->SetAssociation(
      new MPersistentAssociation(new GValueAttribute(23, 0), new GStringAttribute("#1B&l26A", 0), 0));
  sizes->SetAssociation(
      new MPersistentAssociation(new GValueAttribute(0x4000, 0), new GStringAttribute("#1B&l77A", 0), 0));
  config->AddChild(sizes);
  auto* types = new MAssociationList(attrid::kMediaTypeList);
  types->SetAssociation(new MPersistentAssociation(new GStringAttribute("PhotoPaper", 0), new GValueAttribute(3, 0), 0));
  config->AddChild(types);
  return config;
}

// A page on a media of the id (600 dots per inch, printable area inset by 1/4 inch at the sides and
// 1/6 inch at top and bottom) with a tray and an orientation.
inline GState* MediaPage(int16_t media_id, int16_t tray = 6, int16_t orientation = 0, const char* type = nullptr,
                         int16_t duplex = -99, int16_t width = 5100, int16_t height = 6600,
                         int16_t origin_x = 150) {
  auto* page = ValueState(256, {{258, tray}, {265, orientation}});
  if (duplex != -99) page->SetAttribute(new GValueAttribute(duplex, 253));
  page->SetAttribute(new GMedia("paper", GShortSize{width, height},
                                GShortSize{static_cast<int16_t>(width - 300), static_cast<int16_t>(height - 200)},
                                GShortPoint{origin_x, 100}, 0, media_id, 600, 600, 259, 0, nullptr, type));
  return page;
}

struct Job {
  explicit Job(GConfiguration* configuration = nullptr)
      : device(new GPcl5e("PCL", nullptr, configuration != nullptr ? configuration : Configuration({1, 2}), 0)) {}

  int16_t Start(GState* document_state = nullptr, MJobOriginator* originator = nullptr) {
    start = GCountedPtr(new GDocumentStart(u"doc", "job", u"PORT1:", originator,
                                           document_state != nullptr ? document_state : new GState(246), 0));
    carried = std::make_unique<MemoryChannel>(log);
    carried->GOutputStream::Open(u"doc");
    start.As<GDocumentStart>()->SetOutputChannel(carried.get());
    return Play(start);
  }
  int16_t Page(GState* page_state = nullptr) {
    return Play(GCountedPtr(new GPageStart(page_state != nullptr ? page_state : MediaPage(1), 0)));
  }
  int16_t EndPage(GState* page_state = nullptr) {
    return Play(GCountedPtr(new GPageEnd(page_state != nullptr ? page_state : new GState(256), 0)));
  }
  int16_t End() { return Play(GCountedPtr(new GDocumentEnd(u"doc", u"PORT1:", 0))); }
  int16_t Play(const GCountedPtr& command) {
    GCountedPtr answer = device->Submit(command);
    if (auto* error = answer.As<GErrorCommand>()) return static_cast<int16_t>(error->GetCode());
    return 0;
  }
  const std::vector<uint8_t>& Out() {
    XLStreamFlush(device->GetStream());
    return log.bytes;
  }
  drvtest::Pcl5Tokens Tokens() {
    drvtest::Pcl5Tokens tokens = drvtest::Pcl5Tokenize(Out());
    EXPECT_TRUE(tokens.ok) << tokens.error;
    return tokens;
  }
  // The lines of what reached the channel since the last call.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines = Tokens().Lines();
    Clear();
    return lines;
  }
  void Clear() {
    Out();
    log.bytes.clear();
    log.events.clear();
  }

  ChannelLog log;
  std::unique_ptr<MemoryChannel> carried;
  std::unique_ptr<GPcl5e> device;
  GCountedPtr start;
};

}  // namespace pcl5test
