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
// Composites are merged child by child. A child is known by its id; where several children of one
// composite share an id (the records of the watermark list, the recorded configuration sources) each is
// known by the name it carries (its 384 or its 927). Entries that `mine` added go after the entry they
// follow in `mine` and after the entries `theirs` added there. A list whose entries cannot be told apart
// (one without a name, two of one name) is merged whole: `mine`'s list where `mine` changed it. The
// form-to-tray database is merged tray by tray. Every other attribute is one value.
class GObject;

namespace storemerge {

// The tree to write, a new object owned by the caller (`mine` is never null). Without `base` (the
// writer read no store) or without `theirs` (the store is missing or does not read) it is a copy of
// `mine`. What it takes whole from one of the trees stores the very bytes that tree's part stores (the
// serials and changed flags of its composites kept).
GObject* Merge(const GObject* base, const GObject* mine, const GObject* theirs);

}  // namespace storemerge
