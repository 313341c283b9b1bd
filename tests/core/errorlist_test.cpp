/*
 * Tests a list of messages that each carry a level, texts, a control and an owner pointer, and can
 * lead the user to the place they concern. Some Add forms fill in the owner, section or event from
 * defaults on the list, which the tests set before adding. Sorting, printing as lines and going to
 * an entry then work on the stored fields. Focusing goes through a global hook, which the last
 * group of tests sets to its own function and removes again after each test.
 */
#include "core/kv_errorlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kv_errorlist_test {

TEST(KvErrorList, MaxLevelAndDefaultLevel) {
  TkvErrorList list;
  // An empty list reports 0, which is also a level an entry may have, as the one added below
  // shows.
  EXPECT_EQ(list.MaxLevel(), 0);
  EXPECT_EQ(list.Add()->Level(), 2);  // plain collection add
  EXPECT_EQ(list.AddError(QStringLiteral("a"), 1)->Level(), 1);
  EXPECT_EQ(list.MaxLevel(), 2);
  list.AddError(QStringLiteral("b"), 3);
  list.AddError(QStringLiteral("c"), 0);
  // The highest level counts, not the latest: the levels are now 2, 1, 3 and 0.
  EXPECT_EQ(list.MaxLevel(), 3);
  EXPECT_EQ(list.GetItem(1)->GetDisplayName(), QStringLiteral("a"));
}

TEST(KvErrorList, AddFormsFillTheirFields) {
  TkvErrorList list;
  QObject control;
  // Used only as two distinct addresses, to tell whether an entry got the list's owner or its own.
  int listOwner = 0, entryOwner = 0;
  void* seen = nullptr;
  const TkvErrorGoToEvent listEvent = [&seen](void* owner) { seen = owner; };
  list.SetOwnerObject(&listOwner);
  list.SetSectionText(QStringLiteral("Размеры"));
  list.SetOnGoTo(listEvent);

  TkvError* e = list.AddError(QStringLiteral("Ширина не задана"), 4, &control);
  EXPECT_EQ(e->Control(), &control);
  EXPECT_EQ(e->OwnerObject(), &listOwner);
  EXPECT_EQ(e->SectionText(), QStringLiteral("Размеры"));
  EXPECT_TRUE(e->SecondText().isEmpty());
  ASSERT_TRUE(e->OnGoTo());

  // The section passed in replaces the list's, the owner still comes from the list, and the list's
  // event is not taken over.
  e = list.AddSectionError(QStringLiteral("Вход"), QStringLiteral("t"), &control, 3);
  EXPECT_EQ(e->SectionText(), QStringLiteral("Вход"));
  EXPECT_EQ(e->OwnerObject(), &listOwner);
  EXPECT_EQ(e->Level(), 3);
  EXPECT_FALSE(e->OnGoTo());

  // No level is passed here: the error form gives 4 and the remark form below gives 2. The owner
  // is the one passed in, not the list's.
  e = list.AddObjectError(&entryOwner, QStringLiteral("s"), QStringLiteral("t"), listEvent);
  EXPECT_EQ(e->Level(), 4);
  EXPECT_EQ(e->Control(), nullptr);
  EXPECT_EQ(e->OwnerObject(), &entryOwner);
  EXPECT_EQ(list.AddObjectRemark(&entryOwner, QStringLiteral("s"), QStringLiteral("t"), {})->Level(), 2);
  e = list.AddObjectMessage(1, &entryOwner, QStringLiteral("t"), listEvent, QStringLiteral("s"));
  EXPECT_EQ(e->Level(), 1);
  EXPECT_EQ(e->SectionText(), QStringLiteral("s"));
  // True comes from the event, which receives the entry's own owner and not the list's.
  EXPECT_TRUE(e->GoToControl());
  EXPECT_EQ(seen, &entryOwner);

  e = list.AddErrorFmt(3, nullptr, QStringLiteral("Значение %s вне диапазона %d..%d"), {QStringLiteral("h"), 1, 5});
  EXPECT_EQ(e->Text(), QStringLiteral("Значение h вне диапазона 1..5"));
  e = list.AddErrorFmt(2, nullptr, QStringLiteral("'%s' и '%s'"), QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_EQ(e->Text(), QStringLiteral("'a' и 'b'"));
  EXPECT_EQ(e->Index(), list.Count() - 1);  // appended at the end
}

// Lines already present stay in front. The section and a colon precede the text only when the
// entry has a section.
TEST(KvErrorList, ToStringsAppendsOneLinePerEntry) {
  TkvErrorList list;
  list.AddSectionError(QStringLiteral("Размеры"), QStringLiteral("Ширина не задана"), nullptr, 4);
  list.AddError(QStringLiteral("Нет расчёта"), 2);
  QStringList lines{QStringLiteral("прежняя")};
  list.ToStrings(lines);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("прежняя"), QStringLiteral("Размеры: Ширина не задана"),
                                QStringLiteral("Нет расчёта")}));
}

// Entries are tagged through the second text, which is not part of the sort key.
class KvErrorListSort : public ::testing::Test {
protected:
  void Add(int level, const char* section, const char* text, const char* tag) {
    TkvError* e = List.AddSectionError(QString::fromUtf8(section), QString::fromUtf8(text), nullptr, level);
    e->SetSecondText(QString::fromUtf8(tag));
  }
  // Sorts the list in place and returns the tags in the new order, so the result reads as a
  // permutation of the Add calls.
  QStringList SortedTags() {
    List.Sort();
    QStringList tags;
    for (int i = 0; i < List.Count(); ++i) tags << List[i]->SecondText();
    return tags;
  }
  TkvErrorList List;
};

