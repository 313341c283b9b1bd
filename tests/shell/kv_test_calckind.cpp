#include "kv_test_calckind.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "calc/kv_calccollection.h"
#include "calc/kv_calcfile.h"
#include "core/kv_xmlnode.h"
#include "shell/kv_calckinds.h"

namespace kvtest {

namespace {

class TFieldFile : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;

protected:
  TkvTestCalcModel& Calc() const { return *static_cast<TkvTestCalcModel*>(Calculation()); }
  void WriteParams(TkvXMLNode* params) override { params->AddTextChild(QStringLiteral("Param"), Calc().Param); }
  void ReadParams(TkvXMLNode* params) override { Calc().Param = params->GetChildText(QStringLiteral("Param")); }
};

}  // namespace

void TkvTestFieldCalc::GetFileType(TkvCalcTypeInfo& info) {
  info.Code = 3;
  info.Key = QStringLiteral("TF_CALC_FIELD");
  info.Name = QStringLiteral("Vizedav-ОП (полевая модель)");
  info.Extension = QStringLiteral(".krrtef");
}

void TkvTestFieldCalc::CreateCalcFile(TkvCalcFile*& file) { file = new TFieldFile(this); }

TkvTestFieldEdit::TkvTestFieldEdit(QWidget* parent) : TFr_kv_CalculationEdit(parent) {
  ParamEdit = new QLineEdit(this);
  ParamEdit->setObjectName(QStringLiteral("ParamEdit"));
  layout()->addWidget(ParamEdit);
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

void TkvTestFieldEdit::ReadOnlyChanged() { ParamEdit->setReadOnly(IsReadOnly()); }

void TkvTestFieldEdit::LoadFromCalculation() {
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
  kind.MakeCalculation = [schema](TkvCalcCollection* owner) -> TkvCalculation* {
    return new TkvTestFieldCalc(owner, schema);
  };
  kind.MakeEditor = [](TkvCalculation*) -> IkvCalculationControl* { return new TkvTestFieldEdit; };
  RegisterKvCalcKind(kind);
}

TkvTestKindScope::~TkvTestKindScope() { UnregisterKvCalcKind(3); }

}  // namespace kvtest
