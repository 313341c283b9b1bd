/*
 * Holds the steps the fire risk calculators share: recalculating, validating, storing and loading.
 * RunRecalculation leaves either a risk value or a list of problems; SaveValue passes on the
 * value, and ValidateOwn turns the problems into a fatal error. Stored data carries the inputs
 * packed into one name-value text, and loading restores the controls from that text alone.
 */
#include "expert/gui/kv_fr_esfrcalculatorbase.h"

#include "calc/kv_calcinfo.h"
#include "core/kv_errorlist.h"
#include "expert/kv_expertsystem.h"
#include "expert/kv_kbcatalogue.h"
#include "platform/sysutils.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_customeditor.h"

#include <QCheckBox>
#include <QColor>
#include <QPalette>
#include <QWidget>

Tfr_kv_EsFRCalculatorBase::Tfr_kv_EsFRCalculatorBase(QWidget* parent) : Tfr_kv_DynamicControlFrame(parent) {}

Tfr_kv_EsFRCalculatorBase::~Tfr_kv_EsFRCalculatorBase() = default;

bool Tfr_kv_EsFRCalculatorBase::Validate(TkvErrorList* errorList) {
  // Both checks run before the results are combined, so the user sees the calculator's own errors
  // even when an editor fails.
  const bool editors = Tfr_kv_DynamicControlFrame::Validate(errorList);
  const bool own = ValidateOwn(errorList);
  return editors && own;
}

bool Tfr_kv_EsFRCalculatorBase::ValidateOwn(TkvErrorList* errorList) {
  // A separate list keeps errors already in errorList from affecting this result, and lets the
  // check run when errorList is null.
  TkvErrorList own;
  CheckInputs(&own);
  // A failed calculation is reported only if CheckInputs has not already given a fatal error.
  const bool failed = FCalculationFailed && own.MaxLevel() < elFatal;
  if (failed) {
    const QString text = FProblems.isEmpty() ? QStringLiteral("Ошибка в исходных данных") : FProblems.join(u"; ");
    own.AddError(QStringLiteral("Индивидуальный пожарный риск не рассчитан: ") + text, elFatal);
  }
  const bool valid = own.MaxLevel() < elError;
  if (errorList)
    for (int i = 0; i < own.Count(); ++i) {
      const TkvError* e = own.GetItem(i);
      errorList->AddSectionError(e->SectionText(), e->Text(), e->Control(), e->Level());
    }
  return valid;
}

void Tfr_kv_EsFRCalculatorBase::SaveValue(TkvDynValue* item) {
  if (item) item->SetValue(FIndividualRisk.ValueToText());
}

void Tfr_kv_EsFRCalculatorBase::BuildStoreArrays(TkvDynArray& inputs, TkvDynArray& report) {
  inputs.SetSkipEmpty(true);
  report.SetSkipEmpty(true);
  WriteValues(inputs, wmInput);
  WriteValues(report, wmReport);
  // Must follow the filling of inputs, as it packs them into the single value that
  // LoadCalculationData reads back.
  report.AddValue(inputs.GetNameValueText(), InputsTextId());
}

void Tfr_kv_EsFRCalculatorBase::SaveCalculationData(TkvCalculationDataRecord* context) {
  if (!context) return;
  TkvDynArray inputs;
  TkvDynArray report;
  BuildStoreArrays(inputs, report);
  const QStringList ids = ClearingIds();
  SaveCalculatorConfig(context->CalcID, context->TID, context->SystemName, &ids, report);
}

void Tfr_kv_EsFRCalculatorBase::LoadCalculationData(TkvCalculationDataRecord* context) {
  if (!context) return;
  QString text;
  ReadKnowledgeValue(context->CalcID, context->TID, context->SystemName, text, InputsTextId());
  ApplyInputsText(text);
}

void Tfr_kv_EsFRCalculatorBase::ApplyInputsText(const QString& text) {
  // With nothing stored, the controls keep their present values and AfterLoad is not called.
  if (text.isEmpty()) return;
  TkvDynArray array;
  array.SetNameValueText(text);
  FLoading = true;
  try {
    ReadValues(array);
  } catch (...) {
    FLoading = false;
    throw;
  }
  // The flag is lowered on both paths, and before AfterLoad, which therefore runs as outside
  // loading.
  FLoading = false;
  AfterLoad();
}

bool Tfr_kv_EsFRCalculatorBase::RunRecalculation(const std::function<kvDouble()>& calculate) {
  FCalculationFailed = false;
  FProblems.clear();
  QStringList problems;
  // The calculation runs only if CheckErrors allows it, and its exceptions become problem texts
  // instead of reaching the caller.
  if (CheckErrors(problems)) {
    try {
      FIndividualRisk = calculate();
    } catch (const Exception& e) {
      problems << e.Message();
    } catch (const std::exception& e) {
      problems << QString::fromLocal8Bit(e.what());
    }
  }
  if (problems.isEmpty()) return true;
  FProblems = problems;
  FCalculationFailed = true;
  // Drops the previous result, so that SaveValue cannot pass on a risk that belongs to older
  // inputs.
  FIndividualRisk = kvDouble();
  return false;
}

QColor Tfr_kv_EsFRCalculatorBase::ComplyColor(bool complies) {
  return complies ? QColor(0, 128, 0) : QColor(255, 0, 0);
}

void Tfr_kv_EsFRCalculatorBase::SetTextColor(QWidget* widget, const QColor& color) {
  if (!widget) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

void Tfr_kv_EsFRCalculatorBase::FitDefaultBoxes(std::initializer_list<TFr_kv_CheckBoxedEdit*> editors) {
  for (TFr_kv_CheckBoxedEdit* editor : editors) {
    QCheckBox* box = editor->CheckBox();
    const int width = box->sizeHint().width();
    // A box that already has its preferred width is skipped, which spares the editor a
    // realignment.
    if (box->width() == width) continue;
    box->setFixedWidth(width);
    editor->Realign();
  }
}
