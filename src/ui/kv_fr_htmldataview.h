#pragma once
// A tools frame that shows an HTML text (or "Нет данных" while there is none), fills
// an HTML template from an SQL result, and saves the shown page to a file.

#include "ui/kv_fr_tools.h"

#include <QString>

#include <functional>

class TkvDataSet;
class TkvHTMLView;

// Fills the named section of an HTML template with the rows of a data set and answers
// the resulting text. Document output registers it at start-up.
using TkvHtmlTemplateFiller =
    std::function<QString(const QString& templateText, const QString& sectionName, TkvDataSet* rows)>;
// An empty filler unregisters it.
void SetKvHtmlTemplateFiller(TkvHtmlTemplateFiller filler);
bool HasKvHtmlTemplateFiller();

class TFr_kv_HtmlDataView : public TFr_kv_ToolsControl {
  Q_OBJECT

public:
  explicit TFr_kv_HtmlDataView(QWidget* parent = nullptr);
  ~TFr_kv_HtmlDataView() override;

  TkvToolButton* BtnRefresh = nullptr;
  TkvToolButton* BtnSave = nullptr;
  TkvAction* ActSaveHtmlToFile = nullptr;

  QWidget* BrowserPanel() const { return FBrowserPanel; }
  TkvHTMLView* View() const { return FView; }
  bool HideWhenEmpty() const { return FHideWhenEmpty; }
  void SetHideWhenEmpty(bool value);
  bool IsEmpty() const { return FEmpty; }
  // Saving writes the whole document source rather than the shown page.
  bool SaveWholeDocument = false;

  // An empty text clears the view.
  void SetHTML(const QString& html);
  virtual void ClearHTML();
  // Nothing for an empty name.
  virtual void SaveToFile(const QString& fileName);
  // The browser shows unless the frame is empty and hides when empty.
  virtual void UpdateVisibility();
  // Runs the SQL on the main connection and shows the template filled with its rows; any
  // empty argument or a result without rows clears the view. On failure the view is
  // cleared and the error raised again with its message.
  void LoadFromTemplate(const QString& sectionName, const QString& templateText, const QString& sql);

  void ActSaveHtmlToFileUpdate(TkvAction* sender);
  void ActSaveHtmlToFileExecute(TkvAction* sender);
  void Update() override;

protected:
  // Asks for the file to save to, starting in the folder; false when cancelled.
  virtual bool AskSaveFileName(const QString& initialFolder, QString& fileName);

private:
  QWidget* FBrowserPanel = nullptr;
  bool FHideWhenEmpty = true;
  TkvHTMLView* FView = nullptr;
  bool FEmpty = true;
};
