/*
 * Adapts the field model's editor to FDS models: it supplies its own map views, parameter frame
 * and validator through the Create functions and adds a menu that runs the solver, imports its
 * results and opens the viewer. The constructor builds the inherited controls first, because the
 * FDS ones are inserted into them. UpdateControls then derives what is offered from the bound
 * model's status and stage, and a successful import reloads the model so that this state follows
 * the server.
 */
#include "models/field/ui/kv_fr_fdsmodeledit.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "core/kv_application.h"
#include "models/field/fds/kv_fdsmodel.h"
#include "models/field/fds/kv_fdsprograms.h"
#include "models/field/fds/kv_fdsvalidator.h"
#include "models/field/ui/kv_fr_fdsmodelparams.h"
#include "models/field/ui/kv_fr_polhazard.h"
#include "platform/sysutils.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_fdsmodeledit_impl {
const QString sOnly64Bit = QStringLiteral("Расчет поддерживается только для 64-разрядных операционных систем");
const QString sExportSuffix = QStringLiteral(" (Экспорт из FDS)");
}  // namespace kv_fr_fdsmodeledit_impl

// ---------------------------------------------------------------- views

Tfr_kv_FdsMapView2D::Tfr_kv_FdsMapView2D(QWidget* parent) : Tfr_kv_PolMapView2D(parent) {
  // the solver's burner is a rectangle: no other shape is offered
  BtnAddFirePlane->setMenu(nullptr);
  // Without a menu and with delayed popup, a plain click triggers the default action set next, the
  // rectangle.
  BtnAddFirePlane->setPopupMode(QToolButton::DelayedPopup);
  BtnAddFirePlane->setDefaultAction(ActAddFirePlaneRect);
  // the button's own hint, put back after each change of the action that the button copies
  const auto hint = [this] { BtnAddFirePlane->setToolTip(QStringLiteral("Добавить плоскость пожара")); };
  // Must follow setDefaultAction, which copies the action's own tooltip onto the button.
  hint();
  // Qt passes an action's change to its widgets before it emits changed, so the hint is written
  // last. The button is the connection's context, which ends the connection with it, and setting
  // its tooltip does not change the action, so nothing loops.
  QObject::connect(ActAddFirePlaneRect, &QAction::changed, BtnAddFirePlane, hint);
}

Tfr_kv_FdsMapView3D::Tfr_kv_FdsMapView3D(QWidget* parent) : Tfr_kv_PolMapView3D(parent) {}

// ---------------------------------------------------------------- editor

TFr_kv_FdsModelEdit::TFr_kv_FdsModelEdit(QWidget* parent) : TFr_kv_PolModelEdit(parent, TDeferBuild{}) {
  setObjectName(QStringLiteral("Fr_kv_FdsModelEdit"));
  // Building runs here and not in the base constructor, where virtual calls would not yet reach
  // this class. CreateFdsControls needs the button panel, layout and export menu to exist already,
  // and UpdateControls comes last to set the state of the new controls.
  BuildChildren();
  CreateFdsControls();
  UpdateControls();
}

TFr_kv_FdsModelEdit::~TFr_kv_FdsModelEdit() {
  // Set before the unbinding, so that code run by SetCalculation can already see that the frame is
  // going away.
  Destroying = true;
  // the model's unbind hooks must still reach this class
  SetCalculation(nullptr);
}

void TFr_kv_FdsModelEdit::CreateFdsControls() {
  using namespace kv_fr_fdsmodeledit_impl;
  Label64Bit = new QLabel(sOnly64Bit, this);
  Label64Bit->setObjectName(QStringLiteral("Label64Bit"));
  Label64Bit->setAlignment(Qt::AlignCenter);
  if (auto* rows = qobject_cast<QBoxLayout*>(layout())) rows->insertWidget(0, Label64Bit);

  FDSMenu = new QMenu(this);
  FDSMenu->setObjectName(QStringLiteral("FDSMenu"));
  ActRunFDS = FDSMenu->addAction(QStringLiteral("Запустить расчёт в FDS"));
  ActRunFDS->setObjectName(QStringLiteral("ActRunFDS"));
  ActSaveFDSResult = FDSMenu->addAction(QStringLiteral("Сохранить результат расчёта FDS"));
  ActSaveFDSResult->setObjectName(QStringLiteral("ActSaveFDSResult"));
  ActRunSmokeView = FDSMenu->addAction(QStringLiteral("Запустить просмотр результата расчёта FDS в  SmokeView"));
  ActRunSmokeView->setObjectName(QStringLiteral("ActRunSmokeView"));
  // Each action goes through RunShowingErrors because its handler may throw, as the result import
  // does, and an exception must not leave a Qt slot.
  connect(ActRunFDS, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActRunFDSExecute(); }); });
  connect(ActSaveFDSResult, &QAction::triggered, this,
          [this] { RunShowingErrors([this] { ActSaveFDSResultExecute(); }); });
  connect(ActRunSmokeView, &QAction::triggered, this,
          [this] { RunShowingErrors([this] { ActRunSmokeViewExecute(); }); });

  BtnFDSMenu = new QToolButton(PanelButtons);
  BtnFDSMenu->setObjectName(QStringLiteral("BtnFDSMenu"));
  BtnFDSMenu->setText(QStringLiteral("FDS"));
  BtnFDSMenu->setToolTip(QStringLiteral("Запустить FDS"));
  BtnFDSMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // a small speed button: the status beside the buttons keeps its room
  BtnFDSMenu->setFixedSize(KvScaled(FdsButtonWidth, this), KvScaled(PanelButtonHeight, this));
  connect(BtnFDSMenu, &QToolButton::clicked, this, [this] { ShowFDSMenu(); });
  // Position 0 puts the button ahead of the inherited ones.
  if (auto* buttons = qobject_cast<QBoxLayout*>(PanelButtons->layout())) buttons->insertWidget(0, BtnFDSMenu);

  // The model is already an FDS one, so the inherited export to FDS is hidden and the opposite
  // direction, to the field model, is added below.
  if (MenuItemExportToFDS) MenuItemExportToFDS->setVisible(false);
  if (ExportMenu) {
    MenuItemExportToPolModel = ExportMenu->addAction(QStringLiteral("Экспорт в полевую модель"));
    MenuItemExportToPolModel->setObjectName(QStringLiteral("MenuItemExportToPolModel"));
    connect(MenuItemExportToPolModel, &QAction::triggered, this,
            [this] { RunShowingErrors([this] { MenuItemExportToPolModelClick(); }); });
  }
}

