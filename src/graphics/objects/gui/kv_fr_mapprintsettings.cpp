/*
 * Shows a printer's paper format, resolution, orientation and pixel size, and passes the user's
 * changes on to the printer as they are made. LoadFromObject takes the printer and has to come
 * first, since the handlers do nothing without one. A change of format, resolution or orientation
 * ends in ShowImageSize, which shows the resulting pixels; a typed width or height goes the other
 * way and reselects the format. The FSizeUpdating flag stops changes made by code on these paths
 * from being handled as the user's.
 */
#include "graphics/objects/gui/kv_fr_mapprintsettings.h"

#include "core/kv_classfactory.h"
#include "core/kv_nullable.h"
#include "graphics/objects/opengl/kv_oglschemeprinter.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Guards a flag for a scope.
struct TFlagScope {
  // Remembers the old value instead of assuming false, so scopes nest: ShowImageSize, called from
  // LoadFromObject, raises the flag again and puts back true, and the flag drops when the outer
  // scope ends.
  explicit TFlagScope(bool& flag) : Flag(flag), Old(flag) { Flag = true; }
  ~TFlagScope() { Flag = Old; }
  bool& Flag;
  bool Old;
};

// The typed integer, or none for an empty text or one that is no number.
bool TypedInt(TFr_kv_Edit* edit, int& value) {
  // On failure toInt gives 0, so callers have to test the result and not the value: "", "12a" and
  // "99999999999" all return false, while " 12 " gives 12.
  bool ok = false;
  value = edit->GetText().trimmed().toInt(&ok);
  return ok;
}

}  // namespace

TFr_kv_MapPrintSettings::TFr_kv_MapPrintSettings(QWidget* parent) : TFr_kv_ObjectEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_MapPrintSettings"));
  setWindowTitle(QStringLiteral("Параметры сохранения"));
  auto* layout = new QVBoxLayout(this);
  PaperFormatEdit = new TFr_kv_ComboBox(this);
  PaperFormatEdit->setObjectName(QStringLiteral("PaperFormatEdit"));
  PaperFormatEdit->SetTitle(QStringLiteral("Формат:"));
  PaperFormatEdit->SetDropDownList(true);
  layout->addWidget(PaperFormatEdit);
  PixelPerMillimeter = new TFr_kv_Edit(this);
  PixelPerMillimeter->setObjectName(QStringLiteral("PixelPerMillimeter"));
  PixelPerMillimeter->SetTitle(QStringLiteral("Точек на миллиметр:"));
  PixelPerMillimeter->SetRequired(true);
  layout->addWidget(PixelPerMillimeter);
  auto* panel = new QGroupBox(QStringLiteral("Ориентация:"), this);
  panel->setObjectName(QStringLiteral("Panel1"));
  auto* panelLayout = new QHBoxLayout(panel);
  Vertical = new QRadioButton(QStringLiteral("Книжная"), panel);
  Vertical->setObjectName(QStringLiteral("Vertical"));
  Horizontal = new QRadioButton(QStringLiteral("Альбомная"), panel);
  Horizontal->setObjectName(QStringLiteral("Horizontal"));
  panelLayout->addWidget(Vertical);
  panelLayout->addWidget(Horizontal);
  layout->addWidget(panel);
  ImgWidth = new TFr_kv_Edit(this);
  ImgWidth->setObjectName(QStringLiteral("ImgWidth"));
  ImgWidth->SetTitle(QStringLiteral("Ширина:"));
  layout->addWidget(ImgWidth);
  ImgHeight = new TFr_kv_Edit(this);
  ImgHeight->setObjectName(QStringLiteral("ImgHeight"));
  ImgHeight->SetTitle(QStringLiteral("Высота:"));
  layout->addWidget(ImgHeight);
  auto* previewLabel = new QLabel(QStringLiteral("Предварительный просмотр:"), this);
  previewLabel->hide();
  layout->addWidget(previewLabel);
  Preview = new QLabel(this);
  Preview->setObjectName(QStringLiteral("Preview"));
  Preview->setAlignment(Qt::AlignCenter);
  Preview->hide();
  layout->addWidget(Preview, 1);
  // present as the form has it; no preview is drawn
  PreviewTimer = new QTimer(this);
  PreviewTimer->setInterval(300);
  // Filled and selected before the signals are connected, so building the frame runs no handler.
  FillFormats();
  SelectFormat(0);
  connect(PaperFormatEdit->ComboBox(), &QComboBox::currentIndexChanged, this, [this] { PaperFormatChange(); });
  // textEdited reports typing alone, while currentIndexChanged and toggled also fire when code
  // changes the control; that is why the format and orientation handlers test FSizeUpdating.
  connect(PixelPerMillimeter->Edit(), &QLineEdit::textEdited, this, [this] { PixelPerMillimeterChange(); });
  // One connection serves both buttons: they share a parent and exclude each other, so Vertical
  // toggles whichever of them is clicked.
  connect(Vertical, &QRadioButton::toggled, this, [this] { OrientationChanged(); });
  connect(ImgWidth->Edit(), &QLineEdit::textEdited, this, [this] { ImageSizeChange(); });
  connect(ImgHeight->Edit(), &QLineEdit::textEdited, this, [this] { ImageSizeChange(); });
}

