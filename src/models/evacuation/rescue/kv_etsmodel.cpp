/*
 * Keeps the plots, paths and results of a rescue calculation in three linked tables and moves them
 * between memory, a database schema and a calculation file. Both loads run between BeginLoad and
 * EndLoad: the old content goes first, an error is held as text, and it is raised only after
 * EndLoad has run. People and staff live inside their plots, so plots are read before the rows
 * that name them by id. The remaining code ties items to graphic layers and passes editor
 * registration on to a callback set from outside.
 */
#include "models/evacuation/rescue/kv_etsmodel.h"

#include <QBuffer>

#include <memory>
#include <utility>

#include "calc/kv_calcfile.h"
#include "core/kv_mainthread.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_xmldbwriter.h"
#include "graphics/engine/kv_graphicobject.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "models/evacuation/rescue/kv_etsvalidator.h"
#include "platform/sysutils.h"

const QString TkvEtsModel::sNoSchema = QStringLiteral("Для модели спасения не установлено имя схемы БД.");
const QString TkvEtsModel::sNoPlot = QStringLiteral("Не удалось найти участок с id=%s");
const QString TkvEtsModel::sNoLayerMethod = QStringLiteral("Не указан метод определения нового ID слоя");

// SaveToCalcFile and LoadFromCalcFile share these entry names; a renamed entry would no longer be
// found in files saved before.
const QString TkvEtsModel::PlotsEntry = QStringLiteral("Salvation.Plots.xml");
const QString TkvEtsModel::PathsEntry = QStringLiteral("Salvation.Paths.xml");
const QString TkvEtsModel::PeoplesEntry = QStringLiteral("Salvation.Peoples.xml");

// One function call serves both insert and update. The schema name is filled in first, and
// $VALUES$ stays in the text until a row's values are known.
const QString TkvEtsModel::sqlPlotIU = QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_plot_salvations_iu($VALUES$);");
const QString TkvEtsModel::sqlPathIU = QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_track_salvations_iu($VALUES$);");
const QString TkvEtsModel::sqlPeopleIU = QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_no_mobile_peoples_iu($VALUES$);");
const QString TkvEtsModel::sqlStaffIU = QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_staffs_iu($VALUES$);");
const QString TkvEtsModel::sqlPlotSelect = QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_plot_salvations;");
const QString TkvEtsModel::sqlPathSelect = QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_track_salvations;");
const QString TkvEtsModel::sqlPeopleSelect = QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_no_mobile_peoples;");
const QString TkvEtsModel::sqlStaffSelect = QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_staffs;");
const QString TkvEtsModel::sqlResultSelect =
    QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_sys_salvation_people_results;");

namespace kv_etsmodel_impl {

const QString ClassName = QStringLiteral("TkvEtsModel");
const QString PeoplesElement = QStringLiteral("peoples");
const QString StaffElement = QStringLiteral("staff");
const QString ItemElement = QStringLiteral("Item");
const QString IDAttribute = QStringLiteral("id");
const QString PeopleField = QStringLiteral("id_plot_salvations");

// One failure of an operation, raised as the class name, the operation and the message.
[[noreturn]] void Raise(const char* operation, const QString& message) {
  // A failed load from the database reads "TkvEtsModel.LoadFromBase: " followed by the message of
  // the first error.
  throw Exception(ClassName + QLatin1Char('.') + QLatin1String(operation) + QStringLiteral(": ") + message);
}

template <class F>
void Guarded(const char* operation, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Raise(operation, ExceptionMessage(e));
  }
}

// The element is written even for an empty table. The writer has one field set for all rows, so it
// is emptied before each item, or values of the previous person could remain in it.
void WritePeople(TkvXMLDBWriter& writer, TkvTable* table, const QString& element) {
  writer.StartElement(element);
  for (int i = 0; i < table->GetCount(); ++i) {
    writer.Fields()->Clear();
    table->GetItem(i)->WriteFields(writer.Fields());
    writer.WriteRecord(ItemElement, false, false);
  }
  writer.EndElement();
}

