/*
 * Checks how properties of objects in a tree are linked into shared properties, grouped, written
 * as a binary block and read back. Most tests build a small tree, link its nodes through the list,
 * write it with Written and read bytes with ReadInto, which returns the error as text. An entry
 * that was read holds a path of ids, class keys and names; its object is searched from the list's
 * root at the first GetObject, and the path is then dropped. The tree owns the objects and the
 * list merely refers to them, so either can lose items without freeing the other's. Blocks built
 * by hand fix the byte layout and supply the damaged input.
 */
#include "graphics/engine/kv_sharedprops.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "support/kv_test_errors.h"

#include "kv_gfile_testutil.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <utility>
#include <vector>

namespace kv_sharedprops_test {

using kvgfiletest::Bytes;
using kvtest::ErrorOf;

// The error constants are UTF-8 text; as QString they can be compared with what ErrorOf returns.
QString Err(const char* text) { return QString::fromUtf8(text); }

// Closes each of the block's three sections: the header with its counts, the groups, and the
// shared properties.
constexpr qint32 kSep = 0x636E76C6;

// A tree node with a class key; counts its destructions.
class TNode : public TkvGraphicObject {
public:
  // Static, so it can still be read after the nodes are gone. SetUp resets it, which lets a test
  // expect plain 0.
  static inline int Destroyed = 0;
  TNode(TkvGraphicObject* owner, const QString& name, qint32 id, QString classKey = QStringLiteral("TST"))
      : TkvGraphicObject(owner), FClassKey(std::move(classKey)) {
    SetName(name);
    // The node enters its owner's tree here, so freeing the top node frees it as well.
    if (owner) owner->InsertChild(this);
    // Set after the insertion, so the id the test asked for is the one that stays whatever
    // inserting does.
    SetId(id);
  }
  ~TNode() override { ++Destroyed; }
  // Path elements are matched against this key, so two nodes of one C++ type can pass for
  // different classes.
  QString GetClassKey() const override { return FClassKey; }

private:
  QString FClassKey;
};

TNode* Node(TkvGraphicObject* parent, const QString& name, qint32 id, const QString& classKey = "TST") {
  return KvNewGraphic<TNode>(parent, name, id, classKey);
}

// Takes the list by non-const reference because writing changes it: entries with an object get
// their path built on the way.
QByteArray Written(TkvSharedPropList& list) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  list.WriteToStream(&out);
  return out.data();
}

// The read's error, "<no error>" when it read; also checks the whole block was taken.
QString ReadInto(TkvSharedPropList& list, QByteArray bytes) {
  // QBuffer needs an array it can point to, hence the parameter by value.
  QBuffer in(&bytes);
  in.open(QIODevice::ReadOnly);
  const QString error = ErrorOf([&] { list.ReadFromStream(&in); });
  // The position is checked on success alone; a failed read may stop anywhere.
  if (error == "<no error>") {
    EXPECT_EQ(in.pos(), bytes.size());
  }
  return error;
}

// root > a (5) > c "Ц" (7), root > b (6, class "OTHER"); root owns the whole tree.
class SharedProps : public ::testing::Test {
protected:
  // The ids 5, 6 and 7 and the second class key are what the path tests and the hand-built blocks
  // refer to.
  void SetUp() override {
    TNode::Destroyed = 0;
    Root = Node(nullptr, "root", -1, "ROOT");
    A = Node(Root, "a", 5);
    B = Node(Root, "b", 6, "OTHER");
    C = Node(A, QStringLiteral("Ц"), 7);
    List.SetRoot(Root);
  }
  void TearDown() override {
    // The list is emptied while its objects still exist; the list itself is destroyed only after
    // the tree is gone.
    List.Clear();
    TkvGraphicObject::Free(Root);
  }

  // An entry of a fresh shared property with the path given.
  TkvPropEntry* EntryWithPath(const std::vector<TkvPropPathElement>& path) {
    // Added without an object, which is the state of an entry just read from a block.
    TkvPropEntry* e = List.AddProp()->EntryCollection().Add();
    e->Key = "k";
    e->Path() = path;
    return e;
  }

