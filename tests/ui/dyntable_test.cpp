// The "table" dynamic control with its row dialog, the values-edit frame that hosts a
// description's controls, and the hand-designed dynamic panel base.

#include "ui/kv_dyntable.h"
#include "ui/kv_fr_dyncontrol.h"
#include "ui/kv_fr_dynvaluesedit.h"

#include "core/kv_errorlist.h"
#include "core/kv_xmlnode.h"
#include "platform/sysutils.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/kv_dyncontrol.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace dyntable_test {

// The rows use the same list text that SaveValue produces: an outer list of rows, each a list of
// cells. Cells, columns and edits of the row form correspond by position only.
const QString kTwoColumns = QStringLiteral(
    "<table caption=\"Помещения\">"
    "<columns><item>Номер</item><item>Название</item></columns>"
    "<form><edit type=\"int\" min=\"0\">Номер</edit><edit>Название</edit></form>"
    "<rows>{{\"1\",\"Холл\"},{\"2\",\"Склад\"},{\"3\",\"Офис\"}}</rows>"
    "</table>");

// A description loaded by a container into a window, as a question view does.
struct THost {
  // The parent is set before loading, so the controls enter the window as they are created. The
  // cast gives null when the description's root is not a table, which the tests check where it
  // matters.
  explicit THost(const QString& description) {
    window.resize(500, 400);
    container.SetParent(&window);
    container.LoadFromText(description);
    table = qobject_cast<TkvDynTable*>(container.GetChildObject(0));
  }
  QWidget window;
  // Declared after `window` so that it is destroyed first and releases its controls while the
  // window still exists.
  TkvDynamicControl container;
  // Not owned: the container holds the table, and loading another description into it would leave
  // this pointer dangling.
  TkvDynTable* table = nullptr;
};

// Reads the cells from the grid in the order shown. After sorting, `row` therefore differs from
// the position in RowValues() and in the saved text.
QStringList Cells(TkvDynTable* table, int row) {
  return table->TableControl()->Items()->GetItem(row)->SubItems()->ToStringList();
}

int RowCount(TkvDynTable* table) { return table->TableControl()->Items()->Count(); }

// Uses a new item for each call, because SaveValue appends rows to whatever the item already
// contains.
QString SavedText(TkvDynTable* table) {
  TkvDynValue value;
  table->SaveValue(&value);
  return value.GetText();
}

// Sets the edit the way a stored answer does, through LoadValue, without simulating keys. `index`
// counts edits, so labels and nested containers are not included.
void SetEdit(TkvDynamicControl* editor, int index, const QString& text) {
  TkvDynValue value;
  value.SetValue(text);
  editor->GetEdit(index)->LoadValue(&value);
}

QString EditText(TkvDynamicControl* editor, int index) {
  TkvDynValue value;
  editor->GetEdit(index)->SaveValue(&value);
  return value.Value();
}

// Update refreshes the actions' enabled state for the selected row. This matters because trigger()
// on a disabled QAction does nothing, and a test would then wait for a dialog that never opens.
void Select(TkvDynTable* table, int row) {
  table->TableControl()->SetSelectedIndex(row);
  table->Update();
}

// Acts on the next row dialog once it is up (a timer fires inside exec()).
void OnRowDialog(std::function<void(Tkv_ObjectEditForm*)> act, int triesLeft = 200) {
  // Polls instead of waiting once: the first look comes with no delay, then up to 200 more follow
  // at 10 ms, about two seconds in all. `act` and the counter are captured by copy, because this
  // function returns long before the timer fires.
  QTimer::singleShot(triesLeft == 200 ? 0 : 10, [=] {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
    if (!form) {
      if (triesLeft > 0)
        OnRowDialog(act, triesLeft - 1);
      else
        ADD_FAILURE() << "no row dialog came up";
      // Another modal window, or none, counts as "not yet"; only when the tries run out is a
      // failure recorded.
      return;
    }
    // Runs inside the dialog's own event loop, so `act` has to end the dialog or the trigger()
    // that opened it never returns. For the same reason OnRowDialog must be called before the
    // action is triggered.
    act(form);
  });
}

// Goes through the real button, so validation and closing take the same path as for a user.
void Confirm(Tkv_ObjectEditForm* form) { form->Buttons->BtnYes->click(); }

// Closes any modal window that comes up while it lives, and counts them: for steps
// that must show nothing.
class TModalGuard {
public:
  // A modal dialog blocks the code that opened it, but its event loop still serves this timer.
  // Each tick closes the active dialog and lets the blocked call return, so an unexpected window
  // becomes a count and not a hanging test.
  TModalGuard() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++Shown;
        dialog->done(2);
      }
    });
    FTimer.start();
  }
  int Shown = 0;

private:
  QTimer FTimer;
};

