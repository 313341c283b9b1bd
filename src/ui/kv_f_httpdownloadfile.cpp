/*
 * Downloads one document for a modal dialog and then opens it or saves it to a chosen folder. The
 * first showEvent queues StartDownload, which fills FStream either from the local copy or piece by
 * piece from a network reply. ReplyFinished then passes the outcome to Loaded, which enables Ok
 * and keeps a local copy, or to Failed, which empties FStream. FReply marks the current transfer
 * and is null when none runs; the reply's slots compare against it. yesClick writes FStream to
 * disk before an opener sees the file, and done ends the transfer and clears the request. The
 * opener, the save question and the folders are settings of the whole process, shared by
 * successive dialogs.
 */
#include "ui/kv_f_httpdownloadfile.h"

#include "core/kv_textutils.h"

#include "core/kv_application.h"
#include "platform/kv_desktop.h"
#include "ui/kv_filedialog.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextLayout>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace kv_f_httpdownloadfile_impl {

// Longest file name of the file systems we write to, in bytes of UTF-8.
constexpr int MaxNameBytes = 255;
// Qt has separate flags for the file's owner and the current user, so both are set. The write
// flags let WriteReplacing replace a copy that OpenInTempFolder made read-only.
constexpr QFileDevice::Permissions NormalPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
    QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions ReadOnlyPermissions =
    QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Built at first use, so a setter may run before other globals are ready. An empty function means
// the default, which OpenWritten tests on each call.
TkvFileOpener& Opener() {
  static TkvFileOpener opener;
  return opener;
}

TkvSaveFileAsker& SaveAsker() {
  static TkvSaveFileAsker asker;
  return asker;
}

QString& CacheFolderSetting() {
  static QString folder;
  return folder;
}

QString& OpenFolderSetting() {
  static QString folder;
  return folder;
}

// Handed out by reference: SaveStep fills it on the first save and updates it in place, so the
// next dialog starts in the same folder.
QString& LastFolder() {
  static QString folder;
  return folder;
}

