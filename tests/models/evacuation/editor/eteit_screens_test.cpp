// The editor's pages against the reference pictures, on the colleague's computed cinema as
// the shared-files view shows it: the parameters, the notification and report settings,
// the plots, the people, the statistics, the results and the reports.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include "kv_test_eteit_editor.h"
#include "models/evacuation/editor/kv_fr_eteitplotspage.h"
#include "shell/workdir/u_fr_files.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "support/kv_test_widgets.h"

namespace eteit_screens_test {

using kvtest::EteItEditorTest;

TEST_F(EteItEditorTest, PagesOfTheComputedCinema) {
  const QString id = FDemo->Id(kvtest::kDemoCinema);
  Tfr_files_shared_ shared;
  shared.resize(1280, 800);
  shared.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shared));
  shared.SelectFile(id);
  ASSERT_TRUE(WaitCalcThreads());
  ASSERT_TRUE(QTest::qWaitFor([&shared] { return shared.ShownControl != nullptr; }, 5000));
  auto* editor = dynamic_cast<TFr_kv_EteIt_ModelEdit*>(shared.ShownControl);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(WaitServing([editor] { return editor->GetModel()->State() == csReady; }, 30000));
  const struct {
    QWidget* Page;
    QWidget* Inner;
    const char* Name;
  } pages[] = {
      {editor->th_calc, editor->th_calc_settings, "eteit_editor_parameters"},
      {editor->th_calc, editor->th_report, "eteit_editor_notifications"},
      {editor->TabPlots, nullptr, "eteit_editor_plots"},
      {editor->TabPeoples, nullptr, "eteit_editor_people"},
      {editor->TabStatistic, nullptr, "eteit_editor_statistics"},
      {editor->TabResults, nullptr, "eteit_editor_results"},
      {editor->TabReports, nullptr, "eteit_editor_reports"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.Name);
    ASSERT_TRUE(editor->IsPageVisible(p.Page));
    editor->Tabs->setCurrentWidget(p.Page);
    if (p.Inner) editor->pc_calc->setCurrentWidget(p.Inner);
    QApplication::processEvents();
    QTest::qWait(50);
    const QImage picture = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(kvtest::CompareWithReference(picture, QString::fromLatin1(p.Name)));
  }
}

// The user's atrium in edit mode: the parameters with the save buttons, and its errors page.
TEST_F(EteItEditorTest, AtriumInEditMode) {
  MakeFrame();
  TFr_kv_EteIt_ModelEdit* editor = OpenForEditing(FDemo->Id(kvtest::kDemoAtrium));
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  const struct {
    QWidget* Page;
    const char* Name;
  } pages[] = {{editor->th_calc, "eteit_editor_edit_parameters"}, {editor->TabErrors, "eteit_editor_edit_errors"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.Name);
    ASSERT_TRUE(editor->IsPageVisible(p.Page));
    editor->Tabs->setCurrentWidget(p.Page);
    editor->pc_calc->setCurrentWidget(editor->th_calc_settings);
    QApplication::processEvents();
    QTest::qWait(50);
    const QImage picture = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(kvtest::CompareWithReference(picture, QString::fromLatin1(p.Name)));
  }
  calc->CancelEdit();
  ASSERT_TRUE(WaitCalcThreads());
}


// The captions of the plots page in edit mode are read whole, with the working directory as
// large as a 1600 × 1000 screen gives it and at the size the tests give it.
TEST_F(EteItEditorTest, PlotsPageCaptionsWholeWhileEditing) {
  MakeFrame();
  TFr_kv_EteIt_ModelEdit* editor = OpenForEditing(FDemo->Id(kvtest::kDemoAtrium));
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  editor->Tabs->setCurrentWidget(editor->TabPlots);
  for (const QSize size : {QSize(1600, 1000), QSize(1073, 474)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    FFrame->resize(size);
    QApplication::processEvents();
    QTest::qWait(50);
    ASSERT_TRUE(editor->PlotsPage->LinkMobilityGroupSettings->isVisible());
    EXPECT_EQ(kvtest::ClippedTexts(editor->PlotsPage->LinkMobilityGroupSettings), QStringList());
    editor->grab().save(QStringLiteral("/work/shots/n/plots_page_%1x%2.png").arg(size.width()).arg(size.height()));
  }
  calc->CancelEdit();
  ASSERT_TRUE(WaitCalcThreads());
}

}  // namespace eteit_screens_test
