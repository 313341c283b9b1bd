// The database dialog over a memory table: picking a row from a table view and editing
// one row in an item editor, with its read-only rules, posting and failures.

#include "core/kv_sharedtexts.h"
#include "db/kv_datalink.h"
#include "db/kv_labeltreeitem.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"
#include "ui/kv_msgbox.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace dbdialog_test {

// toVirtual is a bit number, not a mask, so it has to be shifted before it is joined with the
// default options.
constexpr uint32_t MemoryOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

// An item editor that saves when told to.
class ItemFrame : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  // The tests hand over nothing but the meta object, and Qt can create an instance from that only
  // through an invokable constructor.
  Q_INVOKABLE explicit ItemFrame(QWidget* parent = nullptr) : TFr_kv_DataBaseItemEdit(parent) { resize(260, 170); }
  bool SaveToItem() override {
    // Counted before the answer is given, so a refused save counts as well.
    ++Saves;
    return SaveResult;
  }
  // Static because the dialog creates the editor itself and a test holds no pointer to it. The
  // values therefore outlive a test, and the fixture resets them.
  static inline int Saves = 0;
  static inline bool SaveResult = true;
};

class RowsView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit RowsView(QWidget* parent = nullptr) : TFr_kv_DataBaseTableView(parent) {
    // The selection test passes an empty caption and expects this title on the window instead.
    SetTitle("Строки");
  }
};

// Call it before the call that opens the dialog: that call blocks, and the zero timer fires inside
// its modal loop. `act` may capture the test's locals by reference, since they are still alive
// while the call blocks.
void WhenShown(std::function<void(Tkv_DataBaseDialog*)> act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(dialog);
    // Runs even when an assertion inside `act` returned early, so the blocked call comes back. The
    // wrappers tested here report a dialog closed with 2 as not confirmed.
    if (dialog->isVisible()) dialog->done(2);
  });
}

class DataBaseDialog : public ::testing::Test {
protected:
  DataBaseDialog() : FTable(TkvTable::Create<TkvTreeTable>(nullptr, MemoryOptions)) {
    for (const char* name : {"a", "b", "c"}) {
      auto* row = FTable->AddItem(false, nullptr);
      row->SetID(name);
      // SetName is reached through the tree item type. The static cast is unchecked and relies on
      // the tree table making rows of that type.
      static_cast<TkvDBTreeItem*>(row)->SetName(name);
    }
    // A test that ends with SaveResult false would otherwise make the next one's editor refuse to
    // save.
    ItemFrame::Saves = 0;
    ItemFrame::SaveResult = true;
  }
  TkvDBItem* Row(const char* id) const { return FTable->FindByID(id); }
  std::unique_ptr<TkvTable> FTable;
};