// The desktop's opener starts even when no program takes the type, so it is asked first.
bool DefaultOpen(const QString& fileName) {
  // fromLocalFile builds a proper file URL; parsed as a plain URL, a name such as "a#b.pdf" would
  // lose everything after the "#".
  return KvDesktopHasProgramForFile(fileName) && QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

QString DefaultAskSaveFile(QWidget* owner, const QString& folder, const QString& fileName,
                           const QString& defaultSuffix, const QString& filter) {
  QFileDialog dialog(owner, QString(), QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  KvPrepareFileDialog(&dialog, QDir(folder).filePath(fileName));
  // Added when the user types a name without an extension: with "pdf", "report" becomes
  // "report.pdf".
  dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted) return QString();
  // value(0) gives an empty text for an empty list, which callers treat like a cancelled dialog.
  return dialog.selectedFiles().value(0);
}

// Writes data whole or not at all. An earlier read-only copy is made writable first,
// since the replacement would be refused otherwise.
bool WriteReplacing(const QString& fileName, const QByteArray& data, bool resetReadOnly, QString* error) {
  // Passed as true for the program's own copies, which may be read-only from an earlier run, and
  // as false for a file the user chose, whose protection is left alone.
  if (resetReadOnly && QFileInfo::exists(fileName)) QFile::setPermissions(fileName, NormalPermissions);
  QSaveFile file(fileName);
  // QSaveFile writes to a temporary file and renames it in commit. If a step fails, the later ones
  // are skipped, the temporary file is dropped and an existing file keeps its old content.
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

// Cuts text to at most maxBytes of UTF-8 without splitting a character.
QString CutToBytes(const QString& text, int maxBytes) {
  // Walks the text by whole characters and stops before the one that would pass the limit. With
  // maxBytes 5, three Cyrillic letters of 2 bytes each are cut to two letters, 4 bytes.
  if (text.toUtf8().size() <= maxBytes) return text;
  QString result;
  int bytes = 0;
  for (qsizetype i = 0; i < text.size();) {
    // A character outside the basic plane takes two UTF-16 units. Both are measured and copied
    // together, since half a pair has no valid UTF-8 form.
    const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const int b = static_cast<int>(text.mid(i, n).toUtf8().size());
    if (bytes + b > maxBytes) break;
    result += text.mid(i, n);
    bytes += b;
    i += n;
  }
  return result;
}

// The two-argument arg() fills both places in one pass, so a "%2" inside the file name is not
// mistaken for the place of the reason.
QString WriteFailedText(const QString& fileName, const QString& why) {
  return QStringLiteral("Не удалось записать файл \"%1\": %2").arg(QDir::toNativeSeparators(fileName), why);
}

// The document's name, wrapped at blanks where it can and anywhere where it must: a long
// name of one word would otherwise stretch the window past the screen.
class TkvDocNameLabel : public QLabel {
public:
  explicit TkvDocNameLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
  }

  // Layouts ask for heightForWidth only where this is true; showEvent also depends on it to make
  // the window tall enough for a wrapped name.
  bool hasHeightForWidth() const override { return true; }
  // Measures with the same LayOut that paintEvent draws with, so the reserved height follows the
  // painted line breaks. A change of wrapping belongs in LayOut, not in one of the two.
  int heightForWidth(int width) const override {
    const QMargins m = contentsMargins();
    QTextLayout layout(text(), font());
    return LayOut(layout, width - m.left() - m.right()) + m.top() + m.bottom();
  }
  // About eight characters and one line, whatever the text. This lets the layout narrow the label
  // and wrap a long name instead of widening the window.
  QSize minimumSizeHint() const override {
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    return QSize(fm.averageCharWidth() * 8 + m.left() + m.right(), fm.height() + m.top() + m.bottom());
  }
  // Prefers one line up to about 40 average characters. If the average is 7 pixels, a name 1000
  // pixels long asks for 280 plus margins, and its height is computed for that width.
  QSize sizeHint() const override {
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    const int width = std::min(fm.horizontalAdvance(text()), fm.averageCharWidth() * 40) + m.left() + m.right();
    return QSize(width, heightForWidth(width));
  }

protected:
  // Replaces QLabel's own painting, which does not break inside a word. The text starts at the top
  // left of the contents; the label's alignment has no effect here.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    QTextLayout layout(text(), font(), this);
    LayOut(layout, area.width());
    layout.draw(&painter, area.topLeft());
  }

private:
  // Lines of at most `width` pixels, one under the other; the height they take.
  static int LayOut(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // A narrow label can leave a width of zero or less after its margins; at least one pixel is
      // always used.
      line.setLineWidth(std::max(width, 1));
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
    // Rounded up so that the last line is not clipped: three lines of 16.5 pixels make 49.5 and
    // return 50.
    return static_cast<int>(std::ceil(y));
  }
};

}  // namespace kv_f_httpdownloadfile_impl

// Returns the replaced function so that a caller can put it back later; dialogs already open use
// the new one at their next opening.
TkvFileOpener SetHttpDownloadOpener(TkvFileOpener opener) {
  TkvFileOpener previous = std::move(kv_f_httpdownloadfile_impl::Opener());
  kv_f_httpdownloadfile_impl::Opener() = std::move(opener);
  return previous;
}

// Goes straight to the default and not through SaveAsker, so a replacement asker can call it
// without calling itself.
QString KvAskSaveFileDialog(QWidget* owner, const QString& folder, const QString& fileName,
                            const QString& defaultSuffix, const QString& filter) {
  return kv_f_httpdownloadfile_impl::DefaultAskSaveFile(owner, folder, fileName, defaultSuffix, filter);
}

TkvSaveFileAsker SetHttpDownloadSaveAsker(TkvSaveFileAsker asker) {
  TkvSaveFileAsker previous = std::move(kv_f_httpdownloadfile_impl::SaveAsker());
  kv_f_httpdownloadfile_impl::SaveAsker() = std::move(asker);
  return previous;
}

QString SetHttpDownloadCacheFolder(const QString& folder) {
  QString previous = kv_f_httpdownloadfile_impl::CacheFolderSetting();
  kv_f_httpdownloadfile_impl::CacheFolderSetting() = WithTrailingSlash(folder);
  return previous;
}

