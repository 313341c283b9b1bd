/*
 * Builds each dialog on a new TkvStandartDialog: a content widget goes in through SetControl, the
 * form gets its texts, size or place, and Execute runs it and gives the answer. TkvCustomDialog
 * instead keeps one form for its lifetime and puts an apply step between the Yes click and the
 * closing. Answers to be remembered are flags in the ini file named by KvDialogsIniFileName, read
 * before a box is shown and written after it has closed. The ini objects are temporaries, so none
 * is held while a dialog waits for the user.
 */
#include "ui/kv_dialoghelpers.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QtMath>

#include <algorithm>
#include <QVBoxLayout>

#include "core/kv_application.h"
#include "core/kv_inifile.h"
#include "platform/sysutils.h"
#include "ui/data/kv_htmlhelper.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_htmlview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_dialoghelpers_impl {

// Empty means that no override is set and the application's own ini file is used.
static QString GIniFileName;

static const QString DialogsSection = QStringLiteral("Dialogs");

static QString PlacementKey(const QString& name) { return QStringLiteral("KvDialog:") + name; }

// The whole primary screen, or 1024 by 768 when there is none, so the size arithmetic below has a
// usable area even then.
static QRect ScreenArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Half the screen's width and height, centred.
static void HalfScreen(QWidget* form) {
  // The resize comes first because the centring uses the size the form really took. A 1920 by 1080
  // screen gives 960 by 540 at offset 480, 270 if the form accepts that size.
  const QRect area = ScreenArea();
  form->resize(qRound(area.width() / 2.0), qRound(area.height() / 2.0));
  form->move(area.x() + (area.width() - form->width()) / 2, area.y() + (area.height() - form->height()) / 2);
}

// As large as the text needs at a comfortable line length, at most half the screen: a
// one-line question gets a small window, a long text wraps and scrolls.
static void FitToText(QWidget* form, TkvHTMLView* view) {
  const QRect area = ScreenArea();
  QTextDocument* document = view->document();
  const int chrome = 2 * view->frameWidth() + 2 * qCeil(document->documentMargin());
  // No wrapping for the first measurement: idealWidth then tells how wide the longest line is by
  // itself.
  document->setTextWidth(-1);
  const int lineLength = QFontMetrics(view->font()).averageCharWidth() * 80;
  const int textWidth = std::min(qCeil(document->idealWidth()), lineLength);
  const int widest = area.width() / 2;
  // The lower bound is capped by widest because std::clamp needs its bounds in order on a narrow
  // screen too. With widest 960, a scaled minimum of 320, a text of 200, chrome 10 and a scroll
  // bar of 17, the sum 227 is raised to 320.
  const int width = std::clamp(textWidth + chrome + view->verticalScrollBar()->sizeHint().width(),
                               std::min(KvScaled(320, view), widest), widest);
  // Wrapped again at the width really left for text, so that the document height read below counts
  // the wrapped lines.
  document->setTextWidth(width - chrome - view->verticalScrollBar()->sizeHint().width());
  // What the form needs in height besides the view. The view must already be in the form, so
  // SetControl has to come before this function.
  const int below = form->sizeHint().height() - view->sizeHint().height();
  // The limit is never under the height of the other parts. With 80 for those, chrome 10 and a
  // text height of 30 the form gets 120; on a 1080 high screen a long text stops at 540 and
  // scrolls.
  const int height = std::min(qCeil(document->size().height()) + chrome + below, std::max(below, area.height() / 2));
  form->resize(width, height);
}

// Uses the form's present size, so call it after the last resize.
static void Center(QWidget* form) {
  const QRect area = ScreenArea();
  form->move(area.x() + (area.width() - form->width()) / 2, area.y() + (area.height() - form->height()) / 2);
}

static std::unique_ptr<TkvStandartDialog> NewDialog() {
  auto form = std::make_unique<TkvStandartDialog>();
  form->setWindowTitle(KvApplicationTitle());
  return form;
}

// A page for a file that cannot be read, as a browser would show.
static QString MissingFilePage(const QString& fileName) {
  return QStringLiteral("<html><body><h3>Не удаётся открыть страницу</h3><p>") + TextToHTML(fileName) +
         QStringLiteral("</p></body></html>");
}

}  // namespace kv_dialoghelpers_impl

// ---------------------------------------------------------------------------------------

