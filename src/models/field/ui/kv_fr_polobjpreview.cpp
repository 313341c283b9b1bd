/*
 * Lets an outline taken from a drawing object be put at another level and given a height. SetLevel
 * lays the points on one z, and the bounds reach from there up by FHeight.
 */
#include "models/field/ui/kv_fr_polobjpreview.h"

#include "graphics/engine/kv_points.h"
#include "models/field/drawing/kv_politems.h"

void TkvPolGraphicCopy::CopyFrom(TkvPolDBGItem* object) {
  TkvGraphicObject* graphic = object ? object->GetGraphic() : nullptr;
  SetOption(goClosed, graphic && graphic->HasOption(goClosed));
  if (graphic && graphic->HasPoints())
    SetPoints(graphic->GetPoints());
  else
    SetPoints(nullptr);
}

void TkvPolGraphicCopy::SetHeight(double height) {
  if (height == FHeight) return;
  FHeight = height;
  GeometryChanged();
}

void TkvPolGraphicCopy::SetLevel(double z) {
  TkvPoints* points = GetPoints();
  points->BeginUpdate();
  try {
    for (int i = 0; i < points->GetCount(); ++i) {
      TkvPoint* point = points->GetItem(i);
      if (point->GetZ() != z) point->SetZ(z);
    }
  } catch (...) {
    // Closes the update before rethrowing, so a failing point does not leave the batch open.
    points->EndUpdate();
    throw;
  }
  points->EndUpdate();
}

bool TkvPolGraphicCopy::CalcPointsBounds(TkvBounds& bounds) {
  if (!TkvGraphicObject::CalcPointsBounds(bounds)) return false;
  // Points at z 3 with a height of 2 give bounds from 3 to 5.
  bounds.Max.Z += FHeight;
  return true;
}
