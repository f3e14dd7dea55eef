/*
 * Loads the outside configuration-exchange library and runs its imports and exports as sessions
 * under one process-wide lock. StartConfig opens the library's tree, copies it and closes it again
 * within one session; reads then answer from the copy, with no lock held, until EndConfig drops
 * it. StartExport instead keeps its session open, and SetExport passes values through until
 * EndExport closes it. While recording, SetExport only stores what it is given. The state of
 * importing_, recording_ and session_ decides which path a call takes.
 */
#include "cfgxlib.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "winplat/errors.h"
#include "winplat/registry.h"

// A length of 0 counts as 1, so that Reset's `length_ - 1` cannot wrap. text_ is sized from the
// clamped length_, which must therefore stay declared before it. The default 255 allocates 256
// characters: 254 of filler, then zeros at indexes 254 and 255.
GConfigValueBuffer::GConfigValueBuffer(size_t length)
    : length_(std::max<size_t>(length, 1)), text_(std::max(length_, cfgxchg::kBufferFloor), u'\0') {
  Reset();
}

void GConfigValueBuffer::Reset() {
  std::fill(text_.begin(), text_.end(), u'\0');
  std::fill(text_.begin(), text_.begin() + static_cast<ptrdiff_t>(length_ - 1), static_cast<char16_t>(0x2020));
}

// A buffer the library did not write to yields its filler (254 characters by default), not an
// empty text, so check the library's answer before using this.
std::u16string GConfigValueBuffer::Text() const {
  const size_t end = text_.find(u'\0');
  return text_.substr(0, end);
}

bool GConfigValueBuffer::Equals(const char16_t* token) const {
  return token != nullptr && Text() == std::u16string(token);
}

// Blanks fill `length - 1` bytes and zeros the rest: a length of 10 gives 9 blanks and 247 zeros.
GConfigTextBuffer::GConfigTextBuffer(size_t length)
    : bytes_(std::max(std::max<size_t>(length, 1), cfgxchg::kBufferFloor), '\0') {
  std::fill(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(std::max<size_t>(length, 1) - 1), ' ');
}

std::string GConfigTextBuffer::Text() const { return bytes_.substr(0, bytes_.find('\0')); }

GConfigListBuffer::GConfigListBuffer() : bytes_(cfgxchg::kListBytes, ' ') { bytes_.back() = '\0'; }

// The order must match the Entry enum, because the constructor stores the address of name i in
// entries_[i] and EntryOf casts it to the signature expected at that position.
const char* const GConfigExchangeLibrary::kEntryNames[23] = {
    "RVXStartConfig", "RVXStartExport", "RVXSetListSeparator", "RVXSetContextRelative", "RVXSetContext",
    "RVXSetExport", "RVXGetOptionAttributes", "RVXGetNamedOptionAttribute", "RVXGetNamedFeatureAttribute",
    "RVXGetListSeparator", "RVXGetFeatureAttributes", "RVXGetContext", "RVXGet", "RVXGetPRV", "RVXEnumOptions",
    "RVXEnumOptionAttributes", "RVXEnumListToken", "RVXEnumFeatures", "RVXEnumFeatureAttributes",
    "RVXCharToWide", "RVXWideToChar", "RVXEndConfig", "RVXEndExport"};

// One missing entry clears available_, but the entries that were found stay callable. bound_ is
// set even when the file did not load, so it says only that binding was tried.
GConfigExchangeLibrary::GConfigExchangeLibrary(const std::u16string& path) : path_(path) {
  module_ = LoadLibraryW(path_.c_str());
  available_ = module_ != nullptr;
  if (module_ != nullptr) {
    for (int i = 0; i < kEntryCount; ++i) {
      entries_[i] = GetProcAddress(module_, kEntryNames[i]);
      if (entries_[i] == nullptr) available_ = false;
    }
  }
  bound_ = true;
}

// One lock shared by all bindings, because the library keeps a single tree for the process. It is
// created at the first call.
winplat::RankedMutex& GConfigExchangeLibrary::ConfigExchangeLock() {
  static winplat::RankedMutex lock{winplat::LockId::kConfigExchange};
  return lock;
}

