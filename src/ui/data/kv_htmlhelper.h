#pragma once
// What the HTML views need around the text they show: plain text made HTML-safe, a small
// tag finder, finding and editing elements by id in an HTML source, and click sinks.

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QObject;

// One character and the text that replaces it; a table ends with the character 0.
struct HtmlSpecChar {
  char16_t Char;
  const char16_t* Text;
};

// Markup characters: spaces kept, line breaks as <br>, CR dropped.
extern const HtmlSpecChar HtmlSpecCharMarkup[11];
// Symbols of formulas and units as named entities.
extern const HtmlSpecChar HtmlSpecCharSymbols[21];

// Each character found in the tables (the first table that has it wins) is replaced.
QString ReplaceChars(const QString& text, std::initializer_list<const HtmlSpecChar*> tables);
// Plain text to HTML that keeps spaces and line breaks.
QString TextToHTML(const QString& text);
// Only the symbols table.
QString SymbolsToHTML(const QString& text);
// The symbols table writes "&deg" and "&le" without ";": add it so any reader takes them.
QString NormalizeHTMLEntities(const QString& html);

// Tag finder over one HTML text; positions are character indexes.
class TkvHTMLParser {
public:
  explicit TkvHTMLParser(const QString& text) : FText(text) {}

  // Modes of FindTag: 0 at the "<" of the tag, 1 after its ">", 2 at the "<" of the next
  // closing tag, 3 after the ">" of the next closing tag; any other mode at the name.
  bool FindTag(const QString& name, int mode);
  bool BackToTagStart();
  bool SkipTagEnd();
  bool IsClosingTag(int position) const;

  int Position() const { return FPosition; }
  void SetPosition(int value) { FPosition = value; }
  const QString& Text() const { return FText; }

private:
  static bool IsSeparator(QChar c);

  QString FText;
  int FPosition = 0;
};

// Where one element lies in an HTML source: [OuterStart, InnerStart) is its opening tag,
// [InnerEnd, OuterEnd) its closing tag (empty for void elements). Found is false when absent.
struct TkvHTMLElementRange {
  bool Found = false;
  QString TagName;  // lower case
  int OuterStart = -1;
  int InnerStart = -1;
  int InnerEnd = -1;
  int OuterEnd = -1;
};

// The first element whose id attribute equals id (comments skipped, quotes respected).
TkvHTMLElementRange FindHTMLElementById(const QString& html, const QString& id);
// The body element (the first opening body tag up to its closing tag, or the text's end).
TkvHTMLElementRange FindHTMLBody(const QString& html);

// A click sink of an HTML element. The view shows it as a link to Href(); a click on it calls
// Invoke(0). Held by shared pointers: the view that shows it keeps it alive.
class TkvHTMLEvent {
public:
  static constexpr int32_t S_OK_ = 0;
  static constexpr int32_t E_NOTIMPL_ = static_cast<int32_t>(0x80004001u);
  static constexpr const char* Scheme = "kvevent";

  QString ElementId;
  QObject* Context = nullptr;  // for the owner's use, not owned
  std::function<void(TkvHTMLEvent* sender)> OnInvoke;

  // Dispatch id 0 raises OnInvoke and answers S_OK_; any other answers E_NOTIMPL_.
  int32_t Invoke(int dispId);
  // The link target that stands for this sink ("kvevent:" and the percent-encoded id).
  QString Href() const;
  // The element id a link target stands for, empty when it is not a sink's target.
  static QString ElementIdOfHref(const QString& href);
};
