// The outside agent's provider and the device query: requests written to the printer data, the agent's
// window message, and the answers applied to the installed options.
#include <map>
#include <variant>

#include "core/attrids.h"
#include "core/valattr.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "runtime/drvctx.h"
#include "runtime/paperdev.h"
#include "uitest.h"
#include "winnt40/vmlprov.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"

using namespace drvtest;

namespace {

using Answer = std::variant<uint32_t, std::u16string, std::vector<uint8_t>>;

// The agent stand-in: a window of the agent's class that writes its answers when asked to read.
class Agent {
 public:
  // The handler captures `this`, so an Agent has to stay where it was built. Its window is opened
  // in the constructor's body, after the members the handler reads are initialized, and exists
  // exactly as long as the object: a test ends an agent by closing its scope.
  Agent(HANDLE printer, std::map<std::u16string, Answer> answers, bool refuse = false)
      : printer_(printer), answers_(std::move(answers)), refuse_(refuse) {
    window_ = winplat::control::CreateClassWindow(u"qxvml", [this](HWND, UINT message, WPARAM w, LPARAM l) {
      // Recorded before the refusal is decided, so a refused message counts in `requests` as well;
      // the test of the refusing agent relies on that to show that one message was sent and no
      // second.
      requests.push_back({message, w, l});
      // Any answer but 0 means refusal to the provider: with 1 here, Update ends in kNoAgent.
      if (refuse_) return LRESULT{1};
      // A signal is two messages, both with code 3: request 6 first, then request 1. The answers
      // are written on the second, and all of them again on every further signal, because the
      // agent does not look at which values were asked.
      if (w == 3 && l == 1) WriteAnswers();
      return LRESULT{0};
    });
  }
  // Takes the window away but leaves the written answers in the printer data, so a later agent of
  // the same test starts with them still there.
  ~Agent() { winplat::control::DestroyClassWindow(window_); }

  // One message as the window received it: `code` is its wParam and `request` its lParam.
  struct Request {
    UINT message;
    WPARAM code;
    LPARAM request;
  };
  std::vector<Request> requests;

 private:
  // Writes each answer under the registry type of its alternative: a number as REG_DWORD, text as
  // REG_SZ, bytes as REG_BINARY. The type matters to the query: a capacity given as the text
  // "2000" does not count as the number 2000. Names and values are copied first because the call
  // takes pointers to non-const data.
  void WriteAnswers() {
    for (auto& [name, answer] : answers_) {
      std::u16string n = name;
      if (const auto* number = std::get_if<uint32_t>(&answer)) {
        uint32_t v = *number;
        SetPrinterDataW(printer_, n.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4);
      } else if (const auto* text = std::get_if<std::u16string>(&answer)) {
        std::u16string v = *text;
        // The size is in bytes and includes the terminating null: "Plain" has 5 characters, so (5
        // + 1) * 2 = 12 bytes.
        SetPrinterDataW(printer_, n.data(), REG_SZ, reinterpret_cast<LPBYTE>(v.data()),
                        static_cast<DWORD>((v.size() + 1) * 2));
      } else {
        std::vector<uint8_t> v = std::get<std::vector<uint8_t>>(answer);
        // An empty vector may have a null data(); with room for one byte reserved the call gets a
        // real pointer even when the size is 0.
        v.reserve(1);
        SetPrinterDataW(printer_, n.data(), REG_BINARY, v.data(), static_cast<DWORD>(v.size()));
      }
    }
  }