  TkvSharedPropList List;
  TNode* Root = nullptr;
  TNode* A = nullptr;
  TNode* B = nullptr;
  TNode* C = nullptr;
};

// --- The block's bytes

TEST(SharedPropsBlock, EmptyListIsMarkerHeaderAndThreeSeparators) {
  TkvSharedPropList list;
  EXPECT_TRUE(list.IsEmpty());
  Bytes expected;
  // After the marker come the version, a zero, the number of groups and the number of shared
  // properties. With both counts 0, the three separators follow each other directly.
  expected.Marker("SPROPS").U16(1).I32(0).I32(0).I32(0).I32(kSep).I32(kSep).I32(kSep);
  const QByteArray bytes = Written(list);
  // 7 bytes of marker with its NUL, 2 + 3 × 4 = 14 of header, 3 × 4 = 12 of separators: 33 in all.
  EXPECT_EQ(bytes.size(), 7 + 14 + 12);
  EXPECT_EQ(bytes.toHex(), expected.Data.toHex());
}

// One group "G", one shared property in it linking c's "k" property by the path a > c.
QByteArray SmallBlock() {
  Bytes b;
  b.Marker("SPROPS").U16(1).I32(0);
  b.I32(1).I32(1).I32(kSep);                 // groups, shared properties
  b.Text("G").Text("").I32(kSep);             // group Name, Comment
  b.I32(0).Text("k").Text(QStringLiteral("Цвет")).I32(1);  // group index, Key, Caption, entries
  b.Text("k").Text(QStringLiteral("Цвет")).I32(2);         // entry Key, Caption, path length
  // A path element is id, class key, name. The path starts at the root's child and ends at the
  // object itself; the root is left out.
  b.I32(5).Text("TST").Text("a");
  b.I32(7).Text("TST").Text(QStringLiteral("Ц"));
  b.I32(kSep);
  return b.Data;
}

TEST_F(SharedProps, SmallListMatchesHandBuiltBytesAndReadsBack) {
  TkvSharedProp* p = List.ShareProperty(C, "k", QStringLiteral("Цвет"), "G");
  ASSERT_NE(p, nullptr);
  // Comparing with bytes built by hand catches a layout change that writing and reading would make
  // together and so hide from a round trip.
  EXPECT_EQ(Written(List).toHex(), SmallBlock().toHex());

  TkvSharedPropList again;
  again.SetRoot(Root);
  ASSERT_EQ(ReadInto(again, SmallBlock()), "<no error>");
  ASSERT_EQ(again.GroupCount(), 1);
  ASSERT_EQ(again.PropCount(), 1);
  TkvSharedProp* q = again.Props(0);
  EXPECT_EQ(q->GetGroup(), again.Groups(0));
  EXPECT_EQ(again.Groups(0)->Name, "G");
  EXPECT_EQ(q->Key, "k");
  EXPECT_EQ(q->Caption, QStringLiteral("Цвет"));
  ASSERT_EQ(q->EntryCount(), 1);
  EXPECT_EQ(q->Entries(0)->GetPathLength(), 2);  // objects are not searched while reading
  EXPECT_EQ(q->Entries(0)->GetObject(), C);
  // Once found, the object itself is kept and the path is no longer needed.
  EXPECT_EQ(q->Entries(0)->GetPathLength(), 0);
}