// Answers the message boxes with a fixed button and keeps their texts.
class TAnswerer {
public:
  // Replaces the process-wide answerer and remembers the previous one. The lambda holds `this`, so
  // the object must stay in place until the destructor puts the old answerer back; nested
  // instances have to end in reverse order.
  explicit TAnswerer(int answer) {
    FOld = SetKvMessageAnswerer([this, answer](TkvMessageKind, const QString& text, const QString&,
                                               QMessageBox::StandardButtons) {
      Texts << text;
      return answer;
    });
  }
  ~TAnswerer() { SetKvMessageAnswerer(FOld); }
  QStringList Texts;

private:
  TkvMessageAnswerer FOld;
};

TEST(DynTable, DescriptionGivesTitleColumnsRowsAndRowEditor) {
  THost host(kTwoColumns);
  TkvDynTable* table = host.table;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetTitle(), QStringLiteral("Помещения"));
  // Columns come from the `columns` items in description order, while the edits of the row dialog
  // come from `form`. The test checks the two parts separately because nothing but position links
  // them.
  TGridColumns* columns = table->TableControl()->Columns();
  ASSERT_EQ(columns->Count(), 2);
  EXPECT_EQ(columns->GetItem(0)->Caption(), QStringLiteral("Номер"));
  EXPECT_EQ(columns->GetItem(1)->Caption(), QStringLiteral("Название"));
  EXPECT_EQ(columns->GetItem(1)->AutoSize(), casBoth);
  ASSERT_EQ(RowCount(table), 3);
  EXPECT_EQ(Cells(table, 1), (QStringList{"2", "Склад"}));
  // The table keeps each row twice, as a grid item for display and as a value for saving. Both
  // counts have to agree after any change.
  EXPECT_EQ(table->RowValues()->Count(), 3);
  ASSERT_NE(table->RowEditor(), nullptr);
  EXPECT_EQ(table->RowEditor()->EditCount(), 2);
  // The row editor's controls wait without a parent until a dialog shows them.
  EXPECT_EQ(table->RowEditor()->GetParentControl(), nullptr);
  EXPECT_EQ(host.container.EditCount(), 1);  // the table holds the container's value
  // isVisible() is true only when the parents are shown too, so the window has to be shown before
  // these checks.
  host.window.show();
  EXPECT_TRUE(table->isVisible());
  EXPECT_TRUE(table->TableControl()->isVisible());
}

TEST(DynTable, CaptionAttributeWinsAndEmptyOneFallsBackToElement) {
  // An empty caption attribute counts as absent and gives way to the element. Attribute and
  // element names are found regardless of case.
  struct TCase {
    const char* Description;
    const char* Title;
  } cases[] = {
      {"<table caption=\"атрибут\"><caption>элемент</caption></table>", "атрибут"},
      {"<table caption=\"\"><caption>элемент</caption></table>", "элемент"},
      {"<table><CAPTION>элемент</CAPTION></table>", "элемент"},
      {"<table CAPTION=\"атрибут\"/>", "атрибут"},
  };
  for (const TCase& c : cases) {
    THost host(QString::fromUtf8(c.Description));
    ASSERT_NE(host.table, nullptr) << c.Description;
    EXPECT_EQ(host.table->GetTitle(), QString::fromUtf8(c.Title)) << c.Description;
  }
}

TEST(DynTable, LoadingAgainReplacesColumnsRowsAndEditor) {
  THost host(kTwoColumns);
  std::unique_ptr<TkvXMLNode> doc(ParseDynamicDescription(QStringLiteral(
      "<table><columns><item>Один</item></columns><rows>{{\"z\"}}</rows></table>")));
  // Loads over a table that already has two columns, three rows and an editor, so anything
  // appended instead of replaced shows up in the counts.
  host.table->LoadDescription(doc->GetChild(0));
  EXPECT_EQ(host.table->TableControl()->Columns()->Count(), 1);
  ASSERT_EQ(RowCount(host.table), 1);
  EXPECT_EQ(Cells(host.table, 0), QStringList{"z"});
  // Columns alone are enough for a row editor to exist. A table without columns has none at all,
  // as the test on missing columns shows.
  ASSERT_NE(host.table->RowEditor(), nullptr);
  EXPECT_EQ(host.table->RowEditor()->ChildCount(), 0);  // no "form": an editor without controls
  EXPECT_EQ(SavedText(host.table), QStringLiteral("{{\"z\"}}"));
}