  HANDLE printer_;
  std::map<std::u16string, Answer> answers_;
  bool refuse_;
  HWND window_ = nullptr;
};

// Runs a GDeviceQuery against a settings tree built by hand, so that each value it may change
// starts from a known one. Tests create an Agent, call Update() and then read both the tree and
// the printer data, where the query leaves its requests.
class DeviceQueryTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    MakeEnvironment();
    // The starting values differ from most results expected below, so that a change can be told
    // from a value left alone: memory starts at 96 and the hard disks at 5, numbers that no agent
    // here reports.
    auto* options = new GAttributeComposite(attrid::kInstalledOptions);
    options->AddChild(new GStringAttribute("", attrid::kAgentModelName));
    // The models that a checked Update accepts; the comparison ignores case.
    auto* models = new GAttributeComposite(attrid::kDriverModelNames);
    models->AddChild(new GStringAttribute("Trevan 5150dt", 0));
    models->AddChild(new GStringAttribute("Trevan 5150dtn", 0));
    options->AddChild(models);
    options->AddChild(new GValueAttribute(0, attrid::kAgentStatus));
    options->AddChild(new GValueAttribute(96, attrid::kInstalledMemory));
    options->AddChild(new GValueAttribute(1, attrid::kCollateSupported));
    options->AddChild(new GValueAttribute(0, attrid::kDuplexUnitInstalled));
    options->AddChild(new GValueAttribute(5, attrid::kHardDiskInstalled));
    // The range gives the numbers put into the value names: 1 to 3 here stands for
    // hrDiskStorageMedia1 to hrDiskStorageMedia3, and the device range 1 to 2 below for the PHD1
    // and PHD2 names.
    options->AddChild(new GRangeAttribute(1, 3, 1, 1, attrid::kDiskIndexes));
    options->AddChild(new GAttributeComposite(attrid::kJobResources));
    options->AddChild(new GRangeAttribute(1, 2, 1, 1, attrid::kDeviceIndexes));
    // Ties an option's model name to the id of the setting it installs. The settings themselves
    // are children of `settings_`, outside the installed options, and come in two kinds: a number
    // for the stapler and a text for the punch.
    auto* optionModels = new GAttributeComposite(attrid::kOptionModels);
    // The first pair is spelled out to fix the element type of the list; the second can then be a
    // plain braced pair.
    for (const auto& [model, id] : {std::pair{"Stapler X", attrid::kFinisherStaple}, {"Punch P", attrid::kPunch}}) {
      auto* entry = new GAttributeComposite(0);
      entry->AddChild(new GStringAttribute(model, attrid::kOptionModel));
      // The id is kept as the attribute's value, which is 16 bits wide, so a setting named here
      // needs an id that fits int16_t.
      entry->AddChild(new GValueAttribute(static_cast<int16_t>(id), attrid::kOptionSetting));
      optionModels->AddChild(entry);
    }
    options->AddChild(optionModels);
    settings_.AddChild(options);
    settings_.AddChild(new GValueAttribute(1, attrid::kFinisherStaple));
    settings_.AddChild(new GStringAttribute("Punch P", attrid::kPunch));
  }

  // Builds a new query for each call, while the provider, the environment and the settings are
  // shared: a second Update in a test works on what the first one left.
  int16_t Update(int checkModel = 1) {
    GDeviceQuery query(&provider_, env_.get(), GVMLProvider::kRegisteredName, u"LPT1:");
    return query.Update(&settings_, checkModel);
  }
  GObject* Options() { return settings_.FindById(attrid::kInstalledOptions); }
  // The id must belong to a GValueAttribute among the installed options, since the result of the
  // search is used unchecked.
  int16_t Value(int32_t id) { return FindKind<GValueAttribute>(Options(), id)->GetValue(); }
  std::vector<std::string> Media() {
    std::vector<std::string> names;
    auto* media = dynamic_cast<GAttributeComposite*>(Options()->FindById(attrid::kJobResources));
    for (uint32_t i = 0; i < media->GetCount(); ++i) {
      names.push_back(static_cast<GStringAttribute*>(media->ChildAt(i))->GetString());
    }
    return names;
  }
  // Gives a number only for a REG_DWORD that fits the 4-byte buffer; a missing value, a text or
  // longer data gives nullopt, which compares unequal to any expected number.
  std::optional<uint32_t> Number(const std::u16string& name) {
    std::u16string n = name;
    DWORD type = 0, needed = 0;
    uint32_t value = 0;
    if (GetPrinterDataW(printer_, n.data(), &type, reinterpret_cast<LPBYTE>(&value), 4, &needed) != ERROR_SUCCESS ||
        type != REG_DWORD) {
      return std::nullopt;
    }
    return value;
  }
  // Asks with no buffer: ERROR_MORE_DATA then means that the value exists and has data, and
  // ERROR_SUCCESS that it exists and is empty. As the query writes a value for what it asks, this
  // also tells whether a name was asked at all.
  bool HasValue(const std::u16string& name) {
    std::u16string n = name;
    DWORD type = 0, needed = 0;
    const DWORD status = GetPrinterDataW(printer_, n.data(), &type, nullptr, 0, &needed);
    return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
  }

  GVMLProvider provider_;
  GAttributeComposite settings_{1};
};

