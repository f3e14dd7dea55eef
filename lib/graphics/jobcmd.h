#pragma once
// The job-stream commands, which mark the structure of a job: document start and end (with their base,
// which names the document and the port and may record the job's output channel), page start and end
// (whose state is the page state) and the job abort.
#include <cstdint>
#include <string>

#include "graphics/command.h"

class GJobController;
class GOutputStream;

// The device that issued a job, as a document start refers to it: it names itself by the cookie under
// which the driver server keeps it.
class MJobOriginator {
 public:
  virtual ~MJobOriginator() = default;
  virtual uint32_t GetServerCookie() const = 0;
  // The job controller that issued the job, through which output providers reach the device; none
  // when the originator is no job controller.
  virtual GJobController* GetJobController() { return nullptr; }
};

// How a restored document start finds its originator again: the driver server installs the lookup of
// its device table. Without one, or for a cookie it does not know, the document start has no originator.
using GOriginatorLookup = MJobOriginator* (*)(uint32_t cookie);
void SetOriginatorLookup(GOriginatorLookup lookup);
// The originator under the cookie through the installed lookup, or none.
MJobOriginator* LookUpOriginator(uint32_t cookie);

class GDocumentCommand : public GCommand {
  DRV_ABSTRACT_CLASS(GDocumentCommand, GCommand, classid::kDocumentCommand)

 public:
  // A new empty document state (key 246) and empty names.
  GDocumentCommand();
  // A given state is re-keyed 246; a missing one (or one that is no state) is replaced by a new one.
  GDocumentCommand(GObject* state, const int32_t& id);
  GDocumentCommand(std::u16string document_name, std::u16string port_name, const int32_t& id);
  GDocumentCommand(std::u16string document_name, std::u16string port_name, GObject* state, const int32_t& id);
  // Copies both names and the channel reference.
  GDocumentCommand(const GDocumentCommand& other) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, equal command parts, port names and document names.
  bool Equals(const GObject* other) const override;
  // Takes a plain state bag only, re-keyed 246; any other object (a graphic bundle too) is deleted and
  // the state stays.
  void SetState(GObject* state) override;

  const std::u16string& GetDocumentName() const { return document_name_; }
  const std::u16string& GetPortName() const { return port_name_; }
  void SetDocumentName(std::u16string name) { document_name_ = std::move(name); }
  void SetPortName(std::u16string name) { port_name_ = std::move(name); }

  // The job's output channel once a node recorded one. The command never owns it: the node that made
  // the channel closes and deletes it, and recording another one only forgets the old one.
  void SetOutputChannel(GOutputStream* channel) { channel_ = channel; }
  GOutputStream* GetOutputChannel() const { return channel_; }
  GOutputStream* TakeOutputChannel() {
    GOutputStream* c = channel_;
    channel_ = nullptr;
    return c;
  }

 private:
  std::u16string document_name_;
  std::u16string port_name_;
  GOutputStream* channel_ = nullptr;
};

class GDocumentStart : public GDocumentCommand {
  DRV_PERSISTENT_CLASS(GDocumentStart, GDocumentCommand, classid::kDocumentStart)

 public:
  GDocumentStart() = default;
  GDocumentStart(std::u16string document_name, std::u16string port_name, MJobOriginator* originator,
                 const int32_t& id);
  GDocumentStart(std::u16string document_name, std::string job_name, std::u16string port_name,
                 MJobOriginator* originator, GObject* state, const int32_t& id);
  GDocumentStart(const GDocumentStart& other) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, the same originator object and equal document-command parts.
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks& node) override { return node.OnDocumentStart(this); }

  MJobOriginator* GetOriginator() const { return originator_; }
  const std::string& GetJobName() const { return job_name_; }

 private:
  MJobOriginator* originator_ = nullptr;
  std::string job_name_;
};

class GDocumentEnd : public GDocumentCommand {
  DRV_PERSISTENT_CLASS(GDocumentEnd, GDocumentCommand, classid::kDocumentEnd)

