/*
 * Frees a cancelled underlay through its row, so that no row is left without its picture.
 */
#include "graphics/objects/db/gui/kv_dbimagecommand.h"

#include "graphics/objects/db/kv_dbimages.h"

TkvCommandAddDBImage::TkvCommandAddDBImage(TkvSceneWindow* window) : T_kv_CommandAddImage(window) {}

TkvCommandAddDBImage::~TkvCommandAddDBImage() {
  if (TkvImage* image = GetImage()) {
    UnpickAll();
    // The image is detached before it is freed, so the base destructor finds none to free again.
    SetImage(nullptr);
    FreeImage(image);
  }
}

void TkvCommandAddDBImage::CreateImage(TkvImage*& /*image*/) {}

void TkvCommandAddDBImage::FreeImage(TkvImage* image) {
  auto* bound = dynamic_cast<TkvDBImage*>(image);
  if (TkvDBItem* row = bound ? bound->GetDBItem() : nullptr) {
    row->Delete(false);
    return;
  }
  T_kv_CommandAddImage::FreeImage(image);
}
