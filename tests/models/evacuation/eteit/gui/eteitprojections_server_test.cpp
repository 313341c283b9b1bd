// The main menu's typical projections catalogue against the stand-in server, as the
// client role: opened online it shows the server's rows and leaves its cache; opened
// offline after that it shows the cached rows, every one read-only.

#include "models/evacuation/eteit/gui/kv_fr_eteitprojections.h"

#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "models/evacuation/eteit/gui/kv_eteitgui.h"
#include "models/evacuation/eteit/kv_eteit_projectionsserver.h"
#include "shell/plugin/kv_framefactory.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_gridview.h"

namespace eteitprojections_server_gui_test {

using eteit_projectionsserver::ColleagueRowID;
using eteit_projectionsserver::StandardID;

class EteItProjectionsMenuServer : public eteit_projectionsserver::ProjectionsServerTest {
protected:
  // The frame the menu row's key makes on a tab of its own.
  TFr_kv_TypicalPeopleProjectionsTableView* Open(QWidget& tab) {
    QWidget* frame = TkvFrameFactory::Instance().Make(KvTypicalProjectionsFrameKey, &tab, QStringLiteral("Типовые"));
    EXPECT_FALSE(TkvFrameFactory::IsPlaceholder(frame));
    return dynamic_cast<TFr_kv_TypicalPeopleProjectionsTableView*>(frame);
  }
  QStringList Names(TFr_kv_TypicalPeopleProjectionsTableView* view) {
    QStringList names;
    TGridItems* items = view->GetGrid()->Items();
    for (int i = 0; i < items->Count(); ++i)
      names << items->GetItem(i)->GetCellText(0);
    return names;
  }
};

TEST_F(EteItProjectionsMenuServer, OpensOnlineWritesTheCacheAndOpensOfflineFromIt) {
  InstallKvEteitUi();
  const QString own = InsertOwnRow(QStringLiteral("Свой ") + FUser.left(8));
  QStringList online;
  {
    QWidget tab;
    TFr_kv_TypicalPeopleProjectionsTableView* view = Open(tab);
    ASSERT_NE(view, nullptr);
    online = Names(view);
    EXPECT_EQ(QString::number(online.size()),
              SqlText(QStringLiteral("SELECT count(*) FROM sh_computing_ete_it.tbl_typical_people_projections_c")));
    EXPECT_TRUE(online.contains(QStringLiteral("Свой ") + FUser.left(8)));
    auto* table = static_cast<T_kv_TypicalPeopleProjectionsTable*>(view->GetTable());
    EXPECT_FALSE(table->FindProjection(own)->IsReadOnly());
    EXPECT_TRUE(table->FindProjection(StandardID)->IsReadOnly());
    EXPECT_TRUE(table->FindProjection(ColleagueRowID)->IsReadOnly());
  }
  ASSERT_TRUE(QFile::exists(CacheFile()));

  StartApplication(false);
  QWidget tab;
  TFr_kv_TypicalPeopleProjectionsTableView* view = Open(tab);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Names(view), online);
  auto* table = static_cast<T_kv_TypicalPeopleProjectionsTable*>(view->GetTable());
  ASSERT_NE(table->FindProjection(own), nullptr);
  EXPECT_TRUE(table->FindProjection(own)->IsReadOnly());
}

}  // namespace eteitprojections_server_gui_test
