// The duplicate-triangle test over free-volume links: the lines of the one-pass grouping are
// those of the comparison of every pair, in its order, whatever the grouping of equal links.

#include "kv_adminpanel_testutil.h"
#include "models/field/calc/kv_poldiagnostics.h"

#include <vector>

namespace adminpanel_duplicates_test {

struct TEntry {
  const char* Object;
  int Triangle;  // position in the drawing's triangle list
  bool Upper;    // the ids written in capitals
};

struct TCase {
  const char* Name;
  std::vector<TEntry> Entries;
  int Lines;
};

TEST(PolDuplicateTriangles, GroupingGivesThePairwiseLinesInTheirOrder) {
  const auto model = kvadminpaneltest::BuiltModel();
  TkvPolTriangleTable* triangles = model->GetMap()->GetTriangleTable();
  ASSERT_GE(triangles->Count(), 4);
  const char* a = "0b6f1c1e-aaaa-4c4c-9e9e-000000000001";
  const char* b = "0b6f1c1e-bbbb-4c4c-9e9e-000000000002";
  const std::vector<TCase> cases = {
      {"all different", {{a, 0, false}, {a, 1, false}, {b, 2, false}, {b, 3, false}}, 0},
      {"one triangle three times, letter case aside", {{a, 1, false}, {a, 1, true}, {a, 1, false}}, 3},
      {"one triangle under two objects", {{a, 2, false}, {b, 2, false}}, 0},
      {"interleaved groups",
       {{a, 0, false}, {b, 3, true}, {a, 0, true}, {"", 1, false}, {b, 3, false}, {a, 0, false}, {"", 1, true}},
       5},
      {"no object ids (the free volume's own links)", {{"", 2, false}, {"", 2, true}, {"", 3, false}}, 1},
      {"four equal", {{b, 1, true}, {b, 1, false}, {b, 1, false}, {b, 1, true}}, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvPolTriangleLinkTable links;
    links.TriangleTable = triangles;
    for (const TEntry& e : c.Entries) {
      TkvPolDBTriangle* triangle = (*triangles)[e.Triangle];
      const QString id = e.Upper ? triangle->GetIDText().toUpper() : triangle->GetIDText().toLower();
      TkvPolDBLink* link = links.AddLink(nullptr, id, -1, triangle->IID);
      link->ObjectID = e.Upper ? QString::fromLatin1(e.Object).toUpper() : QString::fromLatin1(e.Object);
    }
    const QStringList expected = kvadminpaneltest::PairwiseDuplicateLines(&links);
    EXPECT_EQ(expected.size(), c.Lines);
    EXPECT_EQ(KvDuplicateTriangleLines(&links), expected);
    const QStringList report = KvDuplicateTriangleReport(&links);
    if (c.Lines == 0) {
      EXPECT_TRUE(report.isEmpty());
    } else {
      ASSERT_FALSE(report.isEmpty());
      EXPECT_EQ(report.first(), QStringLiteral("Найдено совпадений %1").arg(c.Lines));
      EXPECT_EQ(report.mid(1), expected);
    }
  }
}

// The built model's own free volume has no duplicates; its links doubled give one line per
// link, each with the triangle's type.
TEST(PolDuplicateTriangles, BuiltFreeVolumeDoubled) {
  const auto model = kvadminpaneltest::BuiltModel();
  TkvPolTriangleLinkTable* links = model->GetFreeVolume()->GetLinks();
  const int count = links->Count();
  ASSERT_GT(count, 0);
  EXPECT_TRUE(KvDuplicateTriangleReport(links).isEmpty());
  for (int i = 0; i < count; ++i)
    links->AddLink(nullptr, links->Get(i)->PrimitiveID.toUpper(), -1, links->Get(i)->PrimitiveIndex);
  const QStringList lines = KvDuplicateTriangleLines(links);
  ASSERT_EQ(lines.size(), count);
  EXPECT_EQ(lines, kvadminpaneltest::PairwiseDuplicateLines(links));
  auto* first = static_cast<TkvPolTriangleLink*>(links->Get(0));
  EXPECT_EQ(lines.first(),
            QStringLiteral("Obj ID:   TrID:%1   Type:%2").arg(first->PrimitiveID).arg(first->GetTriangle()->Type()));
}

}  // namespace adminpanel_duplicates_test
