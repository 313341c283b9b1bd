// The program's file dialogs start where the user keeps files, never in the program's own
// folder, remember the folder last accepted, and show their columns and places uncut.

#include "ui/kv_filedialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/kv_test_widgets.h"

namespace filedialog_test {

QString Documents() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString Clean(const QString& folder) { return QDir(folder).canonicalPath(); }

// Runs `step` on the file dialog once it shows modally, then cancels it unless the step closed it.
void WhenDialogShows(const std::function<void(QFileDialog*)>& step, bool* seen) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, step, seen] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    *seen = true;
    step(dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  poll->start();
  QTimer::singleShot(20000, poll, [poll] { poll->stop(); });  // never leave the test waiting
}

// The list's columns narrower than their widest text or their title.
QStringList CutColumns(QTreeView* tree) {
  QStringList cut;
  for (int c = 0; c < tree->header()->count(); ++c) {
    if (tree->isColumnHidden(c)) continue;
    const int need =
        std::max(static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c), tree->header()->sectionSizeHint(c));
    if (tree->columnWidth(c) < need)
      cut << QStringLiteral("column %1: %2 < %3").arg(c).arg(tree->columnWidth(c)).arg(need);
  }
  return cut;
}

class FileDialog : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FOldLast = KvFileDialogLastFolder();
    SetKvFileDialogLastFolder(QString());
  }
  void TearDown() override { SetKvFileDialogLastFolder(FOldLast); }

  // A file of 165 bytes unless told otherwise.
  void Write(const QString& path, const QByteArray& bytes = QByteArray(165, 'x')) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QString Folder(const QString& name) {
    const QString path = FDir.filePath(name);
    EXPECT_TRUE(QDir().mkpath(path));
    return Clean(path);
  }

  QTemporaryDir FDir;
  QString FOldLast;
};

// A dialog asked for no folder, the program's folder (the current folder of a running
// program) or a folder that is not there starts in the documents folder; a real folder
// or a file in one is kept.
TEST_F(FileDialog, StartsInTheDocumentsFolderUnlessAskedForAPlaceOfTheUser) {
  const QString mine = Folder(QStringLiteral("Мои расчёты"));
  struct Case {
    const char* Name;
    QString Asked;
    QString Start;
  } cases[] = {
      {"nothing", QString(), Documents()},
      {"the program's folder", QCoreApplication::applicationDirPath(), Documents()},
      {"the current folder", QDir::currentPath(), Documents()},
      {"a file name alone", QStringLiteral("Отчёт.pdf"), Documents()},
      {"a file of the program's folder", QDir(QDir::currentPath()).filePath(QStringLiteral("Отчёт.pdf")), Documents()},
      {"a file of a folder that is not there", FDir.filePath(QStringLiteral("нет такой/Отчёт.pdf")), Documents()},
      {"a folder of the user", mine, mine},
      {"a file in it", mine + QStringLiteral("/Отчёт.pdf"), mine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Clean(KvFileDialogStartFolder(c.Asked)), Clean(c.Start));
    QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("pdf (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    KvPrepareFileDialog(&dialog, c.Asked);
    EXPECT_EQ(Clean(dialog.directory().absolutePath()), Clean(c.Start));
    if (c.Asked.endsWith(QStringLiteral(".pdf"))) {
      EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QStringLiteral("Отчёт.pdf"));
    }
  }
}

// The folder a file was chosen in is where the next dialog without a folder of its own starts.
TEST_F(FileDialog, TheNextDialogStartsInTheFolderLastAccepted) {
  const QString chosenFolder = Folder(QStringLiteral("Проект"));
  QFile file(chosenFolder + QStringLiteral("/план.krrtef"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  bool seen = false;
  WhenDialogShows(
      [&](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(file.fileName());
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
      },
      &seen);
  const QString chosen = KvAskOpenFileName(nullptr, QString(), QString(), QStringLiteral("Расчёты (*.krrtef)"));
  EXPECT_TRUE(seen);
  EXPECT_EQ(Clean(chosen), Clean(file.fileName()));
  EXPECT_EQ(Clean(KvFileDialogLastFolder()), chosenFolder);
  EXPECT_EQ(Clean(KvFileDialogStartFolder(QString())), chosenFolder);
  EXPECT_EQ(Clean(KvFileDialogStartFolder(QCoreApplication::applicationDirPath())), chosenFolder);
}

// A name typed without an extension takes the extension of the kind chosen, the first
// kind's when none was chosen.
TEST_F(FileDialog, ASavedNameTakesTheChosenKindsExtension) {
  const QString folder = Folder(QStringLiteral("Планы"));
  const QStringList kinds{QStringLiteral("Файл PDF (*.pdf)"), QStringLiteral("Изображение JPEG  (*.jpg)")};
  for (const int kind : {-1, 1, 0}) {
    SCOPED_TRACE(kind);
    bool seen = false;
    WhenDialogShows(
        [&](QFileDialog* dialog) {
          EXPECT_EQ(dialog->objectName(), QStringLiteral("SaveMapDialog"));
          if (kind >= 0) {
            // chosen in the kinds' list by keys, as a user does; the PDF after the JPEG
            auto* list = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(list, nullptr);
            QTest::keyClick(list, Qt::Key_Down);
            if (kind == 0) QTest::keyClick(list, Qt::Key_Up);
            ASSERT_EQ(list->currentIndex(), kind);
          }
          dialog->setDirectory(folder);
          auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
          ASSERT_NE(name, nullptr);
          name->setText(QStringLiteral("план"));
          auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
          ASSERT_NE(buttons, nullptr);
          QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
        },
        &seen);
    const QString chosen = KvAskSaveFileName(nullptr, kinds, QStringLiteral("SaveMapDialog"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(QFileInfo(chosen).fileName(), kind == 1 ? QStringLiteral("план.jpg") : QStringLiteral("план.pdf"));
  }
}

// Every column of the list is as wide as its widest text (name, size, kind, date), and the
// places beside it show their names whole.
TEST_F(FileDialog, ColumnsAndPlacesAreWideEnoughForTheirTexts) {
  const QString folder = Folder(QStringLiteral("Документы проекта склада готовой продукции"));
  Write(folder + QStringLiteral("/Пояснительная записка к расчёту пожарного риска склада.docx"));
  bool seen = false;
  QStringList cut;
  WhenDialogShows(
      [&](QFileDialog* dialog) {
        dialog->setSidebarUrls({QUrl::fromLocalFile(QDir::rootPath()), QUrl::fromLocalFile(folder)});
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(sidebar, nullptr);
        // the list the user sees: details, with the folder read
        QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("detailModeButton")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) == 1; }, 5000));
        QTest::qWait(50);
        cut << CutColumns(tree);
        const int places = sidebar->viewport()->width();
        if (places < sidebar->sizeHintForColumn(0))
          cut << QStringLiteral("places: %1 < %2").arg(places).arg(sidebar->sizeHintForColumn(0));
        kvtest::Snapshot(dialog).save(kvtest::ScreenshotDir() + QStringLiteral("/filedialog_columns.png"));
      },
      &seen);
  KvAskOpenFileName(nullptr, QString(), folder, QStringLiteral("Все файлы (*)"));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
}

