// The whole configuration exchange: every feature of the factory exported from the settings into an empty
// tree and imported into fresh settings gives the settings back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cfgtrmodel.h"
#include "core/strconv.h"
#include "winnt40/cfgxchg.h"

using namespace drvtest;

namespace {

class ExchangeRoundTripTest : public ModelTranslatorTest {
 protected:
  // The tree naming every feature of the factory under both factory subtrees.
  void NameEveryFeature() {
    std::vector<std::string> lines;
    for (const char16_t* feature : TranslatorFeatureNames()) {
      const std::string name = WideToNarrow(feature);
      lines.push_back("factory/physical/" + name + "=x");
      lines.push_back("factory/printing/" + name + "=x");
    }
    tree_.Write(lines);
  }
  // The exported features, paths without "factory/".
  std::map<std::string, std::string> Exported() {
    std::map<std::string, std::string> features;
    for (const auto& [path, value] : tree_.Read()) {
      if (value != "x") features[path.substr(path.find('/') + 1)] = value;
    }
    return features;
  }
  // Paths of the leaves of two settings trees (ids joined by '/') whose values differ, or that one of them
  // lacks.
  static void Differences(GObject* a, GObject* b, const std::string& path, std::vector<std::string>* out) {
    std::unique_ptr<GIterator> ia = a != nullptr ? a->CreateIterator() : nullptr;
    std::unique_ptr<GIterator> ib = b != nullptr ? b->CreateIterator() : nullptr;
    if (ia == nullptr || ib == nullptr) {
      if (a == nullptr || b == nullptr || !a->Equals(b)) out->push_back(path);
      return;
    }
    std::vector<GObject*> ca, cb;
    while (ia->Next()) ca.push_back(ia->Current());
    while (ib->Next()) cb.push_back(ib->Current());
    if (ca.size() != cb.size()) {
      out->push_back(path + " (" + std::to_string(ca.size()) + " against " + std::to_string(cb.size()) + " children)");
      return;
    }
    for (size_t i = 0; i < ca.size(); ++i) {
      const std::string child = path + "/" + std::to_string(ca[i]->GetId());
      if (ca[i]->GetClassId() != cb[i]->GetClassId() || ca[i]->GetId() != cb[i]->GetId()) {
        out->push_back(child + " (another object)");
      } else if (!ca[i]->Equals(cb[i])) {
        Differences(ca[i], cb[i], child, out);
      }
    }
  }
};

TEST_F(ExchangeRoundTripTest, TheFactoryDefaultsComeBackIntoFreshSettings) {
  env_->CreateDefaultWatermarks();
  NameEveryFeature();
  {
    GConfigExchangeUI exchange(settings_, env_);
    ASSERT_EQ(exchange.ExportFactoryDefaults(kUIPrinter), 1);
  }
  const std::map<std::string, std::string> features = Exported();
  EXPECT_GE(features.size(), 35u);
  std::unique_ptr<GObject> kept(settings_->DeepCopy());

  env_ = &Environment();
  ASSERT_EQ(env_->LoadDevMode({}), 1);
  settings_ = env_->GetOrCreateJobSettings();
  env_->CreateDefaultWatermarks();
  tree_.Write(Lines(features));
  {
    GConfigExchangeUI exchange(settings_, env_);
    ASSERT_EQ(exchange.Import(kUIPrinter, 0), 1);
  }
  std::vector<std::string> differences;
  Differences(kept.get(), settings_, "", &differences);
  std::string listed;
  for (const std::string& d : differences) {
    // The watermark's look is created with its default values where an import sets a part of it.
    const bool watermark = d.rfind("/" + std::to_string(attrid::kPrintingDocument) + "/" +
                                       std::to_string(attrid::kWatermark) + " ", 0) == 0 ||
                           d.rfind("/" + std::to_string(attrid::kSharedUIData) + "/" +
                                       std::to_string(attrid::kWatermarkList) + "/", 0) == 0;
    if (!watermark) listed += d + "\n";
  }
  EXPECT_TRUE(listed.empty()) << listed;
  for (int32_t id : {attrid::kWatermarkNumber, attrid::kWatermarkSource, attrid::kWatermarkPages}) {
    EXPECT_EQ(Value(id), FindKind<GValueAttribute>(kept.get(), id)->GetValue()) << id;
  }
}

}  // namespace
