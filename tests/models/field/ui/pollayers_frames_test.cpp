// The floor chooser and the floor editor driven as a user does: the chooser stays open
// read-only, its actions follow the floors, a cancelled new floor goes again, confirmed
// edits sort the floors by level; the editor's lists of floors and underlays to show.

#include "models/field/ui/kv_fr_pollayers.h"
#include "kv_polui_testutil.h"

#include "core/kv_question.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_gridview.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pollayers_frames_test {

using kvpoluitest::ClickCell;
using kvpoluitest::WhenModal;

// Key by key; QTest's key clicks know ASCII only.
void Type(TFr_kv_Edit* edit, const QString& text) {
  // Selecting the old text makes the first key replace it instead of adding to it.
  edit->Edit()->selectAll();
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, edit->Edit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Copies the floors in index order, so that one comparison with an expected vector checks count,
// members and sorting together.
std::vector<TkvPolLayer*> Order(TkvPolLayerTable* floors) {
  std::vector<TkvPolLayer*> result;
  for (int i = 0; i < floors->GetCount(); ++i) result.push_back(floors->GetFloor(i));
  return result;
}

// Puts a recording handler in place of the question box and offers the two steps the tests share.
// Show binds a chooser to the drawing's floors. InForm prepares what happens in the modal floor
// form, so it has to be called before the click that opens the form: that click returns only when
// the form has closed.
class PolLayerFrames : public kvpoluitest::PolUiDrawing {
protected:
  void SetUp() override {
    // The handler captures the fixture, so TearDown must put the old one back before the fixture
    // is destroyed.
    FSaved = SetKvQuestionHandler([this](const QString& text, const QString&) {
      Questions << text;
      return Yes;
    });
  }
  void TearDown() override { SetKvQuestionHandler(FSaved); }
  TkvPolLayerTable* Floors() { return Map->GetFloors(); }
  // The chooser on the drawing's floors, shown.
  void Show(TFr_kv_PolLayersComboBox& chooser) {
    chooser.SetTable(Floors());
    chooser.resize(500, 30);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
  }
  // The floor form's step once it shows: its caption, its floor frame, then the answer.
  void InForm(const std::function<void(Tkv_ObjectEditForm*, TFr_kv_PolLayerEdit*)>& step) {
    WhenModal<Tkv_ObjectEditForm>([step](Tkv_ObjectEditForm* form) {
      // The form is a general one that can hold other frames; the cast makes sure it shows the
      // floor editor before its fields are used.
      auto* frame = qobject_cast<TFr_kv_PolLayerEdit*>(form->Frame());
      ASSERT_NE(frame, nullptr);
      // Each page is brought to the front in turn, so that texts cut off on a later page are found
      // too.
      for (int i = 0; i < frame->Pages->count(); ++i) {
        frame->Pages->setCurrentIndex(i);
        EXPECT_EQ(kvtest::ClippedTexts(form), QStringList()) << i;
      }
      // Back to the first page, where the steps type the name and the level.
      frame->Pages->setCurrentIndex(0);
      step(form, frame);
    });
  }

  // Texts of the questions asked so far in the test, in order; an empty list proves that nothing
  // was asked.
  QStringList Questions;
  // Read at the moment of the question, so a test can change the answer between two clicks.
  bool Yes = true;

private:
  TkvQuestionHandler FSaved;
};

TEST_F(PolLayerFrames, ChooserStaysOpenReadOnlyAndItsActionsFollowTheFloors) {
  TkvPolLayer* ground = AddFloor(0, QStringLiteral("Первый"));
  // Edit and delete need a current floor, delete also needs a second floor, and read-only turns
  // all three actions off. The floor counts must not fall from case to case, because the loop only
  // adds floors to those of the case before.
  const struct {
    const char* Name;
    int Floors;
    bool Current;
    bool ReadOnly;
    bool Add, Edit, Delete;
  } cases[] = {
      {"one floor", 1, true, false, true, true, false},
      {"two floors", 2, true, false, true, true, true},
      {"two floors, none current", 2, false, false, true, false, false},
      {"two floors, read-only", 2, true, true, false, false, false},
  };
  TFr_kv_PolLayersComboBox chooser;
  EXPECT_EQ(chooser.Title()->text(), "Этажи:");
  EXPECT_FALSE(chooser.ActAddLayer->isEnabled());  // no floors bound yet
  EXPECT_EQ(chooser.ActEditLayer->toolTip(), "Редактировать параметры этажа");
  Show(chooser);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    while (Floors()->GetCount() < c.Floors) AddFloor(3 * Floors()->GetCount(), QStringLiteral("Ещё"));
    Floors()->SetCurrent(c.Current ? ground : nullptr);
    chooser.SetReadOnly(c.ReadOnly);
    // Gives queued updates of the actions their turn before the buttons are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(chooser.BtnAddLayer->isEnabled(), c.Add);
    EXPECT_EQ(chooser.BtnEditLayer->isEnabled(), c.Edit);
    EXPECT_EQ(chooser.BtnDeleteLayer->isEnabled(), c.Delete);
    EXPECT_TRUE(chooser.ComboBox()->isEnabled());
  }
  // read-only, the user still picks the floor the drawing shows
  ASSERT_TRUE(chooser.GetReadOnly());
  Floors()->SetCurrent(ground);
  EXPECT_EQ(chooser.ComboBox()->currentText(), ground->GetDisplayName());
  chooser.ComboBox()->setFocus();
  // The key moves the choice from index 0 to index 1, and the drawing's current floor must follow
  // although the chooser is read-only.
  QTest::keyClick(chooser.ComboBox(), Qt::Key_Down);
  EXPECT_EQ(Map->GetCurrentFloor(), Floors()->GetFloor(1));
  // the last but one floor deleted elsewhere: no delete for the last
  chooser.SetReadOnly(false);
  // Deleted through the table and not by the button, so no question is asked and the chooser has
  // to notice the change by itself. The floor removed is the first one, and its pointer is not
  // used after this.
  Floors()->DeleteItem(Floors()->GetFloor(0), false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(chooser.BtnDeleteLayer->isEnabled());
  // A click on the disabled button must neither delete the last floor nor ask about it.
  QTest::mouseClick(chooser.BtnDeleteLayer, Qt::LeftButton);
  EXPECT_EQ(Floors()->GetCount(), 1);
  EXPECT_TRUE(Questions.isEmpty());
}

TEST_F(PolLayerFrames, NewFloorCancelledGoesAgainConfirmedIsSortedAndCurrent) {
  TkvPolLayer* ground = AddFloor(0, QStringLiteral("Первый"));
  TkvPolLayer* upper = AddFloor(3, QStringLiteral("Второй"));
  Floors()->SetCurrent(ground);
  TFr_kv_PolLayersComboBox chooser;
  Show(chooser);

  QString caption, offered;
  // A start value the form cannot be expected to offer: if the step never ran, the check for 6
  // below fails.
  double level = -1;
  // The step only collects what the form offers and then cancels; the values are compared after
  // the click has returned.
  InForm([&](Tkv_ObjectEditForm* form, TFr_kv_PolLayerEdit* frame) {
    caption = form->windowTitle();
    offered = frame->NameEdit->GetText();
    level = frame->ZCoord->GetDouble().Value();
    QTest::mouseClick(form->Buttons->BtnNo, Qt::LeftButton);
  });
  QTest::mouseClick(chooser.BtnAddLayer, Qt::LeftButton);
  EXPECT_EQ(caption, "Добавление этажа");
  // Two floors exist, so the name offered carries the next number, 3.
  EXPECT_EQ(offered, "Этаж 3");
  EXPECT_EQ(level, 6.0);  // above the last floor by its room height
  // The cancelled floor is gone from the table, and the floor that was current before is current
  // again.
  EXPECT_EQ(Order(Floors()), (std::vector<TkvPolLayer*>{ground, upper}));
  EXPECT_EQ(Map->GetCurrentFloor(), ground);

  // The second opening of the form gets a step of its own, this time ending in a confirmation.
  InForm([&](Tkv_ObjectEditForm* form, TFr_kv_PolLayerEdit* frame) {
    Type(frame->NameEdit, QStringLiteral("Антресоль"));
    Type(frame->ZCoord, QStringLiteral("1.5"));
    QTest::mouseClick(form->Buttons->BtnYes, Qt::LeftButton);
  });
  QTest::mouseClick(chooser.BtnAddLayer, Qt::LeftButton);
  ASSERT_EQ(Floors()->GetCount(), 3);
  // Level 1.5 lies between 0 and 3, so the confirmed floor has moved to index 1, although it was
  // offered above the last one.
  TkvPolLayer* added = Floors()->GetFloor(1);
  EXPECT_EQ(added->GetName(), "Антресоль");
  EXPECT_EQ(Order(Floors()), (std::vector<TkvPolLayer*>{ground, added, upper}));
  EXPECT_EQ(Map->GetCurrentFloor(), added);
  EXPECT_EQ(chooser.ComboBox()->currentText(), added->GetDisplayName());
}

TEST_F(PolLayerFrames, EditedFloorIsSortedWhenConfirmedAndDeleteAsksFirst) {
  TkvPolLayer* ground = AddFloor(0, QStringLiteral("Первый"));
  TkvPolLayer* upper = AddFloor(3, QStringLiteral("Второй"));
  Floors()->SetCurrent(upper);
  TFr_kv_PolLayersComboBox chooser;
  Show(chooser);
  // Cancelling comes first: it leaves the level at 3, so the confirming round starts from the same
  // state.
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    QString caption;
    InForm([&](Tkv_ObjectEditForm* form, TFr_kv_PolLayerEdit* frame) {
      caption = form->windowTitle();
      EXPECT_EQ(frame->Floor(), upper);
      // A level of -3 is below the ground floor's 0, so a confirmed edit moves the floor from
      // index 1 to index 0, while a cancelled one leaves the order alone.
      Type(frame->ZCoord, QStringLiteral("-3"));
      QTest::mouseClick(confirm ? form->Buttons->BtnYes : form->Buttons->BtnNo, Qt::LeftButton);
    });
    QTest::mouseClick(chooser.BtnEditLayer, Qt::LeftButton);
    EXPECT_EQ(caption, "Редактирование этажа");
    EXPECT_EQ(upper->GetLevel(), confirm ? -3.0 : 3.0);
    EXPECT_EQ(Floors()->GetFloor(0), confirm ? upper : ground);
  }
  // The current floor is kept as an object and not as an index: it has moved to the front and is
  // still the current one.
  EXPECT_EQ(Map->GetCurrentFloor(), upper);
  for (bool answer : {false, true}) {
    Yes = answer;
    QTest::mouseClick(chooser.BtnDeleteLayer, Qt::LeftButton);
    // The count runs over both rounds: one question after the refused delete, two after the
    // accepted one. The floors go from two to one only in the second round.
    EXPECT_EQ(Questions.size(), answer ? 2 : 1);
    EXPECT_EQ(Floors()->GetCount(), answer ? 1 : 2);
  }
  // The current floor was deleted and the ground floor remains; as the last floor it cannot be
  // deleted.
  EXPECT_EQ(Order(Floors()), std::vector<TkvPolLayer*>{ground});
  EXPECT_FALSE(chooser.BtnDeleteLayer->isEnabled());
}

