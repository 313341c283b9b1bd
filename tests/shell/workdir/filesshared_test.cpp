// The files shared with the user against the stand-in server: two owners sharing with the
// user (and the user sharing back), the tree by owner, opening a shared calculation in read
// mode, the copy handed to the working directory, the copy right, an older kind through its
// pool, a kind nobody registered, a cluster the application does not know, the layout.

#include "shell/workdir/u_fr_files_shared.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include "calc/kv_calccollection.h"
#include "calc/kv_calculation.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "db/kv_clusterlist.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_useraccess.h"
#include "shell/plugin/kv_test_calckind.h"
#include "kv_test_workdir.h"
#include "models/legacy/gui/u_fr_tv_control.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/plugin/kv_framefactory.h"
#include "shell/workdir/u_fr_files.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_titled.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace filesshared_test {

QString NewId(const char* prefix = "") {
  QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return id.replace(0, int(qstrlen(prefix)), QString::fromLatin1(prefix));
}

TEST(FilesSharedStatements, UserIdIsOneLiteral) {
  const QString sql = Raraduru_files_shared::load_sql(QStringLiteral("u' OR '1'='1"));
  EXPECT_TRUE(sql.startsWith(QStringLiteral("SET var.oper_id_user = E'u'' OR ''1''=''1';SET var.oper_key_ff = 'FF_FILES';")))
      << sql.toStdString();
  EXPECT_TRUE(sql.endsWith(QStringLiteral("FROM sh_computing.vw_shared_files_c \tWHERE i_id_file_type in(0,1,2,3,4,5,6,7,8,9,10,11,14)")));
}

// An older kind's pool: shows one viewer frame and records what it is told.
class TFakePool : public IkvLegacyCalcPool {
public:
  explicit TFakePool(QWidget* host) : Viewer(new QLabel(QStringLiteral("viewer"), host)) { Viewer->hide(); }
  ~TFakePool() override { delete Viewer; }
  void SetCallbacks(const TkvLegacyCallbacks& callbacks) override { Callbacks = callbacks; }
  void SetWriteRight(bool value) override { WriteRight = value; }
  bool show_if_open(const QString&, const TkvLegacyStamps&) override { return false; }
  void open(const QString& id, const TkvLegacyStamps& stamps) override {
    ++Opens;
    OpenedId = id;
    OpenedStamps = stamps;
    if (Callbacks.OnShow) Callbacks.OnShow(Viewer, false);
  }
  void hide_active() override { ++Hides; }

  static inline TFakePool* Last = nullptr;
  QLabel* Viewer;
  TkvLegacyCallbacks Callbacks;
  bool WriteRight = true;
  QString OpenedId;
  TkvLegacyStamps OpenedStamps;
  int Hides = 0;
  int Opens = 0;
};

// What a viewer tells its host when the user leaves it.
struct TFakeViewer : IkvLegacyCalcFrame {
  QWidget* Frame = nullptr;
  QString Id;
  bool Changed = false;
  QWidget* Widget() override { return Frame; }
  QString CalculationId() const override { return Id; }
  bool ChangedOnServer() const override { return Changed; }
};

