/*
 * Shows in four titled rows where a calculation is stored. SetCalculation remembers the
 * calculation and fills the rows through LoadFromCalculation, or empties them through Clear when
 * given none. The rows are a copy of the values at that moment, so a later change in the
 * calculation shows only after another load.
 */
#include "calc/gui/kv_fr_calcadminpanel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_calcadminpanel_impl {

TFr_kv_Edit* AddRow(QWidget* panel, QVBoxLayout* layout, const char* name, const char* title) {
  auto* row = new TFr_kv_Edit(panel);
  row->setObjectName(QString::fromLatin1(name));
  row->SetTitle(QString::fromUtf8(title));
  row->SetReadOnly(true);
  layout->addWidget(row);
  return row;
}

}  // namespace kv_fr_calcadminpanel_impl

TFr_kv_CalcAdminPanel::TFr_kv_CalcAdminPanel(QWidget* parent) : QWidget(parent) {
  using namespace kv_fr_calcadminpanel_impl;
  setObjectName(QStringLiteral("Fr_kv_CalcAdminPanel"));
  resize(KvScaled(742, this), KvScaled(594, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(KvScaledMargins(4, 4, 4, 4, this));
  layout->setSpacing(0);

  TitleLabel = new QLabel(QStringLiteral("Информация о файле"), this);
  TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  QFont bold = TitleLabel->font();
  bold.setBold(true);
  TitleLabel->setFont(bold);
  TitleLabel->setStyleSheet(QStringLiteral("color: green;"));
  layout->addWidget(TitleLabel);

  UserID = AddRow(this, layout, "UserID", "Идентификатор полльзователя:");
  UserID->SetReadOnly(false);  // only the calculation's rows are locked
  CalcID = AddRow(this, layout, "CalcID", "Идентификатор расчёта:");
  Path = AddRow(this, layout, "Path", "Путь к файлу:");
  ParentID = AddRow(this, layout, "ParentID", "Идентификатор каталога:");
  // one title column, wide enough for the longest title in the font at hand
  int titleWidth = KvScaled(200, this);
  // All four rows get the widest width found, with a scaled 200 as the least. If the titles need
  // 180, 190, 230 and 210 and the scaled value is 200, each title column becomes 230.
  for (TFr_kv_Edit* row : {UserID, CalcID, Path, ParentID}) titleWidth = std::max(titleWidth, row->FitCaptionWidth(-1));
  for (TFr_kv_Edit* row : {UserID, CalcID, Path, ParentID}) row->SetTitleWidth(titleWidth);
  layout->addStretch(1);
}

// The rows are child widgets, deleted later by the QWidget destructor, so Clear can still write to
// them here.
TFr_kv_CalcAdminPanel::~TFr_kv_CalcAdminPanel() { Clear(); }

void TFr_kv_CalcAdminPanel::SetCalculation(TkvCalculation* calculation) {
  if (!calculation) {
    Clear();
    return;
  }
  // Remembered before the load, because LoadFromCalculation is virtual and an override may ask
  // Calculation() for it.
  FCalculation = calculation;
  LoadFromCalculation(calculation);
}

void TFr_kv_CalcAdminPanel::LoadFromCalculation(TkvCalculation* calculation) {
  // The user's id comes from the running application, not from the calculation. The other three
  // rows need a calculation that is not null.
  UserID->SetText(KvApplication()->UserId());
  CalcID->SetText(calculation->ID());
  Path->SetText(calculation->Path());
  ParentID->SetText(calculation->ParentID());
}

void TFr_kv_CalcAdminPanel::Clear() {
  for (TFr_kv_Edit* row : {UserID, CalcID, Path, ParentID}) row->SetText(QString());
  FCalculation = nullptr;
}
