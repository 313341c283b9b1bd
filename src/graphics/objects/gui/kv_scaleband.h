#pragma once
// The band a size-picking command shows beside its line: value long from first towards
// second, side +1 or -1 of the line, translucent in colour, with the value written along it.

#include <QtGlobal>

#include "graphics/engine/kv_geometry.h"

class TkvScene;
class TkvText;

// No text without a label or for a value of 0 or less.
void KvDrawScaleBand(TkvScene* scene, const TPoint2& first, const TPoint2& second, double value, quint32 colour,
                     int side, TkvText* label);
