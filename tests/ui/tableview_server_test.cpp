// The database table view over a catalogue on the server: every action writes through
// the table's statement templates at once, several rows go in one transaction, and the
// database tree frame over a tree table.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "core/kv_nullable.h"
#include "core/kv_question.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_labeltreeitem.h"
#include "db/kv_table.h"
#include "db/kv_tableclipboard.h"
#include "platform/sysutils.h"
#include "support/kv_toolbar_fit.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_material_row.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dbtreemodel.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_exportintf.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"
#include "ui/kv_fr_tree.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_checklistbox.h"
#include "kv_checklistdialog_driver.h"

namespace tableview_server_test {

using Material = kvtest::MaterialRow;
Material* M(TkvDBItem* item) { return kvtest::AsMaterial(item); }

// The row editor: writes what the test told it to into the row.
class RowFrame : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit RowFrame(QWidget* parent = nullptr) : TFr_kv_DataBaseItemEdit(parent) { resize(260, 160); }
  bool SaveToItem() override {
    if (Apply)
      Apply(GetItem());
    return true;
  }
  static inline std::function<void(TkvDBItem*)> Apply;
};

// Answers the next database dialog with Yes; records its caption.
void ConfirmNextDialog(QString* caption) {
  QTimer::singleShot(0, [caption] {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (caption)
      *caption = dialog->windowTitle();
    dialog->ButtonsYesClick();
    if (dialog->isVisible())
      dialog->done(2);
  });
}

// Writes down the grid it is given, row by row.
class RecordingExporter : public IkvGridExporter {
public:
  static inline QStringList Rows;
  static inline QString Title;
  void SetTitle(const QString& title) override { Title = title; }
  void ExportGrid(TkvGridView* grid) override {
    for (int i = 0; i < grid->Items()->Count(); ++i)
      Rows << grid->Items()->GetItem(i)->SubItems()->ToStringList().join('|');
  }
};

class TableViewServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FSchema = OwnSchema("kvtest_tableview");
    Scalar("CREATE TABLE " + FSchema + ".materials (id serial PRIMARY KEY, name text NOT NULL, heat int NOT NULL)");
    Scalar("INSERT INTO " + FSchema +
           ".materials (name, heat) VALUES ('Древесина', 14), ('Бумага', 13), ('Резина', 33), ('Торф', 10)");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-tableview-%1").arg(getpid()));
    FTable = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions, &kvMakeDBItem<Material>);
    FTable->SetConnection(FConnection.get());
    FTable->SetTableName(QString::fromStdString(FSchema + ".materials"));
    TTableSQL* sql = FTable->GetSQL();
    sql->SetSelect(QStringLiteral("SELECT * FROM $TABLE$ ORDER BY id;"));
    sql->SetInsert(QStringLiteral("INSERT INTO $TABLE$ ($NAMES$) VALUES ($VALUES$) RETURNING id;"));
    sql->SetUpdate(QStringLiteral("UPDATE $TABLE$ SET $NVALUES$ WHERE id = $ITEM_ID$;"));
    sql->SetDelete(QStringLiteral("DELETE FROM $TABLE$ WHERE id = $ITEM_ID$;"));
    FPreviousQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      FAsked << text;
      return true;
    });
    FPreviousAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
          FAsked << text;
          return QMessageBox::Yes;
        });
    RowFrame::Apply = nullptr;
    RecordingExporter::Rows.clear();
    SetKvGridExporterFactory(kvekExcel, [] { return std::make_unique<RecordingExporter>(); });

    FView = std::make_unique<TFr_kv_DataBaseTableView>();
    FView->resize(520, 320);
    FView->SetTitle(QStringLiteral("Материалы"));
    FView->EditorClass = &RowFrame::staticMetaObject;
    FView->EditCaptions[1] = QStringLiteral("Новый материал");
    FView->EditCaptions[2] = QStringLiteral("Материал");
    // sized to their data too, so the picture shows every name whole
    FView->GetGrid()->Columns()->AddCaption(QStringLiteral("Название"))->SetAutoSize(casBoth);
    FView->GetGrid()->Columns()->AddCaption(QStringLiteral("Теплота"))->SetAutoSize(casBoth);
    FView->OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) {
      cells->Add(M(item)->Name);
      cells->Add(QString::number(M(item)->Heat));
    };
    FTable->Open(false);
    FView->SetTable(FTable.get());
    FView->show();
    // the whole tool bar: a narrower view cuts it by design
    FView->resize(kvtest::ToolBarFittingWidth(FView.get(), 520), 320);
  }
  void TearDown() override {
    if (FView) FView->SetTable(nullptr);
    FView.reset();
    FTable.reset();
    FConnection.reset();
    SetKvGridExporterFactory(kvekExcel, nullptr);
    RowFrame::Apply = nullptr;
    if (FPreviousQuestion || FPreviousAnswerer) {
      SetKvQuestionHandler(FPreviousQuestion);
      SetKvMessageAnswerer(FPreviousAnswerer);
    }
    kvtest::DbTest::TearDown();
  }
  std::string Stored() {
    return Scalar("SELECT coalesce(string_agg(name || '=' || heat, ',' ORDER BY id), '') FROM " + FSchema +
                  ".materials");
  }
  // The grid's rows as the server writes them.
  std::string Shown() const {
    QStringList rows;
    TGridItems* items = FView->GetGrid()->Items();
    for (int i = 0; i < items->Count(); ++i) rows << items->GetItem(i)->SubItems()->ToStringList().join('=');
    return rows.join(',').toStdString();
  }
  TkvDBItem* Find(const char* name) const { return FTable->FindByName(QString::fromUtf8(name)); }

  std::string FSchema;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TkvTable> FTable;
  std::unique_ptr<TFr_kv_DataBaseTableView> FView;
  QStringList FAsked;
  TkvQuestionHandler FPreviousQuestion;
  TkvMessageAnswerer FPreviousAnswerer;
};