TEST_F(DeviceQueryTest, TheAgentsAnswersSetTheInstalledOptions) {
  Agent agent(printer_, {{u"MODEL_NAME", u"Trevan 5150dtn"},
                         {u"hrMemorySize", 65536u},
                         {u"PLRX_MODE", 6u},
                         {u"prtMediaPathType2", 1u},
                         {u"hrDiskStorageMedia1", 3u},
                         {u"hrDiskStorageMedia2", 2u},
                         {u"hrDiskStorageMedia3", 3u}});
  EXPECT_EQ(Update(), 0);
  // 65536 KB / 1024 = 64 MB.
  EXPECT_EQ(Value(attrid::kInstalledMemory), 64);
  EXPECT_EQ(Value(attrid::kCollateSupported), 0) << "mode 6 is not a collating mode";
  EXPECT_EQ(Value(attrid::kDuplexUnitInstalled), 1);
  // The media answer 3, 2 and 3, and those with 3 are counted.
  EXPECT_EQ(Value(attrid::kHardDiskInstalled), 2) << "two of three media are hard disks";
  EXPECT_EQ(Value(attrid::kAgentStatus), 2);
  EXPECT_EQ(FindKind<GStringAttribute>(Options(), attrid::kAgentModelName)->GetString(), "Trevan 5150dtn");
  ASSERT_EQ(agent.requests.size(), 2u);
  EXPECT_EQ(agent.requests[0].message, RegisterWindowMessageW(u"QXVML_CLIENT_REQUEST"));
  EXPECT_EQ(agent.requests[0].code, 3u);
  EXPECT_EQ(agent.requests[0].request, 6);
  EXPECT_EQ(agent.requests[1].request, 1);
  // The mark stays 1 after a signal that was answered; the tests without a reachable agent find 0
  // here.
  EXPECT_EQ(Number(u"QxrdbUpdateRequest"), 1u);
  EXPECT_EQ(GetOSFactory()->GetPrinterDataString(env_.get(), u"RegistryAgentName", u""), u"QXVML");
}

// The agent reports memory in kilobytes; the settings hold megabytes in 16 bits: 32 GB and more are the
// most they hold, never a wrapped size.
TEST_F(DeviceQueryTest, MemoryTooLargeForTheSettingsIsTheirLargestSize) {
  // 33553408 / 1024 is exactly 32767, the last size that fits. 33554432 gives 32768, one too many.
  // Cut to 16 bits, 67108864 (65536 MB) would become 0 and 0xFFFFFC00 (4194303 MB) would become
  // -1, so these cases would show a wrapped size.
  const struct {
    uint32_t kilobytes;
    int16_t megabytes;
  } cases[] = {{65536u, 64},          {33553408u, 32767}, {33554432u, 32767},
               {67108864u, 32767},    {0xFFFFFC00u, 32767}, {0xFFFFFFFFu, 32767}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kilobytes);
    Agent agent(printer_, {{u"MODEL_NAME", u"Trevan 5150dtn"}, {u"hrMemorySize", c.kilobytes}});
    EXPECT_EQ(Update(), 0);
    EXPECT_EQ(Value(attrid::kInstalledMemory), c.megabytes);
  }
}

