// The local file explorer: what its tree lists, where it opens, files opened as
// calculations of the collection, new calculations, paste, cut, delete and rename.

#include "shell/workdir/kv_fr_localfileexplorer.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "calc/gui/kv_calcsavedestination.h"
#include "calc/kv_calcclipboard.h"
#include "calc/kv_calccollection.h"
#include "core/kv_application.h"
#include "shell/plugin/kv_test_calckind.h"
#include "kv_test_explorer.h"
#include "support/kv_test_errors.h"
#include "platform/sysutils.h"
#include "shell/plugin/kv_calckinds.h"

namespace localfileexplorer_test {

using kvtest::TkvTestFieldCalc;

// The individual-flow kind of the tests: the field test model filed under code 8.
class TEteItCalc : public TkvTestFieldCalc {
  Q_OBJECT
public:
  using TkvTestFieldCalc::TkvTestFieldCalc;
  // Code, key and extension repeat what TEteItKindScope registers. Change them together, or a
  // saved file and the registered kind no longer agree.
  void GetFileType(TkvCalcTypeInfo& info) override {
    info.Code = 8;
    info.Key = QStringLiteral("TF_ETE_IT");
    info.Name = QStringLiteral("Vizedav-ЭВ (индивидуально-поточная модель)");
    info.Extension = QStringLiteral(".kreteit");
  }
};

// Keeps code 8 registered for as long as the object lives. Tests create it in mid-body to compare
// the explorer without the kind and with it, and the destructor leaves the next test without it.
class TEteItKindScope {
public:
  TEteItKindScope() {
    TkvCalcKind kind;
    kind.Code = 8;
    kind.TypeName = QStringLiteral("TF_CALC_ETE_IT");
    kind.FileTypeText = QStringLiteral("TF_ETE_IT");
    kind.Extension = QStringLiteral(".kreteit");
    // The calculation is created with the collection as its owner, so nobody else has to delete
    // it. The lambdas capture nothing and stay valid after this constructor returns.
    kind.MakeCalculation = [](TkvCalcCollection* owner) -> TkvCalculation* { return new TEteItCalc(owner); };
    kind.MakeEditor = [](TkvCalculation*) -> IkvCalculationControl* { return new kvtest::TkvTestFieldEdit; };
    RegisterKvCalcKind(kind);
  }
  ~TEteItKindScope() { UnregisterKvCalcKind(8); }
};

// A field model whose file cannot be written while `Fail` is set.
class TFailingCalc : public TkvTestFieldCalc {
  Q_OBJECT
public:
  using TkvTestFieldCalc::TkvTestFieldCalc;
  // Public so that one test can fail a paste and then let the same object succeed.
  bool Fail = false;
  void BeginWriteFile(TkvCalcFile*) override {
    // This text has to reach the message box unchanged; the cut-and-paste test compares it whole.
    if (Fail) throw Exception(QStringLiteral("Нет места на диске"));
  }
};

using FieldCalcPtr = std::unique_ptr<TkvTestFieldCalc, kvtest::TkvCalcFree>;

// Gives each test an empty temporary folder as the work path and a collection of its own. A test
// writes files, calls Explorer() to get a shown widget, drives it by path or action, and then
// reads what was recorded: FReported for changes of the current calculation, FRequests for
// destination questions and FModals for messages.
class LocalExplorer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Expected paths are built from this string and compared as text, so it must have no redundant
    // separators or trailing slash.
    FRoot = QDir::cleanPath(FDir.path());
    kvtest::TFilesIniScope::Set(kvsIniKeyFilesWorkPath, FRoot);
    // The last path and the command-line file both steer the start-up navigation. They are reset
    // here, and a test that needs one sets it before it calls Explorer().
    kvtest::TFilesIniScope::Set(kvsIniKeyFilesPath, QString());
    KvApplication()->SetOfflineFile(QString());
    // Answers in place of the destination dialog: the request is recorded and the reply is a local
    // folder. FPasteFolder is read at the moment of the call, so a test can set it at any time
    // before the paste.
    FOldChooser = SetKvSaveAsChooser([this](QWidget*, const TkvSaveAsRequest& request, TkvSaveAsDestination& d) {
      FRequests.push_back(request);
      d.Source = kvSourceLocal;
      d.LocalFolder = FPasteFolder;
      return true;
    });
  }
  void TearDown() override {
    // The explorer was given a plain pointer to the collection, so it is destroyed first.
    FExplorer.reset();
    FCollection.reset();
    // The installed chooser captures this fixture and must not stay behind after it.
    SetKvSaveAsChooser(FOldChooser);
    // The clipboard is shared by the whole process, so a calculation left in it would still be
    // there for the next test.
    if (TkvCalcClipBoard* clipboard = KvCalcClipBoardIfAny()) clipboard->Clear();
  }

  // A shown explorer past its start-up navigation.
  TFr_kv_LocalFileExplorer& Explorer(bool withCollection = true) {
    // A second call replaces the widget, so references returned earlier become invalid; tests that
    // call it again take the new reference or use FExplorer.
    FExplorer = std::make_unique<TFr_kv_LocalFileExplorer>();
    if (withCollection) FExplorer->SetCollection(FCollection.get());
    // Connected before the widget is shown, so reports made during start-up are recorded too.
    // Tests that count reports clear FReported first.
    FExplorer->OnCalculationChanged = [this](TkvCalculation* calculation) { FReported.push_back(calculation); };
    FExplorer->resize(400, 600);
    FExplorer->show();
    // Navigation finishes in the event loop, hence the wait. This is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FExplorer->Initialized(); }, 5000));
    Settle();
    return *FExplorer;
  }
  // The posted steps (selection, refresh) run.
  static void Settle() { QTest::qWait(30); }
  // SetPath alone is not enough: the selection is processed in a posted step, so the current
  // calculation can be read only after the wait.
  void Select(const QString& path) {
    FExplorer->SetPath(path);
    Settle();
  }

  QString Path(const QString& name) const { return FRoot + QLatin1Char('/') + name; }
  // A loadable field-model file.
  QString WriteCalc(const QString& name, const QString& param = QString()) {
    // Creates the folders in the name as well, so "Папка/Вложенная/Цех.krrtef" needs no
    // preparation.
    QDir().mkpath(QFileInfo(Path(name)).absolutePath());
    // Made without a collection and freed at the end of this function, so writing test files does
    // not change FCollection's count.
    FieldCalcPtr calc(new TkvTestFieldCalc);
    calc->NewLocal();
    calc->Param = param;
    calc->SaveToFile(Path(name), false);
    return Path(name);
  }
  // Produces a file with the right name and useless content. That is enough for the listing, which
  // goes by name, and gives the opening tests something that cannot be loaded.
  void WriteText(const QString& name) {
    QDir().mkpath(QFileInfo(Path(name)).absolutePath());
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a calculation");
  }
  // The names the tree lists in the folder, once it is read.
  QStringList Listed(const QString& folder) {
    QFileSystemModel* model = FExplorer->Model();
    const QModelIndex index = model->index(folder);
    EXPECT_TRUE(index.isValid()) << folder.toStdString();
    // The model reads a folder lazily and in another thread. The spy is created before fetchMore
    // so that a quick directoryLoaded signal is not missed.
    if (model->canFetchMore(index)) {
      QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
      model->fetchMore(index);
      EXPECT_TRUE(loaded.wait(5000));
    }
    Settle();
    QStringList names;
    for (int row = 0; row < model->rowCount(index); ++row) names << model->index(row, 0, index).data().toString();
    // The sort is by character code: capital Latin letters, then small ones, then Cyrillic.
    // Expected lists have to be written in that order, "B.KRETEIT" before "a.krrtef" before
    // "Проекты".
    names.sort();
    return names;
  }
  // The model hears of a change from its watcher thread: later on a busy machine.
  bool ListedSoon(const QString& folder, const QString& name, bool present) {
    // Waits for the name to appear or, with present false, to vanish. The folder is listed anew at
    // each try, and the result is false if five seconds pass without the wanted state.
    return QTest::qWaitFor([&] { return Listed(folder).contains(name) == present; }, 5000);
  }
  // The names listed once they are `expected` (the model fills and filters from its thread),
  // else after the wait.
  QStringList ListedAs(const QString& folder, const QStringList& expected) {
    QStringList names;
    // The lambda stores each listing before it compares it, so after a timeout the caller gets the
    // last real list and its EXPECT_EQ shows the difference. That is why the result of the wait is
    // dropped.
    static_cast<void>(QTest::qWaitFor([&] { return (names = Listed(folder)) == expected; }, 5000));
    return names;
  }
  // Renames through the model, as the tree's editor does.
  bool Rename(const QString& path, const QString& name) {
    // False means that the rename was refused, by the answer to the question or by the file
    // system.
    const bool done = FExplorer->Model()->setData(FExplorer->Model()->index(path), name, Qt::EditRole);
    Settle();
    return done;
  }
  // Builds the expected text from the program's own pattern, with the path in the platform's
  // separators as the user sees it.
  static QString NotOpened(const QString& path, const QString& why) {
    return kvsFileNotOpened.arg(QDir::toNativeSeparators(path), why);
  }
  // Null when no calculation is open and also when the open one is not a field test model, so
  // tests check it before reading Param.
  TkvTestFieldCalc* Current() const { return qobject_cast<TkvTestFieldCalc*>(FExplorer->Calculation()); }

  // Declared first and therefore destroyed last, so the folder is still there while the other
  // members are taken down.
  QTemporaryDir FDir;
  QString FRoot;
  kvtest::TFilesIniScope FIni;
  kvtest::TkvTestKindScope FFieldKind;
  kvtest::TExplorerModals FModals;
  std::unique_ptr<TkvCalcCollection> FCollection = std::make_unique<TkvCalcCollection>();
  std::unique_ptr<TFr_kv_LocalFileExplorer> FExplorer;
  // Holds null entries as well, one for a change to no calculation. The pointers are for
  // comparison and may outlive the objects.
  std::vector<TkvCalculation*> FReported;
  TkvSaveAsChooser FOldChooser;
  std::vector<TkvSaveAsRequest> FRequests;
  QString FPasteFolder;
};

