/*
 * Shows one option's title and value under a two-column header whose first section doubles as the
 * editor's caption width. A load replaces the editor with one created for the option, and a save
 * writes through that editor into the bound object. The caption width travels both ways: a drag of
 * the header goes to the editor and the ini value, while a load, a container resize or the menu's
 * reset works it out from the ini value and hands it to the header. FAdjusting marks the second
 * direction, so that a computed width is not stored as the user's.
 */
#include "ui/kv_fr_useroptionvalueedit.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollArea>
#include <QStandardItemModel>

#include <algorithm>

#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "ui/data/kv_useroption.h"
#include "ui/kv_uoedit.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_useroptionvalueedit_impl {
// Null without an application: reading then falls back to -1 and writing is skipped.
TkvAppParams* Params() {
  TkvApplication* app = KvApplication();
  return app ? app->Params() : nullptr;
}
}  // namespace kv_fr_useroptionvalueedit_impl

TFr_kv_UserOptionValueEdit::TFr_kv_UserOptionValueEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  resize(KvScaled(673, this), KvScaled(85, this));
  FHeaderModel = new QStandardItemModel(0, 2, this);
  FHeaderModel->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Значение")});
  FHeader = new QHeaderView(Qt::Horizontal, this);
  FHeader->setObjectName(QStringLiteral("Header"));
  FHeader->setModel(FHeaderModel);
  FHeader->setSectionsClickable(false);
  FHeader->setStretchLastSection(false);
  // the stored height is the small font's: never lower than the captions need
  FHeader->setFixedHeight(std::max(KvScaled(17, this), FHeader->sizeHint().height()));
  FHeader->resizeSection(0, KvScaled(150, this));
  FHeader->resizeSection(1, 5000);
  FHeader->setContextMenuPolicy(Qt::CustomContextMenu);
  if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(0, FHeader);
  Container()->setObjectName(QStringLiteral("Container"));
  // The viewport is watched rather than the scroll area, because its width is the one the caption
  // cap is taken from.
  Container()->viewport()->installEventFilter(this);

  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  FMIResetCaption = FPopupMenu->addAction(QStringLiteral("Автоподбор размера наименования"));
  FMIResetCaption->setObjectName(QStringLiteral("MIResetCaption"));
  connect(FMIResetCaption, &QAction::triggered, this, [this] { MIResetCaptionClick(); });
  connect(FHeader, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { FPopupMenu->popup(FHeader->mapToGlobal(pos)); });
  connect(FHeader, &QHeaderView::sectionResized, this, [this](int index, int, int width) {
    if (index == 0 && !FAdjusting) HeaderSectionResize(width);
  });
}

TFr_kv_UserOptionValueEdit::~TFr_kv_UserOptionValueEdit() { delete FEditor.data(); }

void TFr_kv_UserOptionValueEdit::LoadFromObject() {
  auto* option = Object().Checked<TkvUserOption>();
  // The QPointer turns null here, so a failure while the next editor is created leaves no dangling
  // pointer.
  delete FEditor.data();
  FEditor = CreateUserOptionEditor(option);
  if (!FEditor) return;
  ContainerWidget()->layout()->addWidget(FEditor);
  IkvUOEdit* edit = UOEditOf(FEditor);
  edit->SetTitle(option->GetDisplayName());
  edit->SetReadOnly(ReadOnly());
  edit->LoadOption(option);
  // Comes last: fitting to the text needs the title set above.
  AdjustCaptionWidth();
}

bool TFr_kv_UserOptionValueEdit::SaveToObject() {
  if (!FEditor) return false;
  UOEditOf(FEditor)->SaveOption(Object().Checked<TkvUserOption>());
  return true;
}

void TFr_kv_UserOptionValueEdit::ReadOnlyChanged() {
  if (FEditor) UOEditOf(FEditor)->SetReadOnly(ReadOnly());
}

int TFr_kv_UserOptionValueEdit::ContainerClientWidth() const { return Container()->viewport()->width(); }

void TFr_kv_UserOptionValueEdit::AdjustCaptionWidth() {
  if (!FEditor) return;
  IkvUOEdit* edit = UOEditOf(FEditor);
  const int client = ContainerClientWidth();
  // With a client width of 400 the cap is 300 and the limit for a stored width is 360: a stored
  // 350 is kept, a stored 380 becomes 300.
  const int cap = client * 3 / 4;
  TkvAppParams* params = kv_fr_useroptionvalueedit_impl::Params();
  const int stored = params ? params->ReadInteger(uoIniSection, uoIniCaptionWidth, -1) : -1;
  if (stored > 0) {
    edit->SetCaptionWidth(stored > 0.9 * client ? cap : stored);
  } else {
    edit->SetCaptionWidth(-1);
    if (edit->GetCaptionWidth() > cap) edit->SetCaptionWidth(cap);
  }
  // the column's own caption stays whole above the editor's
  const int least = FHeader->sectionSizeHint(0);
  // In a container too narrow for the header's caption the editor keeps its width.
  if (edit->GetCaptionWidth() < least && least <= cap) edit->SetCaptionWidth(least);
  FAdjusting = true;
  // The width is read back from the editor, so both agree even when it was fitted to the text.
  FHeader->resizeSection(0, edit->GetCaptionWidth());
  FAdjusting = false;
}

bool TFr_kv_UserOptionValueEdit::eventFilter(QObject* watched, QEvent* event) {
  // the load fits the caption before the dialog lays the container out: fit it again to
  // the container's real width
  if (event->type() == QEvent::Resize && watched == Container()->viewport() && FEditor && !FAdjusting)
    AdjustCaptionWidth();
  return TFr_kv_DataBaseItemEdit::eventFilter(watched, event);
}

void TFr_kv_UserOptionValueEdit::HeaderSectionResize(int width) {
  if (FEditor) UOEditOf(FEditor)->SetCaptionWidth(width);
  if (TkvAppParams* params = kv_fr_useroptionvalueedit_impl::Params())
    params->WriteInteger(uoIniSection, uoIniCaptionWidth, width);
}

// The -1 has to be written first, since AdjustCaptionWidth reads it back and then takes the
// fit-to-text branch.
void TFr_kv_UserOptionValueEdit::MIResetCaptionClick() {
  if (TkvAppParams* params = kv_fr_useroptionvalueedit_impl::Params())
    params->WriteInteger(uoIniSection, uoIniCaptionWidth, -1);
  AdjustCaptionWidth();
}
