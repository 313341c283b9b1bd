/*
 * Builds the editor for one risk point: a tab with name and code, and a tab with its coordinates.
 * Loading copies the texts into the fields and points the adapter FVertex at the point's first
 * vertex, and the coordinate editor works through that adapter. Saving writes the texts and then
 * has the coordinate editor store its values. Position holds a bare pointer to FVertex, so it has
 * to be detached before the adapter is emptied or destroyed.
 */
#include "models/industrial/gui/kv_fr_indplanpointedit.h"

#include "models/industrial/gui/kv_fr_indplancoordsedit.h"
#include "models/industrial/gui/kv_indplaneditors.h"
#include "models/industrial/kv_indkinds.h"
#include "ui/kv_fr_objecteditpoint.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_textlimit.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

const char* const kvIndErrNotRiskPoint = "Объект \"%s\" не является точкой риска.";

TFr_kv_RiskPointEdit::TFr_kv_RiskPointEdit(QWidget* parent)
    : TFr_kv_ObjectEdit(parent), FVertex(std::make_unique<TkvIndVertexPoint>()) {
  setObjectName(QStringLiteral("Fr_kv_RiskPointEdit"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(PageControl);
  auto* params = new QWidget(PageControl);
  params->setObjectName(QStringLiteral("TabParams"));
  auto* rows = new QVBoxLayout(params);
  NameEdit = new TFr_kv_Edit(params);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->Title()->setText(QStringLiteral("Наименование:"));
  NameEdit->SetRequired(true);
  KvLimitTextLength(NameEdit->Edit(), 255);
  Code = new TFr_kv_Edit(params);
  Code->setObjectName(QStringLiteral("Code"));
  Code->Title()->setText(QStringLiteral("Шифр:"));
  KvLimitTextLength(Code->Edit(), 255);
  rows->addWidget(NameEdit);
  rows->addWidget(Code);
  rows->addStretch(1);
  PageControl->addTab(params, QStringLiteral("Параметры"));
  auto* coords = new QWidget(PageControl);
  coords->setObjectName(QStringLiteral("TabCoordinates"));
  auto* coordRows = new QVBoxLayout(coords);
  Position = new TFr_kv_PointEdit(coords);
  Position->setObjectName(QStringLiteral("Position"));
  coordRows->addWidget(Position);
  coordRows->addStretch(1);
  PageControl->addTab(coords, QStringLiteral("Координаты"));
}

// FVertex is a member and dies before the base class deletes the child widgets, so Position would
// otherwise outlive the adapter it points to.
TFr_kv_RiskPointEdit::~TFr_kv_RiskPointEdit() { Position->SetPoint(nullptr); }

void TFr_kv_RiskPointEdit::LoadFromObject() {
  auto* point = KvIndEditedAs<T_kv_RiskPoint>(Object(), QString::fromUtf8(kvIndErrNotRiskPoint));
  NameEdit->SetText(point->GetName());
  Code->SetText(point->GetCode());
  FVertex->SetVertex(point->EnsureFirstVertex());
  // The adapter's address is the same on each load. Passing null first makes the second call a
  // real change of point even when the previous load set the same pointer.
  Position->SetPoint(nullptr);
  Position->SetPoint(FVertex.get());
}

bool TFr_kv_RiskPointEdit::SaveToObject() {
  auto* point = KvIndEditedAs<T_kv_RiskPoint>(Object(), QString::fromUtf8(kvIndErrNotRiskPoint));
  point->SetName(NameEdit->GetText());
  point->SetCode(Code->GetText());
  Position->Save(true);
  return true;
}

void TFr_kv_RiskPointEdit::ReadOnlyChanged() {
  NameEdit->SetReadOnly(ReadOnly());
  Code->SetReadOnly(ReadOnly());
  Position->SetReadOnly(ReadOnly());
}

// Position lets go of the adapter before the adapter loses its vertex, so the coordinate editor is
// not left bound to an adapter with nothing behind it.
void TFr_kv_RiskPointEdit::CancelEdit() {
  NameEdit->SetText(QString());
  Code->SetText(QString());
  Position->SetPoint(nullptr);
  FVertex->SetVertex(nullptr);
}