TEST_F(LocalExplorer, ListsFoldersAndTheThreeCalculationExtensionsInAnyCaseAndFoldersOnlyNoFiles) {
  QDir().mkpath(Path(QStringLiteral("Проекты")));
  // Four of the seven names qualify, whatever the case of the extension. "e.krrtef.bak" ends in
  // another extension, "krrtef" has no dot and is a bare name, and "d.txt" is of no known kind.
  for (const char* name : {"a.krrtef", "B.KRETEIT", "c.Krom", "d.txt", "e.krrtef.bak", "krrtef", "f.KRRTEF"})
    WriteText(QString::fromUtf8(name));
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  const QStringList all{QStringLiteral("B.KRETEIT"), QStringLiteral("a.krrtef"), QStringLiteral("c.Krom"),
                        QStringLiteral("f.KRRTEF"), QStringLiteral("Проекты")};
  EXPECT_EQ(ListedAs(FRoot, all), all);
  explorer.SetFoldersOnly(true);
  Settle();
  EXPECT_TRUE(explorer.FoldersOnly());
  // The folder remains while the calculation files are filtered out. The filter takes effect in
  // the model's thread, so the list is polled for.
  EXPECT_EQ(ListedAs(FRoot, {QStringLiteral("Проекты")}), QStringList{QStringLiteral("Проекты")});
  explorer.SetFoldersOnly(false);
  EXPECT_EQ(ListedAs(FRoot, all), all);
}

