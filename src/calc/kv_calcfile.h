#pragma once
// The local calculation file: a ZIP archive with the XML part "Calculation.xml" (the file's
// identity and the model's parameters), the edit log "Calculation.fel" of a local
// calculation, and whatever entries the model adds.
//
// One object per load or save, made by TkvCalculation::NewCalcFile (the model's
// CreateCalcFile) and freed right after. Its reading and writing call back into the
// calculation: StartReadFile/FinishReadFile around a read, StartWriteFile/FinishWriteFile
// around a write. A model derives its own file class and fills the four hooks.
//
// Saving never damages an existing file: the archive is written beside it and renamed into
// place only when complete. A model whose ReadData fails makes the whole load fail.

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct zip_file;
class TkvCalculation;
class TkvCalcEntryStream;
class TkvTable;
class TkvXMLDocument;
class TkvXMLNode;

// Version of a file format, Major.Minor (each 0..65535).
class TkvFileVersion {
public:
  uint16_t Major = 1;
  uint16_t Minor = 0;

  void Reset() { Set(1, 0); }
  void Set(uint16_t major, uint16_t minor) {
    Major = major;
    Minor = minor;
  }
  QString ToText() const;
  // "2" gives 2.0, "1.3" 1.3; an empty or malformed text ("1.x") gives 1.0. A number out
  // of 0..65535 raises: a newer file must not pass for an older one.
  void Parse(const QString& text);
  // 1 when this version is the greater, -1 when the smaller, 0 when equal.
  int Compare(uint16_t major, uint16_t minor) const;
  bool operator==(const TkvFileVersion&) const = default;
};

class TkvCalcFile {
public:
  static const QString MainEntry;     // "Calculation.xml"
  static const QString EditLogEntry;  // "Calculation.fel"
  static const QString RootElement;   // "RudodedFile"

  static const QString sNoCalculation;  // "Файл расчёта не связан с расчётом."
  static const QString sNotOpen;        // "Объект сохранения расчёта не содержит открытого файла."
  static const QString sNotCalcFile;    // "Файл '%s' не является файлом расчёта Rudoded."
  static const QString sBadStructure;   // "Ошибочная структура файла '%s'."
  static const QString sNoFileType;     // "Отсутствует секция о типе файла."
  static const QString sWrongFileType;  // "Тип файла не соответствует типу расчёта."
  static const QString sBadEntry;       // a damaged entry

  // Largest entry read into a stream or a reader; larger declared sizes are refused unread.
  static constexpr int64_t MaxEntryBytes = int64_t(16) << 30;
  // A rest of an entry its reader left is read to the end when it is this short (to tell
  // damage from a bad document); a longer one refuses the entry unread.
  static constexpr int64_t DrainedRestBytes = 4 * 1024 * 1024;

  // What a read takes in at most. Each cap is far above what a valid file holds and low
  // enough that a damaged one is refused in little time and memory (see the defaults).
  struct TLimits {
    int64_t MainEntryBytes;    // "Calculation.xml", declared
    int64_t XMLEntryBytes;     // a table or another XML part, declared
    int64_t StreamEntryBytes;  // an entry copied as it stands (ReadStream)
    qint64 TokenBytes;         // the longest text or tag held while an XML entry is read
    qint64 ProbeBytes;         // what the type probe reads of "Calculation.xml" at most
  };
  static const TLimits DefaultLimits;

  // Without a calculation the object only probes a file's type.
  explicit TkvCalcFile(TkvCalculation* calculation);
  virtual ~TkvCalcFile();

  TkvCalcFile(const TkvCalcFile&) = delete;
  TkvCalcFile& operator=(const TkvCalcFile&) = delete;

  TkvCalculation* Calculation() const { return FCalculation; }
  bool NoCalculation() const { return FCalculation == nullptr; }
  // The file only seeds a new calculation: set before LoadFromFile.
  bool NewFromFile() const { return FNewFromFile; }
  void SetNewFromFile(bool flag) { FNewFromFile = flag; }
  // The "FileType" text of the file read last; empty before.
  const QString& FileType() const { return FFileType; }
  TkvFileVersion& Version() { return FVersion; }
  const TkvFileVersion& Version() const { return FVersion; }
  // An archive is open (inside LoadFromFile or SaveToFile).
  bool IsOpen() const;
  // Bytes inflated from the entries read so far, by streams that are closed.
  uint64_t InflatedBytes() const { return FInflated; }
  const TLimits& Limits() const { return FLimits; }
  void SetLimits(const TLimits& limits) { FLimits = limits; }

