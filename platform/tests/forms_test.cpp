/*
 * Checks the print server's forms: the built-in paper sizes, then those added by users or
 * printers, listed in that order. The fixture opens a server handle that the tests pass to the
 * calls, and its helpers wrap the two-step enumeration and the filling of a FORM_INFO_1W. User
 * forms are kept in the registry, so the tests also reload the state, plant a damaged value and
 * run form changes beside a registry transaction. Since 118 forms are built in, the first added
 * one sits at index 118.
 */
#include "winplat/forms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"

namespace {

class Forms : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // A null printer name opens the print server itself, which owns the forms.
    ASSERT_TRUE(OpenPrinterW(nullptr, &server_, nullptr));
  }
  void TearDown() override {
    ClosePrinter(server_);
    PlatformFixture::TearDown();
  }
  // Asks for the size first, then for the data. The returned structures are copies, but their name
  // pointers still lead into the caller's buffer, so it must outlive them and stay unchanged.
  std::vector<FORM_INFO_1W> Enumerate(std::vector<BYTE>& buffer) {
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumFormsW(server_, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(returned, 0u);
    buffer.assign(needed, 0);
    EXPECT_TRUE(EnumFormsW(server_, 1, buffer.data(), needed, &needed, &returned));
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    return std::vector<FORM_INFO_1W>(forms, forms + returned);
  }
  BOOL Add(const char16_t* name, LONG cx, LONG cy, RECTL area, DWORD flags = FORM_USER) {
    // The structure takes a writable name pointer, so the literal is copied into a string that
    // lives until the call returns.
    std::u16string copy = name;
    FORM_INFO_1W form{flags, copy.data(), {cx, cy}, area};
    return AddFormW(server_, 1, reinterpret_cast<LPBYTE>(&form));
  }
  HANDLE server_ = nullptr;
};

TEST_F(Forms, BuiltInFormsComeFirstAtTheirPaperCodes) {
  std::vector<BYTE> buffer;
  const auto forms = Enumerate(buffer);
  ASSERT_EQ(forms.size(), 118u);
  const struct {
    // Paper codes start at 1, so a form sits at index code - 1: A4 has code 9 and is the ninth
    // entry, forms[8].
    size_t code;
    const char16_t* name;
    // Sizes are in thousandths of a millimetre: 210000 by 297000 is the 210 by 297 mm of A4.
    LONG cx, cy;
  } samples[] = {
      {1, u"Letter", 215900, 279400},       {5, u"Legal", 215900, 355600},
      {7, u"Executive", 184150, 266700},    {8, u"A3", 297000, 420000},
      {9, u"A4", 210000, 297000},           {11, u"A5", 148000, 210000},
      {13, u"B5 (JIS)", 182000, 257000},    {20, u"Envelope #10", 104775, 241300},
      {27, u"Envelope DL", 110000, 220000}, {28, u"Envelope C5", 162000, 229000},
      {37, u"Envelope Monarch", 98425, 190500}, {70, u"A6", 105000, 148000},
      {118, u"PRC Envelope #10 Rotated", 458000, 324000},
  };
  for (const auto& s : samples) {
    const FORM_INFO_1W& f = forms[s.code - 1];
    EXPECT_EQ(std::u16string(f.pName), s.name) << s.code;
    EXPECT_EQ(f.Flags, FORM_BUILTIN);
    EXPECT_EQ(f.Size.cx, s.cx) << s.code;
    EXPECT_EQ(f.Size.cy, s.cy) << s.code;
    // The printable area of these built-in forms reaches to the sheet's right and bottom edges.
    EXPECT_EQ(f.ImageableArea.right, s.cx);
    EXPECT_EQ(f.ImageableArea.bottom, s.cy);
  }
}