// The working directory's fixture (its FFrame is the working directory that receives
// copies) with a cluster, the legacy error box recorded, and two owners A and C besides the
// user B.
class FilesSharedTest : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FClusters = std::make_unique<TkvClusterList>();
    FClusters->Add({QStringLiteral("db"), QStringLiteral("127.0.0.1"), 5432, 1});
    KvApplication()->SetClustersService(FClusters.get());
    FDb->set_show_errors(true);
    FOldError = set_legacy_error_box([this](const QString& text) { FErrors << text; });
    // A shows under its login (no display name), C under its name
    FUserA = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FUserC = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FLoginA = QStringLiteral("fs_a_") + FUserA.left(8);
    Sql(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login, name) VALUES ('%1', '%2', ''), "
                       "('%3', 'fs_c_%4', 'Сидоров С. С.'), ('%5', 'fs_b_%6', 'Б')")
            .arg(FUserA, FLoginA, FUserC, FUserC.left(8), FUser, FUser.left(8)));
  }

  void TearDown() override {
    if (FConn) {
      FShared.reset();
      set_legacy_error_box(FOldError);
      if (KvApplicationIfExists()) KvApplication()->SetClustersService(nullptr);
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN ('%1', '%2')").arg(FUserA, FUserC));
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id IN ('%1', '%2', '%3')").arg(FUserA, FUserC, FUser));
    }
    WorkDirTest::TearDown();
    FClusters.reset();
  }

  // A file of the owner shared with the user.
  QString Share(const QString& owner, const QString& name, int type, bool canCopy, const QString& id = NewId(),
                const QString& user = QString()) {
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type, time_change_calc) "
                       "VALUES ('%1', '%2', '%3', %4, localtimestamp)")
            .arg(id, owner, name)
            .arg(type));
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, can_copy) VALUES ('%1', '%2', %3)")
            .arg(id, user.isEmpty() ? FUser : user, canCopy ? QStringLiteral("true") : QStringLiteral("false")));
    return id;
  }

  void MakeShared() {
    FShared = std::make_unique<Tfr_files_shared_>();
    FShared->resize(KvScaled(1000, FShared.get()), KvScaled(474, FShared.get()));
    FShared->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FShared.get()));
  }

  // The working directory that receives copies, as the main window makes it.
  void MakeWorkFiles() {
    FFrame = std::make_unique<Tfr_files_>();
    FFrame->PendingCut = true;
    FShared->WorkFiles = FFrame.get();
  }

  QStringList Children(const QTreeWidgetItem* owner) const {
    QStringList names;
    for (int i = 0; i < owner->childCount(); ++i) names << owner->child(i)->text(0);
    names.sort();
    return names;
  }

  std::unique_ptr<TkvClusterList> FClusters;
  TLegacyErrorBox FOldError;
  QString FUserA, FUserC, FLoginA;
  std::unique_ptr<Tfr_files_shared_> FShared;
};

// Mend: rows are grouped by owner id; the view orders them by file, so one owner's files
// come apart (the original started a new owner node at every change of owner).
TEST_F(FilesSharedTest, TreeGroupsByOwnerWhateverTheRowOrder) {
  Share(FUserA, QStringLiteral("Склад"), 3, true, NewId("10000000"));
  Share(FUserC, QStringLiteral("Офис"), 0, false, NewId("20000000"));
  Share(FUserA, QStringLiteral("Эвакуация"), 5, false, NewId("30000000"));
  Share(FUserC, QStringLiteral("Неизвестный"), 12, true);  // not a listed type
  // the user's own file shared with A, and A's file shared with C only
  const QString back = Share(FUser, QStringLiteral("Мои расчёты"), 0, true, NewId(), FUserA);
  Share(FUserA, QStringLiteral("Чужое"), 3, true, NewId(), FUserC);

  MakeShared();
  FShared->SelectFile(QString());
  QTreeWidget* tv = FShared->tv;
  ASSERT_EQ(tv->topLevelItemCount(), 2);
  EXPECT_EQ(FShared->list.item_count, 3);
  QStringList owners{tv->topLevelItem(0)->text(0), tv->topLevelItem(1)->text(0)};
  owners.sort();
  EXPECT_EQ(owners, (QStringList{FLoginA, QStringLiteral("Сидоров С. С.")}));
  const QTreeWidgetItem* a = tv->findItems(FLoginA, Qt::MatchExactly).value(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Children(a), (QStringList{QStringLiteral("Склад"), QStringLiteral("Эвакуация")}));
  const QTreeWidgetItem* c = tv->findItems(QStringLiteral("Сидоров С. С."), Qt::MatchExactly).value(0);
  EXPECT_EQ(Children(c), QStringList{QStringLiteral("Офис")});
  for (const _RARADURU_FILE_SHARED& record : FShared->list.items) {
    ASSERT_NE(record.node, nullptr);
    EXPECT_EQ(record.node->parent(), record.id_user_owner == FUserA ? a : c);
    EXPECT_EQ(FShared->list.index_of_node(record.node), FShared->list.index_of_id(record.id_file));
  }
  EXPECT_EQ(FShared->list.index_of_node(a), -1);
  EXPECT_EQ(FShared->list.index_of_id(QString()), -1);

  // the other way round: A sees the user's grant under the user
  id_user = FUserA;
  kvtest::BindLegacyDb(FDb.get(), FUserA);
  FShared->SelectFile(back);
  ASSERT_EQ(tv->topLevelItemCount(), 1);
  EXPECT_EQ(tv->topLevelItem(0)->text(0), QStringLiteral("Б"));
  EXPECT_EQ(FShared->SelectedId(), back);
  EXPECT_EQ(FShared->property("SelectedId").toString(), back);
  EXPECT_EQ(FErrors, QStringList());
}

