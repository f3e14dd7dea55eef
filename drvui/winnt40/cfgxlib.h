#pragma once
// GConfigExchangeLibrary: the binding of the outside configuration-exchange library cfgxchg32 of the
// driver folder, with its 23 entry points. Each call answers 0 when its entry is missing.
//
// The library holds one tree for the whole process and its entries take no handle: a start on one thread
// would load the tree under another thread's import or export. So each binding is a session of its own:
// it calls the library only under one lock of the process (ConfigExchangeLock), and no driver code runs
// under that lock. An import copies the tree's features into the binding at its start (under the lock) and
// answers the translators' reads from that copy; an export holds the lock from its start to its end, and
// the exchange hands it values its translators made before (BeginRecording). A read or an export outside
// the binding's own import or export answers 0: it never reaches another session's tree.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "winplat/lockrank.h"

#include "winplat/modules.h"

class GConfigExchange;
class GConfigTranslator;

// The record handed to the media-name callback. The exchange and translator are pointers, so the
// record has our own 64-bit layout.
struct GConfigCallbackRequest {
  int32_t code = 0;                        // attribute id of the setting to translate
  GConfigExchange* exchange = nullptr;     // the exchange that asks
  int32_t direction = 0;                   // 0 configuration to settings, 1 settings to configuration
  int32_t argument = 0;                    // always 0
  GConfigTranslator* translator = nullptr; // the translator that asks, or none
};

namespace cfgxchg {
// The library's file in the driver folder.
inline constexpr char16_t kLibraryName[] = u"cfgxchg32.dll";
inline constexpr char16_t kDriverTag[] = u"RVX_DRIVER";
// The printer-data value in which an import lists the features it did not take, a "path=why" line each,
// and the words of why: no translator has the feature's name; the translator took no value from it; it
// took a value of the driver's own in its place (a tray the printer has not installed); the agent's
// answers set the installed options, so the physical features are not read.
inline constexpr char16_t kNotTakenValue[] = u"RVXNotTaken";
inline constexpr char16_t kNoTranslator[] = u"unknown";
inline constexpr char16_t kValueNotTaken[] = u"value";
inline constexpr char16_t kStandInTaken[] = u"stand-in";
inline constexpr char16_t kAgentAnswered[] = u"agent";
// The printer-data value in which an import lists the features whose values its translators read, a path
// a line: a line of the tree that none read was not taken.
inline constexpr char16_t kReadValue[] = u"RVXRead";
// The printer-data value in which an import keeps the library's report of the tree's lines (RVXEnumLines:
// "number<TAB>kind<TAB>length<TAB>" then the path of that length and the line's text, a line each), so that
// the lines not taken are named as the library read them; "(none)" where the library gives no report.
inline constexpr char16_t kLinesValue[] = u"RVXLines";
// The model's bundle, which a translator of its own takes before the other physical features.
inline constexpr char16_t kBundlesFeature[] = u"Bundles";
// Characters of a value buffer (the terminator included) and bytes of a feature list.
inline constexpr size_t kValueChars = 255;
inline constexpr size_t kListBytes = 2048;
// Every buffer handed to the library holds at least this many characters, so that it never writes past
// one of them.
inline constexpr size_t kBufferFloor = 256;
}  // namespace cfgxchg

// A value buffer for the library: `length` characters of 0x2020 and a closing zero in the last place,
// allocated with room for at least cfgxchg::kBufferFloor characters.
class GConfigValueBuffer {
 public:
  explicit GConfigValueBuffer(size_t length = cfgxchg::kValueChars);
  // Fills it again with 0x2020 and the closing zero.
  void Reset();
  char16_t* Data() { return text_.data(); }
  // The characters up to the first zero.
  std::u16string Text() const;
  bool Equals(const char16_t* token) const;

 private:
  size_t length_;
  std::u16string text_;
};

// A narrow buffer for the library's conversions: `length` bytes of blanks (0x20) with a closing zero in
// the last place, allocated with room for at least cfgxchg::kBufferFloor bytes.
class GConfigTextBuffer {
 public:
  explicit GConfigTextBuffer(size_t length);
  char* Data() { return bytes_.data(); }
  // The bytes up to the first zero.
  std::string Text() const;

 private:
  std::string bytes_;
};

// A feature list for the library: 2048 bytes of blanks closed by a zero.
class GConfigListBuffer {
 public:
  GConfigListBuffer();
  char* Data() { return bytes_.data(); }

 private:
  std::string bytes_;
};

class GConfigExchangeLibrary {
 public:
  // Loads the library file (a full path) and binds its entries; available only when it loaded and every
  // entry was found.
  explicit GConfigExchangeLibrary(const std::u16string& path);
  ~GConfigExchangeLibrary();
  GConfigExchangeLibrary(const GConfigExchangeLibrary&) = delete;
  GConfigExchangeLibrary& operator=(const GConfigExchangeLibrary&) = delete;

  bool IsAvailable() const { return available_; }
  bool IsBound() const { return bound_; }
  const std::u16string& GetPath() const { return path_; }