TEST_F(SharedProps, RoundTripWithGroupsAndPaths) {
  TkvSharedProp* color = List.ShareProperty(A, "Color", "Цвет", "Вид");
  ASSERT_NE(color, nullptr);
  // The key matches "Color" when case is ignored, yet the entry keeps its own spelling, checked
  // after the reread.
  ASSERT_NE(color->AddEntry(C, "COLOR", "Цвет линии"), nullptr);
  ASSERT_NE(color->AddEntry(B, "color", ""), nullptr);
  ASSERT_NE(List.ShareProperty(B, "Width", "Толщина", ""), nullptr);
  // Made without a group, so it must come back with none, unlike the one above, which was shared
  // under an empty group name and has a real group.
  TkvSharedProp* loose = List.AddProp();
  loose->AddEntry(C, "Name", "Имя");
  // A group without members is written too; it would be lost if groups were gathered from the
  // shared properties.
  List.FindOrAddGroup("Пустая");

  const QByteArray bytes = Written(List);
  TkvSharedPropList again;
  again.SetRoot(Root);
  ASSERT_EQ(ReadInto(again, bytes), "<no error>");
  ASSERT_EQ(again.GroupCount(), 3);
  EXPECT_EQ(again.Groups(0)->Name, "Вид");
  EXPECT_EQ(again.Groups(1)->Name, "");
  EXPECT_EQ(again.Groups(2)->Name, "Пустая");
  EXPECT_EQ(again.Groups(2)->MemberCount(), 0);
  ASSERT_EQ(again.PropCount(), 3);
  EXPECT_EQ(again.Props(0)->GetGroup(), again.Groups(0));
  EXPECT_EQ(again.Props(1)->GetGroup(), again.Groups(1));
  EXPECT_EQ(again.Props(2)->GetGroup(), nullptr);
  EXPECT_EQ(again.Groups(0)->Members(0), again.Props(0));

  TkvSharedProp* c2 = again.Props(0);
  ASSERT_EQ(c2->EntryCount(), 3);
  // Entries come back in the order they were added, which is not the order of the tree.
  const TkvGraphicObject* objects[] = {A, C, B};
  const char* captions[] = {"Цвет", "Цвет линии", ""};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c2->Entries(i)->GetObject(), objects[i]) << i;
    EXPECT_EQ(c2->Entries(i)->Caption, QString::fromUtf8(captions[i])) << i;
  }
  EXPECT_EQ(c2->Entries(1)->Key, "COLOR");
  // An empty caption falls back to the key.
  EXPECT_EQ(c2->Entries(2)->GetDisplayName(), "color");
  EXPECT_EQ(again.Props(2)->Entries(0)->GetObject(), C);
  // The reread list writes the same block again.
  EXPECT_EQ(Written(again).toHex(), bytes.toHex());
}

// --- Finding objects by path

TEST_F(SharedProps, GetObjectPathMatchingRules) {
  // Each element is {id, class key, name}. Id -1 and an empty class key mean "do not check"; an
  // empty name leaves the id to decide alone, so an element with neither name nor id matches
  // nothing. Given values must all agree: {6, "", "a"} fails because a has id 5.
  struct Case {
    const char* Label;
    std::vector<TkvPropPathElement> Path;
    char Expected;  // 'a', 'b', 'c' or '-' for none
  };
  const std::vector<Case> cases = {
      {"name ignoring case", {{-1, "", "A"}}, 'a'},
      {"name and its id", {{5, "", "a"}}, 'a'},
      {"name with another id", {{6, "", "a"}}, '-'},
      {"empty name by id", {{6, "", ""}}, 'b'},
      {"empty name, unknown id", {{99, "", ""}}, '-'},
      {"empty name and id -1 never match", {{-1, "", ""}}, '-'},
      {"class key ignoring case", {{-1, "other", "b"}}, 'b'},
      {"class key differs", {{-1, "TST", "b"}}, '-'},
      {"two levels", {{5, "TST", "a"}, {-1, "tst", QStringLiteral("ц")}}, 'c'},
      {"second level missing", {{5, "TST", "a"}, {-1, "", "zz"}}, '-'},
      {"child of the wrong parent", {{-1, "", "b"}, {7, "", ""}}, '-'},
      {"unknown name", {{-1, "", "nobody"}}, '-'},
  };
  for (const Case& k : cases) {
    // A fresh entry for each case, since a search uses up the path whether or not it succeeds.
    TkvPropEntry* e = EntryWithPath(k.Path);
    TkvGraphicObject* expected = k.Expected == 'a' ? A : k.Expected == 'b' ? B : k.Expected == 'c' ? C : nullptr;
    EXPECT_EQ(e->GetObject(), expected) << k.Label;
    EXPECT_EQ(e->GetPathLength(), 0) << k.Label;  // searched once, path freed
  }
}