TEST(DynTable, MalformedRowsKeepTheRowsReadBeforeTheError) {
  // Needs neither container nor window: the description is loaded straight into a table without a
  // parent.
  auto table = std::make_unique<TkvDynTable>();
  std::unique_ptr<TkvXMLNode> doc(ParseDynamicDescription(
      QStringLiteral("<table><columns><item>A</item></columns><rows>{\"a\"},{\"b\"}}</rows></table>")));
  EXPECT_THROW(table->LoadDescription(doc->GetChild(0)), Exception);
  // After the error the grid and the stored values must still match one to one, since later edits
  // and deletions pair them. How many rows were read is left open; at least the first must be
  // there.
  EXPECT_EQ(RowCount(table.get()), table->RowValues()->Count());
  EXPECT_GE(RowCount(table.get()), 1);
}

TEST(DynTable, WithoutColumnsRowsShowButAddEditViewDoNothing) {
  THost host(QStringLiteral("<table><rows>{{\"a\",\"b\"}}</rows></table>"));
  TkvDynTable* table = host.table;
  EXPECT_EQ(table->RowEditor(), nullptr);
  ASSERT_EQ(RowCount(table), 1);
  EXPECT_EQ(Cells(table, 0), (QStringList{"a", "b"}));
  Select(table, 0);
  // Created only after the row is selected, so it watches just the three triggers. Without columns
  // there is no row editor and therefore nothing for a dialog to show.
  TModalGuard guard;
  table->ActAdd->trigger();
  table->ActEdit->trigger();
  table->ActView->trigger();
  EXPECT_EQ(guard.Shown, 0);
  EXPECT_EQ(RowCount(table), 1);
}

TEST(DynTable, AddRowThroughTheRowDialog) {
  THost host(QStringLiteral("<table><columns><item>Значение</item></columns>"
                            "<form><edit type=\"int\">Значение</edit></form></table>"));
  host.window.show();
  TkvDynTable* table = host.table;
  // The window is shown at this point, so a hidden grid means the table hid it on purpose.
  EXPECT_TRUE(table->TableControl()->isHidden());  // no rows yet
  QString caption;
  bool shown = false;
  QRect geometry;
  // Capturing locals by reference works because trigger() blocks until the dialog has closed, so
  // they outlive the callback.
  OnRowDialog([&](Tkv_ObjectEditForm* form) {
    caption = form->windowTitle();
    auto* frame = qobject_cast<TFr_kv_DynValuesEdit*>(form->Frame());
    ASSERT_NE(frame, nullptr);
    QWidget* edit = table->RowEditor()->GetChild(0)->GetControl();
    // The dialog borrows the row editor's own controls. They must have moved into the frame's
    // panel, not been copied, and be visible there.
    shown = edit->isVisible() && edit->parentWidget() == frame->ContainerPanel();
    geometry = edit->geometry();
    // Set before the picture is taken, so the reference image contains the value 5.
    SetEdit(table->RowEditor(), 0, QStringLiteral("5"));
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(form), QStringLiteral("dyntable_row_dialog")));
    Confirm(form);
  });
  table->ActAdd->trigger();
  EXPECT_EQ(caption, QStringLiteral("Добавление значений"));
  EXPECT_TRUE(shown);
  EXPECT_GT(geometry.width(), 0);
  EXPECT_GT(geometry.height(), 0);
  ASSERT_EQ(RowCount(table), 1);
  EXPECT_EQ(Cells(table, 0), QStringList{"5"});
  // A row with a single edit must still be a list, {"5"}, so that the table saves as {{"5"}}.
  // Stored as a plain value it would give a row without cells.
  TkvDynValue* row = table->RowValues()->GetItem(0);
  ASSERT_TRUE(row->IsArray());
  ASSERT_EQ(row->SubCount(), 1);
  EXPECT_EQ(row->SubItems()->GetItem(0)->Value(), QStringLiteral("5"));
  EXPECT_TRUE(table->TableControl()->isVisible());
  // The controls go back to no parent when the dialog ends.
  EXPECT_EQ(table->RowEditor()->GetChild(0)->GetControl()->parentWidget(), nullptr);
  // Detaching the controls keeps them alive for the next dialog; left in the frame they would be
  // deleted along with it.
  EXPECT_EQ(table->RowEditor()->GetParentControl(), nullptr);

  // Edit the row to 6: still an array, the grid follows.
  Select(table, 0);
  QString shownValue;
  OnRowDialog([&](Tkv_ObjectEditForm* form) {
    caption = form->windowTitle();
    // Read before the new value is set, to show that the dialog opens with the stored cells
    // already in its edits.
    shownValue = EditText(table->RowEditor(), 0);
    SetEdit(table->RowEditor(), 0, QStringLiteral("6"));
    Confirm(form);
  });
  table->ActEdit->trigger();
  EXPECT_EQ(caption, QStringLiteral("Редактирование значений"));
  EXPECT_EQ(shownValue, QStringLiteral("5"));
  EXPECT_EQ(Cells(table, 0), QStringList{"6"});
  EXPECT_EQ(SavedText(table), QStringLiteral("{{\"6\"}}"));
}

