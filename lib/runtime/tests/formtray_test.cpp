/*
 * Checks the table that ties paper trays to forms and media, first in memory and then as stored
 * bytes. The in-memory tests fill a database with SetAssociation, change it by resetting, removing
 * or clearing, and read it back by tray, form or media, falling back to the default form 0 and
 * media 11913. The tests on the PaperTest fixture write objects to the stream kinds and read them
 * back, compare single bytes of the layout, and cut the data short. Every test builds its own
 * objects, so their order does not matter.
 */
#include "runtime/formtray.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "papertest.h"
#include "runtime/media.h"
#include "runtime/paperdev.h"

namespace {

using FormToTrayTest = PaperTest;

// The trays come in the order the associations are held, not sorted, so the expected lists below
// check that order as well.
std::vector<int16_t> Trays(const GFormToTrayDatabase& db) {
  std::vector<int16_t> trays;
  db.GetTrays(trays);
  return trays;
}

TEST(FormToTrayDatabase, NewDatabaseAnswersTheDefaults) {
  const GFormToTrayDatabase db(510);
  EXPECT_EQ(db.GObject::GetId(), 510);
  EXPECT_EQ(db.GetDefaultMedia(), 11913);
  EXPECT_EQ(db.GetDefaultForm(), 0);
  // Unknown trays answer the defaults instead of an error; HasTray is what tells a missing tray
  // from one set to the defaults.
  for (int16_t tray : {0, 1, 3, 7, 261}) {
    EXPECT_EQ(db.GetFormForTray(tray), 0);
    EXPECT_EQ(db.GetMediaForTray(tray), 11913);
    EXPECT_FALSE(db.HasTray(tray));
  }
  EXPECT_FALSE(db.HasAssignments());
  EXPECT_EQ(db.GetFirstAssignedForm(), 0);
  EXPECT_EQ(db.GetFirstAssignedMedia(), 11913);
  EXPECT_EQ(db.GetMediaForForm(9), 11913);
  EXPECT_EQ(db.GetFormForMedia(5), 0);
  EXPECT_TRUE(Trays(db).empty());
  MPeripheralHooks v;
  EXPECT_EQ(GFormToTrayDatabase(db).Accept(v), 1);
}

TEST(FormToTrayDatabase, SetAndResetATray) {
  GFormToTrayDatabase db;
  db.SetAssociation(3, 9, 11913);
  EXPECT_TRUE(db.HasAssignments());
  EXPECT_EQ(db.GetFormForTray(3), 9);
  EXPECT_EQ(db.GetMediaForTray(3), 11913);
  EXPECT_TRUE(db.IsFormAssigned(9));
  // Resetting puts the defaults into the association but keeps it: the count stays 1 and HasTray
  // stays true, while HasAssignments turns false because it goes by the values.
  db.ResetTray(3);
  EXPECT_EQ(db.GetAssociations().GetCount(), 1u);
  ASSERT_NE(db.FindAssociationByTray(3), nullptr);
  EXPECT_EQ(db.GetFormForTray(3), 0);
  EXPECT_EQ(db.GetMediaForTray(3), 11913);
  EXPECT_TRUE(db.HasTray(3));
  EXPECT_FALSE(db.HasAssignments());
  EXPECT_FALSE(db.IsFormAssigned(9));
  // Resetting a tray without an assignment adds one with the defaults.
  db.ResetTray(4);
  EXPECT_EQ(Trays(db), (std::vector<int16_t>{3, 4}));
}

TEST(FormToTrayDatabase, SettingATrayAgainKeepsOnlyTheSecondAssignment) {
  GFormToTrayDatabase db;
  db.SetAssociation(1, 5, 100);
  db.SetAssociation(3, 9, 200);
  db.SetAssociation(2, 9, 300);
  // Tray 3's old association goes and the new one joins the end, so the order turns from 1, 3, 2
  // into 1, 2, 3. Form 9 is then left with tray 2 alone, and media 200 can no longer be found.
  db.SetAssociation(3, 11, 400, u"Legal");
  EXPECT_EQ(Trays(db), (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(db.GetFormForTray(3), 11);
  EXPECT_EQ(db.GetMediaForTray(3), 400);
  EXPECT_EQ(db.FindAssociationByTray(3)->GetName(), u"Legal");
  // Lookups by form and media take the first association in order.
  EXPECT_EQ(db.GetMediaForForm(9), 300);
  EXPECT_EQ(db.GetFormForMedia(400), 11);
  EXPECT_EQ(db.FindAssociationByForm(9)->GetTray(), 2);
  EXPECT_EQ(db.FindAssociationByMedia(100)->GetTray(), 1);
  EXPECT_EQ(db.FindAssociationByMedia(200), nullptr);
  EXPECT_EQ(db.GetFirstAssignedForm(), 5);
  EXPECT_EQ(db.GetFirstAssignedMedia(), 100);
}

TEST(FormToTrayDatabase, AssignmentTests) {
  GFormToTrayDatabase db;
  db.SetAssociation(1, 0, 11913);
  db.SetAssociation(2, 0, 77);
  db.SetAssociation(4, 12, 11913, u"Envelope");
  EXPECT_TRUE(db.HasAssignments());
  // The first assigned form skips the default form, the first assigned media the default media.
  EXPECT_EQ(db.GetFirstAssignedForm(), 12);
  EXPECT_EQ(db.GetFirstAssignedMedia(), 77);
  // Form 12 and media 77 are both assigned, but on trays 4 and 2, so the pair is not. Form 0 with
  // media 11913 counts although both are defaults, because tray 1 holds exactly that pair.
  const struct {
    int16_t form, media;
    bool form_assigned, media_assigned, both;
  } cases[] = {
      {0, 11913, true, true, true}, {0, 77, true, true, true},     {12, 11913, true, true, true},
      {12, 77, true, true, false},  {13, 78, false, false, false}, {0, 78, true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db.IsFormAssigned(c.form), c.form_assigned) << c.form;
    EXPECT_EQ(db.IsMediaAssigned(c.media), c.media_assigned) << c.media;
    EXPECT_EQ(db.IsFormWithMediaAssigned(c.form, c.media), c.both) << c.form << "/" << c.media;
  }
  EXPECT_TRUE(db.IsFormWithNameAssigned(12, u"Envelope"));
  EXPECT_FALSE(db.IsFormWithNameAssigned(12, u"envelope"));
  // Form and name must meet in one association: "Envelope" belongs to form 12 on tray 4.
  EXPECT_FALSE(db.IsFormWithNameAssigned(0, u"Envelope"));
  EXPECT_TRUE(db.IsFormWithNameAssigned(0, u""));
}

TEST(FormToTrayDatabase, RemoveClearAndCopies) {
  GFormToTrayDatabase db;
  db.SetAssociation(1, 5, 100);
  db.SetAssociation(2, 6, 200);
  // The copy has associations of its own: removing tray 1 from db leaves both trays in the copy,
  // and clearing the copy leaves form 6 on db's tray 2.
  GFormToTrayDatabase copy(db);
  EXPECT_TRUE(copy.Equals(&db));
  EXPECT_EQ(db.RemoveTray(1), 1);
  // Removing takes the association out, unlike a reset, so a second call finds nothing and returns
  // 0.
  EXPECT_EQ(db.RemoveTray(1), 0);
  EXPECT_FALSE(copy.Equals(&db));
  EXPECT_EQ(Trays(copy), (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(Trays(db), (std::vector<int16_t>{2}));
  copy.Clear();
  EXPECT_EQ(copy.GetAssociations().GetCount(), 0u);
  EXPECT_EQ(db.GetFormForTray(2), 6);
}

TEST(FormToTrayDatabase, TrayListGrowsBySixtyFourEntries) {
  GFormToTrayDatabase db;
  for (int16_t t = 0; t < 70; ++t) db.SetAssociation(t, 1, 1);
  std::vector<int16_t> trays;
  db.GetTrays(trays);
  ASSERT_EQ(trays.size(), 70u);
  // Seventy trays overrun the first 64 places, so a second step makes 128. The vector has to start
  // empty for that figure.
  EXPECT_EQ(trays.capacity(), 128u);
  EXPECT_EQ(trays[69], 69);
}

TEST(FormToTrayAssociation, FieldsAndEquality) {
  const GFormToTrayAssociation a(3, 9, 11913, u"A4");
  EXPECT_EQ(a.GetTray(), 3);
  EXPECT_EQ(a.GetForm(), 9);
  EXPECT_EQ(a.GetMedia(), 11913);
  EXPECT_EQ(a.GetName(), u"A4");
  const GFormToTrayAssociation same(3, 9, 11913, u"A4");
  EXPECT_TRUE(a.Equals(&same));
  // Each of these differs from a in exactly one field, so equality must cover all four.
  const GFormToTrayAssociation others[] = {
      {4, 9, 11913, u"A4"}, {3, 8, 11913, u"A4"}, {3, 9, 11914, u"A4"}, {3, 9, 11913, u""}};
  for (const auto& o : others) EXPECT_FALSE(a.Equals(&o));
  const GFormToTrayAssociation d;
  EXPECT_EQ(d.GetTray(), 0);
  EXPECT_EQ(d.GetName(), u"");
}

TEST_F(FormToTrayTest, RoundTripKeepsAssociationsAndDefaults) {
  GFormToTrayDatabase db(510);
  db.SetAssociation(3, 9, 11913, u"Letter \u00e9");
  db.SetAssociation(1, 0, 12);
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip<GFormToTrayDatabase>(db, kind);
    auto* r = back.As<GFormToTrayDatabase>();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Equals(&db)) << kind;
    EXPECT_EQ(r->GetFormForTray(3), 9);
    EXPECT_EQ(r->FindAssociationByTray(3)->GetName(), u"Letter \u00e9");
    // Tray 2 was never set, so these two lookups show that the defaults survive the store.
    EXPECT_EQ(r->GetMediaForTray(2), 11913);
    EXPECT_EQ(r->GetFormForTray(2), 0);
    EXPECT_EQ(Trays(*r), (std::vector<int16_t>{3, 1}));
  }
}

TEST_F(FormToTrayTest, StoredLayoutWritesTheCompositeInPlace) {
  GFormToTrayDatabase db(510);
  db.SetAssociation(3, 9, 7, u"A");
  const std::vector<uint8_t> bytes = StoreToBytes(&db, kBinaryKind);
  // After the database's class version 1 comes the composite's own part (root: version, id 0, serial),
  // not an object framing (':').
  EXPECT_EQ(Hex(bytes, 24, 4), "01 00 00 00");
  EXPECT_EQ(Hex(bytes, 28, 8), "01 00 00 00 00 00 00 00");
  // The association: version 1, then form, tray and media as nested value attributes, then the name.
  const std::vector<uint8_t> assoc = StoreToBytes(db.FindAssociationByTray(3), kBinaryKind);
  EXPECT_EQ(Hex(assoc, 24, 4), "01 00 00 00");
  // 3a is the ':' that opens an object, and fb 02 is 0x02FB with the low byte first, which is 763.
  EXPECT_EQ(Hex(assoc, 28, 3), "3a fb 02");  // class 763
  // The name closes the record: length 1 in four bytes, "A" as 41 00, then 7d, the '}' that ends
  // the object.
  EXPECT_EQ(Hex(assoc, assoc.size() - 7, 7), "01 00 00 00 41 00 7d");
}

// Stored sizes are exact for every class of the paper path, in the file form, and a cut store is a
// failed read in every form.
TEST_F(FormToTrayTest, StoreSizeMatchesTheFileFormAndTruncatedInputFailsForEveryPaperClass) {
  GFormToTrayDatabase db(510);
  db.SetAssociation(3, 9, 11913, u"Letter");
  auto media = std::make_unique<GMedia>("A4", GShortSize{4960, 7016}, GShortSize{4760, 6816}, GShortPoint{100, 100},
                                        0, 9, 600, 600, 190, 2, "x", "Plain");
  GMediaPool pool(189);
  pool.AddChoice(media->Copy());
  // The tray gets a copy of its own, as media is still stored and compared by itself below.
  GTray tray(1, "Tray 1", "", "Tray 1", 1, 0, 0, 250, 10, std::make_unique<GMedia>(*media), 0);
  GBin bin(2, "Top", "", "Top", 1, 0, 0, 250, 10, 1, 0);
  GPaperHandlingDevice device(3, "Main", "", "Main", 0, 0, 1, 2, 0, 90);
  auto* set = new GAttributeComposite(0);
  set->AddChild(tray.Copy());
  device.AddElement(1, set);
  // A null element is part of the stored device too, and the device must still come back equal.
  device.AddElement(2, nullptr);
  const GObject* objects[] = {&db, media.get(), &pool, &tray, &bin, &device, db.FindAssociationByTray(3)};
  for (const GObject* o : objects) {
    const std::vector<uint8_t> bytes = FileForm(*o);
    EXPECT_EQ(bytes.size(), StoredObjectSize(o)) << o->TypeId();
    GCountedPtr back = FromFileForm(bytes);
    EXPECT_TRUE(back && back->Equals(o)) << o->TypeId();
    // Every shorter input is a failed read, in the file form and in each stream kind.
    for (size_t n = 0; n < bytes.size(); ++n) {
      // The count n stops one short of the full length, so the longest cut loses just the last
      // byte and must still fail.
      GMemorySource source(bytes.data(), n);
      auto in = MakeFileFormInStream(source);
      EXPECT_FALSE(ReadObject(*in)) << o->TypeId() << " cut at " << n;
    }
    for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
      const std::vector<uint8_t> stream = StoreToBytes(o, kind);
      for (size_t n = 0; n < stream.size(); ++n)
        EXPECT_FALSE(RestoreFromBytes(std::span(stream.data(), n), kind))
            << o->TypeId() << " kind " << kind << " cut at " << n;
    }
  }
}

}  // namespace