// Levels run downwards while sections run upwards: 4/А, 4/Б, 2/Б.
TEST_F(KvErrorListSort, HighestLevelFirstThenSection) {
  Add(2, "Б", "x", "1");
  Add(4, "Б", "x", "2");
  Add(4, "А", "x", "3");
  EXPECT_EQ(SortedTags(), (QStringList{"3", "2", "1"}));
}

// Entries 2 and 4 have equal keys, and so do 1 and 5. An in-place quicksort that takes the middle
// entry as pivot swaps such pairs and ends with 3 4 2 5 1. Another algorithm can change this order
// even when the comparison is right.
TEST_F(KvErrorListSort, EqualKeysEndWhereTheQuicksortLeavesThem) {
  Add(2, "Вход", "Нет данных", "1");
  Add(4, "Размеры", "Ширина не задана", "2");
  Add(4, "Вход", "Ширина не задана", "3");
  Add(4, "Размеры", "Ширина не задана", "4");
  Add(2, "Вход", "Нет данных", "5");
  // A stable sort would give 3 2 4 1 5.
  EXPECT_EQ(SortedTags(), (QStringList{"3", "4", "2", "5", "1"}));
  // The sort must close any update it opens, or the count would stay above zero.
  EXPECT_EQ(List.UpdateCount(), 0);
}

// The levels are all equal, so the section decides. Entries with an empty section come first and
// are ordered by their text.
TEST_F(KvErrorListSort, TextsCompareInTheUserLocaleWithCase) {
  Add(3, "Ёмкость", "x", "Ё");
  Add(3, "Емкость", "x", "Е");
  Add(3, "Длина", "x", "Д");
  Add(3, "длина", "x", "д");
  Add(3, "", "Высота", "пусто-В");
  Add(3, "", "Адрес", "пусто-А");
  // Code-point order would put Ё first and capitals before small letters.
  EXPECT_EQ(SortedTags(), (QStringList{"пусто-А", "пусто-В", "д", "Д", "Е", "Ё"}));
}

// --- going to an entry

std::vector<QObject*> gFocused;
// A plain function has nowhere to keep state, so it records into a global, which SetUp empties
// before each test.
void RecordFocus(QObject* control) { gFocused.push_back(control); }
void FailFocus(QObject*) { throw std::runtime_error("нет окна"); }

class KvErrorGoTo : public ::testing::Test {
protected:
  void SetUp() override {
    gFocused.clear();
    SetFocusControlHook(RecordFocus);
  }
  // The hook outlives the test object, so it is taken out here to keep later tests from calling
  // it.
  void TearDown() override { SetFocusControlHook(nullptr); }
};

// GoToControl returns whether an event ran, not whether focus moved. The section entry with a
// control is focused, which brings the count to 2, yet it returns false because it has no event.
TEST_F(KvErrorGoTo, FocusesTheControlThenRunsTheEvent) {
  TkvErrorList list;
  QObject control;
  int owner = 0;
  std::vector<void*> events;
  list.SetOwnerObject(&owner);
  list.SetOnGoTo([&events](void* o) { events.push_back(o); });
  EXPECT_TRUE(list.AddError(QStringLiteral("a"), 4, &control)->GoToControl());
  EXPECT_EQ(gFocused, std::vector<QObject*>{&control});
  EXPECT_EQ(events, std::vector<void*>{&owner});

  EXPECT_FALSE(list.AddSectionError(QStringLiteral("s"), QStringLiteral("b"), &control, 4)->GoToControl());
  EXPECT_EQ(gFocused.size(), 2u);
  EXPECT_FALSE(list.AddSectionError(QStringLiteral("s"), QStringLiteral("c"), nullptr, 4)->GoToControl());
  EXPECT_EQ(gFocused.size(), 2u);
}

// The entry has to notice that its control was destroyed; a plain stored pointer would dangle and
// be handed to the hook.
TEST_F(KvErrorGoTo, FreedControlIsNotFocused) {
  TkvErrorList list;
  auto control = std::make_unique<QObject>();
  TkvError* e = list.AddError(QStringLiteral("a"), 4, control.get());
  control.reset();
  EXPECT_EQ(e->Control(), nullptr);
  e->GoToControl();
  EXPECT_TRUE(gFocused.empty());
}

TEST_F(KvErrorGoTo, FocusFailureIsSilentAndNoHookDoesNothing) {
  TkvErrorList list;
  QObject control;
  bool ran = false;
  list.SetOnGoTo([&ran](void*) { ran = true; });
  TkvError* e = list.AddError(QStringLiteral("a"), 4, &control);
  SetFocusControlHook(FailFocus);
  // The exception from the hook stays inside GoToControl, and the event runs all the same.
  EXPECT_TRUE(e->GoToControl());
  EXPECT_TRUE(ran);
  SetFocusControlHook(nullptr);
  EXPECT_EQ(FocusControlHook(), nullptr);
  // Reset so that the last check cannot pass on the result of the first call.
  ran = false;
  EXPECT_TRUE(e->GoToControl());
  EXPECT_TRUE(ran);
}

}  // namespace kv_errorlist_test
