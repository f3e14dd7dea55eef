#pragma once
// Whether the loops written for 64-byte vectors may run. Each such loop checks the processor once and
// also asks here, so that tests and benchmarks can hold the code to its narrower paths (16-byte vectors or
// plain words), which are what processors without 64-byte vectors run.
namespace vecpaths {

// True unless held off; the processor's own support is checked by each loop beside this.
bool WideAllowed();
void AllowWide(bool allowed);

// Holds the wide paths off (or allows them) for its lifetime, then puts back what was before.
class ScopedWide {
 public:
  explicit ScopedWide(bool allowed) : before_(WideAllowed()) { AllowWide(allowed); }
  ~ScopedWide() { AllowWide(before_); }
  ScopedWide(const ScopedWide&) = delete;
  ScopedWide& operator=(const ScopedWide&) = delete;

 private:
  bool before_;
};

}  // namespace vecpaths
