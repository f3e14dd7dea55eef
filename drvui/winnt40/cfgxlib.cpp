#include "cfgxlib.h"

#include <algorithm>

GConfigValueBuffer::GConfigValueBuffer(size_t length)
    : length_(std::max<size_t>(length, 1)), text_(std::max(length_, cfgxchg::kBufferFloor), u'\0') {
  Reset();
}

void GConfigValueBuffer::Reset() {
  std::fill(text_.begin(), text_.end(), u'\0');
  std::fill(text_.begin(), text_.begin() + static_cast<ptrdiff_t>(length_ - 1), static_cast<char16_t>(0x2020));
}

std::u16string GConfigValueBuffer::Text() const {
  const size_t end = text_.find(u'\0');
  return text_.substr(0, end);
}

bool GConfigValueBuffer::Equals(const char16_t* token) const {
  return token != nullptr && Text() == std::u16string(token);
}

GConfigTextBuffer::GConfigTextBuffer(size_t length)
    : bytes_(std::max(std::max<size_t>(length, 1), cfgxchg::kBufferFloor), '\0') {
  std::fill(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(std::max<size_t>(length, 1) - 1), ' ');
}

std::string GConfigTextBuffer::Text() const { return bytes_.substr(0, bytes_.find('\0')); }

GConfigListBuffer::GConfigListBuffer() : bytes_(cfgxchg::kListBytes, ' ') { bytes_.back() = '\0'; }

const char* const GConfigExchangeLibrary::kEntryNames[23] = {
    "RVXStartConfig", "RVXStartExport", "RVXSetListSeparator", "RVXSetContextRelative", "RVXSetContext",
    "RVXSetExport", "RVXGetOptionAttributes", "RVXGetNamedOptionAttribute", "RVXGetNamedFeatureAttribute",
    "RVXGetListSeparator", "RVXGetFeatureAttributes", "RVXGetContext", "RVXGet", "RVXGetPRV", "RVXEnumOptions",
    "RVXEnumOptionAttributes", "RVXEnumListToken", "RVXEnumFeatures", "RVXEnumFeatureAttributes",
    "RVXCharToWide", "RVXWideToChar", "RVXEndConfig", "RVXEndExport"};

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

GConfigExchangeLibrary::~GConfigExchangeLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

int GConfigExchangeLibrary::StartConfig(const char16_t* printerName, int mode) {
  auto f = EntryOf<int (*)(const char16_t*, int, const char16_t*, int)>(kStartConfig);
  read_.clear();
  notTaken_.clear();
  return f != nullptr ? f(printerName, mode, cfgxchg::kDriverTag, 0) : 0;
}

int GConfigExchangeLibrary::StartExport(const char16_t* printerName) {
  if (module_ == nullptr) return 0;
  auto f = reinterpret_cast<int (*)(const char16_t*, const char16_t*, int)>(GetProcAddress(module_, "RVXStartExport"));
  return f != nullptr ? f(printerName, cfgxchg::kDriverTag, 1) : 0;
}

std::optional<std::string> GConfigExchangeLibrary::EnumLines() {
  if (module_ == nullptr) return std::nullopt;
  auto f = reinterpret_cast<int (*)(char*, int)>(GetProcAddress(module_, "RVXEnumLines"));
  const int needed = f != nullptr ? f(nullptr, 0) : 0;
  if (needed <= 0) return std::nullopt;
  std::string text(static_cast<size_t>(needed), '\0');
  if (f(text.data(), needed) != needed) return std::nullopt;
  text.resize(static_cast<size_t>(needed) - 1);
  return text;
}

int GConfigExchangeLibrary::SetContext(const char16_t* path) {
  auto f = EntryOf<int (*)(const char16_t*)>(kSetContext);
  const int answer = f != nullptr ? f(path) : 0;
  // A context is made to read its value (the translators' reads get it at once).
  if (answer != 0 && path != nullptr) read_.insert(path);
  return answer;
}

int GConfigExchangeLibrary::SetExport(const char16_t* path, const char16_t* token) {
  auto f = EntryOf<int (*)(const char16_t*, const char16_t*)>(kSetExport);
  return f != nullptr ? f(path, token) : 0;
}

int GConfigExchangeLibrary::GetNamedFeatureAttribute(const char16_t* path, const char16_t* name, char16_t* value) {
  auto f = EntryOf<int (*)(const char16_t*, const char16_t*, char16_t*)>(kGetNamedFeatureAttribute);
  return f != nullptr ? f(path, name, value) : 0;
}

int GConfigExchangeLibrary::Get(const char16_t* path, char16_t* value) {
  auto f = EntryOf<int (*)(const char16_t*, char16_t*)>(kGet);
  const int answer = f != nullptr ? f(path, value) : 0;
  if (answer == 1 && path != nullptr) read_.insert(path);
  return answer;
}

void GConfigExchangeLibrary::NoteNotTaken(const char16_t* path) {
  if (path == nullptr || std::find(notTaken_.begin(), notTaken_.end(), path) != notTaken_.end()) return;
  notTaken_.emplace_back(path);
}

int GConfigExchangeLibrary::EnumListToken(char16_t* token, char* list) {
  auto f = EntryOf<int (*)(char16_t*, char*)>(kEnumListToken);
  return f != nullptr ? f(token, list) : 0;
}

int GConfigExchangeLibrary::EnumFeatures(const char16_t* path, char* list) {
  auto f = EntryOf<int (*)(const char16_t*, char*)>(kEnumFeatures);
  return f != nullptr ? f(path, list) : 0;
}

char16_t* GConfigExchangeLibrary::CharToWide(char16_t* wide, const char* text) {
  auto f = EntryOf<char16_t* (*)(char16_t*, const char*)>(kCharToWide);
  return f != nullptr ? f(wide, text) : nullptr;
}

int GConfigExchangeLibrary::WideToChar(char* narrow, const char16_t* text) {
  auto f = EntryOf<int (*)(char*, const char16_t*)>(kWideToChar);
  return f != nullptr ? f(narrow, text) : 0;
}

int GConfigExchangeLibrary::EndConfig() {
  auto f = EntryOf<int (*)()>(kEndConfig);
  return f != nullptr ? f() : 0;
}

int GConfigExchangeLibrary::EndExport() {
  auto f = EntryOf<int (*)()>(kEndExport);
  return f != nullptr ? f() : 0;
}

void GConfigExchangeLibrary::AttachCallback(void* callback, GConfigExchange* exchange) {
  callback_ = callback;
  request_ = std::make_unique<GConfigCallbackRequest>();
  request_->exchange = exchange;
}
