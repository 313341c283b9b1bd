#include "models/industrial/gui/kv_industrialgui.h"

#include "calc/kv_calccollection.h"
#include "models/industrial/gui/kv_fr_indactivitys.h"
#include "models/industrial/gui/kv_fr_indliterature.h"
#include "models/industrial/gui/kv_fr_indmodeltest.h"
#include "models/industrial/gui/kv_fr_indriskmodeledit.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indliterature.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indmeasures.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/plugin/kv_framefactory.h"
#include "ui/kv_msgbox.h"

void InstallKvIndustrialRiskUi() {
  KvRegisterIndastrialObjects();
  TkvCalcKind kind;
  kind.Code = T_kv_IndastrialRiskCalculation::FileTypeCode;
  kind.TypeName = QStringLiteral("TF_CALC_RISK_INDUSTRIAL");
  kind.Caption = QStringLiteral("Vizedav-РП");
  // kept on the server only: no local file type or extension
  kind.MakeCalculation = [](TkvCalcCollection* owner) -> TkvCalculation* {
    return new T_kv_IndastrialRiskCalculation(owner);
  };
  kind.MakeEditor = MakeIndastrialRiskModelEdit;
  RegisterKvCalcKind(kind);

  TkvFrameFactory::Instance().Register(KvIndLiteratureFrameKey, [](QWidget* tab) -> QWidget* {
    auto* view = KvPlaceFrame(tab, new TFr_kv_LiteraturesTableView(tab));
    view->SetTable(GetLiteratureTable());
    view->OpenTable();
    return view;
  });
  TkvFrameFactory::Instance().Register(KvIndActivityFrameKey, [](QWidget* tab) -> QWidget* {
    auto* view = KvPlaceFrame(tab, new TFr_kv_ActivitysTableView(tab));
    view->SetTable(GetActivitysTable());
    view->OpenTable();
    return view;
  });
  // the developer's pool-fire check, opened on the demo calculation
  TkvFrameFactory::Instance().Register(KvFrameKey::IaModelTest, [](QWidget* tab) -> QWidget* {
    auto* frame = KvPlaceFrame(tab, new TFr_kv_ia_ModelTest(tab));
    RunShowingErrors([frame] { frame->SelectCalculation(QStringLiteral("0151367f-a6dd-41e1-bec2-151ecd085b60")); });
    return frame;
  });
}
