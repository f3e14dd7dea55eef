#pragma once
// Helpers of the PostScript back-end tests: a back-end with its job driven through Submit, over the
// memory channel of the PCL XL back-end tests, read back as lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pclxl/tests/ostreltest.h"
#include "pdl/postscript.h"
#include "runtime/media.h"
#include "support/ps_support.h"

namespace pstest {

using xltest::ChannelLog;
using xltest::MemoryChannel;
using xltest::ValueState;

// A page on a media of the id (600 dots per inch, letter unless told) with a tray, an orientation and
// an optional media type.
inline GState* MediaPage(int16_t media_id = 1, int16_t tray = 6, int16_t orientation = 0, const char* type = nullptr,
                         int16_t width = 5100, int16_t height = 6600) {
  auto* page = ValueState(256, {{258, tray}, {265, orientation}});
  page->SetAttribute(new GMedia("paper", GShortSize{width, height},
                                GShortSize{static_cast<int16_t>(width - 300), static_cast<int16_t>(height - 200)},
                                GShortPoint{150, 100}, 0, media_id, 600, 600, 259, 0, nullptr, type));
  return page;
}

struct Job {
  explicit Job(GConfiguration* configuration = nullptr)
      : device(new GPostScript("POSTSCRIPT", nullptr,
                               configuration != nullptr ? configuration : new GConfiguration(198), 0)) {}
  // A job on a back-end the test made.
  explicit Job(GPostScript* back_end) : device(back_end) {}

  int16_t Start(GState* document_state = nullptr, MJobOriginator* originator = nullptr) {
    start = GCountedPtr(new GDocumentStart(u"doc", "job", u"PORT1:", originator,
                                           document_state != nullptr ? document_state : new GState(246), 0));
    carried = std::make_unique<MemoryChannel>(log);
    carried->GOutputStream::Open(u"doc");
    start.As<GDocumentStart>()->SetOutputChannel(carried.get());
    return Play(start);
  }
  int16_t Page(GState* page_state = nullptr) {
    return Play(GCountedPtr(new GPageStart(page_state != nullptr ? page_state : MediaPage(), 0)));
  }
  int16_t EndPage() { return Play(GCountedPtr(new GPageEnd(new GState(256), 0))); }
  int16_t End() { return Play(GCountedPtr(new GDocumentEnd(u"doc", u"PORT1:", 0))); }
  int16_t Play(const GCountedPtr& command) {
    GCountedPtr answer = device->Submit(command);
    if (auto* error = answer.As<GErrorCommand>()) return static_cast<int16_t>(error->GetCode());
    return 0;
  }
  std::string Text() {
    device->Writer().Flush();
    return std::string(log.bytes.begin(), log.bytes.end());
  }
  // What reached the channel since the last call.
  std::string Take() {
    std::string text = Text();
    log.bytes.clear();
    return text;
  }

  ChannelLog log;
  std::unique_ptr<MemoryChannel> carried;
  std::unique_ptr<GPostScript> device;
  GCountedPtr start;
};

}  // namespace pstest
