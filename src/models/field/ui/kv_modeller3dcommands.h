#pragma once
// The commands of the object 3D editor: each asks for a few numbers in a small stay-on-top
// dialog, shows the solid with the line it would add (the pending text) while the user
// types, and on Yes appends that line to the editor's command list.

#include "graphics/engine/gui/kv_scenecommands.h"

#include <QPointer>
#include <QWidget>
#include <QString>

#include <functional>

class TFr_kv_VertexEdit3d;
class Tfr_kv_PolObject3dEdit;
class TkvModeller3DCommand;
class TkvStandartDialog;

// Hands out the command line the current selection and panel values give. validate off:
// false when they do not fit (nothing raised); on: the reason is raised instead. An empty
// text with true means there is nothing to add (a zero offset).
using TkvModellerTextBuilder =
    std::function<bool(Tfr_kv_PolObject3dEdit* frame, TkvModeller3DCommand* command, bool validate, QString& text)>;

class TkvModeller3DCommand : public TkvSceneCommand {
public:
  TkvModeller3DCommand(TkvHandlerOwner* owner, Tfr_kv_PolObject3dEdit* frame);
  // Rebuilds the frame without the preview, unless the frame is being destroyed.
  ~TkvModeller3DCommand() override;

  Tfr_kv_PolObject3dEdit* GetFrame() const { return FFrame; }
  QWidget* GetPanel() const { return FPanel; }
  void SetPanel(QWidget* panel) { FPanel = panel; }
  TkvStandartDialog* GetDialog() const;
  const QString& GetPendingText() const { return FPendingText; }

  // 0 adds a vertex, 1 a face (the add command only).
  qint32 Mode = 0;
  TkvModellerTextBuilder TextBuilder;

  // The dialog is made once, as a child of the frame's window, and takes the panel.
  void EnsureDialog(QWidget* panel);
  // The text without validation; a new one becomes the pending text and the frame rebuilds.
  void RefreshPreview();

  // --- Virtual interface
  // False without a text builder.
  virtual bool BuildCommandText(bool validate, QString& text);
  // Shows the dialog without blocking.
  virtual void Start();

private:
  void YesClick();
  void DialogClosed();

  QPointer<QWidget> FPanel;
  Tfr_kv_PolObject3dEdit* FFrame;
  QPointer<TkvStandartDialog> FDialog;
  QString FPendingText;
};

// The command of the X/Y/Z panel: the panel starts at (0, 0, 0) and every change the user
// types refreshes the preview.
class TkvMdlCommandVertexPos : public TkvModeller3DCommand {
public:
  TkvMdlCommandVertexPos(TkvHandlerOwner* owner, Tfr_kv_PolObject3dEdit* frame);

  TFr_kv_VertexEdit3d* GetVertexPanel() const { return FVertexPanel; }

private:
  TFr_kv_VertexEdit3d* FVertexPanel;
};