QString SetHttpDownloadOpenFolder(const QString& folder) {
  QString previous = kv_f_httpdownloadfile_impl::OpenFolderSetting();
  kv_f_httpdownloadfile_impl::OpenFolderSetting() = WithTrailingSlash(folder);
  return previous;
}

// Worked out anew on each call: the folder that was set, then the application object's data
// folder, then "data/" under the current folder. The last one therefore moves with the current
// folder.
QString HttpDownloadCacheFolder() {
  const QString& set = kv_f_httpdownloadfile_impl::CacheFolderSetting();
  if (!set.isEmpty()) return set;
  if (TkvApplication* app = KvApplicationIfExists()) return WithTrailingSlash(app->DataFolder());
  return QDir::currentPath() + QStringLiteral("/data/");
}

QString HttpDownloadOpenFolder() {
  const QString& set = kv_f_httpdownloadfile_impl::OpenFolderSetting();
  if (!set.isEmpty()) return set;
  const QString local = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  // Tested before "temp/" is added, because OpenInTempFolder recognises an unknown folder by the
  // empty text.
  if (local.isEmpty()) return QString();
  return WithTrailingSlash(local) + QStringLiteral("temp/");
}

QString HttpDownloadLastFolder() { return kv_f_httpdownloadfile_impl::LastFolder(); }

void SetHttpDownloadLastFolder(const QString& folder) { kv_f_httpdownloadfile_impl::LastFolder() = folder; }

// Cuts first, then replaces one character by one, so the length stays within the maximum. "a:b/c"
// becomes "a-b_c". A maximum of zero or less leaves the length alone. Names of dots only pass
// unchanged; SafeDocumentFileName deals with them.
QString MakeSafeFileName(const QString& text, int maximum) {
  QString result = maximum > 0 && maximum < text.size() ? text.left(maximum) : text;
  for (QChar& c : result) {
    switch (c.unicode()) {
      case u'"':
      case u'/':
      case u'\\':
      case u'[':
      case u']':
      case u'?':
      case u'*':
      case u';':
      case u'|':
      case u'<':
      case u'>':
        c = QLatin1Char('_');
        break;
      case u':':
        c = QLatin1Char('-');
        break;
      default:
        // A control character (a NUL above all) cannot stand in a file name.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char('_');
    }
  }
  return result;
}

QString SafeDocumentFileName(const QString& documentName) {
  QString name = MakeSafeFileName(documentName, 0);
  // "", "." and ".." would name the folder itself or its parent.
  if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size()) name = QStringLiteral("file") + name;
  // A dot at the start does not begin an extension: ".profile" is all base, while "report.pdf"
  // splits into "report" and ".pdf".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  QString base = dot > 0 ? name.left(dot) : name;
  QString ext = dot > 0 ? name.mid(dot) : QString();
  using kv_f_httpdownloadfile_impl::CutToBytes;
  using kv_f_httpdownloadfile_impl::MaxNameBytes;
  // The extension may take at most 127 bytes, which leaves room for the base name however long the
  // text after the last dot is.
  if (ext.toUtf8().size() > MaxNameBytes / 2) ext = CutToBytes(ext, MaxNameBytes / 2);
  // The base gets what the extension leaves. With ".pdf" that is 251 bytes, so 200 Cyrillic
  // letters shrink to 125 (250 bytes) and the whole name to 254.
  base = CutToBytes(base, MaxNameBytes - static_cast<int>(ext.toUtf8().size()));
  return base + ext;
}

// Splits the still encoded path and decodes afterwards, so an encoded slash does not split the
// name: "/docs/a%2Fb.pdf" gives "a/b.pdf". The query is not part of the path. The result is for
// display and must pass SafeDocumentFileName before it names a file.
QString HttpDocumentName(const QString& url) {
  const QString path = QUrl(url, QUrl::TolerantMode).path(QUrl::FullyEncoded);
  const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  return QUrl::fromPercentEncoding(segment.toUtf8());
}

