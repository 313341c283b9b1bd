// The integral editors' UI-state file: 16 bytes per calculation, the pages and the room-list
// width back after a restart, bad values ignored.

#include <QFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include "models/common/gui/kv_uistatefile.h"
#include "models/integral/gui/u_rudoded_mem_int_model.h"
#include "models/legacy/gui/u_fr_gb_clb.h"

namespace {

TEST(IntModelUiState, PagesAndWidthComeBackAndBadValuesAreIgnored) {
  QTemporaryDir dir;
  QWidget host;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  {
    // The pool lives only inside this block, so it is destroyed before the file is checked and
    // before the second pool reads it, as at a restart.
    Raraduru_mem_int_model pool(&host, dir.path());
    Tfr_int_model_* frame = pool.frame(pool.add());
    frame->calc_id = id;
    frame->pc_int_model->setCurrentWidget(frame->th_error);
    frame->pc_calc->setCurrentWidget(frame->th_ofp_const);
    frame->pc_data_ofp->setCurrentWidget(frame->th_co);
    // The three page indexes are read back from the tabs just set, so this call changes only the
    // fourth value, the room-list width.
    frame->apply_ui_state({frame->pc_int_model->currentIndex(), frame->pc_calc->currentIndex(),
                           frame->pc_data_ofp->currentIndex(), 180});
  }
  const QString name = kv_ui_state_file_name(dir.path(), kv_int_ui_state_tag, id);
  EXPECT_TRUE(name.contains(QStringLiteral("_TF_CALC_OFP_INT_size_") + id));
  // Four int32_t values, three page indexes and the width, at 4 bytes each make 16.
  EXPECT_EQ(QFile(name).size(), 16);
  {
    Raraduru_mem_int_model pool(&host, dir.path());
    const int i = pool.add();
    pool.load_ui_state(i, id);
    Tfr_int_model_* frame = pool.frame(i);
    EXPECT_EQ(frame->pc_int_model->currentWidget(), frame->th_error);
    EXPECT_EQ(frame->pc_calc->currentWidget(), frame->th_ofp_const);
    EXPECT_EQ(frame->pc_data_ofp->currentWidget(), frame->th_co);
    EXPECT_EQ(frame->ui_state().value(3), 180);
    frame->calc_id.clear();  // nothing written for a frame without a calculation
  }
  // out of range: each value on its own is ignored
  Tfr_int_model_ frame;
  // Taken before any bad list is applied, so the check holds whatever width a new frame starts
  // with.
  const int width = frame.ui_state().value(3);
  // The last list is short rather than out of range: its two zeros are valid pages, and the
  // missing fourth value must leave the width alone instead of setting it to 0.
  for (const QVector<int32_t>& bad : {QVector<int32_t>{99, -1, 7, 1000000}, QVector<int32_t>{-3, 4, -2, -5},
                                      QVector<int32_t>{0, 0}}) {
    frame.apply_ui_state(bad);
    EXPECT_EQ(frame.pc_int_model->currentIndex(), 0);
    EXPECT_EQ(frame.pc_calc->currentIndex(), 0);
    EXPECT_EQ(frame.pc_data_ofp->currentIndex(), 0);
    EXPECT_EQ(frame.ui_state().value(3), width);
  }
}

}  // namespace