// The entry's rows into the table. An entry that breaks off leaves its table closed, with
// no error of its own, and a closed table is never saved again: the entry is damaged, and
// the table stays open (empty) for whatever comes next.
void ReadRows(TkvCalcFile* file, TkvTable* table, const QString& entry) {
  // The table has to be open before the read, otherwise the check below could not tell a broken
  // entry from a table that was closed all along.
  if (!table->GetActive())
    table->Open(false);
  file->ReadTable(table, entry);
  if (!table->GetActive()) {
    table->Open(false);
    throw Exception(Format(TkvCalcFile::sBadEntry, {entry}));
  }
}

}  // namespace kv_etsmodel_impl

// The tables are kept as raw pointers and deleted in the destructor. Plots and paths are made
// partners of each other before anything is loaded, because each holds links into the other.
TkvEtsModel::TkvEtsModel(QObject* owner) : QObject(owner) {
  FPlots = TkvTable::Create<TkvEtsPlotTable>(this).release();
  FPaths = TkvTable::Create<TkvEtsPathTable>(this).release();
  FPlots->SetPartner(FPaths);
  FPaths->SetPartner(FPlots);
  FResults = new TkvEtsPeopleResultTable(this);
  FResults->SetPlotTable(FPlots);
  FResults->SetPathTable(FPaths);
}

// Deleting the tables here, before the QObject base is destroyed, is what fixes their order.
TkvEtsModel::~TkvEtsModel() {
  // the results point into the items: they go first, the paths before the plots
  delete FResults;
  delete FPaths;
  delete FPlots;
}

// Only the two tables keep the connection; people, staff and results are read through queries that
// are given FConnection directly.
void TkvEtsModel::SetConnection(TkvConnection* connection) {
  if (connection == FConnection)
    return;
  FConnection = connection;
  FPlots->SetConnection(connection);
  FPaths->SetConnection(connection);
}

void TkvEtsModel::SetSchemeName(const QString& name) {
  if (name == FSchemeName)
    return;
  FSchemeName = name;
  SetTemplates();
}

void TkvEtsModel::SetTemplates() {
  // The select text carries the calculation prelude, the write texts do not, so SaveToBase has to
  // run the prelude itself before writing.
  const auto set = [this](TkvTable* table, const QString& select, const QString& write) {
    TTableSQL* sql = table->GetSQL();
    sql->SetSelect(ForCalc(select));
    sql->SetInsert(ReplaceSQLVariable(write, sqlvSchemeName, FSchemeName));
    sql->SetUpdate(ReplaceSQLVariable(write, sqlvSchemeName, FSchemeName));
  };
  set(FPlots, sqlPlotSelect, sqlPlotIU);
  set(FPaths, sqlPathSelect, sqlPathIU);
}

// With a calculation id the result is two pieces of SQL in one text, the prelude first, so it
// takes effect ahead of the select. Without an id the select stands alone.
QString TkvEtsModel::ForCalc(const QString& sql) const {
  const QString text = ReplaceSQLVariable(sql, sqlvSchemeName, FSchemeName);
  if (FCalcID.isEmpty())
    return text;
  return ReplaceSQLID(sqlPreludeCalc, sqlvCalcID, FCalcID) + text;
}

// Called before BeginLoad, so a missing schema leaves the present content untouched. Calculation
// files need no schema and skip this check.
void TkvEtsModel::CheckScheme() const {
  if (FSchemeName.isEmpty())
    throw Exception(sNoSchema);
}

bool TkvEtsModel::IsEmpty() const { return FPlots->GetCount() == 0 && FPaths->GetCount() == 0; }

void TkvEtsModel::Clear() {
  // An emptied model counts as loaded; BeginLoad therefore sets the flag to false only after
  // calling Clear.
  FLoaded = true;
  FWithResults = false;
  // the results and the people point into the plots and paths
  FResults->Clear();
  FPaths->Clear();
  FPlots->Clear();
}

