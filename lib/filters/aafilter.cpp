/*
 * Connects a job's extension manager to the command stream: extensions are loaded at document
 * start, may insert around page starts and ends, and are unloaded at document end. Process does
 * the routing, and the manager it finds at document start serves the commands that follow.
 * GAAFilter2::Submit sorts commands by class and also reaches into pages held on disk.
 */
#include "filters/aafilter.h"

#include "filters/diskcomp.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "runtime/drvext.h"

GCountedPtr GAAFilterBase::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  if (auto* start = dynamic_cast<GDocumentStart*>(c)) {
    // Looked up anew at each document start; without a job or manager, later commands pass through
    // unchanged.
    job_ = start->GetOriginator() != nullptr ? start->GetOriginator()->GetJobController() : nullptr;
    manager_ = job_ != nullptr ? job_->GetExtensionManager() : nullptr;
    if (manager_ != nullptr) StartDocument(start);
    return command;
  }
  if (manager_ == nullptr) return command;
  if (auto* end = dynamic_cast<GDocumentEnd*>(c)) {
    EndDocument(end);
    return command;
  }
  if (auto* page = dynamic_cast<GPageStart*>(c)) return manager_->InsertBefore(page, PageLevel());
  if (auto* page = dynamic_cast<GPageEnd*>(c)) return manager_->InsertAfter(page, PageLevel());
  return command;
}

void GAAFilter1::StartDocument(GDocumentStart* command) { GetManager()->LoadAll(command); }

// The cast relies on Process, which calls this only with a command it has identified as a
// GDocumentEnd.
void GAAFilter2::EndDocument(GCommand* command) { GetManager()->UnloadAll(static_cast<GDocumentEnd*>(command)); }

GCountedPtr GAAFilter2::Submit(const GCountedPtr& command) {
  GCountedPtr hold(command);
  auto* c = hold.As<GCommand>();
  if (c == nullptr || !IsActive()) return hold;
  // Cleared before the handling below, because ProcessHeldPage sets the mark again when it
  // replaces something.
  c->SetChanged(0);
  switch (c->TypeId()) {
    case classid::kCommandComposite:
      return ProcessComposite(hold);
    case classid::kCommandCompositeOnDisk:
      ProcessHeldPage(*c);
      return hold;
    case classid::kDocumentStart:
    case classid::kDocumentEnd:
    case classid::kPageStart:
    case classid::kPageEnd:
      return Process(hold);
    default:
      return hold;
  }
}

void GAAFilter2::ProcessHeldPage(GCommand& page) {
  auto* held = dynamic_cast<GCommandCompositeOnDisk*>(&page);
  if (held == nullptr) return;
  // The document end comes last: it unloads the extensions, which the two page insertions still
  // need.
  static constexpr ClassId kSpliced[] = {classid::kPageStart, classid::kPageEnd, classid::kDocumentEnd};
  for (ClassId id : kSpliced) {
    GCountedPtr found = held->FindCountedByClassId(id);
    if (!found) continue;
    GCountedPtr result = Process(found);
    // The page is marked changed only when a replacement was reported as made; a null result
    // leaves the stored command in place.
    if (result && held->ReplaceByClassIdOnDisk(id, result.Get()) != 0) held->SetChanged(1);
  }
  if (!held->HasFailed()) held->Close();
}
