#pragma once
// The administrator's checks of a built field model that need no window: the
// duplicate-triangle test over the free volume's triangle links and the debug primitives
// typed as coordinate lines.

#include "models/field/calc/kv_poldebugtriangles.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TkvPolMap;
class TkvPolTriangleLinkTable;

// An entry that shares its object id and triangle id (letter case aside) with later ones.
struct TkvPolDuplicateEntry {
  int Index = 0;
  // How many later entries share them.
  int Later = 0;
};

// The entries that have later equals, in list order, from one pass that counts each key.
// keyOf(i) gives entry i's object id and triangle id.
std::vector<TkvPolDuplicateEntry> KvFindDuplicateEntries(
    int count, const std::function<void(int index, QString& objectID, QString& triangleID)>& keyOf);

// "Obj ID:%s   TrID:%s   Type:%d" once for every pair i < j of equal links, named by
// entry i, in the order of a comparison of every pair (i outer, j inner).
QStringList KvDuplicateTriangleLines(TkvPolTriangleLinkTable* links);
// Empty without duplicates; otherwise "Найдено совпадений " and the number of lines
// first, then the lines.
QStringList KvDuplicateTriangleReport(TkvPolTriangleLinkTable* links);

struct TkvPolPrimitiveStyle {
  quint32 Color = 0;
  float Size = 2.0f;
  // Polygons of more than two points are filled rather than outlined.
  bool Fill = false;
};

// Each non-empty line gives one primitive: its ';'-separated numbers (blanks and empty
// parts ignored) read as X, Y, Z in threes, a trailing incomplete group dropped; one point
// draws points, two a line, more a closed loop or a filled polygon. A line without a
// point adds nothing. A bad number raises "Строка " + index + "\r\n" + the trimmed line +
// "\r\n" + the conversion's message; primitives of earlier lines are already added.
void KvAddDebugPrimitives(const QStringList& lines, const TkvPolPrimitiveStyle& style,
                          std::vector<TkvPolDbgPrimitive>& into);

// The drawing's vertex, triangle and face counts and the free volume's triangle links.
struct TkvPol3DCounts {
  int Vertices = 0;
  int Triangles = 0;
  int Faces = 0;
  int FreeVolumeTriangles = 0;
};
TkvPol3DCounts KvPol3DCounts(TkvPolMap* map, TkvPolTriangleLinkTable* freeVolumeLinks);
QString KvPol3DInfoText(const TkvPol3DCounts& counts);
QString KvPol3DRebuiltText(qint64 elapsedMs, const TkvPol3DCounts& counts);
