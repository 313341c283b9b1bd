// The windows of regulatory documents with their clauses and of the report
// parts, opened through the main window's menu as the user does, on the test's
// own rows; their editors.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <memory>

#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "db/kv_table.h"
#include "expert/gui/kv_fr_kbdocuments.h"
#include "expert/kv_kbdocuments.h"
#include "expert/kv_knowledgebase.h"
#include "kbgui_fixture.h"
#include "shell/mainwindow/kv_f_main.h"
#include "shell/mainwindow/kv_mainmenu.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbtreemodel.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_date.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_htmledit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"

namespace kbdocuments_test {

// Drives the lists, the tree and the editors of the knowledge base with mouse and key events, or
// binds an editor straight to a table item where no window is needed, and then compares what the
// widgets show with what SQL reads back. Rows a test needs on screen must be inserted before their
// table is opened, because showing a window again does not read loaded tables anew. The windows
// and the tests share the tables reached through KnowledgeBase(), so an item found there can be
// compared by pointer with one held by a widget. Modal editors are answered from a ModalWatcher
// callback while the click that opened them is still running.
constexpr int ReportRow = 33, DocumentsRow = 34;

class KbDocuments : public kbguitest::KbGuiTest {
protected:
  // Destroys the form first, so the base teardown meets no live window still bound to the
  // knowledge base's tables. Resetting an empty pointer does nothing, so tests that never call
  // MakeForm, or that already dropped the form, pass through here too.
  void TearDown() override {
    Form.reset();
    kbguitest::KbGuiTest::TearDown();
  }
  // The main window with the expert system's rows as the server gives them to
  // the demo user.
  void MakeForm() {
    // The row ids are the same constants the tests later hand to Open(), so both places have to
    // change together.
    Form = kbguitest::MakeExpertMainForm(
        {{ReportRow, QStringLiteral("Разделы отчетов и ТПБ"), QStringLiteral("FF_EXPERT_SYSTEM_FSR_REPORT")},
         {DocumentsRow, QStringLiteral("Документы и ТПБ"), QStringLiteral("FF_EXPERT_SYSTEM_FSR_STRUCTURE")}});
    // Click points are computed from cell and node rectangles, so a fixed size keeps them
    // independent of the platform's default window size and leaves a free strip under the tree.
    Form->resize(1280, 800);
    Form->show();
  }
  // Activates the menu row and hands back its window as the given type. Tests that go on to use
  // the window check the pointer first; later calls may serve only to switch tabs.
  template <class Window>
  Window* Open(int rowId) {
    return kbguitest::OpenMenuRow<Window>(Form.get(), rowId);
  }
  // The end date is ISO text, and an empty one is stored as NULL, meaning no end. The quotes are
  // added here and not in the statement, since a quoted NULL would be plain text. Only the short
  // name passes through T(), so expectations on that column must use T() as well, while number and
  // full name carry the bare name.
  QString MakeDocument(const QString& name, const QString& dateEnd) {
    return Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_doc "
                                 "(num, doc_type, full_name, short_name, "
                                 "date_begin, date_end) VALUES ('№ %1', 'СП', "
                                 "'Свод правил %1', '%2', '2020-03-01', %3)")
                      .arg(name, T(name), dateEnd.isEmpty() ? QStringLiteral("NULL") : "'" + dateEnd + "'"));
  }
  // An empty parent gives NULL, which makes the part top-level. Parts made here share the sort
  // value 1, so a test should not rely on the order of siblings.
  QString MakePart(const QString& title, const QString& parent = QString()) {
    return Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_report_part_fs "
                                 "(title, sort, id_parent) "
                                 "VALUES ('%1', 1, %2)")
                      .arg(T(title), parent.isEmpty() ? QStringLiteral("NULL") : "'" + parent + "'"));
  }
  // The number is stored as given, without T(), so a test should find its clause by the returned
  // id. An empty part leaves the clause without a report part; the document id is required because
  // it is quoted unconditionally.
  QString MakeClause(const QString& num, const QString& document, const QString& part) {
    return Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_doc_part (num, "
                                 "id_doc, body, mefs_body, "
                                 "paragraph, id_report_part_fs) VALUES ('%1', '%2', "
                                 "'Текст', 'Мера', '1', %3)")
                      .arg(num, document, part.isEmpty() ? QStringLiteral("NULL") : "'" + part + "'"));
  }
  // Searches from row 1 and passes over rows that hold no database item. The result is -1 when the
  // id is not shown, so tests check for above 0 when a row must be there and for -1 when it must
  // not.
  static int RowOf(TkvGridView* grid, const QString& id) {
    for (int row = 1; row < grid->RowCount(); ++row)
      if (auto* item = dynamic_cast<TDBGridItem*>(grid->ItemAtRow(row)))
        if (item->DBItem() && item->DBItem()->GetID() == id) return row;
    return -1;
  }
  // An id that is not shown gives an empty list rather than a failure, so callers have to compare
  // in a way that tells a missing row from blank cells.
  static QStringList Cells(TkvGridView* grid, const QString& id) {
    const int row = RowOf(grid, id);
    TGridItem* item = row < 0 ? nullptr : grid->ItemAtRow(row);
    return item ? item->SubItems()->ToStringList() : QStringList();
  }
  static void ClickRow(TFr_kv_DataBaseTableView* view, const QString& id) {
    TkvGridView* grid = view->GetGrid();
    const int row = RowOf(grid, id);
    ASSERT_GT(row, 0) << id.toStdString();
    // The cell rectangle is in the grid's coordinates while the mouse event goes to the viewport,
    // so the centre has to be translated or the click would be off by the viewport's offset.
    const QPoint at = grid->viewport()->mapFrom(grid, grid->CellRect(1, row).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  }
  // Goes from item to node to model index to rectangle. The result is invalid when the item has no
  // node, and also when the node lies under a collapsed parent, so a tree must be expanded before
  // deeper parts are looked up.
  static QRect NodeRect(T_kv_DBTreeView* tree, TkvDBItem* item) {
    TTreeNode* node = tree->DataLink()->FindNode(item);
    return node ? tree->visualRect(tree->Items()->IndexOf(node)) : QRect();
  }
  static void ClickNode(T_kv_DBTreeView* tree, TkvDBItem* item) {
    const QRect rect = NodeRect(tree, item);
    // The centre of an empty rectangle is about (0, 0), so without this check the click would land
    // on the topmost node. The assertion leaves only this helper; the calling test goes on with
    // the failure recorded.
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
  }
  // Reads the parent from the database, not from the loaded items. NULL comes back as an empty
  // string, so comparing with QString() asks whether the part is top-level.
  QString ParentOf(const QString& id) {
    return Q(QStringLiteral("SELECT coalesce(id_parent::text, '') FROM "
                            "sh_knowledge_base.tbl_sys_s_report_part_fs "
                            "WHERE id = '%1'")
                 .arg(id));
  }
  // Answers the next item editor through the handler, then confirms it.
  static void AnswerEditor(std::function<void(TFr_kv_KnowledgeBaseFSRStructurePartEdit*)> fill, QWidget* modal) {
    // Modal windows of other kinds are left untouched; only a database dialog is answered here.
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal);
    if (!dialog) return;
    auto* editor = qobject_cast<TFr_kv_KnowledgeBaseFSRStructurePartEdit*>(dialog->Editor());
    ASSERT_NE(editor, nullptr);
    fill(editor);
    QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
    // A dialog still visible after the confirming click has not accepted the input. It is closed
    // by force, as otherwise its modal loop would keep the test waiting.
    if (dialog->isVisible()) dialog->done(2);
  }

  // Empty until MakeForm() runs. Window pointers obtained through Open() are used only while this
  // form lives.
  std::unique_ptr<Tf_kv_MainForm> Form;
};

TEST_F(KbDocuments, DocumentsWindowLoadsAtItsFirstOpeningAndOnlyWhatIsNotLoaded) {
  const QString ending = MakeDocument(QStringLiteral("Действующий до"), QStringLiteral("2030-01-31"));
  const QString open = MakeDocument(QStringLiteral("Бессрочный"), QString());
  const QString clause = MakeClause(QStringLiteral("4.1"), ending, QString());
  MakeForm();
  auto* window = Open<TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView>(DocumentsRow);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Form->MainTabs->tabText(Form->MainTabs->currentIndex()), QStringLiteral("Документы и ТПБ"));
  TkvGridView* documents = window->Structures->GetGrid();
  ASSERT_TRUE(KnowledgeBase()->Documents()->GetActive());
  // name, type, number, begin, end, full name; the zero date shows empty
  EXPECT_EQ(Cells(documents, ending).mid(0, 6),
            (QStringList{T(QStringLiteral("Действующий до")), QStringLiteral("СП"), QStringLiteral("№ Действующий до"),
                         QStringLiteral("01.03.2020"), QStringLiteral("31.01.2030"),
                         QStringLiteral("Свод правил Действующий до")}));
  // The fallback "?" is returned when the row or the column is missing, so an absent document
  // cannot pass for one with an empty end date.
  EXPECT_EQ(Cells(documents, open).value(4, QStringLiteral("?")), QString());

  ClickRow(window->Structures, ending);
  auto* document = static_cast<T_kv_FSRStructure*>(KnowledgeBase()->Documents()->FindByID(ending));
  ASSERT_NE(document, nullptr);
  // Selecting a document switches the clause list to that document's own table instead of
  // filtering a common one, which is why the pointers are compared.
  EXPECT_EQ(window->Parts->GetTable(), document->Parts());
  EXPECT_GT(RowOf(window->Parts->GetGrid(), clause), 0);
  ClickRow(window->Structures, open);
  EXPECT_EQ(RowOf(window->Parts->GetGrid(), clause), -1);

  // shown again: what is loaded stays, nothing is read again
  const QString later = MakeDocument(QStringLiteral("Поздний"), QString());
  // The other window is brought up first so that the next opening is a real return; getting the
  // same pointer back shows that the window was kept and not rebuilt.
  Open<TFr_kv_KnowledgeBaseReportPartStructuresPartTableView>(ReportRow);
  EXPECT_EQ(Open<TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView>(DocumentsRow), window);
  // The late row is in the database but not in the grid, which would differ if the table had been
  // read a second time.
  EXPECT_EQ(RowOf(documents, later), -1);
  EXPECT_GT(RowOf(documents, open), 0);

  ClickRow(window->Structures, ending);
  QDir().mkpath(QStringLiteral("/work/briefs/shots-doc85"));
  Form->grab().save(QStringLiteral("/work/briefs/shots-doc85/documents.png"));
}

