// The server side of the individual-flow calculation beside its storage: the results of a
// calculated run, the start and the status, the report orders and the export into the
// network models.

#include <QHash>

#include <limits>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_pqbinaryreader.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/common/kv_modelorders.h"
#include "models/evacuation/eteit/kv_eteit_filename.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitstorage.h"
#include "platform/sysutils.h"

namespace kv_eteitresults_impl {

// The select of the server persons names no calculation, so this setting must be made on the same
// connection before it runs.
const QString sCalcSession = QStringLiteral("SET var.id_calc='$CALC_ID$';");
// the server persons' columns in the order they are read (texts for the ids: the plots and
// the people rows know them as texts)
const QString sSysPeople = QStringLiteral(
    "SELECT id::text, name, x, i_id, id_plot_begin::text, id_plot_end::text, i_id_plot_begin, i_id_plot_end "
    "FROM sh_computing_ete_it.vw_kv_sys_people");
// LoadResults reads these columns by position, so their order here and the indexes there must
// change together.
const QString sResults = QStringLiteral(
    "SELECT res_transit_time, res_lag_time, res_exit_time, i_id_people, i_id_plot FROM "
    "sh_computing_ete_it.fn_kv_people_result_s('$CALC_ID$')");
// The setting and the select travel in one text, because the view itself is given no calculation
// id.
const QString sDiedCrowd =
    QStringLiteral("SET var.id_calc='$CALC_ID$'; SELECT * FROM sh_computing_ete_it.vw_kv_sys_died_crowd;");
const QString sStart =
    QStringLiteral("SELECT sh_computing_ete_it.fn_calcs_start_u('$USER_ID$','$CLIENT_IP$','$CALC_ID$');");
const QString sStatus =
    QStringLiteral("SELECT id_last_status FROM sh_computing_ete_it.vw_kv_calc_state WHERE id = '$CALC_ID$';");
const QString sExportNet =
    QStringLiteral("SELECT sh_computing_evac_time.fn_calc_export_from_ete_it($VALUES$) as id;");
const QString sExportNetMs =
    QStringLiteral("SELECT sh_computing_evac_time_multistream.fn_calc_export_from_ete_it($VALUES$) as id;");

const QString sPersonNotFound = QStringLiteral("Нарушение целостности данных расчёта. Человек не найден.");
const QString sCannotExport = QStringLiteral("Нельзя экспортировать расчёт:");
const QString sSplitFlow = QStringLiteral("В расчёте присутствует разделение потоков.");
const QString sMixedGroups = QStringLiteral("В расчёте имеются люди с различной группой мобильности.");
const QString sMixedProjections = QStringLiteral("В расчёте имеются люди с различной площадью проекции.");
const QString sIncorrectPeopleCode = QStringLiteral("INCORRECT_PEOPLE_PARAM");
const QString sIncorrectPeopleText =
    QStringLiteral("Ошибка! В расчёте присутствуют люди с различной группой мобильности или площадью проекции.");
const QString sExportSuffix = QStringLiteral(" ( экспорт из ЭВ ИПМ)");
const QString sOrderFileType = QStringLiteral("TF_CALC_ETE_IT");
const QString sNetKey = QStringLiteral("TF_CALC_NET");
const QString sNetMsKey = QStringLiteral("TF_CALC_NET_MS");

// A 64-bit number as the 32 bits the client keeps; null stays null.
kvInt Low32(const kvInt64& value) {
  // Tested first, so that a missing number does not turn into a real one such as 0.
  if (value.IsNull())
    return kvInt();
  // Only the low 32 bits survive: 7 stays 7, 4294967297 becomes 1 and 4294967295 becomes -1.
  return kvInt(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value.Value()))));
}

// The plot with that number, none when the table has no such number.
T_kv_EteItPlot* PlotByNumber(T_kv_EteItPlotTable* plots, const kvInt& number) {
  return static_cast<T_kv_EteItPlot*>(FindIndexedItem(plots, number, QString(), false));
}

