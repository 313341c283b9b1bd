// The mobility-group frames: the radio list a model editor chooses a group from, the
// group editor and the catalogue grid. The catalogue is read from a cache file, as the
// offline start reads it.

#include "calc/gui/kv_fr_mobilitygroupitemedit.h"
#include "calc/gui/kv_fr_mobilitygrouptableview.h"
#include "calc/gui/kv_fr_mobilityradiogroup.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "calc/kv_cat_mobilitygroups.h"
#include "calc/kv_test_mobilitygroups.h"
#include "support/kv_test_errors.h"
#include "support/kv_test_widgets.h"
#include "support/kv_toolbar_fit.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace mobilitygroupframes_test {

using kvtest::ErrorOf;
using kvtest::GroupRow;

// Compared as a whole string in WithoutGroupsAChoiceIsRefused, so any change to the wording the
// frame raises has to be repeated here.
const QString NoGroups =
    QStringLiteral("Таблица групп мобильности не содержит данных. Обратитесь в службу технической поддержки Vizedav.");

QString BadId(int id) {
  return QStringLiteral("Ошибочный идентификатор группы мобильности %1 (Допустимые значения от 1 до 32).").arg(id);
}

// What a modal window showed before the test closed it.
struct Seen {
  // Text is filled for error windows alone; for every other window it stays empty, so tests
  // identify those by Class or Caption.
  QString Class, Caption, Text;
};

// Runs step while answering every modal window: the database dialog through answer on
// the dialog's own loop (closed with "No" when answer leaves it open), an error window
// is written down and closed, also while answer waits for it.
std::vector<Seen> RunAnswering(const std::function<void()>& step, const std::function<void(Tkv_DataBaseDialog*)>& answer) {
  std::vector<Seen> seen;
  // Keeps a window that is still open at the next 10 ms tick from being recorded twice. It holds
  // one window only: once an error window has been handled, the dialog beneath it would count as
  // new again, so an answer must run on to its end without returning to the event loop by itself.
  QWidget* last = nullptr;
  QTimer timer;
  timer.setInterval(10);
  // step usually blocks in a modal window's own event loop. The timer keeps ticking inside that
  // loop, which is how the window gets answered while step has not returned.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w == last)
      return;
    last = w;
    if (auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w)) {
      seen.push_back({QStringLiteral("Tkv_DataBaseDialog"), dialog->windowTitle(), QString()});
      // Qt does not deliver a timer's event again while its slot is running. Calling answer right
      // here would stop the ticks that have to close an error window opened by it, and the test
      // would hang. Posting the call lets this slot return first. The dialog is captured by value
      // because the local pointer is gone by then, and as context object it cancels the call if it
      // is destroyed.
      QTimer::singleShot(0, dialog, [&, dialog] {
        answer(dialog);
        // An answer that confirmed the dialog has already hidden it; a second done() would replace
        // its result.
        if (dialog->isVisible())
          dialog->done(2);
      });
    } else if (auto* errors = qobject_cast<TKv_ErrorDialog*>(w)) {
      seen.push_back({QStringLiteral("TKv_ErrorDialog"), errors->windowTitle(), errors->GetText()});
      errors->close();
    } else {
      seen.push_back({QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), QString()});
      w->close();
    }
  });
  timer.start();
  step();
  return seen;
}

class MobilityFramesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // The numbers are out of order on purpose, so a list position cannot be mistaken for a group
    // number: position 0 holds group 2 and position 2 holds group 9. Group 1 has neither
    // description nor area, and group 9 has one flag that is off and one with no value.
    kvtest::LoadGroupsFromCache(&FTable, FDir.filePath(QStringLiteral("MobGroups.kvc")),
                                {{2, QStringLiteral("М2"), QStringLiteral("Пожилые"), 0.2, 1},
                                 {1, QStringLiteral("М1"), {}, {}, 2},
                                 {9, QStringLiteral("М9"), QStringLiteral("На креслах-колясках"), 0.96, 3,
                                  {true, true, false, std::nullopt, true, true}}});
    ASSERT_EQ(FTable.GetCount(), 3);
  }
  // The table owns the row. The pointer must not be used after the table is closed or reloaded.
  TkvMobilityGroup* Group(int id) const { return FTable.FindByID(id); }

  // Declared before the table and so destroyed after it: the cache file stays in place for as long
  // as the table may load from it again.
  QTemporaryDir FDir;
  TkvMobilityGroupTable FTable;
};