TF_kv_HttpDownloadFile::TF_kv_HttpDownloadFile(QWidget* parent)
    : T_kv_Form(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("F_kv_HttpDownloadFile"));
  setWindowTitle(kvsHttpDownloadCaption);
  resize(KvScaled(422, this), KvScaled(209, this));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  p_main = new QWidget(this);
  p_main->setObjectName(QStringLiteral("p_main"));
  auto* grid = new QGridLayout(p_main);
  grid->setContentsMargins(KvScaledMargins(8, 8, 8, 8, this));
  Label1 = new QLabel(QStringLiteral("Файл: "), p_main);
  Label1->setObjectName(QStringLiteral("Label1"));
  // The name comes from the server: never read it as rich text.
  doc_name = new kv_f_httpdownloadfile_impl::TkvDocNameLabel(p_main);
  doc_name->setObjectName(QStringLiteral("doc_name"));
  QFont bold = doc_name->font();
  bold.setBold(true);
  doc_name->setFont(bold);
  Label3 = new QLabel(QStringLiteral("Состояние: "), p_main);
  Label3->setObjectName(QStringLiteral("Label3"));
  l_state = new QLabel(p_main);
  l_state->setObjectName(QStringLiteral("l_state"));
  l_state->setTextFormat(Qt::PlainText);
  l_state->setFont(bold);
  g_select = new QGroupBox(QStringLiteral("Что сделать с файлом?"), p_main);
  g_select->setObjectName(QStringLiteral("g_select"));
  auto* selectLayout = new QVBoxLayout(g_select);
  rb_open = new QRadioButton(QStringLiteral("Только открыть"), g_select);
  rb_open->setObjectName(QStringLiteral("rb_open"));
  // The two buttons exclude each other because they share the group box as parent, so yesClick
  // needs to test only this one.
  rb_open->setChecked(true);
  rb_save_open = new QRadioButton(QStringLiteral("Сохранить в папку и открыть"), g_select);
  rb_save_open->setObjectName(QStringLiteral("rb_save_open"));
  selectLayout->addWidget(rb_open);
  selectLayout->addWidget(rb_save_open);
  grid->addWidget(Label1, 0, 0, Qt::AlignTop);
  grid->addWidget(doc_name, 0, 1);
  grid->addWidget(Label3, 1, 0);
  grid->addWidget(l_state, 1, 1);
  grid->addWidget(g_select, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  // The empty row below the controls takes the spare height, so the rows above stay together.
  grid->setRowStretch(3, 1);
  layout->addWidget(p_main, 1);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  layout->addWidget(ProgressBar1);

  Buttons = new TFr_kv_ButtonsYesNo(this);
  Buttons->setObjectName(QStringLiteral("Buttons"));
  Buttons->BtnYes->setText(QStringLiteral("Ok"));
  // Stays disabled until a whole document is in FStream; Loaded or the local-copy branch of
  // StartDownload enables it.
  Buttons->BtnYes->setEnabled(false);
  connect(Buttons->BtnYes, &QPushButton::clicked, this, [this] { yesClick(); });
  connect(Buttons->BtnNo, &QPushButton::clicked, this, [this] { done(mrCancel); });
  layout->addWidget(Buttons);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  StatusBar->showMessage(QStringLiteral("Для вызова справки нажмите F1"));
  layout->addWidget(StatusBar);

  FHTTP = new QNetworkAccessManager(this);
}

// Aborting here, while the members still exist, keeps the reply from signalling a half-destroyed
// dialog.
TF_kv_HttpDownloadFile::~TF_kv_HttpDownloadFile() { AbortTransfer(); }

