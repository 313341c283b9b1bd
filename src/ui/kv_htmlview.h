#pragma once
// The view of generated HTML (messages, reports, help texts, conversations). It keeps the
// HTML source it shows and edits that source (elements found by id), then shows it again at
// the same scroll position: the text browser keeps no element boundaries of its own. Links to
// a click sink's Href call the sink; other links go to OnLinkClick. Nothing is fetched from
// the network and no script runs.

#include <QTextBrowser>

#include <functional>
#include <map>
#include <memory>

#include "ui/data/kv_htmlhelper.h"

class TkvHTMLView : public QTextBrowser {
  Q_OBJECT
public:
  explicit TkvHTMLView(QWidget* parent = nullptr);
  ~TkvHTMLView() override;

  // The HTML the view was given (empty at creation).
  const QString& HTMLText() const { return FHTMLText; }
  // Shows the text; "about:blank" and an empty text show a blank page.
  void LoadHTML(const QString& text);
  void Clear();
  // Writes the current document as it is (with what was inserted since loading).
  void SaveToFile(const QString& fileName) const;
  // Shows an HTML file (UTF-8); its relative pictures are looked up beside it. HTMLText stays.
  // Raises when the file cannot be read.
  void NavigateToFile(const QString& path);
  void SetParentControl(QWidget* control);
  void SetVisible(bool value) { setVisible(value); }

  // False until a page other than a blank one is shown.
  bool HasDocument() const { return !FSource.isEmpty(); }
  // Where the element lies in GetDocumentSource (Found false when there is none).
  TkvHTMLElementRange GetElementById(const QString& id) const;
  // Appends HTML at the end of the element's content; nothing when the element is missing.
  // Raises "Add HTML error" for an element that takes no content (img, br ...).
  void InsertHTML(const QString& id, const QString& html);
  // Appends plain text, escaped, at the end of the element's content.
  void InsertText(const QString& id, const QString& text) { InsertHTML(id, TextToHTML(text)); }
  // InsertHTML for a growing log: when only end tags follow the element (it closes the page),
  // the HTML is added to the shown document in place instead of the page being parsed again,
  // styled by the page's style sheet; otherwise as InsertHTML. The scroll position stays.
  // Returns where the added HTML begins in the shown document (-1 when the page was shown again).
  int AppendHTML(const QString& id, const QString& html);
  // Element ids are anchors of the shown document (ScrollToElement finds them); on by default.
  // Off for long logs: the text document compares every anchored format with each new one,
  // so thousands of ids make loading and every edit slow. The source keeps its ids either way.
  void SetIdAnchors(bool value) { FIdAnchors = value; }
  // The line of a position of the shown document at the top of the view (as far as it goes).
  void ScrollToPosition(int position);
  // Replaces the element's content; nothing when the element is missing.
  void SetInnerHTML(const QString& id, const QString& html);
  // Replaces the whole element; nothing when the element is missing.
  void ReplaceElement(const QString& id, const QString& html);

  // False without a document; true when the end of the page is within 4 pixels of the view's bottom.
  bool IsScrolledToBottom() const;
  // The element with the id at the top of the view, when there is one.
  void ScrollToElement(const QString& id);
  void ScrollToBottom();
  // The current document's HTML (empty without a document).
  const QString& GetDocumentSource() const { return FSource; }
  // The body element of the current document (empty without one).
  QString GetBodyHTML() const;
  // The document as loaded, with its current body and the symbols written as entities.
  void SaveDocumentToFile(const QString& fileName) const;

  // A click on a link to event->Href() calls event->Invoke(0). The view keeps the sink alive
  // until it is replaced (same ElementId), removed or the view is gone.
  void AddEvent(std::shared_ptr<TkvHTMLEvent> event);
  void RemoveEvent(const QString& elementId);
  std::shared_ptr<TkvHTMLEvent> FindEvent(const QString& elementId) const;
  // Every other link clicked.
  std::function<void(TkvHTMLView* sender, const QUrl& url)> OnLinkClick;

  QVariant loadResource(int type, const QUrl& name) override;

protected:
  void wheelEvent(QWheelEvent* event) override;

private:
  void WriteHTML(const QString& text);
  // Shows FSource again, keeping the scroll position.
  void Reload();
  void LinkClicked(const QUrl& url);
  void EditSource(int from, int to, const QString& html);
  // The HTML the text document is given for source HTML.
  QString ShownHTML(const QString& html) const;

  QString FHTMLText;
  QString FSource;
  bool FIdAnchors = true;
  std::map<QString, std::shared_ptr<TkvHTMLEvent>> FEvents;
};
