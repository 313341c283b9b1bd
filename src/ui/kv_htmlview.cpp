/*
 * The view keeps two forms of a page: FSource, the HTML as given and later edited, and the text
 * document built from it by ShownHTML. Edits find an element's offsets in FSource, change the
 * string and rebuild the document through Reload. AppendHTML is the exception, changing both forms
 * in step to spare the rebuild. FHTMLText keeps what LoadHTML received and is not touched by
 * edits. Clicked links go through LinkClicked, either to a registered event or to OnLinkClick.
 */
#include "ui/kv_htmlview.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>

#include "platform/sysutils.h"

namespace kv_htmlview_impl {

const QString BlankPage = QStringLiteral("about:blank");

// QSaveFile writes to a temporary file and replaces the target on commit, so a failure at any of
// the three steps leaves an existing file as it was and raises.
void WriteTextFile(const QString& fileName, const QString& text) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
    throw Exception(Format(QStringLiteral("Не удалось записать файл \"%s\": %s"), {fileName, file.errorString()}));
}

// Only end tags and blanks from `from` to the end of the page.
bool OnlyEndTagsFollow(const QString& html, int from) {
  // Anchored at both ends, so the whole rest must fit: closing div, body and html tags with blanks
  // between them match, while text, a comment or a start tag does not. An empty rest matches too.
  static const QRegularExpression endTags(QStringLiteral("\\A(?:\\s*</[A-Za-z][A-Za-z0-9]*\\s*>)*\\s*\\z"));
  return endTags.match(QStringView(html).mid(from)).hasMatch();
}