void TF_kv_HttpDownloadFile::showEvent(QShowEvent* event) {
  T_kv_Form::showEvent(event);
  // A show event can come more than once, for example after hiding; placing the window and
  // starting the download happen on the first only.
  if (FStarted) return;
  FStarted = true;
  // The name wraps: the window takes the height it needs before it is placed.
  doc_name->setText(HttpDocumentName(URL));
  if (QLayout* l = layout(); l && l->hasHeightForWidth())
    resize(width(), std::max(height(), l->totalHeightForWidth(width())));
  // Centred on the main window; the download starts once the dialog is on screen.
  QWidget* over = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
  // The active window can be this dialog itself; it is then centred on the screen instead.
  if (over && over != this) {
    move(over->frameGeometry().center() - rect().center());
  } else if (QScreen* s = screen()) {
    move(s->availableGeometry().center() - rect().center());
  }
  // Queued, so the call runs from the event loop after this event has been handled. If the dialog
  // was closed meanwhile, done has already cleared URL, hence the visibility test.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (isVisible()) StartDownload();
      },
      Qt::QueuedConnection);
}

// Can be called again: a running transfer is dropped and the state reset first. It ends in one of
// three ways: the local copy is taken, the address is refused through Failed, or a request is sent
// and the reply's slots carry on.
void TF_kv_HttpDownloadFile::StartDownload() {
  AbortTransfer();
  FStream.clear();
  FHasStream = true;
  FErrorText.clear();
  l_state->setToolTip(QString());
  FDocName = HttpDocumentName(URL);
  doc_name->setText(FDocName);
  l_state->setText(kvsHttpDownloadLoading);
  Buttons->BtnYes->setEnabled(false);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);

  // A local copy that cannot be read whole counts as none.
  QFile cache(CacheFile);
  if (!CacheFile.isEmpty() && cache.open(QIODevice::ReadOnly)) {
    FStream = cache.readAll();
    // readAll returns no failure of its own, so the file's error state is asked afterwards. An
    // empty copy also counts as none, as an empty download does.
    if (cache.error() == QFileDevice::NoError && !FStream.isEmpty()) {
      ProgressBar1->setValue(ProgressBar1->maximum());
      l_state->setText(kvsHttpDownloadLoaded);
      Buttons->BtnYes->setEnabled(true);
      rb_open->setFocus();
      return;
    }
    // Drops a partly read copy; the network bytes are appended to FStream and would otherwise
    // follow it.
    FStream.clear();
  }

  const QUrl url(URL, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
    Failed(QStringLiteral("Неверный адрес: ") + URL);
    rb_open->setFocus();
    return;
  }
  QNetworkRequest request(url);
  // Redirects are not followed: a 3xx answer arrives as a finished reply and is turned down by the
  // status range in ReplyFinished.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("Accept", "text/html, */*");
  request.setRawHeader("Accept-Charset", "utf-8");
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
  QNetworkReply* reply = nullptr;
  // An empty list still makes a POST, with an empty body; only an unset value makes a GET.
  if (PostData) {
    QUrlQuery fields;
    for (const QString& line : *PostData) {
      // Split at the first "=": "q=a=b" gives the name "q" and the value "a=b". A line without "="
      // is a name with an empty value.
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      fields.addQueryItem(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
    }
    // Every field fully encoded: "+" and "&" inside a value must not split it.
    QByteArray body;
    for (const auto& [name, value] : fields.queryItems(QUrl::FullyDecoded)) {
      if (!body.isEmpty()) body += '&';
      // The value "a+b&c" of the field "q" goes out as "q=a%2Bb%26c".
      body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    reply = FHTTP->post(request, body);
  } else {
    reply = FHTTP->get(request);
  }
  FReply = reply;
  // Each slot keeps its own reply pointer and compares it with FReply, so a signal of a replaced
  // transfer cannot add bytes to the new one.
  connect(reply, &QIODevice::readyRead, this, [this, reply] {
    if (reply == FReply) FStream += reply->readAll();
  });
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
    if (reply != FReply) return;
    // The first progress report brings the total that sets the bar's range; later reports only
    // move the value.
    if (!FWorkBegun) {
      FWorkBegun = true;
      WorkBegin(total);
    }
    Work(received);
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    if (reply == FReply) ReplyFinished();
  });
  FWorkBegun = false;
  rb_open->setFocus();
}

// The bar counts bytes in an int, so larger totals are capped at INT_MAX. Qt reports an unknown
// total as -1, which gives the range 0 to 0, Qt's busy bar.
void TF_kv_HttpDownloadFile::WorkBegin(qint64 maximum) {
  ProgressBar1->setValue(0);
  // Unknown length: a busy bar until the end.
  ProgressBar1->setRange(0, maximum > 0 ? static_cast<int>(std::min<qint64>(maximum, INT_MAX)) : 0);
}

