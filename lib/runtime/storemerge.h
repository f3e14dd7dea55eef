#pragma once
// The three-way merge of a stored settings tree: what one writer changed since it read the store, applied
// to the store as it stands when the writer commits (another writer may have changed it meanwhile).
//
// `base` is the tree as the writer read it, `mine` the tree the writer holds now, `theirs` the tree the
// store holds under the commit's lock. A part that `mine` left as `base` has it is taken from `theirs`; a
// part that `mine` changed (a value set, an entry added, changed or removed) is taken from `mine`, also
// where `theirs` changed the same part: the later commit wins that part, and every other part keeps the
// other writer's change.
//
// Composites are merged child by child. A child is known by its id. The entries of the watermark list
// (the printer's and the user's own pool) are known by their identities (IdentitiesOf), so that an entry
// renamed or edited stays itself and two entries added by two writers stay two, whatever their names. A
// child elsewhere that carries an identity is known by it too. Where several children of one composite
// share an id otherwise (the recorded configuration sources) each is known by the name it carries (its
// 927). Entries that `mine` added go after the entry they follow in `mine` and after the entries
// `theirs` added there. A list whose entries cannot be told apart (one without a name, two of one name)
// is merged whole: `mine`'s list where `mine` changed it. The form-to-tray database is merged tray by
// tray. Every other attribute is one value.
#include <string>
#include <vector>

class GObject;
class GAttributeComposite;

namespace storemerge {

// The identities of a list's entries, in its order: each entry's own identity (its string kEntryIdentity),
// unique in the list. An entry stored without one (by a driver before entries had identities) is known by
// its name and its place among the entries of that name ("=2:Draft" for the second "Draft"); an entry
// that repeats the identity of one before it, by that identity and its place among those ("...=2"). Each
// reader of one stored list answers the same identities.
std::vector<std::string> IdentitiesOf(const GAttributeComposite& list);

// When the entries of a list were made, for IdentifyEntries.
enum class Entries {
  kAsRead,     // as a store held them
  kSinceRead,  // in a list changed since it was read: an entry that repeats another's identity is a copy
};

// Gives each entry of the tree's watermark list (the tree itself when it is one) its identity as
// IdentitiesOf answers it, stored in the entry, so that it keeps it through its changes. In a list changed
// since it was read, an entry that holds the identity of an entry before it (a new entry made as a copy
// of another) gets a new identity of its own: the one it was copied from, "/" and a digest of its values
// as made (so two writers who make different entries from one copy make two, and one commit made again
// writes the same bytes).
void IdentifyEntries(GObject* tree, Entries entries);

// The tree to write, a new object owned by the caller (`mine` is never null). Without `base` (the
// writer read no store) or without `theirs` (the store is missing or does not read) it is a copy of
// `mine`. What it takes whole from one of the trees stores the very bytes that tree's part stores (the
// serials and changed flags of its composites kept).
GObject* Merge(const GObject* base, const GObject* mine, const GObject* theirs);

}  // namespace storemerge
