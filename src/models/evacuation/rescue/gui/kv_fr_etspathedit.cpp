/*
 * Edits one rescue path: name, next path, type, dimensions and speeds, with passing times and
 * stair length worked out as the user types. LoadFromItem fills the controls from the item,
 * signals of the edits keep dependent fields in step, CheckErrors refuses a target that closes a
 * loop, and SaveToItem writes the values back. Length and LadderProjection mirror each other,
 * since the item stores one length for both kinds of path. Handlers that would overwrite loaded
 * values test Loading() first.
 */
#include "models/evacuation/rescue/gui/kv_fr_etspathedit.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "graphics/engine/kv_graphicobject.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "platform/sysutils.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_etspathedit_impl {

// Least title width before scaling; a longer title widens all of them.
constexpr int kPathTitleWidth = 440;
constexpr int kHintMaxHeight = 50;
// A stair height above this counts as 0 in UpdateLadderLength.
constexpr double kHighestLadder = 10000;

// The hints tell the user that on stairs the two speeds belong to opposite directions, the rule
// PathDefaultSpeed follows.
const QString EtsHintIntro =
    QStringLiteral("При вводе скорости движения персонала с человеком и без, необходимо учитывать следующий нюанс:");
const QString EtsHintUp = QStringLiteral(
    "По лестнице ВВЕРХ персонал с человеком поднимается, без человека персонал спускается по лестнице ВНИЗ.");
const QString EtsHintDown = QStringLiteral(
    "По лестнице ВНИЗ персонал с человеком спускается, без человека персонал поднимается по лестнице ВВЕРХ.");

// The number an edit shows; 0 for an empty text or one that is no number.
double PathNumberOf(const TFr_kv_Edit* edit) {
  // Called on every keystroke, so a half-typed number is normal and must not raise out of a signal
  // handler.
  try {
    const kvDouble value = edit->GetValue();
    return value.IsNull() ? 0.0 : value.Value();
  } catch (const std::exception&) {
    return 0.0;
  }
}

void SetPathNumber(TFr_kv_Edit* edit, double value) { edit->SetText(FloatToText(value)); }

// Length ÷ speed to 4 decimals, empty for no speed.
void SetPassingTime(TFr_kv_Edit* time, const TFr_kv_Edit* length, const TFr_kv_Edit* speed) {
  // No speed, or one that cannot be read, leaves the time empty, which also avoids dividing by
  // zero. Length 10 at speed 3 gives 3.3333.
  const double v = PathNumberOf(speed);
  time->SetText(v == 0.0 ? QString() : FloatToText(EtsRoundHalfEven(PathNumberOf(length) / v)));
}

// The speed a type offers by default: on stairs the way back runs the other direction.
kvDouble PathDefaultSpeed(int type, bool withPeople) {
  // For a stair up, the speed with a person is the one for going up and the speed without is the
  // one for going down; a stair down swaps them. Other types use one key for both.
  switch (type) {
    case etsPathStairUp: return GetDefaultSpeed(withPeople ? etsPathStairUp : etsPathStairDown, withPeople);
    case etsPathStairDown: return GetDefaultSpeed(withPeople ? etsPathStairDown : etsPathStairUp, withPeople);
    default: return GetDefaultSpeed(type, withPeople);
  }
}

TPoint3 PathStartOf(TkvEtsPath* path) {
  // A missing path or one without points gives a default point, so the caller can subtract without
  // testing.
  TkvPoints* points = path ? path->GetPoints() : nullptr;
  return points && points->GetCount() > 0 ? points->GetItem(0)->GetPoint() : TPoint3{};
}

}  // namespace kv_fr_etspathedit_impl

using namespace kv_fr_etspathedit_impl;