TEST_F(SharedProps, PathSearchRunsOnceAndNeedsARoot) {
  TkvPropEntry* e = EntryWithPath({{-1, "", "later"}});
  EXPECT_EQ(e->GetObject(), nullptr);
  // b now fits the path exactly, so finding it would prove a second search.
  B->SetName("later");
  EXPECT_EQ(e->GetObject(), nullptr);  // the path went with the first search

  // Without a root no search takes place, so the path is not used up either.
  TkvSharedPropList rootless;
  TkvPropEntry* f = rootless.AddProp()->EntryCollection().Add();
  f->Path() = {{-1, "", "a"}};
  EXPECT_EQ(f->GetObject(), nullptr);
  EXPECT_EQ(f->GetPathLength(), 1);  // kept for a root set later
  // An entry outside a list has nobody to ask for the root, and that is an error rather than a
  // null root.
  TkvPropEntry orphan;
  EXPECT_EQ(ErrorOf([&] { orphan.GetRoot(); }), Err(KVG_ERR_UNKNOWN_OWNER));
}

// A path must match in name, id and class alike. Each round writes the path to c first, then
// alters one of the three and expects no match.
TEST_F(SharedProps, ObjectsChangedAfterLoadingAreNotFound) {
  for (int change = 0; change < 3; ++change) {
    TkvSharedPropList list;
    list.SetRoot(Root);
    list.ShareProperty(C, "k", "", "");
    // Written before the change, so the bytes describe c as it was.
    const QByteArray bytes = Written(list);
    const QString name = C->GetName();
    const qint32 id = C->GetId();
    if (change == 0) C->SetName("renamed");
    if (change == 1) C->SetId(70);
    TNode* other = nullptr;
    if (change == 2) {
      // Same name and id under a different class.
      C->SetName("gone");
      // Sits beside c under a with the old name and id; the class key "OTHER" against the stored
      // "TST" is all that rules it out.
      other = Node(A, name, id, "OTHER");
    }
    ASSERT_EQ(ReadInto(list, bytes), "<no error>");
    // The list still held the entry linked to c before the read. Null here also shows that reading
    // replaces the old contents instead of adding to them.
    EXPECT_EQ(list.Props(0)->Entries(0)->GetObject(), nullptr) << change;
    // c gets its name and id back so that the next round changes one thing only. The extra node
    // exists only in the last round.
    C->SetName(name);
    C->SetId(id);
    TkvGraphicObject::Free(other);
  }
}

TEST_F(SharedProps, BuildPath) {
  TkvSharedProp* p = List.AddProp();
  TkvPropEntry* e = p->AddEntry(C, "k", "");
  e->BuildPath();
  // One element for a and one for c, from the top down.
  ASSERT_EQ(e->GetPathLength(), 2);
  EXPECT_EQ(e->Path()[0].Id, 5);
  EXPECT_EQ(e->Path()[0].Name, "a");
  EXPECT_EQ(e->Path()[1].ClassKey, "TST");
  EXPECT_EQ(e->Path()[1].Name, QStringLiteral("Ц"));

  // An object outside the root's tree gets no path, the old one is dropped.
  TNode* stray = Node(nullptr, "stray", 1);
  // Its chain of owners ends at stray and never meets Root.
  TNode* strayChild = Node(stray, "x", 2);
  e->SetObject(strayChild);
  // Allocated after SetObject, which drops a path. New elements start with id -1, the value that
  // means no id to check.
  e->AllocPath(3);
  EXPECT_EQ(e->Path()[2].Id, -1);
  e->BuildPath();
  // A path left over here would name a different object from the one linked, so none is kept.
  EXPECT_EQ(e->GetPathLength(), 0);
  TkvGraphicObject::Free(stray);

  // No object: the path read stays to be written back.
  TkvPropEntry* loaded = p->EntryCollection().Add();
  // Id 3 exists nowhere in the tree; the path is kept as data and is not searched for here.
  loaded->Path() = {{3, "X", "y"}};
  loaded->BuildPath();
  EXPECT_EQ(loaded->GetPathLength(), 1);
}