TEST_F(LocalExplorer, StartUpOpensTheCommandLineFileElseTheLastPathElseTheOfflineWorkFolder) {
  const QString last = Path(QStringLiteral("Последняя"));
  QDir().mkpath(last);
  const QString file = WriteCalc(QStringLiteral("Запуск.krrtef"), QStringLiteral("7"));
  struct Case {
    const char* What;
    // Expected serves twice: as the path the explorer shows after start-up and as the last path it
    // then stores in the ini.
    QString OfflineFile, IniPath, Expected;
    bool Opens;
  };
  const Case cases[] = {
      {"a command-line file that does not exist: the last path", Path(QStringLiteral("нет.krrtef")), last, last, false},
      {"a command-line file: opened", file, last, file, true},
      {"no file, a last path that is gone: the offline work folder", QString(), Path(QStringLiteral("ушла")),
       QDir::cleanPath(KvApplication()->OfflineWorkFolder()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    KvApplication()->SetOfflineFile(c.OfflineFile);
    // Set anew on each turn because the explorer of the turn before stored its own selection under
    // this key.
    kvtest::TFilesIniScope::Set(kvsIniKeyFilesPath, c.IniPath);
    TFr_kv_LocalFileExplorer& explorer = Explorer();
    EXPECT_EQ(explorer.GetPath(), c.Expected);
    // The command-line file is used up by the first start, even when it does not exist, so a later
    // explorer does not open it again.
    EXPECT_TRUE(KvApplication()->OfflineFile().isEmpty());
    // Fatal, because the next check reads through Current().
    ASSERT_EQ(explorer.Calculation() != nullptr, c.Opens);
    if (c.Opens) {
      EXPECT_EQ(Current()->Param, QStringLiteral("7"));
    }
    // the processed selection is the next start's last path
    EXPECT_EQ(kvtest::TFilesIniScope::Get(kvsIniKeyFilesPath), c.Expected);
  }
  // an explorer that opens no files (the dialog's) leaves the command-line file alone
  KvApplication()->SetOfflineFile(file);
  // This explorer has no collection to open files into, so the command-line file must still be
  // there for one that has.
  Explorer(false);
  EXPECT_EQ(KvApplication()->OfflineFile(), file);
  // The application object outlives the explorer, so the file is taken out of it again.
  KvApplication()->SetOfflineFile(QString());
}

TEST_F(LocalExplorer, OpeningAFileMakesOneCalculationOfTheCollectionAndReportsIt) {
  const QString file = WriteCalc(QStringLiteral("Склад.krrtef"), QStringLiteral("42"));
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  // Drops what start-up reported, so the list compared below holds the reports of this one
  // selection.
  FReported.clear();
  Select(file);
  TkvTestFieldCalc* calc = Current();
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(FReported, std::vector<TkvCalculation*>{calc});
  EXPECT_EQ(FCollection->Count(), 1);
  EXPECT_EQ(calc->FileName(), file);
  EXPECT_TRUE(calc->IsLocal());
  EXPECT_FALSE(calc->IsNew());
  EXPECT_EQ(calc->Param, QStringLiteral("42"));
  ASSERT_NE(calc->Control(), nullptr);  // its editor is bound

  // Selecting a folder makes no calculation current, but the one opened before stays in the
  // collection.
  Select(FRoot);
  EXPECT_EQ(explorer.Calculation(), nullptr);
  EXPECT_EQ(FReported.back(), nullptr);
  // selected again: the open calculation, not a second one
  Select(file);
  // The same pointer comes back, so an open file is looked up in the collection by its name before
  // anything is loaded. A reload would lose unsaved changes.
  EXPECT_EQ(explorer.Calculation(), calc);
  EXPECT_EQ(FCollection->Count(), 1);
  EXPECT_EQ(kvtest::TFilesIniScope::Get(kvsIniKeyFilesPath), file);
}

// Mend: local file names compare case-sensitively; the collection's own search ignores case.
TEST_F(LocalExplorer, NamesThatDifferInCaseAreTwoCalculations) {
  // The two names differ in case alone, so the test needs a file system that keeps them apart. The
  // parameters show which file was really loaded.
  const QString upper = WriteCalc(QStringLiteral("A.krrtef"), QStringLiteral("upper"));
  const QString lower = WriteCalc(QStringLiteral("a.krrtef"), QStringLiteral("lower"));
  Explorer();
  Select(upper);
  TkvTestFieldCalc* first = Current();
  ASSERT_NE(first, nullptr);
  Select(lower);
  ASSERT_NE(Current(), nullptr);
  EXPECT_NE(Current(), first);
  EXPECT_EQ(Current()->Param, QStringLiteral("lower"));
  // Both calculations stay open side by side. With a search that ignores case, the second
  // selection would have returned the first one.
  EXPECT_EQ(FCollection->Count(), 2);
}

TEST_F(LocalExplorer, FilesThatOpenNothingLeaveNoCalculationAndABrokenOneIsReported) {
  WriteText(QStringLiteral("данные.krom"));
  WriteText(QStringLiteral("битый.krrtef"));
  const QString eteIt = Path(QStringLiteral("поток.kreteit"));
  {
    // The file is written while the kind is registered. The block then ends the registration, so
    // the explorer meets a sound file of a kind it does not know.
    TEteItKindScope kind;
    FieldCalcPtr calc(new TEteItCalc);
    calc->NewLocal();
    calc->SaveToFile(eteIt, false);
  }
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  // Mend: a file that opens nothing says why (the Part leaves it silent).
  Select(Path(QStringLiteral("данные.krom")));
  EXPECT_EQ(explorer.Calculation(), nullptr);
  // The content is the same as in the broken .krrtef file below but the message differs: for .krom
  // the extension settles the matter before the content is read. Comparing the whole list also
  // shows that the message came once.
  EXPECT_EQ(FModals.Messages, QStringList{NotOpened(Path(QStringLiteral("данные.krom")), kvsKindNotAvailable)});
  // the individual-flow kind is not in this build
  FModals.Messages.clear();
  Select(eteIt);
  EXPECT_EQ(explorer.Calculation(), nullptr);
  EXPECT_EQ(FModals.Messages, QStringList{NotOpened(eteIt, kvsKindNotAvailable)});

  FModals.Messages.clear();
  Select(Path(QStringLiteral("битый.krrtef")));
  EXPECT_EQ(explorer.Calculation(), nullptr);
  // A calculation whose loading failed must not stay in the collection, where the next selection
  // of the file would find it.
  EXPECT_EQ(FCollection->Count(), 0);
  ASSERT_EQ(FModals.Messages.size(), 1);
  // The beginning and the end are compared separately because the text between them is the
  // loader's own error.
  EXPECT_TRUE(FModals.Messages[0].startsWith(QStringLiteral("Во время открытия файла\r\n'") + Path(QStringLiteral("битый.krrtef")) +
                                             QStringLiteral("'\r\nПроизошла ошибка:\r\n'")))
      << FModals.Messages[0].toStdString();
  EXPECT_TRUE(FModals.Messages[0].endsWith(QStringLiteral("'.\r\nОбратитесь в службу технической поддержки Vizedav.")));

  // With the kind registered, the file refused above opens, so the refusal came from the missing
  // kind and not from the file.
  TEteItKindScope kind;
  Select(FRoot);
  Select(eteIt);
  ASSERT_NE(explorer.Calculation(), nullptr);
  TkvCalcTypeInfo info;
  explorer.Calculation()->GetFileType(info);
  EXPECT_EQ(info.Code, 8);
}

// Mend: a damaged archive or one of a kind no model opens is not a missed click: each says
// why it was not opened, once, and leaves no calculation.
TEST_F(LocalExplorer, AnArchiveThatHoldsNoCalculationOfAKnownKindSaysWhy) {
  const std::vector<kvtest::TkvUnopenedFile> files = kvtest::KvTestUnopenedFiles();
  // Written before the explorer is created, so the first listing already has them all.
  for (const kvtest::TkvUnopenedFile& f : files) ASSERT_TRUE(kvtest::WriteKvTestArchive(Path(f.Name), f.Entries));
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  for (const kvtest::TkvUnopenedFile& f : files) {
    SCOPED_TRACE(f.Name.toStdString());
    FModals.Messages.clear();
    Select(Path(f.Name));
    // Checked for each file in turn, so that a calculation left by one cannot hide behind the
    // next.
    EXPECT_EQ(explorer.Calculation(), nullptr);
    EXPECT_EQ(FCollection->Count(), 0);
    EXPECT_EQ(FModals.Messages, QStringList{NotOpened(Path(f.Name), f.Why)});
  }
}

TEST_F(LocalExplorer, AFolderSelectedWhileEditingBringsTheSelectionBackToTheFile) {
  const QString file = WriteCalc(QStringLiteral("Склад.krrtef"));
  const QString folder = Path(QStringLiteral("Другая"));
  QDir().mkpath(folder);
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  Select(file);
  TkvTestFieldCalc* calc = Current();
  ASSERT_NE(calc, nullptr);
  // The actions follow the selection, so their state is refreshed and checked before the trigger;
  // a wrong state then fails here and not at a later line.
  explorer.UpdateActions();
  ASSERT_TRUE(explorer.ActEditCalc->isEnabled());
  explorer.ActEditCalc->trigger();
  ASSERT_TRUE(calc->Editing());
  FReported.clear();
  Select(folder);
  // Select has waited once for the folder to be processed. The return to the file is a further
  // selection and gets a wait of its own.
  Settle();
  EXPECT_EQ(explorer.GetPath(), file);
  EXPECT_EQ(explorer.Calculation(), calc);
  // The current calculation never changed, so listeners must not hear of a change, not even of a
  // brief null.
  EXPECT_TRUE(FReported.empty());

  // Edit mode is what held the selection: once it ends, the same folder can be selected and the
  // calculation is no longer current.
  calc->EndEdit();
  Select(folder);
  EXPECT_EQ(explorer.GetPath(), folder);
  EXPECT_EQ(explorer.Calculation(), nullptr);
}

TEST_F(LocalExplorer, NewFieldModelGoesIntoTheSelectedFolderInEditMode) {
  const QString folder = Path(QStringLiteral("Новые"));
  QDir().mkpath(folder);
  WriteCalc(QStringLiteral("Новые/есть.krrtef"));
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  Select(Path(QStringLiteral("Новые/есть.krrtef")));
  // The result ends in a slash for a selected file as well as for a selected folder, so a file
  // name can be appended directly.
  EXPECT_EQ(explorer.GetTargetFolder(), folder + QLatin1Char('/'));  // a file's folder
  Select(folder);
  EXPECT_EQ(explorer.GetTargetFolder(), folder + QLatin1Char('/'));

  explorer.ActAddFieldModel->trigger();
  TkvCalculation* calc = explorer.Calculation();
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(FReported.back(), calc);
  EXPECT_TRUE(calc->Editing());
  EXPECT_TRUE(calc->IsLocal());
  EXPECT_TRUE(calc->IsNew());
  // Nothing has been written yet. The calculation has no file name and carries its destination in
  // LocalFolder until it is first saved.
  EXPECT_TRUE(calc->FileName().isEmpty());
  EXPECT_EQ(calc->LocalFolder(), folder + QLatin1Char('/'));
  EXPECT_EQ(calc->GetCollection(), FCollection.get());
  // the folder stays selected and the new calculation current while it is edited
  Settle();
  // A selected folder normally means no current calculation. The posted selection step must make
  // an exception for one being edited, or the new calculation would vanish from view at once.
  EXPECT_EQ(explorer.Calculation(), calc);

  // without a collection
  Explorer(false);
  // The call above replaced the widget, so the test goes through FExplorer and no longer through
  // the old reference.
  EXPECT_EQ(kvtest::ErrorOf([&] { FExplorer->NewFieldModel(true, true); }),
            QStringLiteral("Для навигатора расчётов не установлена коллекция расчётов."));
}

TEST_F(LocalExplorer, AKindNotInTheBuildHasNoMenuItem) {
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  // Opening the menu is what the user would do before seeing its items. popup returns at once,
  // unlike exec, so the test is not held up.
  explorer.AddFileMenu->popup(QPoint());
  explorer.AddFileMenu->hide();
  EXPECT_TRUE(explorer.ActAddFieldModel->isVisible());
  EXPECT_FALSE(explorer.ActAddEteItModel->isVisible());
  // A kind that is not registered gives null and no exception, so callers have to test the result.
  EXPECT_EQ(explorer.NewEteItModel(true, true), nullptr);
  TEteItKindScope kind;
  explorer.UpdateActions();
  EXPECT_TRUE(explorer.ActAddEteItModel->isVisible());
  // With both arguments false the calculation is created in the collection but left out of the
  // selection and out of edit mode.
  TkvCalculation* calc = explorer.NewEteItModel(false, false);
  ASSERT_NE(calc, nullptr);
  EXPECT_FALSE(calc->Editing());
  EXPECT_EQ(explorer.Calculation(), nullptr);  // neither selected nor edited
}

TEST_F(LocalExplorer, PasteNamesTheCopiesAndAsksForALocalFolder) {
  const QString target = Path(QStringLiteral("Копии"));
  QDir().mkpath(target);
  FPasteFolder = target;
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  Select(FRoot);
  // Belongs to the test and not to the collection, so the pastes cannot replace or close it.
  FieldCalcPtr source(new TkvTestFieldCalc);
  source->NewLocal();
  source->Param = QStringLiteral("9");
  // Copied once for all the cases. The clipboard refers to the source itself and not to a
  // snapshot, so the name set in each turn decides the name of the next copy.
  KvCalcClipBoard()->Copy(source.get());
  explorer.UpdateActions();
  ASSERT_TRUE(explorer.ActPaste->isEnabled());

  struct Case {
    QString Name, Expected;
  };
  // The cases share one folder, so order matters: the first "Склад" takes "(Копия)" and the second
  // finds it taken and becomes "(Копия 1)". An empty name falls back to "Расчёт". In "Цех: 1?" the
  // colon and the question mark turn into underscores and the space stays. In "../вверх" both dots
  // and the slash are replaced, which gives three underscores and keeps the copy in the target
  // folder.
  const Case cases[] = {
      {QStringLiteral("Склад"), QStringLiteral("Склад(Копия).krrtef")},
      {QStringLiteral("Склад"), QStringLiteral("Склад(Копия 1).krrtef")},
      {QString(), QStringLiteral("Расчёт(Копия).krrtef")},
      {QStringLiteral("Цех: 1?"), QStringLiteral("Цех_ 1_(Копия).krrtef")},
      // a leading dot would hide the file
      {QStringLiteral("../вверх"), QStringLiteral("___вверх(Копия).krrtef")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expected.toStdString());
    source->SetName(c.Name);
    explorer.ActPaste->trigger();
    Settle();
    const QString copy = target + QLatin1Char('/') + c.Expected;
    ASSERT_TRUE(QFileInfo(copy).isFile());
    // the copy is open, selected and current
    EXPECT_EQ(explorer.GetPath(), copy);
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->FileName(), copy);
    EXPECT_EQ(Current()->Param, QStringLiteral("9"));
    EXPECT_FALSE(Current()->IsNew());
    EXPECT_NE(Current(), source.get());
  }
  // Five pastes gave five files, so no copy overwrote another.
  EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 5);
  EXPECT_TRUE(source->IsNew());  // the source keeps its flag
  ASSERT_EQ(FRequests.size(), 5u);
  EXPECT_TRUE(FRequests[0].FoldersOnly);
  EXPECT_FALSE(FRequests[0].ServerTabVisible);
  EXPECT_EQ(FRequests[0].ActiveSource, kvSourceLocal);
  // The first request offers the folder selected at that time. Later ones are not compared,
  // because by then the previous copy is selected.
  EXPECT_EQ(FRequests[0].LocalPath, FRoot);
  EXPECT_TRUE(FModals.Messages.isEmpty());
}

