/*
 * Registers a calculation kind under code 3 for the lifetime of a TkvTestKindScope; its factories
 * make the calculation and an editor that copies Param to and from a line edit.
 */
#include "kv_test_calckind.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "calc/kv_calccollection.h"
#include "shell/kv_calckinds.h"

namespace kvtest {

void TkvTestFieldCalc::GetFileType(TkvCalcTypeInfo& info) {
  // These four values repeat those the scope's constructor registers, so change both together.
  info.Code = 3;
  info.Key = QStringLiteral("TF_CALC_FIELD");
  info.Name = QStringLiteral("Vizedav-ОП (полевая модель)");
  info.Extension = QStringLiteral(".krrtef");
}

void TkvTestFieldCalc::CreateCalcFile(TkvCalcFile*& file) { file = NewTestCalcFile(this); }

TkvTestFieldEdit::TkvTestFieldEdit(QWidget* parent) : TFr_kv_CalculationEdit(parent) {
  ParamEdit = new QLineEdit(this);
  ParamEdit->setObjectName(QStringLiteral("ParamEdit"));
  layout()->addWidget(ParamEdit);
  // The cast is unchecked: the base constructor must already have installed a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

void TkvTestFieldEdit::ReadOnlyChanged() { ParamEdit->setReadOnly(IsReadOnly()); }

void TkvTestFieldEdit::LoadFromCalculation() {
  // With no calculation the edit keeps its text; otherwise the object must really be a
  // TkvTestCalcModel.
  if (auto* calc = static_cast<TkvTestCalcModel*>(GetCalculation())) ParamEdit->setText(calc->Param);
}

void TkvTestFieldEdit::SaveToCalculation() {
  if (auto* calc = static_cast<TkvTestCalcModel*>(GetCalculation())) calc->Param = ParamEdit->text();
}

TkvTestKindScope::TkvTestKindScope(const QString& schema) {
  TkvCalcKind kind;
  kind.Code = 3;
  kind.TypeName = QStringLiteral("TF_CALC_FIELD");
  kind.FileTypeText = QStringLiteral("TF_CALC_FIELD");
  kind.Extension = QStringLiteral(".krrtef");
  kind.Caption = QStringLiteral("Vizedav-ОП (полевая модель)");
  // Copies schema, since the factory can run after the constructor's reference argument is gone.
  kind.MakeCalculation = [schema](TkvCalcCollection* owner) -> TkvCalculation* {
    return new TkvTestFieldCalc(owner, schema);
  };
  kind.MakeEditor = [](TkvCalculation*) -> IkvCalculationControl* { return new TkvTestFieldEdit; };
  RegisterKvCalcKind(kind);
}

// Must name the same code as kind.Code above.
TkvTestKindScope::~TkvTestKindScope() { UnregisterKvCalcKind(3); }

}  // namespace kvtest