// Mend: entries hold their objects weakly; a freed object leaves an entry without
// object that is written without path and never walks freed memory.
TEST_F(SharedProps, FreedObjectLeavesAnEntryWithoutObject) {
  // The list must notice that c was freed, although nothing tells it so through its own methods.
  TkvSharedProp* p = List.ShareProperty(C, "k", "", "");
  ASSERT_NE(p, nullptr);
  Written(List);  // the entry now has a path as well
  const int before = TNode::Destroyed;
  TkvGraphicObject::Free(C);
  C = nullptr;
  EXPECT_EQ(TNode::Destroyed, before + 1);
  // A new object at the same place must not be taken for the freed one.
  TNode* twin = Node(A, QStringLiteral("Ц"), 7);

  Bytes expected;
  expected.Marker("SPROPS").U16(1).I32(0).I32(1).I32(1).I32(kSep).Text("").Text("").I32(kSep);
  // The last count before the separator is the path length, 0: the entry is still written, but
  // with its key and an empty caption alone.
  expected.I32(0).Text("k").Text("").I32(1).Text("k").Text("").I32(0).I32(kSep);
  EXPECT_EQ(Written(List).toHex(), expected.Data.toHex());
  EXPECT_EQ(p->Entries(0)->GetObject(), nullptr);
  EXPECT_EQ(List.FindProp(twin, "k"), nullptr);
  // The dead entry does not count as a link to the new node, so sharing its property is not taken
  // for a duplicate.
  EXPECT_NE(List.ShareProperty(twin, "k", "", ""), nullptr);
}

// --- Groups

TEST_F(SharedProps, GroupMembership) {
  TkvSharedPropGroup* g1 = List.FindOrAddGroup("one");
  TkvSharedPropGroup* g2 = List.FindOrAddGroup("two");
  TkvSharedProp* p = List.AddSharedProp(g1, A, "k", "");
  TkvSharedProp* q = List.AddSharedProp(g1, B, "k", "");
  ASSERT_EQ(g1->MemberCount(), 2);

  // Setting the group has to change both sides: p leaves g1's members and joins g2's, and q moves
  // up to index 0.
  p->SetGroup(g2);
  EXPECT_EQ(g1->MemberCount(), 1);
  EXPECT_EQ(g1->Members(0), q);
  ASSERT_EQ(g2->MemberCount(), 1);
  EXPECT_EQ(g2->Members(0), p);

  // The list gives up the deleted item too, so its count falls from 2 to 1.
  delete q;  // freeing a shared property takes it out of its group
  EXPECT_EQ(g1->MemberCount(), 0);
  EXPECT_EQ(List.PropCount(), 1);

  // Mend: a group of another list is refused, its index would mean nothing here.
  TkvSharedPropList other;
  TkvSharedPropGroup* foreign = other.FindOrAddGroup("x");
  // The refusal comes before anything changes, so p is still in g2 afterwards.
  EXPECT_EQ(ErrorOf([&] { p->SetGroup(foreign); }), Err(KVG_ERR_INVALID_ARGUMENT));
  EXPECT_EQ(p->GetGroup(), g2);
  // Adding reports a foreign or missing group by returning null, where SetGroup throws.
  EXPECT_EQ(List.AddSharedProp(foreign, C, "k", ""), nullptr);
  EXPECT_EQ(List.AddSharedProp(nullptr, C, "k", ""), nullptr);
}

