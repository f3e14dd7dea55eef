// The three-way merge of a stored settings tree: a writer's changes since it read the store, applied to
// the store as another writer left it meanwhile.
#include "runtime/storemerge.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/attrib.h"
#include "core/state.h"
#include "core/valattr.h"
#include "runtime/formtray.h"
#include "runtime/tests/attrbuild.h"

namespace {

using attrbuild::C;
using attrbuild::V;

GStringAttribute* S(const char* text, int32_t id) { return new GStringAttribute(text, id); }

// A record of the watermark list: its name and its size.
GAttributeComposite* Mark(const char* name, int16_t size) { return C(380, {S(name, 384), V(size, 390)}); }

// A recorded configuration source: its model entry and memory.
GAttributeComposite* Source(int16_t model, int16_t memory) { return C(0, {V(model, 927), V(memory, 925)}); }

// A tree as text: composites as id{children}, values as id=value, strings as id='text', the form-to-tray
// database as id<tray:form/media ...>.
std::string TextStoremerge(const GObject* object) {
  if (object == nullptr) return "none";
  if (const auto* value = dynamic_cast<const GValueAttribute*>(object))
    return std::to_string(value->GetId()) + "=" + std::to_string(value->GetValue());
  if (const auto* text = dynamic_cast<const GStringAttribute*>(object))
    return std::to_string(text->GetId()) + "='" + text->GetString() + "'";
  if (const auto* db = dynamic_cast<const GFormToTrayDatabase*>(object)) {
    std::string out = std::to_string(db->GetId()) + "<";
    for (uint32_t i = 0; i < db->GetAssociations().GetCount(); ++i) {
      const auto* a = dynamic_cast<const GFormToTrayAssociation*>(db->GetAssociations().ChildAt(i));
      out += (i != 0 ? " " : "") + std::to_string(a->GetTray()) + ":" + std::to_string(a->GetForm()) + "/" +
             std::to_string(a->GetMedia());
    }
    return out + ">";
  }
  const auto* composite = dynamic_cast<const GAttributeComposite*>(object);
  if (composite == nullptr) return "?";
  std::string out = std::to_string(composite->GetId()) + "{";
  for (uint32_t i = 0; i < composite->GetCount(); ++i) out += (i != 0 ? " " : "") + TextStoremerge(composite->ChildAt(i));
  return out + "}";
}

// The serials of a tree's composites, in order.
std::string Serials(const GObject* object) {
  const auto* composite = dynamic_cast<const GAttributeComposite*>(object);
  if (composite == nullptr) return "";
  std::string out = std::to_string(composite->GetSerial()) + "(";
  for (uint32_t i = 0; i < composite->GetCount(); ++i) out += Serials(composite->ChildAt(i));
  return out + ")";
}

GFormToTrayDatabase* TraysStoremerge(std::initializer_list<std::array<int16_t, 3>> associations) {
  auto* db = new GFormToTrayDatabase(510);
  for (const auto& [tray, form, media] : associations) db->SetAssociation(tray, form, media);
  return db;
}

// The store as both writers read it: installed options, the watermark list, the recorded sources and the
// form-to-tray database.
GAttributeComposite* Read() {
  return C<GState>(365, {V(1, 307), V(160, 925), S("K4710B", 315), C(378, {Mark("", 80), Mark("Draft", 220)}),
                         C(1120, {Source(14113, -101), Source(14118, 160)}), TraysStoremerge({{1, 0, 11913}, {2, 9, 11913}})});
}

// A copy of the store as read, changed.
using Change = std::function<void(GAttributeComposite*)>;
GAttributeComposite* Changed(const Change& change) {
  GAttributeComposite* tree = Read();
  if (change) change(tree);
  return tree;
}

void Set(GAttributeComposite* tree, int32_t id, int16_t value) { FindKind<GValueAttribute>(tree, id)->SetValue(value); }
GAttributeComposite* List(GAttributeComposite* tree, int32_t id) { return FindKind<GAttributeComposite>(tree, id); }
GFormToTrayDatabase* Database(GAttributeComposite* tree) { return FindKind<GFormToTrayDatabase>(tree, 510); }
void Drop(GAttributeComposite* list, uint32_t index) { DropObject(list->RemoveChild(list->ChildAt(index))); }

TEST(StoreMergeTest, AWritersChangesGoIntoTheStoreAsItStands) {
  struct Case {
    const char* name;
    Change mine;    // what the committing writer changed since it read the store
    Change theirs;  // what the store holds now that it did not hold then
    std::string merged;
  };
  const Case cases[] = {
      {"nothing changed by the writer: the store as it stands", nullptr, [](auto* t) { Set(t, 307, 0); },
       "365{307=0 925=160 315='K4710B' 378{380{384='' 390=80} 380{384='Draft' 390=220}} "
       "1120{0{927=14113 925=-101} 0{927=14118 925=160}} 510<1:0/11913 2:9/11913>}"},
      {"nothing changed meanwhile: the writer's tree", [](auto* t) { Set(t, 925, 224); }, nullptr,
       "365{307=1 925=224 315='K4710B' 378{380{384='' 390=80} 380{384='Draft' 390=220}} "
       "1120{0{927=14113 925=-101} 0{927=14118 925=160}} 510<1:0/11913 2:9/11913>}"},
      {"values of their own: both kept", [](auto* t) { Set(t, 925, 224); },
       [](auto* t) { FindKind<GStringAttribute>(t, 315)->SetString(""); },
       "365{307=1 925=224 315='' 378{380{384='' 390=80} 380{384='Draft' 390=220}} "
       "1120{0{927=14113 925=-101} 0{927=14118 925=160}} 510<1:0/11913 2:9/11913>}"},
      {"one value changed by both: the writer's", [](auto* t) { Set(t, 925, 224); }, [](auto* t) { Set(t, 925, 96); },
       "365{307=1 925=224 315='K4710B' 378{380{384='' 390=80} 380{384='Draft' 390=220}} "
       "1120{0{927=14113 925=-101} 0{927=14118 925=160}} 510<1:0/11913 2:9/11913>}"},
      {"a watermark added by each: both, the writer's after the one added first",
       [](auto* t) { List(t, 378)->AddChild(Mark("Mine", 100)); },
       [](auto* t) { List(t, 378)->AddChild(Mark("Theirs", 120)); },
       "365{307=1 925=160 315='K4710B' 378{380{384='' 390=80} 380{384='Draft' 390=220} 380{384='Theirs' 390=120} "
       "380{384='Mine' 390=100}} 1120{0{927=14113 925=-101} 0{927=14118 925=160}} 510<1:0/11913 2:9/11913>}"},
      {"a watermark added by the writer in the middle: after the one it follows",
       [](auto* t) {
         GAttributeComposite* list = List(t, 378);
         list->RemoveAll();
         for (GObject* mark : {Mark("Mine", 100), Mark("", 80), Mark("Draft", 220)}) list->AddChild(mark);
       },
       [](auto* t) { Drop(List(t, 378), 0); },
       "365{307=1 925=160 315='K4710B' 378{380{384='Mine' 390=100} 380{384='Draft' 390=220}} "
       "1120{0{927=14113 925=-101} 0{927=14118 925=160}} 510<1:0/11913 2:9/11913>}"},
      {"a watermark removed by the writer, another one changed meanwhile",
       [](auto* t) { Drop(List(t, 378), 0); },
       [](auto* t) { Set(static_cast<GAttributeComposite*>(List(t, 378)->ChildAt(1)), 390, 200); },
       "365{307=1 925=160 315='K4710B' 378{380{384='Draft' 390=200}} "
       "1120{0{927=14113 925=-101} 0{927=14118 925=160}} 510<1:0/11913 2:9/11913>}"},
      {"a watermark changed by the writer and removed meanwhile: the writer's change wins",
       [](auto* t) { Set(static_cast<GAttributeComposite*>(List(t, 378)->ChildAt(1)), 390, 150); },
       [](auto* t) { Drop(List(t, 378), 1); },
       "365{307=1 925=160 315='K4710B' 378{380{384='' 390=80} 380{384='Draft' 390=150}} "
       "1120{0{927=14113 925=-101} 0{927=14118 925=160}} 510<1:0/11913 2:9/11913>}"},
      {"a watermark removed by the writer and changed meanwhile: the removal wins",
       [](auto* t) { Drop(List(t, 378), 1); },
       [](auto* t) { Set(static_cast<GAttributeComposite*>(List(t, 378)->ChildAt(1)), 390, 150); },
       "365{307=1 925=160 315='K4710B' 378{380{384='' 390=80}} "
       "1120{0{927=14113 925=-101} 0{927=14118 925=160}} 510<1:0/11913 2:9/11913>}"},
      {"the recorded sources by their model entry",
       [](auto* t) { Set(static_cast<GAttributeComposite*>(List(t, 1120)->ChildAt(1)), 925, 224); },
       [](auto* t) { Set(static_cast<GAttributeComposite*>(List(t, 1120)->ChildAt(0)), 925, 96); },
       "365{307=1 925=160 315='K4710B' 378{380{384='' 390=80} 380{384='Draft' 390=220}} "
       "1120{0{927=14113 925=96} 0{927=14118 925=224}} 510<1:0/11913 2:9/11913>}"},
      {"trays assigned by each: both", [](auto* t) { Database(t)->SetAssociation(1, 23, 11913); },
       [](auto* t) { Database(t)->RemoveTray(2); },
       "365{307=1 925=160 315='K4710B' 378{380{384='' 390=80} 380{384='Draft' 390=220}} "
       "1120{0{927=14113 925=-101} 0{927=14118 925=160}} 510<1:23/11913>}"},
      {"entries that cannot be told apart: the writer's list",
       [](auto* t) { List(t, 1120)->AddChild(C(0, {V(1, 925)})); },
       [](auto* t) { List(t, 1120)->AddChild(Source(14120, 96)); },
       "365{307=1 925=160 315='K4710B' 378{380{384='' 390=80} 380{384='Draft' 390=220}} "
       "1120{0{927=14113 925=-101} 0{927=14118 925=160} 0{925=1}} 510<1:0/11913 2:9/11913>}"},
      {"a watermark without a name added by each writer: both, known by their places",
       [](auto* t) { List(t, 378)->AddChild(C(380, {V(1, 390)})); },
       [](auto* t) { List(t, 378)->AddChild(Mark("Theirs", 120)); },
       "365{307=1 925=160 315='K4710B' 378{380{384='' 390=80} 380{384='Draft' 390=220} 380{384='Theirs' 390=120} "
       "380{390=1}} 1120{0{927=14113 925=-101} 0{927=14118 925=160}} 510<1:0/11913 2:9/11913>}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<GAttributeComposite> base(Read());
    const std::unique_ptr<GAttributeComposite> mine(Changed(c.mine));
    const std::unique_ptr<GAttributeComposite> theirs(Changed(c.theirs));
    const std::unique_ptr<GObject> merged(storemerge::Merge(base.get(), mine.get(), theirs.get()));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->TypeId(), GState::kClassId);
    EXPECT_EQ(TextStoremerge(merged.get()), c.merged);
    // Where nothing changed meanwhile the merge is the writer's tree, stored as the writer's tree is (a
    // commit tried again after a failed one writes the same bytes).
    if (!c.theirs) {
      EXPECT_TRUE(merged->Equals(mine.get()));
      EXPECT_EQ(Serials(merged.get()), Serials(mine.get()));
    }
  }
}

// Without the tree as the writer read it, or without a store to merge into, the writer's tree is written.
TEST(StoreMergeTest, WithoutTheTreeAsReadOrAStoreTheWritersTreeIsTaken) {
  const std::unique_ptr<GAttributeComposite> read(Read());
  const std::unique_ptr<GAttributeComposite> mine(Changed([](auto* t) { Set(t, 925, 224); }));
  const std::unique_ptr<GAttributeComposite> theirs(Changed([](auto* t) { Set(t, 307, 0); }));
  for (const auto& [base, store] : {std::pair<const GObject*, const GObject*>{nullptr, theirs.get()},
                                    std::pair<const GObject*, const GObject*>{read.get(), nullptr}}) {
    const std::unique_ptr<GObject> merged(storemerge::Merge(base, mine.get(), store));
    ASSERT_NE(merged, nullptr);
    EXPECT_TRUE(merged->Equals(mine.get()));
  }
  EXPECT_EQ(storemerge::Merge(read.get(), nullptr, theirs.get()), nullptr);
}

// A record of a watermark list as entries keep an identity: name, text, size and identity (none: a record
// stored before records had identities).
GAttributeComposite* Entry(const char* name, const char* text, int16_t size, const char* identity) {
  GAttributeComposite* record = C(380, {S(name, 384), S(text, 385), V(size, 390)});
  if (identity != nullptr) record->AddChild(S(identity, 1129));
  return record;
}

// A watermark list of those records.
GAttributeComposite* Marks(std::initializer_list<GObject*> records) { return C(378, records); }

// The entries of a list merged by their identities, whatever their names, from an empty list and from a
// list of one entry (where no list holds two entries of one id) as from longer ones: two entries added
// stay two, an edit of an entry replaced meanwhile stays beside the replacement, a rename and an edit of
// one entry both go into it. Records stored before records had identities go by their names.
TEST(StoreMergeTest, ListEntriesAreKnownByTheirIdentities) {
  using Make = GAttributeComposite* (*)();
  struct Case {
    const char* name;
    Make base, mine, theirs;
    std::string merged;
  };
  const Case cases[] = {
      {"an empty list, one entry added by each: both",  //
       [] { return Marks({}); }, [] { return Marks({Entry("Mine", "M", 100, "a")}); },
       [] { return Marks({Entry("Theirs", "T", 120, "b")}); },
       "378{380{384='Theirs' 385='T' 390=120 1129='b'} 380{384='Mine' 385='M' 390=100 1129='a'}}"},
      {"an empty list, one entry of one name added by each: both",  //
       [] { return Marks({}); }, [] { return Marks({Entry("Draft", "M", 100, "a")}); },
       [] { return Marks({Entry("Draft", "T", 120, "b")}); },
       "378{380{384='Draft' 385='T' 390=120 1129='b'} 380{384='Draft' 385='M' 390=100 1129='a'}}"},
      {"an empty list, records without identities of one name added by each: one, the writer's",  //
       [] { return Marks({}); }, [] { return Marks({Entry("Draft", "M", 100, nullptr)}); },
       [] { return Marks({Entry("Draft", "T", 120, nullptr)}); }, "378{380{384='Draft' 385='M' 390=100}}"},
      {"one entry, edited by the writer and deleted meanwhile: the edit",  //
       [] { return Marks({Entry("A", "a", 80, "a")}); }, [] { return Marks({Entry("A", "a", 150, "a")}); },
       [] { return Marks({}); }, "378{380{384='A' 385='a' 390=150 1129='a'}}"},
      {"one entry, deleted by the writer and edited meanwhile: deleted",  //
       [] { return Marks({Entry("A", "a", 80, "a")}); }, [] { return Marks({}); },
       [] { return Marks({Entry("A", "a", 150, "a")}); }, "378{}"},
      {"one entry, edited by the writer and replaced meanwhile: the replacement and the edit",  //
       [] { return Marks({Entry("A", "a", 80, "a")}); }, [] { return Marks({Entry("A", "a", 150, "a")}); },
       [] { return Marks({Entry("B", "b", 200, "b")}); },
       "378{380{384='B' 385='b' 390=200 1129='b'} 380{384='A' 385='a' 390=150 1129='a'}}"},
      {"one entry, replaced by the writer and edited meanwhile: the replacement",  //
       [] { return Marks({Entry("A", "a", 80, "a")}); }, [] { return Marks({Entry("B", "b", 200, "b")}); },
       [] { return Marks({Entry("A", "a", 150, "a")}); }, "378{380{384='B' 385='b' 390=200 1129='b'}}"},
      {"renamed by the writer and edited meanwhile: renamed and edited",  //
       [] { return Marks({Entry("", "", 80, "n"), Entry("A", "a", 80, "a")}); },
       [] { return Marks({Entry("", "", 80, "n"), Entry("Final", "a", 80, "a")}); },
       [] { return Marks({Entry("", "", 80, "n"), Entry("A", "a", 150, "a")}); },
       "378{380{384='' 385='' 390=80 1129='n'} 380{384='Final' 385='a' 390=150 1129='a'}}"},
      {"one entry edited by both, in other fields: both edits",  //
       [] { return Marks({Entry("A", "a", 80, "a")}); }, [] { return Marks({Entry("A", "a", 150, "a")}); },
       [] { return Marks({Entry("A", "theirs", 80, "a")}); }, "378{380{384='A' 385='theirs' 390=150 1129='a'}}"},
      {"one entry edited by both in one field: the writer's",  //
       [] { return Marks({Entry("A", "a", 80, "a")}); }, [] { return Marks({Entry("A", "a", 150, "a")}); },
       [] { return Marks({Entry("A", "a", 200, "a")}); }, "378{380{384='A' 385='a' 390=150 1129='a'}}"},
      {"records stored without identities, two of one name: known by their names and places",  //
       [] { return Marks({Entry("A", "a", 80, nullptr), Entry("A", "b", 80, nullptr)}); },
       [] { return Marks({Entry("A", "a", 80, nullptr), Entry("A", "b", 150, nullptr)}); },
       [] { return Marks({Entry("A", "a", 80, nullptr), Entry("A", "b", 80, nullptr), Entry("C", "c", 80, nullptr)}); },
       "378{380{384='A' 385='a' 390=80} 380{384='A' 385='b' 390=150} 380{384='C' 385='c' 390=80}}"},
      {"records stored without identities, identified as the writer read them and the store is read",  //
       [] { return Marks({Entry("A", "a", 80, "=1:A"), Entry("A", "b", 80, "=2:A")}); },
       [] { return Marks({Entry("A", "a", 80, "=1:A"), Entry("Renamed", "b", 80, "=2:A")}); },
       [] { return Marks({Entry("A", "a", 80, "=1:A"), Entry("A", "b", 150, "=2:A")}); },
       "378{380{384='A' 385='a' 390=80 1129='=1:A'} 380{384='Renamed' 385='b' 390=150 1129='=2:A'}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<GAttributeComposite> base(c.base());
    const std::unique_ptr<GAttributeComposite> mine(c.mine());
    const std::unique_ptr<GAttributeComposite> theirs(c.theirs());
    const std::unique_ptr<GObject> merged(storemerge::Merge(base.get(), mine.get(), theirs.get()));
    EXPECT_EQ(TextStoremerge(merged.get()), c.merged);
    // The same lists inside a store merge alike.
    const std::unique_ptr<GAttributeComposite> baseStore(C<GState>(366, {c.base()}));
    const std::unique_ptr<GAttributeComposite> mineStore(C<GState>(366, {c.mine(), V(1, 307)}));
    const std::unique_ptr<GAttributeComposite> theirsStore(C<GState>(366, {c.theirs()}));
    const std::unique_ptr<GObject> mergedStore(storemerge::Merge(baseStore.get(), mineStore.get(), theirsStore.get()));
    EXPECT_EQ(TextStoremerge(mergedStore.get()), "366{" + c.merged + " 307=1}");
  }
}

// The identities an entry keeps: a record read without one gets one from its name and place, the same in
// every reader; a record made since the list was read as a copy of another gets a new one, the original
// keeps its own.
TEST(StoreMergeTest, EntriesAreGivenIdentitiesWhenReadAndWhenCopied) {
  const auto identities = [](GObject* list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
      auto* identity = FindKind<GStringAttribute>(static_cast<GAttributeComposite*>(list)->ChildAt(i), 1129);
      out.push_back(identity != nullptr ? identity->GetString() : "none");
    }
    return out;
  };
  const auto stored = [] {
    return C<GState>(366, {V(1, 307), Marks({Entry("", "", 80, nullptr), Entry("Draft", "a", 80, nullptr),
                                             Entry("Draft", "b", 80, nullptr), Entry("Own", "c", 80, "u"),
                                             Entry("Copy", "c", 80, "u")})});
  };
  const std::vector<std::string> read = {"=1:", "=1:Draft", "=2:Draft", "u", "u=2"};
  for (storemerge::Entries entries : {storemerge::Entries::kAsRead, storemerge::Entries::kSinceRead}) {
    const std::unique_ptr<GAttributeComposite> store(stored());
    EXPECT_EQ(storemerge::IdentitiesOf(*FindKind<GAttributeComposite>(store.get(), 378)), read);
    storemerge::IdentifyEntries(store.get(), entries);
    std::vector<std::string> expected = read;
    if (entries == storemerge::Entries::kSinceRead) {
      ASSERT_EQ(identities(store->FindById(378)).back().substr(0, 2), "u/");
      EXPECT_EQ(identities(store->FindById(378)).back().size(), 18u);
      expected.back() = identities(store->FindById(378)).back();
    }
    EXPECT_EQ(identities(store->FindById(378)), expected);
    EXPECT_EQ(storemerge::IdentitiesOf(*FindKind<GAttributeComposite>(store.get(), 378)), expected);
    // Given again, they stay.
    storemerge::IdentifyEntries(store.get(), entries);
    EXPECT_EQ(identities(store->FindById(378)), expected);
  }
  // Two entries made as copies of one differ from it and from each other; made again alike, they are
  // given the same identities again.
  const auto copies = [&identities] {
    const std::unique_ptr<GAttributeComposite> list(
        Marks({Entry("Own", "c", 80, "u"), Entry("Own", "c", 120, "u"), Entry("Own", "d", 80, "u")}));
    storemerge::IdentifyEntries(list.get(), storemerge::Entries::kSinceRead);
    return identities(list.get());
  };
  const std::vector<std::string> made = copies();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0], "u");
  EXPECT_NE(made[1], made[2]);
  EXPECT_EQ(made[1].substr(0, 2), "u/");
  EXPECT_EQ(copies(), made);
  // A user's own pool is a list itself.
  const std::unique_ptr<GAttributeComposite> pool(Marks({Entry("Own", "c", 80, nullptr)}));
  storemerge::IdentifyEntries(pool.get(), storemerge::Entries::kAsRead);
  EXPECT_EQ(identities(pool.get()), std::vector<std::string>{"=1:Own"});
}

