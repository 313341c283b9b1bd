// The holder of the older models' shared dialogs: the first one made is the program's,
// and it frees the dialogs it still holds when it goes.

#include <QDialog>
#include <QPointer>

#include <gtest/gtest.h>

#include "models/common/gui/kv_modeldialogs.h"

namespace {

TEST(ModelDialogs, TheFirstHolderIsTheProgramsAndFreesItsDialogs) {
  ASSERT_EQ(kv_model_dialogs, nullptr);
  QPointer<QDialog> embrasure, report, gone;
  {
    TkvModelDialogs holder;
    EXPECT_EQ(kv_model_dialogs, &holder);
    {
      TkvModelDialogs second;
      EXPECT_EQ(kv_model_dialogs, &holder);
    }
    EXPECT_EQ(kv_model_dialogs, &holder);  // a second holder going leaves the first
    embrasure = holder.f_int_model_embrasure = new QDialog;
    report = holder.f_zon_model_report = new QDialog;
    // a dialog freed elsewhere empties its slot instead of being freed twice
    gone = holder.f_int_model_placement = new QDialog;
    delete gone.data();
    EXPECT_TRUE(holder.f_int_model_placement.isNull());
  }
  EXPECT_EQ(kv_model_dialogs, nullptr);
  EXPECT_TRUE(embrasure.isNull());
  EXPECT_TRUE(report.isNull());
}

}  // namespace