void TF_kv_HttpDownloadFile::Work(qint64 count) {
  // A maximum of 0 means the busy bar, which takes no value.
  if (ProgressBar1->maximum() > 0) ProgressBar1->setValue(static_cast<int>(std::min<qint64>(count, ProgressBar1->maximum())));
}

void TF_kv_HttpDownloadFile::ReplyFinished() {
  QNetworkReply* reply = FReply;
  // Cleared first so that Downloading() is false from here on, even while the message box below
  // runs its own event loop.
  FReply = nullptr;
  // Deletion is deferred because this runs inside the reply's own signal, and the reply is still
  // read below.
  reply->deleteLater();
  // Takes bytes that arrived since the last readyRead, before the size is compared.
  FStream += reply->readAll();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError) {
    Failed(reply->errorString());
    return;
  }
  // Needed besides the error test: a redirect that is not followed is no error to Qt. The text
  // reads like "302 Found", or just "302" without a reason phrase.
  if (status < 200 || status > 299) {
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    Failed(QStringLiteral("%1 %2").arg(status).arg(reason).trimmed());
    return;
  }
  // A transfer cut short is no document.
  // (A compressed body announces the length of the compressed bytes.)
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  // If 1000 bytes were announced and 600 came, the transfer fails. Without a length header there
  // is nothing to compare, and the answer passes on to the empty test.
  if (length.isValid() && !reply->hasRawHeader("Content-Encoding") && length.toLongLong() != FStream.size()) {
    Failed(QStringLiteral("Получено %1 байт из %2").arg(FStream.size()).arg(length.toLongLong()));
    return;
  }
  if (FStream.isEmpty()) {
    ErrorMessageBox(KvApplicationTitle(), kvsHttpDownloadEmpty);
    Failed(kvsHttpDownloadEmpty);
    return;
  }
  Loaded();
}

// Emptying FStream keeps partial data or an error page from being used, since yesClick refuses an
// empty document. The local copy is not touched.
void TF_kv_HttpDownloadFile::Failed(const QString& why) {
  FStream.clear();
  FErrorText = why;
  l_state->setText(kvsHttpDownloadFailed);
  l_state->setToolTip(why);
  Buttons->BtnYes->setEnabled(false);
}

void TF_kv_HttpDownloadFile::Loaded() {
  // Replaces the byte range or the busy range, so the bar shows full whatever the length was.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(100);
  l_state->setText(kvsHttpDownloadLoaded);
  Buttons->BtnYes->setEnabled(true);
  // The local copy only saves a later download: a failure to keep it is no error.
  if (!CacheFile.isEmpty()) {
    QDir().mkpath(QFileInfo(CacheFile).absolutePath());
    // Reached only after ReplyFinished has accepted the answer, so a failed transfer never
    // overwrites an earlier copy.
    kv_f_httpdownloadfile_impl::WriteReplacing(CacheFile, FStream, true, nullptr);
  }
}

void TF_kv_HttpDownloadFile::AbortTransfer() {
  QNetworkReply* reply = FReply;
  if (!reply) return;
  // Cleared and disconnected before abort, because abort emits finished at once and ReplyFinished
  // would report the cancelled transfer as a failure.
  FReply = nullptr;
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
}

// The order matters: the file is written whole, then made read-only, then opened. A document of
// the same name replaces the earlier copy, whose read-only state WriteReplacing lifts first.
bool TF_kv_HttpDownloadFile::OpenInTempFolder() {
  const QString folder = HttpDownloadOpenFolder();
  if (folder.isEmpty()) return false;
  QDir().mkpath(folder);
  const QString fileName = folder + SafeDocumentFileName(FDocName);
  QString error;
  if (!kv_f_httpdownloadfile_impl::WriteReplacing(fileName, FStream, true, &error)) {
    ErrorMessageBox(windowTitle(), kv_f_httpdownloadfile_impl::WriteFailedText(fileName, error));
    return false;
  }
  // Read-only: the copy is the server's document, not the user's to edit here.
  QFile::setPermissions(fileName, kv_f_httpdownloadfile_impl::ReadOnlyPermissions);
  return OpenWritten(fileName);
}

