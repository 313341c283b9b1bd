/*
 * Shows an HTML text in a browser panel inside a tools frame and lets the user save it to a file.
 * SetHTML and ClearHTML maintain one empty flag, and UpdateVisibility turns it into the panel's
 * visibility and the save action's state. LoadFromTemplate runs a query, hands the open result to
 * a filler registered for the whole program and passes the text it returns to SetHTML. A filler
 * must be registered before a query that yields rows, or the load raises an error.
 */
#include "ui/kv_fr_htmldataview.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QVBoxLayout>

#include <memory>

#include "core/kv_application.h"
#include "core/kv_appparams.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "platform/sysutils.h"
#include "ui/kv_filedialog.h"
#include "ui/kv_htmlview.h"

namespace kv_fr_htmldataview_impl {

// A function-local static is built on first use, so a registration made during another file's
// static initialisation already finds it constructed.
TkvHtmlTemplateFiller& Filler() {
  static TkvHtmlTemplateFiller filler;
  return filler;
}

const QString kLastPathKey = QStringLiteral("HtmlView.LastPath");
constexpr int kSaveImage = 20;

}  // namespace kv_fr_htmldataview_impl

void SetKvHtmlTemplateFiller(TkvHtmlTemplateFiller filler) {
  kv_fr_htmldataview_impl::Filler() = std::move(filler);
}

bool HasKvHtmlTemplateFiller() { return static_cast<bool>(kv_fr_htmldataview_impl::Filler()); }

TFr_kv_HtmlDataView::TFr_kv_HtmlDataView(QWidget* parent) : TFr_kv_ToolsControl(parent) {
  setObjectName(QStringLiteral("Fr_kv_HtmlDataView"));
  const QString saveText = QStringLiteral("Сохранить в файл");
  ActSaveHtmlToFile =
      new TkvAction(QStringLiteral("ActSaveHtmlToFile"), saveText, saveText, kv_fr_htmldataview_impl::kSaveImage,
                    QKeySequence(), this);
  ActSaveHtmlToFile->OnUpdate = [this](TkvAction* a) { ActSaveHtmlToFileUpdate(a); };
  ActSaveHtmlToFile->OnExecute = [this](TkvAction* a) { ActSaveHtmlToFileExecute(a); };
  BtnRefresh = AddToolButton(QStringLiteral("BtnRefresh"), ActRefresh);
  BtnSave = AddToolButton(QStringLiteral("BtnSave"), ActSaveHtmlToFile);

  FBrowserPanel = new QWidget(Container);
  FBrowserPanel->setObjectName(QStringLiteral("BrowserPanel"));
  FBrowserPanel->setFont(font());
  auto* layout = new QVBoxLayout(FBrowserPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  FView = new TkvHTMLView(FBrowserPanel);
  FView->setObjectName(QStringLiteral("View"));
  layout->addWidget(FView);
  Container->layout()->addWidget(FBrowserPanel);
  // Needs both the panel and the save action, so it comes last. With FEmpty and FHideWhenEmpty
  // both starting true, the panel starts hidden.
  UpdateVisibility();
}

TFr_kv_HtmlDataView::~TFr_kv_HtmlDataView() { FDestroying = true; }

void TFr_kv_HtmlDataView::SetHideWhenEmpty(bool value) {
  FHideWhenEmpty = value;
  UpdateVisibility();
}

void TFr_kv_HtmlDataView::SetHTML(const QString& html) {
  if (html.isEmpty()) {
    ClearHTML();
    return;
  }
  FView->LoadHTML(html);
  // Lowered only after the load, so if LoadHTML raises, the frame keeps its former empty state.
  FEmpty = false;
  UpdateVisibility();
}

void TFr_kv_HtmlDataView::ClearHTML() {
  FEmpty = true;
  FView->Clear();
  UpdateVisibility();
}

void TFr_kv_HtmlDataView::UpdateVisibility() {
  // Hidden only when both flags hold: an empty frame with HideWhenEmpty off keeps its panel on
  // screen.
  FBrowserPanel->setVisible(!(FEmpty && FHideWhenEmpty));
  // no idle update: the save action follows the empty state at once
  ActSaveHtmlToFile->Update();
}

void TFr_kv_HtmlDataView::SaveToFile(const QString& fileName) {
  if (fileName.isEmpty()) return;
  if (SaveWholeDocument)
    FView->SaveDocumentToFile(fileName);
  else
    FView->SaveToFile(fileName);
}

void TFr_kv_HtmlDataView::LoadFromTemplate(const QString& sectionName, const QString& templateText,
                                           const QString& sql) {
  if (sectionName.isEmpty() || templateText.isEmpty() || sql.isEmpty()) {
    ClearHTML();
    return;
  }
  try {
    TkvApplication* app = KvApplication();
    TkvCursorScope cursor;
    // Owned here and freed on every way out, the early return and an exception included. The
    // filler only borrows the pointer, so it must not keep it after the call.
    auto query = std::make_unique<TkvQuery>(this, app->Connection());
    query->ExecSQL(sql);
    // Tested before the filler is looked up, so a result without rows clears the view even when no
    // filler is registered.
    if (query->Eof()) {
      ClearHTML();
      return;
    }
    const TkvHtmlTemplateFiller& filler = kv_fr_htmldataview_impl::Filler();
    if (!filler) throw Exception(QStringLiteral("Построитель документов не подключен."));
    const QString html = filler(templateText, sectionName, query.get());
    SetHTML(html);
  } catch (const std::exception& e) {
    // Cleared first, so the page of an earlier load does not stay on screen next to the error.
    ClearHTML();
    // An own Exception gives its message as it is, while the text of other standard exceptions is
    // read as UTF-8. Callers get a plain Exception in both cases and cannot tell the original
    // class.
    const auto* own = dynamic_cast<const Exception*>(&e);
    throw Exception(own ? own->Message() : QString::fromUtf8(e.what()));
  }
}

void TFr_kv_HtmlDataView::ActSaveHtmlToFileUpdate(TkvAction* sender) { sender->setEnabled(!FEmpty); }

void TFr_kv_HtmlDataView::ActSaveHtmlToFileExecute(TkvAction*) {
  // Checked again because this method is public and can be called without going through the
  // action's enabled state.
  if (FEmpty) return;
  TkvAppParams* params = KvApplication()->Params();
  const QString folder = params ? params->ReadString(kv_fr_htmldataview_impl::kLastPathKey) : QString();
  QString fileName;
  if (!AskSaveFileName(folder, fileName)) return;
  SaveToFile(fileName);
  // Stored after the save, so a cancelled dialog or a save that raises leaves the remembered
  // folder alone. Only the folder is kept: /docs/a.html stores /docs.
  if (params) params->WriteString(kv_fr_htmldataview_impl::kLastPathKey, QFileInfo(fileName).absolutePath());
}

bool TFr_kv_HtmlDataView::AskSaveFileName(const QString& initialFolder, QString& fileName) {
  QFileDialog dialog(nullptr, QString(), initialFolder, QStringLiteral("Файл HTML (*.html)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("html"));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  KvPrepareFileDialog(&dialog, initialFolder);
  // The caller's fileName is written only on success; after false it holds what it held before.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().first();
  return true;
}

void TFr_kv_HtmlDataView::Update() {
  if (FDestroying) return;
  // The pointer is null until the constructor has made the action.
  if (ActSaveHtmlToFile) ActSaveHtmlToFile->Update();
  TFr_kv_ToolsControl::Update();
}
