#include "models/field/ui/kv_modeller3dcommands.h"

#include "graphics/objects/gui/kv_fr_vertexedit3d.h"
#include "models/field/ui/kv_polobject3dedit.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_msgbox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>

// --- TkvModeller3DCommand

TkvModeller3DCommand::TkvModeller3DCommand(TkvHandlerOwner* owner, Tfr_kv_PolObject3dEdit* frame)
    : TkvSceneCommand(owner), FFrame(frame) {}

TkvModeller3DCommand::~TkvModeller3DCommand() {
  if (TkvStandartDialog* dialog = FDialog.data()) {
    // the dialog may be inside one of its own signals
    QObject::disconnect(dialog, nullptr, nullptr, nullptr);
    dialog->hide();
    dialog->deleteLater();
  }
  if (FFrame->IsDestroying()) return;
  // the frame still lists this command as running: without the text it adds no preview
  FPendingText.clear();
  try {
    FFrame->Rebuild();
  } catch (...) {
    // a list line the engine refuses was reported when it was added
  }
}

TkvStandartDialog* TkvModeller3DCommand::GetDialog() const { return FDialog.data(); }

void TkvModeller3DCommand::EnsureDialog(QWidget* panel) {
  if (!FDialog) {
    // a child of the modal editor's window, which Qt does not block
    auto* dialog = new TkvStandartDialog(FFrame);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    FDialog = dialog;
    QPushButton* yes = dialog->GetYesButton();
    QObject::disconnect(yes, &QPushButton::clicked, nullptr, nullptr);
    QObject::connect(yes, &QPushButton::clicked, dialog, [this] { RunShowingErrors([this] { YesClick(); }); });
    QObject::connect(dialog, &QDialog::finished, dialog, [this] { DialogClosed(); });
  }
  SetPanel(panel);
  // a panel never shown would size the dialog at Qt's default window size
  if (panel && !panel->testAttribute(Qt::WA_Resized)) panel->resize(panel->sizeHint().expandedTo(QSize(320, 0)));
  FDialog->SetControl(panel);
}

bool TkvModeller3DCommand::BuildCommandText(bool validate, QString& text) {
  text.clear();
  if (!TextBuilder) return false;
  return TextBuilder(FFrame, this, validate, text);
}

void TkvModeller3DCommand::Start() {
  if (FDialog) FDialog->ShowNonModal();
}

void TkvModeller3DCommand::RefreshPreview() {
  QString text;
  bool built = false;
  try {
    built = BuildCommandText(false, text);
  } catch (const std::exception&) {
    built = false;
  }
  if (!built || text == FPendingText) return;
  FPendingText = text;
  try {
    FFrame->Rebuild();
  } catch (const std::exception&) {
    // a preview the engine refuses is not shown, and not reported at every keystroke: Yes
    // adds the line and reports the engine's message then
  }
}

void TkvModeller3DCommand::YesClick() {
  QString text;
  // a refusal is raised to the button's handler: shown, and the dialog stays open
  if (!BuildCommandText(true, text)) return;
  if (!text.isEmpty()) {
    // the line is kept even when the engine refuses it; the dialog closes either way
    FPendingText.clear();
    try {
      FFrame->AddCommands(text);
    } catch (...) {
      if (FDialog) FDialog->ButtonsBtnYesClick();
      throw;
    }
  }
  if (FDialog) FDialog->ButtonsBtnYesClick();
}

void TkvModeller3DCommand::DialogClosed() {
  Delete();
  if (!FFrame->IsDestroying()) FFrame->PostEndCommand(this);
}

// --- TkvMdlCommandVertexPos

TkvMdlCommandVertexPos::TkvMdlCommandVertexPos(TkvHandlerOwner* owner, Tfr_kv_PolObject3dEdit* frame)
    : TkvModeller3DCommand(owner, frame), FVertexPanel(new TFr_kv_VertexEdit3d()) {
  FVertexPanel->ShowVertex(TPoint3(0, 0, 0));
  FVertexPanel->OnChange = [this](QObject*) { RunShowingErrors([this] { RefreshPreview(); }); };
  EnsureDialog(FVertexPanel);
}