TEST_F(LocalExplorer, CutAndPasteRemovesTheSourceOnlyAfterTheCopyIsWritten) {
  const QString sourceFile = WriteCalc(QStringLiteral("Склад.krrtef"), QStringLiteral("5"));
  const QString target = Path(QStringLiteral("Туда"));
  QDir().mkpath(target);
  FPasteFolder = target;
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  // Placed in the collection by hand so that the explorer works with a model that can be made to
  // fail.
  auto* source = new TFailingCalc(FCollection.get());
  source->LoadFromFile(sourceFile);
  // The collection finds an open calculation by this name. Without it, selecting the file would
  // load a second, ordinary model.
  source->SetFileName(sourceFile);
  source->SetName(QStringLiteral("Склад"));
  // Turns null when the object is deleted, which lets the test see that moment without touching
  // freed memory.
  QPointer<TkvCalculation> watch(source);
  Select(sourceFile);
  ASSERT_EQ(explorer.Calculation(), source);
  explorer.ActCut->trigger();
  ASSERT_TRUE(KvCalcClipBoard()->IsCut());

  // The paste writes the copy through the source object, so its flag makes the write fail.
  source->Fail = true;
  explorer.UpdateActions();
  explorer.ActPaste->trigger();
  Settle();
  // The paste catches the exception and shows its text; nothing escapes from the trigger.
  ASSERT_EQ(FModals.Messages, QStringList{QStringLiteral("Нет места на диске")});
  EXPECT_TRUE(QFileInfo(sourceFile).isFile());
  // No half-written file may stay in the target. It would also take the name, and the second try
  // would end up as "(Копия 1)".
  EXPECT_TRUE(QDir(target).entryList(QDir::Files).isEmpty());
  ASSERT_FALSE(watch.isNull());

  source->Fail = false;
  // No new cut is made: the failed paste left the clipboard as it was, so the user can simply try
  // again.
  explorer.ActPaste->trigger();
  Settle();
  const QString copy = target + QStringLiteral("/Склад(Копия).krrtef");
  EXPECT_TRUE(QFileInfo(copy).isFile());
  // With the copy on disk the move is completed: the old file, its calculation and the clipboard's
  // content all go.
  EXPECT_FALSE(QFileInfo(sourceFile).exists());
  EXPECT_TRUE(watch.isNull());
  EXPECT_TRUE(KvCalcClipBoard()->IsEmpty());
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->FileName(), copy);
  EXPECT_EQ(Current()->Param, QStringLiteral("5"));
  // The copy alone is left, since the source's calculation was removed from the collection with
  // its file.
  EXPECT_EQ(FCollection->Count(), 1);
  EXPECT_TRUE(ListedSoon(FRoot, QStringLiteral("Склад.krrtef"), false));
}

