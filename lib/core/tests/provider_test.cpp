// The provider registry: filing by capability mask, lookups by mask and name, channel creation order.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/provider.h"

namespace {

// Output channels are only compared in these tests, never used: each provider answers the address of
// a marker of its own.
int g_markers[4];
// The pointers must not be dereferenced, as no stream stands behind them; distinct addresses are
// enough to tell which provider answered.
GOutputStream* Marker(int i) { return reinterpret_cast<GOutputStream*>(&g_markers[i]); }

class GTestChannel : public GPMLDescriptorHelper {
 public:
  using GPMLDescriptorHelper::GPMLDescriptorHelper;
  bool IsReady() const override { return true; }
  int16_t Query(GObject*, int) override { return 0; }
};

// A provider with a fixed capability mask that logs what it is asked for. With makes set to false
// it declines every request, which lets the tests see the registry move on to the next provider.
class GTestProvider : public GProvider {
 public:
  GTestProvider(uint32_t mask, int marker, bool makes = true) : mask_(mask), marker_(marker), makes_(makes) {}
  uint32_t GetCapabilities() const override { return mask_; }
  GOutputStream* CreateChannel(GJobController*, const std::string& name, uint32_t mask,
                               const std::u16string&) override {
    // Logged before the decision, so a declined request is recorded too. The mask is written in
    // decimal.
    calls.push_back(name + "/" + std::to_string(mask));
    return makes_ ? Marker(marker_) : nullptr;
  }
  GPMLDescriptorHelper* CreateContextChannel(GDriverContext*, const std::string& name, uint32_t,
                                             const std::u16string& port) override {
    calls.push_back(name);
    // The caller owns the new channel, unlike the marker addresses above.
    return makes_ ? new GTestChannel(this, name, port) : nullptr;
  }
  std::vector<std::string> calls;

 private:
  uint32_t mask_;
  int marker_;
  bool makes_;
};

TEST(ProviderTest, HasCapabilityNeedsEveryRequestedBit) {
  GTestProvider p(0x10003, 0);
  struct Case {
    uint32_t bits;
    bool has;
  } cases[] = {{0, true}, {1, true}, {3, true}, {0x10000, true}, {0x10003, true}, {4, false}, {0x20000, false},
               {0x10004, false}};
  // Asking for no bits succeeds, while 0x10004 fails because bit 4 is missing although 0x10000 is
  // there.
  for (const Case& c : cases) EXPECT_EQ(p.HasCapability(c.bits), c.has) << c.bits;
}

TEST(ProviderTest, IsNeverEqualAndStoresVersionAfterTheRootPart) {
  GTestProvider p(3, 0);
  // Not even equal to itself, so a provider has to be recognised by its address or its registered
  // name.
  EXPECT_FALSE(p.Equals(&p));
  EXPECT_TRUE(p.IsKindOf(952));
  EXPECT_TRUE(p.IsKindOf(751));
  // The 12 bytes of the root part and a 4-byte version.
  EXPECT_EQ(p.StoreSize(), 16u);
}

TEST(ProviderRegistryTest, ANameAlreadyInEitherListIsRefused) {
  GProviderRegistry registry;
  // The registry keeps pointers to these stack objects. They are destroyed before the registry,
  // which was declared first, so its destructor must not touch them.
  GTestProvider output(3, 0), context(0x10000, 1), other(3, 2);
  EXPECT_EQ(registry.Register(&output, "Basic Spooler"), 0);
  EXPECT_EQ(registry.Register(&context, "QXVML 1.0"), 0);
  EXPECT_EQ(registry.Register(&other, "Basic Spooler"), 1);
  // This provider's mask would file it in the output list, yet a name in the context list blocks
  // it as well. Register answers 1 for a refusal and 0 for success.
  EXPECT_EQ(registry.Register(&other, "QXVML 1.0"), 1);
  EXPECT_EQ(registry.FindProvider("Basic Spooler"), &output);
  EXPECT_EQ(registry.FindProvider("QXVML 1.0"), &context);
  EXPECT_EQ(registry.CountProviders(3), 1);
  // Names compare case-sensitively.
  EXPECT_EQ(registry.Register(&other, "basic spooler"), 0);
  EXPECT_EQ(registry.CountProviders(3), 2);
}

TEST(ProviderRegistryTest, ProvidersAreFiledByTheHalvesOfTheirMask) {
  GProviderRegistry registry;
  // The low half of a mask files a provider for output channels, the high half for context
  // channels. "both" goes into both lists and "none" into neither.
  GTestProvider both(0x10003, 0), output(1, 1), context(0x10000, 2), none(0, 3);
  registry.Register(&both, "both");
  registry.Register(&output, "output");
  registry.Register(&context, "context");
  registry.Register(&none, "none");
  struct Case {
    uint32_t mask;
    int count;
  } cases[] = {{0x10003, 2}, {1, 2}, {3, 1}, {0x10000, 2}, {0x10001, 2}, {0, 0}, {4, 0}};
  // Only a list whose half of the mask is requested is searched, and a provider needs every
  // requested bit. For 0x10003, "both" alone qualifies but is found in each list, hence 2. Mask 0
  // requests neither half and counts nothing.
  for (const Case& c : cases) EXPECT_EQ(registry.CountProviders(c.mask), c.count) << std::hex << c.mask;
  EXPECT_EQ(registry.FindProvider("none"), nullptr);

  // With mask 0 no capability is demanded, so the first provider filed for output is asked,
  // although CountProviders(0) is 0.
  EXPECT_EQ(registry.CreateChannel(nullptr, u"LPT1:", 0), Marker(0));
  std::unique_ptr<GPMLDescriptorHelper> channel(registry.CreateContextChannel(nullptr, u"IP_1", 0x10000));
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->GetProvider(), &both);
  EXPECT_EQ(channel->GetRegisteredName(), "both");
  EXPECT_EQ(channel->GetPortName(), u"IP_1");
  EXPECT_TRUE(channel->GetFirstText()->empty());
}

