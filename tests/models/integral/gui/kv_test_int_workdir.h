#pragma once
// The integral model through the working directory: the user may create integral
// calculations, the kind is registered, and a calculation of two rooms can be saved (and
// started) straight into "Склады".

#include <QTreeView>
#include <QUuid>

#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/gui/u_rudoded_mem_int_model.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/workdir/kv_test_workdir.h"

class IntModelWorkDirTest : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FAccess->SetFileTypeByName(QStringLiteral("TF_CALC_NET_IM"));
    RegisterIntModelKind();
  }
  void TearDown() override {
    UnregisterKvLegacyCalcKind(1);
    WorkDirTest::TearDown();
  }
  // A calculation of two rooms saved under "Склады"; its id.
  QString SaveCalculation(const QString& name, bool start = false) {
    kvtest::BindLegacyDb(FDb.get(), FUser);
    FCatalogue.items.resize(1);
    FCatalogue.items[0].id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FCatalogue.items[0].number = 0;
    FCatalogue.item_count = 1;
    Raraduru_int_model_calc calc;
    calc.db = FDb.get();
    calc.combustible_substances = &FCatalogue;
    auto& p = calc.params;
    p.name = name;
    p.description = QStringLiteral("Заметка");
    p.after_calc_mode = QStringLiteral("FULL");
    p.id_parent = FSub;
    p.combustible_substance_number = 0;
    p.max_calc_time_second = 120;
    p.critical_temperature = 65;  // critical_co stays NULL
    calc.report_format_default(p.report_options);
    calc.add_placements(2);
    for (int32_t i = 0; i < 2; ++i) {
      auto& room = calc.placements[i];
      room.name = i == 0 ? QStringLiteral("Зал") : QStringLiteral("Холл");
      room.width = 4;
      room.length = 5;
      room.height = 3;
      room.free_volume_percent = 80;
    }
    p.fire_placement_number = calc.placements[0].number;
    calc.update_links();
    EXPECT_TRUE(calc.save()) << FErrors.join('\n').toStdString();
    if (start) {
      EXPECT_TRUE(calc.start_calc()) << FErrors.join('\n').toStdString();
    }
    return calc.params.id.toLower();  // as the file list spells it
  }
  // The pool's frame shown in the read panel.
  Tfr_int_model_* ShownViewer() const { return qobject_cast<Tfr_int_model_*>(FFrame->ShownControl); }

  Raraduru_combustible_substances FCatalogue;
  // The working directory's own editor frame, found in the write panel.
  Tfr_int_model_* WriteEditor() const { return FFrame->p_write->findChild<Tfr_int_model_*>(); }
};