// An unsaved document must not switch the clause list while it is current, so both the table shown
// during editing and the clause present afterwards are checked.
TEST_F(KbDocuments, NewUnsavedDocumentKeepsThePreviousClauseList) {
  const QString document = MakeDocument(QStringLiteral("Первый"), QString());
  const QString clause = MakeClause(QStringLiteral("1.1"), document, QString());
  MakeForm();
  auto* window = Open<TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView>(DocumentsRow);
  ASSERT_NE(window, nullptr);
  ClickRow(window->Structures, document);
  TkvTable* shown = window->Parts->GetTable();
  ASSERT_NE(shown, nullptr);
  // a new row becomes current while its editor is open; it is dropped on "No"
  TkvTable* seen = nullptr;
  // The callback runs inside the click on the add button, so the table is captured while the new
  // row is still current. If no dialog came up, the captured pointer would stay null and the
  // comparison below would fail.
  kbguitest::ModalWatcher watcher([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal)) {
      seen = window->Parts->GetTable();
      dialog->done(2);
    }
  });
  QTest::mouseClick(window->Structures->BtnAdd, Qt::LeftButton);
  EXPECT_EQ(seen, shown);
  EXPECT_GT(RowOf(window->Parts->GetGrid(), clause), 0);
}

TEST_F(KbDocuments, DocumentEditorShowsTheEndDateOnlyWhenSet) {
  const QString ending = MakeDocument(QStringLiteral("С концом"), QStringLiteral("2030-01-31"));
  const QString open = MakeDocument(QStringLiteral("Без конца"), QString());
  T_kv_FSRStructureTable* table = KnowledgeBase()->Documents();
  // No main window is made in this test, so the table has to be opened by hand before its items
  // can be found.
  table->Open(false);
  auto* withEnd = static_cast<T_kv_FSRStructure*>(table->FindByID(ending));
  auto* without = static_cast<T_kv_FSRStructure*>(table->FindByID(open));
  ASSERT_TRUE(withEnd && without);
  {
    TFr_kv_KnowledgeBaseFSRStructureEdit edit;
    edit.SetItem(withEnd);
    // A child widget counts as visible only when its ancestors are shown, so the visibility checks
    // need the editor on screen.
    edit.show();
    EXPECT_TRUE(edit.SetDateEnd->GetChecked());
    EXPECT_TRUE(edit.DateEnd->isVisible());
    EXPECT_EQ(edit.DateEnd->GetDateText(), QStringLiteral("31.01.2030"));
  }
  TFr_kv_KnowledgeBaseFSRStructureEdit edit;
  edit.SetItem(without);
  edit.show();
  EXPECT_FALSE(edit.SetDateEnd->GetChecked());
  EXPECT_FALSE(edit.DateEnd->isVisible());
  // Saving moves the editor's values into the item only; with the box unticked the item's end date
  // stays 0.
  ASSERT_TRUE(edit.Save(false));
  EXPECT_EQ(without->DateEnd, 0);
  // ticked: the picker shows right below the box and its date is stored
  QTest::mouseClick(edit.SetDateEnd->CheckBox(), Qt::LeftButton, {},
                    QPoint(4, edit.SetDateEnd->CheckBox()->height() / 2));
  EXPECT_TRUE(edit.DateEnd->isVisible());
  EXPECT_GE(edit.DateEnd->geometry().top(), edit.SetDateEnd->geometry().bottom());
  edit.DateEnd->SetDateText(QStringLiteral("15.06.2031"));
  ASSERT_TRUE(edit.Save(false));
  EXPECT_EQ(DateToText(without->DateEnd), QStringLiteral("15.06.2031"));
  // The row in the database changes with the post, so the stored date is queried only after it.
  ASSERT_TRUE(without->Post());
  EXPECT_EQ(Q(QStringLiteral("SELECT to_char(date_end, 'DD.MM.YYYY') FROM "
                             "sh_knowledge_base.tbl_sys_s_doc WHERE id = '%1'")
                  .arg(open)),
            QStringLiteral("15.06.2031"));
}

