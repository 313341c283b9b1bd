#include "ui/kv_htmlview.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include "platform/sysutils.h"

namespace kv_htmlview_impl {

const QString BlankPage = QStringLiteral("about:blank");

void WriteTextFile(const QString& fileName, const QString& text) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
    throw Exception(Format(QStringLiteral("Не удалось записать файл \"%s\": %s"), {fileName, file.errorString()}));
}

}  // namespace kv_htmlview_impl

TkvHTMLView::TkvHTMLView(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { LinkClicked(url); });
}

TkvHTMLView::~TkvHTMLView() = default;

void TkvHTMLView::LoadHTML(const QString& text) {
  FHTMLText = text;
  WriteHTML(text);
}

void TkvHTMLView::Clear() {
  FHTMLText.clear();
  WriteHTML(QString());
}

void TkvHTMLView::WriteHTML(const QString& text) {
  if (text.isEmpty() || text == kv_htmlview_impl::BlankPage) {
    FSource.clear();
    QTextBrowser::clear();
    return;
  }
  FSource = text;
  setHtml(NormalizeHTMLEntities(FSource));
}

void TkvHTMLView::Reload() {
  const int h = horizontalScrollBar()->value();
  const int v = verticalScrollBar()->value();
  setHtml(NormalizeHTMLEntities(FSource));
  horizontalScrollBar()->setValue(h);
  verticalScrollBar()->setValue(v);
}

void TkvHTMLView::SaveToFile(const QString& fileName) const {
  if (fileName.isEmpty() || !HasDocument()) return;
  kv_htmlview_impl::WriteTextFile(fileName, FSource);
}

void TkvHTMLView::NavigateToFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(Format(QStringLiteral("Не удалось открыть файл \"%s\": %s"), {path, file.errorString()}));
  setSearchPaths({QFileInfo(path).absolutePath()});
  WriteHTML(QString::fromUtf8(file.readAll()));
}

void TkvHTMLView::SetParentControl(QWidget* control) {
  const bool shown = !isHidden();
  setParent(control);
  if (shown) show();
}

TkvHTMLElementRange TkvHTMLView::GetElementById(const QString& id) const { return FindHTMLElementById(FSource, id); }

void TkvHTMLView::EditSource(int from, int to, const QString& html) {
  FSource.replace(from, to - from, html);
  Reload();
}

void TkvHTMLView::InsertHTML(const QString& id, const QString& html) {
  const TkvHTMLElementRange r = GetElementById(id);
  if (!r.Found) return;
  if (r.InnerStart == r.OuterEnd) throw Exception(QStringLiteral("Add HTML error"));
  EditSource(r.InnerEnd, r.InnerEnd, html);
}

void TkvHTMLView::SetInnerHTML(const QString& id, const QString& html) {
  const TkvHTMLElementRange r = GetElementById(id);
  if (!r.Found) return;
  if (r.InnerStart == r.OuterEnd) throw Exception(QStringLiteral("Add HTML error"));
  EditSource(r.InnerStart, r.InnerEnd, html);
}

void TkvHTMLView::ReplaceElement(const QString& id, const QString& html) {
  const TkvHTMLElementRange r = GetElementById(id);
  if (r.Found) EditSource(r.OuterStart, r.OuterEnd, html);
}

bool TkvHTMLView::IsScrolledToBottom() const {
  if (!HasDocument()) return false;
  const QScrollBar* bar = verticalScrollBar();
  // scrollHeight - (scrollTop + clientHeight) in pixels
  return bar->maximum() - bar->value() < 5;
}

void TkvHTMLView::ScrollToElement(const QString& id) {
  if (!id.isEmpty() && GetElementById(id).Found) scrollToAnchor(id);
}

void TkvHTMLView::ScrollToBottom() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

QString TkvHTMLView::GetBodyHTML() const {
  const TkvHTMLElementRange r = FindHTMLBody(FSource);
  return r.Found ? FSource.mid(r.OuterStart, r.OuterEnd - r.OuterStart) : QString();
}

void TkvHTMLView::SaveDocumentToFile(const QString& fileName) const {
  if (fileName.isEmpty()) return;
  QString text = GetDocumentSource();
  if (!text.isEmpty()) {
    TkvHTMLParser parser(text);
    if (parser.FindTag(QStringLiteral("body"), 0)) {
      const int bodyStart = parser.Position();
      parser.SkipTagEnd();
      const QString body = GetBodyHTML();
      if (parser.FindTag(QStringLiteral("body"), 3) && !body.isEmpty())
        text = text.left(bodyStart) + SymbolsToHTML(body) + text.mid(parser.Position());
    }
  }
  if (!text.isEmpty() && !text.endsWith(u'\n')) text += u'\n';
  kv_htmlview_impl::WriteTextFile(fileName, text);
}

void TkvHTMLView::AddEvent(std::shared_ptr<TkvHTMLEvent> event) {
  if (event) FEvents[event->ElementId] = std::move(event);
}

void TkvHTMLView::RemoveEvent(const QString& elementId) { FEvents.erase(elementId); }

std::shared_ptr<TkvHTMLEvent> TkvHTMLView::FindEvent(const QString& elementId) const {
  const auto it = FEvents.find(elementId);
  return it == FEvents.end() ? nullptr : it->second;
}

void TkvHTMLView::LinkClicked(const QUrl& url) {
  if (url.scheme().compare(QLatin1String(TkvHTMLEvent::Scheme), Qt::CaseInsensitive) == 0) {
    // Held while it runs: the handler may remove it.
    const std::shared_ptr<TkvHTMLEvent> event =
        FindEvent(TkvHTMLEvent::ElementIdOfHref(url.toString(QUrl::FullyEncoded)));
    if (event) event->Invoke(0);
    return;
  }
  if (OnLinkClick) OnLinkClick(this, url);
}

QVariant TkvHTMLView::loadResource(int type, const QUrl& name) {
  // Local pictures and style sheets only: a page never reaches the network.
  const QString scheme = name.scheme().toLower();
  if (!scheme.isEmpty() && scheme != QLatin1String("file") && scheme != QLatin1String("qrc")) return QVariant();
  return QTextBrowser::loadResource(type, name);
}

void TkvHTMLView::wheelEvent(QWheelEvent* event) {
  // The pages are scrolled by their owners (to the newest message, to an element).
  event->accept();
}