// A folder reached by typing its path and Enter was read before the list shows it (the
// completion lists it while the path is typed): its columns are fitted on entering it too.
TEST_F(FileDialog, AFolderEnteredByItsTypedPathShowsItsColumnsUncut) {
  // typed key by key, so in Latin letters
  const QString empty = Folder(QStringLiteral("empty"));
  const QString folder = Folder(QStringLiteral("warehouse-project-documents"));
  Write(folder + QStringLiteral("/explanatory-note-to-the-fire-risk-calculation-of-the-warehouse.pdf"));
  bool seen = false;
  QStringList cut;
  WhenDialogShows(
      [&](QFileDialog* dialog) {
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(name, nullptr);
        QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("detailModeButton")), Qt::LeftButton);
        name->setFocus();
        QTest::keyClicks(name, folder + QLatin1Char('/'), Qt::NoModifier, 20);
        QTest::qWait(300);  // the completion reads the folder
        // its list closed first, as Esc does, then Enter
        if (name->completer() && name->completer()->popup()->isVisible())
          QTest::keyClick(name->completer()->popup(), Qt::Key_Escape);
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Clean(dialog->directory().absolutePath()) == folder; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) == 1; }, 5000));
        QTest::qWait(100);
        cut << CutColumns(tree);
      },
      &seen);
  SetKvFileDialogLastFolder(empty);
  KvAskSaveFileName(nullptr, {QStringLiteral("Файл PDF (*.pdf)")});
  EXPECT_TRUE(seen);
  EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
}

// The list tells a file's kind by its name and never reads the file: a file that never ends
// (the kernel log under /proc) held the whole program up while Qt sniffed it. A file without
// an extension that starts like a PDF is therefore no PDF in the list; "план.pdf", whatever
// it holds, is one.
TEST_F(FileDialog, TheListTellsKindsByNameWithoutReadingTheFiles) {
  const QString folder = Folder(QStringLiteral("Разное"));
  Write(folder + QStringLiteral("/записка"), QByteArrayLiteral("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n"));
  Write(folder + QStringLiteral("/план.pdf"));
  const QString pdfKind =
      QMimeDatabase().mimeTypeForFile(QStringLiteral("план.pdf"), QMimeDatabase::MatchExtension).comment();
  ASSERT_FALSE(pdfKind.isEmpty());
  bool seen = false;
  QMap<QString, QString> kinds;
  WhenDialogShows(
      [&](QFileDialog* dialog) {
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("detailModeButton")), Qt::LeftButton);
        QAbstractItemModel* model = tree->model();
        const auto read = [&] {
          kinds.clear();
          for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r) {
            const QString kind = model->index(r, 2, tree->rootIndex()).data().toString();
            if (!kind.isEmpty()) kinds[model->index(r, 0, tree->rootIndex()).data().toString()] = kind;
          }
          return kinds.size() == 2;
        };
        ASSERT_TRUE(QTest::qWaitFor(read, 5000));
      },
      &seen);
  KvAskOpenFileName(nullptr, QString(), folder, QStringLiteral("Все файлы (*)"));
  EXPECT_TRUE(seen);
  EXPECT_EQ(kinds.value(QStringLiteral("план.pdf")), pdfKind);
  EXPECT_FALSE(kinds.value(QStringLiteral("записка")).isEmpty());
  EXPECT_NE(kinds.value(QStringLiteral("записка")), pdfKind);
}

}  // namespace filedialog_test