TEST_F(DeviceQueryTest, UnansweredValuesLeaveTheirSettings) {
  Agent agent(printer_, {{u"MODEL_NAME", u"Trevan 5150dt"}, {u"PLRX_MODE", 4u}});
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(Value(attrid::kInstalledMemory), 96) << "hrMemorySize left at the request";
  // 6400 is what the query itself writes when it asks for a number. Finding it unchanged means no
  // answer; taken as an answer it would have set the memory to about 6 MB instead of leaving 96.
  EXPECT_EQ(Number(u"hrMemorySize"), 6400u);
  EXPECT_EQ(Value(attrid::kCollateSupported), 1);
  EXPECT_EQ(Value(attrid::kDuplexUnitInstalled), 0);
  // Unlike the memory, this setting does not keep its 5: it is a count of the media reported, and
  // with none reported the count is 0.
  EXPECT_EQ(Value(attrid::kHardDiskInstalled), 0) << "counted afresh";
}

TEST_F(DeviceQueryTest, TheModelMustBeOneOfTheDriversUnlessNotChecked) {
  const struct {
    std::u16string model;
    int checkModel;
    int16_t result;
  } cases[] = {{u"TREVAN 5150DT", 1, 0}, {u"Other 100", 1, 8}, {u"Other 100", 0, 0}, {u" ", 1, 1}};
  // The four cases are a driver's model in other case, a foreign model checked and then unchecked,
  // and a single space, which reads as no answer.
  for (const auto& c : cases) {
    // The settings outlive the loop's rounds, and an accepted case leaves 2 (2048 KB / 1024)
    // behind. Without the reset a later refused case could not be seen to leave the memory alone.
    FindKind<GValueAttribute>(Options(), attrid::kInstalledMemory)->SetValue(96);
    Agent agent(printer_, {{u"MODEL_NAME", c.model}, {u"hrMemorySize", 2048u}});
    EXPECT_EQ(Update(c.checkModel), c.result) << std::string(c.model.begin(), c.model.end());
    EXPECT_EQ(Value(attrid::kInstalledMemory), c.result == 0 ? 2 : 96);
  }
}

TEST_F(DeviceQueryTest, MediaNamesFollowTheAvailableMask) {
  // The mask's last byte holds the lowest numbers: 0x05 has bits 0 and 2 set, which are media 1
  // and 3, so "Plain" and "Labels" are taken although all five names are answered.
  Agent agent(printer_, {{u"MODEL_NAME", u"Trevan 5150dt"},
                         {u"MEDIA-NUMBER-OF-TYPE-SUPPORTED", 5u},
                         {u"Media-Names-Available", std::vector<uint8_t>{0x00, 0x05}},
                         {u"MEDIA1-NAME", u"Plain"},
                         {u"MEDIA2-NAME", u"Glossy"},
                         {u"MEDIA3-NAME", u"Labels"},
                         {u"MEDIA4-NAME", u"Envelope"},
                         {u"MEDIA5-NAME", u"Card"}});
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(Media(), (std::vector<std::string>{"Plain", "Labels"}));
  EXPECT_EQ(agent.requests.size(), 4u) << "the names are asked with a second signal";
}

TEST_F(DeviceQueryTest, MediaIndexesStayWithinTheMask) {
  // No mask is answered in these cases, only a count. Names up to 32 can come out: a count of 33
  // gives the four from 29 to 32, and a count of 40 gives none.
  const struct {
    uint32_t count;
    std::vector<std::string> names;
  } cases[] = {{2, {"M1", "M2"}}, {40, {}}, {33, {"M29", "M30", "M31", "M32"}}};
  for (const auto& c : cases) {
    std::map<std::u16string, Answer> answers = {{u"MODEL_NAME", u"Trevan 5150dt"},
                                                {u"MEDIA-NUMBER-OF-TYPE-SUPPORTED", c.count}};
    // Forty names are answered, more than the 32 that may be used, so that an index past the end
    // would show up as a name such as "M33" in the list.
    for (int i = 1; i <= 40; ++i) {
      answers[Wide("MEDIA" + std::to_string(i) + "-NAME")] = Wide("M" + std::to_string(i));
    }
    Agent agent(printer_, answers);
    EXPECT_EQ(Update(), 0);
    EXPECT_EQ(Media(), c.names) << c.count;
    // An index that ran down to 0 or below would have been written into a value name when asked,
    // so the absence of these two names shows that the query stopped in time.
    EXPECT_FALSE(HasValue(u"MEDIA0-NAME"));
    EXPECT_FALSE(HasValue(u"MEDIA-1-NAME"));
  }
}