TEST_F(FilesSharedTest, SharedCalculationOpensReadOnlyAndIsCopiedToTheWorkingDirectory) {
  const QString id = Share(FUserA, QStringLiteral("Склад"), 3, true);
  Sql(QStringLiteral("INSERT INTO %1.tbl_calcs_c (id, name, description, param) VALUES ('%2', 'Склад', '', 'x')")
          .arg(FSchema, id));
  const QString folder = Share(FUserA, QStringLiteral("Архив"), 0, false);
  MakeShared();
  MakeWorkFiles();
  FShared->SelectFile(id);
  ASSERT_EQ(FShared->SelectedId(), id);
  TkvCalculation* calc = FShared->Collection()->FindByID(id);
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(FCalcs->FindByID(id), nullptr);  // the view's own collection
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(calc->State(), csReady);
  EXPECT_TRUE(calc->IsShared());
  EXPECT_FALSE(calc->CanBeginEdit());
  auto* editor = dynamic_cast<kvtest::TkvTestFieldEdit*>(calc->Control());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(FShared->ShownControl, editor);
  EXPECT_EQ(editor->parentWidget(), FShared->p_calc);
  EXPECT_EQ(editor->ParamEdit->text(), QStringLiteral("x"));
  EXPECT_TRUE(editor->ParamEdit->isReadOnly());
  EXPECT_ANY_THROW(calc->BeginEdit());
  ASSERT_TRUE(WaitThreads());
  EXPECT_FALSE(calc->Editing());
  EXPECT_TRUE(FShared->sb_copy->isEnabled());

  // selecting it again loads nothing; a change on the server loads it again
  const int loads = static_cast<kvtest::TkvTestFieldCalc*>(calc)->LoadDataCount;
  FShared->sb_selectClick();
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(static_cast<kvtest::TkvTestFieldCalc*>(calc)->LoadDataCount, loads);
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET time_change_calc = localtimestamp + interval '1 minute' "
                     "WHERE id = '%1'").arg(id));
  FShared->sb_selectClick();
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(static_cast<kvtest::TkvTestFieldCalc*>(calc)->LoadDataCount, loads + 1);
  EXPECT_EQ(FShared->Collection()->FindByID(id), calc);

  QTest::mouseClick(FShared->sb_copy, Qt::LeftButton);
  EXPECT_EQ(FShared->CopiedId, id);
  EXPECT_EQ(FShared->CopiedName, QStringLiteral("Склад"));
  EXPECT_EQ(FShared->CopiedType, 3);
  EXPECT_EQ(FFrame->PendingId, id);
  EXPECT_EQ(FFrame->PendingName, QStringLiteral("Склад"));
  EXPECT_EQ(FFrame->PendingType, 3);
  EXPECT_FALSE(FFrame->PendingCut);
  EXPECT_EQ(FFrame->PendingCluster, QString());

  // an owner node and a folder show nothing and copy nothing
  FShared->tv->setCurrentItem(FShared->list.items[0].node->parent());
  EXPECT_EQ(FShared->SelectedId(), QString());
  EXPECT_EQ(FShared->ShownControl, nullptr);
  EXPECT_EQ(editor->parentWidget(), nullptr);
  EXPECT_FALSE(FShared->sb_copy->isEnabled());
  FShared->SelectFile(folder);
  EXPECT_EQ(FShared->ShownControl, nullptr);
  EXPECT_TRUE(FShared->LabelNotAvailable->isHidden());

  // the share withdrawn: the copied file is forgotten at the next reload
  Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files_shared WHERE id_file = '%1'").arg(id));
  FShared->sb_selectClick();
  EXPECT_EQ(FShared->CopiedId, QString());
  EXPECT_EQ(FShared->CopiedName, QString());
  EXPECT_EQ(FShared->CopiedType, -1);
}

// A file picked with the mouse opens and can be copied, as one reached with the keys: a
// press makes the node current before it selects it.
TEST_F(FilesSharedTest, FilePickedWithTheMouseOpensAndCanBeCopied) {
  const QString id = Share(FUserA, QStringLiteral("Склад"), 3, true);
  Sql(QStringLiteral("INSERT INTO %1.tbl_calcs_c (id, name, description, param) VALUES ('%2', 'Склад', '', 'x')")
          .arg(FSchema, id));
  MakeShared();
  MakeWorkFiles();
  FShared->Reload();
  QTreeWidget* tv = FShared->tv;
  tv->expandAll();
  const auto click = [tv](QTreeWidgetItem* node) {
    QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, tv->visualItemRect(node).center());
  };
  QTreeWidgetItem* file = FShared->list.items[size_t(FShared->list.index_of_id(id))].node;
  click(file);
  EXPECT_EQ(FShared->SelectedId(), id);
  TkvCalculation* calc = FShared->Collection()->FindByID(id);
  ASSERT_NE(calc, nullptr);
  EXPECT_NE(FShared->ShownControl, nullptr);
  EXPECT_TRUE(FShared->sb_copy->isEnabled());
  QTest::mouseClick(FShared->sb_copy, Qt::LeftButton);
  EXPECT_EQ(FFrame->PendingId, id);

  // the owner picked: nothing shown, nothing to copy; the keys go back to the file
  click(file->parent());
  EXPECT_EQ(FShared->SelectedId(), QString());
  EXPECT_EQ(FShared->ShownControl, nullptr);
  EXPECT_FALSE(FShared->sb_copy->isEnabled());
  QTest::keyClick(tv, Qt::Key_Down);
  EXPECT_EQ(FShared->SelectedId(), id);
  EXPECT_TRUE(FShared->sb_copy->isEnabled());
  ASSERT_TRUE(WaitThreads());
}