TEST_F(Forms, UserFormsFollowWithTheirFlagsAndSurviveAReload) {
  ASSERT_TRUE(Add(u"Custom 1", 100000, 200000, {1000, 1000, 99000, 199000}));
  ASSERT_TRUE(winplat::control::AddForm(u"Tray Label", 50000, 30000, FORM_PRINTER));
  Reload();  // handles do not outlive the process either
  ASSERT_TRUE(OpenPrinterW(nullptr, &server_, nullptr));
  std::vector<BYTE> buffer;
  const auto forms = Enumerate(buffer);
  // The 118 built-in forms and the two added before the reload.
  ASSERT_EQ(forms.size(), 120u);
  EXPECT_EQ(std::u16string(forms[118].pName), u"Custom 1");
  EXPECT_EQ(forms[118].Flags, FORM_USER);
  EXPECT_EQ(forms[118].ImageableArea.left, 1000);
  EXPECT_EQ(forms[118].ImageableArea.bottom, 199000);
  EXPECT_EQ(std::u16string(forms[119].pName), u"Tray Label");
  EXPECT_EQ(forms[119].Flags, FORM_PRINTER);

  // The form was stored as "Custom 1"; names are found without regard to case.
  std::u16string name = u"custom 1";
  DWORD needed = 0;
  // Fails for want of a buffer but sets needed, which sizes the next call.
  EXPECT_FALSE(GetFormW(server_, name.data(), 1, nullptr, 0, &needed));
  std::vector<BYTE> one(needed);
  ASSERT_TRUE(GetFormW(server_, name.data(), 1, one.data(), needed, &needed));
  EXPECT_EQ(reinterpret_cast<const FORM_INFO_1W*>(one.data())->Size.cy, 200000);
}