  // Opens an import: the library's import runs whole under the lock, the features of "physical" and
  // "printing" copied into this binding; the reads below answer from the copy until EndConfig.
  int StartConfig(const char16_t* printerName, int mode);
  // Looked up again by name at every call. Holds the lock until EndExport (or the binding's end).
  int StartExport(const char16_t* printerName);
  int SetContext(const char16_t* path);
  int SetExport(const char16_t* path, const char16_t* token);
  int GetNamedFeatureAttribute(const char16_t* path, const char16_t* name, char16_t* value);
  int Get(const char16_t* path, char16_t* value);
  int EnumListToken(char16_t* token, char* list);
  int EnumFeatures(const char16_t* path, char* list);
  // Narrow text into a wide buffer: the buffer, or none when the entry is missing.
  char16_t* CharToWide(char16_t* wide, const char* text);
  // Wide text into a narrow buffer.
  int WideToChar(char* narrow, const char16_t* text);
  // The answer the library gave when the import's copy was taken.
  int EndConfig();
  int EndExport();
  // The library's report of the tree's lines (RVXEnumLines, looked up by name), taken with the import's
  // copy; none where the library has no such entry or gives none.
  std::optional<std::string> EnumLines();

  // While recording, SetExport keeps the values handed to it, in order, and accepts them (a translator
  // that offers rows until one is accepted records its first); the library is not called. TakeRecord hands over what was kept since the last take.
  void BeginRecording();
  std::vector<std::pair<std::u16string, std::u16string>> TakeRecord() { return std::exchange(record_, {}); }
  void EndRecording();

  // The features whose values were read since the last StartConfig (a context made, a value got by its
  // path), each once in path order: a line of the tree not among them no translator read.
  const std::set<std::u16string>& ReadPaths() const { return read_; }
  // A translator read the feature and took nothing of its value (a token no row of its table has, a
  // number outside its range); the import takes the notes after each feature, each path once.
  void NoteNotTaken(const char16_t* path);
  std::vector<std::u16string> TakeNotTakenNotes() { return std::exchange(notTaken_, {}); }

  // The media-name callback of this exchange (may be none) and the request record handed to it.
  void AttachCallback(void* callback, GConfigExchange* exchange);
  void* GetCallback() const { return callback_; }
  GConfigCallbackRequest* GetCallbackRequest() { return request_.get(); }

  // The names of the entries, in binding order.
  static const char* const kEntryNames[23];

 private:
  enum Entry {
    kStartConfig, kStartExport, kSetListSeparator, kSetContextRelative, kSetContext, kSetExport,
    kGetOptionAttributes, kGetNamedOptionAttribute, kGetNamedFeatureAttribute, kGetListSeparator,
    kGetFeatureAttributes, kGetContext, kGet, kGetPRV, kEnumOptions, kEnumOptionAttributes, kEnumListToken,
    kEnumFeatures, kEnumFeatureAttributes, kCharToWide, kWideToChar, kEndConfig, kEndExport, kEntryCount
  };
  template <typename F>
  F EntryOf(Entry entry) const {
    return reinterpret_cast<F>(entries_[entry]);
  }
  // A call of a library entry: under this binding's export, or under the lock for that call alone.
  template <typename Call>
  auto Locked(Call call) {
    if (session_.owns_lock()) return call();
    std::lock_guard<winplat::RankedMutex> hold(ConfigExchangeLock());
    return call();
  }
  static winplat::RankedMutex& ConfigExchangeLock();
  // A session: a read transaction of the registry (outside one of the caller's), then the lock.
  void OpenSession();
  // Lets both go; answers the transaction's commit.
  LONG CloseSession();
  // Under the lock, in the library's open import: the features below "physical" and "printing".
  void CopyTree();
  struct CopiedFeature;
  const CopiedFeature* Copied(const std::u16string& path) const;

  // A feature of the import's copy: the library's answers to a context made, a value got and the lock
  // attribute read by its path, and to an enumeration below it, each with what it wrote.
  struct CopiedFeature {
    int context = 0;
    int got = 0;
    std::u16string value;
    int locked = 0;
    std::u16string lock;
    int listed = 0;
    std::string list;
  };

  bool available_ = false;
  HMODULE module_ = nullptr;
  bool bound_ = false;
  std::u16string path_;
  std::unique_ptr<GConfigCallbackRequest> request_;
  FARPROC entries_[kEntryCount] = {};
  void* callback_ = nullptr;
  std::set<std::u16string> read_;
  std::vector<std::u16string> notTaken_;
  // The import open in this binding and its copy of the tree; the current context's path.
  bool importing_ = false;
  int endConfigAnswer_ = 0;
  std::map<std::u16string, CopiedFeature> copy_;
  std::optional<std::string> lines_;  // the library's report of the copied tree's lines
  std::u16string context_;
  // The export open in this binding holds the lock.
  std::unique_lock<winplat::RankedMutex> session_;
  bool registryHeld_ = false;  // the session's own read transaction
  bool recording_ = false;
  std::vector<std::pair<std::u16string, std::u16string>> record_;
};
