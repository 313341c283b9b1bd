#include "models/field/calc/kv_poldiagnostics.h"

#include "core/kv_convert.h"
#include "graphics/engine/kv_primitives.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/primitives/kv_pollinks.h"

#include <unordered_map>

namespace kv_poldiagnostics_impl {

// Equal for texts that compare equal ignoring case, as QString::compare folds them.
size_t FoldedHash(const QString& text, size_t hash) {
  for (const QChar c : text) hash = hash * 1000003u ^ c.toCaseFolded().unicode();
  return hash;
}

bool SameKey(const QString& a1, const QString& a2, const QString& b1, const QString& b2) {
  return a1.compare(b1, Qt::CaseInsensitive) == 0 && a2.compare(b2, Qt::CaseInsensitive) == 0;
}

}  // namespace kv_poldiagnostics_impl

std::vector<TkvPolDuplicateEntry> KvFindDuplicateEntries(
    int count, const std::function<void(int index, QString& objectID, QString& triangleID)>& keyOf) {
  using namespace kv_poldiagnostics_impl;
  // Comparing every pair took minutes on a real model. Counting the entries of each key in
  // one pass gives the same pairs: entry i pairs with each later entry of its key.
  std::vector<TkvPolDuplicateEntry> result;
  if (count < 2) return result;
  std::vector<QString> objects(static_cast<size_t>(count)), triangles(static_cast<size_t>(count));
  std::vector<size_t> hashes(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    keyOf(i, objects[size_t(i)], triangles[size_t(i)]);
    // equal keys hash alike; the comparison below decides
    hashes[size_t(i)] = FoldedHash(triangles[size_t(i)], FoldedHash(objects[size_t(i)], 17) * 31u + 0x1Fu);
  }
  // keyed by the first entry of each key, compared through the texts (no folded copies)
  const auto hashOf = [&hashes](int i) { return hashes[size_t(i)]; };
  const auto same = [&objects, &triangles](int a, int b) {
    return SameKey(objects[size_t(a)], triangles[size_t(a)], objects[size_t(b)], triangles[size_t(b)]);
  };
  std::unordered_map<int, int, decltype(hashOf), decltype(same)> counts(size_t(count), hashOf, same);
  std::vector<int*> left(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int& n = counts.try_emplace(i, 0).first->second;
    ++n;
    left[size_t(i)] = &n;
  }
  if (counts.size() == size_t(count)) return result;
  for (int i = 0; i < count; ++i) {
    const int later = --*left[size_t(i)];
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
    TkvPolDBTriangle* triangle = triangleLink ? triangleLink->GetTriangle() : nullptr;
    const QString line = QStringLiteral("Obj ID:%1   TrID:%2   Type:%3")
                             .arg(link->ObjectID, link->PrimitiveID)
                             .arg(triangle ? triangle->Type() : 0);
    for (int k = 0; k < entry.Later; ++k) lines << line;
  }
  return lines;
}

QStringList KvDuplicateTriangleReport(TkvPolTriangleLinkTable* links) {
  QStringList lines = KvDuplicateTriangleLines(links);
  if (!lines.isEmpty()) lines.prepend(QStringLiteral("Найдено совпадений ") + QString::number(lines.size()));
  return lines;
}

void KvAddDebugPrimitives(const QStringList& lines, const TkvPolPrimitiveStyle& style,
                          std::vector<TkvPolDbgPrimitive>& into) {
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