kvDouble RealOf(const TpqField& field) { return field.IsNull ? kvDouble() : kvDouble(field.AsDouble()); }
kvInt64 NumberOf(const TpqField& field) { return field.IsNull ? kvInt64() : kvInt64(field.AsInt64()); }

// Streams the rows of a select in the binary COPY form: a million rows are not held as
// text first. A row of another width or a broken stream raises.
template <class F>
void ForEachCopiedRow(TkvQuery* query, const QString& select, int width, F row) {
  // Declared before the reader, so the reader is destroyed first. The connection is busy with the
  // COPY until its rows are read, and no other command can run on it meanwhile.
  TkvHandleGuard guard(query->Connection(), query->OwnerKey());
  query->ExecSQL(QStringLiteral("COPY (") + select + QStringLiteral(") TO STDOUT BINARY;"));
  TpqBinaryReader reader;
  if (!reader.Start(guard.Conn(), query->Result()))
    throw Exception(reader.LastError());
  while (reader.Next()) {
    // Checked before the callback runs, since the callbacks pick fields by fixed position and a
    // shorter row would be read past its end.
    if (reader.Fields().Count() != width)
      throw Exception(Format(pqsBadFieldCount, {reader.Fields().Count()}));
    row(reader.Fields());
  }
  // The loop ends both at the end of the data and on a failure; without this test a stream broken
  // halfway would pass for a complete one.
  if (reader.HasError())
    throw Exception(reader.LastError());
}

// The people tables do not respace their persons while the server's places are read.
class TRespaceOff {
public:
  // Saves the flags in table order, one for each plot, and then switches them off. The destructor
  // matches them by position, so plots must not be reordered or removed while the object lives.
  explicit TRespaceOff(T_kv_EteItPlotTable* plots) : FPlots(plots) {
    for (int i = 0; i < FPlots->GetCount(); ++i) {
      T_kv_PeopleTable* people = FPlots->GetEteItPlot(i)->GetPeople();
      FSaved.push_back(people->AutoRespace);
      people->AutoRespace = false;
    }
  }
  // Runs also when the loading raises, so the tables get their own settings back. The double bound
  // keeps the index valid for both the table and the saved flags if the number of plots has
  // changed.
  ~TRespaceOff() {
    for (int i = 0; i < FPlots->GetCount() && i < int(FSaved.size()); ++i)
      FPlots->GetEteItPlot(i)->GetPeople()->AutoRespace = FSaved[size_t(i)];
  }
  // A copy would write the saved flags back a second time, at the end of its own life.
  TRespaceOff(const TRespaceOff&) = delete;
  TRespaceOff& operator=(const TRespaceOff&) = delete;

private:
  // Not owned; the table must outlive this object, as the destructor goes through it again.
  T_kv_EteItPlotTable* FPlots;
  std::vector<bool> FSaved;
};

}  // namespace kv_eteitresults_impl

// ---- results -------------------------------------------------------------------------

T_kv_People* TkvEteItModel::FindPersonByIndex(const T_kv_PeopleList& list, int64_t number) {
  // Tries the place equal to the number first and accepts it only when the person there really
  // bears that number, which makes the lookup immediate while the list is in number order.
  // Otherwise the whole list is searched. For number 5 the person at place 5 answers if its i_id
  // is 5, else the first one with i_id 5.
  if (number >= 0 && number < int64_t(list.size())) {
    T_kv_People* person = list[size_t(number)];
    if (!person->i_id.IsNull() && person->i_id.Value() == number)
      return person;
  }
  for (T_kv_People* person : list)
    if (!person->i_id.IsNull() && person->i_id.Value() == number)
      return person;
  // A missing person raises instead of giving null, so callers use the returned pointer without a
  // test.
  throw Exception(kv_eteitresults_impl::sPersonNotFound);
}

