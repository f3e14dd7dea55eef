// Feeds arbitrary bytes to the page filters as a held page: the bytes are a page record file, which a
// chain node plays record by record (with its state naming a companion file and a device), and which a
// face-up filter adopts from a released document and releases again. Nothing may crash, hang or touch
// memory outside the file's data.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/attrclasses.h"
#include "core/coloropt.h"
#include "core/dynlib.h"
#include "core/recstore.h"
#include "core/valattr.h"
#include "filters/diskcomp.h"
#include "filters/faceup.h"
#include "filters/filterclasses.h"
#include "fuzztemp.h"
#include "fonts/fontclasses.h"
#include "graphics/bundle.h"
#include "graphics/cmdclasses.h"
#include "graphics/cmdlist.h"
#include "graphics/gfxclasses.h"
#include "graphics/jobcmd.h"
#include "graphics/shape.h"
#include "printer/chainclasses.h"
#include "printer/fontlist.h"
#include "printer/peripheral.h"
#include "runtime/paperclasses.h"
#include "winplat/unicode.h"

namespace {

// A private folder (mode 0700, as record files ask for), removed when the process ends.
std::string& Folder() {
  static std::string folder;
  return folder;
}

void RemoveFolder() {
  std::error_code ignored;
  if (!Folder().empty()) std::filesystem::remove_all(Folder(), ignored);
}

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == size;
}

// The last node of a chain: plays every command and draws nothing.
class GSinkNode : public GPeripheral {
 public:
  uint32_t GetTransformFlags() override { return 0; }
};

// The seed: a held page as the page filters write one (page start, commands, page end and a state kept
// in the file), made in the harness's folder and copied.
void WriteSeed() {
  if (fuzztemp::SeedFolder().empty()) return;
  const std::string path = Folder() + "/seed.fpg";
  {
    GCommandCompositeOnDisk page(winplat::Utf8ToUtf16(path), 0, 0);
    const GCountedPtr commands[] = {GCountedPtr(new GPageStart(0)), GCountedPtr(new GNullCommand(0)),
                                    GCountedPtr(new GRectangleGraphic(GShortRect{1, 2, 30, 40}, nullptr, 5)),
                                    GCountedPtr(new GPageEnd(0))};
    for (const GCountedPtr& command : commands) page.AddChildOnDisk(command.Get());
    GCountedPtr state(new GState(attrid::kPageState));
    state->AddChild(new GValueAttribute(2, attrid::kDuplex));
    page.SetStateRef(state);
    page.Close();
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fuzztemp::WriteSeed("page", bytes);
  ::unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The classes of this layer and those below it, in the graphics library's order.
  for (const auto list : {CoreClassEntries(), SettingsClassEntries(), ColorOptionClassEntries(),
                          RecordStoreClassEntries(), GraphicsClassEntries(), GraphicsLibraryClassEntries(),
                          CommandClassEntries(), ChainClassEntries(), DeviceFontClassEntries(),
                          FilterClassEntries(), PaperClassEntries(), LibraryHolderClassEntries(),
                          FontClassEntries(), GraphicsLibraryCommandEntries()}) {
    GClassFactory::Register(list);
  }
  std::string pattern = fuzztemp::Base() + "/heldpage-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  Folder() = pattern;
  std::atexit(RemoveFolder);
  WriteSeed();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/1.fpg";
  if (!WriteInput(path, data, size)) return 0;
  {
    auto* state = new GGraphicBundle();
    state->AddChild(new GStringAttribute(Folder() + "/1.fft", attrid::kCompanionFontFile));
    state->AddChild(new GStringAttribute("1a2b", attrid::kOriginatorCookie));
    GCountedPtr page(new GCommandCompositeOnDisk(winplat::Utf8ToUtf16(path), state, 0, 0));
    GSinkNode sink;
    (void)sink.Submit(page);

    // Released by a filter upstream, adopted by a face-up filter, played by the sink.
    auto* settings = new GState(attrid::kDocumentState);
    settings->AddChild(new GValueAttribute(1, attrid::kFaceUpDelivery));
    GCountedPtr released(new GCommandComposite(0));
    released->AddChild(new GDocumentStart(u"fuzz", std::string(), u"", nullptr, settings, 0));
    released->AddChild(page.Get());
    released->AddChild(new GDocumentEnd(0));
    GFaceUpFilter filter;
    GCountedPtr answer = filter.Submit(released);
    (void)sink.Submit(answer);
  }
  ::unlink(path.c_str());
  return 0;
}
