// The vertex list's search by position against a plain scan, over random edits of the
// list and of its vertices between searches.

#include "graphics/objects/solids/kv_solidprims.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace polsolid_vertexsearch_test {

// The answer the search must give: the first vertex in list order.
TkvVertex* Scan(const TkvVertexList& list, const TPoint3& p, const quint32* colour) {
  for (TkvVertex* v : list.Items())
    if ((!colour || v->Colour == *colour) && v->GetValuePtr()->SameValue(p, KvSolidPositionTolerance)) return v;
  return nullptr;
}

struct TEditMix {
  const char* Name;
  // Weights of: add, purge from the end, delete in the middle, replace, move a vertex,
  // index the vertices in a second list, clear and refill.
  int Add, PurgeLast, DeleteMiddle, Replace, Move, ShareElsewhere, Clear;
};

void PrintTo(const TEditMix& mix, std::ostream* os) { *os << mix.Name; }

class TSearchFixture {
public:
  explicit TSearchFixture(quint32 seed) : FRandom(seed) {}
  ~TSearchFixture() {
    List.Clear(false);
    Other.Clear(false);
  }

  // Near a few lattice points on cell edges (k/1024 m), off by up to 1.5e-6: many
  // positions sit at the tolerance and across cells from each other.
  TPoint3 Position() {
    static const double offsets[] = {0, 4e-7, -4e-7, 9.99e-7, -9.99e-7, 1e-6, -1e-6, 1.5e-6, -1.5e-6};
    auto coord = [&] {
      const double base = double(Pick(6)) / 1024 + (Pick(4) == 0 ? 1e6 : 0);
      return base + offsets[Pick(std::size(offsets))];
    };
    return {coord(), coord(), coord()};
  }

  TkvVertex* NewVertex() {
    Owned.push_back(std::make_unique<TkvVertex>());
    TkvVertex* v = Owned.back().get();
    v->SetPoint(Position());
    v->Colour = quint32(Pick(2));
    return v;
  }

  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(FRandom); }

  void Edit(const TEditMix& mix) {
    const int weights[] = {mix.Add, mix.PurgeLast, mix.DeleteMiddle, mix.Replace, mix.Move, mix.ShareElsewhere, mix.Clear};
    const int kind = std::discrete_distribution<int>(std::begin(weights), std::end(weights))(FRandom);
    const int count = List.Count();
    switch (kind) {
    case 0: List.Add(NewVertex()); break;
    case 1: if (count) List.Delete(count - 1, false); break;
    case 2: if (count) List.Delete(int(Pick(size_t(count))), false); break;
    case 3: if (count) List.Put(int(Pick(size_t(count))), NewVertex()); break;
    case 4:
      if (count) {
        TkvVertex* v = List[int(Pick(size_t(count)))];
        if (Pick(2)) v->SetPoint(Position());
        else v->SetZ(Position().Z);
      }
      break;
    case 5:
      // Another list indexes some of the vertices, then this list's copy moves.
      Other.Clear(false);
      for (int i = 0; i < count; i += 2) Other.Add(List[i]);
      for (int i = 0; i < 40; ++i) Other.Add(NewVertex());
      Other.FindByPosition(Position());
      break;
    case 6:
      List.Clear(false);
      for (int i = 0; i < 60; ++i) List.Add(NewVertex());
      break;
    }
  }

  TkvVertexList List, Other;
  std::vector<std::unique_ptr<TkvVertex>> Owned;

private:
  std::mt19937 FRandom;
};

class KvVertexSearch : public ::testing::TestWithParam<TEditMix> {};

TEST_P(KvVertexSearch, AnswersAsAScanDoes) {
  const TEditMix& mix = GetParam();
  for (quint32 seed = 1; seed <= 2; ++seed) {
    TSearchFixture f(seed);
    for (int i = 0; i < 200; ++i) f.List.Add(f.NewVertex());
    for (int step = 0; step < 700; ++step) {
      f.Edit(mix);
      for (int q = 0; q < 4; ++q) {
        const TPoint3 p = f.Position();
        const quint32 colour = quint32(f.Pick(2));
        ASSERT_EQ(f.List.FindByPosition(p), Scan(f.List, p, nullptr)) << mix.Name << " seed " << seed << " step " << step;
        ASSERT_EQ(f.List.FindByPositionAndColour(p, colour), Scan(f.List, p, &colour))
            << mix.Name << " seed " << seed << " step " << step;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, KvVertexSearch,
    ::testing::Values(TEditMix{"adds", 1, 0, 0, 0, 0, 0, 0}, TEditMix{"purges from the end", 3, 3, 0, 0, 0, 0, 0},
                      TEditMix{"middle removals", 3, 0, 2, 0, 0, 0, 0}, TEditMix{"replacements", 3, 1, 0, 2, 0, 0, 0},
                      TEditMix{"moves", 3, 1, 0, 0, 3, 0, 0}, TEditMix{"shared with another list", 3, 1, 0, 0, 2, 1, 0},
                      TEditMix{"everything", 6, 3, 1, 1, 3, 1, 1}),
    [](const auto& info) {
      std::string name = info.param.Name;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// Far and non-finite positions: the far ones share the outer cells, the others never match.
TEST(KvVertexSearch, FarAndNonFinitePositions) {
  TkvVertexList list;
  std::vector<std::unique_ptr<TkvVertex>> owned;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const TPoint3 points[] = {{2e12, 0, 0}, {2e12 + 1, 0, 0}, {-3e15, 5, 5}, {inf, 0, 0}, {nan, 1, 1}, {1e12, 0, 0}};
  for (int i = 0; i < 40; ++i) {
    owned.push_back(std::make_unique<TkvVertex>());
    owned.back()->SetPoint(points[size_t(i) % std::size(points)]);
    list.Add(owned.back().get());
  }
  for (const TPoint3& p : points) EXPECT_EQ(list.FindByPosition(p), Scan(list, p, nullptr)) << p.X;
  EXPECT_EQ(list.FindByPosition({inf, 0, 0}), nullptr);
  EXPECT_EQ(list.FindByPosition({2e12, 0, 0}), list[0]);
  EXPECT_EQ(list.FindByPosition({2e12 + 1, 0, 0}), list[1]);
  list.Clear(false);
}

}  // namespace polsolid_vertexsearch_test
