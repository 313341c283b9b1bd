/*
 * Edits the page settings of a PDF export: paper format, orientation and four margins that can be
 * switched off together. The constructor builds the controls and fills the format list before it
 * preselects an entry. Loading copies the margins in and derives the padding mode from them;
 * saving writes format and margins straight into the settings object.
 */
#include "ui/kv_fr_objecteditpdf.h"

#include "core/kv_nullable.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_paperorientation.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_layout.h"
#include "ui/kv_pdfsettingsbase.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv_fr_objecteditpdf_impl {
// The parent must already have its layout, as the new field is appended to it; the order of the
// calls is the order on screen.
TFr_kv_Edit* PaddingEdit(QWidget* parent, const char* name, const QString& title) {
  auto* edit = new TFr_kv_Edit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->Title()->setText(title);
  parent->layout()->addWidget(edit);
  return edit;
}
// A field left empty thus saves as a margin of 0.
double OrZero(const kvDouble& v) { return v.IsNull() ? 0.0 : v.Value(); }
}  // namespace kv_fr_objecteditpdf_impl

TFr_kv_PDFExportSettings::TFr_kv_PDFExportSettings(QWidget* parent) : TFr_kv_ObjectEdit(parent) {
  using kv_fr_objecteditpdf_impl::PaddingEdit;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  PaperFormatEdit = new TFr_kv_ComboBox(this);
  PaperFormatEdit->setObjectName(QStringLiteral("PaperFormatEdit"));
  PaperFormatEdit->Title()->setText(QStringLiteral("Формат бумаги:"));
  PaperFormatEdit->SetDropDownList(true);
  layout->addWidget(PaperFormatEdit);
  Orientation = new TFr_kv_PaperOrientation(this);
  Orientation->setObjectName(QStringLiteral("Orientation"));
  layout->addWidget(Orientation);
  auto* bottomLine = new QFrame(this);
  bottomLine->setObjectName(QStringLiteral("BottomLine"));
  bottomLine->setFrameShape(QFrame::HLine);
  layout->addWidget(bottomLine);

  PanelPaddingMode = new QWidget(this);
  PanelPaddingMode->setObjectName(QStringLiteral("PanelPaddingMode"));
  auto* modeLayout = new QHBoxLayout(PanelPaddingMode);
  modeLayout->addWidget(new QLabel(QStringLiteral("Отступы:"), PanelPaddingMode));
  BtnWithPadding = new QRadioButton(QStringLiteral("С отступами"), PanelPaddingMode);
  BtnWithPadding->setObjectName(QStringLiteral("BtnWithPadding"));
  BtnWithoutPadding = new QRadioButton(QStringLiteral("Без отступов"), PanelPaddingMode);
  BtnWithoutPadding->setObjectName(QStringLiteral("BtnWithoutPadding"));
  // Checked before toggled is connected below, so PaddingModeClick does not run while PanelPadding
  // is still null.
  BtnWithPadding->setChecked(true);
  modeLayout->addWidget(BtnWithPadding);
  modeLayout->addWidget(BtnWithoutPadding);
  modeLayout->addStretch(1);
  layout->addWidget(PanelPaddingMode);

  PanelPadding = new QWidget(this);
  PanelPadding->setObjectName(QStringLiteral("PanelPadding"));
  auto* paddingLayout = new QVBoxLayout(PanelPadding);
  paddingLayout->setContentsMargins(0, 0, 0, 0);
  paddingLayout->setSpacing(0);
  PaddingLeft = PaddingEdit(PanelPadding, "PaddingLeft", QStringLiteral("Слева, мм:"));
  PaddingRight = PaddingEdit(PanelPadding, "PaddingRight", QStringLiteral("Справа, мм:"));
  PaddingTop = PaddingEdit(PanelPadding, "PaddingTop", QStringLiteral("Сверху, мм:"));
  PaddingBottom = PaddingEdit(PanelPadding, "PaddingBottom", QStringLiteral("Снизу, мм:"));
  layout->addWidget(PanelPadding);
  // Takes up the spare height, so the rows stay at the top when the padding fields are hidden.
  layout->addStretch(1);

  // toggled also follows checks made by program
  connect(BtnWithPadding, &QRadioButton::toggled, this, [this] { PaddingModeClick(); });

  FillPaperFormats();
  // Comes after the fill, which leaves the first entry current.
  SelectPaperFormat(KvFindPaperFormat("A1"));
}