TEST_F(FilesSharedTest, FileWithoutCopyRightCannotBeCopied) {
  const QString id = Share(FUserA, QStringLiteral("Склад"), 0, false);
  MakeShared();
  MakeWorkFiles();
  FShared->SelectFile(id);
  ASSERT_EQ(FShared->SelectedId(), id);
  EXPECT_FALSE(FShared->sb_copy->isEnabled());
  FShared->sb_copyClick();  // however triggered
  EXPECT_EQ(FShared->CopiedId, QString());
  EXPECT_EQ(FShared->CopiedType, -1);
  EXPECT_EQ(FFrame->PendingId, QString());
  EXPECT_TRUE(FFrame->PendingCut);
}

// Mend: a cluster the application does not know fails the whole load (the original stopped
// halfway, leaving a tree over records never filled) and the reason is shown.
TEST_F(FilesSharedTest, UnknownClusterEmptiesListAndTreeAndShowsTheError) {
  const QString inCluster = Share(FUserA, QStringLiteral("Архив"), 0, true, NewId("10000000"));
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_cluster_db = 1 WHERE id = '%1'").arg(inCluster));
  const QString other = Share(FUserA, QStringLiteral("Склад"), 0, true, NewId("20000000"));
  MakeShared();
  MakeWorkFiles();
  FShared->SelectFile(inCluster);
  ASSERT_EQ(FShared->list.item_count, 2);
  EXPECT_EQ(FShared->list.items[0].cluster, FClusters->Find(1, false));
  FShared->sb_copyClick();
  EXPECT_EQ(FFrame->PendingCluster, QStringLiteral("1"));
  ASSERT_EQ(FErrors, QStringList());

  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_cluster_db = 77 WHERE id = '%1'").arg(other));
  FShared->sb_selectClick();
  EXPECT_EQ(FErrors, QStringList{QStringLiteral("Не удалось найти описание кластера с id=77")});
  EXPECT_EQ(FShared->list.item_count, 0);
  EXPECT_TRUE(FShared->list.items.empty());
  EXPECT_EQ(FShared->tv->topLevelItemCount(), 0);
  EXPECT_EQ(FShared->SelectedId(), QString());
  EXPECT_FALSE(FShared->sb_copy->isEnabled());
  EXPECT_EQ(FShared->CopiedId, QString());
}