// The registry is held before the exchange's lock, as every session inside a transaction of its caller
// holds them: the driver's code that runs while an export is open reads the forms and the printer's data,
// so a session outside a transaction takes one to read in, for as long as it holds the lock.
void GConfigExchangeLibrary::OpenSession() {
  // A session already open is kept; going on would overwrite registryHeld_ and lose track of the
  // transaction to commit.
  if (session_.owns_lock()) return;
  // When no transaction was begun here, registryHeld_ stays false and CloseSession leaves the
  // commit alone.
  registryHeld_ = RegBeginTransaction(REG_TRANSACTION_READ) == ERROR_SUCCESS;
  session_ = std::unique_lock<winplat::RankedMutex>(ConfigExchangeLock());
}

// Releases in the reverse order of OpenSession. Calling it with nothing open is harmless and
// answers ERROR_SUCCESS, which StartConfig and the destructor rely on.
LONG GConfigExchangeLibrary::CloseSession() {
  if (session_.owns_lock()) session_.unlock();
  if (!registryHeld_) return ERROR_SUCCESS;
  registryHeld_ = false;
  return RegCommitTransaction();
}

GConfigExchangeLibrary::~GConfigExchangeLibrary() {
  // An export still open holds the process-wide lock, which has to be released before the binding
  // goes away.
  CloseSession();
  if (module_ != nullptr) FreeLibrary(module_);
}

// Each child's value and lock are recorded when its parent's list is read; its own list is added
// when it is taken from `pending`. The last path pushed is taken first, so "physical" is walked
// before "printing".
void GConfigExchangeLibrary::CopyTree() {
  copy_.clear();
  context_.clear();
  auto enumFeatures = EntryOf<int (*)(const char16_t*, char*)>(kEnumFeatures);
  auto enumToken = EntryOf<int (*)(char16_t*, char*)>(kEnumListToken);
  auto setContext = EntryOf<int (*)(const char16_t*)>(kSetContext);
  auto get = EntryOf<int (*)(const char16_t*, char16_t*)>(kGet);
  auto attribute = EntryOf<int (*)(const char16_t*, const char16_t*, char16_t*)>(kGetNamedFeatureAttribute);
  if (enumFeatures == nullptr || enumToken == nullptr) return;
  // Walked without recursion: a tree's paths may be as deep as its file is long.
  std::vector<std::u16string> pending = {u"printing", u"physical"};
  while (!pending.empty()) {
    const std::u16string path = std::move(pending.back());
    pending.pop_back();
    GConfigListBuffer list;
    const int listed = enumFeatures(path.c_str(), list.Data());
    // For a child this finds the record its parent's pass stored and adds the list to it; only the
    // two roots are created here, with no value of their own.
    CopiedFeature& node = copy_[path];
    node.listed = listed;
    if (listed == 0) continue;
    // Saved before the token loop, which hands the library this same writable buffer.
    node.list.assign(list.Data(), strnlen(list.Data(), cfgxchg::kListBytes - 1));
    GConfigValueBuffer token;
    while (enumToken(token.Data(), list.Data()) != 0) {
      // The token "MediaType" below "printing" gives the key "printing/MediaType".
      const std::u16string child = path + u"/" + token.Text();
      token.Reset();
      // A name listed twice keeps its first record and is not queued again.
      if (copy_.count(child) != 0) continue;
      CopiedFeature feature;
      GConfigValueBuffer value;
      feature.context = setContext != nullptr ? setContext(child.c_str()) : 0;
      feature.got = get != nullptr ? get(child.c_str(), value.Data()) : 0;
      if (feature.got != 0) feature.value = value.Text();
      GConfigValueBuffer lock;
      feature.locked = attribute != nullptr ? attribute(child.c_str(), u"lock", lock.Data()) : 0;
      if (feature.locked != 0) feature.lock = lock.Text();
      copy_[child] = std::move(feature);
      pending.push_back(child);
    }
  }
}

namespace {

// The library's report of the open tree's lines, through its entry `f` (none where it has none).
std::optional<std::string> ReportOfLines(int (*f)(char*, int)) {
  // The first call asks for the size, terminator included, and the second fills the text. An
  // answer of 1 therefore gives an empty report, not none; a second answer that differs from the
  // first discards the report.
  const int needed = f != nullptr ? f(nullptr, 0) : 0;
  if (needed <= 0) return std::nullopt;
  std::string text(static_cast<size_t>(needed), '\0');
  if (f(text.data(), needed) != needed) return std::nullopt;
  text.resize(static_cast<size_t>(needed) - 1);
  return text;
}

}  // namespace