  // Writes the whole file; needs a calculation. On failure the path keeps what it held.
  virtual void SaveToFile(const QString& path);
  // Reads the whole file into the calculation, or, without one, only its identity.
  virtual void LoadFromFile(const QString& path);
  // Runs the middle of a read (the entries and the model's hooks that take them) and
  // returns when it has ended, raising what it raised. It may run it on another thread.
  using TReadRunner = std::function<void(const std::function<void()>& read)>;
  // LoadFromFile with the entries read through `runner`. The calculation's start and finish
  // of the read (its state, its editor, the window's handlers) stay on the calling thread;
  // a model's reader hands what must live on the main thread to it.
  void LoadFromFile(const QString& path, const TReadRunner& runner);
  // Told on the reading thread how many bytes the entries gave so far and how many all the
  // archive's entries hold (reported often: keep it cheap).
  std::function<void(uint64_t done, uint64_t total)> OnProgress;
  // The "FileType" text of a file (empty when it has no readable identity).
  static QString GetFileTypeOfFile(const QString& path);
  // A save killed midway leaves the library's temporary "<file>.XXXXXX" beside the file (the
  // file itself is whole, old or new). Removes those of calc files with the extension of
  // `path` in its folder (of an existing file or of `path` itself): an archive begun and
  // not ended, untouched for an hour. Returns how many; saving does it first.
  static int RemoveStaleTemporaries(const QString& path);

  // ---- entry operations, for the hooks while a load or save runs ---------------------
  // The stream's bytes from its current position to its end, as one entry.
  void AddStream(QIODevice* stream, const QString& name);
  // Writes the entry at the target's position, then rewinds the target; false when absent.
  bool ReadStream(const QString& name, QIODevice* target);
  // The entry inflated as it is read, null when absent. It must be freed before the hook
  // returns; once the archive closes it only fails.
  std::unique_ptr<TkvCalcEntryStream> OpenEntry(const QString& name);
  void AddXML(const TkvXMLDocument* document, const QString& name);
  // Null when the entry is absent, empty or gives no root; a parse error raises Exception.
  std::unique_ptr<TkvXMLDocument> ReadXML(const QString& name);
  // The table's XML form (an empty entry for a table without rows).
  void AddTable(TkvTable* table, const QString& name);
  // False, leaving the table as it was, when the entry is absent or empty.
  bool ReadTable(TkvTable* table, const QString& name);
  bool HasEntry(const QString& name) const;

  void CheckCalculation() const;
  void CheckOpen() const;

protected:
  // The model's hooks; nothing in the base.
  virtual void WriteParams(TkvXMLNode* params) {}
  virtual void ReadParams(TkvXMLNode* params) {}
  virtual void WriteData() {}
  virtual void ReadData() {}

  // Runs the loader on the entry; false, without running it, when the entry is absent or
  // empty. A damaged entry raises its own error rather than the loader's, and so does one
  // whose loader leaves a long rest unread: nothing is inflated past what the loader takes
  // but a short rest, to check the entry whole.
  // An XML loader's tokens are held to the token cap, and a token over it refused naming
  // the entry; entries declared larger than `cap` are refused unread.
  bool LoadEntry(const QString& name, int64_t cap, const std::function<void(QIODevice*)>& load);

private:
  class TArchive;

  void WriteFileInfo(TkvXMLNode* info);
  bool ReadMainXML();
  // The type probe's read of the identity part: only as far as "FileInfo".
  bool ProbeMainXML();
  void ReadFileInfo(TkvXMLNode* info);
  TkvCalculation* FCalculation;
  bool FNewFromFile = false;
  QString FFileType;
  TkvFileVersion FVersion;
  uint64_t FInflated = 0;
  TLimits FLimits = DefaultLimits;
  std::unique_ptr<TArchive> FArchive;
};

// One entry of an open calculation file, inflated as it is read: sequential, read-only. It
// checks what whole-entry reads check: exactly the declared size, an intact compressed
// stream. A damaged entry makes read() return -1 (Qt readers do not expect exceptions) and
// keeps the message for Check.
class TkvCalcEntryStream : public QIODevice {
public:
  ~TkvCalcEntryStream() override;

  bool isSequential() const override { return true; }
  // What is left of the declared size: all of it can be read without waiting.
  qint64 bytesAvailable() const override;
  qint64 DeclaredSize() const { return qint64(FDeclared); }
  bool Failed() const { return !FError.isEmpty(); }
  // Raises the error that stopped reading, if any.
  void Check() const;
  // Reads what is left, so a reader that stops early still gets the entry checked; then Check.
  void Finish();

protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  friend class TkvCalcFile;
  TkvCalcEntryStream(zip_file* file, const QString& name, uint64_t declared);
  void Fail(const QString& message);
  // Reading past `bytes` fails with the message, whatever the entry declares.
  void SetBudget(uint64_t bytes, const QString& message) {
    FBudget = bytes;
    FBudgetError = message;
  }
  // The archive is closing: the library's handle goes with it.
  void Detach();

  zip_file* FFile;
  QString FName;
  uint64_t FDeclared;
  uint64_t FDone = 0;
  uint64_t FBudget = UINT64_MAX;
  QString FBudgetError;
  bool FEnd = false;
  QString FError;
  std::function<void()> FOnClose;
  // Told of each block read.
  std::function<void(uint64_t bytes)> FOnRead;
};
