// The calculation editor frame: binding, the error checks before save and start, save as
// to the server and to local files, replacing a local file, the status panel, the export
// message and the edit panel's buttons; against the stand-in server with the test
// calculation kind, in a frame dressed like a model's editor.

#include "calc/gui/kv_fr_calculationedit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "calc/gui/kv_calcsavedestination.h"
#include "calc/kv_calcfile.h"
#include "calc/kv_test_calcmodel.h"
#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "core/kv_xmlnode.h"
#include "db/kv_connection.h"
#include "platform/sysutils.h"
#include "support/kv_test_widgets.h"
#include "support/kv_test_env.h"
#include "ui/kv_errorsview.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_errorstable.h"
#include "ui/kv_fr_titledwrappers.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace calculationedit_test {

using kvtest::TkvTestCalcModel;

// ---- a calculation kind with a local file form ------------------------------------------

class TFileCalc : public TkvTestCalcModel {
public:
  using TkvTestCalcModel::TkvTestCalcModel;
  // What HasData answers; a test sets it to false to see the local page disappear from the "save
  // as" request.
  bool Data = true;
  // While this is not empty, copying on the server throws it as an exception before any query is
  // made, so the failure can be tested without a server.
  QString CopyFailure;
  void CreateCalcFile(TkvCalcFile*& file) override { file = kvtest::NewTestCalcFile(this); }
  bool HasData() override { return Data; }
  bool DoCopyOnServer(TkvQuery* query, const QString& key, const QString& name) override {
    if (!CopyFailure.isEmpty()) throw Exception(CopyFailure);
    return TkvTestCalcModel::DoCopyOnServer(query, key, name);
  }
};

struct TCalcFree {
  // Calculations are released through TkvCalculation::Free, so the default delete of unique_ptr
  // must not be used for them.
  void operator()(TkvCalculation* c) const { TkvCalculation::Free(c); }
};
using FileCalcPtr = std::unique_ptr<TFileCalc, TCalcFree>;

// ---- a model-like editor: a data page and an errors page ---------------------------------

class TModelEdit : public TFr_kv_CalculationEdit {
public:
  // The errors table is moved from the frame to a page of its own, which starts hidden and outside
  // the tabs; ShowErrors puts it in and takes it out.
  explicit TModelEdit(QWidget* parent = nullptr) : TFr_kv_CalculationEdit(parent) {
    Pages = new QTabWidget(this);
    auto* data = new QWidget;
    ParamEdit = new QLineEdit(data);
    (new QVBoxLayout(data))->addWidget(ParamEdit);
    Pages->addTab(data, QStringLiteral("Исходные данные"));
    ErrorsPage = new QWidget(this);
    ErrorsPage->hide();
    (new QVBoxLayout(ErrorsPage))->addWidget(GetErrorsTable());
    layout()->addWidget(Pages);
    // The cast relies on the base frame having a QVBoxLayout. The stretch of 1 gives the tabs the
    // height that the edit panel does not need.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(Pages, 1);
  }
  // Unbinding calls ClearView and ShowErrors, which are virtual and use the widgets made here.
  // Left to the base destructor, these calls would no longer reach the overrides of this class.
  ~TModelEdit() override { SetCalculation(nullptr); }

  using TFr_kv_CalculationEdit::ChooseSaveFile;
  using TFr_kv_CalculationEdit::ExportCalculation;
  using TFr_kv_CalculationEdit::StartCalculation;

  QTabWidget* Pages;
  QWidget* ErrorsPage;
  QLineEdit* ParamEdit;
  // Levels of the entries CheckData adds.
  QList<int> Levels;
  // The codes passed to Notify, in order of arrival; tests look for cnSavedToNewFile among them.
  QList<int> Codes;
  // How often the view was filled from the calculation and how often it was cleared.
  int Loads = 0, Clears = 0;
  // The visibility last asked for through ShowErrors.
  bool ErrorsShown = false;
  int FailReplace = 0;  // a system error code ReplaceLocalFile answers
  // The path of the temporary copy that was to take the file's place; it is recorded also when the
  // replace is made to fail.
  QString ReplacedFrom;
  // Runs inside each check, the list already emptied for it.
  std::function<void()> WhileChecking;

  // The cast holds because the tests bind nothing but TFileCalc objects to this frame.
  TFileCalc* Calc() { return static_cast<TFileCalc*>(GetCalculation()); }
  void Notify(int code) override { Codes << code; }
  void ClearView() override {
    ++Clears;
    ParamEdit->clear();
  }

protected:
  // The hook runs first, while the list is still empty, then the base checks, then one entry per
  // number in Levels: {1, 3} adds two. Each entry names ParamEdit as its control, which is where
  // "Перейти" must lead.
  void CheckData(TkvErrorList* errors) override {
    if (WhileChecking) WhileChecking();
    TFr_kv_CalculationEdit::CheckData(errors);
    for (int level : Levels) errors->AddSectionError(QStringLiteral("Параметр"), QStringLiteral("Проверьте"), ParamEdit, level);
  }
  void ReadOnlyChanged() override { ParamEdit->setReadOnly(ReadOnly); }
  void LoadFromCalculation() override {
    ++Loads;
    ParamEdit->setText(Calc()->Param);
  }
  void SaveToCalculation() override { Calc()->Param = ParamEdit->text(); }
  // The page's index is -1 while it is not among the tabs, so repeated calls neither add it twice
  // nor remove it twice. The activate flag counts only together with visible.
  void ShowErrors(bool visible, bool activate) override {
    ErrorsShown = visible;
    const int at = Pages->indexOf(ErrorsPage);
    if (visible && at < 0) Pages->addTab(ErrorsPage, QStringLiteral("Ошибки"));
    // removeTab takes the page out without deleting it, so the same widget can be added again
    // later.
    if (!visible && at >= 0) Pages->removeTab(at);
    if (visible && activate) Pages->setCurrentWidget(ErrorsPage);
  }
  // A nonzero FailReplace is returned before any file is touched, leaving both the old file and
  // the copy on disk; with 0 the real replace of the base class runs.
  int ReplaceLocalFile(const QString& from, const QString& to) override {
    ReplacedFrom = from;
    if (FailReplace) return FailReplace;
    return TFr_kv_CalculationEdit::ReplaceLocalFile(from, to);
  }
};

