/*
 * Puts a plain text editor and an HTML preview on two tabs of a titled frame. The editor holds the
 * only copy of the text that counts; a change of tab loads it into the preview. Typing alone does
 * not touch the preview, so it shows the text as of the last tab change.
 */
#include "ui/kv_fr_htmledit.h"

#include <QLayout>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/kv_htmlview.h"

namespace kv_fr_htmledit_impl {
QVBoxLayout* PageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}
}  // namespace kv_fr_htmledit_impl

TFr_kv_HTMLEdit::TFr_kv_HTMLEdit(QWidget* parent) : TFr_kv_TitledControl(parent) {
  setObjectName(QStringLiteral("Fr_kv_HTMLEdit"));
  Tabs = new QTabWidget(Container);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  TabText = new QWidget(Tabs);
  TabText->setObjectName(QStringLiteral("TabText"));
  TabHTML = new QWidget(Tabs);
  TabHTML->setObjectName(QStringLiteral("TabHTML"));
  Tabs->addTab(TabText, QStringLiteral("Текст"));
  Tabs->addTab(TabHTML, QStringLiteral("Просмотр"));
  FEditor = new QPlainTextEdit(TabText);
  FEditor->setObjectName(QStringLiteral("Editor"));
  FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  kv_fr_htmledit_impl::PageLayout(TabText)->addWidget(FEditor);
  // The preview page gets its layout now, still empty; TabsChange adds the view to it and would
  // otherwise find no layout.
  kv_fr_htmledit_impl::PageLayout(TabHTML);
  Container->layout()->addWidget(Tabs);
  Tabs->setCurrentIndex(0);
  // Connected after the pages are added: the first addTab already emits currentChanged, which
  // would build the preview at once.
  connect(Tabs, &QTabWidget::currentChanged, this, [this] { TabsChange(); });
}

TFr_kv_HTMLEdit::~TFr_kv_HTMLEdit() = default;

QString TFr_kv_HTMLEdit::GetText() const { return FEditor->toPlainText(); }

void TFr_kv_HTMLEdit::SetText(const QString& text) { FEditor->setPlainText(text); }

bool TFr_kv_HTMLEdit::IsEmpty() const { return FEditor->document()->isEmpty(); }

void TFr_kv_HTMLEdit::SetReadOnly(bool value) { FEditor->setReadOnly(value); }

void TFr_kv_HTMLEdit::TabsChange() {
  if (!FPreview) {
    FPreview = new TkvHTMLView(TabHTML);
    FPreview->setObjectName(QStringLiteral("Preview"));
    TabHTML->layout()->addWidget(FPreview);
  }
  FPreview->LoadHTML(GetText());
}