TEST(DynTable, CancelledDialogsChangeNothing) {
  THost host(kTwoColumns);
  TkvDynTable* table = host.table;
  // The whole table is compared as text, which catches an added row as well as a changed cell.
  const QString before = SavedText(table);
  OnRowDialog([&](Tkv_ObjectEditForm* form) {
    // The typed value reaches the shared controls even though the dialog is then rejected. The
    // rows must change only on confirmation, not while editing.
    SetEdit(table->RowEditor(), 0, QStringLiteral("99"));
    form->reject();
  });
  table->ActAdd->trigger();
  Select(table, 0);
  OnRowDialog([&](Tkv_ObjectEditForm* form) {
    SetEdit(table->RowEditor(), 0, QStringLiteral("99"));
    form->reject();
  });
  table->ActEdit->trigger();
  EXPECT_EQ(SavedText(table), before);
  EXPECT_EQ(Cells(table, 0), (QStringList{"1", "Холл"}));
}

TEST(DynTable, ViewAndReadOnlyDialogsNeverWriteBack) {
  // Covers the view action on an editable and on a read-only table, and a double click on a
  // read-only one. All three must open the same viewing dialog.
  struct TCase {
    bool ReadOnlyTable;
    bool DoubleClick;
  } cases[] = {{false, false}, {true, false}, {true, true}};
  for (const TCase& c : cases) {
    THost host(kTwoColumns);
    TkvDynTable* table = host.table;
    table->SetReadOnly(c.ReadOnlyTable);
    Select(table, 1);
    const QString before = SavedText(table);
    QString caption;
    // The flags start at the values that would fail the checks below, so a callback that never ran
    // cannot pass unnoticed.
    bool yesEnabled = true;
    bool editorReadOnly = false;
    OnRowDialog([&](Tkv_ObjectEditForm* form) {
      caption = form->windowTitle();
      yesEnabled = form->Buttons->BtnYes->isEnabled();
      auto* editor = qobject_cast<TFr_kv_CustomEditor*>(table->RowEditor()->GetChild(0)->GetControl());
      editorReadOnly = editor && editor->GetReadOnly();
      // Loading a value from code works on a read-only control too. The edit really holds 42 when
      // the form ends, so the unchanged rows show that the result is discarded.
      SetEdit(table->RowEditor(), 0, QStringLiteral("42"));
      form->ExOkClick();  // as Enter would; a read-only form still ends with OK
      // Ends the dialog with an accepting result in case ExOkClick left it open; otherwise
      // trigger() would not return.
      if (form->isVisible()) form->done(1);
    });
    if (c.DoubleClick)
      table->TableControl()->OnItemDblClick(table->TableControl(), table->TableControl()->Selected());
    else
      table->ActView->trigger();
    EXPECT_EQ(caption, QStringLiteral("Просмотр значений")) << c.ReadOnlyTable << c.DoubleClick;
    EXPECT_FALSE(yesEnabled);
    EXPECT_TRUE(editorReadOnly);
    EXPECT_EQ(SavedText(table), before);
    EXPECT_EQ(Cells(table, 1), (QStringList{"2", "Склад"}));
  }
}

TEST(DynTable, ReadOnlyTableDisablesAddEditDelete) {
  THost host(kTwoColumns);
  TkvDynTable* table = host.table;
  Select(table, 0);
  // Shows that both actions were available for this selection, so their later state is the effect
  // of SetReadOnly. No Update call follows it, since the setter has to refresh the actions itself.
  EXPECT_TRUE(table->ActEdit->isEnabled());
  EXPECT_TRUE(table->ActDelete->isEnabled());
  table->SetReadOnly(true);
  EXPECT_FALSE(table->ActEdit->isEnabled());
  EXPECT_FALSE(table->ActDelete->isEnabled());
  TModalGuard guard;
  // Answers Yes so that a deletion which got as far as the question would really happen and change
  // the row count.
  TAnswerer yes(QMessageBox::Yes);
  table->ActAdd->trigger();
  // Calls the handler directly, bypassing the disabled action, to check that the handler itself
  // refuses on a read-only table.
  table->ActDeleteExecute(table->ActDelete);
  EXPECT_EQ(guard.Shown, 0);
  EXPECT_TRUE(yes.Texts.isEmpty());
  EXPECT_EQ(RowCount(table), 3);
}

TEST(DynTable, ActionsFollowTheSelection) {
  THost host(kTwoColumns);
  TkvDynTable* table = host.table;
  // Clearing the selection must disable both actions, since each of them needs a row to work on.
  table->TableControl()->SetSelected(nullptr);
  EXPECT_FALSE(table->ActEdit->isEnabled());
  EXPECT_FALSE(table->ActDelete->isEnabled());
  table->TableControl()->SetSelectedIndex(2);  // no explicit update: the selection event does it
  EXPECT_TRUE(table->ActEdit->isEnabled());
  EXPECT_TRUE(table->ActDelete->isEnabled());
}

