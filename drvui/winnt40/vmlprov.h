#pragma once
// GVMLProvider: the provider that stands for the outside agent, which talks to the printer and answers
// through the printer's printer data. GDeviceQuery: the context channel it makes for one printer, which
// writes the requests, signals the agent with its registered window message and applies the answers to
// the installed options.
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/attrib.h"
#include "core/provider.h"
#include "winplat/spooler.h"
#include "winplat/window.h"

class GDeviceQuery;

class GVMLProvider final : public GProvider {
  DRV_PERSISTENT_CLASS(GVMLProvider, GProvider, classid::kVMLProvider)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr const char* kRegisteredName = "QXVML 1.0";
  static constexpr uint32_t kCapabilities = provcaps::kSettingsUpdate;

  GVMLProvider() = default;
  GVMLProvider(const GVMLProvider& other);

  // Registers the agent's message and finds its window; true when both are there.
  bool Connect();
  // Sends the agent the request code; true when it answered 0.
  bool SendRequest(uint32_t code);
  // Forgets the window and the message; answers 1.
  int Disconnect();
  bool IsConnected() const { return window_.load() != nullptr && message_.load() != 0; }

  GPMLDescriptorHelper* CreateContextChannel(GDriverContext* context, const std::string& registeredName, uint32_t mask,
                                             const std::u16string& portName) override;
  uint32_t GetCapabilities() const override { return kCapabilities; }
  // Only the agent's capability, connecting when not connected yet.
  bool HasCapability(uint32_t bits) const override;

  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  // The provider is one for the library: sheets on several threads connect it at once.
  std::atomic<HWND> window_{nullptr};
  std::atomic<UINT> message_{0};
  GAttributeComposite first_;
  GAttributeComposite second_;
};

class GDeviceQuery final : public GPMLDescriptorHelper {
 public:
  // Results of an update besides 0 (success).
  static constexpr int16_t kNoAnswer = 1;
  static constexpr int16_t kNoHandler = 6;
  static constexpr int16_t kWrongModel = 8;
  static constexpr int16_t kNoAgent = 602;

  GDeviceQuery(GVMLProvider* provider, GDriverContext* context, const std::string& registeredName,
               const std::u16string& portName);
  ~GDeviceQuery() override;

  bool IsReady() const override { return !GetPortName().empty(); }
  int16_t Query(GObject* settingsRoot, int flag) override { return Update(settingsRoot, flag); }

  // Asks the agent for the installed options of the settings and applies its answers.
  int16_t Update(GObject* settings, int checkModel);
  // Marks a request pending and sends the agent its two messages; true when all three succeeded.
  bool Signal();

  const std::string& ModelName() const { return modelName_; }

 private:
  int16_t Dispatch(GObject* setting, int phase);
  int16_t DispatchChildren(GObject* composite, int phase);
  int16_t InstalledOptions(GAttributeComposite* options, int phase);
  int16_t MediaTypes(GAttributeComposite* media, int phase);
  int16_t PaperHandling(GAttributeComposite* devices, int phase);
  int16_t Disks(GAttribute* setting, int phase);
  int16_t OptionModels(GAttributeComposite* options, int phase);
  // The indexes of a range setting of the settings under update (none when it is missing).
  std::vector<int> RangeIndexes(int32_t rangeId) const;

  bool WriteNumber(const std::u16string& name, uint32_t value);
  bool WriteString(const std::u16string& name, const std::u16string& value);
  bool WriteEmptyBytes(const std::u16string& name);
  // Unreadable: nullopt; readable: whether answered, with the value.
  struct Number {
    bool readable = false;
    bool answered = false;
    uint32_t value = 0;
  };
  struct Text {
    bool readable = false;
    bool answered = false;
    std::u16string value;
  };
  Number ReadNumber(const std::u16string& name, bool acceptBytes = false);
  Text ReadString(const std::u16string& name);
  // A byte string, or nullopt when unreadable.
  std::optional<std::vector<uint8_t>> ReadBytes(const std::u16string& name);
  // The raw data of a value of that registry type (the size asked first), or nullopt when it is unreadable
  // or of another type.
  std::optional<std::vector<uint8_t>> ReadData(const std::u16string& name, DWORD kind);

  GVMLProvider* vml_;
  GDriverContext* context_;
  HANDLE printer_ = nullptr;
  std::u16string printerName_;
  GObject* settings_ = nullptr;
  int checkModel_ = 0;
  std::string modelName_;
};

// The agent's printer-data value names that stay fixed.
namespace agentdata {
inline constexpr char16_t kAgentName[] = u"RegistryAgentName";
inline constexpr char16_t kUpdateRequest[] = u"QxrdbUpdateRequest";
inline constexpr char16_t kModelName[] = u"MODEL_NAME";
}  // namespace agentdata

// The persistent classes of the user-interface library's providers.
std::span<const GClassEntry> AgentProviderClassEntries();