void TFr_kv_PDFExportSettings::FillPaperFormats() {
  QComboBox* combo = PaperFormatEdit->ComboBox();
  combo->clear();
  // Each entry carries the address of its format, so the loop variable must stay a reference, and
  // the list must keep its place in memory as long as the combo uses it.
  for (const TkvPaperFormat& f : KvPDFPaperFormats())
    combo->addItem(QString::fromLatin1(f.Name), QVariant::fromValue(reinterpret_cast<quintptr>(&f)));
  combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

void TFr_kv_PDFExportSettings::SelectPaperFormat(const TkvPaperFormat* format) {
  QComboBox* combo = PaperFormatEdit->ComboBox();
  // Compares addresses, not names: a copy of a format is not found, even with an equal name. The
  // first entry is then chosen, or none in an empty list.
  const int index = combo->findData(QVariant::fromValue(reinterpret_cast<quintptr>(format)));
  combo->setCurrentIndex(index >= 0 ? index : (combo->count() > 0 ? 0 : -1));
}

const TkvPaperFormat* TFr_kv_PDFExportSettings::GetPaperFormat() const {
  QComboBox* combo = PaperFormatEdit->ComboBox();
  if (combo->currentIndex() < 0) return nullptr;
  return reinterpret_cast<const TkvPaperFormat*>(combo->currentData().value<quintptr>());
}

void TFr_kv_PDFExportSettings::PaddingModeClick() {
  // The fields' values play no part in a save while this mode is off.
  SetVisibleBelow(PanelPadding, PanelPaddingMode, BtnWithPadding->isChecked());
}

void TFr_kv_PDFExportSettings::LoadFromObject() {
  // An object of another class raises the checked-cast error, which Reload shows to the user.
  auto* scene = Object().Checked<TkvPDFSceneSettings>();
  const TkvPdfMargins& m = scene->Margins;
  PaddingLeft->SetDoubleValue(kvDouble(m.Left()));
  PaddingRight->SetDoubleValue(kvDouble(m.Right()));
  PaddingTop->SetDoubleValue(kvDouble(m.Top()));
  PaddingBottom->SetDoubleValue(kvDouble(m.Bottom()));
  // One margin above zero is enough: 0, 0, 5, 0 selects the mode with padding, and four zeros
  // select the one without.
  const bool any = m.Left() > 0 || m.Right() > 0 || m.Top() > 0 || m.Bottom() > 0;
  (any ? BtnWithPadding : BtnWithoutPadding)->setChecked(true);
  // Called directly because setChecked on a button that is already checked emits no toggled
  // signal.
  PaddingModeClick();
  for (TFr_kv_Edit* edit : {PaddingLeft, PaddingRight, PaddingTop, PaddingBottom}) {
    TDoubleLimits& limits = edit->DoubleLimits();
    // Zero itself is allowed, and there is no upper bound.
    limits.SetLower(0);
    limits.ClearUpper();
    limits.MessageText.clear();
    limits.LowerInclusive = true;
    limits.Check = true;
  }
}

bool TFr_kv_PDFExportSettings::SaveToObject() {
  using kv_fr_objecteditpdf_impl::OrZero;
  auto* scene = Object().Checked<TkvPDFSceneSettings>();
  const TkvPaperFormat* format = GetPaperFormat();
  // With no current entry the save falls back to A4, not to the A1 that the constructor
  // preselects.
  if (!format) format = KvFindPaperFormat("A4");
  // Orientation 1 builds a new format without a name from the entry's Height and Width, passed in
  // that order; otherwise the entry is copied whole. Both store a value, so the shared list entry
  // stays unchanged.
  if (Orientation->GetOrientation() == 1)
    scene->PaperFormat = TkvPaperFormat{QByteArray(), format->Height, format->Width};
  else
    scene->PaperFormat = *format;
  TkvPdfMargins& m = scene->Margins;
  if (BtnWithPadding->isChecked()) {
    m.SetLeft(OrZero(PaddingLeft->GetValue()));
    m.SetRight(OrZero(PaddingRight->GetValue()));
    m.SetTop(OrZero(PaddingTop->GetValue()));
    m.SetBottom(OrZero(PaddingBottom->GetValue()));
    m.Mode = 0;
  } else {
    // Four zeros also make the next load select the mode without padding.
    m.SetLeft(0);
    m.SetRight(0);
    m.SetTop(0);
    m.SetBottom(0);
  }
  return true;
}

bool ShowPDFExportSettings(const QString& caption, TkvPDFSceneSettings* scene) {
  // The scene is edited in place: a save through the frame changes the caller's object directly.
  // The form gets the frame's meta object, not a ready frame.
  return ShowObjectEditForm(caption, &TFr_kv_PDFExportSettings::staticMetaObject, scene, false);
}