TEST_F(SharedProps, FreeingGroupWithOrWithoutItsContents) {
  TkvSharedPropGroup* g = List.FindOrAddGroup("g");
  List.AddSharedProp(g, A, "k", "");
  List.AddSharedProp(g, B, "k", "");
  TkvSharedProp* kept = List.ShareProperty(C, "k", "", "other");
  TkvSharedPropGroup* h = List.FindOrAddGroup("h");
  TkvSharedProp* orphan = List.AddSharedProp(h, C, "w", "");
  ASSERT_EQ(List.PropCount(), 4);

  // Frees the two shared properties linked to A and B, not the nodes themselves: 4 - 2 = 2 remain.
  g->DeleteContents();
  delete g;
  EXPECT_EQ(List.PropCount(), 2);
  EXPECT_EQ(List.Props(0), kept);
  EXPECT_EQ(List.GroupCount(), 2);

  // Deleted without DeleteContents, the group leaves its member in the list with no group.
  delete h;
  EXPECT_EQ(orphan->GetGroup(), nullptr);
  EXPECT_EQ(List.PropCount(), 2);
  const QByteArray bytes = Written(List);
  TkvSharedPropList again;
  again.SetRoot(Root);
  ASSERT_EQ(ReadInto(again, bytes), "<no error>");
  // "other" was the second group until g was deleted. The index in the block must follow the
  // present order, so it is now 0, and the ungrouped one must not pick up a stale index.
  EXPECT_EQ(again.Props(0)->GetGroup(), again.Groups(0));
  EXPECT_EQ(again.Props(1)->GetGroup(), nullptr);
  EXPECT_EQ(TNode::Destroyed, 0);  // the list never frees objects
}

// --- Adding and finding

TEST_F(SharedProps, ShareAndFindRules) {
  EXPECT_EQ(List.ShareProperty(nullptr, "k", "", ""), nullptr);
  EXPECT_EQ(List.ShareProperty(A, "", "", ""), nullptr);
  // A refused call must not leave a new, empty group behind either.
  EXPECT_TRUE(List.IsEmpty());

  TkvSharedProp* p = List.ShareProperty(A, "Color", "Цвет", "");
  ASSERT_NE(p, nullptr);
  // ShareProperty looks for the link in the whole list and ignores case, so another group name
  // does not help. The group count of 1 below shows that "Другая" was not created.
  EXPECT_EQ(List.ShareProperty(A, "color", "", "Другая"), nullptr);  // same property twice
  TkvSharedProp* q = List.ShareProperty(A, "Width", "Толщина", "");
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(List.GroupCount(), 1);  // the empty group text made one group, once
  EXPECT_EQ(List.Groups(0)->Name, "");
  EXPECT_EQ(p->GetGroup(), List.Groups(0));
  EXPECT_EQ(q->GetGroup(), List.Groups(0));

  // Whichever call runs first creates the group and the other finds it, with case ignored for
  // Cyrillic letters too. The count rises to 2, not 3.
  EXPECT_EQ(List.FindOrAddGroup(QStringLiteral("Размеры")), List.FindOrAddGroup(QStringLiteral("РАЗМЕРЫ")));
  EXPECT_EQ(List.FindGroup("none"), nullptr);
  EXPECT_EQ(List.GroupCount(), 2);

  EXPECT_EQ(List.FindProp(A, "COLOR"), p);
  EXPECT_EQ(List.FindProp(A, "Width"), q);
  EXPECT_EQ(List.FindProp(B, "Color"), nullptr);
  EXPECT_EQ(List.FindProp(nullptr, "Color"), nullptr);
  EXPECT_EQ(List.FindProp(A, ""), nullptr);
  // The group already holds a link of A's Color.
  EXPECT_EQ(List.AddSharedProp(List.Groups(0), A, "Color", ""), nullptr);
  // AddSharedProp looks for duplicates in the given group alone, so the same link is accepted in a
  // second group, unlike with ShareProperty.
  EXPECT_NE(List.AddSharedProp(List.Groups(1), A, "Color", ""), nullptr);
}