// Answers the error dialog when it shows; records whether it offered "Продолжить".
struct TDialogAnswer {
  int Shown = 0;
  bool ContinueOffered = false;
  QString Message;

  // Call this before the command that opens the dialog. The command blocks inside the modal
  // dialog, whose event loop fires the zero timer, and the lambda answers from there. It keeps a
  // pointer to this object, so the object must still exist when the timer fires.
  void Arm(int result) {
    QTimer::singleShot(0, [this, result] {
      auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
      // If the active modal widget is missing or is something else, the cast gives null and Shown
      // stays 0, which is how a test sees that no error dialog came.
      if (!dialog) return;
      ++Shown;
      ContinueOffered = !dialog->BtnContinue->isHidden();
      Message = dialog->MessageLabel->text();
      // Button and message are read before this call, because done ends the dialog and lets the
      // waiting command go on.
      dialog->done(result);
    });
  }
};

// A fresh calculation reads the file, so the answer shows what is on disk and not what the
// calculation under test holds in memory.
QString ReadParam(const QString& path) {
  FileCalcPtr reader(new TFileCalc);
  reader->LoadFromFile(path);
  return reader->Param;
}

void WriteCalcFile(const QString& path, const QString& param) {
  FileCalcPtr writer(new TFileCalc);
  writer->NewLocal();
  writer->Param = param;
  writer->SaveToFile(path, false);
}

// ---- without a server ---------------------------------------------------------------------

class CalculationEditLocal : public ::testing::Test {
protected:
  // Both dialogs, the file question and the "save as" choice, are replaced by functions that
  // record what they were asked and answer from FAnswer and FDestination, so no test waits for a
  // person.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FOldAsker = SetKvCalcSaveFileAsker([this](QWidget*, const QString& folder, const QString& fileName,
                                               const QString& suffix, const QString& filter) {
      ++FAsked;
      FAskedFolder = folder;
      FAskedName = fileName;
      FAskedSuffix = suffix;
      FAskedFilter = filter;
      // An empty FAnswer, the initial value, counts as a cancelled dialog.
      return FAnswer;
    });
    FOldChooser = SetKvSaveAsChooser([this](QWidget*, const TkvSaveAsRequest& request, TkvSaveAsDestination& d) {
      FRequest = request;
      d = FDestination;
      return true;
    });
  }
  void TearDown() override {
    // The frame goes first, because its destructor unbinds the calculation and needs it to exist
    // still.
    FFrame.reset();
    FCalc.reset();
    // The replaced askers hold a pointer to this fixture, so the former ones must be back before
    // it is destroyed.
    SetKvCalcSaveFileAsker(FOldAsker);
    SetKvSaveAsChooser(FOldChooser);
    if (KvApplicationIfExists()) FreeKvApplication();
  }
  // A local calculation in edit mode, bound to the frame.
  void Bind(const QString& name, const QString& fileName = QString()) {
    FCalc.reset(new TFileCalc);
    FCalc->NewLocal();
    FCalc->SetName(name);
    FCalc->SetLocalFolder(FDir.path());
    FCalc->SetFileName(fileName);
    // The file name decides the kind of case: without one the calculation is new, so a save has to
    // find a name and a cancel asks first; with one it counts as existing and a save overwrites
    // that file.
    FCalc->SetIsNew(fileName.isEmpty());
    FFrame = std::make_unique<TModelEdit>();
    FFrame->SetCalculation(FCalc.get());
    // Editing begins only after binding, so the frame is there to follow the change and show its
    // edit panel.
    FCalc->BeginEdit();
  }
  QString Path(const QString& name) const { return FDir.filePath(name); }

  QTemporaryDir FDir;
  FileCalcPtr FCalc;
  std::unique_ptr<TModelEdit> FFrame;
  TkvSaveFileAsker FOldAsker;
  TkvSaveAsChooser FOldChooser;
  int FAsked = 0;
  QString FAskedFolder, FAskedName, FAskedSuffix, FAskedFilter;
  QString FAnswer;
  TkvSaveAsRequest FRequest;
  TkvSaveAsDestination FDestination;
};

