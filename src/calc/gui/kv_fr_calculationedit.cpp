/*
 * Edits one calculation at a time: shows its data, checks it, and saves, copies, exports or starts
 * it. SetCalculation binds the calculation and this frame to each other, then brings the controls,
 * the edit mode and the status panel up to date. Saves to the server and starts first pass
 * CheckCalculation, which refills the calculation's error list and may ask the user whether to go
 * on. Server saves are left to the calculation, while local saves pick a file name here and
 * replace an existing file through a temporary one. Most commands do nothing while no calculation
 * is bound.
 */
#include "calc/gui/kv_fr_calculationedit.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "calc/gui/kv_calcsavedestination.h"
#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "core/kv_textutils.h"
#include "platform/sysutils.h"
#include "ui/kv_errorsview.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_errorstable.h"
#include "ui/kv_fr_titledwrappers.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_calculationedit_impl {

const QString kErrorsCaption = QStringLiteral("Ошибки данных расчёта");
const QString kBlockingErrors = QStringLiteral("В расчёте содержатся ошибки!\r\nИсправьте их и повторите попытку.");
const QString kRemarks = QStringLiteral("В расчёте имеются замечания по исходным данным.");
const QString kOverwriteError = QStringLiteral(
    "Ошибка перезаписи файла\r\n'%s'\r\nОшибка %d: %s\r\n\r\nКопия расчёта сохранена в файле\r\n'%s'");
const QString kExportError = QStringLiteral(
    "Во время экспорта расчёта произошла ошибка:\r\n%s\r\nОбратитесь в службу технической поддержки Vizedav.");
const QString kDefaultName = QStringLiteral("Расчёт");
const QString kCancelNewCaption = QStringLiteral("Отмена редактирования");
const QString kCancelNewQuestion = QStringLiteral(
    "Расчёт ещё не сохранён. При отмене всё, что в нём сделано, будет потеряно.\r\nОтменить создание расчёта?");
constexpr int kSaveImage = 20;

// Allowed error levels: a save goes on over remarks, a start and a refresh only over notes.
constexpr int kSaveLevel = 3;
constexpr int kStartLevel = 2;
constexpr int kRefreshLevel = 2;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  // In a dialog a push button is an auto-default one, so Enter typed in a field could otherwise
  // press Save or Cancel.
  button->setAutoDefault(false);
  button->resize(KvScaled(TFr_kv_CalculationEdit::ButtonWidth), KvScaled(TFr_kv_CalculationEdit::ButtonHeight));
  return button;
}

}  // namespace kv_fr_calculationedit_impl