void TkvEtsModel::BeginLoad() {
  RunInMainThread([this] {
    Clear();
    FLoaded = false;
    if (OnBeginLoad) {
      try {
        OnBeginLoad(this);
      } catch (...) {  // the editor's trouble never stops a load
      }
    }
  });
}

// Runs after success and failure alike, so OnEndLoad always pairs with OnBeginLoad. The flag is
// set first, so the handler can read the outcome.
void TkvEtsModel::EndLoad(bool loaded) {
  RunInMainThread([this, loaded] {
    FLoaded = loaded;
    if (OnEndLoad) {
      try {
        OnEndLoad(this);
      } catch (...) {  // the editor's trouble never stops a load
      }
    }
  });
}

// After a failure the rows read so far stay in the tables with FLoaded false; nothing is rolled
// back.
void TkvEtsModel::LoadFromBase(bool withResults) {
  CheckScheme();
  BeginLoad();
  // Must follow BeginLoad, whose Clear resets this flag to false.
  FWithResults = withResults;
  QString error;
  try {
    SetTemplates();  // the calculation may have changed since the schema was set
    FPlots->SetConnection(FConnection);
    FPaths->SetConnection(FConnection);
    // Plots come before paths, since link resolution in the path table also needs the plots, and
    // both come before people and results, which refer to them.
    FPlots->Load();
    FPaths->Load();
    LoadPeopleFromBase();
    if (FWithResults)
      LoadResultsFromBase();
  } catch (const std::exception& e) {
    error = ExceptionMessage(e);
  }
  EndLoad(error.isEmpty());
  if (!error.isEmpty())
    kv_etsmodel_impl::Raise("LoadFromBase", error);
}

// Reads people in the first pass and staff in the second. The last plot found is remembered, so a
// lookup happens only when the id changes: rows with ids A, a, B, A need three lookups, for the
// first, third and fourth row. Sorted rows save lookups but are not required.
void TkvEtsModel::LoadPeopleFromBase() {
  TkvQuery query(nullptr, FConnection);
  for (const bool staff : {false, true}) {
    query.ExecSQL(ForCalc(staff ? sqlStaffSelect : sqlPeopleSelect));
    // A select that leaves no open result set skips this kind of person without an error.
    if (!query.Active())
      continue;
    TkvEtsPlot* plot = nullptr;
    QString plotID;
    for (; !query.Eof(); query.Next()) {
      const QString id = query.GetString(kv_etsmodel_impl::PeopleField);
      if (!plot || id.compare(plotID, Qt::CaseInsensitive) != 0) {
        plot = static_cast<TkvEtsPlot*>(FPlots->FindByID(id));
        // An unknown plot id ends the whole load here, whereas LoadFromCalcFile passes over such
        // an entry.
        if (!plot)
          kv_etsmodel_impl::Raise("LoadPeopleFromBase", Format(sNoPlot, {id}));
        plotID = id;
      }
      TkvTable* table = staff ? static_cast<TkvTable*>(plot->GetStaff()) : plot->GetPeoples();
      table->AddItem()->LoadFrom(&query);
    }
  }
}

void TkvEtsModel::LoadResultsFromBase() {
  TkvQuery query(nullptr, FConnection);
  query.ExecSQL(ForCalc(sqlResultSelect));
  FResults->Load(&query);
}