TEST_F(CalculationEditLocal, BindShowsEditPanelWhileEditingAndUnbindClearsTheView) {
  TModelEdit frame;
  EXPECT_TRUE(frame.IsReadOnly());
  EXPECT_TRUE(frame.EditPanel->isHidden());
  FileCalcPtr calc(new TFileCalc);
  calc->NewLocal();
  calc->Param = QStringLiteral("7");
  frame.SetCalculation(calc.get());
  EXPECT_EQ(calc->Control(), &frame);
  EXPECT_EQ(frame.ParamEdit->text(), QStringLiteral("7"));
  EXPECT_TRUE(frame.EditPanel->isHidden());
  EXPECT_TRUE(frame.IsReadOnly());
  EXPECT_TRUE(frame.ParamEdit->isReadOnly());
  // The count is kept to show that binding the same calculation again does not reload it; a reload
  // would replace the text typed in ParamEdit with the stored Param.
  const int loads = frame.Loads;
  frame.SetCalculation(calc.get());  // already bound: nothing
  EXPECT_EQ(frame.Loads, loads);

  calc->BeginEdit();
  EXPECT_FALSE(frame.EditPanel->isHidden());
  EXPECT_FALSE(frame.IsReadOnly());
  EXPECT_FALSE(frame.ParamEdit->isReadOnly());
  EXPECT_TRUE(frame.ErrorsShown) << "in edit mode the errors page shows, even empty";

  // One entry is put on the errors page so that the unbinding below has something to clear.
  frame.Levels = {2};
  frame.ExecuteCheckErrors();
  T_kv_ErrorsView* view = frame.GetErrorsTable()->GetErrorsView();
  EXPECT_EQ(view->Items()->Count(), 1);
  EXPECT_FALSE(view->isHidden());

  frame.SetCalculation(nullptr);
  EXPECT_EQ(calc->Control(), nullptr);
  EXPECT_TRUE(frame.EditPanel->isHidden());
  EXPECT_TRUE(frame.IsReadOnly());
  // One clear in all: neither the first binding nor the repeated one may clear the view.
  EXPECT_EQ(frame.Clears, 1);
  EXPECT_EQ(view->Items()->Count(), 0);
  EXPECT_TRUE(view->isHidden());
  EXPECT_FALSE(frame.ErrorsShown);

  // The calculation's side unbinds too, and a frame going away lets its calculation go.
  frame.SetCalculation(calc.get());
  calc->SetControl(nullptr);
  EXPECT_EQ(frame.GetCalculation(), nullptr);
  {
    // The inner scope ends the second frame's life while the calculation lives on, so its Control
    // must be null afterwards.
    TModelEdit other;
    other.SetCalculation(calc.get());
  }
  EXPECT_EQ(calc->Control(), nullptr);
}

// A check may let the screen update while it runs: the errors grid, still showing the
// entries of the previous check, repaints after the list was emptied for the new one.
TEST_F(CalculationEditLocal, TheErrorsGridRepaintsWhileACheckRefillsItsList) {
  Bind(QStringLiteral("Проверка"));
  // The first check leaves two rows in the grid. They are the old entries the grid still shows
  // when the second check empties the list.
  FFrame->Levels = {4, 2};
  FFrame->ExecuteCheckErrors();
  FFrame->resize(600, 400);
  FFrame->show();
  FFrame->Pages->setCurrentWidget(FFrame->ErrorsPage);
  // The window has to be on screen with the errors page in front, or no repaint would take place
  // during the check.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
  T_kv_ErrorsView* view = FFrame->GetErrorsTable()->GetErrorsView();
  ASSERT_EQ(view->Items()->Count(), 2);
  ASSERT_TRUE(view->isVisible());
  int painted = 0;
  // Called from CheckData after the list was emptied and before it is filled. The grid is made to
  // paint both through the event loop and through grab, and must then answer null for the selected
  // error, since the entries its rows stood for are gone.
  FFrame->WhileChecking = [&] {
    ASSERT_EQ(FCalc->Errors()->Count(), 0);
    view->viewport()->update();
    QApplication::processEvents();
    view->grab();
    ++painted;
    EXPECT_EQ(view->GetSelectedError(), nullptr);
    EXPECT_EQ(FFrame->GetErrorsTable()->GetSelectedError(), nullptr);
  };
  FFrame->Levels = {3};
  FFrame->ExecuteCheckErrors();
  // A failed ASSERT in the hook returns only from the hook, before the counter goes up, so this
  // line also shows that the hook ran to its end, and ran once.
  EXPECT_EQ(painted, 1);
  ASSERT_EQ(view->Items()->Count(), 1);
  EXPECT_EQ(view->GetSelectedError(), FCalc->Errors()->GetItem(0));
}

// Mend: "Отмена" on a calculation never saved dropped it with all that was drawn in it
// without a word; now it asks, and a no keeps the calculation in edit mode untouched. A
// calculation that has a file is cancelled as before (it is read back from it).
TEST_F(CalculationEditLocal, CancellingANewCalculationAsksFirst) {
  QStringList questions;
  bool answer = false;
  // Message boxes are answered here from the local variable `answer`, so the test can say no first
  // and yes later to the same question.
  const TkvMessageAnswerer old = SetKvMessageAnswerer(
      [&](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
        questions << text;
        return int(answer ? QMessageBox::Yes : QMessageBox::No);
      });
  Bind(QStringLiteral("Новый"));
  // The value is set in the calculation itself, standing for work that a cancel answered with "no"
  // must leave as it is.
  FCalc->Param = QStringLiteral("нарисовано");
  FFrame->BtnCancel->click();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains(QStringLiteral("Отменить создание расчёта?"))) << questions[0].toStdString();
  EXPECT_TRUE(FCalc->Editing());
  EXPECT_EQ(FCalc->Param, QStringLiteral("нарисовано"));
  EXPECT_FALSE(FFrame->EditPanel->isHidden());
  answer = true;
  FFrame->BtnCancel->click();
  EXPECT_EQ(questions.size(), 2);
  EXPECT_FALSE(FCalc->Editing());

  WriteCalcFile(Path(QStringLiteral("есть.krrtef")), QStringLiteral("1"));
  // The earlier questions are dropped so that the check for an empty list concerns the second
  // calculation alone.
  questions.clear();
  Bind(QStringLiteral("Есть"), Path(QStringLiteral("есть.krrtef")));
  FFrame->BtnCancel->click();
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_FALSE(FCalc->Editing());
  // The answerer refers to local variables of this test and must be replaced before they go out of
  // scope.
  SetKvMessageAnswerer(old);
}