// The rules of the <style> elements of the page's head.
QString PageStyleSheet(const QString& page) {
  const int body = page.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
  // Without a body tag the whole page is searched.
  const QString html = body < 0 ? page : page.left(body);
  // The lazy match ends each capture at the nearest closing tag, so two style elements do not run
  // together, and the dot option lets rules span lines.
  static const QRegularExpression style(QStringLiteral("<style\\b[^>]*>(.*?)</style\\s*>"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
  QString css;
  for (const QRegularExpressionMatch& m : style.globalMatch(html)) css += m.captured(1) + u'\n';
  return css;
}

// The id attributes of the tags renamed (text between tags has its "<" escaped).
QString WithoutIds(const QString& html) {
  // The blank required before the name keeps attributes such as data-id untouched. The renamed
  // attribute means nothing to the text document, so no anchor is made.
  static const QRegularExpression id(QStringLiteral("(<[A-Za-z][^<>]*?\\s)id(\\s*=)"),
                                     QRegularExpression::CaseInsensitiveOption);
  QString result = html;
  return result.replace(id, QStringLiteral("\\1data-kvid\\2"));
}

}  // namespace kv_htmlview_impl

TkvHTMLView::TkvHTMLView(QWidget* parent) : QTextBrowser(parent) {
  // Otherwise the browser would load a clicked link itself; with both settings off a click just
  // emits anchorClicked.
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

// An empty FSource is what HasDocument reports as no document, so both blank forms must clear it.
void TkvHTMLView::WriteHTML(const QString& text) {
  if (text.isEmpty() || text == kv_htmlview_impl::BlankPage) {
    FSource.clear();
    QTextBrowser::clear();
    return;
  }
  FSource = text;
  setHtml(ShownHTML(FSource));
}

// Works on a copy. FSource must stay unconverted, because element offsets are computed in it and
// it is what gets saved.
QString TkvHTMLView::ShownHTML(const QString& html) const {
  const QString normal = NormalizeHTMLEntities(html);
  return FIdAnchors ? normal : kv_htmlview_impl::WithoutIds(normal);
}

void TkvHTMLView::Reload() {
  // Read before setHtml, which rebuilds the document and loses the position. If the new page is
  // shorter, the bars limit the restored values to their range.
  const int h = horizontalScrollBar()->value();
  const int v = verticalScrollBar()->value();
  setHtml(ShownHTML(FSource));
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
  // Set before the page is shown, so that its relative names can be resolved while it loads. A
  // file that cannot be opened has raised by now, leaving the current page in place.
  setSearchPaths({QFileInfo(path).absolutePath()});
  WriteHTML(QString::fromUtf8(file.readAll()));
}

void TkvHTMLView::SetParentControl(QWidget* control) {
  // setParent hides a widget, so its state is noted first. isHidden is used because, unlike
  // isVisible, it does not depend on the parents being on screen.
  const bool shown = !isHidden();
  setParent(control);
  if (shown) show();
}

TkvHTMLElementRange TkvHTMLView::GetElementById(const QString& id) const { return FindHTMLElementById(FSource, id); }

// Replaces the characters from `from` up to but not including `to`; equal values insert. Ranges
// found earlier are stale afterwards and must be looked up again.
void TkvHTMLView::EditSource(int from, int to, const QString& html) {
  FSource.replace(from, to - from, html);
  Reload();
}

void TkvHTMLView::InsertHTML(const QString& id, const QString& html) {
  const TkvHTMLElementRange r = GetElementById(id);
  if (!r.Found) return;
  // Content that would start where the element ends means there is no inside to write to. An empty
  // element with an end tag passes, as its end lies beyond that tag.
  if (r.InnerStart == r.OuterEnd) throw Exception(QStringLiteral("Add HTML error"));
  EditSource(r.InnerEnd, r.InnerEnd, html);
}

int TkvHTMLView::AppendHTML(const QString& id, const QString& html) {
  const TkvHTMLElementRange r = GetElementById(id);
  if (!r.Found) return -1;
  if (r.InnerStart == r.OuterEnd) throw Exception(QStringLiteral("Add HTML error"));
  // Adding at the end of the shown document equals adding to the element only if nothing visible
  // follows it. Otherwise the page is rebuilt.
  if (!kv_htmlview_impl::OnlyEndTagsFollow(FSource, r.InnerEnd)) {
    EditSource(r.InnerEnd, r.InnerEnd, html);
    return -1;
  }
  // The source is changed here without Reload; the steps below must bring the shown document to
  // the same state.
  FSource.insert(r.InnerEnd, html);
  const int h = horizontalScrollBar()->value();
  const int v = verticalScrollBar()->value();
  // A fragment sees no <style> of the page, only the document's default sheet.
  QTextDocument* doc = document();
  // Restored at the end. Left in place, the page's rules would be added once more with each
  // append.
  const QString previousSheet = doc->defaultStyleSheet();
  doc->setDefaultStyleSheet(previousSheet + kv_htmlview_impl::PageStyleSheet(FSource));
  QTextCursor cursor(doc);
  // in an edit block the cursor does not lay out the whole page to reach its end
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  // the fragment's first block would merge into the last shown one
  if (cursor.block().length() > 1) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  // Taken after the new block is made, so it points at the first added character.
  const int start = cursor.position();
  const QString shown = ShownHTML(html);
  cursor.insertHtml(shown);
  // the first block keeps the format of the block it went into: give it its own
  QTextDocument alone;
  // The fragment is parsed on its own with the same rules, just to learn what format its first
  // block should have.
  alone.setDefaultStyleSheet(doc->defaultStyleSheet());
  alone.setHtml(shown);
  // A second cursor is needed because the first now stands after the inserted text.
  QTextCursor first(doc);
  first.setPosition(start);
  first.setBlockFormat(alone.firstBlock().blockFormat());
  first.setBlockCharFormat(alone.firstBlock().charFormat());
  cursor.endEditBlock();
  doc->setDefaultStyleSheet(previousSheet);
  horizontalScrollBar()->setValue(h);
  verticalScrollBar()->setValue(v);
  return start;
}

void TkvHTMLView::ScrollToPosition(int position) {
  QTextCursor cursor(document());
  // The character count includes the final separator, so the last valid position is one less. A
  // position of -1, which AppendHTML can return, becomes 0, the top.
  cursor.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + cursorRect(cursor).top());
}

void TkvHTMLView::SetInnerHTML(const QString& id, const QString& html) {
  const TkvHTMLElementRange r = GetElementById(id);
  if (!r.Found) return;
  if (r.InnerStart == r.OuterEnd) throw Exception(QStringLiteral("Add HTML error"));
  // The element's own tags stay, so its id can be found again.
  EditSource(r.InnerStart, r.InnerEnd, html);
}

void TkvHTMLView::ReplaceElement(const QString& id, const QString& html) {
  const TkvHTMLElementRange r = GetElementById(id);
  // No check for missing content is needed, since the outer range is replaced. Later calls find
  // the id only if the new HTML carries it.
  if (r.Found) EditSource(r.OuterStart, r.OuterEnd, html);
}

bool TkvHTMLView::IsScrolledToBottom() const {
  if (!HasDocument()) return false;
  const QScrollBar* bar = verticalScrollBar();
  // scrollHeight - (scrollTop + clientHeight) in pixels
  return bar->maximum() - bar->value() < 5;
}

void TkvHTMLView::ScrollToElement(const QString& id) {
  // The id is checked in the source, but the scrolling needs an anchor in the shown document, so
  // ids turned off by SetIdAnchors are not reached.
  if (!id.isEmpty() && GetElementById(id).Found) scrollToAnchor(id);
}

void TkvHTMLView::ScrollToBottom() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

QString TkvHTMLView::GetBodyHTML() const {
  const TkvHTMLElementRange r = FindHTMLBody(FSource);
  return r.Found ? FSource.mid(r.OuterStart, r.OuterEnd - r.OuterStart) : QString();
}

// Unlike SaveToFile, this writes a file even without a document, and then it is empty.
void TkvHTMLView::SaveDocumentToFile(const QString& fileName) const {
  if (fileName.isEmpty()) return;
  QString text = GetDocumentSource();
  if (!text.isEmpty()) {
    TkvHTMLParser parser(text);
    if (parser.FindTag(QStringLiteral("body"), 0)) {
      const int bodyStart = parser.Position();
      parser.SkipTagEnd();
      const QString body = GetBodyHTML();
      // The text is rebuilt only if both searches succeed and a body was found; otherwise it is
      // written without converting symbols.
      if (parser.FindTag(QStringLiteral("body"), 3) && !body.isEmpty())
        text = text.left(bodyStart) + SymbolsToHTML(body) + text.mid(parser.Position());
    }
  }
  if (!text.isEmpty() && !text.endsWith(u'\n')) text += u'\n';
  kv_htmlview_impl::WriteTextFile(fileName, text);
}

void TkvHTMLView::AddEvent(std::shared_ptr<TkvHTMLEvent> event) {
  // A null event is ignored; one with a known ElementId replaces the earlier one.
  if (event) FEvents[event->ElementId] = std::move(event);
}

void TkvHTMLView::RemoveEvent(const QString& elementId) { FEvents.erase(elementId); }

std::shared_ptr<TkvHTMLEvent> TkvHTMLView::FindEvent(const QString& elementId) const {
  const auto it = FEvents.find(elementId);
  return it == FEvents.end() ? nullptr : it->second;
}

void TkvHTMLView::LinkClicked(const QUrl& url) {
  // A link with the event scheme ends here even if no event is registered for it, so OnLinkClick
  // does not see it.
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
  // Names without a scheme are relative ones and go on to the browser's own lookup. For other
  // schemes the invalid value means there is nothing to show.
  if (!scheme.isEmpty() && scheme != QLatin1String("file") && scheme != QLatin1String("qrc")) return QVariant();
  return QTextBrowser::loadResource(type, name);
}

void TkvHTMLView::wheelEvent(QWheelEvent* event) {
  // The pages are scrolled by their owners (to the newest message, to an element).
  event->accept();
}