TEST_F(DeviceQueryTest, ReportedOptionModelsInstallTheirSettings) {
  {
    Agent agent(printer_, {{u"MODEL_NAME", u"Trevan 5150dt"},
                           {u"PHD1-NUMBER-OF-OPTIONS", 2u},
                           {u"PHD1-OPTION1-OPTION_MODEL", u"stapler x"},
                           {u"PHD1-OPTION1-DESCRIPTION", u"Stapler"}});
    EXPECT_EQ(Update(), 0);
    // "stapler x" matches the table's "Stapler X" whatever the case.
    EXPECT_EQ(FindKind<GValueAttribute>(&settings_, attrid::kFinisherStaple)->GetValue(), 1);
    EXPECT_EQ(FindKind<GStringAttribute>(&settings_, attrid::kPunch)->GetString(), "") << "its model was not reported";
    // The agent gives nothing for option 2; the value exists because the query asked for it,
    // having been told of 2 options.
    EXPECT_TRUE(HasValue(u"PHD1-OPTION2-DESCRIPTION"));
    EXPECT_FALSE(HasValue(u"PHD2-OPTION1-OPTION_MODEL")) << "the second device reported no options";
    EXPECT_EQ(agent.requests.size(), 4u) << "the option models are asked with a second signal";
  }
  // The first agent's answers are still in the printer data when this one starts, so the 0 below
  // also shows that old answers do not count as new ones.
  Agent none(printer_, {{u"MODEL_NAME", u"Trevan 5150dt"}});
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(FindKind<GValueAttribute>(&settings_, attrid::kFinisherStaple)->GetValue(), 0);
}

// The paper path of the installed options: a lower tray chosen by its capacity, a finisher found by its
// model with its bins chosen by the device's memory, and the standard output bin.
class PaperHandlingTest : public DeviceQueryTest {
 protected:
  // The devices must join the installed options after the base class has built them. The tray's
  // two elements differ in capacity, 500 and 2000; the finisher's element 0 has one bin and its
  // element 2 has two. Input index 5 leads to the name prtInputMaxCapacity5, and output names 1 to
  // 3 to prtOutputName1 to prtOutputName3.
  void SetUp() override {
    DeviceQueryTest::SetUp();
    auto* options = static_cast<GAttributeComposite*>(Options());
    auto* devices = new GAttributeComposite(attrid::kPaperHandlingDevices);
    auto* standard = new GPaperHandlingDevice("Standard", GPaperHandlingDevice::kOutput, 0, 1, 0, 0);
    standard->AddElement(1, Set({new GBin("Face down", 1)}));
    devices->AddChild(standard);
    tray_ = new GPaperHandlingDevice("Lower tray", GPaperHandlingDevice::kInput, 1, 0, 3, 0);
    tray_->AddElement(1, Set({new GTray("Tray 3", 4, 0, 0, 500, -1, nullptr)}));
    tray_->AddElement(2, Set({new GTray("Tray 3", 4, 0, 0, 2000, -1, nullptr)}));
    devices->AddChild(tray_);
    finisher_ = new GPaperHandlingDevice("Finisher", GPaperHandlingDevice::kOutput, 1, 0, 1, 1);
    finisher_->AddElement(0, Set({new GBin("Top", 4)}));
    finisher_->AddElement(2, Set({new GBin("Top", 4), new GBin("Side", 5)}));
    devices->AddChild(finisher_);
    options->AddChild(devices);
    options->AddChild(new GRangeAttribute(5, 5, 5, 5, attrid::kInputIndexes));
    options->AddChild(new GRangeAttribute(1, 3, 1, 1, attrid::kOutputNameIndexes));
    settings_.AddChild(new GAttributeComposite(attrid::kOutputBinNames));
  }
  static GAttributeComposite* Set(std::initializer_list<GAttribute*> elements) {
    auto* set = new GAttributeComposite(0);
    for (GAttribute* e : elements) set->AddChild(e);
    return set;
  }
  // Reads the bins of the element selected at the moment, so the result depends on the selection
  // made by the last Update. The selected id must be one of the device's elements, and that
  // element must hold bins only.
  std::vector<std::string> BinNames(GPaperHandlingDevice* device) {
    std::vector<std::string> names;
    GAttributeComposite* set = device->FindElement(device->GetSelectedId());
    for (uint32_t i = 0; i < set->GetCount(); ++i) names.push_back(static_cast<GBin*>(set->ChildAt(i))->GetName());
    return names;
  }
  std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    auto* list = FindKind<GAttributeComposite>(&settings_, attrid::kOutputBinNames);
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
      names.push_back(static_cast<GStringAttribute*>(list->ChildAt(i))->GetString());
    }
    return names;
  }

  GPaperHandlingDevice* tray_ = nullptr;
  GPaperHandlingDevice* finisher_ = nullptr;
};