TEST_F(CalculationEditLocal, LocalSaveNeverChecksAndNamesTheFileAfterTheCalculation) {
  struct Case {
    QString Name;
    QString File;
  };
  // An empty name falls back to "Расчёт", and a character not allowed in file names is replaced:
  // "Склад*1" gives "Склад_1.kvtest".
  for (const Case& c : {Case{QString(), QStringLiteral("Расчёт.kvtest")},
                        Case{QStringLiteral("Склад*1"), QStringLiteral("Склад_1.kvtest")}}) {
    SCOPED_TRACE(c.Name.toStdString());
    Bind(c.Name);
    // Level 4 blocks a save to the server, so it shows best that a local save ignores the errors.
    FFrame->Levels = {4};
    FFrame->ParamEdit->setText(QStringLiteral("новое"));
    TDialogAnswer answer;
    answer.Arm(TKv_ErrorDialog::mrCancel);
    FFrame->SaveCalcalation();
    // When no dialog opens, the armed timer is still waiting. It has to fire here, while `answer`
    // exists, and not in a later event loop.
    QApplication::processEvents();
    EXPECT_EQ(answer.Shown, 0) << "a local calculation is saved without the error dialog";
    EXPECT_EQ(FCalc->FileName(), Path(c.File));
    EXPECT_EQ(ReadParam(Path(c.File)), QStringLiteral("новое"));
    EXPECT_FALSE(FCalc->Editing());
    EXPECT_TRUE(FFrame->Codes.contains(cnSavedToNewFile));
    EXPECT_EQ(FAsked, 0);
  }
}

// The name made from the calculation, "Склад.kvtest", is already taken in the folder. A
// calculation without a file of its own must not overwrite it silently, so the file question comes
// with folder, name, suffix and filter filled in.
TEST_F(CalculationEditLocal, ExistingNameAsksForTheFileAndCancelStops) {
  WriteCalcFile(Path(QStringLiteral("Склад.kvtest")), QStringLiteral("старое"));
  Bind(QStringLiteral("Склад"));
  FFrame->SaveCalcalation();
  EXPECT_EQ(FAsked, 1);
  EXPECT_EQ(FAskedFolder, FCalc->LocalFolder());
  EXPECT_EQ(FAskedName, QStringLiteral("Склад.kvtest"));
  EXPECT_EQ(FAskedSuffix, QStringLiteral("kvtest"));
  EXPECT_EQ(FAskedFilter, QStringLiteral("Файл расчёта Rudoded (*.kvtest)"));
  EXPECT_TRUE(FCalc->Editing()) << "a cancelled dialog ends the command";
  EXPECT_EQ(ReadParam(Path(QStringLiteral("Склад.kvtest"))), QStringLiteral("старое"));

  // The second try gets an answer, and the chosen path becomes the calculation's file.
  FAnswer = Path(QStringLiteral("Другой.kvtest"));
  FFrame->SaveCalcalation();
  EXPECT_EQ(FCalc->FileName(), FAnswer);
  EXPECT_TRUE(QFileInfo::exists(FAnswer));
}

TEST_F(CalculationEditLocal, SaveAsToALocalFolderNumbersTheCopy) {
  // "Склад" and "Склад (Копия 2)" are both taken in the target folder, so the copy becomes "Склад
  // (Копия 3)" and the files already there stay as they are.
  QTemporaryDir target;
  WriteCalcFile(target.filePath(QStringLiteral("Склад.kvtest")), QStringLiteral("1"));
  WriteCalcFile(target.filePath(QStringLiteral("Склад (Копия 2).kvtest")), QStringLiteral("2"));
  FCalc.reset();
  Bind(QStringLiteral("Склад"));
  const QString oldId = FCalc->ID();
  FDestination.Source = kvSourceLocal;
  FDestination.LocalFolder = target.path();
  FFrame->ParamEdit->setText(QStringLiteral("3"));
  FFrame->SaveCalculationAs();
  // A local calculation opens the choice on the local side, and only a folder is asked for, since
  // the file name comes from the numbering.
  EXPECT_EQ(FRequest.ActiveSource, kvSourceLocal);
  EXPECT_TRUE(FRequest.FoldersOnly);
  const QString copy = target.filePath(QStringLiteral("Склад (Копия 3).kvtest"));
  EXPECT_EQ(FCalc->FileName(), copy);
  // A copy is a calculation of its own, so it gets a new id.
  EXPECT_NE(FCalc->ID(), oldId);
  EXPECT_TRUE(FCalc->IsLocal());
  EXPECT_EQ(ReadParam(copy), QStringLiteral("3"));
  EXPECT_EQ(ReadParam(target.filePath(QStringLiteral("Склад (Копия 2).kvtest"))), QStringLiteral("2"));
}

