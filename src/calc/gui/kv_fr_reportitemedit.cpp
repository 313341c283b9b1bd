/*
 * Shows one report order in four editors and writes the user's entries back to it. The constructor
 * builds the rows and derives the frame's width from the measured titles and format boxes.
 * LoadFromItem fills the editors and locks the frame for orders that are not new, while SaveToItem
 * checks the name and then copies everything back. UpdateFormatState is the last word on the
 * format pair and has to run after anything that changes the read-only state.
 */
#include "calc/gui/kv_fr_reportitemedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

#include "ui/kv_uiscale.h"
#include "calc/kv_calculation.h"
#include "calc/kv_reportorders.h"
#include "platform/sysutils.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_textedit.h"

namespace kv_fr_reportitemedit_impl {
const QString NotAReport = QStringLiteral("Элемент не является настройкой отчёта.");
const QString NoName = QStringLiteral("Укажите название отчёта.");
const QString FormatDoc = QStringLiteral("DOC");
const QString FormatDocx = QStringLiteral("DOCX");
}  // namespace kv_fr_reportitemedit_impl

TFr_kv_ReportItemEdit::TFr_kv_ReportItemEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  Container()->setObjectName(QStringLiteral("Container"));
  QWidget* content = ContainerWidget();
  QLayout* rows = content->layout();
  rows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  rows->setSpacing(0);

  // Generic over the editor type, so each call returns the concrete pointer that its field needs.
  auto row = [](auto* editor, const QString& name, const QString& title) {
    editor->setObjectName(name);
    editor->SetTitle(title);
    return editor;
  };
  EditName = row(new TFr_kv_Edit(content), QStringLiteral("EditName"), QStringLiteral("Название отчёта:"));
  SendEmail = row(new TFr_kv_CheckBox(content), QStringLiteral("SendEmail"),
                  QStringLiteral("Выслать на электронную почту:"));
  AddCertificate = row(new TFr_kv_CheckBox(content), QStringLiteral("AddCertificate"),
                       QStringLiteral("Включить сертификат в отчёт:"));
  ReportFormat = row(new TFr_kv_CheckBox2(content), QStringLiteral("ReportFormat"), QStringLiteral("Формат отчёта:"));
  ReportFormat->CheckBox1()->setText(QStringLiteral("Microsoft Word 97-2003 (.doc)"));
  ReportFormat->CheckBox2()->setText(QStringLiteral("Microsoft Word 2007 (.docx)"));
  // the boxes are as wide as their captions: nothing of the format's name is cut
  for (QCheckBox* box : {ReportFormat->CheckBox1(), ReportFormat->CheckBox2()})
    box->resize(box->sizeHint().width(), box->height());
  ReportFormat->SetOneRequired(true);
  ReportFormat->SetExclusive(true);

  // one title column, wide enough for the longest title
  const std::initializer_list<TFr_kv_CustomEditor*> editors = {EditName, SendEmail, AddCertificate, ReportFormat};
  // The widest title decides for all rows. Titles of 100 and 190 pixels with a gap of 8 give a
  // column of 198.
  int titleWidth = 0;
  for (TFr_kv_CustomEditor* editor : editors) {
    rows->addWidget(editor);
    titleWidth = std::max(titleWidth, editor->Title()->fontMetrics().horizontalAdvance(editor->GetTitle()) + KvScaled(8, this));
  }
  // A second pass, because the maximum is known only after every title has been measured.
  for (TFr_kv_CustomEditor* editor : editors) editor->SetTitleWidth(titleWidth);
  ReportFormat->Realign();

  // at least the stored form's width, more when the titles and both formats need it
  const int formats = ReportFormat->CheckBox1()->width() + ReportFormat->ControlsSpacing() +
                      ReportFormat->CheckBox2()->width();
  // Worked at a scale of 1: a title column of 198, formats of 400, margins of 2 + 2 and a reserve
  // of 16 make 618, which beats the minimum of 500. With formats of 250 the sum is 468 and the
  // minimum wins.
  const int width =
      std::max(KvScaled(FrameMinWidth, this), titleWidth + formats + 2 * rows->contentsMargins().left() + KvScaled(16, this));
  // The width is only a lower limit, so the frame can grow sideways with its dialog, while the
  // height stays fixed.
  setMinimumWidth(width);
  setFixedHeight(KvScaled(FrameHeight, this));
  resize(width, KvScaled(FrameHeight, this));
}

TkvReport* TFr_kv_ReportItemEdit::GetReport() const { return Object().As<TkvReport>(); }

void TFr_kv_ReportItemEdit::LoadFromItem() {
  using namespace kv_fr_reportitemedit_impl;
  TkvReport* report = GetReport();
  if (!report)
    throw Exception(NotAReport);
  // An order without a name is offered its calculation's name. The proposal goes into the editor
  // only; the order itself keeps its empty name until SaveToItem.
  QString name = report->FileName;
  if (name.isEmpty())
    if (TkvCalculation* calculation = report->GetCalculation())
      name = calculation->Name();
  EditName->SetText(name);
  SendEmail->SetChecked(report->SendEmail.Value());
  AddCertificate->SetChecked(report->Certificate.Value());
  // DOCX needs both the permission and the stored format. "docx" in any letter case picks the
  // second box when allowed; the same text on a DOC-only order, or an empty or other format, picks
  // the first.
  const bool docx = report->AllowDocx && report->FileFormat.compare(FormatDocx, Qt::CaseInsensitive) == 0;
  // the pair's rules keep exactly one box checked whichever is set first
  if (docx)
    ReportFormat->SetChecked2(true);
  else
    ReportFormat->SetChecked1(true);
  ReportFormat->CheckBox2()->setVisible(report->AllowDocx);
  ReportFormat->Realign();
  // Read-only is only switched on here; nothing in this method switches it off again for a new
  // order.
  if (!report->HasState(TkvDBItem::isNew))
    SetReadOnly(true);
  // Called directly because a new order skips SetReadOnly above, and its format pair must still be
  // locked when only DOC is allowed.
  UpdateFormatState();
}

bool TFr_kv_ReportItemEdit::SaveToItem() {
  using namespace kv_fr_reportitemedit_impl;
  TkvReport* report = Object().Checked<TkvReport>();
  const QString name = EditName->GetText();
  // Checked before the first assignment, so a refused name leaves the order untouched. Trimming
  // serves the test only: a name of blanks is refused, but " A " is stored with its blanks.
  if (name.trimmed().isEmpty())
    throw Exception(NoName);
  report->FileName = name;
  report->SendEmail = SendEmail->GetChecked();
  report->Certificate = AddCertificate->GetChecked();
  // The condition reads as (no DOCX allowed, or first box checked), so a DOC-only order is written
  // as DOC whatever the boxes say.
  report->FileFormat = !report->AllowDocx || ReportFormat->IsChecked1() ? FormatDoc : FormatDocx;
  return true;
}

void TFr_kv_ReportItemEdit::ReadOnlyChanged() {
  // This reaches the format pair too, so UpdateFormatState must follow; in the other order, making
  // the frame writable would also unlock the pair of a DOC-only order.
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  UpdateFormatState();
}

void TFr_kv_ReportItemEdit::UpdateFormatState() {
  const TkvReport* report = GetReport();
  ReportFormat->SetReadOnly(ReadOnly() || (report && !report->AllowDocx));
}