TEST_F(LocalExplorer, DeleteAsksThenRemovesTheFileAndClosesItsCalculation) {
  const QString file = WriteCalc(QStringLiteral("Склад.krrtef"));
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  Select(file);
  QPointer<TkvCalculation> calc(explorer.Calculation());
  ASSERT_FALSE(calc.isNull());
  explorer.UpdateActions();
  ASSERT_TRUE(explorer.ActDelete->isEnabled());

  // Refusing comes first, while the file and its calculation are still there to be compared.
  FModals.Answer = false;
  explorer.ActDelete->trigger();
  Settle();
  // The question gives the full path, not just the file's name.
  EXPECT_EQ(FModals.Messages, QStringList{QStringLiteral("Вы уверенны, что хотите удалить файл \"%1\"?").arg(file)});
  EXPECT_TRUE(QFileInfo(file).isFile());
  EXPECT_EQ(explorer.Calculation(), calc.data());

  FModals.Answer = true;
  explorer.ActDelete->trigger();
  Settle();
  EXPECT_FALSE(QFileInfo(file).exists());
  EXPECT_EQ(explorer.Calculation(), nullptr);
  // The explorer lets go of the calculation at once, but the object may be destroyed later in the
  // event loop, so its end is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return calc.isNull(); }, 2000));
  // The selection moves to the folder that held the file, so no path to a missing file stays
  // current.
  EXPECT_EQ(explorer.GetPath(), FRoot);
  EXPECT_EQ(FCollection->Count(), 0);
  EXPECT_TRUE(ListedSoon(FRoot, QStringLiteral("Склад.krrtef"), false));
}

