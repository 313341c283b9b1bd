// The fire's particles without OpenGL: groups in record order, which particles a record
// lights, their lifetime from the fire's own generator, and the sheet frame they show.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "kv_polvideoplayer_testutil.h"
#include "models/field/video/kv_polvideofire.h"

using namespace kvpolplayertest;

// Drives one TkvPolFire without drawing anything: SetData loads three cells and a test's records,
// Select builds the groups, sets the second and picks the particles, and the tests then read the
// groups, the draw list or single particles. The order matters, because the groups come from the
// loaded records and the selection from groups and second together. The fire works on the
// fixture's own tables, and a group's centre points straight into cells.
class PolVideoFireParticles : public ::testing::Test {
protected:
  // cells of 1 × 1 at x = 0, 10, 20
  void SetData(std::vector<TkvPolFireCell> records, double dx = 1, double dy = 1) {
    // SetData may be called several times in one test; each call replaces the records and hands
    // the tables to the same fire again.
    FRecords = std::move(records);
    cells.SetCount(3);
    for (int i = 0; i < 3; ++i) cells.Items()[i] = TkvPolCell{float(10 * i), 0, 0};
    fireCells.SetCount(int(FRecords.size()));
    std::copy(FRecords.begin(), FRecords.end(), fireCells.Items());
    fire->SetData(&cells, &fireCells, dx, dy, 1);
  }
  // Only SelectParticles fills the draw list, so a test that wants just the groups or the
  // exception calls BuildGroups alone.
  void Select(int second) {
    fire->BuildGroups();
    fire->SetSecond(second);
    fire->SelectParticles();
  }
  // Runs before the fixture's members are destroyed, so the fire goes while the tables it was
  // given still exist.
  void TearDown() override { TkvGraphicObject::Free(fire); }

  TkvPolCellTable cells;
  TkvPolFireCellTable fireCells;
  TkvPolFire* fire = KvNewGraphic<TkvPolFire>();

private:
  std::vector<TkvPolFireCell> FRecords;
};

namespace {

// Gives the message of the std::exception that body throws, or a null string when it throws none,
// so a missing exception fails the comparison with the expected text.
QString Raised(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

}  // namespace

TEST_F(PolVideoFireParticles, GroupsFollowRecordOrder) {
  SetData({Fire(2, 1), Fire(0, 1), Fire(2, 2), Fire(0, 3), Fire(1, 3)});
  fire->BuildGroups();
  const TkvFireCellParticlesList& groups = fire->GetGroups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0]->cellId, 2);
  // Compares addresses, not coordinates: the group must refer to the table's own entry for cell 2.
  EXPECT_EQ(groups[0]->centre, &cells.Item(2));
  EXPECT_EQ(groups[0]->records.size(), 2u);
  EXPECT_EQ(groups[1]->cellId, 0);
  EXPECT_EQ(groups[1]->records.size(), 2u);
  EXPECT_EQ(groups[2]->cellId, 1);
  EXPECT_TRUE(groups[0]->particles.empty());  // made on first use
}

