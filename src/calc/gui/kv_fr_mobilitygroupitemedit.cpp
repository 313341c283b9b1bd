/*
 * Lays out three editors, two single lines and a memo, and moves a mobility group's number, short
 * name and description between them and the item. The base frame supplies the content widget, its
 * vertical layout and the edited object. LoadFromItem fills the editors, and SaveToItem writes
 * back in a fixed order, number first, because that step can refuse the input. Failures leave both
 * methods as exceptions, not as a false result.
 */
#include "calc/gui/kv_fr_mobilitygroupitemedit.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/kv_cat_mobilitygroups.h"
#include "platform/sysutils.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_mobilitygroupitemedit_impl {
const QString NotAGroup = QStringLiteral("Элемент не является группой мобильности.");
}  // namespace kv_fr_mobilitygroupitemedit_impl

TFr_kv_MobilityGroupItemEdit::TFr_kv_MobilityGroupItemEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  Container()->setObjectName(QStringLiteral("Container"));
  QWidget* content = ContainerWidget();
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  // the description takes the height the two lines leave
  rows->setAlignment(Qt::Alignment());
  rows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  rows->setSpacing(0);

  // Returns the editor with its own type, so one helper serves both the line editors and the memo.
  auto row = [](auto* editor, const QString& name, const QString& title) {
    editor->setObjectName(name);
    editor->SetTitle(title);
    return editor;
  };
  GroupID = row(new TFr_kv_Edit(content), QStringLiteral("GroupID"), QStringLiteral("Идентификатор группы мобильности:"));
  GroupID->SetIntValue(kvInt(0));
  GroupName = row(new TFr_kv_Edit(content), QStringLiteral("GroupName"), QStringLiteral("Наименование группы мобильности:"));
  Description =
      row(new TFr_kv_MemoEdit(content), QStringLiteral("Description"), QStringLiteral("Описание группы мобильности:"));

  // the titles' column: the stored width, more when the font needs it
  int titleWidth = KvScaled(TitleWidth, this);
  // The widest title is found before any width is set, so both lines share one column. At scale 1
  // a title 260 pixels wide gives 268, while one of 200 gives 208 and the stored 250 stays.
  for (TFr_kv_Edit* editor : {GroupID, GroupName})
    titleWidth = std::max(titleWidth, editor->Title()->fontMetrics().horizontalAdvance(editor->GetTitle()) +
                                          KvScaled(8, this));
  for (TFr_kv_Edit* editor : {GroupID, GroupName}) {
    editor->SetTitleWidth(titleWidth);
    rows->addWidget(editor);
  }
  // Stretch 1 against the lines' 0 gives the memo the spare height.
  rows->addWidget(Description, 1);
  resize(KvScaled(FrameWidth, this), KvScaled(FrameHeight, this));
}

TkvMobilityGroup* TFr_kv_MobilityGroupItemEdit::GetGroup() const { return Object().As<TkvMobilityGroup>(); }

void TFr_kv_MobilityGroupItemEdit::LoadFromItem() {
  TkvMobilityGroup* group = GetGroup();
  // An item of another type raises here, before any editor has been touched.
  if (!group)
    throw Exception(kv_fr_mobilitygroupitemedit_impl::NotAGroup);
  GroupID->SetIntValue(kvInt(group->GroupID));
  GroupName->SetText(group->ShortName);
  Description->SetText(group->Description);
}

bool TFr_kv_MobilityGroupItemEdit::SaveToItem() {
  TkvMobilityGroup* group = Object().Checked<TkvMobilityGroup>();
  // nothing is written unless the number is valid
  group->SetGroupID(GroupID->GetInt().Value());
  const QString name = GroupName->GetText();
  const QString description = Description->GetText();
  // The texts are compared first, so saving them unchanged reports no change from here. When
  // either differs, both are assigned before DoChanged, and listeners see the finished pair.
  if (name != group->ShortName || description != group->Description) {
    group->ShortName = name;
    group->Description = description;
    group->DoChanged();
  }
  return true;
}

void TFr_kv_MobilityGroupItemEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }
