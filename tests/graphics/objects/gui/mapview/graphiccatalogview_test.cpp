// The graphic catalogue browser and its editors against the stand-in server under Xvfb,
// driven through their controls: the editing and the browsing user's views, filing a new
// file under the chosen label, the tree node editor's refusals, and a catalogue drawing
// placed into a plan through the map view's dialog and undone.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QUuid>

#include <memory>
#include <string>

#include <unistd.h>

#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "core/kv_question.h"
#include "db/kv_connection.h"
#include "db/kv_useraccess.h"
#include "graphics/objects/gui/kv_fr_graphiccatalogedits.h"
#include "graphics/objects/gui/kv_fr_graphiccatalogview.h"
#include "graphics/objects/gui/kv_fr_mapfileedit.h"
#include "graphics/objects/kv_cge_rows.h"
#include "graphics/objects/kv_graphiccatalog.h"
#include "graphics/objects/kv_standardobjects.h"
#include "kv_mapview_fixture.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_textedit.h"

namespace {

using kvmapviewtest::WhenShown;

// Declared ahead of the fixture because SetUp files these bytes with the test's rows, while the
// body stands after the class.
QByteArray LineDrawing();

// Two ways to the database run side by side: the base class's connection, used through Scalar to
// prepare, check and drop rows, and FConnection, which the program under test uses. SetUp swaps
// the application's user, access service, connection and message answerer, and TearDown puts back
// or clears each of them.
class CatalogueGui : public kvtest::DbTest {
protected:
  // Runs once, before the first SetUp, which already needs the line class when it calls
  // LineDrawing.
  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    // the catalogue's drawings hold lines
    KvgRegisterStandardObjects();
  }
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // asked about here before the connection parameters are used.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
    // The process id keeps this text different between test processes running at the same time.
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-cgegui-%1").arg(getpid()));
    FConnection->SetVariable(QStringLiteral("$USER_ID$"), User);
    FConnection->SetVariable(QStringLiteral("$CLIENT_IP$"), QStringLiteral("127.0.0.1"));
    KvApplication()->SetConnectionService(FConnection.get());
    // The old user and access service are read before they are overwritten below, since TearDown
    // restores them from these two fields.
    FSavedUser = KvApplication()->UserId();
    FSavedAccess = KvApplication()->UserAccess();
    KvApplication()->SetUserId(User);
    // the program's connection acts for him, and the server lets him edit
    FConnection->SetSessionUser(User);
    // This is the server's half of the edit right. The program's half is Access.CgeEdit, which
    // tests switch on their own, so a browsing user here still holds the server's grant.
    kvtest::GrantCgeEdit([this](const std::string& sql) { return Scalar(sql); }, User);
    KvApplication()->SetUserAccessService(&Access);
    // A real message box would wait for a click that never comes. The text is recorded and
    // answered with Ok instead, and tests check Messages to prove that nothing, or exactly one
    // thing, was reported. The lambda holds this, so it must not outlive the fixture.
    FOldAnswerer =
        SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
          Messages << text;
          return int(QMessageBox::Ok);
        });
    // Ten hex digits of a fresh UUID make a prefix such as "cgeg0123456789 ", fifteen characters
    // with the closing space. It separates this test's rows from others in the same database, both
    // when lists are read and when DropCgeRows cleans up.
    Tag = QStringLiteral("cgeg%1 ").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
    // Rows maps names without the tag to ids, so lookups use Rows.Label.value("Мебель") while the
    // name on screen is T("Мебель").
    Rows = kvtest::MakeCgeRows([this](const std::string& sql) { return Scalar(sql); }, Tag,
                               kvtest::CgePlansInterface, LineDrawing());
  }
  // The order matters: the browser shows the catalogue's tables and goes first, then the
  // catalogue, then the stored rows, and the program's connection last. This also runs after a
  // SetUp that skipped or failed, hence the checks on the way.
  void TearDown() override {
    Browser.reset();
    FreeGraphicCatalog();
    if (FConn) {
      kvtest::DropCgeRows([this](const std::string& sql) { return Scalar(sql); }, Tag);
    }
    if (KvApplicationIfExists()) {
      KvApplication()->SetUserId(FSavedUser);
      KvApplication()->SetUserAccessService(FSavedAccess);
      // Cleared before FConnection is destroyed below, so the application is not left with a
      // pointer to a dead connection.
      KvApplication()->SetConnectionService(nullptr);
    }
    SetKvMessageAnswerer(FOldAnswerer);
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }

  // Access.CgeEdit is set before the browser is built, so the widget meets the wanted mode from
  // its constructor on. The function returns void because the ASSERT macros require it.
  void OpenBrowser(bool editor) {
    Access.CgeEdit = editor;
    Browser = std::make_unique<TFr_kv_GraphicCatalogView>();
    Browser->resize(1000, 600);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
    Browser->Open();
    QApplication::processEvents();
  }
  // Gives null when the tree has no table yet or one of another class, so callers assert on it
  // before use.
  TkvCgeLabelLinkTable* Tree() const { return dynamic_cast<TkvCgeLabelLinkTable*>(Browser->CatalogTree->GetTable()); }
  // Clicks the tree row of the first node with that caption.
  void ChooseNode(const QString& caption) {
    QTreeView* tree = Browser->CatalogTree->TreeControl();
    // The search starts at the first top row and descends into children. The limit of 1 stops it
    // at the first hit, so the size is 0 or 1 and a caption that occurs twice yields the first one
    // found.
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, caption, 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << caption.toStdString();
    // scrollTo also expands collapsed parents and brings the row into the viewport. Without it
    // visualRect could give a rectangle that a click cannot hit.
    tree->scrollTo(found[0]);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(found[0]).center());
    QApplication::processEvents();
  }
  // The names of the listed files that are this test's.
  QStringList ListedFiles() const {
    QStringList names;
    TkvGridViewDataLink* link = Browser->FileTable->GetDataLink();
    // The table holds items the grid may be hiding, so each one is passed through the grid's own
    // filter. That is how the chosen tree node shows up in the result.
    TkvTable* table = Browser->FileTable->GetTable();
    for (int i = 0; i < table->GetCount(); ++i) {
      auto* file = static_cast<TkvGraphicFile*>(table->GetItem(i));
      // Starts as true because the filter only receives it by reference and may leave it alone for
      // an item it accepts.
      bool accept = true;
      link->Filter(file, accept);
      if (accept && file->Name.startsWith(Tag)) names << file->Name;
    }
    // Sorting makes the result independent of table order, so expected lists must be written in
    // sorted order too.
    names.sort();
    return names;
  }
  // Turns a plain name into the stored one: with the tag "cgeg0123456789 ", "Стол" becomes
  // "cgeg0123456789 Стол".
  QString T(const QString& name) const { return Tag + name; }
  QStringList T(const QStringList& names) const {
    QStringList tagged;
    for (const QString& name : names) tagged << T(name);
    return tagged;
  }

  const QString User = QStringLiteral("de000000-0000-4000-8000-0000000000c8");
  // The application keeps a pointer to this object, so a test changes the user's right by setting
  // CgeEdit, without registering the service again.
  TkvUserAccess Access;
  QString Tag;
  kvtest::CgeRows Rows;
  QStringList Messages;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TFr_kv_GraphicCatalogView> Browser;

