// The pass-through buffer on a job controller's command hook: which commands reach the chain, with how
// many bytes each, and in which order.
#include "winnt/ptbufnt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/passthru.h"
#include "printer/tests/jobtest.h"

namespace {

using Strings = std::vector<std::string>;

// The back-end keeps the length, the bytes and the EPS marking of every pass-through command.
class GPassThroughRecorder : public jobtest::GRecordingBackEnd {
 public:
  int16_t OnPassThrough(GPassThroughCommand* c) override {
    lengths.push_back(c->GetLength());
    bytes.append(reinterpret_cast<const char*>(c->GetData()), c->GetLength());
    marked.push_back(c->GetState() != nullptr);
    return GRecordingBackEnd::OnPassThrough(c);
  }
  std::vector<uint32_t> lengths;
  std::string bytes;
  std::vector<bool> marked;
};

class PassThroughBufferTest : public jobtest::JobTest {
 protected:
  // The device over a chain whose back-end records pass-through commands, a job started and a page begun,
  // with the buffer on the command hook.
  void StartPage() {
    MakeDevice();
    recorder = new GPassThroughRecorder();
    auto* root = device->chainRoot.As<GPeripheralComposite>();
    root->RemoveAll();
    root->AddChild(recorder);
    backEnd = recorder;
    ASSERT_EQ(Start(), 0);
    device->AnnouncePage();
    ASSERT_EQ(device->SubmitPendingPageStart(), 0);
    device->GetCommandHook().Attach(std::make_unique<GPassThroughBufferNT>(*device), 0);
  }
  int16_t Write(uint32_t length, char fill = 'a', int32_t eps = 0) {
    const std::string data(length, fill);
    return device->GetCommandHook().Write(reinterpret_cast<const uint8_t*>(data.data()), length,
                                          static_cast<int16_t>(classid::kPostScript), eps);
  }

  GPassThroughRecorder* recorder = nullptr;
};

TEST_F(PassThroughBufferTest, PiecesAreJoinedUntilAnotherCommandAndLargeOnesGoAtOnce) {
  const struct {
    const char* name;
    std::vector<uint32_t> pieces;
    std::vector<uint32_t> beforeDrawing;  // commands sent by the writes themselves
    std::vector<uint32_t> all;            // after a drawing
  } cases[] = {
      {"two 100-byte pieces", {100, 100}, {}, {200}},
      {"6000 bytes", {6000}, {6000}, {6000}},
      {"a held piece goes before a large one", {100, 6000}, {100, 6000}, {100, 6000}},
      {"the buffer holds 11,264 bytes", {5000, 5000, 1264, 1}, {11264}, {11264, 1}},
      {"a large piece in commands of at most 65,535 bytes", {70000}, {65535, 4465}, {65535, 4465}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartPage();
    uint32_t total = 0;
    for (const uint32_t piece : c.pieces) {
      ASSERT_EQ(Write(piece, static_cast<char>('a' + total % 26)), 0);
      total += piece;
    }
    EXPECT_EQ(recorder->lengths, c.beforeDrawing);
    ASSERT_EQ(device->Draw(), 0);
    EXPECT_EQ(recorder->lengths, c.all);
    EXPECT_EQ(recorder->bytes.size(), total);
    ASSERT_EQ(device->EndPage(), 0);
    ASSERT_EQ(device->EndDocument(), 0);
    device.reset();
  }
}

TEST_F(PassThroughBufferTest, HeldBytesGoAheadOfTheNextCommandInTheirOrder) {
  StartPage();
  ASSERT_EQ(Write(3, 'x'), 0);
  ASSERT_EQ(Write(2, 'y'), 0);
  // Pass-through data that do not come through the buffer still come after the held bytes.
  const uint8_t own[] = {'z'};
  ASSERT_EQ(device->SendPassThrough(own, 1, static_cast<int16_t>(classid::kPostScript), 0, 0, 1), 0);
  ASSERT_EQ(Write(1, 'w'), 0);
  ASSERT_EQ(device->EndPage(), 0);
  EXPECT_EQ(recorder->bytes, "xxxyyzw");
  EXPECT_EQ(recorder->Events(),
            (Strings{"OnDocumentStart", "OnPageStart", "OnPassThrough", "OnPassThrough", "OnPassThrough", "OnPageEnd"}));
}

TEST_F(PassThroughBufferTest, AnotherTagSendsTheHeldBytesAndTheEpsMarkingGoesWithTheCommand) {
  StartPage();
  ASSERT_EQ(Write(100, 'a', 0), 0);
  ASSERT_EQ(Write(100, 'b', 1), 0);
  EXPECT_EQ(recorder->lengths, std::vector<uint32_t>{100});
  ASSERT_EQ(device->Draw(), 0);
  EXPECT_EQ(recorder->lengths, (std::vector<uint32_t>{100, 100}));
  EXPECT_EQ(recorder->marked, (std::vector<bool>{false, true}));
}

TEST_F(PassThroughBufferTest, AFailedSendIsTheAnswerOfTheCommandItWentAheadOf) {
  StartPage();
  ASSERT_EQ(Write(100), 0);
  recorder->fail = {{"OnPassThrough", 12}};
  EXPECT_EQ(device->Draw(), 12);
  EXPECT_EQ(recorder->Events(), (Strings{"OnDocumentStart", "OnPageStart", "OnPassThrough", "OnJobAbort"}));
  // The hook answers 501 without a buffer.
  device->GetCommandHook().Release(0);
  EXPECT_EQ(Write(1), 501);
}

}  // namespace
