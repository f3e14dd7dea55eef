#pragma once
// GPassThroughBufferNT: joins the pieces of pass-through data that applications send in many small
// escapes into few, large pass-through commands. The device attaches it to its job controller's command
// hook at the first pass-through data; the hook hands it every piece, tagged with the back-end class that
// is to write the bytes and the EPS marking, and shows it every command that is submitted.
//
// Pieces with the same tag are kept until the buffer is full, the tag changes, or any command other than
// the buffer's own goes to the chain; then they leave as one command, ahead of that command, so the bytes
// reach the job in the order they came. A piece of kDirectLength bytes or more leaves at once.
#include <cstdint>
#include <memory>

#include "printer/jobctl.h"

class GPassThroughBufferNT final : public MJobCommandHandler {
 public:
  static constexpr uint32_t kCapacity = 11264;
  static constexpr uint32_t kDirectLength = 5632;

  // The sink is the job controller that submits the buffer's commands (not owned).
  explicit GPassThroughBufferNT(GJobController& sink);
  GPassThroughBufferNT(const GPassThroughBufferNT&) = delete;
  GPassThroughBufferNT& operator=(const GPassThroughBufferNT&) = delete;
  ~GPassThroughBufferNT() override = default;

  // ---- the command hook's handler ----------------------------------------------------------------------
  void OnAttach(GJobCommandHook& hook, int argument) override;
  // Any command but the buffer's own sends the held bytes ahead of it; a failure to send them is the
  // verdict on the command.
  int16_t Verdict(GCommand* command) override;
  // Pass-through commands (class 608).
  bool Accepts(int classId) const override;
  // The held bytes go before the buffer does.
  void OnRelease(int argument) override;
  // 0 when the bytes were taken (held or sent), else the code of the failed submission.
  int16_t Write(const uint8_t* data, uint32_t length, int16_t targetClass, int32_t epsFlag) override;

  // Sends the held bytes as one command: 0 when there were none or they went out.
  int16_t Flush();
  bool HasPendingData() const { return count_ != 0; }
  uint32_t GetCount() const { return count_; }

 private:
  // Submits bytes with a tag, in commands of at most 65535 bytes.
  int16_t Send(const uint8_t* data, uint32_t length, int16_t targetClass, int32_t epsFlag);

  GJobController& sink_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t count_ = 0;
  int16_t targetClass_ = 0;
  int32_t epsFlag_ = 0;
  // Set while the buffer submits: its own commands pass the hook untouched.
  bool sending_ = false;
};
