/*
 * Reports a print job to an accounting library that is loaded for that job alone. The hook's
 * StartDoc fills the job record and begins the job, which binds the library; EndPage reports each
 * page, and EndDoc or Abort ends the job and frees the library. When the library cannot be bound
 * or gives no job, the hook drops its object and the later calls do nothing.
 */
#include "jobacct.h"

#include "core/attrids.h"
#include "core/modelrec.h"
#include "core/valattr.h"
#include "winplat/modules.h"

GJobAccounting::GJobAccounting(std::u16string folder) : folder_(std::move(folder)) {}

GJobAccounting::~GJobAccounting() { Unbind(); }

// The function pointers go with the module, since they point into its code. Calling it again is
// harmless.
void GJobAccounting::Unbind() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
  beginJob_ = nullptr;
  beginJobEx_ = nullptr;
  endPage_ = nullptr;
  endJob_ = nullptr;
}

int GJobAccounting::Bind() {
  Unbind();
  if (folder_.empty()) return 0;
  const std::u16string path = folder_ + u"\\" + jobacct::kLibrary;
  module_ = LoadLibraryW(path.c_str());
  if (module_ == nullptr) return 0;
  beginJob_ = reinterpret_cast<jobacct::BeginJobProc>(GetProcAddress(module_, "jtBeginJob"));
  beginJobEx_ = reinterpret_cast<jobacct::BeginJobExProc>(GetProcAddress(module_, "jtBeginJobEx"));
  endPage_ = reinterpret_cast<jobacct::EndPageProc>(GetProcAddress(module_, "jtEndPage"));
  endJob_ = reinterpret_cast<jobacct::EndJobProc>(GetProcAddress(module_, "jtEndJob"));
  // Either begin function will do, but both end functions are required: a library without jtEndJob
  // is freed again and counts as absent.
  if ((beginJob_ != nullptr || beginJobEx_ != nullptr) && endPage_ != nullptr && endJob_ != nullptr) return 1;
  Unbind();
  return 0;
}

int GJobAccounting::BeginJob(const std::u16string& kind, const std::u16string& document, const std::u16string& printer,
                             const std::u16string& output, jobacct::JobRecord* record) {
  if (Bind() == 0) return 0;
  job_ = nullptr;
  // The extended function is preferred, and a null job from it does not lead to a try with
  // jtBeginJob, which takes neither kind nor printer.
  if (beginJobEx_ != nullptr && record != nullptr) {
    job_ = beginJobEx_(kind.c_str(), document.c_str(), printer.c_str(), output.c_str(), output.c_str(), record);
  } else if (beginJob_ != nullptr && record != nullptr) {
    job_ = beginJob_(document.c_str(), output.c_str(), output.c_str(), record);
  }
  if (job_ == nullptr) {
    Unbind();
    return 0;
  }
  return 1;
}

void GJobAccounting::EndPage() {
  if (job_ == nullptr || endPage_ == nullptr) return;
  jobacct::PageRecord page{sizeof(jobacct::PageRecord), 0, {0, 0, 0}};
  endPage_(job_, &page);
}

int GJobAccounting::EndJob(int aborted) {
  if (job_ == nullptr || endJob_ == nullptr) {
    Unbind();
    return 0;
  }
  // Only the value 1 reports an abort; 2 would be passed as 0. The call has to come before Unbind,
  // which frees the library's code.
  endJob_(job_, aborted == 1 ? 1 : 0);
  job_ = nullptr;
  Unbind();
  return 1;
}

// ---- the hook ---------------------------------------------------------------------------------------------

void GJobAccountingHook::StartDoc(const std::u16string& printer, const std::u16string& port, GObject* jobSettings,
                                  GObject* printerSettings, const DOCINFOW* docInfo) {
  job_.reset();
  job_ = std::make_unique<GJobAccounting>(folder_);
  uint32_t version = 0;
  uint32_t second = 0;
  GetLibraryVersion(version, second);
  jobacct::JobRecord record{};
  record.kind = jobacct::kRecordKind;
  // The high word alone is recorded: 0x00040002 gives 4.
  record.version = static_cast<uint16_t>(version >> 16);
  GObject* document = jobSettings != nullptr ? jobSettings->FindById(attrid::kPrintingDocument) : nullptr;
  auto* copies = FindKind<GValueAttribute>(document, attrid::kCopies);
  record.copies = copies != nullptr ? static_cast<uint16_t>(copies->GetValue()) : 1;
  auto* word = FindKind<GValueAttribute>(printerSettings, attrid::kAccountingRecordWord);
  record.recordWord = word != nullptr ? static_cast<uint16_t>(word->GetValue()) : jobacct::kDefaultRecordWord;
  const std::u16string name = docInfo != nullptr && docInfo->lpszDocName != nullptr ? docInfo->lpszDocName : u"";
  const std::u16string output =
      docInfo != nullptr && docInfo->lpszOutput != nullptr ? std::u16string(docInfo->lpszOutput) : port;
  if (job_->BeginJob(u"Application", name, printer, output, &record) == 0) job_.reset();
}

void GJobAccountingHook::EndPage() {
  if (job_ != nullptr) job_->EndPage();
}

// Dropping the object here means that an EndDoc after an Abort finds no job, so the library hears
// of one end only.
void GJobAccountingHook::Abort() {
  if (job_ != nullptr) job_->EndJob(1);
  job_.reset();
}

void GJobAccountingHook::EndDoc() {
  if (job_ != nullptr) job_->EndJob(0);
  job_.reset();
}
