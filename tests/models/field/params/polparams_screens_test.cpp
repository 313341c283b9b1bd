// The parameter editor's four parameter tabs at the reference font against their pictures,
// and no caption clipped on them.

#include "kv_polparams_testutil.h"

#include "support/kv_test_widgets.h"

namespace polparams_screens_test {

using kvpolparamstest::PolParams;

TEST_F(PolParams, FourParameterTabsMatchTheirPictures) {
  NewModel();
  Model->SetName(QStringLiteral("Склад готовой продукции"));
  Add("PolVentHoriz", Rect(0, 0, 1, 1));
  // the load as the catalogue entry gave it
  TkvCombustibleInstance* load = Params()->GetCombustible();
  load->LinSpeed = 0.0108;
  load->Dm = 270;
  load->Q = 13.8e6;
  load->LCo = 0.0022;
  load->LCo2 = 0.203;
  load->LO2 = 1.03;
  load->LHcl = 0.014;
  TFr_kv_PolModelParamsEdit* f = Open();
  const struct {
    QWidget* Tab;
    const char* Picture;
  } tabs[] = {{f->TabMain, "field_params_main"},
              {f->TabParamsEx, "field_params_extra"},
              {f->TabOfp, "field_params_limits"},
              {f->TabReports, "field_params_reports"}};
  // the load's name carries the test's own tag: the catalogue row is named alike each run
  Load()->CombustibleName->SetText(QStringLiteral("Мебель"));
  Load()->CombustibleItems->SetButtonsVisible(true, false, false);
  for (const auto& tab : tabs) {
    ShowTab(tab.Tab);
    kvtest::ImageTolerance tolerance;
    if (tab.Tab == f->TabMain) {
      // the catalogue combo shows the tagged entry name
      const QRect combo(Load()->CombustibleItems->mapTo(f, QPoint(0, 0)), Load()->CombustibleItems->size());
      tolerance.Ignored << combo;
    }
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(f), QLatin1String(tab.Picture), tolerance));
    EXPECT_EQ(kvtest::ClippedTexts(tab.Tab), QStringList()) << tab.Picture;
  }
}

}  // namespace polparams_screens_test

namespace polparams_screens_test {

// At the larger desktop fonts no caption of the four parameter tabs is cut (rows below the
// fold of a tab's scroll box are reached by scrolling, so the frame is made tall).
TEST_F(PolParams, NothingClippedAtDesktopFontSizes) {
  kvtest::AtDesktopFontSizes([this](double) {
    NewModel();
    Add("PolVentHoriz", Rect(0, 0, 1, 1));
    TFr_kv_PolModelParamsEdit* f = Open();
    // tall enough that no row waits below the fold of its tab's scroll box
    f->resize(1100, 2200);
    for (QWidget* tab : {f->TabMain, f->TabParamsEx, f->TabOfp, f->TabReports}) {
      ShowTab(tab);
      EXPECT_EQ(kvtest::ClippedTexts(tab), QStringList()) << tab->objectName().toStdString();
    }
    Frame.reset();
    Model.reset();
  });
}

}  // namespace polparams_screens_test