TEST_F(FilesSharedTest, OlderKindsOpenThroughTheirPoolsWithoutWriteRightAndOthersAreNotAvailable) {
  TkvLegacyCalcKind kind;
  kind.Code = 2;
  kind.TypeName = QStringLiteral("TF_CALC_OFP_ZONE");
  kind.MakePool = [](QWidget* host) -> IkvLegacyCalcPool* { return TFakePool::Last = new TFakePool(host); };
  RegisterKvLegacyCalcKind(kind);
  const auto unregister = qScopeGuard([] { UnregisterKvLegacyCalcKind(2); });
  const QString zone = Share(FUserA, QStringLiteral("Зона"), 2, false);
  const QString network = Share(FUserA, QStringLiteral("Сеть"), 5, true);
  MakeShared();
  TFakePool* pool = TFakePool::Last;
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(FShared->Pool(2), pool);
  EXPECT_FALSE(pool->WriteRight);

  FShared->SelectFile(zone);
  EXPECT_EQ(pool->OpenedId, zone);
  ASSERT_EQ(pool->OpenedStamps.size(), 5);
  EXPECT_FALSE(pool->OpenedStamps[0].isEmpty());
  EXPECT_EQ(FShared->ShownControl, pool->Viewer);
  EXPECT_EQ(pool->Viewer->parentWidget(), FShared->p_calc);
  EXPECT_FALSE(FShared->sb_copy->isEnabled());
  EXPECT_TRUE(FShared->LabelNotAvailable->isHidden());

  // the viewer left: shown again; after it changed the calculation on the server the list
  // is read again
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET name = 'Зона 2' WHERE id = '%1'").arg(zone));
  TFakeViewer viewer;
  viewer.Frame = pool->Viewer;
  viewer.Id = zone.toUpper();
  const int opens = pool->Opens;
  pool->Callbacks.OnDone(&viewer);
  EXPECT_EQ(pool->Opens, opens + 1);
  EXPECT_EQ(FShared->ShownControl, pool->Viewer);
  EXPECT_EQ(FShared->tv->currentItem()->text(0), QStringLiteral("Зона"));
  viewer.Changed = true;
  pool->Callbacks.OnDone(&viewer);
  EXPECT_EQ(pool->Opens, opens + 2);
  EXPECT_EQ(FShared->SelectedId(), zone);
  EXPECT_EQ(FShared->tv->currentItem()->text(0), QStringLiteral("Зона 2"));

  // a kind nobody registered says so; the pool's viewer goes
  const int hides = pool->Hides;
  FShared->SelectFile(network);
  EXPECT_FALSE(FShared->LabelNotAvailable->isHidden());
  EXPECT_EQ(FShared->LabelNotAvailable->text(), kvsKindNotAvailable);
  EXPECT_EQ(FShared->ShownControl, nullptr);
  EXPECT_GT(pool->Hides, hides);
  EXPECT_TRUE(FShared->sb_copy->isEnabled());
  EXPECT_EQ(FShared->Collection()->Count(), 0);
}

TEST_F(FilesSharedTest, RegisteredMakerPreparesTheFrame) {
  Share(FUserA, QStringLiteral("Склад"), 0, true);
  const QString id = Share(FUserC, QStringLiteral("Офис"), 0, true);
  QWidget tab;
  QString prepared;
  RegisterKvFilesSharedFrame([&prepared, id](Tfr_files_shared_* frame) {
    frame->SelectFile(id);
    prepared = frame->SelectedId();
  });
  const auto unregister = qScopeGuard([] { TkvFrameFactory::Instance().Unregister(Tfr_files_shared_::FrameKey); });
  QWidget* frame = TkvFrameFactory::Instance().Make(QStringLiteral("Tfr_files_shared_"), &tab, QString());
  ASSERT_NE(qobject_cast<Tfr_files_shared_*>(frame), nullptr);
  EXPECT_EQ(frame->parentWidget(), &tab);
  EXPECT_EQ(prepared, id);
  EXPECT_EQ(frame->property("SelectedId").toString(), id);
}

TEST_F(FilesSharedTest, ViewFitsAtDesktopFontSizes) {
  const QString id = Share(FUserA, QStringLiteral("Расчёт эвакуации из торгового центра"), 5, true);
  Share(FUserC, QStringLiteral("Офис"), 0, false);
  kvtest::AtDesktopFontSizes([&](double points) {
    MakeShared();
    FShared->SelectFile(id);
    FShared->tv->expandAll();
    QApplication::processEvents();
    EXPECT_EQ(kvtest::ClippedTexts(FShared.get()), QStringList());
    EXPECT_FALSE(FShared->sb_select->isHidden());
    EXPECT_FALSE(FShared->sb_copy->isHidden());
    if (points == 9) {
      // the owners' rows come in the server's order and one login carries the run's tag:
      // the rows are left out (their texts are checked above, none clipped)
      kvtest::ImageTolerance tolerance;
      QWidget* rows = FShared->tv->viewport();
      tolerance.Ignored << QRect(rows->mapTo(FShared.get(), QPoint(0, 0)), rows->size());
      EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(FShared.get()), QStringLiteral("shell/files_shared"), tolerance));
    }
    FShared.reset();
  });
}

TEST_F(FilesSharedTest, SplitterButtonFoldsTheTreeAndBringsItBack) {
  MakeShared();
  const int width = FShared->j_fr_files_shared_control->width();
  ASSERT_GT(width, 1);
  FShared->i_Splitter1Click();
  EXPECT_TRUE(FShared->Collapsed);
  EXPECT_LE(FShared->Splitter1->sizes().value(0), 1);
  FShared->i_Splitter1Click();
  EXPECT_FALSE(FShared->Collapsed);
  EXPECT_EQ(FShared->Splitter1->sizes().value(0), width);
}

}  // namespace filesshared_test