 public:
  GDocumentEnd() = default;
  explicit GDocumentEnd(const int32_t& id) : GDocumentCommand(nullptr, id) {}
  GDocumentEnd(std::u16string document_name, std::u16string port_name, const int32_t& id)
      : GDocumentCommand(std::move(document_name), std::move(port_name), id) {}
  GDocumentEnd(std::u16string document_name, std::u16string port_name, GObject* state, const int32_t& id)
      : GDocumentCommand(std::move(document_name), std::move(port_name), state, id) {}
  GDocumentEnd(const GDocumentEnd& other) = default;

  uint32_t StoreSize() const override { return GDocumentCommand::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  int16_t PlayOn(MPeripheralHooks& node) override { return node.OnDocumentEnd(this); }
};

// The break between the two halves of a manual-duplex job: the graphics library's device submits it when
// the user-interface library asks, after the last page of the first pass. Each node hands on what it holds
// for the first half when it passes (OnManualDuplexFirstHalf); the back-end writes the break. It exists
// only in the graphics library's class list.
class GManualDuplexFirstHalf : public GDocumentCommand {
  DRV_PERSISTENT_CLASS(GManualDuplexFirstHalf, GDocumentCommand, classid::kManualDuplexFirstHalf)

 public:
  GManualDuplexFirstHalf() = default;
  explicit GManualDuplexFirstHalf(const int32_t& id) : GDocumentCommand(nullptr, id) {}
  GManualDuplexFirstHalf(std::u16string document_name, std::u16string port_name, const int32_t& id)
      : GDocumentCommand(std::move(document_name), std::move(port_name), id) {}
  GManualDuplexFirstHalf(std::u16string document_name, std::u16string port_name, GObject* state, const int32_t& id)
      : GDocumentCommand(std::move(document_name), std::move(port_name), state, id) {}
  // Copies both names and the channel reference.
  GManualDuplexFirstHalf(const GManualDuplexFirstHalf& other) = default;

  // Persisted: the document-command part, then the class version 1.
  uint32_t StoreSize() const override { return GDocumentCommand::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  int16_t PlayOn(MPeripheralHooks& node) override { return node.OnManualDuplexFirstHalf(this); }
};

class GPageCommand : public GCommand {
  DRV_ABSTRACT_CLASS(GPageCommand, GCommand, classid::kPageCommand)

 public:
  // A new empty page state (key 256).
  explicit GPageCommand(const int32_t& id = 0);
  // A given state is re-keyed 256; a missing one (or one that is no state) is replaced by a new one.
  GPageCommand(GObject* state, const int32_t& id);
  GPageCommand(const GPageCommand& other) = default;

  uint32_t StoreSize() const override { return GCommand::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class and equal command parts.
  bool Equals(const GObject* other) const override;
  // Takes a plain state bag only, re-keyed 256; any other object (a graphic bundle too) is deleted and
  // the state stays.
  void SetState(GObject* state) override;
};

class GPageStart : public GPageCommand {
  DRV_PERSISTENT_CLASS(GPageStart, GPageCommand, classid::kPageStart)

 public:
  explicit GPageStart(const int32_t& id = 0) : GPageCommand(id) {}
  GPageStart(GObject* state, const int32_t& id) : GPageCommand(state, id) {}
  GPageStart(const GPageStart& other) = default;

  uint32_t StoreSize() const override { return GPageCommand::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  int16_t PlayOn(MPeripheralHooks& node) override { return node.OnPageStart(this); }
};

class GPageEnd : public GPageCommand {
  DRV_PERSISTENT_CLASS(GPageEnd, GPageCommand, classid::kPageEnd)

 public:
  explicit GPageEnd(const int32_t& id = 0) : GPageCommand(id) {}
  GPageEnd(GObject* state, const int32_t& id) : GPageCommand(state, id) {}
  GPageEnd(const GPageEnd& other) = default;

  uint32_t StoreSize() const override { return GPageCommand::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  int16_t PlayOn(MPeripheralHooks& node) override { return node.OnPageEnd(this); }
};

class GJobAbort : public GCommand {
  DRV_PERSISTENT_CLASS(GJobAbort, GCommand, classid::kJobAbort)

 public:
  explicit GJobAbort(const int32_t& id = 0) : GCommand(id) {}
  GJobAbort(const GJobAbort& other) = default;

  uint32_t StoreSize() const override { return GCommand::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class and equal command parts.
  bool Equals(const GObject* other) const override;
  int16_t PlayOn(MPeripheralHooks& node) override { return node.OnJobAbort(this); }
};