TEST_F(LocalExplorer, RenameToAnEmptyTextOrRefusedKeepsTheName) {
  const QString file = WriteCalc(QStringLiteral("Склад.krrtef"));
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  Select(file);
  // typed into the tree's editor
  const QModelIndex index = explorer.Model()->index(file);
  // The view creates its line edit when editing starts, which is why it is looked up after this
  // call.
  explorer.Tree()->edit(index);
  auto* editor = explorer.Tree()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->clear();
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  // An empty name is dropped before the question is asked, so the list must still be empty.
  EXPECT_TRUE(FModals.Messages.isEmpty());
  EXPECT_TRUE(QFileInfo(file).isFile());

  FModals.Answer = false;
  // Here the question is asked and answered with no. The model reports a refusal, and file and
  // calculation keep the old name.
  EXPECT_FALSE(Rename(file, QStringLiteral("Цех.krrtef")));
  EXPECT_EQ(FModals.Messages,
            QStringList{QStringLiteral("Вы действительно хотите переименовать файл \"Склад.krrtef\" в \"Цех.krrtef\"?")});
  EXPECT_TRUE(QFileInfo(file).isFile());
  EXPECT_EQ(explorer.Calculation()->FileName(), file);
}

// Mend: the calculation takes the renamed file's real path (no old extension appended).
TEST_F(LocalExplorer, RenamedFileGivesItsCalculationTheRealNewPath) {
  const QString file = WriteCalc(QStringLiteral("Склад.krrtef"));
  const QString other = WriteCalc(QStringLiteral("Другой.krrtef"));
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  Select(other);
  // Stays open in the collection when the other file is selected, so there are two calculations
  // during the rename and the wrong one could be changed.
  TkvCalculation* otherCalc = explorer.Calculation();
  Select(file);
  TkvCalculation* calc = explorer.Calculation();
  ASSERT_TRUE(calc && otherCalc);

  EXPECT_TRUE(Rename(file, QStringLiteral("Цех.krrtef")));
  const QString renamed = Path(QStringLiteral("Цех.krrtef"));
  EXPECT_TRUE(QFileInfo(renamed).isFile());
  EXPECT_EQ(calc->FileName(), renamed);
  EXPECT_EQ(otherCalc->FileName(), other);  // only the renamed file's calculation follows
  // The selection follows the renamed file, and the same calculation object stays current without
  // being loaded again.
  EXPECT_EQ(explorer.GetPath(), renamed);
  EXPECT_EQ(explorer.Calculation(), calc);

  // a name taken already: reported and undone
  EXPECT_FALSE(Rename(renamed, QStringLiteral("Другой.krrtef")));
  // The question goes to Messages and the failure to Errors, so the text can be compared alone
  // although the user was asked first.
  EXPECT_EQ(FModals.Errors,
            QStringList{QStringLiteral("Не удалось переименовать \"Цех.krrtef\" в \"Другой.krrtef\"!")});
  EXPECT_TRUE(QFileInfo(renamed).isFile());
  // The calculation's path may change only after the file has been renamed; otherwise the next
  // save would overwrite the other file.
  EXPECT_EQ(calc->FileName(), renamed);
}

