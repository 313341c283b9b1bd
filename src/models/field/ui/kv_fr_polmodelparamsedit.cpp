/*
 * Adds two numeric edits to the common field-model parameter editor and carries their values both
 * ways between the frame and the model parameters. Saving runs in two steps: ReadValues copies the
 * edits into FEf and FCriticalQ, and WriteValues moves those copies into the parameters. The load,
 * read and write overrides each run the base version first.
 */
#include "models/field/ui/kv_fr_polmodelparamsedit.h"

#include <QTabWidget>

#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "ui/kv_fr_checkboxededit.h"

TFr_kv_PolModelParamsEdit::TFr_kv_PolModelParamsEdit(QWidget* parent) : TFr_kv_PolModelCustomParamsEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolModelParamsEdit"));
  Ef = NewNumberEdit(TabMain, QStringLiteral("Ef"),
                     QStringLiteral("Среднеповерхностная плотность теплового излучения пламени, кВт/м²:"),
                     MassCombustSubstM2);
  CriticalQ = NewNumberEdit(TabOfp, QStringLiteral("CriticalQ"),
                            QStringLiteral("Предельно допустимая интенсивность теплового потока q, кВт/м²:"));
  // Hiding keeps the page and its controls alive inside the tab widget.
  Tabs->setTabVisible(Tabs->indexOf(TabDataSnapShots), false);
  Ef->SetDefaultValueMode(QStringLiteral("40"), 3);
  CriticalQ->SetDefaultValueMode(QStringLiteral("1.4"), 3);
  // the base set its editors read-only before these two existed
  Ef->SetReadOnly(ReadOnly());
  CriticalQ->SetReadOnly(ReadOnly());
  FitDefaultBoxes();
}

void TFr_kv_PolModelParamsEdit::LoadFromModel() {
  TFr_kv_PolModelCustomParamsEdit::LoadFromModel();
  TkvPolModelParams* params = Params();
  if (!params) return;
  Ef->SetDoubleValue(params->ef);
  CriticalQ->SetDoubleValue(params->critical_q);
}

void TFr_kv_PolModelParamsEdit::ReadValues() {
  TFr_kv_PolModelCustomParamsEdit::ReadValues();
  FEf = Ef->GetValue();
  FCriticalQ = CriticalQ->GetValue();
}

// Takes the copies, not the edits, so ReadValues must have run before it, and Params() must be
// non-null by then.
void TFr_kv_PolModelParamsEdit::WriteValues() {
  TFr_kv_PolModelCustomParamsEdit::WriteValues();
  TkvPolModelParams* params = Params();
  params->ef = FEf;
  params->critical_q = FCriticalQ;
}