TEST_F(PolLayerFrames, EditorListsTheOtherFloorsAndUnderlaysAndWritesTicksOnSave) {
  TkvPolLayer* ground = AddFloor(0, QStringLiteral("Первый"));
  TkvPolLayer* middle = AddFloor(3, QStringLiteral("Второй"));
  TkvPolLayer* top = AddFloor(6, QStringLiteral("Третий"));
  TkvPolImage* plan = AddImage(QStringLiteral("План"), 0);
  TkvPolImage* roof = AddImage(QStringLiteral("Кровля"), 6);
  // One linked and one unlinked entry for each list, so that both tick states are seen on loading
  // and both directions of change on saving.
  middle->AddDrawnFloor(top);
  middle->AddImage(plan);

  TFr_kv_PolLayerEdit frame;
  frame.SetItem(middle);
  frame.LoadFromObject();
  frame.resize(600, 420);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_EQ(frame.NameEdit->GetText(), "Второй");
  EXPECT_EQ(frame.ZCoord->GetDouble().Value(), 3.0);
  // The test sets neither this height nor the plot level below; they come with the floor as
  // AddFloor makes it.
  EXPECT_EQ(frame.RoomHeight->GetText(), "3");
  EXPECT_EQ(frame.MeasurePlotZ->GetText(), "1.7");

  // The expected content of one list: its view, the column captions from left to right, and the
  // cell texts row by row.
  struct TList {
    TFr_kv_DataBaseTableView* View;
    QStringList Captions;
    std::vector<std::vector<QString>> Rows;
  };
  // The edited floor, at level 3, is missing from the first list: a floor is not offered to
  // itself.
  const TList lists[] = {
      {frame.DrawsLayers,
       {"Отрисовывать", "Наименование", "Уровень этажа,\r\nм"},
       {{"Нет", "Первый", "0"}, {"Да", "Третий", "6"}}},
      {frame.DrawsImages, {"Отрисовывать", "Наименование"}, {{"Да", "План"}, {"Нет", "Кровля"}}},
  };
  for (const TList& list : lists) {
    SCOPED_TRACE(list.View->objectName().toStdString());
    EXPECT_TRUE(list.View->BtnEdit->isHidden());
    T_kv_DataBaseGrid* grid = list.View->GetGrid();
    ASSERT_EQ(grid->Columns()->Count(), list.Captions.size());
    for (int c = 0; c < list.Captions.size(); ++c) EXPECT_EQ(grid->Columns()->GetItem(c)->Caption(), list.Captions[c]);
    ASSERT_EQ(grid->Items()->Count(), int(list.Rows.size()));
    for (int r = 0; r < grid->Items()->Count(); ++r) {
      TGridItem* row = grid->Items()->GetItem(r);
      // The first cell's text also gives the expected tick, so the text and the row's state are
      // checked against each other.
      EXPECT_EQ(row->State(), list.Rows[r][0] == "Да" ? kvsiChecked : kvsiUnchecked) << r;
      for (size_t c = 0; c < list.Rows[r].size(); ++c) EXPECT_EQ(row->SubItems()->Get(int(c)), list.Rows[r][c]) << r;
    }
  }
  // the user ticks on the two pages; nothing reaches the floor before the save
  frame.Pages->setCurrentIndex(1);
  // Each click inverts its row: the first floor gets a tick and the third loses it, so the saved
  // list must turn from the third floor to the first.
  ClickCell(frame.DrawsLayers->GetGrid(), 0, 0);
  ClickCell(frame.DrawsLayers->GetGrid(), 1, 0);
  EXPECT_EQ(frame.DrawsLayers->GetGrid()->Items()->GetItem(0)->SubItems()->Get(0), "Да");
  EXPECT_EQ(frame.DrawsLayers->GetGrid()->Items()->GetItem(1)->State(), kvsiUnchecked);
  // The underlays are on their own page, which has to be in front before its grid can be clicked.
  // Here too one tick is set and one is taken away.
  frame.Pages->setCurrentIndex(2);
  ClickCell(frame.DrawsImages->GetGrid(), 0, 0);
  ClickCell(frame.DrawsImages->GetGrid(), 1, 0);
  // The floor still has its old links, so the ticks are held by the editor until SaveToObject.
  EXPECT_EQ(middle->GetDrawnFloors(), std::vector<TkvPolLayer*>{top});
  EXPECT_TRUE(middle->HasImage(plan));
  // a floor renamed meanwhile refills the list: still without the edited floor, ticks kept
  ground->SetName(QStringLiteral("Подвал"));
  // Lets the refill that follows the renaming run; the tick checked afterwards is one the user set
  // and has not saved yet.
  QCoreApplication::processEvents();
  ASSERT_EQ(frame.DrawsLayers->GetGrid()->Items()->Count(), 2);
  EXPECT_EQ(frame.DrawsLayers->GetGrid()->Items()->GetItem(0)->State(), kvsiChecked);

  frame.Pages->setCurrentIndex(0);
  Type(frame.NameEdit, QStringLiteral("Средний"));
  Type(frame.RoomHeight, QStringLiteral("2.7"));
  // An emptied field is a value of its own: it is saved as null, not as 0 and not as the old 1.7.
  frame.MeasurePlotZ->Edit()->clear();
  ASSERT_TRUE(frame.SaveToObject());
  EXPECT_EQ(middle->GetName(), "Средний");
  EXPECT_EQ(middle->Defaults.DefRoomHeight, kvDouble(2.7));
  EXPECT_TRUE(middle->Defaults.DefPlotLevel.IsNull());
  EXPECT_EQ(middle->GetDrawnFloors(), std::vector<TkvPolLayer*>{ground});
  EXPECT_FALSE(middle->HasImage(plan));
  // Underlay links are kept on both sides, so the removed link and the new one are each checked
  // from the floor and from the underlay.
  EXPECT_FALSE(plan->HasFloor(middle));
  EXPECT_TRUE(middle->HasImage(roof));
  EXPECT_TRUE(roof->HasFloor(middle));

  frame.SetReadOnly(true);
  EXPECT_TRUE(frame.NameEdit->GetReadOnly());
  // The underlay was left unticked by the save, so a click that got through in read-only mode
  // would show as a tick.
  ClickCell(frame.DrawsImages->GetGrid(), 0, 0);
  EXPECT_EQ(frame.DrawsImages->GetGrid()->Items()->GetItem(0)->State(), kvsiUnchecked);
}

}  // namespace pollayers_frames_test