TEST_F(CalculationEditLocal, OverwriteGoesThroughTheFirstFreeTildeCopy) {
  const QString file = Path(QStringLiteral("calc.kvtest"));
  WriteCalcFile(file, QStringLiteral("старое"));
  // A foreign file already holds the first temporary name, so the save must go on to
  // calc~2.kvtest. The new data is written there and then moved over calc.kvtest, after which
  // calc~2.kvtest is gone and calc~1.kvtest is unchanged.
  WriteCalcFile(Path(QStringLiteral("calc~1.kvtest")), QStringLiteral("чужое"));
  Bind(QStringLiteral("calc"), file);
  FFrame->ParamEdit->setText(QStringLiteral("новое"));
  FFrame->SaveCalcalation();
  EXPECT_EQ(FFrame->ReplacedFrom, Path(QStringLiteral("calc~2.kvtest")));
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("calc~2.kvtest"))));
  EXPECT_EQ(ReadParam(file), QStringLiteral("новое"));
  EXPECT_EQ(ReadParam(Path(QStringLiteral("calc~1.kvtest"))), QStringLiteral("чужое"));
  EXPECT_FALSE(FCalc->Editing());
  EXPECT_EQ(FCalc->Param, QStringLiteral("новое")) << "leaving edit mode re-reads the file just written";
  // The calculation keeps its file name, so the code for a new file must not be sent.
  EXPECT_FALSE(FFrame->Codes.contains(cnSavedToNewFile));
}

// Mend: the old file is never deleted before the copy takes its place, so a failed
// replace leaves it whole (deleting first would have lost it here).
TEST_F(CalculationEditLocal, FailedOverwriteKeepsTheOldFileAndNamesTheCopy) {
  const QString file = Path(QStringLiteral("calc.kvtest"));
  WriteCalcFile(file, QStringLiteral("старое"));
  Bind(QStringLiteral("calc"), file);
  FFrame->ParamEdit->setText(QStringLiteral("новое"));
  // With this code the replace answers an error without touching the disk, which leaves the state
  // between writing the copy and moving it into place.
  FFrame->FailReplace = EIO;
  const QString temp = Path(QStringLiteral("calc~1.kvtest"));
  try {
    FFrame->SaveCalcalation();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    // The message has to carry the target path, the error's number and text, and the path of the
    // copy, because that copy is then the only file with the new data.
    EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Ошибка перезаписи файла\r\n'%1'\r\nОшибка %2: %3\r\n\r\nКопия расчёта "
                                                  "сохранена в файле\r\n'%4'")
                                       .arg(file)
                                       .arg(EIO)
                                       .arg(QString::fromLocal8Bit(std::strerror(EIO)), temp));
  }
  EXPECT_EQ(ReadParam(file), QStringLiteral("старое"));
  EXPECT_EQ(ReadParam(temp), QStringLiteral("новое"));
  // Edit mode stays on, so the user can try the save again.
  EXPECT_TRUE(FCalc->Editing());
}

// The real rename refuses to put a file over a folder: the folder stays, the copy too.
TEST_F(CalculationEditLocal, RenameOverAFolderFailsWithTheSystemError) {
  const QString file = Path(QStringLiteral("calc.kvtest"));
  // A folder with the file's name, holding a subfolder, stands in the way. FailReplace is 0, so
  // the real replace runs, and a rename of a file onto a directory is answered with EISDIR.
  ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
  Bind(QStringLiteral("calc"), file);
  try {
    FFrame->SaveCalcalation();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    EXPECT_TRUE(message.contains(QStringLiteral("Ошибка %1: ").arg(EISDIR))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(Path(QStringLiteral("calc~1.kvtest")) + QStringLiteral("'")));
  }
  EXPECT_TRUE(QFileInfo(file + QStringLiteral("/inside")).isDir());
  EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("calc~1.kvtest"))));
}

TEST_F(CalculationEditLocal, SourceDataGoToTheChosenFile) {
  Bind(QStringLiteral("Склад"));
  FFrame->ActSaveToFile->trigger();  // cancelled: nothing
  EXPECT_EQ(FAsked, 1);
  EXPECT_TRUE(FCalc->Editing());
  FAnswer = Path(QStringLiteral("данные.kvtest"));
  // The value is set in the calculation and not in ParamEdit. The check below holds only if the
  // command writes the calculation's own data without first copying the edit field over it.
  FCalc->Param = QStringLiteral("исходные");
  FFrame->ActSaveToFileExecute();
  EXPECT_EQ(ReadParam(FAnswer), QStringLiteral("исходные"));
  EXPECT_EQ(FFrame->ActSaveToFile->text(), QStringLiteral("Сохранить исходные данные расчёта"));
}

TEST_F(CalculationEditLocal, ExportFailureNamesTheCauseAndSupport) {
  Bind(QStringLiteral("Склад"));
  // The copy throws this text, and the frame must put it in the middle of its own message.
  FCalc->CopyFailure = QStringLiteral("нет связи");
  try {
    FFrame->ExportCalculation(QStringLiteral("TF_CALC_TEST"), QStringLiteral("Копия"));
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Во время экспорта расчёта произошла ошибка:\r\nнет связи\r\n"
                                                  "Обратитесь в службу технической поддержки Vizedav."));
  }
  // With no calculation bound the export answers false and throws nothing.
  TModelEdit unbound;
  EXPECT_FALSE(unbound.ExportCalculation(QStringLiteral("TF_CALC_TEST"), QStringLiteral("Копия")));
}

