// The demo calculations of the room model, written by the demo scripts of ./run.sh, open
// clean in the working directory: the viewer the user gets shows no error page, for the
// calculation saved and for the one computed.

#include <QTabWidget>
#include <QTreeView>

#include <optional>

#include "models/kv_test_demo.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/room/gui/u_fr_6m_model.h"
#include "models/room/gui/u_rudoded_mem_6m_model.h"
#include "models/room/u_rudoded_6m_model.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/workdir/kv_test_workdir.h"

namespace room_demo_workdir_test {

// Opens every demo calculation of kind 4 in a frame built on a real test database and expects the
// viewer to list no errors, hide its error page and raise no message. SetUp prepares what the
// viewer needs: the file type, the registered kind, the loaded demo data and a catalogue read from
// that database, put behind the global pointer. TearDown takes these back in reverse, ahead of the
// base class. One frame serves the whole loop, and FErrors and FQuestions are checked once after
// it, so they cover all the calculations together.
class RoomDemoWorkDirTest : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    // The base setup may have skipped or failed, and then there may be no connection to build on.
    if (IsSkipped() || HasFatalFailure()) return;
    FAccess->SetFileTypeByName(QStringLiteral("TF_CRIT_TIME_6M"));
    RegisterRoomModelKind();
    FDemo.emplace(FConn, FUser);
    ASSERT_TRUE(FDemo->Load(kvtest::kLegacyKindDemo));
    FCatalogue.db = FDb.get();
    FSavedCatalogue = combustible_substances;
    combustible_substances = &FCatalogue;
    ASSERT_TRUE(FCatalogue.load());
  }
  void TearDown() override {
    if (FConn) {
      // The frame goes first, while the catalogue its viewer uses is still behind the global
      // pointer.
      FFrame.reset();
      combustible_substances = FSavedCatalogue;
      UnregisterKvLegacyCalcKind(4);
      FDemo.reset();
    }
    WorkDirTest::TearDown();
  }

  Raraduru_combustible_substances FCatalogue;
  Raraduru_combustible_substances* FSavedCatalogue = nullptr;
  std::optional<kvtest::TDemoData> FDemo;
};

TEST_F(RoomDemoWorkDirTest, EveryDemoCalculationOpensWithoutAnError) {
  const std::vector<kvtest::TDemoCalc> calcs = FDemo->Calculations(QStringLiteral("4"));
  ASSERT_GE(calcs.size(), 2u);
  MakeFrame();
  for (const kvtest::TDemoCalc& c : calcs) {
    SCOPED_TRACE(c.Name.toStdString());
    Select(c.Id);
    FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
    auto* viewer = qobject_cast<Tfr_6m_model_*>(FFrame->ShownControl);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->calc->params.name, c.Name);
    QStringList shown;
    for (int i = 0; i < viewer->calc->errors.count(); ++i) shown << viewer->calc->errors[i].text;
    EXPECT_EQ(shown, QStringList());
    EXPECT_FALSE(viewer->pc_6m_model->isTabVisible(viewer->pc_6m_model->indexOf(viewer->th_error)));
  }
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(FQuestions.isEmpty()) << FQuestions.join('\n').toStdString();
}

}  // namespace room_demo_workdir_test
