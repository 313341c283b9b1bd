#pragma once
// The modal dialog that downloads one document over HTTP with a progress bar, keeps a
// local copy keyed by the program's version and the document, and then opens the file
// or saves it to a folder first.
//
// The transfer runs on the dialog's own network manager while the dialog's event loop
// goes on; Cancel aborts it. Only a complete answer of a success status is kept: an
// error status, a redirect, a cut-off transfer or an empty body leave no local copy.
// File names taken from the URL are made safe before anything is written, and only a
// file that was written whole is handed to the opener.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "ui/kv_form.h"

class QGroupBox;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class TFr_kv_ButtonsYesNo;

inline const QString kvsHttpDownloadCaption = QStringLiteral("Загрузка файла");
inline const QString kvsHttpDownloadLoading = QStringLiteral("Загрузка файла, подождите ...");
inline const QString kvsHttpDownloadLoaded = QStringLiteral("Файл загружен");
inline const QString kvsHttpDownloadFailed = QStringLiteral("Ошибка загрузки");
inline const QString kvsHttpDownloadEmpty = QStringLiteral("Получен пустой файл.");
// Told in place of opening a document the desktop names no program for (as the table export does).
inline const QString kvsHttpDownloadNotOpened =
    QStringLiteral("Документ сохранён в файл\n%1\n\nПрограмма, открывающая файлы этого типа, на компьютере не "
                   "найдена, поэтому файл не открыт.");

// Opens a saved file with the program the desktop associates with it; true on success.
using TkvFileOpener = std::function<bool(const QString& fileName)>;
// Asks where to save: returns the chosen file name, or an empty text when the user
// cancelled. filter is in Qt's form ("pdf (*.pdf);;Все файлы (*.*)"), defaultSuffix has
// no dot. The overwrite question is the asker's.
using TkvSaveFileAsker = std::function<QString(QWidget* owner, const QString& folder, const QString& fileName,
                                               const QString& defaultSuffix, const QString& filter)>;

// Each returns the function it replaces; an empty function restores the default
// (QDesktopServices / QFileDialog).
TkvFileOpener SetHttpDownloadOpener(TkvFileOpener opener);
TkvSaveFileAsker SetHttpDownloadSaveAsker(TkvSaveFileAsker asker);
// The default asker: the desktop's save dialog.
QString KvAskSaveFileDialog(QWidget* owner, const QString& folder, const QString& fileName,
                            const QString& defaultSuffix, const QString& filter);

// Where the local copies go ("Data/" of the application object, else "data/" below the
// current folder) and where opened files go (the user's local application data + "temp/").
// An empty text restores the default; folders end with "/". Returns the previous setting.
QString SetHttpDownloadCacheFolder(const QString& folder);
QString SetHttpDownloadOpenFolder(const QString& folder);
QString HttpDownloadCacheFolder();
// Empty when the local application-data folder cannot be determined.
QString HttpDownloadOpenFolder();

// The folder of the last save (empty until the first one).
QString HttpDownloadLastFolder();
void SetHttpDownloadLastFolder(const QString& folder);

// The text cut to maximum characters (when 0 < maximum < length), then every
// " / \ [ ] ? * ; | < > and control character made "_", every ":" made "-".
QString MakeSafeFileName(const QString& text, int maximum);

// A name that can be written as one file of a folder: made safe, never empty, "." or
// "..", and at most 255 bytes of UTF-8 with its extension kept.
QString SafeDocumentFileName(const QString& documentName);

// The last segment of the URL's path, decoded ("" when the path ends with "/").
QString HttpDocumentName(const QString& url);

class TF_kv_HttpDownloadFile : public T_kv_Form {
  Q_OBJECT
public:
  static constexpr int mrOk = 1;
  static constexpr int mrCancel = 2;

  explicit TF_kv_HttpDownloadFile(QWidget* parent = nullptr);
  ~TF_kv_HttpDownloadFile() override;

  // With fields the request is a POST of them ("name=value" lines, form-encoded as UTF-8).
  std::optional<QStringList> PostData;
  QString URL;
  QString CacheFile;
  // The file that was saved and opened.
  QString OpenedFile;

  // The downloaded document; none before the download starts and after the dialog closed.
  bool HasStream() const { return FHasStream; }
  const QByteArray& Stream() const { return FStream; }
  // A transfer is under way.
  bool Downloading() const { return FReply != nullptr; }
  // Why the last download failed (for the tool tip of the state), else empty.
  const QString& ErrorText() const { return FErrorText; }
  // The document name taken from the URL, as shown.
  const QString& DocumentName() const { return FDocName; }

  QProgressBar* ProgressBar1 = nullptr;
  QWidget* p_main = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* doc_name = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* l_state = nullptr;
  QGroupBox* g_select = nullptr;
  QRadioButton* rb_open = nullptr;
  QRadioButton* rb_save_open = nullptr;
  TFr_kv_ButtonsYesNo* Buttons = nullptr;
  QStatusBar* StatusBar = nullptr;

  // Starts the download (or takes the local copy); run once the dialog is on screen.
  void StartDownload();
  // Opens, or saves and opens, the document, then closes with mrOk.
  void yesClick();
  // Asks for a file name and writes the document there; true when it was written.
  bool SaveStep();

  // Ends the transfer, frees the document and clears URL, CacheFile and OpenedFile.
  void done(int result) override;
  void reject() override { done(mrCancel); }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void WorkBegin(qint64 maximum);
  void Work(qint64 count);
  void ReplyFinished();
  void Failed(const QString& why);
  void Loaded();
  void AbortTransfer();
  bool OpenInTempFolder();
  // Hands a written document to the desktop; when nothing opens it, says where it lies.
  bool OpenWritten(const QString& fileName);

  QNetworkAccessManager* FHTTP = nullptr;
  QNetworkReply* FReply = nullptr;
  QByteArray FStream;
  bool FHasStream = false;
  QString FDocName;
  QString FErrorText;
  bool FStarted = false;
  bool FWorkBegun = false;
};

// Downloads and shows the document; name identifies it among the local copies (callers
// pass the report id). Returns the dialog's result (mrOk or mrCancel).
int ShowHttpDownloadDialog(const QString& url, const QString& name);
