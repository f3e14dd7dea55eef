// The out-of-memory handler: installation, the reserve, recovery by dropping spare contexts, and the
// critical error when nothing is left to free.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "core/newhndlr.h"
#include "runtime/tests/drvctxtest.h"

namespace {

using drvtest::DriverRuntimeTest;
using drvtest::GPlainContext;
using drvtest::Identity;
using drvtest::ProcessEnded;

// Allocates as the runtime's allocation operator does, with the first `failures` attempts failing: each
// failure calls the installed new-handler, whose return asks for a retry.
void* AllocateWithFailures(size_t size, int failures) {
  // With failures = 1 the first pass calls the handler and the second reaches the real operator
  // new. The loop ends only by a successful allocation or by an exception, which may come from the
  // handler itself.
  for (;;) {
    if (failures-- <= 0) return ::operator new(size);
    // The handler is read anew on every pass, so one that was exchanged during recovery takes
    // effect at the next failure.
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// Counts down in FailingPlainAllocator. SetUp clears it, so a test that wants a failure sets it
// after the allocations that must succeed.
int g_plainFailures = 0;
// A plain allocator whose next g_plainFailures calls fail.
void* FailingPlainAllocator(size_t size) {
  if (g_plainFailures > 0) {
    --g_plainFailures;
    return nullptr;
  }
  return std::malloc(size);
}

// Its address marks the handler that was there before installation. It throws, so a failure that
// reached it would end the retry loop with bad_alloc instead of ProcessEnded.
void PreviousHandler() { throw std::bad_alloc(); }

// Puts a known handler and a controllable plain allocator in place before each test, so that both
// what InstallNewHandler saves and whether the reserve can be allocated are under the test's
// control.
class NewHandlerTest : public DriverRuntimeTest {
 protected:
  void SetUp() override {
    DriverRuntimeTest::SetUp();
    before_ = std::set_new_handler(&PreviousHandler);
    g_plainFailures = 0;
    SetPlainAllocator(&FailingPlainAllocator);
  }
  void TearDown() override {
    // RemoveNewHandler comes first because it puts back the handler saved at installation, which
    // is PreviousHandler; the process's own handler is restored after it, or the next test would
    // inherit the throwing one.
    RemoveNewHandler();
    SetPlainAllocator(nullptr);
    std::set_new_handler(before_);
    DriverRuntimeTest::TearDown();
  }
  // A server whose UI table holds one context and a spare.
  void ServerWithSpare() {
    MakeServer();
    uint32_t cookie = 0;
    // The two identities differ by printer name, so two contexts exist. P1 stays in use under
    // held_, and releasing P2 turns its context into the spare.
    server->AcquireContext(Identity(u"P1", u"D"), &held_);
    server->AcquireContext(Identity(u"P2", u"D"), &cookie);
    server->ReleaseContext(cookie);
    ASSERT_TRUE(server->HasSpare(GDriverServer::kUITable));
  }

  // Cookie of the context in use. Tests that call ServerWithSpare release it themselves at their
  // end.
  uint32_t held_ = 0;

 private:
  std::new_handler before_ = nullptr;
};

TEST_F(NewHandlerTest, InstallKeepsTheHandlerBeforeAndRemoveRestoresIt) {
  InstallNewHandler(kDefaultReserveSize);
  EXPECT_EQ(std::get_new_handler(), &OnOutOfMemory);
  EXPECT_EQ(GetReserveBlockSize(), 1024u);

  // OnOutOfMemory is already installed here and must not be saved as the handler before, or
  // RemoveNewHandler would put it back instead of PreviousHandler.
  InstallNewHandler(2048);
  EXPECT_EQ(std::get_new_handler(), &OnOutOfMemory);
  EXPECT_EQ(GetReserveBlockSize(), 2048u) << "a second installation renews the reserve with its size";
  InstallNewHandler(0);
  EXPECT_EQ(GetReserveBlockSize(), 2048u) << "size 0 keeps the size";

  RemoveNewHandler();
  EXPECT_EQ(std::get_new_handler(), &PreviousHandler) << "the handler before the first installation";
  EXPECT_EQ(GetReserveBlockSize(), 0u);
}

TEST_F(NewHandlerTest, WithoutOSServicesNothingIsInstalled) {
  // With the registered OS services deleted, installation must change nothing. A new instance is
  // made at the end so that the fixture has one again for its teardown.
  delete os;
  os = nullptr;
  InstallNewHandler(kDefaultReserveSize);
  EXPECT_EQ(std::get_new_handler(), &PreviousHandler);
  EXPECT_EQ(GetReserveBlockSize(), 0u);
  os = new drvtest::GPlainOSFactory();
}

TEST_F(NewHandlerTest, AFailureWithASpareContextDropsItAndTheRetrySucceeds) {
  ServerWithSpare();
  InstallNewHandler(kDefaultReserveSize);
  // Counted with both contexts alive, so dropping only the spare gives exactly one less.
  const int alive = GPlainContext::alive.load();

  void* block = nullptr;
  ASSERT_NO_THROW(block = AllocateWithFailures(64, 1));
  ASSERT_NE(block, nullptr);
  ::operator delete(block);

  EXPECT_FALSE(server->HasSpare(GDriverServer::kUITable)) << "the spare was dropped";
  EXPECT_EQ(GPlainContext::alive.load(), alive - 1);
  EXPECT_FALSE(server->IsShuttingDown());
  EXPECT_EQ(GetReserveBlockSize(), 1024u) << "the reserve is renewed";
  EXPECT_NE(server->LookupContext(held_), nullptr) << "contexts in use stay";
  server->ReleaseContext(held_);
}

TEST_F(NewHandlerTest, ABusyContextThatReleasesMemoryLetsTheRetryGoOn) {
  ServerWithSpare();
  // Without the spare, the only context left to ask for memory is the busy one in use.
  server->DropSpares();
  static_cast<GPlainContext*>(server->LookupContext(held_))->busy = 1;
  InstallNewHandler(kDefaultReserveSize);
  // Both failures must see the handler return; an exception from either call would escape the loop
  // and fail the test.
  EXPECT_NO_THROW(::operator delete(AllocateWithFailures(16, 2)));
  EXPECT_EQ(GetReserveBlockSize(), 1024u);
  server->ReleaseContext(held_);
}

TEST_F(NewHandlerTest, NothingToFreeShutsTheServerDownAndRaisesTheCriticalError) {
  ServerWithSpare();
  server->DropSpares();
  InstallNewHandler(kDefaultReserveSize);
  // The fixture reports the end of the process as a ProcessEnded exception, so reaching FAIL means
  // that the handler returned and the retry was allowed.
  try {
    AllocateWithFailures(16, 1);
    FAIL() << "the allocation went on";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.report.kind, 2);
    EXPECT_EQ(ended.report.id, 101);
    // Kind and id are the same as in the error for a missing reserve; only source and line tell
    // the two apart.
    EXPECT_STREQ(ended.report.source, "gbnewhnd");
    EXPECT_EQ(ended.report.line, 148);
  }
  EXPECT_TRUE(server->IsShuttingDown());
  server->ReleaseContext(held_);
}

TEST_F(NewHandlerTest, AFailureWithNoReserveLeftIsACriticalError) {
  ServerWithSpare();
  InstallNewHandler(kDefaultReserveSize);
  // Set after the installation, so the first reserve is allocated normally and the single failure
  // falls on its renewal. The allocation itself still succeeds through the dropped spare, but
  // leaves a reserve of 0 for the next failure.
  g_plainFailures = 1;  // the renewal of the reserve fails
  EXPECT_NO_THROW(::operator delete(AllocateWithFailures(16, 1)));
  EXPECT_EQ(GetReserveBlockSize(), 0u);
  try {
    AllocateWithFailures(16, 1);
    FAIL() << "the allocation went on";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.report.kind, 2);
    EXPECT_EQ(ended.report.id, 101);
    EXPECT_STREQ(ended.report.source, "newhndlr");
    EXPECT_EQ(ended.report.line, 449);
  }
  EXPECT_TRUE(server->IsShuttingDown()) << "the critical error shut the server down";
  server->ReleaseContext(held_);
}

TEST_F(NewHandlerTest, WithoutAServerAFailureIsACriticalError) {
  // MakeServer is not called, so there is no context to drop. The expected type also shows that
  // the failure is not passed on to PreviousHandler.
  InstallNewHandler(kDefaultReserveSize);
  EXPECT_THROW(AllocateWithFailures(16, 1), ProcessEnded);
}

}  // namespace