TEST(DynTable, DeleteAsksAndRemovesRowAndValueTogether) {
  THost host(kTwoColumns);
  TkvDynTable* table = host.table;
  Select(table, 1);
  {
    // The braces limit this answerer to the refused attempt; the original one is back before the
    // next is installed.
    TAnswerer no(QMessageBox::No);
    table->ActDelete->trigger();
    ASSERT_EQ(no.Texts, QStringList{QStringLiteral("Вы действительно хотите удалить запись?")});
    EXPECT_EQ(RowCount(table), 3);
  }
  {
    TAnswerer yes(QMessageBox::Yes);
    Select(table, 1);
    table->ActDelete->trigger();
  }
  ASSERT_EQ(RowCount(table), 2);
  // If only the grid item were removed, the row after it would open and save the values of the
  // deleted one.
  EXPECT_EQ(table->RowValues()->Count(), 2);
  EXPECT_EQ(SavedText(table), QStringLiteral("{{\"1\",\"Холл\"},{\"3\",\"Офис\"}}"));
  // The new second row opens the values of the former third.
  Select(table, 1);
  QString first, second;
  // The dialog is opened to check the pairing from the user's side: the row now second must bring
  // up 3 and Офис, not the deleted row's cells.
  OnRowDialog([&](Tkv_ObjectEditForm* form) {
    first = EditText(table->RowEditor(), 0);
    second = EditText(table->RowEditor(), 1);
    form->reject();
  });
  table->ActEdit->trigger();
  EXPECT_EQ(first, QStringLiteral("3"));
  EXPECT_EQ(second, QStringLiteral("Офис"));
}

TEST(DynTable, SortedGridStillEditsAndDeletesTheRowShown) {
  THost host(kTwoColumns);
  TkvDynTable* table = host.table;
  TkvGridView* grid = table->TableControl();
  // The ascending direction has to be set before sorting. Grid row 0 is then the third stored
  // value, so position in the grid and position in the values differ.
  grid->Columns()->GetItem(1)->SetSortIncrement(true);
  grid->SortByColumn(grid->Columns()->GetItem(1));  // Офис, Склад, Холл
  ASSERT_EQ(Cells(table, 0), (QStringList{"3", "Офис"}));
  Select(table, 0);
  QString shown;
  OnRowDialog([&](Tkv_ObjectEditForm* form) {
    shown = EditText(table->RowEditor(), 1);
    SetEdit(table->RowEditor(), 1, QStringLiteral("Кабинет"));
    Confirm(form);
  });
  table->ActEdit->trigger();
  EXPECT_EQ(shown, QStringLiteral("Офис"));
  // Only the third value changed and the saved order stayed as described: sorting affects the
  // display, and the edited row is found by its item, not by its grid index.
  EXPECT_EQ(SavedText(table), QStringLiteral("{{\"1\",\"Холл\"},{\"2\",\"Склад\"},{\"3\",\"Кабинет\"}}"));
  TAnswerer yes(QMessageBox::Yes);
  // Кабинет sorts before Склад and Холл, so the edited row is first whether or not the grid sorts
  // again after the edit.
  Select(table, 0);
  table->ActDelete->trigger();
  EXPECT_EQ(SavedText(table), QStringLiteral("{{\"1\",\"Холл\"},{\"2\",\"Склад\"}}"));
}