// Writes paths first, then the plots that refer to them, then the people and staff that belong to
// the plots. Failures come out under the one operation name.
void TkvEtsModel::SaveToBase() {
  CheckScheme();
  kv_etsmodel_impl::Guarded("SaveToBase", [this] {
    TkvQuery query(nullptr, FConnection);
    if (!FCalcID.isEmpty())
      query.ExecSQL(ReplaceSQLID(sqlPreludeCalc, sqlvCalcID, FCalcID));
    FPaths->SetConnection(FConnection);
    FPlots->SetConnection(FConnection);
    FPaths->WriteItems(true, false);
    FPlots->WriteItems(true, false);
    const QString peopleSQL = ReplaceSQLVariable(sqlPeopleIU, sqlvSchemeName, FSchemeName);
    const QString staffSQL = ReplaceSQLVariable(sqlStaffIU, sqlvSchemeName, FSchemeName);
    // The batch starts from an empty list, so no earlier statement is sent along with the people.
    query.SQL().clear();
    // Adds one statement per person and sends nothing yet. Two plots, one with 3 people and 1
    // staff member, the other with 2 staff members, give 6 statements and a single Open.
    const auto add = [&query](TkvTable* table, const QString& sql) {
      for (int i = 0; i < table->GetCount(); ++i) {
        query.Fields()->Clear();
        table->GetItem(i)->WriteFields(query.Fields());
        query.SQL().append(ReplaceSQLVariable(sql, sqlvValues, query.Fields()->GetValuesText()));
      }
    };
    for (int i = 0; i < FPlots->GetCount(); ++i) {
      TkvEtsPlot* plot = FPlots->GetPlot(i);
      add(plot->GetPeoples(), peopleSQL);
      add(plot->GetStaff(), staffSQL);
    }
    // With nobody in any plot there is nothing to send. The statements are selects that call a
    // function, hence Open.
    if (!query.SQL().isEmpty())
      query.Open();
  });
}

// Plots and paths become table entries; people and staff share one XML entry, where each plot has
// an Item with its id and, inside it, a "peoples" and a "staff" element. Results are not written.
void TkvEtsModel::SaveToCalcFile(TkvCalcFile* file) {
  kv_etsmodel_impl::Guarded("SaveToCalcFile", [this, file] {
    file->AddTable(FPlots, PlotsEntry);
    file->AddTable(FPaths, PathsEntry);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TkvXMLDBWriter writer;
    writer.BeginDocument(&buffer);
    writer.StartElement(TkvTable::CacheRootElement);
    for (int i = 0; i < FPlots->GetCount(); ++i) {
      TkvEtsPlot* plot = FPlots->GetPlot(i);
      writer.StartElement(kv_etsmodel_impl::ItemElement);
      writer.WriteAttribute(kv_etsmodel_impl::IDAttribute, plot->GetID());
      kv_etsmodel_impl::WritePeople(writer, plot->GetPeoples(), kv_etsmodel_impl::PeoplesElement);
      kv_etsmodel_impl::WritePeople(writer, plot->GetStaff(), kv_etsmodel_impl::StaffElement);
      writer.EndElement();
    }
    writer.EndElement();
    writer.EndDocument();
    // Writing leaves the position at the end of the buffer, so it is rewound for the entry to be
    // taken from its first byte.
    buffer.seek(0);
    file->AddStream(&buffer, PeoplesEntry);
  });
}

// Plots must be in place before the people entry is read, since its items are matched to them by
// id. If that entry yields no document or has another root element, the plots and paths load
// without people. Results stay empty, as BeginLoad cleared them.
void TkvEtsModel::LoadFromCalcFile(TkvCalcFile* file) {
  BeginLoad();
  QString error;
  try {
    kv_etsmodel_impl::ReadRows(file, FPlots, PlotsEntry);
    kv_etsmodel_impl::ReadRows(file, FPaths, PathsEntry);
    if (std::unique_ptr<TkvXMLDocument> document = file->ReadXML(PeoplesEntry)) {
      TkvXMLNode* root = document->Root();
      if (root && root->Name() == TkvTable::CacheRootElement) {
        for (int i = 0; i < root->GetChildCount(); ++i) {
          TkvXMLNode* item = root->GetChild(i);
          // Text between the elements, such as line breaks, also counts as child nodes and has no
          // id.
          if (item->IsTextNode())
            continue;
          const QString id = item->GetAttributeValue(kv_etsmodel_impl::IDAttribute);
          auto* plot = static_cast<TkvEtsPlot*>(FPlots->FindByID(id));
          if (!plot)
            continue;
          if (TkvXMLNode* peoples = item->FindChild(kv_etsmodel_impl::PeoplesElement, true))
            plot->GetPeoples()->LoadFromXMLNode(peoples);
          if (TkvXMLNode* staff = item->FindChild(kv_etsmodel_impl::StaffElement, true))
            plot->GetStaff()->LoadFromXMLNode(staff);
        }
      }
    }
  } catch (const std::exception& e) {
    error = ExceptionMessage(e);
  }
  EndLoad(error.isEmpty());
  if (!error.isEmpty())
    kv_etsmodel_impl::Raise("LoadFromCalcFile", error);
}

