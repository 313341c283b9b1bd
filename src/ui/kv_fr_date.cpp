/*
 * Edits a day counted from 30.12.1899, which is also the lowest date the calendar control accepts.
 * The day lives in the control and the time of day in FTimeMSecs, which the constructor takes from
 * the clock and no setter changes. Number and text setters both end in the control, and the
 * getters read it back from there.
 */
#include "ui/kv_fr_date.h"

#include "core/kv_convert.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

#include <QDateEdit>
#include <QDateTime>

#include <cmath>

namespace kv_fr_date_impl {

QDate ZeroDate() { return QDate(1899, 12, 30); }
constexpr double kMSecsPerDay = 86400000.0;

}  // namespace kv_fr_date_impl

TFr_kv_DateTimePicker::TFr_kv_DateTimePicker(QWidget* parent) : TFr_kv_CustomEditor(parent) {
  FEdit = new QDateEdit(this);
  FEdit->setObjectName(QStringLiteral("Edit"));
  FEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  FEdit->setCalendarPopup(true);
  FEdit->setDateRange(kv_fr_date_impl::ZeroDate(), QDate(9999, 12, 31));
  FEdit->setFixedHeight(KvScaled(PickerHeight, this));
  SetKvAlignWithMargins(FEdit, true, QMargins(2, 1, 2, 1));
  SetKvAlign(FEdit, TkvAlign::alClient);
  const QDateTime now = QDateTime::currentDateTime();
  FEdit->setDate(now.date());
  FTimeMSecs = now.time().msecsSinceStartOfDay();
  resize(KvScaled(442, this), height());
  Realign();
}

TDateTime TFr_kv_DateTimePicker::GetDate() const {
  return static_cast<TDateTime>(kv_fr_date_impl::ZeroDate().daysTo(FEdit->date()));
}

void TFr_kv_DateTimePicker::SetDate(TDateTime date) {
  QDate d = kv_fr_date_impl::ZeroDate();
  // The bound keeps NaN, infinities and huge values away from the integer cast. The fraction is
  // dropped: 45000.75 becomes day 45000, 15.03.2023. Day 2958466 passes here but lies past
  // 31.12.9999, so the next check leaves the zero date.
  if (std::isfinite(date) && date >= 0 && date < 3000000.0) {
    const QDate candidate = d.addDays(static_cast<qint64>(std::trunc(date)));
    if (candidate.isValid() && candidate <= FEdit->maximumDate()) d = candidate;
  }
  FEdit->setDate(d);
}

// The time is added as a fraction of a day: 06:00 is 21600000 ms, so 0.25.
TDateTime TFr_kv_DateTimePicker::GetDateTime() const { return GetDate() + FTimeMSecs / kv_fr_date_impl::kMSecsPerDay; }

QString TFr_kv_DateTimePicker::GetDateText() const { return DateToText(GetDate()); }

void TFr_kv_DateTimePicker::SetDateText(const QString& text) {
  if (text.isEmpty()) {
    FEdit->setDate(QDate::currentDate());
    return;
  }
  SetDate(TextToDate(text));
}

void TFr_kv_DateTimePicker::ArrangeControls(TkvEditorArea& area) {
  DetachAlign(FEdit);
  FEdit->setGeometry(area.Left, area.Top, std::max(0, area.Width), FEdit->height());
  area.Height = FEdit->height();
}

bool TFr_kv_DateTimePicker::GetReadOnly() const { return !FEdit->isEnabled(); }

void TFr_kv_DateTimePicker::SetReadOnly(bool value) {
  // The control's enabled state is what GetReadOnly answers from, so it is switched before the
  // base runs.
  FEdit->setEnabled(!value);
  TFr_kv_CustomEditor::SetReadOnly(value);
}

// Exact comparison works because GetDate yields whole days.
bool TFr_kv_DateTimePicker::IsEmpty() const { return GetDate() == 0; }
