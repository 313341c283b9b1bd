#pragma once
// The add-underlay command: places a picture row's image that its user gives it with
// SetImage; cancelled, the row goes with its image.

#include <QMenu>  // the scene window keeps its menu in a QPointer

#include "graphics/objects/gui/kv_drawcommands.h"

class TkvCommandAddDBImage : public T_kv_CommandAddImage {
public:
  explicit TkvCommandAddDBImage(TkvSceneWindow* window = nullptr);
  // The base destructor would free the image alone and leave its row behind.
  ~TkvCommandAddDBImage() override;

  // Nothing: the command places only the image it is given.
  void CreateImage(TkvImage*& image) override;
  // A bound image's row is deleted without a question, which takes the image too.
  void FreeImage(TkvImage* image) override;
};