// Two writers that each made a copy of one entry since they read the list: copies that differ in any value
// (here only their size) stay two beside the original when merged, and copies alike in every value are one.
TEST(StoreMergeTest, CopiesOfOneEntryMadeByTwoWritersStayTwoUnlessAlike) {
  const struct {
    const char* name;
    int16_t mine, theirs;  // the sizes of the writers' copies
    size_t entries;        // in the merged list
  } cases[] = {{"copies of other sizes", 120, 160, 3}, {"copies alike", 120, 120, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<GAttributeComposite> base(Marks({Entry("Own", "c", 80, "u")}));
    const std::unique_ptr<GAttributeComposite> mine(Marks({Entry("Own", "c", 80, "u"), Entry("Own", "c", c.mine, "u")}));
    const std::unique_ptr<GAttributeComposite> theirs(
        Marks({Entry("Own", "c", 80, "u"), Entry("Own", "c", c.theirs, "u")}));
    storemerge::IdentifyEntries(mine.get(), storemerge::Entries::kSinceRead);
    storemerge::IdentifyEntries(theirs.get(), storemerge::Entries::kSinceRead);
    const std::unique_ptr<GObject> merged(storemerge::Merge(base.get(), mine.get(), theirs.get()));
    const auto* list = dynamic_cast<const GAttributeComposite*>(merged.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), c.entries) << TextStoremerge(list);
    const std::string text = TextStoremerge(list);
    for (const int16_t size : {int16_t{80}, c.mine, c.theirs})
      EXPECT_NE(text.find("390=" + std::to_string(size) + " "), std::string::npos) << text;
  }
}

}  // namespace