TEST(DynTable, ValuesRoundTripThroughText) {
  THost host(kTwoColumns);
  TkvDynTable* table = host.table;
  TkvDynValue stored;
  stored.SetText(QStringLiteral("{{\"a\",\"b\"},{\"c\",\"d\"}}"));
  table->LoadValue(&stored);
  ASSERT_EQ(RowCount(table), 2);
  EXPECT_EQ(Cells(table, 1), (QStringList{"c", "d"}));
  EXPECT_EQ(SavedText(table), QStringLiteral("{{\"a\",\"b\"},{\"c\",\"d\"}}"));

  // Through a container holding the table and an edit, as a question view stores and
  // restores its answer.
  TkvDynamicControl form;
  form.LoadFromText(QStringLiteral("<form>") + kTwoColumns + QStringLiteral("<edit>Примечание</edit></form>"));
  auto* level = qobject_cast<TkvDynamicControl*>(form.GetChildObject(0));
  ASSERT_NE(level, nullptr);
  auto* inner = qobject_cast<TkvDynTable*>(level->GetChildObject(0));
  ASSERT_NE(inner, nullptr);
  inner->LoadValue(&stored);
  // Edit 0 at this level is the whole table, so the line edit that follows it has index 1.
  SetEdit(level, 1, QStringLiteral("n"));
  TkvDynValue answer;
  form.WriteValues(&answer, false);
  const QString text = answer.GetText();
  // Read from the outside in: one entry per edit of the form, then the table's rows, then the
  // cells. The table fills the first entry and "n" the second.
  EXPECT_EQ(text, QStringLiteral("{{{\"a\",\"b\"},{\"c\",\"d\"}},\"n\"}"));
  // Empties the table so that the rows found after reading can only come from the stored text. An
  // empty table saves as {}, a list with nothing in it.
  inner->ResetValue();
  EXPECT_EQ(RowCount(inner), 0);
  EXPECT_EQ(SavedText(inner), QStringLiteral("{}"));
  TkvDynValue restored;
  restored.SetText(text);
  // Reading starts at the inner level, where the table and the edit are direct children and match
  // the stored entries by position.
  level->ReadValues(&restored);
  EXPECT_EQ(SavedText(inner), QStringLiteral("{{\"a\",\"b\"},{\"c\",\"d\"}}"));
  EXPECT_EQ(Cells(inner, 1), (QStringList{"c", "d"}));

  // A plain value leaves the table empty; the grid hides.
  host.window.show();
  TkvDynValue plain;
  plain.SetValue(QStringLiteral("x"));
  table->LoadValue(&plain);
  EXPECT_EQ(RowCount(table), 0);
  EXPECT_TRUE(table->TableControl()->isHidden());

  // SaveValue appends to what the item holds: its container clears it.
  TkvDynValue item;
  // The existing sub-item stays and the two stored rows are added behind it, which gives three.
  item.AddSubItem()->SetValue(QStringLiteral("old"));
  table->LoadValue(&stored);
  table->SaveValue(&item);
  EXPECT_EQ(item.SubCount(), 3);
}

TEST(DynTable, LoadValueFromItsOwnRowsIsSafe) {
  THost host(kTwoColumns);
  TkvDynTable* table = host.table;
  // The item lies inside the row values being replaced: its cells become the rows.
  table->LoadValue(table->RowValues()->GetItem(0));
  // The first row {"1","Холл"} is now the whole value: its two plain cells count as two rows.
  EXPECT_EQ(SavedText(table), QStringLiteral("{\"1\",\"Холл\"}"));
  EXPECT_EQ(RowCount(table), 2);
  EXPECT_TRUE(Cells(table, 0).isEmpty());  // a plain row value gives a row without cells
}

TEST(DynTable, SecondDialogShowsTheControlsAgainAndEditable) {
  THost host(kTwoColumns);
  TkvDynTable* table = host.table;
  Select(table, 0);
  // A view first leaves the controls read-only inside it; the next add must not inherit that.
  OnRowDialog([&](Tkv_ObjectEditForm* form) { form->reject(); });
  table->ActView->trigger();
  // The second round is the real check: by then the controls have been through a dialog and been
  // detached again, and leaving a parent hides a widget.
  for (int round = 0; round < 2; ++round) {
    int visible = 0;
    bool allSized = true;
    bool anyReadOnly = false;
    OnRowDialog([&](Tkv_ObjectEditForm* form) {
      for (int i = 0; i < table->RowEditor()->ChildCount(); ++i) {
        QWidget* w = table->RowEditor()->GetChild(i)->GetControl();
        if (w->isVisible()) ++visible;
        if (w->width() <= 0 || w->height() <= 0) allSized = false;
        // Control widgets that are not custom editors have no such flag here and are skipped.
        if (auto* e = qobject_cast<TFr_kv_CustomEditor*>(w); e && e->GetReadOnly()) anyReadOnly = true;
      }
      SetEdit(table->RowEditor(), 0, QString::number(10 + round));
      Confirm(form);
    });
    table->ActAdd->trigger();
    EXPECT_EQ(visible, 2) << "round " << round;
    EXPECT_TRUE(allSized) << "round " << round;
    EXPECT_FALSE(anyReadOnly) << "round " << round;
  }
  // Three rows from the description plus one per round. The rounds enter 10 and 11, so the last
  // row begins with 11.
  EXPECT_EQ(RowCount(table), 5);
  // value(0) returns an empty string for a row without cells, so a missing cell fails the
  // comparison and does not crash the test.
  EXPECT_EQ(Cells(table, 4).value(0), QStringLiteral("11"));
}

// --- the values-edit frame on its own ---

