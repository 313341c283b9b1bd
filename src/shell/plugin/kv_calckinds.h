#pragma once
// The calculation kinds the working directory, the local explorer and the shared-files view
// can open. The shell names no model class: each model registers its kind at start-up, and a
// kind nobody registered shows as a file this build cannot open.
//
// Newer kinds are a calculation class with its bound editor; older kinds are a pool of
// read-mode viewers and one editor frame for creating and editing in the write panel.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class IkvCalculationControl;
class QObject;
class QWidget;
class TkvCalcCollection;
class TkvCalculation;
class TkvConnection;
struct TkvDBCluster;

// ---- newer kinds -----------------------------------------------------------------------

struct TkvCalcKind {
  int Code = -1;             // file type code (3, 7, 8, 9, 10, 11, 14, 15)
  QString TypeName;          // the server's type name ("TF_CALC_FIELD"): the permitted-types key
  QString FileTypeText;      // the type text of a local calculation file ("TF_ETE_IT"); empty: not kept locally
  QString Extension;         // ".krrtef"; empty: not kept locally
  QString Caption;           // "Vizedav-ОП (полевая модель)"
  // The calculation, owned by the collection.
  std::function<TkvCalculation*(TkvCalcCollection* owner)> MakeCalculation;
  // Its editor (not yet bound); MakeKvCalculation frees its control with the calculation.
  std::function<IkvCalculationControl*(TkvCalculation* calculation)> MakeEditor;
};

// Replaces a kind of the same code.
void RegisterKvCalcKind(const TkvCalcKind& kind);
void UnregisterKvCalcKind(int code);
// Null when the code is not registered.
const TkvCalcKind* FindKvCalcKind(int code);
// By the type text of a local calculation file, ignoring case; null when none.
const TkvCalcKind* FindKvCalcKindByFileType(const QString& fileTypeText);
// The kind a local calculation file opens as. Null when none, with the reason for the user in
// whyNot: a file with no calculation in it is damaged, a type no kind took is one this build
// does not open. A file that cannot be read at all raises its error.
const TkvCalcKind* KvCalcKindOfFile(const QString& path, QString* whyNot);
// Tells the user that the file was not opened, and why: every open of a local file says so
// rather than leaving a damaged file looking like a missed click.
void KvTellFileNotOpened(const QString& path, const QString& why);
// Makes the kind's editor for the calculation and binds it.
void AttachKvCalcEditor(const TkvCalcKind& kind, TkvCalculation* calculation);
// Makes the calculation and its editor and binds them; null when the code is not registered.
TkvCalculation* MakeKvCalculation(int code, TkvCalcCollection* owner);

// What a view knows of the server file of a calculation it opens.
struct TkvServerFileRef {
  QString ID;
  bool ReadOnly = false;
  QString Calc, Results, Reports, SharedFiles, VideoResults;  // the file's change stamps
  const TkvDBCluster* Cluster = nullptr;
};
// Binds a calculation to its server file and brings it up to date: one without an id takes
// the file's id, read-only flag and stamps; one not loaded yet loads in the background from
// the file's cluster; a loaded one whose data, results or video stamp moved is reloaded in
// the background (its cache kept), and a moved sharing stamp alone only tells its editor.
void OpenKvCalculationOf(TkvCalculation* calculation, const TkvServerFileRef& file, TkvConnection* connection);

// ---- older kinds ------------------------------------------------------------------------

// What an older model's viewer or editor frame tells its host.
class IkvLegacyCalcFrame {
public:
  virtual ~IkvLegacyCalcFrame() = default;
  virtual QWidget* Widget() = 0;
  // The id of the calculation shown; empty for a new one never saved.
  virtual QString CalculationId() const = 0;
  // Set when the frame wrote to the server (saved, started, ordered a report).
  virtual bool ChangedOnServer() const = 0;
};

// Callbacks a host installs on an editor or a pool; a pool copies them into its viewers.
struct TkvLegacyCallbacks {
  std::function<void(IkvLegacyCalcFrame* sender)> OnDone;
  std::function<void(const QString& id)> OnSaved;
  std::function<void()> OnShare;
  std::function<void(QWidget* control, bool editing)> OnShow;
  std::function<void(const QString& id)> OnSelect;
};

// The five change stamps of a server file: data, results, report, sharing list, video.
using TkvLegacyStamps = QStringList;

class IkvLegacyCalcEditor : public IkvLegacyCalcFrame {
public:
  virtual void SetCallbacks(const TkvLegacyCallbacks& callbacks) = 0;
  virtual void SetMainForm(QWidget* form) = 0;
  // Marks the first four stamps of the calculation it holds "-1", so that the next open reads
  // every part from the server again.
  virtual void ForgetStamps() = 0;
  // An empty id: a new calculation with the model's defaults under the parent.
  virtual void OpenForEdit(const QString& id, const QString& parentId, const TkvLegacyStamps& stamps) = 0;
};

class IkvLegacyCalcPool {
public:
  virtual ~IkvLegacyCalcPool() = default;
  virtual void SetCallbacks(const TkvLegacyCallbacks& callbacks) = 0;
  // False hides the start and export buttons of the viewers.
  virtual void SetWriteRight(bool value) = 0;
  // True when a viewer of the id is open; it is then opened again and shown.
  virtual bool show_if_open(const QString& id, const TkvLegacyStamps& stamps) = 0;
  virtual void open(const QString& id, const TkvLegacyStamps& stamps) = 0;
  virtual void hide_active() = 0;
};

struct TkvLegacyCalcKind {
  int Code = -1;        // 1, 2, 4, 5, 6
  QString TypeName;     // "TF_CALC_NET_IM"
  QString Caption;
  // The caller frees both; an editor's widget is a child of owner and goes with it.
  std::function<IkvLegacyCalcEditor*(QWidget* owner)> MakeEditor;
  std::function<IkvLegacyCalcPool*(QWidget* host)> MakePool;
};

void RegisterKvLegacyCalcKind(const TkvLegacyCalcKind& kind);
void UnregisterKvLegacyCalcKind(int code);
const TkvLegacyCalcKind* FindKvLegacyCalcKind(int code);

// The line the information panel shows for a file of a kind this build cannot open.
inline const QString kvsKindNotAvailable = QStringLiteral("Эта версия программы не открывает файлы этого типа.");
inline const QString kvsFileNotOpened = QStringLiteral("Файл не открыт:\n%1\n\n%2");
inline const QString kvsFileHasNoCalculation =
    QStringLiteral("Файл повреждён или не является файлом расчёта: в нём нет описания расчёта.");