// Nothing is scheduled here to close a dialog, so the error has to be raised before the modal loop
// starts; a dialog that did open would block the test.
TEST_F(DataBaseDialog, WrongClassesAndMissingTablesRaise) {
  struct TCase {
    const char* Name;
    std::function<void(Tkv_DataBaseDialog&, TkvTable*)> Act;
    QString Message;
  };
  // QListWidget has a valid meta object but is no database table view, so the refusal depends on
  // the kind of class, and the message names the class.
  const TCase cases[] = {
      {"view class of another kind",
       [](Tkv_DataBaseDialog& d, TkvTable*) { d.SetViewClass(&QListWidget::staticMetaObject); },
       "Диалог не поддерживает переданный клас отображения таблицы 'QListWidget'"},
      {"no view", [](Tkv_DataBaseDialog& d, TkvTable* t) { d.ShowTable(nullptr, t); },
       "Не указан класс редактора таблицы."},
      {"no table", [](Tkv_DataBaseDialog& d, TkvTable*) { d.ShowTable(&RowsView::staticMetaObject, nullptr); },
       "Для диалога просмотра таблицы не указана таблица."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tkv_DataBaseDialog dialog;
    try {
      c.Act(dialog, FTable.get());
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_FALSE(dialog.isVisible());
  }
}

// The editor is read-only (and Yes disabled) unless the row, its table and the dialog
// all allow editing; a confirmed edit clears the post flag.
TEST_F(DataBaseDialog, EditItemFollowsTheReadOnlyRulesAndClearsThePostFlag) {
  struct TCase {
    const char* Name;
    bool RowReadOnly, TableReadOnly, DialogReadOnly;
    bool EditorReadOnly;
  };
  const TCase cases[] = {
      {"editable", false, false, false, false},
      {"row read-only", true, false, false, true},
      {"table read-only", false, true, false, true},
      {"dialog read-only", false, false, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvDBItem* row = Row("b");
    // Both stored flags are written anew for each case, because the same row and table serve all
    // four.
    row->SetState(TkvDBItem::isReadOnly, c.RowReadOnly);
    FTable->SetReadOnly(c.TableReadOnly);
    ItemFrame::Saves = 0;
    // Both start at the opposite of what is expected, so the checks fail if the callback does not
    // run. For "editable" they start as true and false and must end as false and true.
    bool editorReadOnly = !c.EditorReadOnly, yesEnabled = c.EditorReadOnly;
    QString caption, key;
    WhenShown([&](Tkv_DataBaseDialog* d) {
      ASSERT_NE(d->Editor(), nullptr);
      editorReadOnly = d->Editor()->ReadOnly();
      yesEnabled = d->GetYesButton()->isEnabled();
      caption = d->windowTitle();
      key = d->GetSettingsKey();
      // A disabled button ignores the click. In the read-only cases the dialog therefore stays
      // open until WhenShown closes it with 2, which gives the unconfirmed result.
      QTest::mouseClick(d->GetYesButton(), Qt::LeftButton);
    });
    // Goes in as true and is changed by the call: the "editable" case brings it back false with
    // one save counted, the three read-only cases leave it true with none.
    bool post = true;
    const bool confirmed = EditItemInDialog(QString(), &ItemFrame::staticMetaObject, row, post, c.DialogReadOnly);
    EXPECT_EQ(editorReadOnly, c.EditorReadOnly);
    EXPECT_EQ(yesEnabled, !c.EditorReadOnly);
    EXPECT_EQ(confirmed, !c.EditorReadOnly);
    EXPECT_EQ(post, c.EditorReadOnly);
    EXPECT_EQ(ItemFrame::Saves, c.EditorReadOnly ? 0 : 1);
    // The caption passed in is empty, so the default one is expected.
    EXPECT_EQ(caption, QStringLiteral("Редактирование элемента"));
    // The key joins the dialog's class and the editor's full class name, so renaming ItemFrame or
    // its namespace changes this text.
    EXPECT_EQ(key, QStringLiteral("KvDialog:Tkv_DataBaseDialog-dbdialog_test::ItemFrame"));
  }
  FTable->SetReadOnly(false);
  Row("b")->SetState(TkvDBItem::isReadOnly, false);
}

// A failing post is shown under its own caption and the dialog stays open; a save the
// editor refuses keeps it open silently.
TEST_F(DataBaseDialog, FailedSaveOrPostKeepsTheDialogOpen) {
  TkvDBTreeItem loose;  // in no table: posting it fails
  loose.SetID("loose");
  QString errorCaption, errorText;
  bool openAfterFailure = false, openAfterRefusal = false;
  WhenShown([&](Tkv_DataBaseDialog* d) {
    // Has to be queued before the click below. ButtonsYesClick does not return while the error
    // window is open, so this timer fires in that window's loop, where the error is the active
    // modal widget.
    QTimer::singleShot(0, [&] {
      auto* error = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(error, nullptr);
      errorCaption = error->windowTitle();
      errorText = error->GetText();
      error->ActCloseExecute();
    });
    // First pass: the editor's save succeeds, then the post fails and opens the error window.
    d->ButtonsYesClick();
    openAfterFailure = d->isVisible();
    // Second pass: the editor refuses, so the post is not reached. No timer is waiting for an
    // error window this time, and one that opened would block the test.
    ItemFrame::SaveResult = false;
    d->ButtonsYesClick();
    openAfterRefusal = d->isVisible();
    d->done(2);
  });
  bool post = true;
  EXPECT_FALSE(EditItemInDialog("Строка", &ItemFrame::staticMetaObject, &loose, post, false));
  // Nothing was posted, so the flag still asks for it.
  EXPECT_TRUE(post);
  EXPECT_EQ(errorCaption, QStringLiteral("Сохранение элемента"));
  EXPECT_EQ(errorText, QStringLiteral("Ошибка сохранения элемента:\n") + kvsItemNotInTable);
  EXPECT_TRUE(openAfterFailure);
  EXPECT_TRUE(openAfterRefusal);
  // One save for each of the two clicks, the refused one included.
  EXPECT_EQ(ItemFrame::Saves, 2);
}

TEST_F(DataBaseDialog, SelectFromTableMakesThePickedRowCurrent) {
  // The dialog's link is expected to start from the table's own current row.
  FTable->SetCurrent(Row("a"));
  QString caption, yesText, noText;
  WhenShown([&](Tkv_DataBaseDialog* d) {
    caption = d->windowTitle();
    yesText = d->GetYesButton()->text();
    noText = d->GetNoButton()->text();
    EXPECT_EQ(d->Link()->GetCurrent(), Row("a"));
    // Moves the link's row. The table takes it over when Return confirms, as the cancelled run
    // below shows: there the link moves to "b" and the table stays on "c".
    d->Link()->SetCurrent(Row("c"));
    QTest::keyClick(d->ViewControl(), Qt::Key_Return);
  });
  EXPECT_TRUE(SelectFromTable(&RowsView::staticMetaObject, FTable.get(), false, "Выбрать", QString()));
  EXPECT_EQ(FTable->Current(), Row("c"));
  EXPECT_EQ(caption, QStringLiteral("Строки"));
  EXPECT_EQ(yesText, QStringLiteral("Выбрать"));
  EXPECT_EQ(noText, QStringLiteral("Отмена"));

  // Cancelled: the table keeps its row.
  WhenShown([](Tkv_DataBaseDialog* d) {
    d->Link()->SetCurrent(d->Link()->Table()->FindByID("b"));
    QTest::mouseClick(d->GetNoButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(SelectFromCatalog(&RowsView::staticMetaObject, FTable.get(), false));
  EXPECT_EQ(FTable->Current(), Row("c"));
}

TEST_F(DataBaseDialog, RequiredSelectionAndReadOnlyViewsConfirmNothing) {
  // Shared with the callback, so the list lives as long as the answerer holds it.
  auto answers = std::make_shared<QStringList>();
  // Stands in for the message box: it keeps the text and answers Ok without opening a window.
  TkvMessageAnswerer old = SetKvMessageAnswerer(
      [answers](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
        *answers << text;
        return int(QMessageBox::Ok);
      });
  Tkv_DataBaseDialog dialog;
  dialog.RequireSelection = true;
  bool openAfterEnter = false, openAfterYes = false;
  WhenShown([&](Tkv_DataBaseDialog* d) {
    d->Link()->SetCurrent(nullptr);
    QTest::keyClick(d->ViewControl(), Qt::Key_Return);  // no current row: nothing
    openAfterEnter = d->isVisible();
    d->ButtonsYesClick();
    openAfterYes = d->isVisible();
    d->done(2);
  });
  EXPECT_FALSE(dialog.ShowTable(&RowsView::staticMetaObject, FTable.get()));
  EXPECT_TRUE(openAfterEnter);
  EXPECT_TRUE(openAfterYes);
  // A single message for both attempts: Enter without a row is silent, Yes explains what is
  // missing.
  EXPECT_EQ(*answers, QStringList{"Выберите элемент!"});

  bool yesEnabled = true;
  WhenShown([&](Tkv_DataBaseDialog* d) {
    yesEnabled = d->GetYesButton()->isEnabled();
    // Calls the handler directly, past the disabled button, so the handler itself has to refuse.
    d->ButtonsYesClick();
    EXPECT_TRUE(d->isVisible());
  });
  ViewTable(&RowsView::staticMetaObject, FTable.get(), true);
  EXPECT_FALSE(yesEnabled);
  // The answerer is global, so the previous one goes back for the tests that follow.
  SetKvMessageAnswerer(old);
}

}  // namespace dbdialog_test

#include "dbdialog_test.moc"