TEST_F(Forms, AddSetDeleteRules) {
  // Collides with the built-in Letter, since case does not make a name different.
  EXPECT_FALSE(Add(u"letter", 1000, 1000, {0, 0, 1000, 1000}));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(Add(u"Empty", 0, 1000, {0, 0, 0, 1000}));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_SIZE);
  // The area's right edge, 1001, lies one unit beyond the width of 1000.
  EXPECT_FALSE(Add(u"Outside", 1000, 1000, {0, 0, 1001, 1000}));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_SIZE);
  EXPECT_FALSE(Add(u"", 1000, 1000, {0, 0, 1000, 1000}));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  std::u16string letter = u"Letter";
  FORM_INFO_1W change{FORM_USER, letter.data(), {1000, 1000}, {0, 0, 1000, 1000}};
  // Built-in forms can be neither changed nor deleted; both attempts report an invalid parameter.
  EXPECT_FALSE(SetFormW(server_, letter.data(), 1, reinterpret_cast<LPBYTE>(&change)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DeleteFormW(server_, letter.data()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  ASSERT_TRUE(Add(u"Mine", 1000, 1000, {0, 0, 1000, 1000}));
  std::u16string mine = u"MINE";
  // The structure still carries the name "Letter". The form to change is chosen by the name
  // argument, and it can still be deleted as "MINE" afterwards.
  ASSERT_TRUE(SetFormW(server_, mine.data(), 1, reinterpret_cast<LPBYTE>(&change)));
  ASSERT_TRUE(DeleteFormW(server_, mine.data()));
  // Once the form is gone the error speaks of its name, unlike the refusal for a built-in form.
  EXPECT_FALSE(DeleteFormW(server_, mine.data()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);
}

TEST_F(Forms, DamagedStoredFormsAreLeftOut) {
  // Three bytes are too few to hold a form's size and area, so the entry is skipped without
  // failing the enumeration or hiding the good form beside it.
  ASSERT_TRUE(winplat::control::SetRegistryValue(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms",
                                                 u"Short", REG_BINARY, {1, 2, 3}));
  ASSERT_TRUE(winplat::control::AddForm(u"Good", 1000, 2000));
  std::vector<BYTE> buffer;
  const auto forms = Enumerate(buffer);
  ASSERT_EQ(forms.size(), 119u);
  EXPECT_EQ(std::u16string(forms[118].pName), u"Good");
}

// ---- threads ----------------------------------------------------------------------------------------------

using FormThreads = Forms;

// One thread renames forms as a saved size is renamed (the new name added and the old one deleted inside
// its own registry transaction) while another adds, changes and deletes forms on their own, each call its
// own change: both end, every call answers success, and the forms left are those the renames made. Before
// the forms' calls took the registry's transaction ahead of their own lock, the rename held the registry
// and waited for the forms' lock, which the other thread held while it waited for the registry: both hung
// in most runs (ThreadSanitizer: lock-order inversion).
TEST_F(FormThreads, ARenameInsideATransactionBesideFormChangesEndsWithoutDeadlock) {
  constexpr int kRounds = 50;
  ASSERT_TRUE(Add(u"Renamed 0", 1000, 2000, {0, 0, 1000, 2000}));
  // Counts the threads still at work; the last one to finish wakes the waiting test.
  std::atomic<int> running{2};
  std::atomic<int> failed{0};
  std::mutex m;
  std::condition_variable done;
  const auto finish = [&] {
    // The count drops under the mutex that the waiter holds while it tests the condition, so the
    // wake-up cannot fall between its test and its sleep.
    std::lock_guard lock(m);
    if (--running == 0) done.notify_all();
  };
  const auto check = [&failed](bool ok) { failed += ok ? 0 : 1; };
  std::thread renames([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The digits wrap: round 9 renames 9 to 0. The old "Renamed 0" was deleted in round 0, so
      // the name is free again and the add does not collide.
      std::u16string from = u"Renamed " + std::u16string(1, char16_t(u'0' + i % 10));
      std::u16string to = u"Renamed " + std::u16string(1, char16_t(u'0' + (i + 1) % 10));
      check(RegBeginTransaction() == ERROR_SUCCESS);
      FORM_INFO_1W form{FORM_USER, to.data(), {1000, 2000}, {0, 0, 1000, 2000}};
      // The add and the delete belong to one transaction, so the registry is held across both form
      // calls. This is the overlap that the other thread's changes compete with.
      check(AddFormW(server_, 1, reinterpret_cast<LPBYTE>(&form)) != FALSE);
      check(DeleteFormW(server_, from.data()) != FALSE);
      check(RegCommitTransaction() == ERROR_SUCCESS);
    }
    finish();
  });
  std::thread changes([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::u16string name = u"Own " + std::u16string(1, char16_t(u'0' + i % 10));
      FORM_INFO_1W form{FORM_USER, name.data(), {3000, 4000}, {0, 0, 3000, 4000}};
      check(AddFormW(server_, 1, reinterpret_cast<LPBYTE>(&form)) != FALSE);
      form.Size = {3000, 5000};
      form.ImageableArea = {0, 0, 3000, 5000};
      check(SetFormW(server_, name.data(), 1, reinterpret_cast<LPBYTE>(&form)) != FALSE);
      // Deleting its own form each round frees the name for reuse ten rounds later and leaves none
      // of this thread's forms in the final count.
      check(DeleteFormW(server_, name.data()) != FALSE);
    }
    finish();
  });
  {
    std::unique_lock lock(m);
    // Waits with a deadline before joining, because joining a stuck thread would hang the test run
    // without a report.
    if (!done.wait_for(lock, std::chrono::seconds(90), [&] { return running.load() == 0; })) {
      ADD_FAILURE() << "deadlock";
      // Stuck threads can be neither joined nor destroyed while joinable, so the process ends
      // here.
      std::abort();
    }
  }
  renames.join();
  changes.join();
  EXPECT_EQ(failed.load(), 0) << "calls that failed";
  std::vector<BYTE> buffer;
  const auto forms = Enumerate(buffer);
  ASSERT_EQ(forms.size(), 119u);
  // After 50 rounds the last rename, in round 49, goes from 9 to 0, and 50 % 10 is that 0.
  EXPECT_EQ(std::u16string(forms[118].pName), u"Renamed " + std::u16string(1, char16_t(u'0' + kRounds % 10)));
}

}  // namespace
