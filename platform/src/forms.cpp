// Spooler forms: the built-in table of a print server and the user and printer forms kept in the
// registry (one REG_BINARY value per form: width, height, left, top, right, bottom, flags; 7 LONGs).
#include "winplat/forms.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "printers.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"
#include "winplat/lockrank.h"

namespace {

constexpr const char16_t* kFormsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
constexpr size_t kMaxFormName = 63;
constexpr size_t kRecordSize = 28;
// The longest side of a form, in thousandths of a millimetre: ten metres, far beyond any sheet.
constexpr LONG kLargestSide = 10000000;

struct BuiltIn {
  const char16_t* name;
  LONG width;   // thousandths of a millimetre
  LONG height;
};

// The built-in forms in the order of their DEVMODE paper codes (position 1 = code 1).
constexpr BuiltIn kBuiltIn[] = {
    {u"Letter", 215900, 279400},
    {u"Letter Small", 215900, 279400},
    {u"Tabloid", 279400, 431800},
    {u"Ledger", 431800, 279400},
    {u"Legal", 215900, 355600},
    {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},
    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},
    {u"A4 Small", 210000, 297000},
    {u"A5", 148000, 210000},
    {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},
    {u"Folio", 215900, 330200},
    {u"Quarto", 215000, 275000},
    {u"10x14", 254000, 355600},
    {u"11x17", 279400, 431800},
    {u"Note", 215900, 279400},
    {u"Envelope #9", 98425, 225425},
    {u"Envelope #10", 104775, 241300},
    {u"Envelope #11", 114300, 263525},
    {u"Envelope #12", 120650, 279400},
    {u"Envelope #14", 127000, 292100},
    {u"C size sheet", 431800, 558800},
    {u"D size sheet", 558800, 863600},
    {u"E size sheet", 863600, 1117600},
    {u"Envelope DL", 110000, 220000},
    {u"Envelope C5", 162000, 229000},
    {u"Envelope C3", 324000, 458000},
    {u"Envelope C4", 229000, 324000},
    {u"Envelope C6", 114000, 162000},
    {u"Envelope C65", 114000, 229000},
    {u"Envelope B4", 250000, 353000},
    {u"Envelope B5", 176000, 250000},
    {u"Envelope B6", 176000, 125000},
    {u"Envelope", 110000, 230000},
    {u"Envelope Monarch", 98425, 190500},
    {u"6 3/4 Envelope", 92075, 165100},
    {u"US Std Fanfold", 377825, 279400},
    {u"German Std Fanfold", 215900, 304800},
    {u"German Legal Fanfold", 215900, 330200},
    {u"B4 (ISO)", 250000, 353000},
    {u"Japanese Postcard", 100000, 148000},
    {u"9x11", 228600, 279400},
    {u"10x11", 254000, 279400},
    {u"15x11", 381000, 279400},
    {u"Envelope Invite", 220000, 220000},
    {u"Reserved48", 1, 1},
    {u"Reserved49", 1, 1},
    {u"Letter Extra", 241300, 304800},
    {u"Legal Extra", 241300, 381000},
    {u"Tabloid Extra", 304800, 457200},
    {u"A4 Extra", 235458, 322326},
    {u"Letter Transverse", 215900, 279400},
    {u"A4 Transverse", 210000, 297000},
    {u"Letter Extra Transverse", 241300, 304800},
    {u"Super A", 227000, 356000},
    {u"Super B", 305000, 487000},
    {u"Letter Plus", 215900, 322326},
    {u"A4 Plus", 210000, 330000},
    {u"A5 Transverse", 148000, 210000},
    {u"B5 (JIS) Transverse", 182000, 257000},
    {u"A3 Extra", 322000, 445000},
    {u"A5 Extra", 174000, 235000},
    {u"B5 (ISO) Extra", 201000, 276000},
    {u"A2", 420000, 594000},
    {u"A3 Transverse", 297000, 420000},
    {u"A3 Extra Transverse", 322000, 445000},
    {u"Japanese Double Postcard", 200000, 148000},
    {u"A6", 105000, 148000},
    {u"Japanese Envelope Kaku #2", 240000, 332000},
    {u"Japanese Envelope Kaku #3", 216000, 277000},
    {u"Japanese Envelope Chou #3", 120000, 235000},
    {u"Japanese Envelope Chou #4", 90000, 205000},
    {u"Letter Rotated", 279400, 215900},
    {u"A3 Rotated", 420000, 297000},
    {u"A4 Rotated", 297000, 210000},
    {u"A5 Rotated", 210000, 148000},
    {u"B4 (JIS) Rotated", 364000, 257000},
    {u"B5 (JIS) Rotated", 257000, 182000},
    {u"Japanese Postcard Rotated", 148000, 100000},
    {u"Double Japan Postcard Rotated", 148000, 200000},
    {u"A6 Rotated", 148000, 105000},
    {u"Japan Envelope Kaku #2 Rotated", 332000, 240000},
    {u"Japan Envelope Kaku #3 Rotated", 277000, 216000},
    {u"Japan Envelope Chou #3 Rotated", 235000, 120000},
    {u"Japan Envelope Chou #4 Rotated", 205000, 90000},
    {u"B6 (JIS)", 128000, 182000},
    {u"B6 (JIS) Rotated", 182000, 128000},
    {u"12x11", 304800, 279400},
    {u"Japan Envelope You #4", 105000, 235000},
    {u"Japan Envelope You #4 Rotated", 235000, 105000},
    {u"PRC 16K", 146000, 215000},
    {u"PRC 32K", 97000, 151000},
    {u"PRC 32K(Big)", 97000, 151000},
    {u"PRC Envelope #1", 102000, 165000},
    {u"PRC Envelope #2", 102000, 176000},
    {u"PRC Envelope #3", 125000, 176000},
    {u"PRC Envelope #4", 110000, 208000},
    {u"PRC Envelope #5", 110000, 220000},
    {u"PRC Envelope #6", 120000, 230000},
    {u"PRC Envelope #7", 160000, 230000},
    {u"PRC Envelope #8", 120000, 309000},
    {u"PRC Envelope #9", 229000, 324000},
    {u"PRC Envelope #10", 324000, 458000},
    {u"PRC 16K Rotated", 215000, 146000},
    {u"PRC 32K Rotated", 151000, 97000},
    {u"PRC 32K(Big) Rotated", 151000, 97000},
    {u"PRC Envelope #1 Rotated", 165000, 102000},
    {u"PRC Envelope #2 Rotated", 176000, 102000},
    {u"PRC Envelope #3 Rotated", 176000, 125000},
    {u"PRC Envelope #4 Rotated", 208000, 110000},
    {u"PRC Envelope #5 Rotated", 220000, 110000},
    {u"PRC Envelope #6 Rotated", 230000, 120000},
    {u"PRC Envelope #7 Rotated", 230000, 160000},
    {u"PRC Envelope #8 Rotated", 309000, 120000},
    {u"PRC Envelope #9 Rotated", 324000, 229000},
    {u"PRC Envelope #10 Rotated", 458000, 324000},
};
static_assert(std::size(kBuiltIn) == 118, "built-in forms cover the paper codes 1 to 118");