TkvCustomDialog::TkvCustomDialog(QObject* owner) : QObject(owner), FForm(kv_dialoghelpers_impl::NewDialog()) {
  QPushButton* yes = FForm->GetYesButton();
  // Drops every receiver of the click, the form's own included; otherwise the form could close
  // before the apply step had run. YesClick calls the form's handler itself.
  QObject::disconnect(yes, &QPushButton::clicked, nullptr, nullptr);
  connect(yes, &QPushButton::clicked, this, [this] { YesClick(); });
}

// Defined here, where TkvStandartDialog is a complete type, because the unique_ptr member has to
// delete it.
TkvCustomDialog::~TkvCustomDialog() = default;

void TkvCustomDialog::YesClick() {
  try {
    DoApply();
  } catch (const Exception& e) {
    // The form stays open for the user to mend what the apply step refused.
    ShowErrorMessage(e.Message());
    return;
  }
  // Reached only when DoApply did not raise.
  FForm->ButtonsBtnYesClick();
}

// Without a handler nothing is applied and Yes simply goes on to close the form. An override
// replaces the call of OnApply unless it calls this method.
void TkvCustomDialog::DoApply() {
  if (OnApply) OnApply(this);
}

bool TkvCustomDialog::Execute() {
  bool allowed = true;
  BeforeExecute(allowed);
  if (!allowed) return false;
  return FForm->Execute();
}

void TkvCustomDialog::SetCaption(const QString& text) { FForm->setWindowTitle(text); }

// ---------------------------------------------------------------------------------------

QString SetKvDialogsIniFileName(const QString& fileName) {
  // The old name is handed back so that a caller can restore it with a second call.
  QString old = kv_dialoghelpers_impl::GIniFileName;
  kv_dialoghelpers_impl::GIniFileName = fileName;
  return old;
}

QString KvDialogsIniFileName() {
  if (!kv_dialoghelpers_impl::GIniFileName.isEmpty()) return kv_dialoghelpers_impl::GIniFileName;
  return KvApplication()->IniFileName();
}