// A clause has two owners, a document and a report part, and can be added from the list of either.
// The stages depend on each other: clause 5.1 is added under the first document, 6.1 under the
// report part with the same document, and then 5.1 is moved to the second document.
TEST_F(KbDocuments, ClausesAddedWithTheirOwnerPresetAndMovedSoBothListsReload) {
  const QString first = MakeDocument(QStringLiteral("Первый"), QString());
  const QString second = MakeDocument(QStringLiteral("Второй"), QString());
  const QString section = MakePart(QStringLiteral("Раздел"));
  MakeForm();
  auto* documents = Open<TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView>(DocumentsRow);
  ASSERT_NE(documents, nullptr);
  // The clause list's add button presets the document selected here.
  ClickRow(documents->Structures, first);

  // in a document's list: the document is fixed, the report part is chosen
  bool fixedDocument = false, freePart = false;
  QStringList errors;
  {
    kbguitest::ModalWatcher addInDocument([&](QWidget* modal) {
      AnswerEditor(
          [&](TFr_kv_KnowledgeBaseFSRStructurePartEdit* e) {
            // An owner counts as fixed when it is already selected and its table actions are
            // switched off.
            fixedDocument = e->Structure->GetSelectedItem() && e->Structure->GetSelectedItem()->GetID() == first &&
                            !e->Structure->TableActionsEnabled();
            freePart = e->ReportPart->TableActionsEnabled();
            e->ReportPart->SelectById(section);
            e->Num->SetText(QStringLiteral("5.1"));
            e->Paragraph->SetText(QStringLiteral("5"));
            e->Body->SetText(QStringLiteral("Текст пункта"));
            e->MefsBody->SetText(QStringLiteral("Мероприятие"));
          },
          modal);
    });
    QTest::mouseClick(documents->Parts->BtnAdd, Qt::LeftButton);
    // The messages are copied out before the watcher leaves its scope, and each stage uses a
    // watcher of its own so that one handler does not answer the next stage's dialog.
    errors = addInDocument.Errors;
  }
  EXPECT_TRUE(fixedDocument);
  EXPECT_TRUE(freePart);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  // The query demands document, report part and number together, so a clause saved with a wrong
  // owner gives an empty id.
  const QString inDocument = Q(QStringLiteral("SELECT id FROM sh_knowledge_base.tbl_sys_s_doc_part "
                                              "WHERE id_doc = '%1' "
                                              "AND id_report_part_fs = '%2' AND num = '5.1'")
                                   .arg(first, section));
  ASSERT_FALSE(inDocument.isEmpty());
  EXPECT_GT(RowOf(documents->Parts->GetGrid(), inDocument), 0);

  // in a report part's list: the part is fixed
  auto* report = Open<TFr_kv_KnowledgeBaseReportPartStructuresPartTableView>(ReportRow);
  ASSERT_NE(report, nullptr);
  auto* sectionItem = KnowledgeBase()->ReportParts()->FindByID(section);
  ASSERT_NE(sectionItem, nullptr);
  ClickNode(report->ReportParts->GetTreeView(), sectionItem);
  // The clause added from the document's side has to appear in this list too, as it was given this
  // report part.
  EXPECT_GT(RowOf(report->StructuresParts->GetGrid(), inDocument), 0);
  TkvDBItem* presetPart = nullptr;
  bool fixedPart = false, freeDocument = false;
  {
    kbguitest::ModalWatcher addInPart([&](QWidget* modal) {
      AnswerEditor(
          [&](TFr_kv_KnowledgeBaseFSRStructurePartEdit* e) {
            presetPart = e->ReportPart->GetSelectedItem();
            fixedPart = !e->ReportPart->TableActionsEnabled();
            freeDocument = e->Structure->TableActionsEnabled();
            e->Structure->SelectById(first);
            e->Num->SetText(QStringLiteral("6.1"));
            e->Paragraph->SetText(QStringLiteral("6"));
            e->Body->SetText(QStringLiteral("Текст"));
            e->MefsBody->SetText(QStringLiteral("Мера"));
          },
          modal);
    });
    QTest::mouseClick(report->StructuresParts->BtnAdd, Qt::LeftButton);
    errors = addInPart.Errors;
  }
  // The editor's preset is the very item of the shared table, not a copy with an equal id.
  EXPECT_EQ(presetPart, sectionItem);
  EXPECT_TRUE(fixedPart);
  EXPECT_TRUE(freeDocument);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  const QString inPart = Q(QStringLiteral("SELECT id FROM sh_knowledge_base.tbl_sys_s_doc_part WHERE "
                                          "id_report_part_fs = '%1' AND num = '6.1' AND id_doc = '%2'")
                               .arg(section, first));
  ASSERT_FALSE(inPart.isEmpty());

  // moved from the first document to the second in the report part's list: both
  // documents' lists read again
  const QString movedId = inDocument;
  report->StructuresParts->LocateId(movedId);
  // The edit button works on the selected row, and the list now holds both 5.1 and 6.1, so the
  // selection is confirmed before anything is moved.
  ASSERT_EQ(report->StructuresParts->GetSelectedId(), movedId);
  {
    kbguitest::ModalWatcher move([&](QWidget* modal) {
      AnswerEditor([&](TFr_kv_KnowledgeBaseFSRStructurePartEdit* e) { e->Structure->SelectById(second); }, modal);
    });
    QTest::mouseClick(report->StructuresParts->BtnEdit, Qt::LeftButton);
    errors = move.Errors;
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  EXPECT_EQ(Q(QStringLiteral("SELECT id_doc FROM "
                             "sh_knowledge_base.tbl_sys_s_doc_part WHERE id = '%1'")
                  .arg(movedId)),
            second);
  Open<TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView>(DocumentsRow);
  // The first document had 5.1 and 6.1; after the move it must show 6.1 alone, and the second
  // document must show 5.1. A list left as it was loaded would fail one of these checks.
  ClickRow(documents->Structures, first);
  EXPECT_EQ(RowOf(documents->Parts->GetGrid(), movedId), -1);
  EXPECT_GT(RowOf(documents->Parts->GetGrid(), inPart), 0);
  ClickRow(documents->Structures, second);
  EXPECT_GT(RowOf(documents->Parts->GetGrid(), movedId), 0);
}

TEST_F(KbDocuments, ClauseWithoutItsTextsIsRefused) {
  const QString document = MakeDocument(QStringLiteral("Д"), QString());
  T_kv_FSRStructureTable* table = KnowledgeBase()->Documents();
  table->Open(false);
  auto* owner = static_cast<T_kv_FSRStructure*>(table->FindByID(document));
  ASSERT_NE(owner, nullptr);
  // The clause table belongs to the document item and is opened by hand, since no window selects
  // the document here.
  owner->Parts()->Open(false);
  TkvDBItem* part = owner->Parts()->AddItem();
  TFr_kv_KnowledgeBaseFSRStructurePartEdit edit;
  edit.SetItem(part);
  edit.show();
  edit.Num->SetText(QStringLiteral("1"));
  edit.Paragraph->SetText(QStringLiteral("1"));
  // The clause has no report part, and lifting that requirement keeps the check on the texts left
  // empty.
  edit.ReportPart->SetRequired(false);
  TkvErrorList errors;
  EXPECT_FALSE(edit.CheckErrors(&errors));
  QStringList texts;
  // Messages are looked for by text and not counted, so further errors about other fields do not
  // fail the test.
  for (int i = 0; i < errors.Count(); ++i) texts << errors.GetItem(i)->Text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Не задан текст пункта документа")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Не задан текст мероприятия по обеспечению пожарной безопасности")));
  owner->Parts()->Close();
}