private:
  QString FSavedUser;
  TkvUserAccess* FSavedAccess = nullptr;
  TkvMessageAnswerer FOldAnswerer;
};

// A drawing with one line, as the file editor stores it.
QByteArray LineDrawing() {
  // The map has no owner and is freed by hand below. The line is owned by the map, but ownership
  // alone does not make it a child; SetParent does that.
  auto* map = KvNewGraphic<TkvMap>(nullptr);
  auto* line = KvNewGraphic<TkvLine>(map);
  // The two points must exist before GetItem can reach them.
  line->GetPoints()->SetCount(2);
  line->GetPoints()->GetItem(0)->SetPoint(TPoint3(0, 0, 0));
  line->GetPoints()->GetItem(1)->SetPoint(TPoint3(4, 2, 0));
  line->SetParent(map);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  map->SaveToStream(&buffer);
  TkvGraphicObject::Free(map);
  return buffer.data();
}

TEST_F(CatalogueGui, EditingAndBrowsingUsersSeeTheirOwnViews) {
  struct Case {
    bool Editor;
    const char* Node;
    QStringList Files;
  };
  // Written in sorted order, because it is compared with the sorted result of ListedFiles.
  const QStringList all = {"Без меток", "Выход", "Дверь", "Стол"};
  const Case cases[] = {
      {true, "Показать всё", all}, {true, "Без метки", {"Без меток"}},  {true, "Эвакуационные", {"Выход"}},
      {true, "Мебель", {"Стол"}},  {false, "Эвакуационные", {"Выход"}}, {false, "Двери", {"Дверь"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Editor ? "editor, " : "browser, ") + c.Node);
    OpenBrowser(c.Editor);
    // isVisible is true only if the ancestors are shown as well. OpenBrowser has waited for the
    // window, so false here means that the mode hid the control.
    EXPECT_EQ(Browser->Interfaces->isVisible(), c.Editor);
    EXPECT_EQ(Browser->FileLabels->isVisible(), c.Editor);
    for (QWidget* button :
         {static_cast<QWidget*>(Browser->FileTable->BtnAdd), static_cast<QWidget*>(Browser->FileTable->BtnDelete),
          static_cast<QWidget*>(Browser->CatalogTree->BtnAdd)})
      EXPECT_EQ(button->isVisible(), c.Editor) << button->objectName().toStdString();
    ASSERT_NE(Tree(), nullptr);
    // The count is tested first so that Link(0) is not asked of an empty tree. An editor's tree
    // must begin with a pseudo node; for a browsing user an empty tree or a real first node both
    // give false.
    EXPECT_EQ(Tree()->GetCount() > 0 && Tree()->Link(0)->IsPseudo, c.Editor);
    // the pseudo nodes are the program's, the labels this test's
    const QString node = QString::fromUtf8(c.Node);
    // "Мебель" is a key of Rows.Label and is looked up with the tag, while "Показать всё" is not
    // and is looked up as it stands.
    ChooseNode(Rows.Label.contains(node) ? T(node) : node);
    EXPECT_EQ(ListedFiles(), T(c.Files));
    // Each case starts from a new browser and a newly loaded catalogue, so nothing built for one
    // mode is carried into the next.
    Browser.reset();
    FreeGraphicCatalog();
  }
}