// At the desktop's font (13.5 pt is 9 pt on a screen scaled by 1.5) the editor in edit mode
// shows every caption whole, its button bar included.
TEST_F(CalculationEditLocal, CaptionsShowWholeAtLargerFonts) {
  // The destructor puts the application's font back on every way out, also when an ASSERT leaves
  // the test early; the layout test below depends on the usual font.
  struct FontBack {
    QFont Saved = QApplication::font();
    ~FontBack() { QApplication::setFont(Saved); }
  } back;
  for (double points : {9.0, 11.0, 13.5, 14.0}) {
    SCOPED_TRACE(points);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    QApplication::setFont(font);
    // The frame of the previous round goes before Bind frees the calculation it shows; the next
    // one is built under the new font.
    FFrame.reset();
    Bind(QStringLiteral("Склад"));
    // With "Сохранить как..." visible three buttons share the panel, which leaves the least room
    // for each caption.
    FFrame->BtnSaveAs->setVisible(true);
    FFrame->ParamEdit->setText(QStringLiteral("Параметр расчёта"));
    FFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
    QApplication::processEvents();
    EXPECT_FALSE(FFrame->EditPanel->isHidden());
    const QStringList cut = kvtest::ClippedTexts(FFrame.get());
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
  }
}

// ---- the edit panel -------------------------------------------------------------------------

TEST(CalculationEditLayout, ButtonsShareTheEditPanel) {
  // The pixel sizes below hold only at a scale of 1, so the test stops at once if the font gives
  // another.
  ASSERT_DOUBLE_EQ(KvUiScale(), 1.0) << "the tests' font gives the stored sizes";
  TFr_kv_CalculationEdit frame;
  EXPECT_EQ(frame.size(), QSize(616, 386));
  EXPECT_EQ(frame.EditPanel->height(), 25);
  EXPECT_EQ(frame.BtnSave->height(), 21);
  EXPECT_EQ(frame.BtnSave->text(), QStringLiteral("Сохранить"));
  EXPECT_EQ(frame.BtnSaveAs->text(), QStringLiteral("Сохранить как..."));
  EXPECT_EQ(frame.BtnCancel->text(), QStringLiteral("Отмена"));
  struct Case {
    bool SaveAs;
    // Common button width, then the left edges; SaveAsLeft is -1 where the button is hidden and
    // its place is not checked.
    int Width, Save, SaveAsLeft, Cancel;
  };
  // The panel is 400 wide, with margins of 2 and gaps of 4. Two buttons get (400 - 4 - 4) / 2 =
  // 196, so the second starts at 2 + 196 + 4 = 202. Three get (400 - 4 - 8) / 3 = 129, rounded
  // down, and start at 2, 135 and 268.
  for (const Case& c : {Case{false, 196, 2, -1, 202}, Case{true, 129, 2, 135, 268}}) {
    SCOPED_TRACE(c.SaveAs);
    frame.BtnSaveAs->setVisible(c.SaveAs);
    frame.EditPanel->resize(400, 25);
    frame.Resize();
    EXPECT_EQ(frame.BtnSave->geometry(), QRect(c.Save, 2, c.Width, 21));
    EXPECT_EQ(frame.BtnCancel->geometry(), QRect(c.Cancel, 2, c.Width, 21));
    if (c.SaveAs) {
      EXPECT_EQ(frame.BtnSaveAs->geometry(), QRect(c.SaveAsLeft, 2, c.Width, 21));
    }
  }
}

// ---- against the stand-in server ----------------------------------------------------------

class CalculationEditServer : public kvtest::CalcServerTest {
protected:
  void SetUp() override {
    CalcServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    KvApplication()->SetConnectionService(FConnection.get());
    FOldChooser = SetKvSaveAsChooser([this](QWidget*, const TkvSaveAsRequest& request, TkvSaveAsDestination& d) {
      FRequest = request;
      d.Source = kvSourceServer;
      // The folder offered in the request is taken as it is, like a user who accepts the dialog
      // without choosing another.
      d.FolderId = request.SelectedId;
      return true;
    });
  }
  void TearDown() override {
    // The order matters: the frame is unbound first, so that threads still finishing do not report
    // to it, then the threads are waited for, and only then are frame and calculation freed.
    if (FFrame) FFrame->SetCalculation(nullptr);
    WaitThreads();
    FFrame.reset();
    FCalc.reset();
    SetKvSaveAsChooser(FOldChooser);
    // The application gives the connection up before the base fixture takes it down.
    if (KvApplicationIfExists()) KvApplication()->SetConnectionService(nullptr);
    CalcServerTest::TearDown();
  }
  // A calculation saved on the server, loaded and bound in edit mode.
  void BindSaved(const QString& name) {
    // The calculation is saved without a thread, so it must be ready at once, and only then bound
    // and put into edit mode. The tests thus start from a row that exists on the server.
    FCalc.reset(new TFileCalc(nullptr, FSchema));
    FCalc->SetConnection(FConnection.get());
    FCalc->NewOnServer();
    FCalc->SetName(name);
    FCalc->Save(false);
    ASSERT_EQ(FCalc->State(), csReady);
    FFrame = std::make_unique<TModelEdit>();
    FFrame->SetCalculation(FCalc.get());
    FCalc->BeginEdit();
  }
  // The name is read from the table itself, past the calculation object, so it shows what was
  // really stored.
  QString ServerName(const QString& id) {
    return QString::fromStdString(Sql(QStringLiteral("SELECT name FROM %1.tbl_calcs_c WHERE id = '%2'").arg(FSchema, id)));
  }