// Searches from the start, so the first of several persons with one id answers; an unknown id
// gives null.
T_kv_People* TkvEteItModel::FindPersonByID(const T_kv_PeopleList& list, const QString& id) {
  for (T_kv_People* person : list)
    if (person->GetID() == id)
      return person;
  return nullptr;
}

// The order of the steps matters: the results and the crowd victims are attached to persons found
// in People, which LoadSystemPeople fills, and sorting comes last because it needs the complete
// result lists.
void TkvEteItModel::LoadServerResults(TkvQuery* query) {
  SetProgressText(QStringLiteral("Загружаем таблицу расстановки людей"));
  LoadSystemPeople(query);
  SetProgressText(QStringLiteral("Загрузка результатов расчёта"));
  LoadResults(query);
  LoadDiedPeople(query);
  SortResultOrders();
}

void TkvEteItModel::LoadSystemPeople(TkvQuery* query) {
  using namespace kv_eteitresults_impl;
  // Lives to the end of the method, so it covers both the adding of the persons and the later
  // reading of their stored rows.
  const kv_eteitresults_impl::TRespaceOff respaceOff(Plots);
  People.clear();
  // Has to precede the COPY below, whose select carries no calculation id of its own.
  query->ExecSQL(ReplaceSQLID(sCalcSession, sqlvCalcID, ID()));
  ForEachCopiedRow(query, sSysPeople, 8, [this](const TpqFieldSet& row) {
    const kvInt begin = Low32(NumberOf(row[6]));
    const kvInt end = Low32(NumberOf(row[7]));
    // The plot is looked up by its number together with its id as text, which is why the select
    // casts the ids to text.
    auto* start = static_cast<T_kv_EteItPlot*>(FindIndexedItem(Plots, begin, row[4].AsString(), true));
    auto* exit = static_cast<T_kv_EteItPlot*>(FindIndexedItem(Plots, end, row[5].AsString(), true));
    // The person is created in the people table of the start plot; People below only collects the
    // pointer, in the order the rows arrive.
    auto* person = static_cast<T_kv_People*>(start->GetPeople()->AddItem());
    TkvEteItPersonOutcome& outcome = person->MakeOutcome();
    outcome.i_id_plot_begin = begin;
    outcome.i_id_plot_end = end;
    outcome.StartPlot = start;
    outcome.EndPlot = exit;
    person->SetID(row[0].AsString());
    person->SetName(row[1].AsString());
    person->SetX(RealOf(row[2]));
    // Later lookups by number compare with this value, so it must be set before the stored rows
    // and the results are read.
    person->i_id = Low32(NumberOf(row[3]));
    People.push_back(person);
  });

  // the people rows carry the persons' own values; the first person of an id answers
  QHash<QString, T_kv_People*> byID;
  byID.reserve(qsizetype(People.size()));
  // Walks backwards because an insert replaces an earlier entry with the same key: of persons 0
  // and 3 sharing an id, 3 goes in first and 0 then takes its place.
  for (auto it = People.rbegin(); it != People.rend(); ++it)
    byID.insert((*it)->GetID(), *it);
  query->ExecSQL(ReplaceSQLID(kv_eteitdb::PeopleSelect, sqlvCalcID, ID()));
  const QString kId = QStringLiteral("id"), kIdPlot = QStringLiteral("id_plot"),
                kIIdPlot = QStringLiteral("i_id_plot"), kSysPeople = QStringLiteral("i_id_sys_people");
  while (!query->Eof()) {
    auto* plot = static_cast<T_kv_EteItPlot*>(
        FindIndexedItem(Plots, query->GetInt(kIIdPlot), query->GetString(kIdPlot), true));
    const kvInt number = query->GetInt(kSysPeople);
    // A row without a usable number is matched by id and skipped when nobody has that id. A row
    // with a number of 0 or more must find its person, otherwise the loading stops with an
    // exception.
    T_kv_People* person = number.IsNull() || number.Value() < 0 ? byID.value(query->GetString(kId), nullptr)
                                                                 : FindPersonByIndex(People, number.Value());
    if (plot && person) {
      // Marks the plot only when the row has led to both a plot and a person.
      plot->set_peoples_manually = true;
      person->ReadServerRow(query);
    }
    query->Next();
  }
}