// Null both when no calculation is bound and when the bound one is of another class, so callers
// have to test the result.
TkvFdsModel* TFr_kv_FdsModelEdit::GetFdsModel() const { return dynamic_cast<TkvFdsModel*>(Calculation); }

// The path helpers here derive their paths from the model's ID and give a null string without a
// model. Only this one can ask for the folder to be created.
QString TFr_kv_FdsModelEdit::GetFdsFolder(bool create) const {
  TkvFdsModel* model = GetFdsModel();
  return model ? KvFdsFolder(model->ID(), create) : QString();
}

QString TFr_kv_FdsModelEdit::GetFdsInputPath() const {
  TkvFdsModel* model = GetFdsModel();
  return model ? KvFdsInputPath(model->ID()) : QString();
}

QString TFr_kv_FdsModelEdit::GetFdsCsvPath() const {
  TkvFdsModel* model = GetFdsModel();
  return model ? KvFdsCsvPath(model->ID()) : QString();
}

QString TFr_kv_FdsModelEdit::GetFdsSmvPath() const {
  TkvFdsModel* model = GetFdsModel();
  return model ? KvFdsSmvPath(model->ID()) : QString();
}

void TFr_kv_FdsModelEdit::UpdateControls() {
  TFr_kv_PolModelEdit::UpdateControls();
  if (!BtnFDSMenu) return;  // the base's own calls while the frame is built
  TkvFdsModel* model = GetFdsModel();
  // The stage is tested for null before its value is read. A model with status 0, without a stage
  // or below stage 3 gets no FDS button at all.
  const bool shown = model && model->StatusValue() != 0 && !model->GetIdStage().IsNull() &&
                     model->GetIdStage().Value() >= 3;
  BtnFDSMenu->setVisible(shown);
  // Running and saving need status 7, viewing only needs the button to be shown. At stage 3 with
  // status 7 all three actions are enabled; once an import has brought status 3, only the viewer
  // remains.
  const bool running = shown && model->StatusValue() == 7;
  ActRunFDS->setEnabled(running);
  ActSaveFDSResult->setEnabled(running);
  ActRunSmokeView->setEnabled(shown);
}

void TFr_kv_FdsModelEdit::ShowFDSMenu() {
  // Opens just below the button's lower left corner; popup returns at once and does not wait for a
  // choice.
  FDSMenu->popup(BtnFDSMenu->mapToGlobal(QPoint(0, BtnFDSMenu->height() + KvScaled(2, this))));
}

void TFr_kv_FdsModelEdit::ActRunFDSExecute() { KvRunFdsSolver(GetFdsModel()); }

void TFr_kv_FdsModelEdit::ActSaveFDSResultExecute() {
  TkvFdsModel* model = GetFdsModel();
  // elsewhere the import does nothing, and its false would not mean an empty device file
  if (!KvFdsRunsAtStage3(model)) return;
  bool imported = false;
  {
    // The inner block ends the cursor scope before the failure is raised or the model reloaded, so
    // the wait cursor does not stay on behind an error message.
    TkvCursorScope hourGlass;
    imported = KvImportFdsResults(model);
  }
  // a device file that names no section finished nothing: the user must learn it
  if (!imported) throw Exception(KvFdsNoResultsAt(KvFdsCsvPath(model->ID())));
  // the server set the status 3: the results and the actions follow it
  model->Reload(true);
}

void TFr_kv_FdsModelEdit::ActRunSmokeViewExecute() { KvRunFdsViewer(GetFdsModel()); }

void TFr_kv_FdsModelEdit::MenuItemExportToPolModelClick() {
  using namespace kv_fr_fdsmodeledit_impl;
  // The type name is the one the field kind is registered under. A model named "A" is exported as
  // "A (Экспорт из FDS)"; without an FDS model nothing happens.
  if (TkvFdsModel* model = GetFdsModel()) ExportCalculation(kvsFileTypeField, model->Name() + sExportSuffix);
}

TFr_kv_PolModelCustomParamsEdit* TFr_kv_FdsModelEdit::CreateParamsEdit() { return new TFr_kv_FdsModelParamsEdit(); }

TFr_kv_PolModelCustomOfp* TFr_kv_FdsModelEdit::CreateOfpFrame() { return new TFr_kv_PolModelCustomOfp(); }

Tfr_kv_PolMapView2D* TFr_kv_FdsModelEdit::CreateMapView2D() { return new Tfr_kv_FdsMapView2D(); }

Tfr_kv_PolMapView3D* TFr_kv_FdsModelEdit::CreateMapView3D() { return new Tfr_kv_FdsMapView3D(); }

TkvPolModelValidator* TFr_kv_FdsModelEdit::CreateValidator() { return new TkvFdsModelValidator(this); }

// The editor factory registered for the FDS kind. It ignores its argument: the new frame has no
// parent and no calculation bound, so binding is left to the caller.
IkvCalculationControl* MakeFdsModelEdit(TkvCalculation*) { return new TFr_kv_FdsModelEdit(); }