TFr_kv_SalvationPathEdit::TFr_kv_SalvationPathEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_SalvationPathEdit"));
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  rows->setSpacing(0);
  // Every editor made by place is collected here, so that all titles can get one common width at
  // the end.
  std::vector<TFr_kv_CustomEditor*> titled;
  const auto place = [&](auto* editor, QWidget* owner, QVBoxLayout* into, const QString& name, const QString& title,
                         int kind) {
    (void)owner;
    editor->setObjectName(name);
    editor->SetTitle(title);
    editor->SetValueKind(kind);
    into->addWidget(editor);
    titled.push_back(editor);
    return editor;
  };
  NameEdit = place(new TFr_kv_Edit(content), content, rows, QStringLiteral("NameEdit"),
                   QStringLiteral("Наименование пути спасения:"), 0);
  PathTo = place(new TFr_kv_ComboBox(content), content, rows, QStringLiteral("PathTo"), QStringLiteral("Куда:"), 0);
  // A fixed list without free typing: ChosenTarget finds the path by its position, so a typed name
  // would mean nothing.
  PathTo->SetDropDownList(true);
  PathTypeItems =
      place(new TFr_kv_ComboBox(content), content, rows, QStringLiteral("PathTypeItems"), QStringLiteral("Тип:"), 0);
  PathTypeItems->SetDropDownList(true);
  QStringList types;
  // The entry with key 0 is not offered. SelectedType reads the table by list position and
  // LoadFromItem selects position type - 1, so keys 1, 2 and 3 must come first in the table, in
  // that order.
  for (const TkvEtsPathSpeeds& type : KvEtsPathTypes)
    if (type.Key != 0) types << QString::fromUtf8(type.Name);
  PathTypeItems->SetItemTexts(types);
  Length = place(new TFr_kv_Edit(content), content, rows, QStringLiteral("Length"), QStringLiteral("Длинна (L), м:"), 2);

  // Stands in for the Length edit when the type is a stair; UpdateControls shows one or the other.
  LadderPanel = new QFrame(content);
  LadderPanel->setObjectName(QStringLiteral("LadderPanel"));
  auto* ladderRows = new QVBoxLayout(LadderPanel);
  ladderRows->setContentsMargins(0, 0, 0, 0);
  ladderRows->setSpacing(0);
  LadderHeader = new QLabel(QStringLiteral("Размеры лестничного марша"), LadderPanel);
  LadderHeader->setObjectName(QStringLiteral("LadderHeader"));
  LadderHeader->setAlignment(Qt::AlignCenter);
  ladderRows->addWidget(LadderHeader);
  LadderHeight = place(new TFr_kv_Edit(LadderPanel), LadderPanel, ladderRows, QStringLiteral("LadderHeight"),
                       QStringLiteral("Высота лестничного марша (H), м:"), 2);
  LadderProjection = place(new TFr_kv_Edit(LadderPanel), LadderPanel, ladderRows, QStringLiteral("LadderProjection"),
                           QStringLiteral("Длинна проекции лестничного марша (X), м:"), 2);
  LadderLength = place(new TFr_kv_Edit(LadderPanel), LadderPanel, ladderRows, QStringLiteral("LadderLength"),
                       QStringLiteral("Длинна лестничного марша (L), м:"), 2);
  LadderWarning = new QLabel(QStringLiteral("ВНИМАНИЕ:"), LadderPanel);
  LadderWarning->setObjectName(QStringLiteral("LadderWarning"));
  ladderRows->addWidget(LadderWarning);
  LadderHint = new QLabel(LadderPanel);
  LadderHint->setObjectName(QStringLiteral("LadderHint"));
  LadderHint->setWordWrap(true);
  ladderRows->addWidget(LadderHint);
  rows->addWidget(LadderPanel);

  SpeedWithPeople = place(new TFr_kv_CheckBoxedEdit(content), content, rows, QStringLiteral("SpeedWithPeople"),
                          QStringLiteral("Скорость с человеком (Vc), м/мин:"), 2);
  SpeedWithoutPeople = place(new TFr_kv_CheckBoxedEdit(content), content, rows, QStringLiteral("SpeedWithoutPeople"),
                             QStringLiteral("Скорость без человека (V), м/мин:"), 2);
  TimeWithPeople = place(new TFr_kv_Edit(content), content, rows, QStringLiteral("TimeWithPeople"),
                         QStringLiteral("Время прохождения участка пути спасения с человеком (tc,прох), мин:"), 2);
  TimeWithoutPeople = place(new TFr_kv_Edit(content), content, rows, QStringLiteral("TimeWithoutPeople"),
                            QStringLiteral("Время прохождения участка пути спасения без человека (t,прох), мин:"), 2);
  rows->addStretch(1);
  // These three are computed from other fields, so typing into them would be overwritten.
  for (TFr_kv_Edit* readOnly : {TimeWithPeople, TimeWithoutPeople, LadderLength}) readOnly->SetReadOnly(true);
  // required and above 0 where shown
  for (TFr_kv_Edit* positive : {Length, LadderLength, LadderHeight}) {
    positive->SetRequired(true);
    positive->DoubleLimits().SetLower(0.0);
    // Makes the bound strict: 0 itself is refused, 0.01 passes.
    positive->DoubleLimits().LowerInclusive = false;
  }
  // The widest title decides, with 6 pixels to spare: if the scaled minimum is 440 and a title
  // measures 500, all get 506 and the edits line up.
  int titleWidth = KvScaled(kPathTitleWidth, this);
  for (TFr_kv_CustomEditor* editor : titled)
    titleWidth = std::max(titleWidth, editor->Title()->fontMetrics().horizontalAdvance(editor->GetTitle()) + 6);
  for (TFr_kv_CustomEditor* editor : titled) editor->SetTitleWidth(titleWidth);

  // activated comes only from a choice by the user, so setting an index in LoadFromItem does not
  // run these two handlers. textChanged also comes from text set by code, which is why the
  // handlers behind it need the Loading() tests.
  connect(PathTo->ComboBox(), &QComboBox::activated, this, [this] { PathToComboBoxChange(); });
  connect(PathTypeItems->ComboBox(), &QComboBox::activated, this, [this] { PathTypeItemsComboBoxChange(); });
  connect(Length->Edit(), &QLineEdit::textChanged, this, [this] { LengthEditChange(); });
  connect(LadderProjection->Edit(), &QLineEdit::textChanged, this, [this] { LadderProjectionEditChange(); });
  connect(LadderHeight->Edit(), &QLineEdit::textChanged, this, [this] { UpdateLadderLength(); });
  connect(SpeedWithPeople->Edit(), &QLineEdit::textChanged, this, [this] { UpdateTimes(); });
  connect(SpeedWithoutPeople->Edit(), &QLineEdit::textChanged, this, [this] { UpdateTimes(); });
  resize(titleWidth + KvScaled(300, this), KvScaled(420, this));
}