// ---------------------------------------------------------------- the radio list

class RadioGroupTest : public MobilityFramesTest {
protected:
  void SetUp() override {
    MobilityFramesTest::SetUp();
    FFrame = std::make_unique<TFr_kv_MobilityRadioGroup>();
    // Set before any test gives the frame a table, so the click that comes from listing the groups
    // is recorded too. The index is a position in the list, not a group number.
    FFrame->OnGroupClick = [this](QObject* sender, int index) {
      EXPECT_EQ(sender, FFrame.get());
      FClicks.push_back(index);
    };
    FFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
  }
  // Aims at the centre of the row's check mark, in viewport coordinates. The rectangle is only
  // meaningful once the window is laid out, hence the wait in SetUp.
  void Click(int index) {
    TkvCheckListBox* list = FFrame->CheckList;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CheckRect(index).center());
  }
  QStringList Texts() const {
    QStringList texts;
    for (int i = 0; i < FFrame->CheckList->count(); ++i)
      texts << FFrame->CheckList->item(i)->text();
    return texts;
  }

  std::unique_ptr<TFr_kv_MobilityRadioGroup> FFrame;
  std::vector<int> FClicks;
};

TEST_F(RadioGroupTest, ListsTheGroupsAndChecksTheFirst) {
  EXPECT_EQ(FFrame->CheckList->CheckMode(), kvmRadioButton);
  FFrame->SetTable(&FTable);
  // The number does not appear in the text. A group with a description reads "name - description";
  // group 1 has none and shows its name without the dash.
  EXPECT_EQ(Texts(), (QStringList{QStringLiteral("М2 - Пожилые"), QStringLiteral("М1"),
                                  QStringLiteral("М9 - На креслах-колясках")}));
  EXPECT_EQ(FFrame->CheckList->GetRadioIndex(), 0);
  // One click only: nothing was checked before, so there is no lost position to report ahead of
  // the new one.
  EXPECT_EQ(FClicks, std::vector<int>{0});
  EXPECT_EQ(FFrame->GetSelectedGroupID(), 2);
  EXPECT_EQ(FFrame->GetSelectedGroup(false), Group(2));

  // A choice other than the first is needed here. With group 2 still checked, a list that was
  // filled again and reset to its first row would look the same as one left alone.
  FFrame->SetSelectedGroupID(9);
  FFrame->SetTable(&FTable);  // listed already: the choice stays
  EXPECT_EQ(FFrame->GetSelectedGroupID(), 9);
  EXPECT_EQ(FFrame->CheckList->count(), 3);

  // an id no group has checks the first group
  FFrame->SetSelectedGroupID(77);
  EXPECT_EQ(FFrame->GetSelectedGroupID(), 2);

  // with nothing checked, asking with autoSelect checks the first group
  FFrame->CheckList->CheckAll(false);
  // 0 means that no group is chosen; valid numbers start at 1.
  EXPECT_EQ(FFrame->GetSelectedGroupID(), 0);
  EXPECT_EQ(FFrame->GetSelectedGroup(false), nullptr);
  FClicks.clear();
  EXPECT_EQ(FFrame->GetSelectedGroup(true), Group(2));
  EXPECT_EQ(FClicks, std::vector<int>{0});
}