TEST_F(TableViewServer, EveryActionWritesThroughToTheServer) {
  ASSERT_EQ(Shown(), "Древесина=14,Бумага=13,Резина=33,Торф=10");

  // added: the database dialog opens for the new row, the row is posted with the server's id
  QString caption;
  RowFrame::Apply = [](TkvDBItem* item) {
    M(item)->Name = QStringLiteral("Каучук");
    M(item)->Heat = 42;
  };
  ConfirmNextDialog(&caption);
  FView->ActAdd->trigger();
  EXPECT_EQ(caption, "Новый материал");
  EXPECT_EQ(Stored(), "Древесина=14,Бумага=13,Резина=33,Торф=10,Каучук=42");
  ASSERT_NE(Find("Каучук"), nullptr);
  EXPECT_EQ(Find("Каучук")->GetID().toStdString(),
            Scalar("SELECT id FROM " + FSchema + ".materials WHERE name = 'Каучук'"));
  EXPECT_EQ(Shown(), "Древесина=14,Бумага=13,Резина=33,Торф=10,Каучук=42");

  // copied and pasted: the copy goes through the dialog as a new row of its own
  ASSERT_TRUE(FView->SelectItem(Find("Бумага")));
  FView->ActCopy->trigger();
  ASSERT_TRUE(FView->ActPaste->isEnabled());
  RowFrame::Apply = [](TkvDBItem* item) { M(item)->Name += QStringLiteral(" (копия)"); };
  ConfirmNextDialog(nullptr);
  FView->ActPaste->trigger();
  EXPECT_EQ(Stored(), "Древесина=14,Бумага=13,Резина=33,Торф=10,Каучук=42,Бумага (копия)=13");
  EXPECT_EQ(FTable->GetCount(), 6);

  // edited through the dialog: updated on the server at once
  ASSERT_TRUE(FView->SelectItem(Find("Резина")));
  RowFrame::Apply = [](TkvDBItem* item) { M(item)->Heat = 35; };
  ConfirmNextDialog(&caption);
  FView->ActEdit->trigger();
  EXPECT_EQ(caption, "Материал");
  EXPECT_EQ(Stored(), "Древесина=14,Бумага=13,Резина=35,Торф=10,Каучук=42,Бумага (копия)=13");
  EXPECT_EQ(Shown(), "Древесина=14,Бумага=13,Резина=35,Торф=10,Каучук=42,Бумага (копия)=13");

  // one row deleted after the question
  ASSERT_TRUE(FView->SelectItem(Find("Древесина")));
  FAsked.clear();
  FView->ActDelete->trigger();
  EXPECT_EQ(FAsked, QStringList({"Вы действительно хотите удалить элемент 'Древесина'?"}));
  EXPECT_EQ(Stored(), "Бумага=13,Резина=35,Торф=10,Каучук=42,Бумага (копия)=13");
  EXPECT_EQ(FTable->GetCount(), 5);

  // several rows at once through the multi-delete dialog
  QStringList offered;
  kvtest::WhenCheckListDialogShown([&](TkvStandartDialog* form, TFr_kv_TitledCheckListBox* frame) {
    TkvCheckListBox* list = frame->GetCheckListBox();
    for (int i = 0; i < list->count(); ++i) {
      offered << list->item(i)->text();
      if (offered.last() == "Торф" || offered.last() == "Бумага (копия)")
        list->SetChecked(i, true);
    }
    form->GetYesButton()->click();
  });
  FView->ActMultiDelete->trigger();
  EXPECT_EQ(offered, QStringList({"Бумага", "Резина", "Торф", "Каучук", "Бумага (копия)"}));
  EXPECT_EQ(Stored(), "Бумага=13,Резина=35,Каучук=42");
  EXPECT_EQ(Shown(), "Бумага=13,Резина=35,Каучук=42");

  // exported: the exporter sees the grid's rows as shown
  FView->ActExportToExcel->trigger();
  EXPECT_EQ(RecordingExporter::Title, "Материалы");
  EXPECT_EQ(RecordingExporter::Rows, QStringList({"Бумага|13", "Резина|35", "Каучук|42"}));
}

