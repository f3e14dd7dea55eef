#pragma once
// Translators over the job settings that the printer model makes and over a configuration tree of the
// test, read and written through this build's configuration-exchange library.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cfgxtree.h"
#include "core/attrib.h"
#include "core/valattr.h"
#include "evtenv.h"
#include "winnt40/cfgtrans.h"
#include "winnt40/cfgxlib.h"

namespace drvtest {

class ModelTranslatorTest : public JobSettingsTest {
 protected:
  void SetUp() override {
    JobSettingsTest::SetUp();
    ASSERT_TRUE(library_.IsAvailable());
  }

  // Runs the translator's import over a tree of these lines: its answer.
  int Import(GConfigTranslator& translator, const std::vector<std::string>& lines, GObject* settings = nullptr) {
    tree_.Write(lines);
    EXPECT_EQ(library_.StartConfig(kUIPrinter.c_str(), 0), 1);
    const int result = translator.ConfigToSettings(settings != nullptr ? settings : settings_, &changes_);
    library_.EndConfig();
    return result;
  }
  // Runs the translator's export into an empty tree: its answer, and the tree in `features` (paths
  // without "factory/").
  int Export(GConfigTranslator& translator, std::map<std::string, std::string>& features,
             GObject* source = nullptr) {
    tree_.Write({});
    EXPECT_EQ(library_.StartExport(kUIPrinter.c_str()), 1);
    const int result = translator.SettingsToConfig(source != nullptr ? source : settings_);
    EXPECT_EQ(library_.EndExport(), 1);
    features.clear();
    for (const auto& [path, value] : tree_.Read()) features[path.substr(path.find('/') + 1)] = value;
    return result;
  }
  // The exported features as the lines of a tree to import.
  static std::vector<std::string> Lines(const std::map<std::string, std::string>& features) {
    std::vector<std::string> lines;
    for (const auto& [path, value] : features) lines.push_back(path + "=" + value);
    return lines;
  }

  GObject* Container(int32_t id) { return settings_->FindById(id); }
  int16_t Value(int32_t id) {
    auto* value = FindKind<GValueAttribute>(settings_, id);
    EXPECT_NE(value, nullptr) << id;
    return value != nullptr ? value->GetValue() : -32768;
  }
  std::string Text(int32_t id) {
    auto* text = FindKind<GStringAttribute>(settings_, id);
    EXPECT_NE(text, nullptr) << id;
    return text != nullptr ? text->GetString() : "<none>";
  }
  void SetText(int32_t id, const std::string& text) { FindKind<GStringAttribute>(settings_, id)->SetString(text); }
  void Set(int32_t id, int16_t value) { FindKind<GValueAttribute>(settings_, id)->SetValue(value); }

  ConfigTree tree_;
  GConfigExchangeLibrary library_{Wide(DRVUI_CFGXCHG_FILE)};
  GAttributeComposite changes_{attrid::kExchangeChanges};
};

}  // namespace drvtest
