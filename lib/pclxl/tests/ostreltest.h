#pragma once
// Helpers of the back-end tests: a memory output channel that logs what reaches it, a provider that makes
// such channels, and a PCL XL back-end with its job driven through Submit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/modelrec.h"
#include "core/provider.h"
#include "core/state.h"
#include "core/valattr.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "pclxl/ostrel.h"
#include "printer/jobctl.h"
#include "runtime/drvctx.h"
#include "runtime/prnident.h"

namespace xltest {

// What reached a channel, kept beyond the channel's life.
struct ChannelLog {
  std::vector<uint8_t> bytes;
  std::vector<std::string> events;  // "Open", "BeginPage", "EndPage", "Close", "Abort", "Deleted"
  std::vector<size_t> page_ends;    // byte count at each EndPage
  int writes = 0;
  int fail_from_write = -1;  // the write (0-based) from which WriteBytes fails
  int16_t fail_code = 0;
  int usable = 1;
  int16_t open_result = 0;
  int16_t close_result = 0;
};

class MemoryChannel : public GOutputStream {
 public:
  explicit MemoryChannel(ChannelLog& log) : GOutputStream(u"memory"), log_(log) {}
  ~MemoryChannel() override { log_.events.push_back("Deleted"); }

  int16_t Open(std::u16string_view name) override {
    log_.events.push_back("Open");
    const int16_t r = GOutputStream::Open(name);
    return log_.open_result != 0 ? log_.open_result : r;
  }
  int16_t BeginPage() override {
    log_.events.push_back("BeginPage");
    return GOutputStream::BeginPage();
  }
  int16_t EndPage() override {
    log_.events.push_back("EndPage");
    log_.page_ends.push_back(log_.bytes.size());
    return GOutputStream::EndPage();
  }
  int16_t Close() override {
    log_.events.push_back("Close");
    const int16_t r = GOutputStream::Close();
    return log_.close_result != 0 ? log_.close_result : r;
  }
  int16_t Abort() override {
    log_.events.push_back("Abort");
    return GOutputStream::Abort();
  }
  int16_t WriteBytes(const void* data, uint32_t length, uint32_t& written) override {
    written = 0;
    if (log_.fail_from_write >= 0 && log_.writes >= log_.fail_from_write) return log_.fail_code;
    ++log_.writes;
    const auto* p = static_cast<const uint8_t*>(data);
    log_.bytes.insert(log_.bytes.end(), p, p + length);
    written = length;
    AddCount(length);
    return 0;
  }
  int IsUsable() const override { return log_.usable; }

 private:
  ChannelLog& log_;
};

// Makes memory channels for every port while it is registered; counts the channels made.
class ChannelProvider : public GProvider {
 public:
  explicit ChannelProvider(ChannelLog& log) : log_(log) { GetProviderRegistry().Register(this, "xl test"); }
  ~ChannelProvider() override { GetProviderRegistry().Unregister("xl test"); }
  uint32_t GetCapabilities() const override { return 1; }
  GOutputStream* CreateChannel(GJobController* originator, const std::string&, uint32_t,
                               const std::u16string& port) override {
    ports.push_back(port);
    originators.push_back(originator);
    return makes ? new MemoryChannel(log_) : nullptr;
  }
  std::vector<std::u16string> ports;
  std::vector<GJobController*> originators;
  bool makes = true;

 private:
  ChannelLog& log_;
};

// The device that issues a job: a job controller (the driver context of the job) with the printer
// settings, application flags and job settings of the test.
class Originator : public GJobController {
 public:
  explicit Originator(GObject* printer_settings = nullptr, int app_flags = 0, GObject* job_settings = nullptr)
      : settings_(printer_settings), job_settings_(job_settings) {
    SetAppFlags(app_flags);
  }
  uint32_t GetServerCookie() const override { return 1; }
  void InitAppFlags() override {}
  MDeviceView* GetDeviceInterface() override { return nullptr; }
  MUserInterfaceView* GetUIInterface() override { return nullptr; }
  GAttributeComposite* CreateJobSettings() override {
    return job_settings_ ? static_cast<GAttributeComposite*>(job_settings_->DeepCopy()) : nullptr;
  }
  void Deactivate() override {}
  std::unique_ptr<GPrinterIdentity> GetIdentity() override { return nullptr; }
  GObject* GetPrinterSettings() override { return settings_.Get(); }
  int GetDeviceCodePage() override { return 4; }
  int16_t CheckJob() override { return 0; }
  void OnEndPath(int) override {}
  bool ShouldClosePath(int) override { return false; }

 private:
  GCountedPtr settings_;
  GCountedPtr job_settings_;
};

// A state of the key holding value attributes {id, value}.
inline GState* ValueState(int32_t key, std::initializer_list<std::pair<int32_t, int16_t>> values) {
  auto* state = new GState(key);
  for (const auto& [id, value] : values) state->SetAttribute(new GValueAttribute(value, id));
  return state;
}

inline GConfiguration* ValueConfiguration(std::initializer_list<std::pair<int32_t, int16_t>> values) {
  auto* config = new GConfiguration(198);
  for (const auto& [id, value] : values) config->AddChild(new GValueAttribute(value, id));
  return config;
}

// A back-end and its job. Commands go in through Submit, as a composite hands them on.
struct Job {
  explicit Job(GConfiguration* configuration = nullptr)
      : device(new GOstrel("xl", nullptr, configuration != nullptr ? configuration : new GConfiguration(198), 0)) {}

  // A document start that carries its own channel (the log's), unless `own` asks the device for one.
  int16_t Start(GState* document_state = nullptr, bool own = false, MJobOriginator* originator = nullptr) {
    start = GCountedPtr(new GDocumentStart(u"doc", "job", u"PORT1:", originator,
                                           document_state != nullptr ? document_state : new GState(246), 0));
    if (!own) {
      // Opened by its owner, as the node that makes a channel does.
      carried = std::make_unique<MemoryChannel>(log);
      carried->GOutputStream::Open(u"doc");
      start.As<GDocumentStart>()->SetOutputChannel(carried.get());
    }
    return Play(start);
  }
  int16_t Page(GState* page_state = nullptr) {
    return Play(GCountedPtr(new GPageStart(page_state != nullptr ? page_state : new GState(256), 0)));
  }
  int16_t EndPage(GState* page_state = nullptr) {
    return Play(GCountedPtr(new GPageEnd(page_state != nullptr ? page_state : new GState(256), 0)));
  }
  int16_t End() { return Play(GCountedPtr(new GDocumentEnd(u"doc", u"PORT1:", 0))); }
  int16_t Abort() { return Play(GCountedPtr(new GJobAbort(0))); }
  // The code of the error command that the device answers, else 0.
  int16_t Play(const GCountedPtr& command) {
    GCountedPtr answer = device->Submit(command);
    if (auto* error = answer.As<GErrorCommand>()) return static_cast<int16_t>(error->GetCode());
    return 0;
  }

  // What reached the channel, with the bytes still in the stream's buffer flushed first.
  const std::vector<uint8_t>& Out() {
    XLStreamFlush(device->GetStream());
    return log.bytes;
  }
  // Forgets what the channel got so far.
  void Clear() {
    Out();
    log.bytes.clear();
    log.events.clear();
  }

  ChannelLog log;
  std::unique_ptr<MemoryChannel> carried;
  std::unique_ptr<GOstrel> device;
  GCountedPtr start;
};

}  // namespace xltest