// A row opened by a double click and saved: the table is read again while the editor's
// click is still being handled, and the list goes on working (a second row opened the
// same way). The grid's own double-click event gets the row as it is after the save.
TEST_F(TableViewServer, RowOpenedByDoubleClickIsSavedAndTheListGoesOn) {
  FTable->SetOptions(FTable->Options() | (1u << TkvTable::toRefreshAlways));
  T_kv_DataBaseGrid* grid = FView->GetGrid();
  QStringList clicked;
  grid->OnDBItemDblClick = [&](T_kv_DataBaseGrid*, TkvDBItem* item) {
    clicked << (item ? M(item)->Name + '=' + QString::number(M(item)->Heat) : QStringLiteral("none"));
  };
  const auto doubleClick = [&](const char* name) {
    int row = -1;
    for (int i = 0; i < grid->Items()->Count(); ++i)
      if (T_kv_DataBaseGrid::DBItemOf(grid->Items()->GetItem(i)) == Find(name)) row = i + grid->FixedRows();
    ASSERT_GT(row, 0) << name;
    const QPoint at = grid->viewport()->mapFrom(grid, grid->CellRect(1, row).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    ConfirmNextDialog(nullptr);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  };

  RowFrame::Apply = [](TkvDBItem* item) { M(item)->Heat = 35; };
  doubleClick("Резина");
  EXPECT_EQ(Stored(), "Древесина=14,Бумага=13,Резина=35,Торф=10");
  EXPECT_EQ(Shown(), "Древесина=14,Бумага=13,Резина=35,Торф=10");
  EXPECT_EQ(clicked, QStringList({"Резина=35"}));

  RowFrame::Apply = [](TkvDBItem* item) { M(item)->Name = QStringLiteral("Торф верховой"); };
  doubleClick("Торф");
  EXPECT_EQ(Stored(), "Древесина=14,Бумага=13,Резина=35,Торф верховой=10");
  EXPECT_EQ(clicked, QStringList({"Резина=35", "Торф верховой=10"}));
  ASSERT_NE(Find("Торф верховой"), nullptr);
  EXPECT_EQ(FView->GetSelectedItem(), Find("Торф верховой"));
  grid->OnDBItemDblClick = nullptr;
}

// What the server refuses without a code of the program's reaches the user as a Russian
// sentence, the server's own text below it for support.
TEST_F(TableViewServer, ServerRefusalReadsFirstInRussian) {
  Scalar("ALTER TABLE " + FSchema + ".materials ADD CHECK (heat >= 0)");
  ASSERT_TRUE(FView->SelectItem(Find("Резина")));
  RowFrame::Apply = [](TkvDBItem* item) { M(item)->Heat = -1; };
  // the row dialog answered with Yes (with No when it stays open), the error box read and
  // closed; nothing waits longer than the bound
  QStringList shown;
  QElapsedTimer since;
  since.start();
  QTimer watcher;
  watcher.setInterval(10);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (auto* errors = qobject_cast<TKv_ErrorDialog*>(w)) {
      shown << errors->GetText();
      errors->close();
    } else if (auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w)) {
      if (!dialog->property("kvAnswered").toBool()) {
        dialog->setProperty("kvAnswered", true);
        QTimer::singleShot(0, dialog, [dialog] { dialog->ButtonsYesClick(); });
      } else if (since.elapsed() > 10000 || !shown.isEmpty()) {
        dialog->done(2);
      }
    } else if (w && since.elapsed() > 10000) {
      ADD_FAILURE() << "a window left open: " << w->metaObject()->className();
      w->close();
    }
  });
  watcher.start();
  QTest::mouseClick(FView->BtnEdit, Qt::LeftButton);
  watcher.stop();
  shown << FAsked;
  ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
  const QString text = QString(shown[0]).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // the dialog's own lead line, the sentence, then the server's words
  EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка сохранения элемента:\nЗначение не прошло проверку на сервере.\n"
                                             "ERROR:  new row for relation \"materials\" violates check constraint")))
      << text.toStdString();
  EXPECT_EQ(Stored(), "Древесина=14,Бумага=13,Резина=33,Торф=10");
}

// The server refuses one of the rows: none is deleted, and every row is back in the
// table and the grid.
TEST_F(TableViewServer, MultiDeleteTheServerRefusesDeletesNothing) {
  Scalar("CREATE TABLE " + FSchema + ".uses (material int NOT NULL REFERENCES " + FSchema + ".materials (id))");
  Scalar("INSERT INTO " + FSchema + ".uses SELECT id FROM " + FSchema + ".materials WHERE name = 'Резина'");
  // the refused row in the middle: the one before it was already deleted in the transaction
  std::vector<TkvDBItem*> rows = {Find("Бумага"), Find("Резина"), Find("Торф")};
  EXPECT_THROW(FView->DeleteCheckedItems(rows), Exception);
  EXPECT_EQ(Stored(), "Древесина=14,Бумага=13,Резина=33,Торф=10");
  EXPECT_EQ(FTable->GetCount(), 4);
  EXPECT_EQ(Shown(), "Древесина=14,Бумага=13,Резина=33,Торф=10");

  // the connection is usable afterwards: no transaction left open
  std::vector<TkvDBItem*> free = {Find("Бумага"), Find("Торф")};
  FView->DeleteCheckedItems(free);
  EXPECT_EQ(Stored(), "Древесина=14,Резина=33");
  EXPECT_EQ(Shown(), "Древесина=14,Резина=33");
}