int TFr_kv_SalvationPathEdit::SelectedType() const {
  const int index = PathTypeItems->GetItemIndex();
  // No selection is index -1 and gives 0, which the rest of the frame reads as no type.
  return index >= 0 && index < 3 ? KvEtsPathTypes[index].Key : 0;
}

TkvEtsPath* TFr_kv_SalvationPathEdit::ChosenTarget() const {
  const int index = PathTo->GetItemIndex();
  // Entry 0 means outside and gives null, as does an index out of range.
  return index > 0 && index < int(FTargets.size()) ? FTargets[size_t(index)] : nullptr;
}

QString TFr_kv_SalvationPathEdit::HintText(int type) {
  if (type == etsPathStairUp) return EtsHintIntro + QLatin1Char('\n') + EtsHintUp;
  if (type == etsPathStairDown) return EtsHintIntro + QLatin1Char('\n') + EtsHintDown;
  return QString();
}

void TFr_kv_SalvationPathEdit::LoadFromItem() {
  auto* path = Object().Checked<TkvEtsPath>();
  // FTargets runs parallel to the names in the combo box, with null in slot 0 for outside. Both
  // lists must grow together.
  FTargets.assign(1, nullptr);
  QStringList names{kvsEtsToOutside};
  if (TkvEtsPathTable* paths = path->GetPathTable())
    for (int i = 0; i < paths->GetCount(); ++i)
      if (TkvEtsPath* other = paths->GetPath(i); other != path) {
        FTargets.push_back(other);
        names << other->GetName();
      }
  PathTo->SetItemTexts(names);
  NameEdit->SetText(path->GetName());
  // The search skips slot 0. With the targets null, A, B and the next path B the index is 2; a
  // next path not found in the table is shown as outside.
  const auto next = std::find(FTargets.begin() + 1, FTargets.end(), path->GetNextPath());
  PathTo->SetItemIndex(path->GetNextPath() && next != FTargets.end() ? int(next - FTargets.begin()) : 0);
  const int type = path->GetType().IsNull() ? 0 : path->GetType().Value();
  // A null or unknown type selects nothing (-1), it does not fall back to the first entry.
  PathTypeItems->SetItemIndex(type >= 1 && type <= 3 ? type - 1 : -1);
  SetPathNumber(Length, path->GetLength());
  // The stored length goes into both fields, so whichever one the type shows starts with the right
  // number.
  SetPathNumber(LadderProjection, path->GetLength());
  SpeedWithPeople->SetDoubleValue(path->GetSpeedWithPeople());
  SpeedWithoutPeople->SetDoubleValue(path->GetSpeedWithoutPeople());
  if (path->IsHorizontal())
    SetPathNumber(LadderHeight, 0);
  else
    LadderHeight->SetText(path->GetLadderHeight().ToText());
  // Called by hand, because setting the type index above does not signal. The times and the stair
  // length come last, when all the fields they read are filled.
  UpdateControls();
  UpdateSpeedDefaults();
  UpdateTimes();
  UpdateLadderLength();
}

