#pragma once
// The job's byte output. Back-ends write the page description into it, the PJL node the job header and
// trailer; the printer node opens, closes or aborts it. The base keeps the state machine shared by every
// stream; a concrete stream supplies the sink (WriteBytes) and says whether it can be used at all.
//
//   state 0 closed, 1 open, 2 in a page, 3 aborted; results 0 success, 1 wrong state (a concrete stream
//   may answer codes of its own, passed on unchanged).
#include <cstdint>
#include <string>
#include <string_view>

class GOutputStream {
 public:
  enum State : int32_t { kClosed = 0, kOpen = 1, kInPage = 2, kAborted = 3 };
  static constexpr int16_t kOk = 0;
  static constexpr int16_t kWrongState = 1;

  explicit GOutputStream(std::u16string name);
  GOutputStream(const GOutputStream&) = delete;
  GOutputStream& operator=(const GOutputStream&) = delete;
  // A stream still in a page ends the page and a stream still open closes, before it goes. A concrete
  // stream that must flush its sink on the way does so in its own destructor (the base can no longer
  // reach it here).
  virtual ~GOutputStream();

  // Closed becomes open; any other state answers 1 and changes nothing.
  virtual int16_t Open(std::u16string_view document_name);
  // Open becomes in-page; in a page stays; closed or aborted answers 1.
  virtual int16_t BeginPage();
  // 1 when closed or aborted.
  virtual int IsClosed() const;
  // Writes raw bytes to the sink; `written` gets the count the sink took.
  virtual int16_t WriteBytes(const void* data, uint32_t length, uint32_t& written) = 0;
  // Begins a page first when only open, then writes through WriteBytes; closed or aborted answers 1.
  virtual int16_t Write(std::string_view bytes, uint32_t& written);
  // In-page becomes open; open stays; closed or aborted answers 1.
  virtual int16_t EndPage();
  // Ends a page first, then closes; answers the page end's result (0 without a page); closed or aborted
  // answers 1.
  virtual int16_t Close();
  // Ends a page and closes as needed, then always ends aborted; answers the last step's result, else 0.
  virtual int16_t Abort();
  // Whether the stream can be used at all (its sink opened).
  virtual int IsUsable() const = 0;

  int IsOpen() const { return state_ == kOpen || state_ == kInPage ? 1 : 0; }
  uint32_t GetCount() const { return count_; }
  const std::u16string& GetName() const { return name_; }
  int32_t GetState() const { return state_; }

 protected:
  void SetState(int32_t state) { state_ = state; }
  void SetCount(uint32_t count) { count_ = count; }
  void AddCount(uint32_t n) { count_ += n; }

 private:
  uint32_t count_ = 0;
  std::u16string name_;
  int32_t state_ = kClosed;
};