// Lost check first, then the new one, for the user's clicks and for the code's; only
// the user is asked, and a veto keeps the group.
TEST_F(RadioGroupTest, ClicksReportTheLostGroupFirstAndAVetoKeepsTheGroup) {
  FFrame->SetTable(&FTable);
  std::vector<std::tuple<QObject*, TkvMobilityGroup*, TkvMobilityGroup*>> asked;
  bool allow = true;
  FFrame->OnCanChangeGroup = [&](QObject* sender, TkvMobilityGroup* current, TkvMobilityGroup* next, bool& canChange) {
    // The flag arrives as true, so a handler that does not touch it permits the change.
    EXPECT_TRUE(canChange);
    asked.emplace_back(sender, current, next);
    canChange = allow;
  };
  FClicks.clear();
  // Position 2 is group 9 and the check leaves group 2 at position 0, so the question carries the
  // pair (2, 9) and the clicks are 0, then 2.
  Click(2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_tuple(static_cast<QObject*>(FFrame.get()), Group(2), Group(9)));
  EXPECT_EQ(FClicks, (std::vector<int>{0, 2}));
  EXPECT_EQ(FFrame->GetSelectedGroupID(), 9);

  allow = false;
  FClicks.clear();
  Click(1);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], std::make_tuple(static_cast<QObject*>(FFrame.get()), Group(9), Group(1)));
  // The question comes before any change of the checks, so a veto leaves no click to report,
  // neither a lost one nor a new one.
  EXPECT_TRUE(FClicks.empty());
  EXPECT_EQ(FFrame->GetSelectedGroupID(), 9);

  Click(2);  // the checked group does not react
  EXPECT_EQ(asked.size(), 2u);

  FFrame->SetSelectedGroupID(1);
  EXPECT_EQ(asked.size(), 2u);  // code is not asked
  // The clicks were last cleared before the vetoed one. That only the move from position 2 (group
  // 9) to position 1 (group 1) is listed also proves that the veto and the click on the checked
  // group reported nothing.
  EXPECT_EQ(FClicks, (std::vector<int>{2, 1}));
  EXPECT_EQ(FFrame->GetSelectedGroupID(), 1);
}

// Mend: the list keeps group numbers, so a reload of the catalogue (which frees its
// rows) leaves it pointing at the reloaded groups.
TEST_F(RadioGroupTest, ChoiceSurvivesAReloadOfTheCatalogue) {
  FFrame->SetTable(&FTable);
  FFrame->SetSelectedGroupID(9);
  TkvMobilityGroup* before = Group(9);
  FTable.Close();
  EXPECT_EQ(FFrame->GetSelectedGroupID(), 0);  // gone while the table is closed
  EXPECT_EQ(FFrame->GetSelectedGroup(false), nullptr);
  FTable.LoadFromCache();
  ASSERT_EQ(FTable.GetCount(), 3);
  // The frame was not given the table again. It still holds the number 9 and looks the group up in
  // the table on request, which is why the answer was 0 while the table was closed and is right
  // again now.
  EXPECT_EQ(FFrame->GetSelectedGroupID(), 9);
  TkvMobilityGroup* after = FFrame->GetSelectedGroup(false);
  EXPECT_EQ(after, Group(9));
  (void)before;  // freed by the reload: never touched again
}

TEST_F(RadioGroupTest, WithoutGroupsAChoiceIsRefused) {
  TkvMobilityGroupTable empty;
  empty.Open(true);
  // The cast gives both list elements one type; a bare nullptr beside a pointer would leave the
  // element type of the range undeducible.
  for (TkvMobilityGroupTable* table : {&empty, static_cast<TkvMobilityGroupTable*>(nullptr)}) {
    SCOPED_TRACE(table ? "empty table" : "no table");
    // The list is filled first, so that the empty list checked below is the result of the second
    // SetTable and not of a frame that never had rows.
    FFrame->SetTable(&FTable);
    FFrame->SetTable(table);
    EXPECT_EQ(FFrame->Groups(), table);
    EXPECT_EQ(FFrame->CheckList->count(), 0);
    EXPECT_EQ(FFrame->GetSelectedGroupID(), 0);
    EXPECT_EQ(FFrame->GetSelectedGroup(false), nullptr);
    // Without autoSelect a missing group is an ordinary null answer. Asking for one to be checked,
    // or setting a number, cannot be fulfilled and raises the error instead.
    EXPECT_EQ(ErrorOf([&] { FFrame->GetSelectedGroup(true); }), NoGroups);
    EXPECT_EQ(ErrorOf([&] { FFrame->SetSelectedGroupID(1); }), NoGroups);
  }
}

