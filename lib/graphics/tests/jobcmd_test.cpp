/*
 * Tests the commands that mark the start, end and abort of jobs, documents and pages: the hook
 * they reach when played, the state they accept, who owns an output channel, what makes two equal
 * and which bytes they store. EventNode plays the receiving node. Originator plays the server's
 * job source, and LookUp finds the shared g_known by its cookie when a stored start is restored.
 * The lookup and the extra factory entries are installed inside the tests that need them and taken
 * out again at their end.
 */
#include "graphics/jobcmd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cmdtest.h"
#include "core/valattr.h"
#include "graphics/bundle.h"

namespace {

// Records which event hook a command reached.
class EventNode : public MPeripheralHooks {
 public:
  std::vector<std::string> calls;
  int16_t OnDocumentStart(GDocumentStart*) override { return Record("OnDocumentStart"); }
  int16_t OnDocumentEnd(GDocumentEnd*) override { return Record("OnDocumentEnd"); }
  int16_t OnPageStart(GPageStart*) override { return Record("OnPageStart"); }
  int16_t OnPageEnd(GPageEnd*) override { return Record("OnPageEnd"); }
  int16_t OnJobAbort(GJobAbort*) override { return Record("OnJobAbort"); }
  int16_t OnManualDuplexFirstHalf(GManualDuplexFirstHalf*) override { return Record("OnManualDuplexFirstHalf"); }

 private:
  // Answers the running number of calls, so the first hook reached gives 1 and the second 2. The
  // expected results 1 to 5 below thus check the order and also that PlayOn hands back the hook's
  // own answer.
  int16_t Record(const char* hook) {
    calls.emplace_back(hook);
    return static_cast<int16_t>(calls.size());
  }
};

class Originator : public MJobOriginator {
 public:
  explicit Originator(uint32_t cookie) : cookie_(cookie) {}
  uint32_t GetServerCookie() const override { return cookie_; }

