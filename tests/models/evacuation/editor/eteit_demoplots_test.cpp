// The plots of the demo calculations as a user edits them: each plot of the atrium and of a
// copy of the cinema opened from the plots page in edit mode, a people count typed where the
// plot takes one, and saved with "Сохранить" without a single problem in the check.

#include <gtest/gtest.h>

#include "kv_test_eteit_editor.h"
#include "models/evacuation/editor/kv_fr_eteitplotspage.h"
#include "models/evacuation/eteit/gui/eteitplotedit_fixture.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotedit.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_errorstable.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"

namespace eteit_demoplots_test {

using kvtest::EteItEditorTest;

TEST_F(EteItEditorTest, EveryDemoPlotSavesUnchangedAndKeepsATypedCount) {
  const struct {
    const char* Name;
    QString Id;
  } cases[] = {{"atrium", FDemo->Id(kvtest::kDemoAtrium)}, {"cinema copy", CinemaCopy()}};
  MakeFrame();
  constexpr int Typed = 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFr_kv_EteIt_ModelEdit* editor = OpenForEditing(c.Id);
    ASSERT_NE(editor, nullptr);
    TkvEteItModel* calc = editor->GetModel();
    editor->Tabs->setCurrentWidget(editor->TabPlots);
    TFr_kv_DataBaseTableView* table = editor->PlotsPage->PlotsTableView;
    std::vector<T_kv_EteItPlot*> plots;
    for (int i = 0; i < calc->Plots->GetCount(); ++i)
      if (auto* plot = static_cast<T_kv_EteItPlot*>(calc->Plots->GetItem(i)); !plot->IsDoorway()) plots.push_back(plot);
    ASSERT_FALSE(plots.empty());
    for (T_kv_EteItPlot* plot : plots) {
      const QString name = plot->GetName();
      SCOPED_TRACE(name.toStdString());
      ASSERT_TRUE(table->SelectItem(plot));
      QApplication::processEvents();
      bool saved = false, counted = false;
      QStringList problems;
      // the plot's dialog: typed into and saved once; the check's window: read and closed;
      // the plot's dialog again after a refused save: closed unsaved
      QTimer user;
      user.setInterval(20);
      QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* errors = qobject_cast<TKv_ErrorDialog*>(modal)) {
          problems << (errors->ErrorsTable ? kvtest::VisibleTexts(errors->ErrorsTable) : QStringList{errors->GetText()});
          QTest::mouseClick(errors->CloseBtn, Qt::LeftButton);
          return;
        }
        auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal);
        auto* edit = modal ? modal->findChild<TFr_kv_PlotEdit*>() : nullptr;
        if (!dialog || !edit) return;
        if (saved) {
          dialog->close();
          return;
        }
        saved = true;
        EXPECT_EQ(edit->Plot(), plot);
        counted = edit->PeopleCount->isVisible() && edit->PeopleCount->isEnabled() &&
                  !edit->PeopleCount->Edit()->isReadOnly();
        if (counted) eteit_editors::Type(edit->PeopleCount, QString::number(Typed));
        // from the event loop, so that the check's window comes to this timer
        QTimer::singleShot(0, dialog, [dialog] { QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton); });
      });
      user.start();
      table->ActEdit->trigger();
      user.stop();
      ASSERT_TRUE(saved);
      EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
      EXPECT_EQ(plot->GetName(), name);
      // a plot with persons of its own counts them; the others take the typed count
      if (plot->set_peoples_manually)
        EXPECT_EQ(plot->people_count.Value(), plot->GetPeople()->GetCount());
      else if (counted)
        EXPECT_EQ(plot->people_count.Value(), Typed);
    }
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
    calc->CancelEdit();
    ASSERT_TRUE(WaitCalcThreads());
  }
}

}  // namespace eteit_demoplots_test