TEST(ProviderRegistryTest, CreateChannelTakesTheFirstProviderThatMakesOne) {
  GProviderRegistry registry;
  GTestProvider refuses(3, 0, false), narrow(1, 1), wide(3, 2);
  registry.Register(&refuses, "refuses");
  registry.Register(&narrow, "narrow");
  registry.Register(&wide, "wide");
  // Providers are asked in the order they were registered: "refuses" answers null, and "narrow" is
  // next.
  EXPECT_EQ(registry.CreateChannel(nullptr, u"FILE:", 0), Marker(1));
  EXPECT_EQ(refuses.calls, std::vector<std::string>{"refuses/0"});
  // A provider lacking a requested bit is not asked.
  EXPECT_EQ(registry.CreateChannel(nullptr, u"FILE:", 2), Marker(2));
  // Still 1 from the first call: "narrow" has mask 1 and was passed over for bit 2.
  EXPECT_EQ(narrow.calls.size(), 1u);
  EXPECT_EQ(registry.CreateChannel(nullptr, u"FILE:", 4), nullptr);
}

TEST(ProviderRegistryTest, UnregisterRemovesANameFromBothListsAndIgnoresUnknownNames) {
  GProviderRegistry registry;
  GTestProvider both(0x10003, 0);
  registry.Register(&both, "both");
  // An unknown name is answered with 0 like a successful removal, so the result does not tell
  // whether anything was removed.
  EXPECT_EQ(registry.Unregister("unknown"), 0);
  EXPECT_EQ(registry.CountProviders(0x10003), 2);
  EXPECT_EQ(registry.Unregister("both"), 0);
  EXPECT_EQ(registry.CountProviders(0x10003), 0);
  EXPECT_EQ(registry.CreateChannel(nullptr, u"", 0), nullptr);
  EXPECT_EQ(registry.CreateContextChannel(nullptr, u"", 0x10000), nullptr);
  // The name is free again once it has been unregistered.
  EXPECT_EQ(registry.Register(&both, "both"), 0);
}

// The providers the library registers while it starts are the ones a job's thread creates its channels
// from: one registry for every thread, which sees a registration and its removal.
TEST(ProviderRegistryTest, TheLibraryHasOneRegistry) {
  GTestProvider provider(0x10003, 3);
  ASSERT_EQ(GetProviderRegistry().Register(&provider, "one registry"), 0);
  GProvider* found = nullptr;
  GOutputStream* channel = nullptr;
  std::thread job([&] {
    // The thread writes plain variables of the test; join makes that safe to read, so the checks
    // have to come after it.
    found = GetProviderRegistry().FindProvider("one registry");
    channel = GetProviderRegistry().CreateChannel(nullptr, u"FILE:", 0x3);
  });
  job.join();
  EXPECT_EQ(found, &provider);
  EXPECT_EQ(channel, Marker(3));
  EXPECT_EQ(provider.calls, std::vector<std::string>{"one registry/3"});
  // The shared registry outlives this test, and its pointer to the stack object would dangle if
  // the provider stayed registered.
  GetProviderRegistry().Unregister("one registry");
  std::thread after([&] { found = GetProviderRegistry().FindProvider("one registry"); });
  after.join();
  EXPECT_EQ(found, nullptr);
}

}  // namespace