struct Form {
  std::u16string name;
  DWORD flags;
  SIZEL size;
  RECTL area;
};

// Serialises the changes to the stored forms. It is taken inside a registry transaction, never before
// one: the process's lock order is the registry (its mutex, then the processes' lock), then this.
winplat::RankedMutex gFormsMutex{winplat::LockId::kForms};

// A change of the stored forms: a registry transaction (nested in the caller's, if any), then the forms'
// lock, so that the look-up and the write are one change for every thread and process, and a caller's
// transaction that holds the registry already takes the locks in the same order. Not committed, it is
// rolled back, so a refused or failed change leaves the forms as they were.
class FormsChange {
 public:
  FormsChange() : begun_(RegBeginTransaction()) {
    if (begun_ == ERROR_SUCCESS) lock_ = std::unique_lock(gFormsMutex);
  }
  ~FormsChange() {
    if (begun_ != ERROR_SUCCESS || ended_) return;
    lock_.unlock();
    RegRollbackTransaction();
  }
  FormsChange(const FormsChange&) = delete;
  FormsChange& operator=(const FormsChange&) = delete;
  // ERROR_SUCCESS, or why the transaction could not begin (the registry refused the processes' lock).
  LONG Begun() const { return begun_; }
  // The transaction's result: the error of a write that failed (nothing of the change is kept), or
  // ERROR_SUCCESS.
  LONG Commit() {
    ended_ = true;
    lock_.unlock();
    return RegCommitTransaction();
  }

 private:
  LONG begun_;
  bool ended_ = false;
  std::unique_lock<winplat::RankedMutex> lock_;
};