 private:
  uint32_t cookie_;
};

// Lives as long as the program, so commands and LookUp can pass its address around without owning
// it.
Originator g_known(0x1234);
// Knows the one cookie 0x1234; another, such as 0x99, gives null.
MJobOriginator* LookUp(uint32_t cookie) { return cookie == g_known.GetServerCookie() ? &g_known : nullptr; }

using JobCommandTest = CommandTest;

TEST_F(JobCommandTest, EachCommandPlaysOnItsOwnHookAndAnswersItsResult) {
  GDocumentStart start;
  GDocumentEnd end;
  GPageStart page_start;
  GPageEnd page_end;
  GJobAbort abort;
  EventNode node;
  EXPECT_EQ(start.PlayOn(node), 1);
  EXPECT_EQ(end.PlayOn(node), 2);
  EXPECT_EQ(page_start.PlayOn(node), 3);
  EXPECT_EQ(page_end.PlayOn(node), 4);
  EXPECT_EQ(abort.PlayOn(node), 5);
  EXPECT_EQ(node.calls, (std::vector<std::string>{"OnDocumentStart", "OnDocumentEnd", "OnPageStart", "OnPageEnd",
                                                  "OnJobAbort"}));
  EXPECT_TRUE(start.IsKindOf(704) && start.IsKindOf(601) && start.IsKindOf(751));
  EXPECT_TRUE(page_end.IsKindOf(708) && !page_end.IsKindOf(704));
}

TEST_F(JobCommandTest, DocumentAndPageCommandsKeyTheirStatesAndRefuseAnythingElse) {
  // The state arrives with the node key, and the page command changes it to the page key.
  GPageStart page(new GState(attrid::kNodeState), 0);
  GObject* page_state = page.GetState();
  EXPECT_EQ(page_state->GetId(), attrid::kPageState);
  auto* bundle = new GGraphicBundle();
  // Keeps the bundle alive after the refusal, so its count can still be read. The 0 expected
  // below, with watch still holding it, means the command kept no reference.
  GCountedPtr watch(bundle);
  page.SetState(bundle);  // held elsewhere here, so only released; unheld it would be deleted
  EXPECT_EQ(watch->RefCount(), 0);
  EXPECT_EQ(page.GetState(), page_state);
  EXPECT_EQ(page_state->GetId(), attrid::kPageState);

  GDocumentEnd end(u"doc", u"LPT1:", 0);
  EXPECT_EQ(end.GetState()->GetId(), attrid::kDocumentState);
  auto* state = new GState(attrid::kNodeState);
  // Replaces the default state and changes the key on the same object instead of copying it, so
  // the caller's pointer shows the document key too.
  end.SetState(state);
  EXPECT_EQ(end.GetState(), state);
  EXPECT_EQ(state->GetId(), attrid::kDocumentState);

  // A bundle is refused by the constructor as well; the command then ends up with a plain state
  // keyed for documents, not with none.
  GDocumentStart wrong(u"doc", "job", u"LPT1:", nullptr, new GGraphicBundle(), 0);
  ASSERT_NE(wrong.GetStateBag(), nullptr);
  EXPECT_EQ(wrong.GetStateBag()->TypeId(), GState::kClassId);
  EXPECT_EQ(wrong.GetState()->GetId(), attrid::kDocumentState);
}

TEST_F(JobCommandTest, CopiesShareTheChannelAndNoCommandDeletesIt) {
  // The channels are locals, so a command that deleted one would free stack memory.
  GMemoryOutputStream channel;
  auto start = std::make_unique<GDocumentStart>(u"doc", u"LPT1:", &g_known, 0);
  start->SetOutputChannel(&channel);
  auto copy = std::make_unique<GDocumentStart>(*start);
  EXPECT_EQ(copy->GetOutputChannel(), &channel);
  EXPECT_EQ(copy->GetOriginator(), &g_known);
  EXPECT_TRUE(copy->Equals(start.get()));
  // Recording another channel forgets the shared one; deleting either command leaves it alive.
  GMemoryOutputStream other;
  copy->SetOutputChannel(&other);
  start.reset();
  // Taking the channel hands the pointer out and leaves the command with null.
  EXPECT_EQ(copy->TakeOutputChannel(), &other);
  EXPECT_EQ(copy->GetOutputChannel(), nullptr);
  copy.reset();
  EXPECT_EQ(channel.Open(u"doc"), 0);  // still usable: the node that made it deletes it
}

TEST_F(JobCommandTest, EqualityNeedsTheSameClassNamesAndOriginator) {
  Originator other(9);
  const GDocumentStart a(u"doc", u"LPT1:", &g_known, 0);
  // The unequal rows each change one thing against a: the originator, the port, the document name,
  // or the class while both names stay the same.
  const struct {
    const char* what;
    std::unique_ptr<GObject> b;
    bool equal;
  } cases[] = {
      {"same", std::make_unique<GDocumentStart>(u"doc", u"LPT1:", &g_known, 0), true},
      {"other originator", std::make_unique<GDocumentStart>(u"doc", u"LPT1:", &other, 0), false},
      {"other port", std::make_unique<GDocumentStart>(u"doc", u"LPT2:", &g_known, 0), false},
      {"other document", std::make_unique<GDocumentStart>(u"doc2", u"LPT1:", &g_known, 0), false},
      {"document end", std::make_unique<GDocumentEnd>(u"doc", u"LPT1:", 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The states are distinct but equal (both empty, both keyed 246).
    EXPECT_EQ(a.Equals(c.b.get()), c.equal);
  }
  // Two page commands made with defaults still differ when their classes do.
  EXPECT_FALSE(GPageStart().Equals(std::make_unique<GPageEnd>().get()));
  EXPECT_TRUE(GPageStart().Equals(std::make_unique<GPageStart>().get()));
}

TEST_F(JobCommandTest, StoredBytesOfAnAbortAndADocumentStart) {
  GJobAbort abort(7);
  // The serial is part of the stored bytes, so it is set by hand to make them predictable.
  abort.SetSerial(1);
  // object part (version, id, serial) | command version, nil state | abort version
  EXPECT_EQ(Binary(&abort), Hex("3a c902 7b 01000000 07000000 01000000 01000000 40 00000000 01000000 7d"));

  GDocumentStart start(u"d", u"P", &g_known, 0);
  start.SetState(nullptr);  // refused: the start keeps its document state
  ASSERT_NE(start.GetState(), nullptr);
  // Since SetState refuses null, detaching is how the start gets to store a nil state. The pointer
  // takes over the detached state.
  GCountedPtr keep(start.DetachState());
  start.SetSerial(2);
  // ... | command version, nil | document version, "d", "P" | start version, flag 1, cookie 0x1234
  EXPECT_EQ(Binary(&start), Hex("3a c102 7b 01000000 00000000 02000000 01000000 40 00000000"
                                " 01000000 01000000 6400 01000000 5000"
                                " 01000000 01000000 34120000 7d"));
  // A start without a state has to pass through all four encodings too.
  for (int kind = 0; kind < 4; ++kind) RoundTrip(&start, kind);
}

TEST_F(JobCommandTest, ARestoredStartFindsItsOriginatorOnlyThroughTheServer) {
  GDocumentStart start(u"doc", "job", u"LPT1:", &g_known, nullptr, 0);
  Originator gone(0x99);
  GDocumentStart lost(u"doc", "job", u"LPT1:", &gone, nullptr, 0);
  // A start stores its originator's cookie, not the pointer, and restoring asks this function to
  // turn the cookie back into an object.
  SetOriginatorLookup(&LookUp);
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    GCountedPtr back = RoundTrip(&start, kind);
    auto* s = back.As<GDocumentStart>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetOriginator(), &g_known);
    EXPECT_EQ(s->GetDocumentName(), u"doc");
    EXPECT_EQ(s->GetPortName(), u"LPT1:");
    EXPECT_EQ(s->GetJobName(), "");  // not stored
    EXPECT_EQ(s->GetState()->GetId(), attrid::kDocumentState);
    GCountedPtr lost_back = RoundTrip(&lost, kind);
    // The cookie 0x99 was stored, but LookUp does not know it; the restore still succeeds, with a
    // null originator.
    EXPECT_EQ(lost_back.As<GDocumentStart>()->GetOriginator(), nullptr);
  }
  // With no lookup set, even the known cookie 0x1234 gives null. This also leaves no lookup behind
  // for later tests.
  SetOriginatorLookup(nullptr);
  GCountedPtr back = RoundTrip(&start, kBinaryKind);
  EXPECT_EQ(back.As<GDocumentStart>()->GetOriginator(), nullptr);
}

TEST_F(JobCommandTest, PageAndEndCommandsRoundTripWithTheirStates) {
  auto* state = new GState(attrid::kPageState);
  state->AddChild(new GValueAttribute(2, 40));
  // Between them these cover a state with a child attribute, an empty state and an abort, which
  // stores nil.
  const std::vector<std::shared_ptr<GCommand>> commands = {
      std::make_shared<GPageStart>(state, 3), std::make_shared<GPageEnd>(new GState(), 4),
      std::make_shared<GDocumentEnd>(u"doc", u"port", 5), std::make_shared<GJobAbort>(6)};
  for (const auto& c : commands) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << c->TypeId() << " kind " << kind);
      GCountedPtr back = RoundTrip(c.get(), kind);
      ASSERT_TRUE(back);
      // Asked from both sides, since the answer comes from the object that is asked.
      EXPECT_TRUE(back->Equals(c.get()));
      EXPECT_TRUE(c->Equals(back.Get()));
    }
  }
}