TEST_F(PolVideoFireParticles, BadRecordsRaise) {
  struct Case {
    const char* name;
    std::vector<TkvPolFireCell> records;
    QString message;
  };
  // Seconds must rise strictly within one cell, while different cells may interleave: in the first
  // case cell 0 at second 2 after cell 1 at second 3 is fine, and only the repeated 3 of cell 1
  // raises. The message carries the previous and the offending second. With three cells the last
  // valid index is 2, so 3 is refused.
  const Case cases[] = {
      {"two records of one second", {Fire(1, 3), Fire(0, 2), Fire(1, 3)},
       "POL VIDEO: Обнаружено нарушение порядка следования секунд ячеек огня (3-3)"},
      {"an earlier second after a later one", {Fire(1, 5), Fire(1, 4)},
       "POL VIDEO: Обнаружено нарушение порядка следования секунд ячеек огня (5-4)"},
      {"a cell outside the table", {Fire(0, 1), Fire(3, 1)}, "POL VIDEO: Ошибочный индекс таблицы (3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetData(c.records);
    // SetData stays outside Raised, so the records are accepted there and the exception has to
    // come from BuildGroups.
    EXPECT_EQ(Raised([&] { fire->BuildGroups(); }), c.message);
  }
}

TEST_F(PolVideoFireParticles, AreaDecidesTheLitParticles) {
  struct Case {
    const char* name;
    int area;
    int flags;
    double cx, cy;  // the disc's centre relative to the cell's
    // 0 means that the count is not pinned; the check of each particle against the disc still
    // applies.
    size_t lit;
  };
  // Area is a share of 255 of the 1 × 1 cell, so the disc's radius is sqrt(area / 255 / pi). The
  // grid's offsets are 1/16, 3/16, 5/16 and 7/16 either way: (3/16, 3/16) lies at 0.265 and is
  // lit, (1/16, 5/16) at 0.319 is not, which leaves 4 particles a quadrant, 16 in all.
  const double r64 = std::sqrt(64 / 255.0 / std::numbers::pi);  // about 0.283
  const Case cases[] = {
      {"whole cell", 255, 0, 0, 0, 64},
      {"whole cell whatever the spread", 255, 2 | 4, 0, 0, 64},
      {"disc about the centre", 64, 0, 0, 0, 16},
      {"spread +x: moved and doubled", 64, 2, 0.5, 0, 0},
      {"spread -x", 64, 1, -0.5, 0, 0},
      {"spread +x over -x, +y", 64, 2 | 1 | 4, 0.5, 0.5, 0},
      {"spread -y", 64, 8, 0, -0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetData({Fire(1, 0, c.area, 255, 1, c.flags)});
    Select(0);
    const std::vector<TkvFireParticle*>& lit = fire->GetDrawList();
    if (c.lit) {
      EXPECT_EQ(lit.size(), c.lit);
    }
    const std::set<const TkvFireParticle*> litSet(lit.begin(), lit.end());
    const TkvFireCellParticles& group = *fire->GetGroups()[0];
    ASSERT_EQ(group.particles.size(), 64u);
    const double moves = (c.cx != 0) + (c.cy != 0);
    // Each axis of spread doubles the disc's area, so the radius grows by sqrt(2): 0.283 becomes
    // 0.400 for one axis and 0.565 for two. For a whole cell 10 is simply larger than any distance
    // inside it.
    const double radius = c.area == 255 ? 10 : r64 * std::sqrt(std::pow(2.0, moves));
    for (const TkvFireParticle& p : group.particles) {
      const double d = std::hypot(p.base[0] - 10 - c.cx, p.base[1] - c.cy);
      EXPECT_EQ(litSet.count(&p) == 1, d <= radius) << p.base[0] << ", " << p.base[1];
      // The record pointer must agree with the draw list: an unlit particle stays in the group,
      // but without a record.
      EXPECT_EQ(p.record != nullptr, d <= radius);
    }
  }
  // the particle grid: 8 × 8 at the cell floor, from dx/16 inside the edges
  const TkvFireCellParticles& group = *fire->GetGroups()[0];
  EXPECT_DOUBLE_EQ(group.particles[0].base[0], 10 - 0.5 + 1.0 / 16);
  EXPECT_DOUBLE_EQ(group.particles[0].base[1], -0.5 + 1.0 / 16);
  EXPECT_DOUBLE_EQ(group.particles[63].base[0], 10 + 0.5 - 1.0 / 16);
  EXPECT_DOUBLE_EQ(group.particles[63].base[1], 0.5 - 1.0 / 16);
}

TEST_F(PolVideoFireParticles, OnlyTheExactSecondWithNuBurns) {
  SetData({Fire(0, 2), Fire(0, 4, 255, 0), Fire(1, 3)});
  const struct {
    int second;
    size_t lit;
  } cases[] = {{1, 0}, {2, 64}, {3, 64}, {4, 0}, {5, 0}};
  // Second 3 gives 64 and not 128, since cell 0's record of second 2 does not carry over; second 4
  // has a record, but its nu is 0.
  for (const auto& c : cases) {
    Select(c.second);
    EXPECT_EQ(fire->GetDrawList().size(), c.lit) << "second " << c.second;
  }
}

TEST_F(PolVideoFireParticles, LifetimeFollowsNu) {
  struct Case {
    int nu;
    double low, high;
  };
  // The bounds are (r / 3000 + 0.7) * (1.7 - nu / 255) with r from 0 to 999. For nu 255 that is
  // 0.49 to about 0.723, for nu 128 about 0.839 to 1.238, so a weaker nu burns longer.
  const Case cases[] = {{255, 0.49, (999 / 3000.0 + 0.7) * 0.7}, {128, 0.7 * (1.7 - 128 / 255.0), (999 / 3000.0 + 0.7) * (1.7 - 128 / 255.0)}};
  for (const Case& c : cases) {
    SetData({Fire(0, 0, 255, c.nu, 2.0f)});
    Select(0);
    TkvFireParticle& p = *fire->GetDrawList()[0];
    double shortest = 1e9, longest = 0;
    for (int i = 0; i < 2000; ++i) {
      ASSERT_TRUE(fire->Respawn(p));
      const double lifetime = 1 / double(p.decay);
      shortest = std::min(shortest, lifetime);
      longest = std::max(longest, lifetime);
      // The record's 2.0 is the height climbed in one whole life, so a shorter life means a faster
      // rise.
      EXPECT_NEAR(p.velocity[2], 2.0 / lifetime, 1e-4);
      EXPECT_EQ(p.life, 1.0f);
      EXPECT_EQ(p.pos[2], p.base[2]);
    }
    EXPECT_GE(shortest, c.low - 1e-6) << "nu " << c.nu;
    EXPECT_LE(longest, c.high + 1e-6) << "nu " << c.nu;
    EXPECT_LT(longest - shortest, c.high - c.low + 1e-6);
    EXPECT_GT(longest - shortest, (c.high - c.low) * 0.9);  // the whole spread is used
  }
  // a particle whose record went away stays out
  TkvFireParticle orphan;
  EXPECT_FALSE(fire->Respawn(orphan));
  EXPECT_FALSE(orphan.active);
}

// Mend: each fire draws from its own generator, so a seed repeats the flames and two
// fires do not disturb each other.
TEST_F(PolVideoFireParticles, OwnGeneratorRepeatsWithASeed) {
  auto lifetimes = [](TkvPolFire* f, TkvFireParticle& p) {
    std::vector<float> out;
    for (int i = 0; i < 20; ++i) {
      f->Respawn(p);
      out.push_back(p.decay);
    }
    return out;
  };
  SetData({Fire(0, 0)});
  Select(0);
  // A copy, so the respawns leave the fire's own particle alone. It keeps its record pointer,
  // which is why a fire without any data can respawn it too.
  TkvFireParticle p = *fire->GetDrawList()[0];
  TkvPolFire* other = KvNewGraphic<TkvPolFire>();
  fire->SetSeed(7);
  other->SetSeed(7);
  const std::vector<float> first = lifetimes(fire, p);
  std::srand(1);  // the process-wide generator has no say
  // These draws move the other generator on, so the match below shows that SetSeed restarts the
  // sequence.
  lifetimes(other, p);
  other->SetSeed(7);
  EXPECT_EQ(lifetimes(other, p), first);
  fire->SetSeed(8);
  EXPECT_NE(lifetimes(fire, p), first);
  TkvGraphicObject::Free(other);
}

TEST_F(PolVideoFireParticles, FramesRunFromLastToFirst) {
  SetData({Fire(0, 0)});
  Select(0);
  fire->SetSeed(1);
  std::vector<int> frames;
  std::vector<float> lives;
  auto step = [&](double dt) {
    frames.clear();
    lives.clear();
    fire->StepParticles(dt, [&](const TkvFireParticle& p, int frame) {
      frames.push_back(frame);
      lives.push_back(p.life);
    });
  };
  step(0);  // every particle is born
  ASSERT_EQ(frames.size(), 64u);
  for (int f : frames) EXPECT_EQ(f, 23);
  // the last moments of a life show frame 0
  TkvFireParticle& p = *fire->GetDrawList()[0];
  // Even at the shortest lifetime of 0.49 a step of 0.01 uses up only about 0.02 of life, so the
  // particle survives the step and is not reborn at frame 23.
  p.life = 0.04f;
  const double z = p.pos[2];
  step(0.01);
  EXPECT_EQ(frames[0], 0);
  EXPECT_GT(p.pos[2], z);  // still alive: it rose
  EXPECT_EQ(TkvPolFire::FrameIndex(1.0f), 23);
  EXPECT_EQ(TkvPolFire::FrameIndex(0.5f), 11);
  EXPECT_EQ(TkvPolFire::FrameIndex(0.01f), 0);
  // frame 23 is column 3, row 5 of the sheet; frame 0 the top left
  const TkvFireTexFrame last = TkvPolFire::TextureFrame(23);
  // The sheet has 4 columns and 6 rows, and 23 = 5 * 4 + 3. Vertical coordinates run upwards, so
  // row 0 has its top at 1 and the last row its bottom at 0.
  EXPECT_DOUBLE_EQ(last.left, 0.75);
  EXPECT_DOUBLE_EQ(last.right, 1.0);
  EXPECT_DOUBLE_EQ(last.top, 1 - 5 / 6.0);
  EXPECT_DOUBLE_EQ(last.bottom, 0.0);
  const TkvFireTexFrame first = TkvPolFire::TextureFrame(0);
  EXPECT_DOUBLE_EQ(first.left, 0);
  EXPECT_DOUBLE_EQ(first.top, 1);
  EXPECT_DOUBLE_EQ(first.bottom, 1 - 1 / 6.0);
}