// The parts form the chain top, middle, low, with one separate part beside it. Dropping top on low
// would close a loop, while dropping low on empty space must detach it from middle.
TEST_F(KbDocuments, ReportPartsTreeRefusesADropOnADescendantAndTakesEmptySpace) {
  const QString top = MakePart(QStringLiteral("Верх"));
  const QString middle = MakePart(QStringLiteral("Середина"), top);
  const QString low = MakePart(QStringLiteral("Низ"), middle);
  const QString other = MakePart(QStringLiteral("Другой"));
  MakeForm();
  auto* window = Open<TFr_kv_KnowledgeBaseReportPartStructuresPartTableView>(ReportRow);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(KnowledgeBase()->ReportParts()->GetActive());
  T_kv_DBTreeView* tree = window->ReportParts->GetTreeView();
  // Nodes under collapsed parents have no rectangle, and the lowest part sits two levels down.
  tree->expandAll();
  TkvTable* parts = KnowledgeBase()->ReportParts();
  TkvDBItem* topItem = parts->FindByID(top);
  TkvDBItem* lowItem = parts->FindByID(low);
  ASSERT_TRUE(topItem && lowItem);
  ASSERT_TRUE(NodeRect(tree, lowItem).isValid());

  // the top part dropped on its grandchild: refused before any question,
  // nothing written
  ClickNode(tree, topItem);
  BoxQuestions.clear();
  // The flag starts opposite to the expected answer, here and in the second drag, so a handler
  // that leaves it alone is noticed.
  bool accept = true;
  tree->DragOver(tree, NodeRect(tree, lowItem).center(), accept);
  EXPECT_FALSE(accept);
  // The drop is sent although the drag was refused, to show that it checks the target itself and
  // does not rely on the earlier answer.
  tree->DragDrop(tree, NodeRect(tree, lowItem).center());
  EXPECT_TRUE(BoxQuestions.isEmpty()) << BoxQuestions.join(u'\n').toStdString();
  EXPECT_EQ(ParentOf(top), QString());
  EXPECT_EQ(static_cast<T_kv_ReportPart*>(topItem)->ParentID(), QString());

  // the lowest part dropped on empty space: asked, then top-level on the server
  ClickNode(tree, lowItem);
  // Three pixels above the lower edge lies below the few nodes; the next line confirms that no
  // node is there.
  const QPoint empty(4, tree->viewport()->height() - 3);
  ASSERT_EQ(tree->GetNodeAt(empty), nullptr);
  accept = false;
  tree->DragOver(tree, empty, accept);
  EXPECT_TRUE(accept);
  tree->DragDrop(tree, empty);
  EXPECT_EQ(BoxQuestions.size(), 1);
  EXPECT_EQ(ParentOf(low), QString());
  // The separate part was top-level from the start and must be left alone by the move.
  EXPECT_EQ(ParentOf(other), QString());

  // the deferred reload shows it at the top
  QTRY_VERIFY(!tree->RefreshPosted());
  // The reload may replace the items, so the part is looked up by id again instead of using the
  // earlier pointer.
  TkvDBItem* lowAgain = parts->FindByID(low);
  ASSERT_NE(lowAgain, nullptr);
  TTreeNode* lowNode = tree->DataLink()->FindNode(lowAgain);
  ASSERT_NE(lowNode, nullptr);
  EXPECT_EQ(lowNode->Parent(), nullptr);
  // Equal left edges show that the part is also drawn at the indent of a top-level node, not just
  // linked as one.
  EXPECT_EQ(NodeRect(tree, lowAgain).left(), NodeRect(tree, parts->FindByID(other)).left());
  QDir().mkpath(QStringLiteral("/work/briefs/shots-doc85"));
  Form->grab().save(QStringLiteral("/work/briefs/shots-doc85/report_parts.png"));

  // the stand-in refuses a cycle however it is written
  Form.reset();
  topItem = parts->FindByID(top);
  ASSERT_NE(topItem, nullptr);
  TkvDBItem* middleItem = parts->FindByID(middle);
  ASSERT_NE(middleItem, nullptr);
  // The reference is set on the item directly, past the tree's own check: top would go under
  // middle, whose parent is top.
  topItem->SetReference(middleItem);
  EXPECT_ANY_THROW(topItem->Post());
  // Reading the table again drops the refused parent still held in memory; the query then confirms
  // that the row kept its empty parent.
  parts->Refresh();
  EXPECT_EQ(ParentOf(top), QString());
}

