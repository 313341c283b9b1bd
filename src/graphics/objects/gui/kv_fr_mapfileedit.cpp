/*
 * Extends the map view into an editor that owns a drawing, with a tool bar for drawing, moving,
 * rotating, clipboard and undo actions. The constructor arranges the view's existing actions, puts
 * its own copy and paste handlers in place of the view's, then creates a drawing and binds it.
 * UpdateActions recomputes the clipboard actions from the selection, the read-only mode and the
 * clipboard contents. A paste does not end with reading the clipboard: the objects read are handed
 * to a scene command that places them.
 */
#include "graphics/objects/gui/kv_fr_mapfileedit.h"

#include "graphics/engine/gui/kv_scenecommands.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/kv_lines.h"  // the scene commands hold polylines
#include "ui/kv_msgbox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

Tfr_kv_MapFileEdit::Tfr_kv_MapFileEdit(QWidget* parent) : Tfr_kv_MapView(parent) {
  setObjectName(QStringLiteral("fr_kv_MapFileEdit"));
  for (QAction* action : {ActDrawLine, ActAddPolyLine, ActDrawRect, ActAddText}) ToolBar->addAction(action);
  // the text button offers the multi-line text beside the single-line one
  auto* textMenu = new QMenu(this);
  textMenu->setObjectName(QStringLiteral("PopupMenuAddText"));
  textMenu->addAction(ActAddText);
  textMenu->addAction(ActAddMultiLineText);
  // The tool bar makes the button for an action itself, so it has to be looked up after addAction.
  // With MenuButtonPopup a click on the button still runs its action and only the arrow opens the
  // menu.
  if (auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(ActAddText))) {
    button->setObjectName(QStringLiteral("BtnAddText"));
    button->setMenu(textMenu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  ToolBar->addSeparator();
  for (QAction* action : {ActDeleteSelectedObjects, ActMoveObjects, ActRotateObjects}) ToolBar->addAction(action);
  // the rotate button offers the rotation by a typed angle, reachable nowhere else here
  auto* rotationMenu = new QMenu(this);
  rotationMenu->setObjectName(QStringLiteral("RotationMenu"));
  rotationMenu->addAction(ActRotateObjects);
  rotationMenu->addAction(ActRotateByPresetAngle);
  if (auto* button = qobject_cast<QToolButton*>(ToolBar->widgetForAction(ActRotateObjects))) {
    button->setObjectName(QStringLiteral("BtnRotate"));
    button->setMenu(rotationMenu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  ToolBar->addSeparator();
  for (QAction* action : {ActCopy, ActCut, ActPaste}) ToolBar->addAction(action);
  ToolBar->addSeparator();
  ToolBar->addAction(ActShowSharedPropsForm);
  ToolBar->addSeparator();
  // the keys come with the view's actions
  for (QAction* action : {ActUndo, ActRedo}) ToolBar->addAction(action);
  // the frame's own clipboard handlers take the place of the view's
  disconnect(ActCopy, &QAction::triggered, this, nullptr);
  // The disconnects must precede the connects below: they drop every triggered connection from
  // these actions to this frame, the new ones included if those were already made.
  disconnect(ActPaste, &QAction::triggered, this, nullptr);
  connect(ActCopy, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActCopyExecute(); }); });
  connect(ActCut, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActCutExecute(); }); });
  connect(ActPaste, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActPasteExecute(); }); });
  if (QClipboard* clipboard = QApplication::clipboard())
    connect(clipboard, &QClipboard::dataChanged, this, [this] { UpdateActions(); });
  // Comes after the actions are wired. The drawing is kept in FOwnMap as well as being bound, so
  // the destructor can free it even if another one is bound by then.
  FOwnMap = KvNewGraphic<TkvMap>(nullptr);
  SetMap(FOwnMap);
  ShowPropertiesPanel();
}

Tfr_kv_MapFileEdit::~Tfr_kv_MapFileEdit() {
  // The view lets go of its drawing before FOwnMap is freed, so it is not left bound to a
  // destroyed object. The exchange empties the member before the free begins.
  SetMap(nullptr);
  TkvGraphicObject::Free(std::exchange(FOwnMap, nullptr));
}

// The base runs first, so the states set here are the ones that last. Copy needs only a selection
// and stays available in read-only mode; cut also needs write access, and paste needs a drawing
// that accepts the clipboard contents.
void Tfr_kv_MapFileEdit::UpdateActions() {
  Tfr_kv_MapView::UpdateActions();
  TkvSceneSelection* selection = GetScene() ? GetScene()->GetSelection() : nullptr;
  const bool selected = selection && selection->GetObjectCount() > 0;
  ActCopy->setEnabled(selected);
  ActCut->setEnabled(!GetReadOnly() && selected);
  ActPaste->setEnabled(GetMap() && !GetReadOnly() && GetMap()->CanPaste());
}

void Tfr_kv_MapFileEdit::ActCopyExecute() {
  if (GetMap()) GetMap()->CopyToClipboard(false, nullptr);
}

void Tfr_kv_MapFileEdit::ActCutExecute() {
  if (!GetMap()) return;
  // read-only only copies
  GetMap()->CopyToClipboard(!GetReadOnly(), nullptr);
  UpdateActions();
}

// Returns true once the placing command is set on the scene, and false without a drawing, in
// read-only mode or when the clipboard yields no objects. The old selection is cleared before the
// clipboard is read, so it stays cleared even when nothing is pasted.
bool Tfr_kv_MapFileEdit::ActPasteExecute() {
  TkvMap* map = GetMap();
  if (!map || GetReadOnly()) return false;
  if (GetScene()->GetSelection()) GetScene()->GetSelection()->Clear();
  std::vector<TkvGraphicObject*> list;
  // a damaged block raises here and leaves nothing behind
  if (!map->PasteFromClipboard(&list, nullptr) || list.empty()) return false;
  // The command gets its parent, history and objects before it is set on the scene.
  auto* command = new TkvCommandPasteObject(GetScene());
  command->SetParentObject(map);
  command->SizeByRect = false;
  // given the frame's history: the placed objects undo as one step
  command->SetHistory(GetMapHistory());
  command->AddObjects(list);
  command->TakeCursorPoint();
  // Until SetSceneCommand succeeds the command still belongs to this method, so a throw deletes it
  // here and is passed on.
  try {
    SetSceneCommand(command);
  } catch (...) {
    delete command;
    throw;
  }
  return true;
}