  FileCalcPtr FCalc;
  std::unique_ptr<TModelEdit> FFrame;
  TkvSaveAsChooser FOldChooser;
  TkvSaveAsRequest FRequest;
};

TEST_F(CalculationEditServer, RemarksLetASaveGoOnButNotAStart) {
  BindSaved(QStringLiteral("Склад"));
  // The highest level decides. A 3 still lets a save go on after "Продолжить" but stops a start; a
  // 2 lets a start go on too, and a 4 stops even the save.
  FFrame->Levels = {1, 3};
  FFrame->ParamEdit->setText(QStringLiteral("с замечанием"));
  const int saves = FCalc->SaveDataCount;
  TDialogAnswer save;
  save.Arm(TKv_ErrorDialog::mrContinue);
  FFrame->SaveCalcalation();
  EXPECT_EQ(save.Shown, 1);
  EXPECT_TRUE(save.ContinueOffered);
  EXPECT_EQ(save.Message, QStringLiteral("В расчёте имеются замечания по исходным данным."));
  // The save goes on in a thread after the command returns, so the counter and the row are checked
  // only after the wait.
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(FCalc->SaveDataCount, saves + 1);
  EXPECT_FALSE(FCalc->Editing());
  EXPECT_EQ(Sql(QStringLiteral("SELECT param FROM %1.tbl_calcs_c WHERE id = '%2'").arg(FSchema, FCalc->ID())),
            "с замечанием");

  // Even a "Продолжить" forced through does not start over a level above 2.
  TDialogAnswer start;
  start.Arm(TKv_ErrorDialog::mrContinue);
  FFrame->StartCalculation();
  EXPECT_EQ(start.Shown, 1);
  EXPECT_FALSE(start.ContinueOffered);
  EXPECT_EQ(FCalc->StatusValue(), 0);
  // The status column may be null for a calculation never started, so null is read as 0; the check
  // shows that the refused start left nothing on the server either.
  EXPECT_EQ(Sql(QStringLiteral("SELECT coalesce(id_last_status, 0) FROM %1.tbl_calcs_c WHERE id = '%2'")
                    .arg(FSchema, FCalc->ID())),
            "0");

  FFrame->Levels = {2};
  TDialogAnswer go;
  go.Arm(TKv_ErrorDialog::mrContinue);
  FFrame->StartCalculation();
  EXPECT_TRUE(go.ContinueOffered);
  EXPECT_EQ(FCalc->StatusValue(), 1);
}

// "Перейти" goes to the chosen error's control, and the save does not go on.
QObject* gFocused = nullptr;
TEST_F(CalculationEditServer, GoToReachesTheErrorsControlAndDoesNotSave) {
  BindSaved(QStringLiteral("Склад"));
  FFrame->Levels = {3};
  const int saves = FCalc->SaveDataCount;
  gFocused = nullptr;
  const TFocusControlHook oldHook = FocusControlHook();
  // The lambda captures nothing and leaves the control in a namespace variable; the previous hook
  // is put back as soon as the command is over.
  SetFocusControlHook([](QObject* control) { gFocused = control; });
  TDialogAnswer answer;
  answer.Arm(TKv_ErrorDialog::mrGoTo);
  FFrame->SaveCalcalation();
  SetFocusControlHook(oldHook);
  EXPECT_EQ(answer.Shown, 1);
  EXPECT_TRUE(answer.ContinueOffered);
  EXPECT_EQ(gFocused, FFrame->ParamEdit);
  // Waiting here gives a save started by mistake the time to raise the counter, so the comparison
  // after it means something.
  EXPECT_TRUE(WaitThreads());
  EXPECT_EQ(FCalc->SaveDataCount, saves);
}

TEST_F(CalculationEditServer, ErrorsBlockTheSave) {
  BindSaved(QStringLiteral("Склад"));
  FFrame->Levels = {4};
  const int saves = FCalc->SaveDataCount;
  TDialogAnswer answer;
  answer.Arm(TKv_ErrorDialog::mrCancel);
  FFrame->SaveCalcalation();
  EXPECT_EQ(answer.Shown, 1);
  EXPECT_FALSE(answer.ContinueOffered);
  // Cancelling the dialog must still bring the errors page to the front, so the user sees what has
  // to be corrected.
  EXPECT_EQ(FFrame->Pages->currentWidget(), FFrame->ErrorsPage) << "closing shows the errors page";
  EXPECT_EQ(answer.Message, QStringLiteral("В расчёте содержатся ошибки!\r\nИсправьте их и повторите попытку."));
  EXPECT_TRUE(WaitThreads());
  EXPECT_EQ(FCalc->SaveDataCount, saves);
  EXPECT_TRUE(FCalc->Editing());
}

