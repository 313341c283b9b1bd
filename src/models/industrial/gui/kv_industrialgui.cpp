/*
 * Connects the industrial-risk model to the shell. One call registers the model's objects, then
 * its calculation kind with the functions that make a calculation and its editor, and then a frame
 * for each catalogue key. The registered functions run later, when a calculation or a tab is asked
 * for, so installing opens no catalogue.
 */
#include "models/industrial/gui/kv_industrialgui.h"

#include "calc/kv_calccollection.h"
#include "models/industrial/gui/kv_fr_indactivitys.h"
#include "models/industrial/gui/kv_fr_indcombustibleviews.h"
#include "models/industrial/gui/kv_fr_indliterature.h"
#include "models/industrial/gui/kv_fr_indmodeltest.h"
#include "models/industrial/gui/kv_fr_indriskmodeledit.h"
#include "models/industrial/gui/kv_fr_indunderlayers.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indliterature.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indmeasures.h"
#include "models/industrial/kv_indunderlayers.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/plugin/kv_framefactory.h"
#include "ui/kv_msgbox.h"

namespace {

// A catalogue's grid filling a new tab, bound to the application-wide catalogue and opened.
template <class TView, class TCatalogue>
void RegisterCatalogueView(const QString& key, TCatalogue* (*catalogue)()) {
  // Captures the function that returns the catalogue, not the catalogue, so the table is first
  // asked for when a tab is opened and not while the program is starting.
  TkvFrameFactory::Instance().Register(key, [catalogue](QWidget* tab) -> QWidget* {
    auto* view = KvPlaceFrame(tab, new TView(tab));
    // The table has to be set before OpenTable, which takes no argument and works on the one the
    // view holds.
    view->SetTable(catalogue());
    view->OpenTable();
    return view;
  });
}

}  // namespace

void InstallKvIndustrialRiskUi() {
  KvRegisterIndastrialObjects();
  TkvCalcKind kind;
  kind.Code = T_kv_IndastrialRiskCalculation::FileTypeCode;
  kind.TypeName = QStringLiteral("TF_CALC_RISK_INDUSTRIAL");
  kind.Caption = QStringLiteral("Vizedav-РП");
  // kept on the server only: no local file type or extension
  kind.MakeCalculation = [](TkvCalcCollection* owner) -> TkvCalculation* {
    // The collection that asks for the calculation is passed on as its owner.
    return new T_kv_IndastrialRiskCalculation(owner);
  };
  kind.MakeEditor = MakeIndastrialRiskModelEdit;
  RegisterKvCalcKind(kind);

  // The view class must be written out, while the catalogue's type is deduced from the function. A
  // catalogue that does not fit the view's SetTable fails to compile.
  RegisterCatalogueView<TFr_kv_LiteraturesTableView>(KvIndLiteratureFrameKey, &GetLiteratureTable);
  RegisterCatalogueView<TFr_kv_ActivitysTableView>(KvIndActivityFrameKey, &GetActivitysTable);
  RegisterCatalogueView<TFr_kv_CombustibleTableViewGas>(QStringLiteral("Tfr_ia_cs_gass_"), &GetCombustibleCatalogGas);
  RegisterCatalogueView<TFr_kv_DataBaseTableViewLiquefied>(QStringLiteral("Tfr_ia_cs_liquefied_gass_"),
                                                           &GetCombustibleCatalogLiquefied);
  RegisterCatalogueView<TFr_kv_CombustibleTableViewLiquid>(QStringLiteral("Tfr_ia_cs_liquids_"),
                                                           &GetCombustibleCatalogLiquid);
  RegisterCatalogueView<TFr_kv_UnderlayersTableView>(QStringLiteral("Tfr_ia_underlayers_"), &GetUnderlayersTable);
  // the developer's pool-fire check, opened on the demo calculation
  TkvFrameFactory::Instance().Register(KvFrameKey::IaModelTest, [](QWidget* tab) -> QWidget* {
    auto* frame = KvPlaceFrame(tab, new TFr_kv_ia_ModelTest(tab));
    // Selected after the frame has been placed, so the frame already stands in its tab if the demo
    // calculation cannot be loaded.
    RunShowingErrors([frame] { frame->SelectCalculation(QStringLiteral("0151367f-a6dd-41e1-bec2-151ecd085b60")); });
    return frame;
  });
}