TEST_F(CatalogueGui, FileAddedUnderANodeIsFiledThereAndPreviewed) {
  OpenBrowser(true);
  // The node is chosen before the add button is pressed, because the new file is to be filed under
  // the current label.
  ChooseNode(T(QStringLiteral("Мебель")));
  // the editor: a name and a line drawn into its drawing, then Yes
  WhenShown<Tkv_DataBaseDialog>([this](Tkv_DataBaseDialog* dialog) {
    auto* editor = dialog->findChild<TFr_kv_GraphicCatalogFileEdit*>();
    ASSERT_NE(editor, nullptr);
    // QTest types a string as Latin characters, which is why this name is not Cyrillic like the
    // others. The tag holds only ASCII as well.
    QTest::keyClicks(editor->FileName->findChild<QLineEdit*>(), T(QStringLiteral("Wardrobe")));
    QBuffer drawing;
    drawing.setData(LineDrawing());
    drawing.open(QIODevice::ReadOnly);
    // The line is loaded straight into the editor's map in place of drawing it with the mouse;
    // what is tested is that Yes stores it.
    editor->DrawingEdit->GetOwnMap()->LoadFromStream(&drawing);
    dialog->GetYesButton()->click();
  });
  // The handler above has to be in place before this click, as the dialog must be answered while
  // it is open.
  QTest::mouseClick(Browser->FileTable->BtnAdd, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
  // Tested with contains, since the prepared file "Стол" is listed under the same label.
  EXPECT_TRUE(ListedFiles().contains(T(QStringLiteral("Wardrobe")))) << ListedFiles().join(", ").toStdString();
  // chosen, it shows its drawing; the file without data shows none
  TkvGraphicFile* added = nullptr;
  for (int i = 0; i < Browser->FileTable->GetTable()->GetCount(); ++i) {
    auto* file = static_cast<TkvGraphicFile*>(Browser->FileTable->GetTable()->GetItem(i));
    if (file->Name == T(QStringLiteral("Wardrobe"))) added = file;
  }
  ASSERT_NE(added, nullptr);
  Browser->FileTable->SelectItem(added);
  QApplication::processEvents();
  EXPECT_GT(Browser->PreviewMap()->GetChildCount(), 0);
  // a file without data empties the preview; the sign fills it again
  ChooseNode(QStringLiteral("Показать всё"));
  // The two files compared here carry different labels, or none, so they can be picked one after
  // the other only under the node that shows all.
  Browser->FileTable->SelectItem(Browser->FileTable->GetTable()->FindByID(Rows.File.value(QStringLiteral("Без меток"))));
  QApplication::processEvents();
  EXPECT_EQ(Browser->PreviewMap()->GetChildCount(), 0);
  // Filling the preview again proves that the empty one came from the file, not from a preview
  // that had stopped following the selection. It also leaves something for the unreadable drawing
  // below to clear.
  Browser->FileTable->SelectItem(Browser->FileTable->GetTable()->FindByID(Rows.File.value(QStringLiteral("Выход"))));
  QApplication::processEvents();
  EXPECT_GT(Browser->PreviewMap()->GetChildCount(), 0);
  EXPECT_TRUE(
      kvtest::Snapshot(Browser.get()).save(kvtest::ScreenshotDir() + QStringLiteral("/graphic_catalogue_browser.png")));

  // a drawing that cannot be read empties the preview, without a message
  TkvTable* files = Browser->FileTable->GetTable();
  // The item is made through the table, not the editor, so the unreadable bytes are stored as they
  // are.
  auto* broken = static_cast<TkvGraphicFile*>(files->AddItem(false, nullptr));
  broken->SetName(T(QStringLiteral("Испорченный")));
  QBuffer junk;
  junk.setData(QByteArrayLiteral("not a drawing at all"));
  junk.open(QIODevice::ReadOnly);
  broken->SetBin(&junk);
  broken->Post();
  files->Refresh();
  QApplication::processEvents();
  // Looked up again by name, so the test does not depend on the earlier pointer outliving Refresh.
  ASSERT_TRUE(Browser->FileTable->SelectItem(files->FindByName(T(QStringLiteral("Испорченный")))));
  QApplication::processEvents();
  EXPECT_EQ(Browser->PreviewMap()->GetChildCount(), 0);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
}

TEST_F(CatalogueGui, FileIsLabelledUnlabelledAndDeletedThroughItsLists) {
  // Deleting asks for confirmation, and this handler says yes without a dialog. The fixture does
  // not manage the question handler, so the test keeps the old one and sets it back at its end.
  const TkvQuestionHandler oldQuestion = SetKvQuestionHandler([](const QString&, const QString&) { return true; });
  OpenBrowser(true);
  ChooseNode(QStringLiteral("Показать всё"));
  TkvTable* files = Browser->FileTable->GetTable();
  auto* file = static_cast<TkvGraphicFile*>(files->AddItem(false, nullptr));
  file->SetName(T(QStringLiteral("Файл")));
  file->Post();
  files->Refresh();
  QApplication::processEvents();
  // The id is kept in place of the pointer, because the table is refreshed and searched again many
  // times below.
  const QString fileID = files->FindByName(T(QStringLiteral("Файл")))->GetID();
  // Reads the label list as the user sees it: the link table may hold links of other files, and
  // the grid's filter leaves those of the selected file.
  const auto labels = [&] {
    QStringList names;
    TkvTable* links = Browser->FileLabels->GetTable();
    for (int i = 0; i < links->GetCount(); ++i) {
      bool accept = true;
      Browser->FileLabels->GetDataLink()->Filter(links->GetItem(i), accept);
      if (accept) names << links->GetItem(i)->GetDisplayName();
    }
    return names;
  };
  ASSERT_TRUE(Browser->FileTable->SelectItem(files->FindByID(fileID)));
  QApplication::processEvents();
  EXPECT_EQ(labels(), QStringList());
  // the link editor offers the labels; "Двери" is chosen
  QStringList offered;
  WhenShown<Tkv_DataBaseDialog>([&](Tkv_DataBaseDialog* dialog) {
    auto* editor = dialog->findChild<TFr_kv_CgeFileLinkEdit*>();
    ASSERT_NE(editor, nullptr);
    TkvTable* table = editor->Labels->GetTable();
    for (int i = 0; i < table->GetCount(); ++i) {
      bool accept = true;
      // The choice box filters its labels too, so offered collects what the user could pick, not
      // the whole label table.
      editor->Labels->GetDataLink()->Filter(table->GetItem(i), accept);
      if (accept) offered << table->GetItem(i)->GetDisplayName();
    }
    editor->Labels->SelectItem(table->FindByName(T(QStringLiteral("Двери"))));
    dialog->GetYesButton()->click();
  });
  QTest::mouseClick(Browser->FileLabels->BtnAdd, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(offered.contains(T(QStringLiteral("Двери"))) && offered.contains(T(QStringLiteral("Мебель"))))
      << offered.join(", ").toStdString();
  // The file is selected again after the link is stored, so the label list is read for this file
  // whatever the update did to the selection.
  Browser->FileTable->SelectItem(files->FindByID(fileID));
  QApplication::processEvents();
  EXPECT_EQ(labels(), QStringList{T(QStringLiteral("Двери"))});
  ChooseNode(T(QStringLiteral("Двери")));
  EXPECT_TRUE(ListedFiles().contains(T(QStringLiteral("Файл"))));

  // a second label: the one the file carries is no longer offered
  offered.clear();
  WhenShown<Tkv_DataBaseDialog>([&](Tkv_DataBaseDialog* dialog) {
    auto* editor = dialog->findChild<TFr_kv_CgeFileLinkEdit*>();
    ASSERT_NE(editor, nullptr);
    TkvTable* table = editor->Labels->GetTable();
    for (int i = 0; i < table->GetCount(); ++i) {
      bool accept = true;
      editor->Labels->GetDataLink()->Filter(table->GetItem(i), accept);
      if (accept) offered << table->GetItem(i)->GetDisplayName();
    }
    dialog->done(QDialog::Rejected);
  });
  Browser->FileTable->SelectItem(files->FindByID(fileID));
  QTest::mouseClick(Browser->FileLabels->BtnAdd, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(offered.contains(T(QStringLiteral("Двери")))) << offered.join(", ").toStdString();
  EXPECT_EQ(labels(), QStringList{T(QStringLiteral("Двери"))});  // the cancelled link is dropped

  // unlabelled, then deleted
  ChooseNode(QStringLiteral("Показать всё"));
  Browser->FileTable->SelectItem(files->FindByID(fileID));
  QApplication::processEvents();
  TkvTable* links = Browser->FileLabels->GetTable();
  // This walks the whole link table, not the filtered view, and so matches on the file's id. The
  // file has one link at this point, which becomes the one to delete.
  for (int i = 0; i < links->GetCount(); ++i)
    if (static_cast<TkvCgeFileLabelLink*>(links->GetItem(i))->FileID() == fileID)
      Browser->FileLabels->SelectItem(links->GetItem(i));
  QTest::mouseClick(Browser->FileLabels->BtnDelete, Qt::LeftButton);
  QApplication::processEvents();
  Browser->FileTable->SelectItem(files->FindByID(fileID));
  QApplication::processEvents();
  EXPECT_EQ(labels(), QStringList());
  // With its last label gone the file must turn up among the unlabelled ones, and from there it is
  // deleted.
  ChooseNode(QStringLiteral("Без метки"));
  EXPECT_TRUE(ListedFiles().contains(T(QStringLiteral("Файл"))));
  ASSERT_TRUE(Browser->FileTable->SelectItem(files->FindByID(fileID)));
  QTest::mouseClick(Browser->FileTable->BtnDelete, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(files->FindByID(fileID), nullptr);
  EXPECT_FALSE(ListedFiles().contains(T(QStringLiteral("Файл"))));
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
  SetKvQuestionHandler(oldQuestion);
}

TEST_F(CatalogueGui, NodeEditorRefusesSelfLinksAndCycles) {
  Access.CgeEdit = true;
  GraphicCatalog()->Load();
  auto* owner = static_cast<TkvCgeInterface*>(
      GraphicCatalog()->InterfaceTable()->FindByID(kvtest::CgePlansInterface));
  ASSERT_NE(owner, nullptr);
  TkvCgeLabelTable* labels = owner->LabelTable();
  labels->Open(false);
  // Returns the id, not the item, so the labels can be found again after the table is refreshed.
  const auto addLabel = [&](const QString& name) {
    TkvDBItem* label = labels->AddItem(false, nullptr);
    label->SetName(T(name));
    label->Post();
    return label->GetID();
  };
  const QString a = addLabel(QStringLiteral("A"));
  const QString b = addLabel(QStringLiteral("B"));
  labels->Refresh();
  TkvCgeLabelLinkTable* tree = owner->LabelLinkTable();
  tree->Open(false);
  // Stores the link A to B, the one existing edge that the cycle case below runs into.
  auto* below = static_cast<TkvCgeLabelLink*>(tree->AddItem(false, nullptr));
  below->SetParentLabel(static_cast<TkvCgeLabel*>(labels->FindByID(a)));
  below->SetLabel(static_cast<TkvCgeLabel*>(labels->FindByID(b)));
  below->Post();
  tree->Refresh();

  TFr_kv_CgeLabelLinkEdit editor;
  editor.show();
  // This link is never posted; it only gives the editor something to hold while the choices
  // change.
  auto* link = static_cast<TkvCgeLabelLink*>(tree->AddItem(false, nullptr));
  editor.SetItem(link);
  struct Case {
    const char* What;
    QString Parent, Child;
    QStringList Errors;
  };
  // With A to B stored, choosing parent B and child A would close the loop A, B, A and is refused.
  // The last case repeats the stored pair and must pass, so an equal link is not taken for a
  // cycle.
  const Case cases[] = {
      {"nothing chosen", QString(), QString(), {"Не указана родительская метка", "Не указана дочерняя метка"}},
      {"a self link", a, a, {"Метка ссылается на саму себя"}},
      {"A under B, which hangs under A", b, a, {"Метки зацикливаются"}},
      {"B under A again", a, b, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    editor.LabelFrom->SelectItem(c.Parent.isEmpty() ? nullptr : labels->FindByID(c.Parent));
    editor.LabelTo->SelectItem(c.Child.isEmpty() ? nullptr : labels->FindByID(c.Child));
    // For an empty id the link's current item is cleared along with the box's selection, so the
    // check finds no label through either.
    if (c.Parent.isEmpty()) editor.LabelFrom->GetDataLink()->SetCurrent(nullptr);
    if (c.Child.isEmpty()) editor.LabelTo->GetDataLink()->SetCurrent(nullptr);
    TkvErrorList errors;
    // CheckErrors returns true when there is nothing to report. It gathers all errors instead of
    // stopping at the first: the case with nothing chosen expects two texts, parent before child.
    EXPECT_EQ(editor.CheckErrors(&errors), c.Errors.isEmpty());
    QStringList texts;
    for (int i = 0; i < errors.Count(); ++i) texts << errors.GetItem(i)->Text();
    EXPECT_EQ(texts, c.Errors);
  }
  // The editor lets go of the unposted link before the table is refreshed under it.
  editor.SetItem(nullptr);
  tree->Refresh();
}

TEST_F(CatalogueGui, CatalogueDrawingIsPlacedIntoAPlanWithOneClickAndUndone) {
  // a file with a one-line drawing, filed under the test's label
  Access.CgeEdit = true;
  TkvGraphicCatalog* catalog = GraphicCatalog();
  catalog->Load();
  auto* owner = static_cast<TkvCgeInterface*>(
      catalog->InterfaceTable()->FindByID(kvtest::CgePlansInterface));
  ASSERT_NE(owner, nullptr);
  owner->LabelTable()->Open(false);
  auto* file = static_cast<TkvGraphicFile*>(catalog->FileTable()->AddItem(false, nullptr));
  file->SetName(T(QStringLiteral("Линия")));
  QBuffer drawing;
  drawing.setData(LineDrawing());
  drawing.open(QIODevice::ReadOnly);
  file->SetBin(&drawing);
  // Set before Post, so that the file is filed under the label as it is stored; the dialog below
  // then finds it under that node.
  file->PendingLabel =
      static_cast<TkvCgeLabel*>(owner->LabelTable()->FindByID(Rows.Label.value(QStringLiteral("Мебель"))));
  file->Post();
  catalog->FileTable()->Refresh();
  const QString fileID = catalog->FileTable()->FindByName(T(QStringLiteral("Линия")))->GetID();

  // Editing was needed only to store the file. The dialog is to open for a browsing user, whose
  // double click confirms it.
  Access.CgeEdit = false;
  Tfr_kv_MapView view;
  TkvMap* map = KvNewGraphic<TkvMap>(nullptr);
  view.SetMap(map);
  view.resize(400, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const int before = map->GetChildCount();
  // the browsing user's double click on the file confirms the dialog
  bool shown = false;
  WhenShown<TkvStandartDialog>([&](TkvStandartDialog* dialog) {
    shown = true;
    auto* browser = dialog->findChild<TFr_kv_GraphicCatalogView*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(dialog->GetYesButton()->text(), QStringLiteral("Добавить"));
    // Repeats the search of ChooseNode, which works on the fixture's Browser; here the browser
    // belongs to the dialog.
    QTreeView* tree = browser->CatalogTree->TreeControl();
    const QModelIndexList found =
        tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, T(QStringLiteral("Мебель")), 1,
                             Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(found[0]).center());
    QApplication::processEvents();
    TkvDBItem* chosen = browser->FileTable->GetTable()->FindByID(fileID);
    ASSERT_TRUE(browser->FileTable->SelectItem(chosen));
    // Calls the grid's double click handler directly, which avoids depending on where the row is
    // drawn.
    browser->FileTable->GetGrid()->DoDBItemDblClick(chosen);
  });
  view.ActAddObjectFromCatalog->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
  // A command still set after the dialog closes means the drawing is waiting for its place in the
  // plan.
  ASSERT_NE(view.GetSceneCommand(), nullptr) << "no placing command";
  // the scene window takes moves only with the focus, which the closed dialog gives back late
  view.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
  TkvSceneWindow* window = view.GetSceneWindow();
  window->setFocus();
  QApplication::processEvents();
  const QPoint at = window->rect().center();
  // The pointer is moved to the spot before the click, as a real mouse would be, so the command
  // has followed it there when the button goes down.
  QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window, &move);
  QTest::mouseClick(window, Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_EQ(view.GetSceneCommand(), nullptr);
  QStringList children;
  // Each child becomes its class and its own child count, so "TkvGraphicBlock/1" as the last entry
  // means a block holding the one line of the drawing.
  for (int i = 0; i < map->GetChildCount(); ++i)
    children << map->GetChild(i)->ClassName() + QStringLiteral("/%1").arg(map->GetChild(i)->GetChildCount());
  EXPECT_EQ(children.size(), before + 1) << children.join(", ").toStdString();
  EXPECT_TRUE(children.endsWith(QStringLiteral("TkvGraphicBlock/1"))) << children.join(", ").toStdString();
  const int placed = map->GetChildCount();
  view.ActUndo->trigger();
  QApplication::processEvents();
  // One undo must remove the whole block: from before + 1 children back to before.
  EXPECT_EQ(map->GetChildCount(), placed - 1);
  // The view releases the map before it is freed, because the map has no owner and the view lives
  // until the end of the test.
  view.SetMap(nullptr);
  TkvGraphicObject::Free(map);
}

TEST_F(CatalogueGui, TabMakerOpensTheBrowserAndReportsAFailedLoad) {
  // the main menu's tab: a browsing user gets the real browser, opened
  QWidget tab;
  tab.resize(900, 500);
  tab.show();
  auto* page = qobject_cast<TFr_kv_GraphicCatalogView*>(MakeGraphicCatalogPage(&tab));
  ASSERT_NE(page, nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(GraphicCatalog()->Loaded());
  // The test leaves Access at its defaults, and these must lead to the browsing mode.
  EXPECT_FALSE(page->EditMode());
  ASSERT_NE(page->CatalogTree->GetTable(), nullptr);
  EXPECT_GT(page->CatalogTree->GetTable()->GetCount(), 0);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
  EXPECT_TRUE(kvtest::Snapshot(&tab).save(kvtest::ScreenshotDir() + QStringLiteral("/graphic_catalogue_browse.png")));

  // a server that cannot be reached: the tab shows the error and keeps an empty browser
  FreeGraphicCatalog();
  TkvConnection unreachable;
  unreachable.SetHost(QStringLiteral("127.0.0.1"));
  // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
  // without leaving the machine.
  unreachable.SetPort(1);
  unreachable.SetDataBase(QStringLiteral("none"));
  KvApplication()->SetConnectionService(&unreachable);
  QWidget second;
  QWidget* failed = nullptr;
  // Assigned inside the macro, failed stays null if an exception comes out, and the next check
  // then fails as well.
  EXPECT_NO_THROW(failed = MakeGraphicCatalogPage(&second));
  EXPECT_NE(qobject_cast<TFr_kv_GraphicCatalogView*>(failed), nullptr);
  EXPECT_EQ(Messages.size(), 1);
  EXPECT_FALSE(GraphicCatalog()->Loaded());
  FreeGraphicCatalog();
  // The unreachable connection is a local that dies before TearDown runs, so the application must
  // be pointed away from it here.
  KvApplication()->SetConnectionService(FConnection.get());
}

// A file's label changed in the link editor replaces the stored link: the old pair is
// marked deleted and the new one stored, not the other way round.
TEST_F(CatalogueGui, FileLabelChangedInItsEditorMovesTheStoredLink) {
  OpenBrowser(true);
  ChooseNode(QStringLiteral("Показать всё"));
  TkvTable* files = Browser->FileTable->GetTable();
  const QString fileID = Rows.File.value(QStringLiteral("Стол"));
  ASSERT_TRUE(Browser->FileTable->SelectItem(files->FindByID(fileID)));
  QApplication::processEvents();
  TkvTable* links = Browser->FileLabels->GetTable();
  TkvDBItem* link = nullptr;
  // The prepared file "Стол" has a single link, to "Мебель", so the first one found is the one to
  // edit.
  for (int i = 0; i < links->GetCount() && !link; ++i)
    if (static_cast<TkvCgeFileLabelLink*>(links->GetItem(i))->FileID() == fileID) link = links->GetItem(i);
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(Browser->FileLabels->SelectItem(link));
  // Copied while the dialog is open, since it can no longer be asked once the click has returned.
  QString caption;
  WhenShown<Tkv_DataBaseDialog>([&](Tkv_DataBaseDialog* dialog) {
    caption = dialog->windowTitle();
    auto* editor = dialog->findChild<TFr_kv_CgeFileLinkEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->Labels->SelectItem(editor->Labels->GetTable()->FindByName(T(QStringLiteral("Двери"))));
    dialog->GetYesButton()->click();
  });
  QTest::mouseClick(Browser->FileLabels->BtnEdit, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(caption, QStringLiteral("Редактирование метки файла"));
  // Asks the database itself, past the program's tables, for links not marked deleted, where
  // oper_type 3 is the mark. Scalar gives text, hence the comparison with "1" and "0".
  const auto live = [&](const QString& label) {
    return Scalar("SELECT count(*) FROM sh_cge.tbl_label_to_cge WHERE oper_type <> 3 AND id_cge = '" +
                  fileID.toStdString() + "' AND id_label = '" + Rows.Label.value(label).toStdString() + "'");
  };
  // Both counts are needed: if the marks were swapped, the old pair would stay live and the two
  // results would be 0 and 1.
  EXPECT_EQ(live(QStringLiteral("Двери")), "1");
  EXPECT_EQ(live(QStringLiteral("Мебель")), "0");
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
}

}  // namespace
