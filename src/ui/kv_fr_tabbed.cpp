/*
 * Lays out a titled editor made of pages and builds on it a memo with a text page and a preview
 * page. The plain text editor holds the text; the preview is refreshed from it when its page
 * becomes current, or when SetText changes the text while that page is shown. In the initial mode
 * pmNone only an OnPreview handler produces a preview; pmHTML loads the text into a view made on
 * first need.
 */
#include "ui/kv_fr_tabbed.h"

#include "ui/kv_fr_memo.h"
#include "ui/kv_htmlview.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kv_fr_tabbed_impl {

// Room for the tab bar and a line of the page.
int MinPagesHeight(const QTabWidget* tabs) { return std::max(tabs->minimumSizeHint().height(), 48); }

// A child that fills its page.
void FillPage(QWidget* page, QWidget* child) {
  auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
  if (!layout) {
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  layout->addWidget(child);
}

}  // namespace kv_fr_tabbed_impl

TFr_kv_CustomTabbedEditor::TFr_kv_CustomTabbedEditor(QWidget* parent) : TFr_kv_CustomEditor(parent) {
  kv_fr_fill::SetFillPolicy(this);
  KvSetTitleAtTop(this);
  FTabs = new QTabWidget(this);
  FTabs->setObjectName(QStringLiteral("Tabs"));
  SetKvAlignWithMargins(FTabs, true, QMargins(2, 2, 2, 2));
  SetKvAlign(FTabs, TkvAlign::alClient);
  resize(KvScaled(540, this), KvScaled(195, this));
  Realign();
}

void TFr_kv_CustomTabbedEditor::ArrangeControls(TkvEditorArea& area) {
  const int titleHeight = KvPlaceTitleAtTop(this, area);
  // The constructor aligned the pages to the client area; they are detached because their geometry
  // is set by hand here.
  DetachAlign(FTabs);
  FTabs->setGeometry(area.Left, area.Top, std::max(0, area.Width), std::max(0, area.Height));
  // Hands back the full height: 150 for the pages and a title of 20 give 170, and a negative page
  // height counts as 0.
  area.Height = std::max(0, area.Height) + titleHeight;
}

QSize TFr_kv_CustomTabbedEditor::sizeHint() const {
  return QSize(KvScaled(540, this), std::max(KvScaled(195, this), minimumSizeHint().height()));
}

QSize TFr_kv_CustomTabbedEditor::minimumSizeHint() const {
  return QSize(GetTitleWidth(), kv_fr_fill::FrameHeightFor(this, width(), kv_fr_tabbed_impl::MinPagesHeight(FTabs)));
}

TFr_kv_MemoTabbedEdit::TFr_kv_MemoTabbedEdit(QWidget* parent) : TFr_kv_CustomTabbedEditor(parent) {
  FTabEdit = new QWidget;
  FTabEdit->setObjectName(QStringLiteral("TabEdit"));
  FTabView = new QWidget;
  FTabView->setObjectName(QStringLiteral("TabView"));
  Tabs()->addTab(FTabEdit, QStringLiteral("Текст"));
  Tabs()->addTab(FTabView, QStringLiteral("Просмотр"));
  Tabs()->setCurrentWidget(FTabEdit);

  FTextEditor = new QPlainTextEdit;
  FTextEditor->setObjectName(QStringLiteral("TextEditor"));
  FTextEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  kv_fr_tabbed_impl::FillPage(FTabEdit, FTextEditor);

  // Connected last, so the currentChanged that QTabWidget sends when its first page is added does
  // not reach TabsChange.
  connect(Tabs(), &QTabWidget::currentChanged, this, &TFr_kv_MemoTabbedEdit::TabsChange);
}

TkvHTMLView* TFr_kv_MemoTabbedEdit::GetHtmlView() {
  if (!FHtmlView) {
    FHtmlView = new TkvHTMLView;
    FHtmlView->setObjectName(QStringLiteral("HtmlView"));
    kv_fr_tabbed_impl::FillPage(FTabView, FHtmlView);
  }
  return FHtmlView;
}

QString TFr_kv_MemoTabbedEdit::GetText() const { return FTextEditor->toPlainText(); }

void TFr_kv_MemoTabbedEdit::SetText(const QString& text) {
  // Setting equal text again would reset the cursor and the undo history.
  if (GetText() == text) return;
  FTextEditor->setPlainText(text);
  if (Tabs()->currentWidget() == FTabView) UpdatePreview();
}

void TFr_kv_MemoTabbedEdit::UpdatePreview() {
  // A local copy: the handler may rewrite it for display without changing the edited text.
  QString text = GetText();
  bool handled = false;
  if (FOnPreview) FOnPreview(this, text, handled);
  if (!handled && FPreviewMode == pmHTML) GetHtmlView()->LoadHTML(text);
}

bool TFr_kv_MemoTabbedEdit::IsEmpty() const { return FTextEditor->document()->isEmpty(); }

void TFr_kv_MemoTabbedEdit::TabsChange(int index) {
  // With no current page the index is -1 and widget() returns null, so no preview is made.
  if (Tabs()->widget(index) == FTabView) UpdatePreview();
}
