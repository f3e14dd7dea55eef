#pragma once
// Translators between the outside configuration tree (text tokens at feature paths) and the settings:
// the base, the plain token-table translators (written as data) and the factory that picks a translator
// by feature name.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

class GAttributeComposite;
class GConfigExchangeLibrary;
class GConfigValueBuffer;
class GDriverContext;
class GObject;
class GValueAttribute;

// One row of a token table: the setting's code and the configuration tree's token.
struct GTokenRow {
  int16_t code;
  const char16_t* token;
};

class GConfigTranslator {
 public:
  GConfigTranslator(GConfigExchangeLibrary* library, GDriverContext* context)
      : library_(library), context_(context) {}
  virtual ~GConfigTranslator() = default;
  GConfigTranslator(const GConfigTranslator&) = delete;
  GConfigTranslator& operator=(const GConfigTranslator&) = delete;

  // Nonzero when a setting was changed; change entries go to `changes` (may be none).
  virtual int ConfigToSettings(GObject* settings, GAttributeComposite* changes) = 0;
  // Nonzero when a value was written to the library.
  virtual int SettingsToConfig(GObject* settings) = 0;

  // The administrator's lock of a feature: when its "lock" attribute reads exactly "TRUE" or "true", the
  // id of the locked setting joins the lock list (1102 of 366). `anyNonZero` accepts any nonzero answer
  // of the library, else only 1. Answers 1 when the id was added.
  int ApplyLock(GObject* settings, const char16_t* path, int32_t lockedId, bool anyNonZero);

  // Whether the last ConfigToSettings put a value of the driver's own in place of the feature's (a tray
  // the printer has not installed: automatic selection), so that the line it read is not what the
  // settings hold.
  bool TookStandIn() const { return standIn_; }

 protected:
  // Asks the exchange's media-name help (the callback the user-interface library gives it) about the
  // setting `code` first, for an import (direction 0) or an export (1): its answer, 0 when there is none.
  int AskHelper(int32_t code, int32_t direction);

  GConfigExchangeLibrary* library_;  // not owned
  uint16_t rowCount_ = 0;
  GDriverContext* context_;          // not owned
  bool standIn_ = false;
};

// The change entry a table translator makes.
enum class GChangeEntry : uint8_t { None, Value, Copy };

// A plain table translator: one feature path, one attribute of one container, one token table.
struct GTableTranslatorSpec {
  const char* name;            // the translator's name
  const char16_t* importPath;
  const char16_t* exportPath;  // the import path when none
  int32_t container;
  int32_t attribute;
  uint16_t bufferLength;       // characters of the value buffer, the terminator included
  GChangeEntry entry;
  std::span<const GTokenRow> rows;
};

class GTableTranslator : public GConfigTranslator {
 public:
  GTableTranslator(GConfigExchangeLibrary* library, GDriverContext* context, const GTableTranslatorSpec& spec);

  // Sets the attribute to the code of the first row whose token equals the feature's value exactly.
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  // Exports the token of the first row whose code equals the attribute's value; 1 once written.
  int SettingsToConfig(GObject* settings) override;

  const GTableTranslatorSpec& Spec() const { return spec_; }

 private:
  const GTableTranslatorSpec& spec_;
};

// Every plain table translator.
std::span<const GTableTranslatorSpec> TableTranslatorSpecs();
// The spec of a table translator by its name, or none.
const GTableTranslatorSpec* FindTableTranslatorSpec(const std::string& name);

// Makes a translator with rules of its own for the factory (none when the settings cannot take one).
using GTranslatorMaker = std::unique_ptr<GConfigTranslator> (*)(GObject* settings, GConfigExchangeLibrary* library,
                                                                 GDriverContext* context);
// The maker of a translator class constructed from the library and the context.
template <typename T>
std::unique_ptr<GConfigTranslator> MakeConfigTranslator(GObject*, GConfigExchangeLibrary* library,
                                                        GDriverContext* context) {
  return std::make_unique<T>(library, context);
}
// The object of that id: the tree itself or the first one below it (depth first), or none.
GObject* FindInTree(GObject* tree, int32_t id);
// Appends a deep copy of the setting to the change list (when both exist).
void AddChangeCopy(GAttributeComposite* changes, const GObject* setting);
// The value setting `attribute` of container `container` of the settings (the settings themselves when
// they are that container), or none.
GValueAttribute* FindSetting(GObject* settings, int32_t container, int32_t attribute);
// Makes the feature the library's context and reads its value into the buffer, which is filled afresh
// first; false when the library refuses the context.
bool ReadConfigFeature(GConfigExchangeLibrary* library, const char16_t* path, GConfigValueBuffer& value);
// The feature's value (read into a buffer of `length` characters) as a decimal number through the
// runtime's conversion; none when the library refuses the context, or when the value is not a number
// alone, which is then noted as not taken.
std::optional<int32_t> ReadConfigNumber(GConfigExchangeLibrary* library, const char16_t* path, size_t length);
// Exports a number as decimal text; true once the library took it.
bool WriteConfigNumber(GConfigExchangeLibrary* library, const char16_t* path, int32_t number);

// The settings' narrow text as a wide token through the library into `wide` (filled afresh first), cut to
// what a narrow buffer of `narrowBytes` bytes holds; false when the library cannot convert it.
bool SettingTextToWide(GConfigExchangeLibrary* library, const std::string& text, GConfigValueBuffer& wide,
                       size_t narrowBytes);
// Marks the printer's paper-handling device of that name installed (the first one, when there is one).
void InstallPaperHandlingDevice(GDriverContext* context, const std::string& name);

// The factory's feature names, in the order they are compared.
std::span<const char16_t* const> TranslatorFeatureNames();
// The translator of a feature name (the last part of a path), or none.
std::unique_ptr<GConfigTranslator> CreateConfigTranslator(const std::u16string& featureName, GObject* settings,
                                                          GConfigExchangeLibrary* library, GDriverContext* context);