void TFr_kv_MapPrintSettings::FillFormats() {
  TkvStrings& items = PaperFormatEdit->GetItems();
  items.BeginUpdate();
  items.Clear();
  for (const TkvSchemePaperFormat* row = KvSchemePaperFormats(); row->Index != -1; ++row) {
    QString text = QString::fromUtf8(row->Caption);
    if (row->Index != 0) text += QStringLiteral(" (%1x%2 мм)").arg(row->Width).arg(row->Height);
    // The row's Index travels with the entry, so SelectFormat and GetSelectedFormat work by id and
    // do not depend on the order of the list.
    items.AddObject(text, row->Index);
  }
  items.EndUpdate();
}

void TFr_kv_MapPrintSettings::SelectFormat(int id) {
  TkvStrings& items = PaperFormatEdit->GetItems();
  int found = 0;
  for (int i = 0; i < items.Count(); ++i)
    if (items.GetObject(i).toInt() == id) {
      found = i;
      break;
    }
  PaperFormatEdit->SetItemIndex(found);
}

int TFr_kv_MapPrintSettings::GetSelectedFormat() const {
  const QVariant row = PaperFormatEdit->GetSelectedObject();
  return row.isValid() ? row.toInt() : 0;
}

void TFr_kv_MapPrintSettings::ShowImageSize() {
  if (!FPrinter) return;
  TFlagScope updating(FSizeUpdating);
  ImgWidth->SetIntValue(kvInt(FPrinter->GetImageWidth()));
  ImgHeight->SetIntValue(kvInt(FPrinter->GetImageHeight()));
}

void TFr_kv_MapPrintSettings::LoadFromObject() {
  FPrinter = Object().Checked<TkvSchemePrinter>();
  // Held for the whole load: selecting a format and checking a button fire the connected signals,
  // and the flag makes their handlers return.
  TFlagScope updating(FSizeUpdating);
  SelectFormat(FPrinter->GetPaperFormat());
  (FPrinter->GetLandscape() ? Horizontal : Vertical)->setChecked(true);
  kvInt dots(FPrinter->GetDotsPerMM());
  // The limits belong to the value, so they are set before it is handed to the edit. Both ends are
  // inclusive: 1 and 10 are accepted.
  TIntLimits* limits = dots.GetLimits(true);
  limits->SetLower(1);
  limits->SetUpper(10);
  limits->LowerInclusive = limits->UpperInclusive = true;
  PixelPerMillimeter->SetIntValue(dots);
  ShowImageSize();
}

bool TFr_kv_MapPrintSettings::SaveToObject() {
  // The pixel size is not written here, because ImageSizeChange has passed it to the printer while
  // it was typed.
  if (!FPrinter) return false;
  FPrinter->SetPaperFormat(GetSelectedFormat());
  int dots = 0;
  if (TypedInt(PixelPerMillimeter, dots)) FPrinter->SetDotsPerMM(dots);
  FPrinter->SetLandscape(Horizontal->isChecked());
  return true;
}

void TFr_kv_MapPrintSettings::PaperFormatChange() {
  if (Loading() || FSizeUpdating || !FPrinter) return;
  FPrinter->SetPaperFormat(GetSelectedFormat());
  ShowImageSize();
}

void TFr_kv_MapPrintSettings::PixelPerMillimeterChange() {
  if (Loading() || !FPrinter) return;
  int dots = 0;
  // outside 1..10 the edit shows its limits and the printer keeps its value
  if (TypedInt(PixelPerMillimeter, dots) && dots >= 1 && dots <= 10) FPrinter->SetDotsPerMM(dots);
  ShowImageSize();
}

void TFr_kv_MapPrintSettings::OrientationChanged() {
  if (Loading() || FSizeUpdating || !FPrinter) return;
  FPrinter->SetLandscape(Horizontal->isChecked());
  ShowImageSize();
}

void TFr_kv_MapPrintSettings::ImageSizeChange() {
  if (Loading() || FSizeUpdating || !FPrinter) return;
  // Covers SelectFormat below. Its index change would otherwise run PaperFormatChange, which sets
  // the listed format again and overwrites the size fields while the user is still typing.
  TFlagScope updating(FSizeUpdating);
  int width = 0, height = 0;
  // A side that is no number is skipped and the printer keeps its own. Typing 120 sets 1, then 12,
  // then 120.
  if (TypedInt(ImgWidth, width)) FPrinter->SetImageWidth(width);
  if (TypedInt(ImgHeight, height)) FPrinter->SetImageHeight(height);
  SelectFormat(FPrinter->GetPaperFormat());
}

bool EditMapPrintSettings(const QString& caption, TkvSchemePrinter* settings) {
  return ShowObjectEditForm(caption, &TFr_kv_MapPrintSettings::staticMetaObject, settings, false);
}