TEST_F(CalculationEditServer, SaveAsToTheServerAppendsCopyToTheName) {
  BindSaved(QStringLiteral("Склад"));
  const QString oldId = FCalc->ID();
  // Without data there is nothing to write to a local file, so the request must leave the local
  // page out.
  FCalc->Data = false;
  FFrame->SaveCalculationAs();
  EXPECT_EQ(FRequest.ActiveSource, kvSourceServer);
  EXPECT_FALSE(FRequest.LocalTabVisible) << "the local page only for a calculation with data";
  EXPECT_EQ(FRequest.SelectedId, FCalc->ParentID());
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(FCalc->Name(), QStringLiteral("Склад(Копия)"));
  EXPECT_NE(FCalc->ID(), oldId);
  EXPECT_FALSE(FCalc->IsNew());
  EXPECT_EQ(ServerName(FCalc->ID()), "Склад(Копия)");
  // The old row keeps its name and id: the copy is a second row, not a renamed first one.
  EXPECT_EQ(ServerName(oldId), "Склад");
}

TEST_F(CalculationEditServer, StatusPanelCoversTheFrameWhileLoadingAndSaving) {
  BindSaved(QStringLiteral("Склад"));
  FFrame->resize(500, 300);
  EXPECT_EQ(FFrame->GetStatusPanel(), nullptr);
  // Mend: the panel paints at once without running the event loop, where the calculation
  // thread's next hand-off would run inside this one.
  bool ran = false;
  // The timer is a probe: it fires as soon as anything runs the event loop. It must stay silent
  // during StateChanged and fire at the processEvents below, which shows that it was pending all
  // the time.
  QTimer::singleShot(0, [&ran] { ran = true; });
  FFrame->StateChanged(csLoading);
  EXPECT_FALSE(ran);
  FFrame->StateChanged(csReady);
  EXPECT_EQ(FFrame->GetStatusPanel(), nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(ran);
  // the edit-session states have their own titles
  for (const auto& [state, title] : {std::pair{int(csBeginEditing), QStringLiteral("Редактирование расчёта")},
                                     std::pair{int(csCancelEditing), QStringLiteral("Отмена редактирования")}}) {
    FFrame->StateChanged(state);
    ASSERT_NE(FFrame->GetStatusPanel(), nullptr);
    EXPECT_EQ(FFrame->GetStatusPanel()->TitleLabel->text(), title);
  }
  FFrame->StateChanged(csReady);
  QApplication::processEvents();
  struct Step {
    std::function<void()> Run;
    QString Title;
  };
  // With true, both commands return while their thread is still at work, so the panel can be
  // examined in the middle of the operation; it must be gone once WaitThreads has let the work
  // finish.
  for (const Step& step : {Step{[this] { FCalc->Save(true); }, QStringLiteral("Сохранение расчёта")},
                           Step{[this] { FCalc->Reload(true); }, QStringLiteral("Загрузка расчёта")}}) {
    SCOPED_TRACE(step.Title.toStdString());
    step.Run();
    TFr_kv_BackgraundStatusPanel* panel = FFrame->GetStatusPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->TitleLabel->text(), step.Title);
    // The panel takes the whole area of the frame, which was resized to 500 by 300 above.
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 500, 300));
    FFrame->ShowProgress(QStringLiteral("Шаг"), QStringLiteral("1"));
    EXPECT_EQ(panel->Text->text(), QStringLiteral("Шаг: 1"));
    ASSERT_TRUE(WaitThreads());
    EXPECT_EQ(FFrame->GetStatusPanel(), nullptr);
  }
}

TEST_F(CalculationEditServer, ExportCopiesOnTheServer) {
  BindSaved(QStringLiteral("Склад"));
  // The edit session is ended and its thread waited for first, so the export starts from a
  // calculation at rest.
  FCalc->CancelEdit();
  ASSERT_TRUE(WaitThreads());
  EXPECT_TRUE(FFrame->ExportCalculation(QStringLiteral("TF_CALC_TEST"), QStringLiteral("Экспорт")));
  // An export to this other kind is refused with false and not with an exception.
  EXPECT_FALSE(FFrame->ExportCalculation(QStringLiteral("TF_CALC_FIELD"), QStringLiteral("Экспорт")));
}

// A model-like editor in edit mode with a remark on its errors page, for a person to look at.
TEST_F(CalculationEditServer, Screenshot) {
  BindSaved(QStringLiteral("Склад"));
  FFrame->BtnSaveAs->setVisible(true);
  FFrame->Levels = {3};
  FFrame->ParamEdit->setText(QStringLiteral("Параметр расчёта"));
  // The check is run by hand to fill the errors page; with the remark of level 3 it has one row to
  // show.
  FFrame->ExecuteCheckErrors();
  FFrame->Pages->setCurrentWidget(FFrame->ErrorsPage);
  FFrame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
  QApplication::processEvents();
  for (QPushButton* b : {FFrame->BtnSave, FFrame->BtnSaveAs, FFrame->BtnCancel}) {
    SCOPED_TRACE(b->text().toStdString());
    EXPECT_FALSE(b->isHidden());
    // The caption needs 8 pixels to spare beyond its text width, room for the button's frame.
    EXPECT_LT(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width()) << "the caption fits";
    EXPECT_GE(b->geometry().bottom(), 0);
    EXPECT_LE(b->geometry().bottom(), FFrame->EditPanel->height());
  }
  const QImage shot = FFrame->grab().toImage();
  EXPECT_TRUE(kvtest::CompareWithReference(shot, QStringLiteral("calculation_edit")));
}

}  // namespace calculationedit_test