std::u16string Lower(std::u16string text) {
  for (auto& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return text;
}

void PutLong(BYTE* out, LONG value) {
  const auto v = static_cast<uint32_t>(value);
  out[0] = BYTE(v), out[1] = BYTE(v >> 8), out[2] = BYTE(v >> 16), out[3] = BYTE(v >> 24);
}
LONG GetLong(const BYTE* in) { return static_cast<LONG>(in[0] | in[1] << 8 | in[2] << 16 | uint32_t(in[3]) << 24); }

// Validates a caller's form record; the error to report, or 0.
DWORD CheckForm(const FORM_INFO_1W& form, bool needName) {
  if (needName) {
    if (!form.pName || !*form.pName) return ERROR_INVALID_PARAMETER;
    size_t length = 0;
    while (form.pName[length] && length <= kMaxFormName) ++length;
    if (length > kMaxFormName) return ERROR_INVALID_PARAMETER;
  }
  if (form.Flags != FORM_USER && form.Flags != FORM_PRINTER) return ERROR_INVALID_PARAMETER;
  const RECTL& a = form.ImageableArea;
  if (form.Size.cx <= 0 || form.Size.cy <= 0 || form.Size.cx > kLargestSide || form.Size.cy > kLargestSide ||
      a.left < 0 || a.top < 0 || a.left >= a.right ||
      a.top >= a.bottom || a.right > form.Size.cx || a.bottom > form.Size.cy)
    return ERROR_INVALID_FORM_SIZE;
  return 0;
}

// The built-in forms, made once: they are the same for every call.
const std::vector<Form>& BuiltInForms() {
  static const std::vector<Form> forms = [] {
    std::vector<Form> made;
    made.reserve(std::size(kBuiltIn));
    for (const auto& b : kBuiltIn) made.push_back({b.name, FORM_BUILTIN, {b.width, b.height}, {0, 0, b.width, b.height}});
    return made;
  }();
  return forms;
}

// The stored forms in the order they were added, read from the registry at each call. Stored values
// that are not well-formed records are left out.
std::vector<Form> StoredForms() {
  std::vector<Form> forms;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFormsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return forms;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256, type = 0, size = kRecordSize;
    BYTE record[kRecordSize];
    const LONG r = RegEnumValueW(key, i, name, &length, nullptr, &type, record, &size);
    if (r == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) break;
    if (r != ERROR_SUCCESS || type != REG_BINARY || size != kRecordSize || length == 0) continue;
    Form f{std::u16string(name, length), static_cast<DWORD>(GetLong(record + 24)),
           {GetLong(record), GetLong(record + 4)},
           {GetLong(record + 8), GetLong(record + 12), GetLong(record + 16), GetLong(record + 20)}};
    // A record whose size no add would take (damaged bytes) is left out as a cut one is: it costs only
    // itself, and a DEVMODE that names it prints on its own size.
    const FORM_INFO_1W info{f.flags, nullptr, f.size, f.area};
    if (CheckForm(info, false) != 0) continue;
    forms.push_back(std::move(f));
  }
  RegCloseKey(key);
  return forms;
}

// The form of that name (case aside): a built-in one, else one of the stored ones.
const Form* FindForm(const std::vector<Form>& stored, const std::u16string& name) {
  const std::u16string wanted = Lower(name);
  for (const auto* forms : {&BuiltInForms(), &stored})
    for (const auto& f : *forms)
      if (Lower(f.name) == wanted) return &f;
  return nullptr;
}

bool CheckHandle(HANDLE printer) {
  if (winplat::detail::IsSpoolerHandle(printer)) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

// Packs records followed by their names; false (with the size needed) when the buffer is too small.
bool Pack(const std::vector<const Form*>& forms, LPBYTE buffer, DWORD bufferSize, LPDWORD needed) {
  size_t size = forms.size() * sizeof(FORM_INFO_1W);
  for (const Form* f : forms) size += (f->name.size() + 1) * 2;
  if (needed) *needed = static_cast<DWORD>(size);
  if (!buffer || bufferSize < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  size_t names = forms.size() * sizeof(FORM_INFO_1W);
  for (size_t i = 0; i < forms.size(); ++i) {
    const Form& f = *forms[i];
    auto* name = reinterpret_cast<LPWSTR>(buffer + names);
    std::memcpy(name, f.name.c_str(), (f.name.size() + 1) * 2);
    names += (f.name.size() + 1) * 2;
    const FORM_INFO_1W info{f.flags, name, f.size, f.area};
    std::memcpy(buffer + i * sizeof(FORM_INFO_1W), &info, sizeof info);
  }
  return true;
}

// Writes the form's record; the registry's error (a full or read-only disk names itself), or ERROR_SUCCESS.
LONG Store(const std::u16string& name, const FORM_INFO_1W& form) {
  BYTE record[kRecordSize];
  const LONG fields[] = {form.Size.cx, form.Size.cy, form.ImageableArea.left, form.ImageableArea.top,
                         form.ImageableArea.right, form.ImageableArea.bottom, static_cast<LONG>(form.Flags)};
  for (size_t i = 0; i < 7; ++i) PutLong(record + 4 * i, fields[i]);
  HKEY key = nullptr;
  if (const LONG opened = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFormsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                          nullptr);
      opened != ERROR_SUCCESS)
    return opened;
  const LONG written = RegSetValueExW(key, name.c_str(), 0, REG_BINARY, record, kRecordSize);
  RegCloseKey(key);
  return written;
}

// Whether the change could begin; else FALSE's last error says why.
bool Begun(const FormsChange& change) {
  if (change.Begun() == ERROR_SUCCESS) return true;
  SetLastError(static_cast<DWORD>(change.Begun()));
  return false;
}

// The change's answer once its write was made (`written`, the registry's result): TRUE when the write and
// the commit went through, else FALSE with the first error as the last error and nothing kept.
BOOL Written(FormsChange& change, LONG written) {
  const LONG result = written == ERROR_SUCCESS ? change.Commit() : written;
  if (result == ERROR_SUCCESS) return TRUE;
  SetLastError(static_cast<DWORD>(result));
  return FALSE;
}

}  // namespace

BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE forms, DWORD bufferSize, LPDWORD needed, LPDWORD returned) {
  if (!CheckHandle(printer)) return FALSE;
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!needed || !returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *returned = 0;
  const std::vector<Form> stored = StoredForms();
  std::vector<const Form*> list;
  list.reserve(BuiltInForms().size() + stored.size());
  for (const auto& f : BuiltInForms()) list.push_back(&f);
  for (const auto& f : stored) list.push_back(&f);
  if (!Pack(list, forms, bufferSize, needed)) return FALSE;
  *returned = static_cast<DWORD>(list.size());
  return TRUE;
}

BOOL GetFormW(HANDLE printer, LPWSTR formName, DWORD level, LPBYTE form, DWORD bufferSize, LPDWORD needed) {
  if (!CheckHandle(printer)) return FALSE;
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!formName || !needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::vector<Form> stored = StoredForms();
  const Form* found = FindForm(stored, formName);
  if (!found) {
    SetLastError(ERROR_INVALID_FORM_NAME);
    return FALSE;
  }
  return Pack({found}, form, bufferSize, needed) ? TRUE : FALSE;
}

BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form) {
  if (!CheckHandle(printer)) return FALSE;
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!form) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FORM_INFO_1W info;
  std::memcpy(&info, form, sizeof info);
  if (DWORD error = CheckForm(info, true)) {
    SetLastError(error);
    return FALSE;
  }
  FormsChange change;
  if (!Begun(change)) return FALSE;
  if (FindForm(StoredForms(), info.pName)) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  return Written(change, Store(info.pName, info));
}

BOOL SetFormW(HANDLE printer, LPWSTR formName, DWORD level, LPBYTE form) {
  if (!CheckHandle(printer)) return FALSE;
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!formName || !form) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FORM_INFO_1W info;
  std::memcpy(&info, form, sizeof info);
  FormsChange change;
  if (!Begun(change)) return FALSE;
  const std::vector<Form> stored = StoredForms();
  const Form* existing = FindForm(stored, formName);
  if (!existing) {
    SetLastError(ERROR_INVALID_FORM_NAME);
    return FALSE;
  }
  if (existing->flags == FORM_BUILTIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DWORD error = CheckForm(info, false)) {
    SetLastError(error);
    return FALSE;
  }
  return Written(change, Store(existing->name, info));
}

BOOL DeleteFormW(HANDLE printer, LPWSTR formName) {
  if (!CheckHandle(printer)) return FALSE;
  if (!formName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FormsChange change;
  if (!Begun(change)) return FALSE;
  const std::vector<Form> stored = StoredForms();
  const Form* existing = FindForm(stored, formName);
  if (!existing) {
    SetLastError(ERROR_INVALID_FORM_NAME);
    return FALSE;
  }
  if (existing->flags == FORM_BUILTIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HKEY key = nullptr;
  LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFormsKey, 0, KEY_ALL_ACCESS, &key);
  if (r == ERROR_SUCCESS) {
    r = RegDeleteValueW(key, existing->name.c_str());
    RegCloseKey(key);
  }
  return Written(change, r);
}

namespace winplat::control {

bool AddForm(const std::u16string& name, LONG width, LONG height, DWORD flags) {
  FORM_INFO_1W info{flags, const_cast<LPWSTR>(name.c_str()), {width, height}, {0, 0, width, height}};
  if (name.empty() || name.size() > kMaxFormName || CheckForm(info, true) != 0) return false;
  FormsChange change;
  if (change.Begun() != ERROR_SUCCESS) return false;
  const std::vector<Form> stored = StoredForms();
  const Form* existing = FindForm(stored, name);
  if (existing && existing->flags == FORM_BUILTIN) return false;
  return Store(existing ? existing->name : name, info) == ERROR_SUCCESS && change.Commit() == ERROR_SUCCESS;
}

}  // namespace winplat::control
