// The map view's insertion of catalogue drawings: kept beside the catalogue browser so
// the view's own unit needs no catalogue headers.

#include <QBuffer>
#include <QPushButton>

#include <memory>

#include "graphics/engine/gui/kv_scenecommands.h"
#include "graphics/engine/kv_map.h"
#include "graphics/objects/gui/kv_fr_graphiccatalogview.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/kv_graphiccatalog.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_msgbox.h"

void Tfr_kv_MapView::InsertObjectFromStream(QIODevice* stream) {
  TkvGraphicObject* target = GetTargetParent();
  if (!target || !FMap || !stream) return;
  TkvGraphicObject* block = FMap->LoadBlockFromStream(stream);
  if (!block) return;
  if (block->GetChildCount() == 0) {
    TkvGraphicObject::Free(block);
    return;
  }
  block->SetOwner(target);
  block->SetParent(target);
  auto* command = new TkvCommandPasteObject(GetScene());
  // the placed block is one undo step of the drawing
  command->SetHistory(FMap->GetHistory());
  command->SetParentObject(target);
  command->SizeByRect = false;
  command->AddObject(block);
  try {
    SetSceneCommand(command);
  } catch (...) {
    delete command;
    throw;
  }
}

void Tfr_kv_MapView::ActAddObjectFromCatalogExecute() {
  if (!FMap || GetReadOnly()) return;
  Record(ActAddObjectFromCatalog);
  // a catalogue that cannot be loaded, or a drawing that cannot be read, is reported
  RunShowingErrors([this] {
    auto dialog = std::make_unique<TkvStandartDialog>(nullptr);
    dialog->setWindowTitle(QStringLiteral("Каталог графических объектов"));
    auto* browser = new TFr_kv_GraphicCatalogView(dialog.get());
    dialog->SetControl(browser);
    dialog->SettingsKey = QString::fromLatin1(browser->metaObject()->className());
    dialog->GetYesButton()->setText(QStringLiteral("Добавить"));
    browser->Open();
    if (!dialog->Execute()) return;
    TkvGraphicFile* file = browser->GetSelectedFile();
    if (!file || !file->Bin() || file->Bin()->size() <= 0) return;
    file->Bin()->seek(0);
    InsertObjectFromStream(file->Bin());
  });
}