bool InputQueryMemo(const QString& caption, const QString& prompt, QString& text) {
  auto form = kv_dialoghelpers_impl::NewDialog();
  form->setWindowTitle(caption.isEmpty() ? KvApplicationTitle() : caption);
  auto* panel = new QWidget();
  auto* layout = new QVBoxLayout(panel);
  if (!prompt.isEmpty()) {
    auto* label = new QLabel(prompt, panel);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  auto* memo = new QPlainTextEdit(panel);
  memo->setObjectName(QStringLiteral("Memo"));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setPlainText(text);
  layout->addWidget(memo, 1);
  panel->resize(form->width(), form->height());
  form->SetControl(panel);
  // One key for all callers, whatever their caption, so they share the same stored placement.
  form->SettingsKey = kv_dialoghelpers_impl::PlacementKey(QStringLiteral("InputQueryMemo"));
  memo->setFocus();
  // Any other answer leaves the caller's text as it was.
  if (!form->Execute()) return false;
  text = memo->toPlainText();
  return true;
}

bool ShowYesNoHtml(const QString& caption, const QString& message, int* modalResult) {
  auto form = kv_dialoghelpers_impl::NewDialog();
  form->GetYesButton()->setText(QStringLiteral("Да"));
  form->GetNoButton()->setText(QStringLiteral("Нет"));
  form->setWindowTitle(caption);
  auto* view = new TkvHTMLView();
  view->setObjectName(QStringLiteral("HTMLView"));
  view->LoadHTML(TextToHTML(message));
  form->SetControl(view);
  // fitted to each question anew: a size kept from a longer one would not fit this one
  form->RememberSize = false;
  // Needs the loaded text and the view in its place, and must precede Center, which works from the
  // final size.
  kv_dialoghelpers_impl::FitToText(form.get(), view);
  kv_dialoghelpers_impl::Center(form.get());
  form->SettingsKey = kv_dialoghelpers_impl::PlacementKey(QStringLiteral("Dialogs.YesNo.Ex"));
  const bool ok = form->Execute();
  // Written for every outcome, not only for Yes.
  if (modalResult) *modalResult = form->result();
  return ok;
}

void ShowHtmlFile(const QString& yesCaption, const QString& noCaption, const QString& fileName) {
  auto form = kv_dialoghelpers_impl::NewDialog();
  form->GetYesButton()->setText(yesCaption);
  form->GetYesButton()->setVisible(!yesCaption.isEmpty());
  form->GetNoButton()->setText(noCaption);
  form->GetNoButton()->setVisible(!noCaption.isEmpty());
  auto* view = new TkvHTMLView();
  view->setObjectName(QStringLiteral("HTMLView"));
  try {
    // A file that cannot be opened does not stop the dialog: the view gets a page with the file's
    // name instead.
    view->NavigateToFile(fileName);
  } catch (const Exception&) {
    view->LoadHTML(kv_dialoghelpers_impl::MissingFilePage(fileName));
  }
  form->SetControl(view);
  kv_dialoghelpers_impl::Center(form.get());
  form->Execute();
}

bool ShowOfflineNotice() {
  const QString iniName = KvDialogsIniFileName();
  if (TkvIniFile(iniName).ReadBool(kv_dialoghelpers_impl::DialogsSection, QStringLiteral("OfflModeWarn"), false))
    return true;
  // The file name is appended as it is, so the folder must bring its own trailing separator.
  // Without an application the name stays relative.
  const QString folder = KvApplicationIfExists() ? KvApplicationIfExists()->ProgramFolder() : QString();
  ShowHtmlFile(QStringLiteral("Ok"), QString(), folder + QStringLiteral("Kvm.Omw.html"));
  // Set once the dialog has returned, whichever way the user closed it.
  TkvIniFile(iniName).WriteBool(kv_dialoghelpers_impl::DialogsSection, QStringLiteral("OfflModeWarn"), true);
  return true;
}

void ShowHtmlMessage(const QString& html, bool* dontShowAgain) {
  auto form = kv_dialoghelpers_impl::NewDialog();
  form->GetNoButton()->setVisible(false);
  form->GetYesButton()->setText(QStringLiteral("Ok"));
  form->setWindowTitle(QStringLiteral("Информация"));
  auto* panel = new QWidget();
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new TkvHTMLView(panel);
  view->setObjectName(QStringLiteral("HTMLView"));
  view->LoadHTML(html);
  layout->addWidget(view, 1);
  QCheckBox* box = nullptr;
  if (dontShowAgain) {
    box = new QCheckBox(QStringLiteral("Больше не показывать это сообщение"), panel);
    box->setObjectName(QStringLiteral("DontShowAgain"));
    box->setChecked(*dontShowAgain);
    auto* boxRow = new QVBoxLayout();
    boxRow->setContentsMargins(KvScaledMargins(8, 4, 8, 4, panel));
    boxRow->addWidget(box);
    layout->addLayout(boxRow);
  }
  form->SetControl(panel);
  kv_dialoghelpers_impl::HalfScreen(form.get());
  form->SettingsKey = kv_dialoghelpers_impl::PlacementKey(QStringLiteral("Dialogs.Message.Html"));
  form->Execute();
  // The box exists exactly when the pointer was given. Its state is taken however the form was
  // closed, while the form that holds it is still alive.
  if (dontShowAgain) *dontShowAgain = box->isChecked();
}

void ShowHtmlMessageOnce(const QString& html, const QString& key, bool perUser) {
  if (html.isEmpty()) return;
  if (key.isEmpty()) {
    ShowHtmlMessage(html);
    return;
  }
  QString section = kv_dialoghelpers_impl::DialogsSection;
  // For the login "anna" the section becomes "anna.Dialogs". With nobody logged in, or no
  // application, the shared section is used.
  if (perUser)
    if (TkvApplication* app = KvApplicationIfExists(); app && !app->Login().isEmpty())
      section = app->Login() + QLatin1Char('.') + section;
  // Fetched once, so the check and the later write use the same file even if the name is changed
  // while the box is open.
  const QString iniName = KvDialogsIniFileName();
  if (TkvIniFile(iniName).ReadBool(section, key, false)) return;
  bool dontShowAgain = false;
  ShowHtmlMessage(html, &dontShowAgain);
  // An unticked box writes nothing, so the message comes again next time.
  if (dontShowAgain) TkvIniFile(iniName).WriteBool(section, key, true);
}

bool EditObject(const QString& caption, const QMetaObject* frameClass, QObject* object, bool readOnly) {
  return ShowObjectEditForm(caption, frameClass, object, readOnly);
}