// ---------------------------------------------------------------- the group editor

TEST_F(MobilityFramesTest, EditorSaveStopsAtAnInvalidNumber) {
  TkvMobilityGroup* group = Group(9);
  bool post = false;
  std::vector<Seen> seen = RunAnswering(
      [&] {
        EditItemInDialog(QStringLiteral("Редактирование группы мобильности"),
                         &TFr_kv_MobilityGroupItemEdit::staticMetaObject, group, post, false);
      },
      [&](Tkv_DataBaseDialog* dialog) {
        auto* editor = qobject_cast<TFr_kv_MobilityGroupItemEdit*>(dialog->Editor());
        // A failed ASSERT leaves only this lambda; RunAnswering then closes the dialog, so the
        // test still ends.
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->GroupID->GetText(), QStringLiteral("9"));
        EXPECT_EQ(editor->GroupName->GetText(), QStringLiteral("М9"));
        EXPECT_EQ(editor->Description->GetText(), QStringLiteral("На креслах-колясках"));
        // The two numbers lie just outside the allowed range of 1 to 32. The name is changed along
        // with them and is valid by itself, so the checks at the end show that a refused number
        // holds back the other fields as well.
        for (const char* text : {"0", "33"}) {
          editor->GroupID->SetText(QString::fromLatin1(text));
          editor->GroupName->SetText(QStringLiteral("Другое имя"));
          // Returns after the timer has closed the error window; the dialog must still be open
          // then, ready for another try.
          dialog->ButtonsYesClick();
          EXPECT_TRUE(dialog->isVisible()) << text;
        }
      });
  // The dialog itself, then one error window for each of the two refused numbers.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].Caption, QStringLiteral("Редактирование группы мобильности"));
  const QString prefix = QStringLiteral("Ошибка сохранения элемента:\n");
  EXPECT_EQ(seen[1].Text, prefix + BadId(0));
  EXPECT_EQ(seen[2].Text, prefix + BadId(33));
  // nothing of the refused save reached the group
  EXPECT_EQ(group->GroupID, 9);
  EXPECT_EQ(group->ShortName, QStringLiteral("М9"));
  EXPECT_FALSE(group->HasState(TkvDBItem::isModified));
}

TEST_F(MobilityFramesTest, EditorWritesNumberNameAndDescription) {
  TFr_kv_MobilityGroupItemEdit editor;
  TkvMobilityGroup* group = Group(1);
  editor.SetItem(group);
  // A description the catalogue does not have is loaded as empty text.
  EXPECT_EQ(editor.Description->GetText(), QString());
  editor.GroupID->SetText(QStringLiteral("5"));
  editor.GroupName->SetText(QStringLiteral("М5"));
  editor.Description->SetText(QStringLiteral("Дети\nдо семи лет"));
  ASSERT_TRUE(editor.Save(true));
  EXPECT_EQ(group->GroupID, 5);
  EXPECT_EQ(group->ShortName, QStringLiteral("М5"));
  EXPECT_EQ(group->Description, QStringLiteral("Дети\nдо семи лет"));
  EXPECT_TRUE(group->HasState(TkvDBItem::isModified));
  // GroupID carries the edit while GetID keeps the number the row was read with, so the changed
  // row can still be matched to the stored one.
  EXPECT_EQ(group->GetID(), QStringLiteral("1"));  // the server's row is still the 1

  editor.SetReadOnly(true);
  EXPECT_TRUE(editor.GroupID->GetReadOnly());
  EXPECT_TRUE(editor.GroupName->GetReadOnly());
  EXPECT_TRUE(editor.Description->GetReadOnly());
  editor.SetReadOnly(false);
  EXPECT_FALSE(editor.GroupID->GetReadOnly());
  EXPECT_FALSE(editor.Description->GetReadOnly());
}