TEST_F(SharedProps, CanAddAndEntries) {
  TkvSharedProp* p = List.AddProp();
  EXPECT_EQ(p->GetList(), &List);
  EXPECT_FALSE(p->CanAdd(nullptr, "k"));
  EXPECT_FALSE(p->CanAdd(A, ""));
  // The first entry decides the key, so until then each key that is not empty fits.
  EXPECT_TRUE(p->CanAdd(A, "anything"));  // no entry yet
  TkvPropEntry* first = p->AddEntry(A, "Color", "Цвет");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetList(), &List);
  EXPECT_EQ(p->Key, "Color");
  EXPECT_EQ(p->Caption, "Цвет");

  struct Case {
    TkvGraphicObject* Object;
    const char* Key;
    bool CanAdd;
  };
  // Against the key "Color" linked to A: another object with the same key in other case fits,
  // another key does not, the same object cannot be linked twice, and an empty key is refused.
  for (const Case& k : std::vector<Case>{{B, "COLOR", true}, {B, "Width", false}, {A, "color", false}, {A, "", false}})
    EXPECT_EQ(p->CanAdd(k.Object, k.Key), k.CanAdd) << k.Key;

  TkvPropEntry* second = p->AddEntry(B, "color", "Цвет фона");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(p->Key, "Color");  // only the first entry names the shared property
  EXPECT_EQ(p->Caption, "Цвет");
  // B is linked already, so it is refused although the key fits.
  EXPECT_EQ(p->AddEntry(B, "Color", ""), nullptr);
  EXPECT_EQ(p->FindEntry(B, "COLOR"), second);
  EXPECT_EQ(p->FindEntry(A, "Color"), first);
  EXPECT_EQ(p->FindEntry(C, "Color"), nullptr);
  EXPECT_EQ(p->FindEntry(nullptr, "Color"), nullptr);

  // Relinking drops the path and the working fields.
  second->Marked = true;
  second->AllocPath(2);
  // The path and the mark belong to the old object. The key stays, so the entry is then found
  // under C and "color".
  second->SetObject(C);
  EXPECT_FALSE(second->Marked);
  EXPECT_EQ(second->GetPathLength(), 0);
  EXPECT_EQ(p->FindEntry(C, "color"), second);
}

// Entries refer to objects below the root, so they mean nothing under another one. Setting the
// same root again must not cost the user the list.
TEST_F(SharedProps, SetRootClearsOnlyForAnotherRoot) {
  List.ShareProperty(A, "k", "", "g");
  List.SetRoot(Root);
  EXPECT_FALSE(List.IsEmpty());
  TNode* other = Node(nullptr, "other", -1);
  List.SetRoot(other);
  EXPECT_TRUE(List.IsEmpty());
  EXPECT_EQ(List.GetRoot(), other);
  // Put back before the other root is freed, so the list does not keep a root that no longer
  // exists.
  List.SetRoot(Root);
  TkvGraphicObject::Free(other);
}

// --- Damaged blocks

struct BlockFields {
  // The length is given so that the NUL after the six letters is part of the marker.
  QByteArray Marker = QByteArray("SPROPS", 7);
  quint16 Version = 1;
  qint32 Groups = 1;
  qint32 Props = 1;
  qint32 Sep1 = kSep;
  qint32 Sep2 = kSep;
  qint32 Sep3 = kSep;
  // Counts from 0, so with one group 0 is the single valid index; -1 stands for no group.
  qint32 GroupIndex = 0;
  // Written in front of one unit of text, so a larger value claims text that is not there.
  qint32 GroupNameCount = 1;
  qint32 Entries = 1;
  qint32 PathLength = 1;
};