TEST_F(TableViewServer, Screenshot) {
  ASSERT_TRUE(FView->SelectItem(Find("Резина")));
  QApplication::processEvents();
  EXPECT_THAT(kvtest::ClippedTexts(FView.get()), ::testing::IsEmpty());
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(FView.get()), QStringLiteral("table_view")));
}

// ---------------------------------------------------------------- database tree

constexpr uint32_t MemoryOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

QString TreeShape(const TTreeNode* node) {
  QStringList children;
  for (int i = 0; i < node->Count(); ++i) children << TreeShape(node->Item(i));
  return children.isEmpty() ? node->Text() : node->Text() + "(" + children.join(',') + ")";
}

QString TreeShape(const TTreeNodes* items) {
  QStringList roots;
  for (int i = 0; i < items->TopCount(); ++i) roots << TreeShape(items->Top(i));
  return roots.join(',');
}

TEST(DBTreeControl, ShowsTheTreeTableAndAddsAndDeletesRows) {
  // a new row opens the editor first
  auto table = TkvTable::Create<TkvTreeTable>(nullptr, MemoryOptions | (1u << TkvTable::toEditAfterAdd));
  auto add = [&](const char* name, TkvDBItem* parent) {
    auto* row = static_cast<TkvDBTreeItem*>(table->AddItem(false, parent));
    row->SetID(name);
    row->SetName(name);
    return row;
  };
  TkvDBItem* a = add("a", nullptr);
  add("b", a);
  add("c", nullptr);
  QStringList asked;
  TkvMessageAnswerer previous = SetKvMessageAnswerer(
      [&](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
        asked << text;
        return QMessageBox::Yes;
      });
  TkvQuestionHandler previousQuestion = SetKvQuestionHandler([&](const QString& text, const QString&) {
    asked << text;
    return true;
  });
  {
    TFr_kv_DBTreeControl frame;
    frame.resize(300, 300);
    frame.EditorClass = &RowFrame::staticMetaObject;
    EXPECT_FALSE(frame.ActAdd->isEnabled());  // no table yet
    frame.SetTable(table.get());
    frame.show();
    QApplication::processEvents();
    EXPECT_EQ(TreeShape(frame.GetTreeView()->Items()), "a(b),c");
    EXPECT_FALSE(frame.TreeControl()->isHidden());

    // added under the current row, named in the editor
    table->SetCurrent(a);
    frame.Update();
    ASSERT_TRUE(frame.ActAdd->isEnabled());
    RowFrame::Apply = [](TkvDBItem* item) { static_cast<TkvDBTreeItem*>(item)->SetName("d"); };
    ConfirmNextDialog(nullptr);
    frame.ActAdd->trigger();
    RowFrame::Apply = nullptr;
    EXPECT_EQ(table->GetCount(), 4);
    ASSERT_NE(table->FindByName("d"), nullptr);
    EXPECT_EQ(TreeShape(frame.GetTreeView()->Items()), "a(b,d),c");

    // deleted: the current row leaves the table and the tree
    table->SetCurrent(table->FindByID("c"));
    frame.Update();
    ASSERT_TRUE(frame.ActDelete->isEnabled());
    frame.ActDelete->trigger();
    EXPECT_EQ(table->FindByID("c"), nullptr);
    EXPECT_EQ(TreeShape(frame.GetTreeView()->Items()), "a(b,d)");

    // a read-only frame neither adds nor deletes
    frame.SetOwnReadOnly(true);
    frame.Update();
    EXPECT_FALSE(frame.ActAdd->isEnabled());
    EXPECT_FALSE(frame.ActDelete->isEnabled());
    frame.SetTable(nullptr);
  }
  SetKvQuestionHandler(previousQuestion);
  SetKvMessageAnswerer(previous);
}

}  // namespace tableview_server_test

#include "tableview_server_test.moc"