TEST(DynValuesEdit, HostsTheControlsVisibleAndLaidOutAndLetsThemGo) {
  TkvDynamicControl controls;
  controls.LoadFromText(QStringLiteral(
      "<form><label>Заголовок</label><edit>Первое</edit><form><edit>Вложенное</edit></form></form>"));
  std::vector<QWidget*> widgets;
  // Collects the widgets depth first in description order. Nested containers have no widget of
  // their own, so the walk descends into them; std::function lets the lambda call itself.
  std::function<void(TkvDynamicControl*)> collect = [&](TkvDynamicControl* level) {
    for (int i = 0; i < level->ChildCount(); ++i) {
      if (auto* nested = qobject_cast<TkvDynamicControl*>(level->GetChildObject(i)))
        collect(nested);
      else
        widgets.push_back(level->GetChild(i)->GetControl());
    }
  };
  collect(&controls);
  ASSERT_EQ(widgets.size(), 3u);
  {
    // Shown elsewhere first: Qt hides them when they leave.
    QWidget elsewhere;
    controls.SetParent(&elsewhere);
    elsewhere.show();
    QApplication::processEvents();
    // Has to happen before `elsewhere` goes out of scope, or the widgets would be deleted together
    // with it.
    controls.SetParent(nullptr);
  }
  // Qt shows child widgets along with their parent, but not those added to a parent that is
  // already visible. Both orders are tried because only the second needs the controls shown
  // explicitly.
  for (bool frameShownFirst : {false, true}) {
    auto frame = std::make_unique<TFr_kv_DynValuesEdit>();
    frame->resize(400, 300);
    if (frameShownFirst) frame->show();
    frame->SetObject(&controls);
    frame->show();
    QApplication::processEvents();
    // Starts below zero so that a first widget at y = 0 passes. After that each widget must begin
    // at or below the bottom of the one before.
    int lastBottom = -1;
    for (QWidget* w : widgets) {
      EXPECT_EQ(w->parentWidget(), frame->ContainerPanel());
      EXPECT_TRUE(w->isVisible()) << "frame shown first: " << frameShownFirst;
      EXPECT_GT(w->width(), 0);
      EXPECT_GT(w->height(), 0);
      EXPECT_GE(w->y(), lastBottom);  // stacked from the top, in order
      lastBottom = w->y() + w->height();
    }
    // The frame must hand the controls back before its own children are deleted. Otherwise the
    // pointers checked next would refer to freed widgets.
    frame.reset();
    for (QWidget* w : widgets) EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_EQ(controls.GetParentControl(), nullptr);
  }
}

TEST(DynValuesEdit, ObjectWithoutTheInterfaceIsRefusedAndNothingChanges) {
  TkvDynamicControl controls;
  controls.LoadFromText(QStringLiteral("<form><edit>Первое</edit></form>"));
  // Declared after `controls`, so it is destroyed first and never holds a container that no longer
  // exists.
  TFr_kv_DynValuesEdit frame;
  frame.SetObject(&controls);
  QObject plain;
  try {
    frame.SetObject(&plain);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Класс QObject не поддерживает интерфейс динамического элемента управления."));
  }
  // The new object has to be checked before the old one is let go, so a refused call leaves both
  // the object and the controls' parent as they were.
  EXPECT_EQ(frame.Object().AsQObject(), &controls);
  EXPECT_EQ(controls.GetParentControl(), frame.ContainerPanel());
  // Null is a valid argument: it detaches the current controls and leaves the frame without an
  // object.
  frame.SetObject(nullptr);
  EXPECT_EQ(controls.GetParentControl(), nullptr);
  EXPECT_EQ(frame.DynamicControl(), nullptr);
}

TEST(DynValuesEdit, RowDialogValidatesRequiredEdits) {
  THost host(QStringLiteral("<table><columns><item>A</item></columns>"
                            "<form><edit notnull=\"true\">Обязательное</edit></form></table>"));
  TkvDynTable* table = host.table;
  bool errorShown = false;
  bool stillOpen = false;
  OnRowDialog([&](Tkv_ObjectEditForm* form) {
    // The confirmation checks the empty required edit: the error list comes up.
    QTimer::singleShot(0, [&] {
      if (auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget())) {
        errorShown = true;
        dialog->done(TKv_ErrorDialog::mrCancel);
      }
    });
    Confirm(form);
    // Cancelling the error list must bring the user back to the open row dialog with nothing
    // added. The reject() that follows is what ends it.
    stillOpen = form->isVisible();
    form->reject();
  });
  table->ActAdd->trigger();
  EXPECT_TRUE(errorShown);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(RowCount(table), 0);
}

// --- the hand-designed panel base ---

class TLevelsPanel : public Tfr_kv_DynamicControlFrame {
public:
  using Tfr_kv_DynamicControlFrame::Tfr_kv_DynamicControlFrame;
  QList<int> Levels;
  // Returns false for any error, whatever its level. CheckErrors still returns true for levels 1
  // and 2, so its result follows from the levels in the list and not from this return value.
  bool Validate(TkvErrorList* list) override {
    for (int level : Levels) list->AddError(QStringLiteral("Уровень %1").arg(level), level);
    return Levels.isEmpty();
  }
};

