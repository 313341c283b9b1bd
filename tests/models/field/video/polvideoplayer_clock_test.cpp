// The player's clock on a time source of the test's own: speed, the truncated
// accumulator, pausing at the last second, play, pause and stop with their events.

#include <gtest/gtest.h>

#include <QTimer>

#include "kv_polvideoplayer_testutil.h"
#include "models/field/video/kv_polvideoplayer.h"

using namespace kvpolplayertest;

class PolVideoPlayerClock : public ::testing::Test {
protected:
  void Open(int lastSecond = 9) {
    VideoPlan plan;
    plan.cells = {{0, 0, 0}};
    plan.lastSecond = lastSecond;
    ASSERT_TRUE(OpenVideo(folder, video, plan));
    player = KvNewGraphic<TkvPolVideoPlayer>(&video);
    player->SetTimeSource([this] { return now; });
    player->OnSecondChange = [this](TkvPolVideoPlayer*, int second) { seconds.push_back(second); };
    player->OnStateChange = [this](TkvPolVideoPlayer* sender) { states.push_back(sender->GetPlayState()); };
  }
  // ticks of 75 ms until ms have passed; the times (since the start) the second changed
  std::vector<qint64> Run(qint64 ms) {
    std::vector<qint64> changes;
    const qint64 start = now;
    while (now - start + 75 <= ms) {
      now += 75;
      const int before = player->GetSecond();
      player->Tick();
      if (player->GetSecond() != before) changes.push_back(now - start);
    }
    return changes;
  }
  void TearDown() override { TkvGraphicObject::Free(player); }

  kvpolvidtest::Folder folder;
  TkvPolVideoFile video;
  TkvPolVideoPlayer* player = nullptr;
  qint64 now = 1000000;
  std::vector<int> seconds;
  std::vector<int> states;
};


TEST_F(PolVideoPlayerClock, SpeedSetsTheLengthOfASecond) {
  struct Case {
    float speed;
    float taken;
    qint64 elapsed;
    int advanced;
  };
  const Case cases[] = {
      {2.0f, 2.0f, 499, 0}, {2.0f, 2.0f, 500, 1}, {2.0f, 2.0f, 1500, 3}, {1.0f, 1.0f, 999, 0},
      {1.0f, 1.0f, 1000, 1}, {0.1f, 1.0f, 1000, 1}, {0.2f, 1.0f, 1000, 1}, {0.5f, 0.5f, 1999, 0},
      {0.5f, 0.5f, 2000, 1},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", " << c.elapsed << " ms");
    player->Stop();
    player->SetSpeed(c.speed);
    EXPECT_EQ(player->GetSpeed(), c.taken);
    player->Play();
    player->SetSecond(0);
    now += c.elapsed;
    player->Tick();
    EXPECT_EQ(player->GetSecond(), c.advanced);
  }
}

TEST_F(PolVideoPlayerClock, TicksOfSpeedTwoAdvanceEvery500ms) {
  Open();
  player->SetSpeed(2.0f);
  player->Play();
  player->SetSecond(0);
  // 150 ms a tick: the accumulator passes 1000 at the 7th tick, keeps 50, then 6 or 7 ticks
  EXPECT_EQ(Run(2100), (std::vector<qint64>{525, 1050, 1500, 2025}));
  EXPECT_EQ(player->GetSecond(), 4);
}

// The accumulator is truncated to whole ms every tick: at half speed a 75 ms tick adds
// 37, so 27 ticks (2025 ms) are not yet a second.
TEST_F(PolVideoPlayerClock, AccumulatorIsTruncated) {
  Open();
  player->SetSpeed(0.5f);
  player->Play();
  player->SetSecond(0);
  EXPECT_TRUE(Run(2025).empty());
  EXPECT_EQ(Run(75), (std::vector<qint64>{75}));
}

TEST_F(PolVideoPlayerClock, LastSecondPausesAndPlayStartsAgain) {
  Open(3);
  EXPECT_EQ(player->GetTimer()->interval(), 75);
  player->Play();
  EXPECT_TRUE(player->GetTimer()->isActive());
  player->SetSecond(2);
  now += 1000;
  player->Tick();
  EXPECT_EQ(player->GetSecond(), 3);
  EXPECT_TRUE(player->IsPaused());
  EXPECT_EQ(player->GetPlayState(), TkvPolVideoPlayer::psPaused);
  // paused: time passes, the second stays
  now += 5000;
  player->Tick();
  EXPECT_EQ(player->GetSecond(), 3);
  // asked past the end while playing: held at the last second
  player->SetSecond(10);
  EXPECT_EQ(player->GetSecond(), 3);
  player->Play();
  EXPECT_EQ(player->GetSecond(), 0);
  EXPECT_FALSE(player->IsPaused());
  // a fresh player starts on the file's first second
  EXPECT_EQ(seconds, (std::vector<int>{0, 2, 3, 0}));
  EXPECT_EQ(states, (std::vector<int>{1, 2, 1}));
}

TEST_F(PolVideoPlayerClock, StatesAndSecondsOutsidePlaying) {
  Open();
  EXPECT_EQ(player->GetSecond(), -1);
  EXPECT_EQ(player->GetPlayState(), TkvPolVideoPlayer::psStopped);
  // not playing: whatever is asked becomes 0
  player->SetSecond(5);
  EXPECT_EQ(player->GetSecond(), 0);
  player->Pause();  // not playing: nothing
  player->Stop();
  EXPECT_TRUE(states.empty());
  player->Play();
  player->SetSecond(5);
  player->Pause();
  player->Pause();
  player->Stop();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->GetPlayState(), TkvPolVideoPlayer::psPaused);
  EXPECT_EQ(states, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(seconds, (std::vector<int>{0, 5}));
  // a closed file stops the clock
  video.Close();
  now += 5000;
  player->Tick();
  EXPECT_EQ(player->GetSecond(), 5);
  player->Play();
  EXPECT_FALSE(player->IsPlaying());
}