TEST_F(KbDocuments, ReportPartRenamedInPlaceOnlyForANewNameAndYes) {
  const QString id = MakePart(QStringLiteral("Старое"));
  MakeForm();
  auto* window = Open<TFr_kv_KnowledgeBaseReportPartStructuresPartTableView>(ReportRow);
  ASSERT_NE(window, nullptr);
  TFr_kv_KnowledgeBaseReportPartTableView* frame = window->ReportParts;
  T_kv_DBTreeView* tree = frame->GetTreeView();
  TkvDBItem* item = KnowledgeBase()->ReportParts()->FindByID(id);
  ASSERT_NE(item, nullptr);
  const QString name = T(QStringLiteral("Старое"));
  // One attempt at renaming: the text typed, the key that ends editing, the answer to give if
  // asked, the number of questions expected, and the title then expected in the database and in
  // the tree.
  struct Case {
    const char* What;
    QString Typed;
    int Key;
    bool Yes;
    int Questions;
    QString Stored, Shown;
  };
  const QString renamed = T(QStringLiteral("Новое"));
  // The cases run in turn on the same part, so their order matters: the first four leave the old
  // name in place, and only the last one changes it. Blank, unchanged and escaped input must end
  // without a question even though the answer would be yes.
  const Case cases[] = {
      {"blank", QStringLiteral("   "), Qt::Key_Return, true, 0, name, name},
      {"same", name, Qt::Key_Return, true, 0, name, name},
      {"escape", renamed, Qt::Key_Escape, true, 0, name, name},
      {"no", renamed, Qt::Key_Return, false, 1, name, name},
      {"yes", renamed, Qt::Key_Return, true, 1, renamed, renamed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A reload in the previous round may have replaced the item, so it is found anew by id each
    // time.
    item = KnowledgeBase()->ReportParts()->FindByID(id);
    ASSERT_NE(item, nullptr);
    ClickNode(tree, item);
    BoxQuestions.clear();
    Yes = c.Yes;
    Form->activateWindow();
    // A widget can hold the focus only in an active window, so activation is awaited before the
    // tree is focused.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    tree->setFocus();
    ASSERT_TRUE(tree->hasFocus());
    ASSERT_NE(tree->Selected(), nullptr);
    // a second, slow click on the selected node
    ClickNode(tree, item);
    QTRY_VERIFY(frame->NameEditor() != nullptr);
    QLineEdit* editor = frame->NameEditor();
    ASSERT_NE(editor, nullptr);
    // With the old name selected, typing replaces it instead of adding to it.
    editor->selectAll();
    kbguitest::TypeText(editor, c.Typed);
    QTest::keyClick(editor, Qt::Key(c.Key));
    // The editor must be gone as soon as the key has been handled, whichever key it was; no
    // waiting is done here.
    EXPECT_EQ(frame->NameEditor(), nullptr);
    EXPECT_EQ(BoxQuestions.size(), c.Questions) << BoxQuestions.join(u'\n').toStdString();
    EXPECT_EQ(Q(QStringLiteral("SELECT title FROM sh_knowledge_base.tbl_sys_s_report_part_fs WHERE id = '%1'").arg(id)),
              c.Stored);
    // the deferred reload has run once the events are through
    QCoreApplication::processEvents();
    // A second round picks up events that the first one may have posted while it ran.
    QCoreApplication::processEvents();
    item = KnowledgeBase()->ReportParts()->FindByID(id);
    ASSERT_NE(item, nullptr);
    TTreeNode* node = tree->DataLink()->FindNode(item);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Text(), c.Shown);
  }
}