TEST_F(PaperHandlingTest, DevicesAreChosenByCapacityAndModel) {
  // The model is found when it contains the device's name in any case, under PHD1 or PHD2. The
  // first two memories differ only in the middle byte: 4 leads to element 2, while 2 names an
  // element the finisher lacks and leaves it on element 0, as does a memory of two bytes.
  const struct {
    const char* what;
    std::map<std::u16string, Answer> answers;
    int32_t trayInstalled;
    uint16_t trayElement;
    int32_t finisherInstalled;
    uint16_t finisherElement;
  } cases[] = {
      {"both reported",
       {{u"prtInputMaxCapacity5", 2000u},
        {u"PHD1-MODEL", u"Stacking FINISHER unit"},
        {u"PHD1-DEVICE-MEMORY", std::vector<uint8_t>{1, 4, 0}}},
       1, 2, 1, 2},
      {"a memory naming an element the finisher lacks",
       {{u"prtInputMaxCapacity5", 500u},
        {u"PHD1-MODEL", u"Finisher"},
        {u"PHD1-DEVICE-MEMORY", std::vector<uint8_t>{1, 2, 0}}},
       1, 1, 1, 0},
      {"a short memory and no capacity",
       {{u"PHD2-MODEL", u"finisher"}, {u"PHD2-DEVICE-MEMORY", std::vector<uint8_t>{1, 4}}},
       0, 1, 1, 0},
      {"nothing reported", {}, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    // Only the selections are reset. The installed marks carry over from case to case, so the
    // tray's 0 in the third case and the finisher's 0 in the last show that Update takes a device
    // out again when it is no longer reported.
    tray_->Select(1);
    finisher_->Select(0);
    std::map<std::u16string, Answer> answers = c.answers;
    // Added to every case because Update checks the model by default and would otherwise refuse
    // the answers.
    answers[u"MODEL_NAME"] = u"Trevan 5150dt";
    Agent agent(printer_, answers);
    EXPECT_EQ(Update(), 0) << c.what;
    EXPECT_EQ(tray_->IsInstalled(), c.trayInstalled) << c.what;
    EXPECT_EQ(tray_->GetSelectedId(), c.trayElement) << c.what;
    EXPECT_EQ(finisher_->IsInstalled(), c.finisherInstalled) << c.what;
    EXPECT_EQ(finisher_->GetSelectedId(), c.finisherElement) << c.what;
  }
  // The last case reported nothing, so the query's own 6400 is still there.
  EXPECT_EQ(Number(u"prtInputMaxCapacity5"), 6400u) << "asked";
  EXPECT_TRUE(HasValue(u"prtInputModel5"));
}

TEST_F(PaperHandlingTest, AnUnreadableCapacityChangesNoDevice) {
  // Starts installed, so that "not changed" can be told from "not reported", which would give 0.
  tray_->SetInstalled(1);
  Agent agent(printer_, {{u"MODEL_NAME", u"Trevan 5150dt"},
                         {u"prtInputMaxCapacity5", u"2000"},
                         {u"PHD1-MODEL", u"Finisher"}});
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(tray_->IsInstalled(), 1);
  EXPECT_EQ(finisher_->IsInstalled(), 0) << "the reported finisher is not installed either";
}

TEST_F(PaperHandlingTest, OutputBinsTakeTheReportedNames) {
  const std::map<std::u16string, Answer> answers = {{u"MODEL_NAME", u"Trevan 5150dt"},
                                                    {u"PHD1-MODEL", u"Finisher"},
                                                    {u"PHD1-DEVICE-MEMORY", std::vector<uint8_t>{1, 4, 0}},
                                                    {u"prtOutputName1", u"Main"},
                                                    {u"prtOutputName2", u"Upper"},
                                                    {u"prtOutputName3", u"Lower"}};
  {
    // An entry from before, to show that the list is replaced and not added to.
    FindKind<GAttributeComposite>(&settings_, attrid::kOutputBinNames)->AddChild(new GStringAttribute("Old", 0));
    Agent agent(printer_, answers);
    EXPECT_EQ(Update(), 0);
    // The standard device's one bin counts as the first and uses up "Main", so the finisher's bins
    // 4 and 5 get the second and third names.
    EXPECT_EQ(BinNames(finisher_), (std::vector<std::string>{"Upper", "Lower"})) << "bins counted from the first";
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Upper", "Lower"})) << "only the accessory's bins";
  }
  // With the accessory's bin ids and the first name given, only those bins are named, from that name on.
  auto* options = static_cast<GAttributeComposite*>(Options());
  // Bins 4 to 5 now take the names from number 2 on: bin 4 gets prtOutputName2, bin 5
  // prtOutputName3.
  options->AddChild(new GRangeAttribute(4, 5, 4, 4, attrid::kAccessoryBinIds));
  options->AddChild(new GRangeAttribute(2, 3, 2, 2, attrid::kOutputNameStart));
  std::map<std::u16string, Answer> renamed = answers;
  renamed[u"prtOutputName2"] = u"Stacker";
  // A single space counts as no answer. Bin 5 therefore keeps "Lower" from the first Update, and
  // the list, which is built afresh, has "Stacker" alone.
  renamed[u"prtOutputName3"] = u" ";
  Agent agent(printer_, renamed);
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(BinNames(finisher_), (std::vector<std::string>{"Stacker", "Lower"})) << "an unanswered name is not given";
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Stacker"}));
}

TEST_F(DeviceQueryTest, AnAgentThatCannotBeReachedGives602) {
  EXPECT_EQ(Update(), GDeviceQuery::kNoAgent) << "no agent window";
  EXPECT_EQ(Number(u"QxrdbUpdateRequest"), 0u);
  // The last argument makes this agent refuse: its window exists, yet the result is the same as
  // with no window.
  Agent agent(printer_, {{u"MODEL_NAME", u"Trevan 5150dt"}}, true);
  EXPECT_EQ(Update(), GDeviceQuery::kNoAgent);
  EXPECT_EQ(agent.requests.size(), 1u) << "the second message is not sent";
  EXPECT_EQ(Number(u"QxrdbUpdateRequest"), 0u);
  EXPECT_FALSE(provider_.IsConnected()) << "disconnected after every signal";
}

TEST_F(DeviceQueryTest, SettingsWithoutInstalledOptionsAnswer1) {
  GAttributeComposite empty(1);
  GDeviceQuery query(&provider_, env_.get(), GVMLProvider::kRegisteredName, u"LPT1:");
  // No agent runs here either, yet the answer is 1 and not kNoAgent: the settings are looked at
  // before the agent is signalled.
  EXPECT_EQ(query.Update(&empty, 1), 1);
}

TEST_F(DeviceQueryTest, ThePrinterEnvironmentAsksTheRegisteredAgentAboutItsPrinterSettings) {
  EXPECT_EQ(env_->ConnectProvider(0), kNoProvider) << "no provider registered";
  // The registry is given the fixture's own provider, so the test has to unregister it before the
  // fixture goes away.
  ASSERT_EQ(GetProviderRegistry().Register(&provider_, GVMLProvider::kRegisteredName), 0);
  EXPECT_EQ(env_->ConnectProvider(0), GDeviceQuery::kNoAgent);
  {
    Agent agent(printer_, {{u"MODEL_NAME", u"trevan 5150dtn"}, {u"hrMemorySize", 131072u}});
    EXPECT_EQ(env_->ConnectProvider(1), 0);
    // These are the environment's own printer settings, not the `settings_` tree of the other
    // tests. 131072 KB / 1024 = 128 MB.
    EXPECT_EQ(FindKind<GValueAttribute>(env_->GetPrinterSettings(), attrid::kInstalledMemory)->GetValue(), 128);
    // The name is stored as the agent spelled it, not in the driver's spelling.
    EXPECT_EQ(FindKind<GStringAttribute>(env_->GetPrinterSettings(), attrid::kAgentModelName)->GetString(),
              "trevan 5150dtn");
    EXPECT_EQ(env_->ConnectProvider(0), 0) << "no UI extension refuses the configuration";
  }
  {
    Agent agent(printer_, {{u"MODEL_NAME", u"Other 100"}});
    EXPECT_EQ(env_->ConnectProvider(0), GDeviceQuery::kWrongModel);
  }
  GetProviderRegistry().Unregister(GVMLProvider::kRegisteredName);
}

TEST(VMLProviderTest, OffersOnlyTheAgentCapabilityWhileTheAgentRuns) {
  GVMLProvider provider;
  EXPECT_FALSE(provider.HasCapability(provcaps::kSettingsUpdate)) << "no agent window";
  // Upper case here and lower case in the other tests: window class names are compared without
  // regard to case.
  HWND window = winplat::control::CreateClassWindow(u"QXVML", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
  EXPECT_TRUE(provider.HasCapability(provcaps::kSettingsUpdate));
  // The whole mask must be offered; one further bit makes the answer no.
  EXPECT_FALSE(provider.HasCapability(provcaps::kSettingsUpdate | 1));
  EXPECT_TRUE(provider.SendRequest(1));
  EXPECT_EQ(provider.Disconnect(), 1);
  EXPECT_FALSE(provider.IsConnected());
  winplat::control::DestroyClassWindow(window);
  EXPECT_FALSE(provider.SendRequest(1));
}

TEST_F(DeviceQueryTest, TheProviderStoresItsVersionAndForgetsTheWindowOnRestore) {
  // Restoring creates the object through the class factory, so the provider's class has to be
  // registered before RestoreFromBytes and stay so until it is done.
  GClassFactory::Register(AgentProviderClassEntries());
  HWND window = winplat::control::CreateClassWindow(u"qxvml", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
  ASSERT_TRUE(provider_.Connect());
  provider_.SetSerial(7);
  EXPECT_TRUE(provider_.IsKindOf(classid::kVMLProvider));
  EXPECT_TRUE(provider_.IsKindOf(classid::kProvider));
  EXPECT_TRUE(provider_.IsKindOf(classid::kObject));
  // A copy takes the window along and so equals the connected original, unlike the restored object
  // below.
  EXPECT_TRUE(GVMLProvider(provider_).Equals(&provider_));
  std::string error;
  GCountedPtr back = RestoreFromBytes(StoreToBytes(&provider_, kBinaryKind), kBinaryKind, &error);
  ASSERT_TRUE(back) << error;
  auto* restored = back.As<GVMLProvider>();
  ASSERT_NE(restored, nullptr);
  EXPECT_FALSE(restored->IsConnected());
  EXPECT_FALSE(restored->Equals(&provider_)) << "the window is part of equality";
  // With the window dropped from the original too, the two compare equal, which shows that the
  // rest of what equality looks at came through the stored bytes.
  provider_.Disconnect();
  EXPECT_TRUE(restored->Equals(&provider_));
  winplat::control::DestroyClassWindow(window);
  GClassFactory::Unregister(AgentProviderClassEntries());
}

}  // namespace
