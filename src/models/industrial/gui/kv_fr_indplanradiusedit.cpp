/*
 * Fills a drop-down list with safe-radius choices and keeps it in step with a bound settings
 * object. Binding selects the row whose value equals the settings' radius, and a user's choice
 * travels back through ComboBoxChange. The settings are held by plain pointer and not owned.
 */
#include "models/industrial/gui/kv_fr_indplanradiusedit.h"

#include "models/industrial/kv_indmap.h"

#include <QComboBox>
#include <QLabel>

namespace kv_fr_indplanradiusedit_impl {

// Value, not the row number, is what the settings store: row 2 carries 8. Rows can therefore be
// reordered freely, but a changed Value changes what is written.
struct TRadiusItem {
  const char* Text;
  int Value;
};

// Two items share a text: the server tells both blast zones apart only by identifier.
const TRadiusItem RadiusItems[] = {
    {"Отобразить все зоны", T_kv_SafeRadiusSettings::kAll},
    {"Максимальная безопасная зона", 1},
    {"Зона поражения от воздействия теплового излучения пожара пролива", 8},
    {"Зона поражения от воздействия высокотемпературных продуктов сгорания", 10},
    {"Зона поражения от частей разрушающихся зданий, оборудования", 5},
    {"Зона поражения от воздействия пламени", 4},
    {"Зона поражения от воздействия ударной волны", 7},
    {"Зона поражения от воздействия теплового излучения огненного шара", 6},
    {"Зона поражения от пламени горизонтального факела", 3},
    {"Зона поражения от пламени вертикального факела", 9},
    {"Зона поражения от воздействия теплового излучения", 12},
    {"Зона поражения от воздействия ударной волны", 11},
    {"Не отображать зоны", 0},
};

}  // namespace kv_fr_indplanradiusedit_impl
using namespace kv_fr_indplanradiusedit_impl;

TFr_kv_SafeRadiusDisplayEdit::TFr_kv_SafeRadiusDisplayEdit(QWidget* parent) : TFr_kv_ComboBox(parent) {
  setObjectName(QStringLiteral("SafeRadiusDisplay"));
  Title()->setText(QStringLiteral("Безопасный радиус:"));
  SetDropDownList(true);
  ComboBox()->setMaxVisibleItems(15);
  for (const TRadiusItem& item : RadiusItems) GetItems().AddObject(QString::fromUtf8(item.Text), item.Value);
  SetItemIndex(-1);
}

void TFr_kv_SafeRadiusDisplayEdit::SetSettings(T_kv_SafeRadiusSettings* settings) {
  if (settings == FSettings) return;
  FSettings = settings;
  // ComboBoxChange returns early while updating, so showing the stored radius does not write it
  // back.
  BeginUpdate();
  if (settings)
    SelectObject(settings->GetDisplayedRadius());
  else
    SetItemIndex(-1);
  EndUpdate();
}

void TFr_kv_SafeRadiusDisplayEdit::ComboBoxChange() {
  if (IsUpdating() || !FSettings) return;
  const QVariant value = GetSelectedObject();
  // An invalid value means no row is selected and leaves the radius alone. Zero is a valid value,
  // so the last row does get written.
  if (value.isValid()) FSettings->SetDisplayedRadius(value.toInt());
}