// Ends whatever this binding had open, then does all the library work in one session. On failure
// importing_ stays false, so later reads answer 0.
int GConfigExchangeLibrary::StartConfig(const char16_t* printerName, int mode) {
  auto f = EntryOf<int (*)(const char16_t*, int, const char16_t*, int)>(kStartConfig);
  auto end = EntryOf<int (*)()>(kEndConfig);
  read_.clear();
  notTaken_.clear();
  importing_ = false;
  copy_.clear();
  lines_.reset();
  CloseSession();
  // Looked up by name before the lock: a look-up takes the loader's lock.
  auto enumLines =
      module_ != nullptr ? reinterpret_cast<int (*)(char*, int)>(GetProcAddress(module_, "RVXEnumLines")) : nullptr;
  OpenSession();
  const int answer = f != nullptr ? f(printerName, mode, cfgxchg::kDriverTag, 0) : 0;
  if (answer == 0) {
    CloseSession();
    return 0;
  }
  CopyTree();
  lines_ = ReportOfLines(enumLines);
  // The library's import is closed while the lock is still held, so that no other session starts
  // in between. Its answer is kept for EndConfig.
  endConfigAnswer_ = end != nullptr ? end() : 0;
  CloseSession();
  importing_ = true;
  return answer;
}

// Success leaves the lock and any registry transaction held, so EndExport must follow; a refused
// start releases both at once.
int GConfigExchangeLibrary::StartExport(const char16_t* printerName) {
  if (module_ == nullptr) return 0;
  // Looked up before the lock: the loader's lock is never taken under it.
  auto f = reinterpret_cast<int (*)(const char16_t*, const char16_t*, int)>(GetProcAddress(module_, "RVXStartExport"));
  importing_ = false;
  copy_.clear();
  OpenSession();
  const int answer = f != nullptr ? f(printerName, cfgxchg::kDriverTag, 1) : 0;
  if (answer == 0) CloseSession();
  return answer;
}

const GConfigExchangeLibrary::CopiedFeature* GConfigExchangeLibrary::Copied(const std::u16string& path) const {
  const auto found = copy_.find(path);
  return found != copy_.end() ? &found->second : nullptr;
}

// The report outlives EndConfig and is replaced only by the next StartConfig.
std::optional<std::string> GConfigExchangeLibrary::EnumLines() { return lines_; }

int GConfigExchangeLibrary::SetContext(const char16_t* path) {
  int answer = 0;
  if (importing_) {
    const CopiedFeature* feature = path != nullptr ? Copied(path) : nullptr;
    answer = feature != nullptr ? feature->context : 0;
    // A path that is not in the copy leaves the previous context in place; Get with a null path
    // reads from this one.
    if (answer != 0) context_ = path;
  } else if (session_.owns_lock()) {
    auto f = EntryOf<int (*)(const char16_t*)>(kSetContext);
    answer = f != nullptr ? f(path) : 0;
  }
  // A context is made to read its value (the translators' reads get it at once).
  if (answer != 0 && path != nullptr) read_.insert(path);
  return answer;
}

int GConfigExchangeLibrary::SetExport(const char16_t* path, const char16_t* token) {
  // Tested before the session, so that translators can record values with no export open and no
  // lock held.
  if (recording_) {
    if (path == nullptr || token == nullptr) return 0;
    record_.emplace_back(path, token);
    return 1;
  }
  if (!session_.owns_lock()) return 0;  // no export of this binding open
  auto f = EntryOf<int (*)(const char16_t*, const char16_t*)>(kSetExport);
  return f != nullptr ? f(path, token) : 0;
}