// The description takes the rest of the frame's height.
TEST_F(MobilityFramesTest, EditorDescriptionFillsTheRest) {
  TFr_kv_MobilityGroupItemEdit editor;
  editor.SetItem(Group(9));
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  QApplication::processEvents();
  // The constant is a minimum, since a larger font may need wider titles. Whatever the width, both
  // rows must share it or their fields would not line up.
  EXPECT_GE(editor.GroupID->GetTitleWidth(), KvScaled(TFr_kv_MobilityGroupItemEdit::TitleWidth));
  EXPECT_EQ(editor.GroupID->GetTitleWidth(), editor.GroupName->GetTitleWidth());
  // The memo's own position is relative to its parent, so it is mapped into the editor before its
  // bottom edge is compared with the editor's height. Up to 8 scaled pixels may stay free below
  // it.
  const QRect memo(editor.Description->mapTo(&editor, QPoint(0, 0)), editor.Description->size());
  EXPECT_GT(memo.height(), 2 * editor.GroupName->height());
  EXPECT_GE(memo.bottom(), editor.height() - KvScaled(8));
  EXPECT_GT(editor.Description->Memo()->height(), editor.fontMetrics().height() * 2);
}

// Titles, captions and group names fit at the desktop's font sizes.
TEST_F(MobilityFramesTest, NothingIsCutAtTheDesktopsFont) {
  kvtest::AtDesktopFontSizes([&](double) {
    // The frames are built inside the callback, so each font size is tried on widgets that were
    // created and laid out with it.
    TFr_kv_MobilityGroupItemEdit editor;
    editor.SetItem(Group(9));
    TFr_kv_MobilityGroupTableView view;
    view.SetTable(&FTable);
    TFr_kv_MobilityRadioGroup radio;
    radio.SetTable(&FTable);
    for (QWidget* frame : std::initializer_list<QWidget*>{&editor, &view, &radio}) {
      frame->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    }
    // Widened first to what its tool bar needs, so that a caption reported as cut is down to the
    // font and not to a narrow window.
    view.resize(kvtest::ToolBarFittingWidth(&view, view.width()), view.height());
    QApplication::processEvents();
    for (QWidget* frame : std::initializer_list<QWidget*>{&editor, &view, &radio})
      EXPECT_EQ(kvtest::ClippedTexts(frame), QStringList()) << frame->metaObject()->className();
  });
}

// ---------------------------------------------------------------- the catalogue grid

QStringList Cells(TFr_kv_MobilityGroupTableView* view) {
  QStringList rows;
  TGridItems* items = view->GetGrid()->Items();
  for (int i = 0; i < items->Count(); ++i)
    rows << items->GetItem(i)->SubItems()->ToStringList().join('|');
  return rows;
}