bool TF_kv_HttpDownloadFile::OpenWritten(const QString& fileName) {
  const TkvFileOpener& opener = kv_f_httpdownloadfile_impl::Opener();
  if (opener ? opener(fileName) : kv_f_httpdownloadfile_impl::DefaultOpen(fileName)) return true;
  InformationMessageBox(windowTitle(), kvsHttpDownloadNotOpened.arg(QDir::toNativeSeparators(fileName)));
  return false;
}

// Leaves the chosen name in OpenedFile for yesClick to open. Cancelling and a failed write both
// return false with OpenedFile empty and the remembered folder unchanged by the choice.
bool TF_kv_HttpDownloadFile::SaveStep() {
  QString& lastFolder = kv_f_httpdownloadfile_impl::LastFolder();
  if (lastFolder.isEmpty()) lastFolder = KvFileDialogStartFolder(QString());
  const QString proposed = SafeDocumentFileName(FDocName);
  const qsizetype dot = proposed.lastIndexOf(QLatin1Char('.'));
  const QString suffix = dot > 0 ? proposed.mid(dot + 1) : QString();
  QString filter = QStringLiteral("Все файлы (*.*)");
  // For "report.pdf" this gives "pdf (*.pdf);;Все файлы (*.*)"; without an extension only the
  // general entry remains.
  if (!suffix.isEmpty()) filter = QStringLiteral("%1 (*.%1);;").arg(suffix) + filter;

  OpenedFile.clear();
  const TkvSaveFileAsker& asker = kv_f_httpdownloadfile_impl::SaveAsker();
  const QString chosen = asker ? asker(this, lastFolder, proposed, suffix, filter)
                               : kv_f_httpdownloadfile_impl::DefaultAskSaveFile(this, lastFolder, proposed, suffix, filter);
  if (chosen.isEmpty()) return false;
  QString error;
  if (!kv_f_httpdownloadfile_impl::WriteReplacing(chosen, FStream, false, &error)) {
    ErrorMessageBox(windowTitle(), kv_f_httpdownloadfile_impl::WriteFailedText(chosen, error));
    return false;
  }
  OpenedFile = chosen;
  lastFolder = QFileInfo(chosen).absolutePath();
  return true;
}

void TF_kv_HttpDownloadFile::yesClick() {
  // Repeats the conditions of the enabled button, since this method is public and can be called
  // without a click.
  if (!FHasStream || FStream.isEmpty() || Downloading()) return;
  if (rb_open->isChecked()) {
    OpenInTempFolder();
  } else if (SaveStep()) {
    OpenWritten(OpenedFile);
  }
  done(mrOk);
}

// Ok, Cancel and reject come through here. The transfer ends before the data is cleared, so no
// late bytes refill it. FErrorText and FDocName survive and can be read after closing.
void TF_kv_HttpDownloadFile::done(int result) {
  AbortTransfer();
  FStream.clear();
  FHasStream = false;
  URL.clear();
  CacheFile.clear();
  OpenedFile.clear();
  T_kv_Form::done(result);
}

int ShowHttpDownloadDialog(const QString& url, const QString& name) {
  const QString folder = HttpDownloadCacheFolder();
  QDir().mkpath(folder);
  QString version = QCoreApplication::applicationVersion();
  if (version.isEmpty()) version = QStringLiteral("0.0.0.0");
  auto dialog = std::make_unique<TF_kv_HttpDownloadFile>();
  // Version "1.2" and name "15" give "1.2_HTTP_FILE_15", so another program version does not pick
  // up this copy. The URL is not part of the key: the same name under the same version reuses the
  // copy even for a different address.
  dialog->CacheFile = folder + MakeSafeFileName(version, 0) + QStringLiteral("_HTTP_FILE_") + MakeSafeFileName(name, 100);
  dialog->URL = url;
  return dialog->exec();
}