// A calculation renamed without its extension keeps it, so it stays in the tree; a folder
// takes the name as typed.
TEST_F(LocalExplorer, RenamedCalculationKeepsItsExtensionWhenTheNewNameHasNone) {
  WriteCalc(QStringLiteral("Склад.krrtef"));
  WriteCalc(QStringLiteral("Поток.kreteit"));
  QDir().mkpath(Path(QStringLiteral("Папка")));
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  // The cases form a chain, each starting from the files the earlier ones left. "Цех" gets the old
  // ".krrtef". "Цех 2.KRRTEF" already has a known extension, in another case, and is taken as
  // typed. In "Цех 2.v1" the ending ".v1" is not a calculation's, so the current ".KRRTEF" is
  // added with its case kept. The folder gets nothing added.
  const struct {
    QString from, typed, to;
  } cases[] = {
      {QStringLiteral("Склад.krrtef"), QStringLiteral("Цех"), QStringLiteral("Цех.krrtef")},
      {QStringLiteral("Поток.kreteit"), QStringLiteral("Эвакуация"), QStringLiteral("Эвакуация.kreteit")},
      {QStringLiteral("Цех.krrtef"), QStringLiteral("Цех 2.KRRTEF"), QStringLiteral("Цех 2.KRRTEF")},
      {QStringLiteral("Цех 2.KRRTEF"), QStringLiteral("Цех 2.v1"), QStringLiteral("Цех 2.v1.KRRTEF")},
      {QStringLiteral("Папка"), QStringLiteral("Склады"), QStringLiteral("Склады")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    Select(Path(c.from));
    // typed into the tree's editor, as the user renames
    explorer.Tree()->edit(explorer.Model()->index(Path(c.from)));
    auto* editor = explorer.Tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Makes the typed text replace the whole old name, extension included, whatever the editor had
    // selected on opening.
    editor->selectAll();
    kvtest::TypeText(editor, c.typed);
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
    EXPECT_TRUE(QFileInfo::exists(Path(c.to)));
    EXPECT_FALSE(QFileInfo::exists(Path(c.from)));
    // Being listed matters as much as existing: a file that lost its extension would be on disk
    // but filtered out of the tree.
    EXPECT_TRUE(ListedSoon(FRoot, c.to, true)) << Listed(FRoot).join(QLatin1Char(' ')).toStdString();
    if (!QFileInfo(Path(c.to)).isDir()) {
      ASSERT_NE(explorer.Calculation(), nullptr);
      EXPECT_EQ(explorer.Calculation()->FileName(), Path(c.to));
    }
  }
  // the question names the file as it will be called
  EXPECT_EQ(FModals.Messages.value(0),
            QStringLiteral("Вы действительно хотите переименовать файл \"Склад.krrtef\" в \"Цех.krrtef\"?"));
}

// Mend: the open calculations inside a renamed folder follow it, so no later save goes to
// the old path.
TEST_F(LocalExplorer, RenamedFolderTakesTheCalculationsInsideAlong) {
  const QString inner = WriteCalc(QStringLiteral("Папка/Склад.krrtef"), QStringLiteral("1"));
  const QString deeper = WriteCalc(QStringLiteral("Папка/Вложенная/Цех.krrtef"), QStringLiteral("2"));
  // "Папка2" begins with the same letters as the folder being renamed, so a comparison of bare
  // text prefixes would wrongly move this calculation too.
  const QString outside = WriteCalc(QStringLiteral("Папка2/Склад.krrtef"));
  TFr_kv_LocalFileExplorer& explorer = Explorer();
  Select(outside);
  TkvCalculation* outsideCalc = explorer.Calculation();
  Select(deeper);
  TkvCalculation* deeperCalc = explorer.Calculation();
  Select(Path(QStringLiteral("Папка")));
  // Adds a calculation that has never been saved. It has no file name to correct, and its target
  // folder is what must follow the rename.
  explorer.ActAddFieldModel->trigger();
  TkvCalculation* fresh = explorer.Calculation();
  // While it is being edited, the selection would jump back and the next Select could not reach
  // the inner file.
  fresh->EndEdit();
  Select(inner);
  auto* innerCalc = qobject_cast<TkvTestFieldCalc*>(explorer.Calculation());
  ASSERT_TRUE(outsideCalc && deeperCalc && fresh && innerCalc);

  EXPECT_TRUE(Rename(Path(QStringLiteral("Папка")), QStringLiteral("Склады")));
  EXPECT_EQ(FModals.Messages,
            QStringList{QStringLiteral("Вы действительно хотите переименовать папку \"Папка\" в \"Склады\"?")});
  EXPECT_EQ(innerCalc->FileName(), Path(QStringLiteral("Склады/Склад.krrtef")));
  EXPECT_EQ(deeperCalc->FileName(), Path(QStringLiteral("Склады/Вложенная/Цех.krrtef")));
  // The trailing slash is kept, as GetTargetFolder gave it.
  EXPECT_EQ(fresh->LocalFolder(), Path(QStringLiteral("Склады/")));
  EXPECT_EQ(outsideCalc->FileName(), outside);

  // a save goes to the new place and leaves no file at the old one
  innerCalc->Param = QStringLiteral("3");
  // Saves under the name the calculation now holds, as a later save by the user would.
  innerCalc->SaveToFile(innerCalc->FileName(), false);
  // A save to the old path would have brought the old folder back.
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Папка"))));
  // Read by a separate object, so the value comes from the file and not from the calculation in
  // memory.
  FieldCalcPtr check(new TkvTestFieldCalc);
  check->LoadFromFile(Path(QStringLiteral("Склады/Склад.krrtef")));
  EXPECT_EQ(check->Param, QStringLiteral("3"));
}

}  // namespace localfileexplorer_test

#include "localfileexplorer_test.moc"