TEST_F(MobilityFramesTest, GridShowsEveryGroupWithItsPassFlags) {
  TFr_kv_MobilityGroupTableView view;
  TGridColumns* columns = view.GetGrid()->Columns();
  const std::vector<std::pair<QString, TColumnDataType>> expected = {
      {QStringLiteral("Идентификатор"), cdtInteger},
      {QStringLiteral("Наименование"), cdtText},
      {QStringLiteral("Описание"), cdtText},
      {QStringLiteral("Плозадь проекции\r\nпо умолчанию, м?"), cdtFloat},
      {QStringLiteral("Горизонтальный"), cdtText},
      {QStringLiteral("Проём"), cdtText},
      {QStringLiteral("Лестница\r\nвниз"), cdtText},
      {QStringLiteral("Дестница\r\nвверх"), cdtText},
      {QStringLiteral("Пандус\r\nвниз"), cdtText},
      {QStringLiteral("Пандус\r\nвверх"), cdtText},
  };
  // Has to stop the test on a mismatch, because the loop below uses the column number as an index
  // into expected.
  ASSERT_EQ(columns->Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < columns->Count(); ++i) {
    EXPECT_EQ(columns->GetItem(i)->Caption(), expected[i].first) << i;
    EXPECT_EQ(columns->GetItem(i)->DataType(), expected[i].second) << i;
  }
  EXPECT_EQ(view.GetTitle(), QStringLiteral("Группы мобильности"));
  EXPECT_EQ(view.EditorClass, &TFr_kv_MobilityGroupItemEdit::staticMetaObject);
  EXPECT_EQ(view.EditCaptions[1], QStringLiteral("Добавление группы мобильности"));
  EXPECT_EQ(view.EditCaptions[2], QStringLiteral("Редактирование группы мобильности"));
  EXPECT_EQ(view.EditCaptions[3], QStringLiteral("Просмотр группы мобильности"));

  view.SetTable(&FTable);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The rows keep the order of the table and are not sorted by number. In the last one the flag
  // that is off and the flag without a value both read "Нет".
  EXPECT_EQ(Cells(&view), (QStringList{QStringLiteral("2|М2|Пожилые|0.2|Да|Да|Да|Да|Да|Да"),
                                       QStringLiteral("1|М1|||Да|Да|Да|Да|Да|Да"),
                                       QStringLiteral("9|М9|На креслах-колясках|0.96|Да|Да|Нет|Нет|Да|Да")}));
}

// Mend: a change the server did not take does not stay in the row the grid shows.
TEST_F(MobilityFramesTest, RefusedEditLeavesTheRowAsStored) {
  TFr_kv_MobilityGroupTableView view;
  view.SetTable(&FTable);  // read from the cache: no server takes the change
  // The same object is checked after the dialog closes, so the test sees a restored row and not a
  // replaced one.
  TkvMobilityGroup* group = Group(1);
  std::vector<Seen> seen = RunAnswering([&] { view.GetDataLink()->EditItem(group); },
                                        [&](Tkv_DataBaseDialog* dialog) {
                                          auto* editor = qobject_cast<TFr_kv_MobilityGroupItemEdit*>(dialog->Editor());
                                          ASSERT_NE(editor, nullptr);
                                          editor->GroupID->SetText(QStringLiteral("5"));
                                          editor->GroupName->SetText(QStringLiteral("М5"));
                                          // The editor has already written 5 and "М5" into the row
                                          // when the post fails. The dialog stays open with the
                                          // edit; RunAnswering then closes it with "No", and that
                                          // is when the stored values must come back.
                                          dialog->ButtonsYesClick();
                                          EXPECT_TRUE(dialog->isVisible());
                                          // the row holds the edit while the dialog is open
                                          EXPECT_EQ(group->GroupID, 5);
                                        });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Caption, QStringLiteral("Редактирование группы мобильности"));
  EXPECT_EQ(seen[1].Class, QStringLiteral("TKv_ErrorDialog"));
  // Only the fixed beginning is compared, as the rest of the message comes from the failed write.
  EXPECT_TRUE(seen[1].Text.startsWith(QStringLiteral("Ошибка сохранения элемента:"))) << seen[1].Text.toStdString();
  ASSERT_EQ(Group(1), group);
  EXPECT_EQ(group->GroupID, 1);
  EXPECT_EQ(group->ShortName, QStringLiteral("М1"));
  EXPECT_FALSE(group->HasState(TkvDBItem::isModified));
  // Group 1 is the second row. The grid must show the old cells again as well, not only the object
  // behind them.
  EXPECT_EQ(Cells(&view).at(1), QStringLiteral("1|М1|||Да|Да|Да|Да|Да|Да"));
}

}  // namespace mobilitygroupframes_test