void TkvEteItModel::LoadResults(TkvQuery* query) {
  using namespace kv_eteitresults_impl;
  SetProgressText(QStringLiteral("Анализ результатов расчёта"));
  ForEachCopiedRow(query, ReplaceSQLID(sResults, sqlvCalcID, ID()), 5, [this](const TpqFieldSet& row) {
    // res_transit_time, res_lag_time, res_exit_time, i_id_people, i_id_plot
    const kvInt64 plotNumber = NumberOf(row[4]);
    // The full 64-bit number is kept for the search and the record; only the plot lookup works
    // with the shortened one.
    const kvInt64 personNumber = NumberOf(row[3]);
    T_kv_EteItPlot* plot = PlotByNumber(Plots, Low32(plotNumber));
    // A null number is searched as -1, so it ends in the exception unless some person bears that
    // number.
    T_kv_People* person = FindPersonByIndex(People, personNumber.IsNull() ? -1 : personNumber.Value());
    auto* result = static_cast<T_kv_PeopleResult*>(person->GetResults()->AddItem());
    result->i_id_people = personNumber;
    result->i_id_plot = plotNumber;
    result->Plot = plot;
    result->Person = person;
    result->res_exit_time = RealOf(row[2]);
    result->res_lag_time = RealOf(row[1]);
    result->res_transit_time = RealOf(row[0]);
    // a plot the table does not know keeps nothing: the record stays with its person
    if (plot) {
      // The plot's congestion flag must be settled before the results are loaded, because it is
      // copied to the record and the person at this moment.
      if (plot->Congested) {
        result->OnCongestedPlot = true;
        person->MakeOutcome().CrossesCongestion = true;
      }
      // The plot's list gets a pointer to the same record that the person's table holds, so a
      // change through one is seen through the other.
      plot->GetResults()->push_back(result);
      plot->AddResultTimes(result);
    }
    // Done outside the test for the plot: a row with an unknown plot still counts in the person's
    // largest times.
    TkvEteItPersonOutcome& outcome = person->MakeOutcome();
    RaiseResultMaxima(outcome.MaxExitTime, outcome.MaxLagTime, outcome.MaxTransitTime, result);
  });
}

void TkvEteItModel::LoadDiedPeople(TkvQuery* query) {
  using namespace kv_eteitresults_impl;
  // An existing list is emptied and used again. After this step the list exists even when the run
  // has no victims, so empty and not loaded can be told apart.
  if (DiedPeople)
    DiedPeople->clear();
  else
    DiedPeople = std::make_unique<T_kv_PeopleList>();
  query->ExecSQL(ReplaceSQLID(sDiedCrowd, sqlvCalcID, ID()));
  if (query->Eof())
    return;
  // Reads the column as text and converts it here; an empty text or one that is not a whole number
  // gives null instead of 0.
  const auto number = [query](const QString& column) {
    bool ok = false;
    const int value = query->GetString(column).trimmed().toInt(&ok);
    return ok ? kvInt(value) : kvInt();
  };
  const QString kPeople = QStringLiteral("i_id_people"), kPlot = QStringLiteral("i_id_plot"),
                kDied = QStringLiteral("t_died");
  while (!query->Eof()) {
    const kvInt personNumber = number(kPeople);
    T_kv_People* person = FindPersonByIndex(People, personNumber.IsNull() ? -1 : personNumber.Value());
    T_kv_EteItPlot* plot = PlotByNumber(Plots, number(kPlot));
    const kvDouble died = query->GetDouble(kDied);
    // A row with an unknown plot leaves no mark, but its person has already been looked up, so an
    // unknown person raises even then.
    if (plot) {
      plot->HasCrowdVictims = true;
      person->AddCrowdPlot(plot, died.Value());
    }
    query->Next();
  }
  // The list is built from People and not from the rows, so a person caught in crowds on two plots
  // appears once. The order is that of People at this moment, before SortResultOrders runs.
  for (T_kv_People* person : People)
    if (person->Outcome().InCrowd)
      DiedPeople->push_back(person);
}