void TkvEtsModel::Validate(TkvErrorList* errors) {
  TkvEtsValidator validator(this);
  validator.Validate(nullptr, errors);
}

// The lambda captures by reference, so it has to finish before this call returns. Without a find
// callback nothing changes; otherwise whatever it returns for an item, null included, becomes the
// parent.
void TkvEtsModel::BindLayers(const TFindLayer& find, QObject* host) {
  if (!find)
    return;
  RunInMainThread([&] {
    const auto bind = [&](TkvTable* table, int kind) {
      for (int i = 0; i < table->GetCount(); ++i) {
        auto* item = static_cast<TkvEtsCustomPlot*>(table->GetItem(i));
        TkvGraphicObject* layer = find(host, kind, item->GetLayerID());
        // The parent is stored on the item as well as set on its graphic, so the two agree.
        item->SetGraphicParent(layer);
        if (TkvGraphicObject* graphic = item->GetGraphic())
          graphic->SetParent(layer);
      }
    };
    bind(FPlots, ikPlot);
    bind(FPaths, ikPath);
  });
}

// Gives the items new ids and asks the callback for each one's layer id. A missing callback raises
// before any id is touched, unlike BindLayers, which then does nothing.
void TkvEtsModel::RenewLayerIds(const TAssignLayer& assign, QObject* host) {
  if (!assign)
    throw Exception(sNoLayerMethod);
  FPlots->ClearIDs(true);
  FPaths->ClearIDs(true);
  const auto renew = [&](TkvTable* table, int kind) {
    for (int i = 0; i < table->GetCount(); ++i) {
      auto* item = static_cast<TkvEtsCustomPlot*>(table->GetItem(i));
      TkvGraphicObject* graphic = item->GetGraphic();
      // The parent is taken before the callback runs and set again afterwards, so an item with a
      // graphic stays under the same layer object while its layer id changes.
      TkvGraphicObject* parent = graphic ? graphic->GetParent() : nullptr;
      const QString current = item->GetLayerID();
      item->SetLayerID(assign(host, kind, parent, current, current));
      item->SetGraphicParent(parent);
      if (graphic)
        graphic->SetParent(parent);
    }
  };
  renew(FPlots, ikPlot);
  renew(FPaths, ikPath);
}

void TkvEtsModel::DeleteLayerItems(TkvGraphicObject* layer) {
  for (TkvTable* table : {static_cast<TkvTable*>(FPlots), static_cast<TkvTable*>(FPaths)}) {
    // Goes backwards because a deletion shifts the later items down: after deleting index 2 of 5,
    // the old 3 and 4 move, but both have been checked already.
    for (int i = table->GetCount() - 1; i >= 0; --i) {
      auto* item = static_cast<TkvDBGItem*>(table->GetItem(i));
      TkvGraphicObject* graphic = item->CurrentGraphic();
      // Items that have no graphic at the moment are kept, whatever their layer id says.
      if (graphic && graphic->HasAncestor(layer))
        table->DeleteItem(item, false);
    }
  }
}

namespace {
// The static is built on the first call, so a registrar can be set even during static
// initialisation of another source file.
TkvEtsModel::TEditorRegistrar& EditorRegistrar() {
  static TkvEtsModel::TEditorRegistrar registrar;
  return registrar;
}
}  // namespace

// There is one slot for the whole program: a later call replaces the earlier registrar, and an
// empty one turns RegisterEditors into a no-op.
void TkvEtsModel::SetEditorRegistrar(TEditorRegistrar registrar) { EditorRegistrar() = std::move(registrar); }

void TkvEtsModel::RegisterEditors(T_kv_ClassFactory* factory) {
  if (factory && EditorRegistrar()) EditorRegistrar()(factory);
}
