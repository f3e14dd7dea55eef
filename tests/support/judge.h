#pragma once
// The independent interpreter that stands where the printer stands: it renders a whole job (PJL with
// PCL XL or PCL 5e; PostScript through Ghostscript) to the pixels of its pages, so that a test checks what
// a job shows rather than the bytes it is made of.
#include <cstdint>
#include <string>
#include <vector>

namespace drvtest {

// One rendered page: 0xRRGGBB per pixel, rows from the top.
struct RenderedPage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

enum class JobLanguage { kPclXl, kPcl5, kPostScript };

// The PCL interpreter: the program the build's DRV_JUDGE option names (by default the project's neighbour
// ../shared/judge/gpcl6); empty when it is not there (tests then skip).
std::string JudgePath();
// Whether the job's language can be rendered on this machine.
bool CanRender(JobLanguage language);

// Every page of the job rendered at `dpi` (the same pixels for any resolution the job was made at). False,
// with the interpreter's message, when it fails or reports an error.
bool RenderJob(const std::vector<uint8_t>& job, JobLanguage language, int dpi, std::vector<RenderedPage>* pages,
               std::string* error);

}  // namespace drvtest