// Choosing the part itself or one below it as parent would make a cycle, so the list must leave
// out middle and low but keep top, the present parent, and the unrelated part.
TEST_F(KbDocuments, ParentListOffersNeitherThePartNorItsDescendants) {
  const QString top = MakePart(QStringLiteral("Верх"));
  const QString middle = MakePart(QStringLiteral("Середина"), top);
  const QString low = MakePart(QStringLiteral("Низ"), middle);
  const QString other = MakePart(QStringLiteral("Другой"));
  T_kv_ReportPartTable* table = KnowledgeBase()->ReportParts();
  table->Open(false);
  auto* middleItem = static_cast<T_kv_ReportPart*>(table->FindByID(middle));
  ASSERT_NE(middleItem, nullptr);
  TFr_kv_KnowledgeBaseReportPartEdit edit;
  edit.SetItem(middleItem);
  edit.show();
  QStringList offered;
  QComboBox* box = edit.ParentPart->ComboBox();
  for (int i = 0; i < box->count(); ++i) offered << box->itemText(i);
  EXPECT_TRUE(offered.contains(T(QStringLiteral("Верх"))));
  EXPECT_TRUE(offered.contains(T(QStringLiteral("Другой"))));
  EXPECT_FALSE(offered.contains(T(QStringLiteral("Середина"))));
  EXPECT_FALSE(offered.contains(T(QStringLiteral("Низ"))));
  EXPECT_EQ(box->currentText(), T(QStringLiteral("Верх")));
  // moved under another part through the list
  edit.ParentPart->SelectById(other);
  ASSERT_TRUE(edit.Save(true));
  ASSERT_TRUE(middleItem->Post());
  EXPECT_EQ(ParentOf(middle), other);
  // Only the moved part's own parent changes; low still hangs under middle and so goes along with
  // it.
  EXPECT_EQ(ParentOf(low), middle);
}

}  // namespace kbdocuments_test