namespace {
// A value from the import's copy into the caller's buffer, which holds at least cfgxchg::kBufferFloor.
void CopyOut(char16_t* buffer, const std::u16string& text) {
  // At most 254 characters are copied: a value of 300 is cut to 254, with the zero at index 254.
  const size_t n = std::min(text.size(), cfgxchg::kValueChars - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
}
}  // namespace

// Reading the lock does not enter the path in read_, since it takes nothing of the feature's
// value.
int GConfigExchangeLibrary::GetNamedFeatureAttribute(const char16_t* path, const char16_t* name, char16_t* value) {
  if (importing_) {
    // The copy holds the one attribute the driver reads.
    const CopiedFeature* feature = path != nullptr ? Copied(path) : nullptr;
    if (feature == nullptr || name == nullptr || value == nullptr || std::u16string_view(name) != u"lock" ||
        feature->locked == 0)
      return 0;
    CopyOut(value, feature->lock);
    return feature->locked;
  }
  if (!session_.owns_lock()) return 0;
  auto f = EntryOf<int (*)(const char16_t*, const char16_t*, char16_t*)>(kGetNamedFeatureAttribute);
  return f != nullptr ? f(path, name, value) : 0;
}

int GConfigExchangeLibrary::Get(const char16_t* path, char16_t* value) {
  int answer = 0;
  if (importing_) {
    const CopiedFeature* feature = Copied(path != nullptr ? std::u16string(path) : context_);
    if (feature != nullptr && feature->got != 0 && value != nullptr) {
      CopyOut(value, feature->value);
      answer = feature->got;
    }
  } else if (session_.owns_lock()) {
    auto f = EntryOf<int (*)(const char16_t*, char16_t*)>(kGet);
    answer = f != nullptr ? f(path, value) : 0;
  }
  // Only an answer of exactly 1 counts as read. A read through the context needs no entry here, as
  // SetContext made it.
  if (answer == 1 && path != nullptr) read_.insert(path);
  return answer;
}

void GConfigExchangeLibrary::NoteNotTaken(const char16_t* path) {
  if (path == nullptr || std::find(notTaken_.begin(), notTaken_.end(), path) != notTaken_.end()) return;
  notTaken_.emplace_back(path);
}

// Works on the caller's list rather than the tree, so it needs no open import or export. Under an
// export the lock is already held and is not taken again.
int GConfigExchangeLibrary::EnumListToken(char16_t* token, char* list) {
  auto f = EntryOf<int (*)(char16_t*, char*)>(kEnumListToken);
  return f != nullptr ? Locked([&] { return f(token, list); }) : 0;
}

int GConfigExchangeLibrary::EnumFeatures(const char16_t* path, char* list) {
  if (importing_) {
    const CopiedFeature* feature = path != nullptr ? Copied(path) : nullptr;
    if (feature == nullptr || feature->listed == 0 || list == nullptr) return 0;
    // The stored list has at most 2047 bytes, so with its zero it fits a buffer of
    // cfgxchg::kListBytes, which the caller must supply.
    std::copy(feature->list.begin(), feature->list.end(), list);
    list[feature->list.size()] = 0;
    return feature->listed;
  }
  if (!session_.owns_lock()) return 0;
  auto f = EntryOf<int (*)(const char16_t*, char*)>(kEnumFeatures);
  return f != nullptr ? f(path, list) : 0;
}

char16_t* GConfigExchangeLibrary::CharToWide(char16_t* wide, const char* text) {
  auto f = EntryOf<char16_t* (*)(char16_t*, const char*)>(kCharToWide);
  return f != nullptr ? Locked([&] { return f(wide, text); }) : nullptr;
}

int GConfigExchangeLibrary::WideToChar(char* narrow, const char16_t* text) {
  auto f = EntryOf<int (*)(char*, const char16_t*)>(kWideToChar);
  return f != nullptr ? Locked([&] { return f(narrow, text); }) : 0;
}

// The library was already closed in StartConfig, so this only drops the copy. A second call
// answers 0; the read paths and notes remain available.
int GConfigExchangeLibrary::EndConfig() {
  if (!importing_) return 0;
  importing_ = false;
  copy_.clear();
  context_.clear();
  return endConfigAnswer_;
}

int GConfigExchangeLibrary::EndExport() {
  if (!session_.owns_lock()) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return 0;
  }
  auto f = EntryOf<int (*)()>(kEndExport);
  const int answer = f != nullptr ? f() : 0;
  // The session is closed whatever the library answered. A failed commit turns even a successful
  // export into 0, with the commit's error as the last error.
  if (const LONG committed = CloseSession(); committed != ERROR_SUCCESS) {
    SetLastError(committed);
    return 0;
  }
  return answer;
}

void GConfigExchangeLibrary::BeginRecording() {
  recording_ = true;
  record_.clear();
}

// Drops whatever was not yet taken, so TakeRecord has to come first.
void GConfigExchangeLibrary::EndRecording() {
  recording_ = false;
  record_.clear();
}

// Makes a new request each time, so a pointer from an earlier GetCallbackRequest is no longer
// valid. The exchange is not owned.
void GConfigExchangeLibrary::AttachCallback(void* callback, GConfigExchange* exchange) {
  callback_ = callback;
  request_ = std::make_unique<GConfigCallbackRequest>();
  request_->exchange = exchange;
}
