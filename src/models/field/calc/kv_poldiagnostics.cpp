/*
 * Finds triangle links that repeat the same ids, turns typed coordinate lines into debug
 * primitives and words the model's counts for display. The functions are free and keep nothing
 * between calls. The duplicate search works on keys alone; the line builder feeds it the links'
 * ids and expands its result into text, which the report heads with a total. Both count messages
 * share one formatter.
 */
#include "models/field/calc/kv_poldiagnostics.h"

#include "core/kv_convert.h"
#include "graphics/engine/kv_primitives.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/primitives/kv_pollinks.h"

#include <QHash>

std::vector<TkvPolDuplicateEntry> KvFindDuplicateEntries(
    int count, const std::function<void(int index, QString& objectID, QString& triangleID)>& keyOf) {
  // Comparing every pair took minutes on a real model. Counting the entries of each key in
  // one pass gives the same pairs: entry i pairs with each later entry of its key.
  std::vector<TkvPolDuplicateEntry> result;
  if (count < 2) return result;
  std::vector<QString> keys(static_cast<size_t>(count));
  QHash<QString, int> counts;
  counts.reserve(count);
  // Both strings are reused from entry to entry, so keyOf must set both each time or an entry
  // inherits the id before it.
  QString object, triangle;
  for (int i = 0; i < count; ++i) {
    keyOf(i, object, triangle);
    // folded as a comparison ignoring case folds; the length keeps the two ids apart
    const QString folded = object.toCaseFolded();
    // Without the length, ids "1" and "23" would join to the same key as "12" and "3"; with it
    // they give "1:123" and "2:123".
    keys[size_t(i)] = QString::number(folded.size()) + QLatin1Char(':') + folded + triangle.toCaseFolded();
    ++counts[keys[size_t(i)]];
  }
  // As many keys as entries means that no key repeats, and the second pass is spared.
  if (counts.size() == count) return result;
  for (int i = 0; i < count; ++i) {
    // Taking the entry itself off its key's count leaves the equals still ahead. Keys a, b, A, a
    // start with a at 3, so entry 0 gets 2, entry 2 gets 1 and the last gets none.
    const int later = --counts[keys[size_t(i)]];
    if (later > 0) result.push_back({i, later});
  }
  return result;
}

QStringList KvDuplicateTriangleLines(TkvPolTriangleLinkTable* links) {
  QStringList lines;
  if (!links) return lines;
  const auto& items = links->Items();
  const auto duplicates = KvFindDuplicateEntries(int(items.size()), [&](int i, QString& objectID, QString& triangleID) {
    objectID = items[size_t(i)]->ObjectID;
    triangleID = items[size_t(i)]->PrimitiveID;
  });
  for (const TkvPolDuplicateEntry& entry : duplicates) {
    TkvPolDBLink* link = items[size_t(entry.Index)];
    auto* triangleLink = dynamic_cast<TkvPolTriangleLink*>(link);
    // A link of another class, or one without a triangle, is still reported, with type 0.
    TkvPolDBTriangle* triangle = triangleLink ? triangleLink->GetTriangle() : nullptr;
    const QString line = QStringLiteral("Obj ID:%1   TrID:%2   Type:%3")
                             .arg(link->ObjectID, link->PrimitiveID)
                             .arg(triangle ? triangle->Type() : 0);
    // One line for each pair: three equal links give two lines for the first and one for the
    // second.
    for (int k = 0; k < entry.Later; ++k) lines << line;
  }
  return lines;
}

QStringList KvDuplicateTriangleReport(TkvPolTriangleLinkTable* links) {
  QStringList lines = KvDuplicateTriangleLines(links);
  // The size is taken before the heading goes in, so the total counts pairs and not the heading.
  if (!lines.isEmpty()) lines.prepend(QStringLiteral("Найдено совпадений ") + QString::number(lines.size()));
  return lines;
}

void KvAddDebugPrimitives(const QStringList& lines, const TkvPolPrimitiveStyle& style,
                          std::vector<TkvPolDbgPrimitive>& into) {
  // The index named in an error starts at 0 and counts blank lines too.
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    QStringList parts;
    for (const QString& part : line.split(QLatin1Char(';'))) {
      const QString value = part.trimmed();
      if (!value.isEmpty()) parts << value;
    }
    TkvPolDbgPrimitive primitive;
    try {
      // Seven numbers give points from parts 0 to 2 and 3 to 5; the seventh is never converted, so
      // bad text there raises nothing.
      for (int p = 0; p + 2 < parts.size(); p += 3)
        primitive.Points.push_back(
            TPoint3(TextToFloat(parts[p]), TextToFloat(parts[p + 1]), TextToFloat(parts[p + 2])));
    } catch (const Exception& e) {
      throw Exception(QStringLiteral("Строка ") + QString::number(i) + QStringLiteral("\r\n") + line +
                      QStringLiteral("\r\n") + e.Message());
    }
    if (primitive.Points.empty()) continue;
    switch (primitive.Points.size()) {
    case 1:
      primitive.Mode = kvpPoints;
      break;
    case 2:
      primitive.Mode = kvpLines;
      break;
    default:
      primitive.Mode = style.Fill ? kvpPolygon : kvpLineLoop;
      break;
    }
    primitive.Color = style.Color;
    primitive.Size = style.Size;
    // Reached only once the whole line has converted, so a line that raises adds no part of
    // itself.
    into.push_back(std::move(primitive));
  }
}

TkvPol3DCounts KvPol3DCounts(TkvPolMap* map, TkvPolTriangleLinkTable* freeVolumeLinks) {
  TkvPol3DCounts counts;
  if (map) {
    counts.Vertices = map->GetVertexTable()->Count();
    counts.Triangles = map->GetTriangleTable()->Count();
    counts.Faces = map->GetFaceTable()->Count();
  }
  if (freeVolumeLinks) counts.FreeVolumeTriangles = freeVolumeLinks->Count();
  return counts;
}

namespace kv_poldiagnostics_impl {

// Each literal has its arguments filled in before the two are joined, which is why the second can
// start again at %1.
QString CountLines(const TkvPol3DCounts& c) {
  return QStringLiteral("\r\n   Вершин: %1\r\n   Треугольников: %2\r\n   Граней: %3")
             .arg(c.Vertices)
             .arg(c.Triangles)
             .arg(c.Faces) +
         QStringLiteral("\r\n   Треугольников в свободном объёмё: %1").arg(c.FreeVolumeTriangles);
}

}  // namespace kv_poldiagnostics_impl

QString KvPol3DInfoText(const TkvPol3DCounts& counts) {
  return QStringLiteral("3D модель.") + kv_poldiagnostics_impl::CountLines(counts);
}

QString KvPol3DRebuiltText(qint64 elapsedMs, const TkvPol3DCounts& counts) {
  return QStringLiteral("3D модель построена.\r\n   Время обработки: %1 мсек.").arg(elapsedMs) +
         kv_poldiagnostics_impl::CountLines(counts);
}
