#pragma once
// Job accounting through the outside library jobtally32: GJobAccounting binds the library (from the
// driver folder only) and reports one job to it; GJobAccountingHook keeps at most one job's accounting
// for a printer environment, from the start of the document to its end or abort.
#include <cstdint>
#include <memory>
#include <string>

#include "winplat/types.h"
#include "winplat/wingdi.h"

class GObject;

namespace jobacct {
inline constexpr char16_t kLibrary[] = u"jobtally32.dll";
// The job record given to the begin entries (28 bytes) and the page record given at each page end.
struct JobRecord {
  uint32_t reserved;     // not filled by the driver
  uint32_t kind;         // 4
  uint16_t version;      // the high word of the library version
  uint16_t copies;
  uint16_t recordWord;   // the printer settings' accounting word
  uint16_t zero;
  uint32_t unused[3];
};
static_assert(sizeof(JobRecord) == 28, "job record");
struct PageRecord {
  uint16_t size;  // 16
  uint16_t zero;
  uint32_t unused[3];
};
static_assert(sizeof(PageRecord) == 16, "page record");
constexpr uint32_t kRecordKind = 4;
constexpr uint16_t kDefaultRecordWord = 2;

using BeginJobProc = HANDLE (*)(LPCWSTR document, LPCWSTR output, LPCWSTR output2, JobRecord* record);
using BeginJobExProc = HANDLE (*)(LPCWSTR kind, LPCWSTR document, LPCWSTR printer, LPCWSTR output, LPCWSTR output2,
                                  JobRecord* record);
using EndPageProc = DWORD (*)(HANDLE job, PageRecord* record);
using EndJobProc = DWORD (*)(HANDLE job, DWORD aborted);
}  // namespace jobacct

class GJobAccounting {
 public:
  // The library is looked for in that folder only.
  explicit GJobAccounting(std::u16string folder);
  GJobAccounting(const GJobAccounting&) = delete;
  GJobAccounting& operator=(const GJobAccounting&) = delete;
  ~GJobAccounting();

  // Loads the library and binds its entries: 1 when a begin entry, "jtEndPage" and "jtEndJob" exist.
  int Bind();
  void Unbind();
  // Begins the job: 1 with a job handle, else 0 (unbound again).
  int BeginJob(const std::u16string& kind, const std::u16string& document, const std::u16string& printer,
               const std::u16string& output, jobacct::JobRecord* record);
  void EndPage();
  // Ends the job (aborted 1 tells the library so): 1 when there was a job.
  int EndJob(int aborted);

 private:
  std::u16string folder_;
  HMODULE module_ = nullptr;
  HANDLE job_ = nullptr;
  jobacct::BeginJobProc beginJob_ = nullptr;
  jobacct::BeginJobExProc beginJobEx_ = nullptr;
  jobacct::EndPageProc endPage_ = nullptr;
  jobacct::EndJobProc endJob_ = nullptr;
};

class GJobAccountingHook {
 public:
  explicit GJobAccountingHook(std::u16string folder) : folder_(std::move(folder)) {}
  // Begins the accounting of a job; a library that is missing or refuses leaves it off for the job.
  void StartDoc(const std::u16string& printer, const std::u16string& port, GObject* jobSettings,
                GObject* printerSettings, const DOCINFOW* docInfo);
  void EndPage();
  void Abort();
  void EndDoc();
  bool IsActive() const { return job_ != nullptr; }

 private:
  std::u16string folder_;
  std::unique_ptr<GJobAccounting> job_;
};