TEST(DynamicControlFrame, CheckErrorsReportsOnlyErrorsAndFatals) {
  // Levels 1 and 2 alone pass and add no messages. One error of level 3 is enough to fail, and
  // then the milder ones are reported too: {1, 3} gives two messages.
  struct TCase {
    QList<int> Levels;
    bool Result;
    int Messages;
  } cases[] = {
      {{}, true, 0}, {{1, 2}, true, 0}, {{1, 3}, false, 2}, {{4}, false, 1},
  };
  for (const TCase& c : cases) {
    TLevelsPanel panel;
    panel.Levels = c.Levels;
    // An entry is already present to show that CheckErrors appends to the caller's list and does
    // not clear it.
    QStringList messages{QStringLiteral("прежнее")};
    EXPECT_EQ(panel.CheckErrors(messages), c.Result);
    EXPECT_EQ(messages.size(), 1 + c.Messages);
    EXPECT_EQ(messages.first(), QStringLiteral("прежнее"));
  }
}

TEST(DynamicControlFrame, ShowErrorsLetsTheUserContinueOnlyBelowFatal) {
  // At levels 1 and 3 the button is offered and the user's answer decides. With a level 4 among
  // the errors it is not offered, and even a dialog ended with mrContinue gives false.
  struct TCase {
    QList<int> Levels;
    int Answer;
    bool ContinueOffered;
    bool Result;
  } cases[] = {
      {{1}, TKv_ErrorDialog::mrContinue, true, true},
      {{1}, TKv_ErrorDialog::mrCancel, true, false},
      {{3}, TKv_ErrorDialog::mrContinue, true, true},
      {{1, 4}, TKv_ErrorDialog::mrContinue, false, false},
  };
  for (const TCase& c : cases) {
    TLevelsPanel panel;
    panel.Levels = c.Levels;
    bool offered = false;
    // Queued first because ShowErrors blocks until the dialog is answered.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // isVisibleTo(dialog) asks whether the button itself has been hidden, independently of
      // whether the dialog is on screen at that moment.
      offered = dialog->BtnContinue->isVisibleTo(dialog);
      dialog->done(c.Answer);
    });
    EXPECT_EQ(panel.ShowErrors(), c.Result);
    EXPECT_EQ(offered, c.ContinueOffered);
  }
  TLevelsPanel clean;
  TModalGuard guard;
  // Without errors the call must return at once; the guard counts any dialog that opens
  // regardless.
  EXPECT_TRUE(clean.ShowErrors());
  EXPECT_EQ(guard.Shown, 0);
}

// A registered panel kind: it stands in a description and answers for its value.
class TAnswerPanel : public Tfr_kv_DynamicControlFrame {
public:
  using Tfr_kv_DynamicControlFrame::Tfr_kv_DynamicControlFrame;
  QString Value;
  void LoadDescription(TkvXMLNode* node) override { Value = XMLAttrText(node, QStringLiteral("start")); }
  void SaveValue(TkvDynValue* item) override { item->SetValue(Value); }
  void LoadValue(TkvDynValue* item) override { Value = item->Value(); }
  void ResetValue() override { Value.clear(); }
};

TEST(DynamicControlFrame, RegisteredPanelJoinsADescription) {
  static bool registered = false;
  // The factory lives as long as the process and refuses the same type and class twice, so a
  // repeated run must not register again.
  if (!registered)
    registered = DynamicControlFactory()->Register(
        QStringLiteral("form"), QStringLiteral("тест-панель"),
        [](const QString&, const QString&) -> QObject* { return new TAnswerPanel(); });
  QWidget window;
  TkvDynamicControl container;
  container.SetParent(&window);
  // The type is "form", which without a class gives an ordinary nested container. The class
  // attribute alone selects the registered panel, and the panel counts as an edit.
  container.LoadFromText(QStringLiteral("<form class=\"тест-панель\" start=\"7\"/>"));
  ASSERT_EQ(container.EditCount(), 1);
  auto* panel = qobject_cast<Tfr_kv_DynamicControlFrame*>(container.GetChildObject(0));
  ASSERT_NE(panel, nullptr);
  // The panel is its own widget, so the container can place it in the window directly like any
  // other control.
  EXPECT_EQ(panel->GetControl(), panel);
  EXPECT_EQ(panel->GetParentControl(), &window);
  panel->SetName(QStringLiteral("ответ"));
  TkvDynValue value;
  // As the container's only edit, the panel writes straight into the item and passes on its name,
  // with no list around the value.
  container.WriteValues(&value, false);
  EXPECT_EQ(value.Name(), QStringLiteral("ответ"));
  EXPECT_EQ(value.Value(), QStringLiteral("7"));
  panel->SetTitle(QStringLiteral("Панель"));
  EXPECT_EQ(panel->GetTitle(), QStringLiteral("Панель"));
  window.show();
  EXPECT_TRUE(panel->isVisible());
}

}  // namespace dyntable_test