void TFr_kv_SalvationPathEdit::UpdateControls() {
  const int type = SelectedType();
  // With no type chosen both the length and the stair panel are hidden.
  SetVisibleBelow(Length, PathTypeItems, type == etsPathHorizontal);
  SetVisibleBelow(LadderPanel, PathTypeItems, type == etsPathStairUp || type == etsPathStairDown);
  FrameResize();
}

void TFr_kv_SalvationPathEdit::FrameResize() {
  // Nothing to measure while the panel is hidden; UpdateControls calls this again after showing
  // it.
  if (LadderPanel->isHidden()) return;
  const int width = std::max(1, LadderHint->width());
  // A label that cannot derive its height from its width returns a negative number, and its size
  // hint is used instead. Unscaled, a text needing 36 gets 36 and one needing 80 is held to 50.
  int needed = LadderHint->heightForWidth(width);
  if (needed < 0) needed = LadderHint->sizeHint().height();
  LadderHint->setFixedHeight(std::min(KvScaled(kHintMaxHeight, this), std::max(0, needed)));
  LadderPanel->adjustSize();
}

void TFr_kv_SalvationPathEdit::UpdateSpeedDefaults() {
  const int type = SelectedType();
  const kvDouble with = PathDefaultSpeed(type, true);
  const kvDouble without = PathDefaultSpeed(type, false);
  // Where a type has no default speed, the edit keeps the default it had before.
  if (!with.IsNull()) SpeedWithPeople->SetDefaultValueMode(FloatToText(with.Value()), 3);
  if (!without.IsNull()) SpeedWithoutPeople->SetDefaultValueMode(FloatToText(without.Value()), 3);
  LadderHint->setText(HintText(type));
  FrameResize();
}

void TFr_kv_SalvationPathEdit::PathTypeItemsComboBoxChange() {
  UpdateControls();
  // Changing the type also replaces the speed defaults; while loading, LoadFromItem does that
  // itself at the proper step.
  if (!Loading()) UpdateSpeedDefaults();
}

void TFr_kv_SalvationPathEdit::LengthEditChange() {
  // Typing 12 here puts 12 into the projection, whose handler then aims to set Length to 12 again.
  // QLineEdit signals textChanged only for a text that differs, so the exchange stops there.
  if (!Loading()) LadderProjection->SetText(Length->GetText());
  UpdateTimes();
}

void TFr_kv_SalvationPathEdit::LadderProjectionEditChange() {
  // Not copied back during a load or while the edit itself is being updated; the stair length is
  // recomputed in any case.
  if (!Loading() && !LadderProjection->IsUpdating()) Length->SetText(LadderProjection->GetText());
  UpdateLadderLength();
}