void TkvEteItModel::SortResultOrders() {
  SortPeople();
  for (T_kv_People* person : People) {
    T_kv_PeopleResultTable* results = person->GetResults();
    // The comparison captures nothing, so it can stay with the table after this method has
    // returned. It orders a person's records by exit time alone.
    results->OnCompareItems = [](TkvTable*, TkvDBItem* a, TkvDBItem* b, int& result) {
      result = kv_eteit::CompareDoubles(static_cast<T_kv_PeopleResult*>(a)->res_exit_time.Value(),
                                        static_cast<T_kv_PeopleResult*>(b)->res_exit_time.Value());
    };
    results->Sort();
  }
  // Plots for which FindResults gives no list are passed over.
  for (int i = 0; i < Plots->GetCount(); ++i)
    if (T_kv_PeopleResultList* results = Plots->GetEteItPlot(i)->FindResults())
      SortResults(*results);
}

// ---- start and status ------------------------------------------------------------------

void TkvEteItModel::StartOnServer(TkvQuery* query) {
  using namespace kv_eteitresults_impl;
  // The three marks are filled one after another, the calculation id last, and the finished
  // statement replaces whatever text the query held.
  QString sql = ReplaceSQLID(sStart, sqlvUserID, KvCurrentUserId());
  sql = ReplaceSQLID(sql, sqlvClientIP, KvCurrentClientIP());
  query->SQL().clear();
  query->SQL() << ReplaceSQLID(sql, sqlvCalcID, ID());
  query->Open();
}

// False means that no row came back and status is left untouched. A row with a null status gives
// true and 0, so the caller must test the return value before using the number.
bool TkvEteItModel::QueryStatus(TkvQuery* query, int& status) {
  query->ExecSQL(ReplaceSQLID(kv_eteitresults_impl::sStatus, sqlvCalcID, ID()));
  if (!query->Active() || query->Eof())
    return false;
  const kvInt value = query->GetInt(QStringLiteral("id_last_status"));
  status = value.IsNull() ? 0 : value.Value();
  return true;
}

// ---- report orders ---------------------------------------------------------------------

bool TkvEteItModel::LoadReportOrders() {
  // Emptied before the request, so a failed one leaves no stale orders and no selected index
  // pointing into them.
  ReportOrders.clear();
  CurrentReportOrder = -1;
  return kv_legacy_run(LegacyDB, kv_orders::select_sql(ID()), TkvRunAccept::Tuples, [this](const PGresult* result) {
    // The second function unpacks an order's XML text into its options, so the rest of the program
    // can work with fields.
    kv_read_orders(result, ReportOrders,
                   [](TkvEteItReportOrder& order) { ParseReportFormat(order.data, order.options); });
  });
}

bool TkvEteItModel::SaveReportOrder(const TkvEteItReportOrder& order) {
  // The XML is made anew from the options; the data text of the order passed in is not sent, so
  // changes belong in the options.
  return kv_legacy_run(LegacyDB,
                       kv_orders::insert_sql(ID(), kv_eteitresults_impl::sOrderFileType,
                                             ReportFormatToXML(order.options), ParentID(), order.filename,
                                             order.send_email),
                       TkvRunAccept::TuplesOrCommand);
}

bool TkvEteItModel::DeleteReportOrder(int index) {
  // An index outside the list is refused before any request. On success only the server's row is
  // deleted; the order stays in ReportOrders until the list is loaded again.
  if (!ReportOrders.valid(index))
    return false;
  return kv_legacy_run(LegacyDB, kv_orders::delete_sql(ReportOrders[index].id), TkvRunAccept::TuplesOrCommand);
}