// One group, one shared property with one entry of one path element; the counts as
// given, the items as if they were 1.
QByteArray Block(const BlockFields& s) {
  // Follows the same layout as SmallBlock, but takes counts, separators and index from the fields,
  // so a wrong count can stand before correct items.
  Bytes b;
  b.Raw(s.Marker).U16(s.Version).I32(0).I32(s.Groups).I32(s.Props).I32(s.Sep1);
  b.I32(s.GroupNameCount).Units("G").Text("").I32(s.Sep2);
  b.I32(s.GroupIndex).Text("k").Text("").I32(s.Entries);
  b.Text("k").Text("").I32(s.PathLength).I32(5).Text("TST").Text("a");
  b.I32(s.Sep3);
  return b.Data;
}

TEST(SharedPropsBlock, DamagedBlocksFailAndLeaveTheListEmpty) {
  const QString format = Err(KVG_ERR_INVALID_FORMAT);
  const QString read = Err(KVG_ERR_READ);
  struct Case {
    const char* Label;
    BlockFields Fields;
    QString Error;
  };
  // Starts from a valid block and changes what the case names, so the error can be traced to that
  // field.
  auto with = [](auto change) {
    BlockFields s;
    change(s);
    return s;
  };
  // A wrong marker, version or separator is a format error. A negative count, or one that the
  // bytes left cannot hold, is a read error, and the two item counts are weighed together as well
  // as singly. The valid block and index -1 show that the base itself reads.
  const std::vector<Case> cases = {
      {"valid", {}, "<no error>"},
      {"bad marker", with([](BlockFields& s) { s.Marker = QByteArray("SPROPZ", 7); }), format},
      {"marker without NUL", with([](BlockFields& s) { s.Marker = "SPROPSX"; }), format},
      {"version 2", with([](BlockFields& s) { s.Version = 2; }), format},
      {"first separator", with([](BlockFields& s) { s.Sep1 = 0; }), format},
      {"second separator", with([](BlockFields& s) { s.Sep2 = 1; }), format},
      {"last separator", with([](BlockFields& s) { s.Sep3 = -1; }), format},
      {"huge group count", with([](BlockFields& s) { s.Groups = 0x7FFFFFFF; }), read},
      {"negative group count", with([](BlockFields& s) { s.Groups = -1; }), read},
      {"huge property count", with([](BlockFields& s) { s.Props = 0x10000000; }), read},
      {"counts fit apart, not together", with([](BlockFields& s) { s.Groups = 6; s.Props = 3; }), read},
      {"huge entry count", with([](BlockFields& s) { s.Entries = 0x7FFFFFFF; }), read},
      {"huge path length", with([](BlockFields& s) { s.PathLength = 0x40000000; }), read},
      {"negative path length", with([](BlockFields& s) { s.PathLength = -2; }), read},
      {"huge text count", with([](BlockFields& s) { s.GroupNameCount = 0x7FFFFFF0; }), read},
      {"group index out of range", with([](BlockFields& s) { s.GroupIndex = 1; }),
       QStringLiteral("Индекс 1 выходит за пределы границ.")},
      {"no group", with([](BlockFields& s) { s.GroupIndex = -1; }), "<no error>"},
  };
  for (const Case& k : cases) {
    TkvSharedPropList list;
    // The list starts with contents, so after a failure it must have lost both the old group and
    // whatever was read before the error.
    list.FindOrAddGroup("before");
    EXPECT_EQ(ReadInto(list, Block(k.Fields)), k.Error) << k.Label;
    EXPECT_EQ(list.IsEmpty(), k.Error != "<no error>") << k.Label;
  }
}

TEST(SharedPropsBlock, EveryTruncationFailsWithReadError) {
  const QByteArray whole = Block({});
  // Stops one byte short of the whole, which is a valid block. The cuts fall inside the marker,
  // numbers, texts and the last separator; a marker cut short must count as a read error, not as a
  // wrong format.
  for (int n = 0; n < whole.size(); ++n) {
    TkvSharedPropList list;
    list.FindOrAddGroup("before");
    const QString error = ReadInto(list, whole.left(n));
    EXPECT_TRUE(error == Err(KVG_ERR_READ)) << n << " " << error.toStdString();
    EXPECT_TRUE(list.IsEmpty()) << n;
  }
}

}  // namespace kv_sharedprops_test
