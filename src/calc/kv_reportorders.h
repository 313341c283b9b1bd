#pragma once
// Report orders. The server builds a calculation's reports; the client only writes an
// order (the wanted format and a few options as a small XML text) and reads the orders
// back to learn their status, size and file name. A model with more options derives its
// own order class (a Q_GADGET with the same constructor) and names it in its
// GetReportClass through KvReportClass<T>().

#include <QObject>
#include <QString>

#include <type_traits>

#include "calc/kv_calculationtable.h"
#include "core/kv_nullable.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbitem.h"

class TkvCalculation;
class TkvDataSet;
class TkvDBFields;
class TkvQuery;
class TkvXMLDocument;
class TkvXMLNode;

class TkvReport : public TkvDBItem {
  Q_GADGET
public:
  explicit TkvReport(TCollection* collection = nullptr);

  // The server's states of an order.
  static inline const QString StatusStart = QStringLiteral("START");
  static inline const QString StatusBusy = QStringLiteral("BUSY");
  static inline const QString StatusReady = QStringLiteral("READY");
  static inline const QString StatusSent = QStringLiteral("SENT");
  static inline const QString StatusError = QStringLiteral("ERROR");

  QString IdUserOwner;
  QString IdParent;
  QString IdFileType;
  QString IdFile;
  QString FilePath;  // the server's; read, never used here
  QString FileName;  // as the user entered it; also the display name
  kvInt GenerationTime;
  kvInt Size;  // the column's bigint, low 32 bits
  kvBool SendEmail;
  QString FileFormat;  // "DOC" or "DOCX"
  kvBool Certificate;
  kvBool MethodicSection;
  QString SectionNumber;
  QString NameObject;
  bool AllowDocx = true;

  const QString& Status() const { return FStatus; }
  bool IsReady() const { return FIsReady; }
  const QString& OperDate() const { return FOperDate; }
  // IsReady follows: "READY" or "SENT" in any case.
  void SetStatus(const QString& text);
  // Kept up to the first ".", without the server's fraction of a second.
  void SetOperDate(const QString& text);

  // The text the order views show for the order's status; empty for an unknown one.
  static QString GetReportStatusText(const TkvReport* report);

  QString GetDisplayName() const override { return FileName; }
  QString GetName() const override { return FileName; }
  // Then the calculation's FillReportRequest fills the model's defaults.
  void InitNew() override;
  // What the user chose: name, format, e-mail and the options; never the server's data.
  void DoAssign(TkvDBItem* source) override;
  // The insert values; an order already written raises.
  void WriteFields(TkvDBFields* fields) override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;

  virtual void ClearFormat();
  virtual void ReadFormat(TkvXMLNode* element);
  virtual void WriteFormat(TkvXMLNode* element);
  // The calculation owning the order's table; none outside a calculation's table.
  virtual TkvCalculation* GetCalculation() const;
  virtual QString GetRequestXML();
  // ClearFormat, then the options of a non-empty text; a text that does not parse raises.
  virtual void SetRequestXML(const QString& text);
  virtual void WriteXML(TkvXMLDocument* document);
  // Reads only a root named "model" (any case).
  virtual void ReadXML(TkvXMLDocument* document);

private:
  QString FStatus;
  bool FIsReady = false;
  QString FOperDate;
};

// Report classes by their meta-object, so that a calculation's GetReportClass can name one.
void RegisterReportClass(const QMetaObject* cls, TkvDBItemClass maker);
// The row maker of a report class: the registered one of the class or of its nearest
// registered ancestor, TkvReport's for anything else.
TkvDBItemClass ReportClassMaker(const QMetaObject* cls);

// What a calculation's GetReportClass returns for its order class T (registers T).
template <class T>
const QMetaObject* KvReportClass() {
  static_assert(std::is_base_of_v<TkvReport, T>, "a report class derives from TkvReport");
  static const bool registered = (RegisterReportClass(&T::staticMetaObject, &kvMakeDBItem<T>), true);
  (void)registered;
  return &T::staticMetaObject;
}

class TkvReportTable : public TkvCalculationTable {
  Q_OBJECT
public:
  static inline const QString SelectSQL = QStringLiteral(
      "SELECT * FROM sh_systems.tbl_files_report_options_c WHERE id_file='$CALC_ID$' AND oper_type != 3;");
  static inline const QString InsertSQL = QStringLiteral("SELECT sh_systems.fn_files_report_options_i($VALUES$);");
  static inline const QString DeleteSQL = QStringLiteral("SELECT sh_systems.fn_files_report_options_d($VALUES$)");
  static constexpr int MaxOrders = 3;

  // Rows of the class the owning calculation names (TkvReport when none); reloads after
  // every write from the editor and every delete.
  Q_INVOKABLE explicit TkvReportTable(QObject* owner = nullptr);

protected:
  // "Не установлен расчёт." without a calculation; a calculation not yet on the server
  // (no id) has no orders.
  void LoadFromQuery(TkvQuery* query) override;
  // At most three orders per calculation.
  void BeforeAdd(bool& allow) override;
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
  // The insert function answers the new id in a column of its own name.
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
};
