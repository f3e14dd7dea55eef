#pragma once
// A document with one page open on the graphics library, as the engine opens it, and the page's commands
// read back from the spooler's job with the PCL XL tokenizer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "hooks_fixture.h"
#include "winplat/gdicontrol.h"

namespace gditest {

class PageHooksTest : public HooksFixture {
 protected:
  void TearDown() override {
    if (!model_.empty()) std::filesystem::remove(model_);
    HooksFixture::TearDown();
  }
  // A document with one page open, on the generated model (or the model file `source`) or on one changed
  // by `change`. `beforePage` runs between the document's start and its first page.
  void Start(const std::function<void(GObject&)>& change = {}, const std::function<void()>& beforePage = {},
             const std::string& source = DRV_MODEL_FILE) {
    if (change || source != DRV_MODEL_FILE) {
      model_ = (std::filesystem::temp_directory_path() / ("drawing-model-" + std::to_string(::getpid()) + ".dat"))
                   .string();
      WriteChangedModel(model_, change ? change : [](GObject&) {}, source);
      AddPrinter(model_);
    } else {
      AddPrinter();
    }
    pdev_ = EnablePdev();
    ASSERT_NE(pdev_, nullptr);
    so_ = EnableSurface(pdev_, &surface_);
    ASSERT_NE(so_, nullptr);
    std::u16string name = u"drawing";
    DOC_INFO_1W info{name.data(), nullptr, nullptr};
    const DWORD job = StartDocPrinterW(OpenPrinter(), 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(Hook<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(so_, name.data(), job));
    if (beforePage) beforePage();
    ASSERT_TRUE(Hook<PFN_DrvStartPage>(INDEX_DrvStartPage)(so_));
    solid_ = winplat::gdi::control::MakeSolidBrush(so_, RGB(255, 0, 0));
    ASSERT_NE(solid_, nullptr);
  }
  // Ends the page (unless the last band sent it) and the document; the job's bytes are in job_.
  void EndJob(bool sendPage = true) {
    winplat::gdi::control::DeleteBrush(solid_);
    if (sendPage) {
      EXPECT_TRUE(Hook<PFN_DrvSendPage>(INDEX_DrvSendPage)(so_));
    }
    EXPECT_TRUE(Hook<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(so_, 0));
    EndDocPrinter(OpenPrinter());
    EngUnlockSurface(so_);
    Hook<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(pdev_);
    DisablePdev(pdev_);
    job_ = Jobs().back().bytes;
  }
  // Ends the page (unless the last band sent it) and the document; the commands of the page, one text
  // line each.
  std::vector<std::string> Finish(bool sendPage = true) {
    EndJob(sendPage);
    const JobText job = ReadJob(job_);
    EXPECT_TRUE(job.xl.ok) << job.xl.error;
    std::vector<std::string> page;
    bool in = false;
    for (const drvtest::XLCommand& c : job.xl.commands) {
      const std::string op = drvtest::XLOperatorName(c.op);
      if (op == "EndPage") in = false;
      if (in) page.push_back(c.Text());
      if (op == "BeginPage") in = true;
    }
    return page;
  }
  static int Count(const std::vector<std::string>& page, const std::string& start) {
    int n = 0;
    for (const std::string& line : page) n += line.rfind(start, 0) == 0 ? 1 : 0;
    return n;
  }
  static bool Has(const std::vector<std::string>& page, const std::string& line) {
    return std::find(page.begin(), page.end(), line) != page.end();
  }
  static std::string Dump(const std::vector<std::string>& page) {
    std::string out;
    for (const std::string& line : page) out += line + "\n";
    return out;
  }

  std::string model_;
  std::vector<BYTE> job_;  // the bytes of the job that Finish ended
  DHPDEV pdev_ = nullptr;
  HSURF surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
  BRUSHOBJ* solid_ = nullptr;
};

}  // namespace gditest