// ---- export ----------------------------------------------------------------------------

bool TkvEteItModel::CanExport(QString& reasons) {
  using namespace kv_eteitresults_impl;
  // Collects all the reasons instead of stopping at the first, so the user sees them together. The
  // result is true exactly when no reason was added.
  reasons.clear();
  bool split = false, groups = false, projections = false;
  for (int i = 0; i < Plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = Plots->GetEteItPlot(i);
    split = split || plot->OutputLinks().size() > 1;
    T_kv_PeopleTable* people = plot->GetPeople();
    // Fewer than two persons cannot differ from each other, and an empty table has no first person
    // to compare with.
    if (people->GetCount() < 2)
      continue;
    T_kv_People* first = people->GetPeople(0);
    const kvInt group = first->GetMobilityGroupID();
    const kvDouble projection = first->GetPeopleProjection();
    // Everybody is compared with the first person of the same plot only: groups 1 and 2 on one
    // plot block the export, while group 1 on one plot and group 2 on another do not.
    for (int k = 1; k < people->GetCount(); ++k) {
      T_kv_People* person = people->GetPeople(k);
      groups = groups || !(person->GetMobilityGroupID() == group);
      projections = projections || person->GetPeopleProjection() != projection;
    }
  }
  const auto add = [&reasons](bool found, const QString& line) {
    if (!found)
      return;
    // The separator goes before a line only when one is already there, so the text neither starts
    // nor ends with a line break.
    if (!reasons.isEmpty())
      reasons += QStringLiteral("\r\n");
    reasons += line;
  };
  add(split, sSplitFlow);
  add(groups, sMixedGroups);
  add(projections, sMixedProjections);
  return reasons.isEmpty();
}

// Gives false for a target it does not handle, before touching the query, and raises when the
// calculation itself cannot be exported. The two outcomes must stay distinct for the caller.
bool TkvEteItModel::DoCopyOnServer(TkvQuery* query, const QString& targetFileTypeKey, const QString& newName) {
  using namespace kv_eteitresults_impl;
  const bool multiStream = targetFileTypeKey.compare(sNetMsKey, Qt::CaseInsensitive) == 0;
  if (!multiStream && targetFileTypeKey.compare(sNetKey, Qt::CaseInsensitive) != 0)
    return false;
  QString reasons;
  if (!CanExport(reasons))
    throw Exception(sCannotExport + QStringLiteral("\r\n") + reasons);
  // Registered before the call, so that this error code from the server can be shown as a readable
  // text.
  if (TkvConnection* connection = Connection())
    connection->AddErrorText(sIncorrectPeopleCode, sIncorrectPeopleText);
  // the name is a text, whatever type the caller gave its field
  TkvDBFields* fields = query->Fields();
  // Drops what the caller had put into the fields. The new ones fill the $VALUES$ mark, so keep
  // their set and order in step with the two server functions.
  fields->Clear();
  fields->SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
  fields->SetInet(QStringLiteral("oper_ip"), KvCurrentClientIP());
  fields->SetUUID(QStringLiteral("id"), ID());
  fields->SetUUID(QStringLiteral("id_parent"), ParentID());
  fields->SetText(QStringLiteral("new_name"), newName);
  query->ExecValues(multiStream ? sExportNetMs : sExportNet);
  // Success means that the function returned a row; the id in it is not examined here.
  return query->Active() && !query->Eof();
}

// Takes the common copying path, where the key chosen here selects the server function in
// DoCopyOnServer.
bool TkvEteItModel::ExportToNetworkModel(bool multiStream) {
  using namespace kv_eteitresults_impl;
  return CopyOnServer(multiStream ? sNetMsKey : sNetKey, Name() + sExportSuffix);
}