TFr_kv_CalculationEdit::TFr_kv_CalculationEdit(QWidget* parent) : QWidget(parent) {
  using namespace kv_fr_calculationedit_impl;
  setObjectName(QStringLiteral("Fr_kv_CalculationEdit"));
  resize(KvScaled(FormWidth), KvScaled(FormHeight));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  EditPanel = new QWidget(this);
  EditPanel->setObjectName(QStringLiteral("EditPanel"));
  EditPanel->setFixedHeight(KvScaled(EditPanelHeight));
  EditPanel->setVisible(false);
  EditPanel->installEventFilter(this);
  layout->addWidget(EditPanel);
  layout->addStretch(0);
  BtnSave = MakeButton(EditPanel, "BtnSave", QStringLiteral("Сохранить"));
  BtnSaveAs = MakeButton(EditPanel, "BtnSaveAs", QStringLiteral("Сохранить как..."));
  // Hidden until other code shows it; Resize then shares the panel among three buttons instead of
  // two.
  BtnSaveAs->setVisible(false);
  BtnCancel = MakeButton(EditPanel, "BtnCancel", QStringLiteral("Отмена"));
  connect(BtnSave, &QPushButton::clicked, this, [this] { SaveCalcalation(); });
  connect(BtnSaveAs, &QPushButton::clicked, this, [this] { SaveCalculationAs(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { ExecuteCancelEdit(); });

  const QString saveToFile = QStringLiteral("Сохранить исходные данные расчёта");
  ActSaveToFile = new TkvAction(QStringLiteral("ActSaveToFile"), saveToFile,
                                QStringLiteral("Сохранить исходные данные расчёта в файл"), kSaveImage,
                                QKeySequence(), this);
  ActSaveToFile->OnExecute = [this](TkvAction*) { ActSaveToFileExecute(); };

  // Owned here, placed by the model frame on its errors page.
  ErrorsTable = new TFr_kv_ErrorsTable(nullptr);
  ErrorsTable->SetShowErrorOnDblClick(true);
  if (T_kv_ErrorsView* view = ErrorsTable->GetErrorsView())
    view->OnErrorShown = [this](T_kv_ErrorsView*) { ExecuteCheckErrors(); };
  ErrorsTable->ActRefresh->OnExecute = [this](TkvAction*) { ExecuteCheckErrors(); };
  UpdateControls();
}

TFr_kv_CalculationEdit::~TFr_kv_CalculationEdit() {
  // Set first, because unbinding runs CheckCalculation, which with no calculation would otherwise
  // reload the errors table and call ShowErrors during destruction.
  Destroying = true;
  SetCalculation(nullptr);
  delete StatusPanel;
  // A model frame may have put the table on one of its pages: deleting it takes it off.
  delete ErrorsTable;
}

QString TFr_kv_CalculationEdit::StateTitle(int state) {
  switch (state) {
    case csLoading: return QStringLiteral("Загрузка расчёта");
    case csSaving: return QStringLiteral("Сохранение расчёта");
    case csBeginEditing: return QStringLiteral("Редактирование расчёта");
    case csCancelEditing: return QStringLiteral("Отмена редактирования");
    default: return QString();
  }
}

// ---- IkvCalculationControl --------------------------------------------------------------

QObject* TFr_kv_CalculationEdit::GetControl() { return this; }

TkvCalculation* TFr_kv_CalculationEdit::GetCalculation() { return Calculation; }

void TFr_kv_CalculationEdit::SetCalculation(TkvCalculation* calculation) {
  if (calculation == Calculation) return;
  const QScopedValueRollback<bool> binding(Binding, true);
  if (TkvCalculation* old = Calculation) {
    // Cleared before the old calculation is told, so that a call back into SetCalculation(nullptr)
    // from there finds nothing to change and returns at once.
    Calculation = nullptr;
    old->SetControl(nullptr);
  }
  Calculation = calculation;
  CalculationChanged();
  if (calculation) {
    // The member is already set here, so whatever SetControl calls back finds the new calculation.
    // The data is loaded next, and the edit mode and state are applied to filled controls.
    calculation->SetControl(this);
    DataLoaded();
    EditModeChanged(calculation->Editing());
    StateChanged(calculation->State());
  } else {
    EditModeChanged(false);
    ClearView();
  }
}

void TFr_kv_CalculationEdit::EditModeChanged(bool editing) {
  using namespace kv_fr_calculationedit_impl;
  // The new mode has to be in force before the check below, because outside a start CheckData
  // passes over read-only controls. Checked earlier, the errors would be those of the previous
  // mode.
  ReadOnly = !editing;
  ReadOnlyChanged();
  UpdateControls();
  CheckCalculation(false, kRefreshLevel);
}

void TFr_kv_CalculationEdit::StateChanged(int state) {
  // The range test relies on the four busy states having consecutive values from csLoading to
  // csCancelEditing. Going from one busy state to another keeps the same panel and changes only
  // its title.
  if (state >= csLoading && state <= csCancelEditing) {
    if (!StatusPanel) {
      StatusPanel = new TFr_kv_BackgraundStatusPanel(this);
      StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
      StatusPanel->setGeometry(0, 0, width(), height());
      StatusPanel->show();
    }
    // Controls created after the panel would lie above it, so it is raised on each busy state.
    StatusPanel->raise();
    StatusPanel->SetTitle(StateTitle(state));
    // Paint now without running the event loop: that would run the calculation
    // thread's other hand-offs in the middle of this one.
    StatusPanel->repaint();
  } else if (StatusPanel) {
    // Later: a progress text being shown may be what led here.
    StatusPanel->hide();
    StatusPanel->deleteLater();
    // Cleared at once although the panel is deleted later: ShowProgress then drops further texts,
    // and the next busy state makes a new panel.
    StatusPanel = nullptr;
  }
}

void TFr_kv_CalculationEdit::ShowProgress(const QString& caption, const QString& text) {
  if (StatusPanel) StatusPanel->SetStatusText(caption, text);
}

void TFr_kv_CalculationEdit::DataLoaded() {
  using namespace kv_fr_calculationedit_impl;
  // The flag covers the check as well as the load, and is put back even if one of them throws.
  const QScopedValueRollback<bool> loading(Loading, true);
  LoadFromCalculation();
  UpdateControls();
  CheckCalculation(false, kRefreshLevel);
}

// ---- hooks ------------------------------------------------------------------------------

void TFr_kv_CalculationEdit::CheckData(TkvErrorList* errors) {
  // While a start checks the data, read-only controls count too: outside edit mode
  // every control is read-only.
  CheckDynamicControls(this, errors, true, !Starting);
}

void TFr_kv_CalculationEdit::UpdateControls() {
  EditPanel->setVisible(Calculation && Calculation->Editing());
  Resize();
}

// ---- checks -----------------------------------------------------------------------------

bool TFr_kv_CalculationEdit::CheckCalculation(bool showDialog, int allowedLevel) {
  using namespace kv_fr_calculationedit_impl;
  // Having no calculation counts as a failed check, so a caller that acts on the result does not
  // go on.
  if (!Calculation) {
    if (!Destroying) {
      ErrorsTable->LoadErrors(nullptr);
      ShowErrors(false, false);
    }
    return false;
  }
  TkvErrorList* errors = Calculation->Errors();
  // The list belongs to the calculation and is reused, so without clearing it each check would add
  // the same errors again.
  errors->Clear();
  CheckData(errors);
  const int n = errors->Count();
  ErrorsTable->LoadErrors(errors);
  ShowErrors(n > 0 || Calculation->Editing(), false);
  // A silent check ends here and is true only for an empty list; allowedLevel matters only when
  // the dialog is shown.
  if (!showDialog || n == 0) return n == 0;

  // The highest level found decides for the whole list. With a 3 in it a save (limit 3) may
  // continue, but a start (limit 2) may not; a 4 stops both. The dialog's text depends on level 4
  // alone, not on the limit.
  const int level = errors->MaxLevel();
  const bool allowed = level <= allowedLevel;
  TkvError* chosen = nullptr;
  const int answer = ShowErrorListDialog(kErrorsCaption, level == 4 ? kBlockingErrors : kRemarks, errors, chosen,
                                         allowed);
  // Going to an error always stops the command: to the chosen one's control, or to the errors page
  // when none was chosen.
  if (answer == TKv_ErrorDialog::mrGoTo) {
    if (chosen)
      chosen->GoToControl();
    else
      ShowErrors(true, true);
    return false;
  }
  // Returns the limit test and not plain true, so a continue answer cannot carry a command past
  // errors above its limit.
  if (answer == TKv_ErrorDialog::mrContinue) return allowed;
  ShowErrors(true, true);
  return false;
}

void TFr_kv_CalculationEdit::ExecuteCheckErrors() {
  using namespace kv_fr_calculationedit_impl;
  CheckCalculation(false, kRefreshLevel);
}

// ---- commands ---------------------------------------------------------------------------

void TFr_kv_CalculationEdit::SaveCalcalation() {
  using namespace kv_fr_calculationedit_impl;
  if (!Calculation) return;
  SaveAllowed = true;
  // Only a calculation kept on the server is checked before the save; a local one is written
  // whatever errors it has.
  if (!Calculation->IsLocal()) {
    const QScopedValueRollback<bool> checking(CheckingBeforeSave, true);
    if (!CheckCalculation(true, kSaveLevel)) SaveAllowed = false;
  }
  if (!SaveAllowed) return;
  // Both branches below save the calculation object, not the controls, so the edited values have
  // to be in it by now.
  SaveToCalculation();
  if (Calculation->IsLocal())
    SaveLocal(true);
  else
    Calculation->Save(true);
}

// Needs a bound calculation, which the callers test first. The result carries its dot, since it is
// appended straight to a base name.
QString TFr_kv_CalculationEdit::FileExtension() const {
  TkvCalcTypeInfo info;
  Calculation->GetFileType(info);
  return info.Extension;
}

bool TFr_kv_CalculationEdit::ChooseSaveFile(QString& fileName) {
  if (!Calculation) return false;
  return AskCalcSaveFile(this, Calculation->LocalFolder(), FileExtension(), fileName);
}

void TFr_kv_CalculationEdit::SaveLocal(bool endEdit) {
  using namespace kv_fr_calculationedit_impl;
  // Read before the file is written, because the save may change it. A calculation without a file
  // name counts as new too.
  bool wasNew = Calculation->IsNew();
  bool overwrite = false;
  if (Calculation->FileName().isEmpty()) {
    wasNew = true;
    QString base = ToValidFileName(Calculation->Name());
    if (base.isEmpty()) base = kDefaultName;
    base += FileExtension();
    const QString path = Calculation->LocalFolder() + base;
    // The user is asked only when the proposed path can't be used as it is: no folder, a folder
    // that doesn't exist, or a name already taken. The empty folder needs its own test, because
    // QDir takes an empty path as the current directory, which exists.
    if (!QDir(Calculation->LocalFolder()).exists() || Calculation->LocalFolder().isEmpty() ||
        QFileInfo::exists(path)) {
      // The proposed name goes in and the full chosen path comes out in the same variable. On a
      // cancel nothing has been written or renamed.
      if (!ChooseSaveFile(base)) return;
      Calculation->SetFileName(base);
    } else {
      Calculation->SetFileName(path);
    }
  } else {
    overwrite = QFileInfo::exists(Calculation->FileName());
  }
  {
    TkvCursorScope hourGlass;
    if (overwrite)
      OverwriteLocalFile(endEdit);
    else
      Calculation->SaveToFile(Calculation->FileName(), endEdit);
  }
  // Sent after the file is written and the wait cursor is gone; a save that throws sends nothing.
  if (wasNew) Calculation->Notify(cnSavedToNewFile, nullptr);
}

int TFr_kv_CalculationEdit::ReplaceLocalFile(const QString& from, const QString& to) {
  // Returns 0 or the system's error code, read right after the failed call before another one can
  // change it.
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

void TFr_kv_CalculationEdit::OverwriteLocalFile(bool endEdit) {
  using namespace kv_fr_calculationedit_impl;
  const QString fileName = Calculation->FileName();
  const QFileInfo info(fileName);
  const QString dir = WithTrailingSlash(info.path());
  const QString name = info.completeBaseName();
  const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  QString temp;
  // Takes the first free name beside the original: "plan.v2.krrtef" gives "plan.v2~1.krrtef", then
  // "plan.v2~2.krrtef" if that exists. Staying in the same folder matters, because a rename can't
  // cross file systems.
  for (int n = 1;; ++n) {
    temp = dir + name + QLatin1Char('~') + QString::number(n) + ext;
    if (!QFileInfo::exists(temp)) break;
  }
  // Saved without ending the edit, so if the rename fails the calculation is still being edited
  // and the temporary file stays as the copy named in the message.
  Calculation->SaveToFile(temp, false);
  // Renamed over the old file in one step: on failure the old file is still whole.
  if (const int code = ReplaceLocalFile(temp, fileName))
    throw Exception(Format(kOverwriteError, {fileName, code, QString::fromLocal8Bit(std::strerror(code)), temp}));
  // Reached only after the new file is in place, so leaving the edit here loses nothing that was
  // saved.
  if (endEdit) Calculation->CancelEdit();
}

void TFr_kv_CalculationEdit::SaveCalculationAs() {
  using namespace kv_fr_calculationedit_impl;
  if (!Calculation) return;
  TkvSaveAsRequest request;
  request.FoldersOnly = true;
  if (Calculation->IsLocal()) {
    request.ActiveSource = kvSourceLocal;
    request.LocalPath = Calculation->FileName();
  } else {
    // A server calculation can be copied to a local folder only when it has its data.
    request.LocalTabVisible = Calculation->HasData();
    request.ActiveSource = kvSourceServer;
    request.SelectedId = Calculation->ParentID();
  }
  TkvSaveAsDestination destination;
  if (!ChooseSaveAsDestination(this, request, destination)) return;
  if (destination.Source == kvSourceServer) {
    Calculation->SetName(Calculation->Name() + QStringLiteral("(Копия)"));
    // With no folder chosen the copy stays in the folder of the original.
    if (!destination.FolderId.isEmpty()) Calculation->SetParentID(destination.FolderId);
    // The copy goes to the signed-in server; without one the calculation keeps its own.
    if (TkvApplication* app = KvApplicationIfExists(); app && app->Connection())
      Calculation->SetConnection(app->Connection());
    Calculation->MakeNew(false);
  } else {
    const QString folder = WithTrailingSlash(destination.LocalFolder);
    // The name is worked out before MakeNew, while the calculation still carries its old file
    // name.
    QString base;
    if (Calculation->IsLocal() && !Calculation->FileName().isEmpty())
      base = QFileInfo(Calculation->FileName()).completeBaseName();
    else
      base = ToValidFileName(Calculation->Name());
    if (base.isEmpty()) base = kDefaultName;
    const QString ext = FileExtension();
    QString candidate = folder + base + ext;
    // Numbering starts at 2, the original being the first: if "plan.krrtef" exists, "plan (Копия
    // 2).krrtef" is tried, then "plan (Копия 3).krrtef".
    for (int i = 1; QFileInfo::exists(candidate); ++i)
      candidate = folder + base + QStringLiteral(" (Копия %1)").arg(i + 1) + ext;
    Calculation->MakeNew(true);
    // With a file name set, SaveLocal writes there without asking the user.
    Calculation->SetFileName(candidate);
  }
  // The copy takes the ordinary save path, so one for the server still has to pass the data check.
  SaveCalcalation();
}

void TFr_kv_CalculationEdit::ActSaveToFileExecute() {
  if (!Calculation) return;
  QString fileName;
  // Writes straight to the chosen path and, unlike SaveLocal, neither sets the calculation's file
  // name here nor sends cnSavedToNewFile.
  if (ChooseSaveFile(fileName)) Calculation->SaveToFile(fileName, true);
}

void TFr_kv_CalculationEdit::ExecuteCancelEdit() {
  using namespace kv_fr_calculationedit_impl;
  if (!Calculation) return;
  // a calculation never saved exists nowhere else: leaving its edit drops it whole
  if (Calculation->IsNew() && Calculation->Editing() && !MessageYesNo(kCancelNewCaption, kCancelNewQuestion)) return;
  // Started after the question, so the user doesn't answer it under a wait cursor.
  TkvCursorScope hourGlass;
  Calculation->CancelEdit();
}

void TFr_kv_CalculationEdit::StartCalculation() {
  using namespace kv_fr_calculationedit_impl;
  if (!Calculation || Calculation->Editing()) return;
  // Has to be set before the check: otherwise the controls, all read-only outside editing, would
  // be passed over and their errors would not stop the start.
  const QScopedValueRollback<bool> starting(Starting, true);
  if (CheckCalculation(true, kStartLevel)) {
    TkvCursorScope hourGlass;
    Calculation->StartCalculation();
  }
}

bool TFr_kv_CalculationEdit::ExportCalculation(const QString& fileTypeKey, const QString& newName) {
  using namespace kv_fr_calculationedit_impl;
  if (!Calculation) return false;
  try {
    TkvCursorScope hourGlass;
    return Calculation->CopyOnServer(fileTypeKey, newName);
  } catch (...) {
    // Whatever was thrown, its text is wrapped in the export message and raised as one exception
    // type, so false comes only from a missing calculation or from CopyOnServer itself.
    throw Exception(Format(kExportError, {ExceptionMessage(std::current_exception())}));
  }
}

// ---- layout -----------------------------------------------------------------------------

void TFr_kv_CalculationEdit::Resize() {
  if (StatusPanel) StatusPanel->setGeometry(0, 0, width(), height());
  // Asks whether the button would show if the panel did; plain isVisible is false for it while the
  // panel is hidden, and the layout would be made for two buttons.
  const int n = BtnSaveAs->isVisibleTo(EditPanel) ? 3 : 2;
  const int gap = KvScaled(2, this);  // half the room between two buttons
  // Each button has one gap on either side. With a panel 300 wide, a gap of 2 and three buttons, w
  // is (300 - 12) / 3 = 96; they start at 2, 102 and 202, and the last ends at 298. With two
  // buttons w is 146 and Cancel starts at 152.
  const int w = (EditPanel->width() - 2 * gap * n) / n;
  const int h = BtnSave->height();
  const int top = (EditPanel->height() - h) / 2;
  BtnSave->setGeometry(gap, top, w, h);
  int left = w + 3 * gap;
  if (n == 3) {
    BtnSaveAs->setGeometry(left, top, w, h);
    left = 2 * w + 5 * gap;
  }
  BtnCancel->setGeometry(left, top, w, h);
}

void TFr_kv_CalculationEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Resize();
}

bool TFr_kv_CalculationEdit::eventFilter(QObject* watched, QEvent* event) {
  // The layout sizes EditPanel after the frame's own resize: place the buttons then.
  if (watched == EditPanel && event->type() == QEvent::Resize) Resize();
  return QWidget::eventFilter(watched, event);
}