void TFr_kv_SalvationPathEdit::UpdateTimes() {
  // Stairs are timed by this field too, which holds their projection; any new way of changing the
  // projection must keep the two equal.
  SetPassingTime(TimeWithPeople, Length, SpeedWithPeople);
  SetPassingTime(TimeWithoutPeople, Length, SpeedWithoutPeople);
}

void TFr_kv_SalvationPathEdit::UpdateLadderLength() {
  const double x = PathNumberOf(LadderProjection);
  double h = PathNumberOf(LadderHeight);
  // The stair length is the hypotenuse: projection 3 and height 4 give 5. A height of 20000 is
  // taken as 0, so the result is then the projection alone, 3.
  if (h > kHighestLadder) h = 0;
  SetPathNumber(LadderLength, x == 0 && h == 0 ? 0.0 : EtsRoundHalfEven(std::sqrt(x * x + h * h)));
}

void TFr_kv_SalvationPathEdit::PathToComboBoxChange() {
  if (Loading()) return;
  auto* path = Object().Checked<TkvEtsPath>();
  TkvEtsPath* target = ChosenTarget();
  // Outside has no start point to measure to, so the length stored in the item is put back,
  // replacing a number typed meanwhile.
  double length = path->GetLength();
  if (target) {
    // A path ends where the next one starts, so the distance between the two starts is offered as
    // its length: (0,0,0) and (3,4,0) give 5.
    const TPoint3 a = PathStartOf(path), b = PathStartOf(target);
    const double dx = b.X - a.X, dy = b.Y - a.Y, dz = b.Z - a.Z;
    length = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  SetPathNumber(Length, EtsRoundHalfEven(length));
  // a stair keeps its length in the projection
  LadderProjection->SetText(Length->GetText());
  UpdateTimes();
  UpdateLadderLength();
}

bool TFr_kv_SalvationPathEdit::CheckErrors(TkvErrorList* errorList) {
  // The base class checks come first, and their result can only be turned to false by what
  // follows.
  bool valid = TFr_kv_DataBaseItemEdit::CheckErrors(errorList);
  // the shown ladder length is checked although the user cannot type into it
  if (LadderLength->IsShown() && !LadderLength->Validate(errorList, false)) valid = false;
  auto* path = Object().As<TkvEtsPath>();
  TkvEtsPath* target = ChosenTarget();
  // The target is tested before it is linked. If A already leads to B, choosing A as the target of
  // B would close a loop, and the message is tied to the PathTo box.
  if (path && target && path->CheckCycle(target, false) && errorList)
    errorList->AddError(Format(QString::fromUtf8(KvEtsPathLoop), {path->GetName(), target->GetName()}), 4, PathTo);
  // A list that already holds errors also makes the result false, even when every field here is
  // valid.
  return valid && (!errorList || errorList->Count() == 0);
}

bool TFr_kv_SalvationPathEdit::SaveToItem() {
  auto* path = Object().Checked<TkvEtsPath>();
  path->SetName(NameEdit->GetText());
  const int type = SelectedType();
  // No selection is stored as a null type, not as 0.
  path->SetType(type == 0 ? kvInt() : kvInt(type));
  path->SetSpeedWithPeople(SpeedWithPeople->GetValue());
  path->SetSpeedWithoutPeople(SpeedWithoutPeople->GetValue());
  // Links without a loop test of its own; that test is in CheckErrors.
  path->SetNextPath(ChosenTarget());
  if (type == etsPathHorizontal) {
    path->SetLength(PathNumberOf(Length));
    // A level path must not keep the height from a time when it was a stair, so it is cleared.
    path->SetLadderHeight(kvDouble());
  } else {
    // Stairs, and also a path with no type, store the projection as their length. The slanted
    // length is never saved, as it follows from projection and height.
    path->SetLength(PathNumberOf(LadderProjection));
    path->SetLadderHeight(LadderHeight->GetValue());
  }
  return true;
}

void TFr_kv_SalvationPathEdit::ReadOnlyChanged() {
  // Goes over the controls of the whole frame, so leaving the read-only mode would also open the
  // computed fields; they are locked again right after.
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  for (TFr_kv_Edit* readOnly : {LadderLength, TimeWithPeople, TimeWithoutPeople}) readOnly->SetReadOnly(true);
}