TEST_F(JobCommandTest, TheFirstHalfCommandIsADocumentCommandStoredWithItsVersion) {
  // Restoring creates an object from its stored class id, so the entries must be registered before
  // the round trips.
  GClassFactory::Register(GraphicsLibraryCommandEntries());
  GManualDuplexFirstHalf command(u"doc", u"port", 0);
  EventNode node;
  EXPECT_EQ(command.PlayOn(node), 1);
  EXPECT_EQ(node.calls, (std::vector<std::string>{"OnManualDuplexFirstHalf"}));
  EXPECT_TRUE(command.IsKindOf(classid::kDocumentCommand) && command.IsKindOf(GCommand::kClassId) &&
              command.IsKindOf(classid::kObject));
  // It shares the document-command base with a document end but does not derive from it.
  EXPECT_FALSE(command.IsKindOf(GDocumentEnd::kClassId));
  // The same layout as a document end: the document-command part and the class version.
  GDocumentEnd end(u"doc", u"port", 0);
  EXPECT_EQ(command.StoreSize(), end.StoreSize());
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    GCountedPtr back = RoundTrip(&command, kind);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->TypeId(), classid::kManualDuplexFirstHalf);
    EXPECT_TRUE(back->Equals(&command));
  }
  GClassFactory::Unregister(GraphicsLibraryCommandEntries());
}

}  // namespace
