// The individual-flow calculation on the server: its row, the load in the calculation's
// thread and the save as one transaction. The drawing is only touched through blocking
// hand-offs to the main thread: the map checks that no other thread changes it.

#include "models/evacuation/eteit/kv_eteitstorage.h"

#include <vector>

#include "calc/kv_calcsnapshot.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbwriters.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/common/kv_modelcheck.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitoutwidth.h"
#include "models/evacuation/eteit/kv_eteitreport.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "platform/sysutils.h"

namespace kv_eteitstorage_impl {

using namespace kv_eteitdb;

// Fills in the calculation's ID alone; the user, the client address and the version are set for
// the session by SessionPrelude.
QString ForCalc(const QString& sqlTemplate, const QString& id) { return ReplaceSQLID(sqlTemplate, sqlvCalcID, id); }

// Both flags have to go: a remaining isNew would send the row through COPY again in the next
// partial save, a remaining isModified would update it again.
void MarkStored(TkvDBItem* item) {
  item->SetState(TkvDBItem::isNew, false);
  item->SetState(TkvDBItem::isModified, false);
}

// Rows stored, kept deletes forgotten: the server has both now.
void MarkTableStored(TkvTable* table) {
  for (int i = 0; i < table->GetCount(); ++i)
    MarkStored(table->GetItem(i));
  if (T_kv_DBCollection* deleted = table->DeletedItems())
    deleted->Clear();
}

}  // namespace kv_eteitstorage_impl

using namespace kv_eteitstorage_impl;

// ---- the calculation row ------------------------------------------------------------------

void TkvEteItModel::WriteFields(TkvDBFields* fields, bool toFile) {
  // The text is made anew from the live ReportFormat, so a value put directly into report_format
  // is lost here. With toFile the operator, the address and acad_data are left out, and the names
  // of the people data, the version and the timings are added.
  report_format = ReportFormatToXML(ReportFormat);
  fields->Clear();
  if (!toFile) {
    fields->SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
    fields->SetInet(QStringLiteral("oper_ip"), KvCurrentClientIP());
  }
  fields->SetUUID(QStringLiteral("id"), ID());
  fields->SetText(QStringLiteral("name"), Name());
  fields->SetText(QStringLiteral("description"), Description());
  fields->SetUUID(QStringLiteral("id_parent"), ParentID());
  if (!toFile)
    fields->SetText(QStringLiteral("acad_data"), acad_data);
  fields->SetInteger(QStringLiteral("id_mobility_group"), id_mobility_group);
  fields->SetDouble(QStringLiteral("people_projection"), people_projection);
  fields->SetText(QStringLiteral("report_format"), report_format);
  fields->SetText(QStringLiteral("after_calc_mode"), after_calc_mode);
  // Without the free_step flag the fixed step is written whatever count_step holds; the member
  // itself is not changed.
  fields->SetDouble(QStringLiteral("count_step"),
                    kv_model_calc_flags().free_step ? count_step : kvDouble(FixedCountStep));
  fields->SetDouble(QStringLiteral("max_calc_time"), max_calc_time);
  fields->SetUUID(QStringLiteral("id_typical_pp"), id_typical_pp);
  fields->SetDouble(QStringLiteral("a"), a);
  fields->SetDouble(QStringLiteral("c"), c);
  fields->SetDouble(QStringLiteral("t0"), t0);
  if (toFile) {
    fields->SetText(QStringLiteral("people_data_name"), people_data_name);
    fields->SetText(QStringLiteral("people_result_name"), people_result_name);
    fields->SetInteger(QStringLiteral("model_version_data"), kvInt(model_version_data));
    fields->SetInteger(QStringLiteral("calc_time_second"), calc_time_second);
    fields->SetBigInt(QStringLiteral("evac_time_second"), evac_time_second);
  }
}

// Absent columns give an empty text or a null, so one reader serves both the server's row and a
// file, which carry different sets of fields.
void TkvEteItModel::ReadFields(TkvDataSet* dataSet, bool fromFile) {
  const auto text = [dataSet](const char* name) { return dataSet->GetStringDef(QString::fromLatin1(name), QString()); };
  const auto number = [dataSet](const char* name) { return dataSet->GetDoubleDef(QString::fromLatin1(name), kvDouble()); };
  SetID(text("id"));
  SetParentID(text("id_parent"));
  SetName(text("name"));
  SetDescription(text("description"));
  id_typical_pp = text("id_typical_pp");
  report_format = text("report_format");
  after_calc_mode = text("after_calc_mode");
  people_data_name = text("people_data_name");
  people_result_name = text("people_result_name");
  count_step = number("count_step");
  people_projection = number("people_projection");
  t0 = number("t0");
  max_calc_time = number("max_calc_time");
  a = number("a");
  c = number("c");
  id_mobility_group = dataSet->GetIntDef(QStringLiteral("id_mobility_group"), kvInt());
  calc_time_second = dataSet->GetIntDef(QStringLiteral("calc_time_second"), kvInt());
  // The presence of the column is asked first because this read, unlike the others, has no default
  // to fall back on.
  evac_time_second = dataSet->FieldExists(QStringLiteral("evac_time_second"))
                         ? dataSet->GetInt64(QStringLiteral("evac_time_second"))
                         : kvInt64();
  const kvInt version = dataSet->GetIntDef(QStringLiteral("model_version_data"), kvInt(0));
  model_version_data = version.IsNull() ? 0 : version.Value();
  // The status and acad_data are taken from the server only; WriteFields does not put them in a
  // file.
  if (!fromFile) {
    acad_data = text("acad_data");
    SetStatus(dataSet->GetIntDef(QStringLiteral("id_last_status"), kvInt()));
  }
  // Version 0, which a null or absent column also gives, means no drawing. LoadSession and
  // SaveData then skip floors, images, markers and the rescue model.
  HasDrawing = model_version_data > 0;
  Plots->FloorBased = HasDrawing;
  // the settings stored with the row; a save writes them back from here
  ParseReportFormat(report_format, ReportFormat);
}

// The version part is added only on request and only when a TID is set. LoadData asks for it;
// SaveData does not, so a save selects no stored version.
QString TkvEteItModel::SessionPrelude(bool withVersion) const {
  QString sql = ReplaceSQLID(Prelude, sqlvUserID, KvCurrentUserId());
  sql = ReplaceSQLID(sql, sqlvClientIP, KvCurrentClientIP());
  sql = ReplaceSQLID(sql, sqlvCalcID, ID());
  if (withVersion && !TID().isEmpty())
    sql += ReplaceSQLID(PreludeVersion, sqlvTID, TID());
  return sql;
}

// Compares the server's stamps with those kept from the last load or save. A missing row counts as
// changed, and one differing stamp is enough; SaveData then turns a partial save into a full one.
bool TkvEteItModel::ServerDataChanged(TkvQuery* query) {
  query->ExecSQL(ForCalc(StampsSelect, ID()));
  if (query->Eof())
    return true;
  return query->GetString(QStringLiteral("plots_od")) != plots_od ||
         query->GetString(QStringLiteral("links_od")) != links_od ||
         query->GetString(QStringLiteral("people_od")) != people_od;
}

void TkvEteItModel::ReadStamps(TkvQuery* query) {
  query->ExecSQL(ForCalc(StampsSelect, ID()));
  // Without a row the old stamps stay as they are.
  if (query->Eof())
    return;
  plots_od = query->GetString(QStringLiteral("plots_od"));
  links_od = query->GetString(QStringLiteral("links_od"));
  people_od = query->GetString(QStringLiteral("people_od"));
}

// ---- load -----------------------------------------------------------------------------------

void TkvEteItModel::LoadData(TkvQuery* query) {
  People.clear();
  query->SQL().clear();
  // The prelude runs on this handle before anything is read, so LoadSession depends on being
  // called from here.
  query->SQL().append(SessionPrelude(true));
  query->Open();
  // Asked before the load, because LoadSession clears the TID at its end and the need to reset the
  // version could no longer be seen.
  if (TID().isEmpty()) {
    LoadSession(query);
    return;
  }
  // the version stays set on the handle: a later read of the current data must not see it
  const auto current = [query] { query->ExecSQL(ReplaceSQLID(PreludeVersion, sqlvTID, QString())); };
  try {
    LoadSession(query);
  } catch (...) {
    // The version is reset after a failed load too. An error of the reset is swallowed, so that
    // the rethrow below passes on the error of the load itself.
    try {
      current();
    } catch (...) {
    }
    throw;
  }
  current();
}

void TkvEteItModel::LoadSession(TkvQuery* query) {

  SetProgressText(QStringLiteral("Загрузка параметров"));
  query->ExecSQL(CalcSelect);
  if (query->Eof())
    throw Exception(CalcNotFound);
  // Has to come first: it sets HasDrawing and the status, which decide what is loaded below. The
  // stamps are taken from the same row, as the state later saves are compared with.
  ReadFields(query, false);
  links_od = query->GetString(QStringLiteral("links_od"));
  people_od = query->GetString(QStringLiteral("people_od"));
  plots_od = query->GetString(QStringLiteral("plots_od"));

  // From here on EndLoad must follow on every path, hence the separate catch below that ends the
  // load and rethrows.
  RunInMainThread([this] { Map->BeginLoad(); });
  try {
    if (HasDrawing) {
      SetProgressText(QStringLiteral("Загружаем этажи"));
      query->ExecSQL(ForCalc(FloorsSelect, ID()));
      // the floors are layers of the drawing, made where it lives
      RunInMainThread([this, query] { Map->ReadFloors(query, true); });
    }
    SetProgressText(QStringLiteral("Загрузка участков расчёта"));
    // Plots come before the people, because LoadPeople looks up each person's plot by ID among
    // those already loaded.
    Plots->GetSQL()->SetSelect(ForCalc(PlotsSelect, ID()));
    Plots->Load();
    SetProgressText(QStringLiteral("Загрузка связей между участками"));
    Links->GetSQL()->SetSelect(ForCalc(LinksSelect, ID()));
    Links->Load();
    // With results the people are not read by LoadPeople; LoadServerResults takes its place.
    if (HasResults()) {
      LoadServerResults(query);
    } else {
      SetProgressText(QStringLiteral("Загрузка людей расчёта"));
      LoadPeople(query);
    }
    if (HasDrawing) {
      SetProgressText(QStringLiteral("Загружаем изображения"));
      Map->GetImages()->Load();
      SetProgressText(QStringLiteral("Загружаем маркеры"));
      Map->GetMarkers()->Load();
    }
    SetProgressText(QStringLiteral("Обрабатываем загруженные данные"));
    if (HasDrawing) {
      SetProgressText(QStringLiteral("Загружаем модель спасения немобильных людей"));
      // The connection and the calculation's ID are set before the load, and again before the save
      // in SaveData.
      Rescue->SetConnection(Connection());
      Rescue->SetCalcID(ID());
      Rescue->LoadFromBase(HasResults());
    }
  } catch (...) {
    RunInMainThread([this] { Map->EndLoad(); });
    throw;
  }
  RunInMainThread([this] { Map->EndLoad(); });

  TkvCalcDataSnapShotTable* versions = Snapshots();
  // Closed in any case, so the list of another calculation does not stay behind; it is opened
  // again only without a cluster.
  versions->Close();
  if (!Cluster()) {
    versions->SetConnection(Connection());
    versions->GetSQL()->SetSelect(ForCalc(VersionsSelect, ID()));
    versions->Open(false);
  }
  SetProgressText(QStringLiteral("Загрузка завершена"));
  // The chosen version holds for one load: the next one reads the current data unless a TID is set
  // again. After a failure this line is not reached and the TID stays.
  SetTID(QString());
}

void TkvEteItModel::LoadPeople(TkvQuery* query) {
  query->ExecSQL(ForCalc(PeopleSelect, ID()));
  T_kv_EteItPlot* plot = nullptr;
  QString plotID;
  bool looked = false;
  for (; !query->Eof(); query->Next()) {
    const QString id = query->GetString(QStringLiteral("id_plot"));
    query->GetInt(QStringLiteral("i_id_plot"));
    // The last lookup is reused while the ID repeats: rows of plots A, A, B cost two searches. A
    // plot that was not found is remembered as well, so its rows are passed over without a new
    // search. The looked flag is needed because an empty first ID would equal the initial plotID.
    // Rows in mixed order still land on the right plot, only with more searches.
    if (!looked || id != plotID) {
      plot = static_cast<T_kv_EteItPlot*>(Plots->FindByID(id));
      plotID = id;
      looked = true;
    }
    if (!plot)
      continue;
    // SavePeople copies new persons only from plots that carry this flag; without it the persons
    // read here would be deleted by the next partial save.
    plot->set_peoples_manually = true;
    plot->GetPeople()->AddItem()->LoadFrom(query);
  }
  // only the persons read above have their flag undecided; the other plots' tables are
  // left unasked, so that their persons are generated when first needed
  for (int i = 0; i < Plots->GetCount(); ++i)
    if (Plots->GetEteItPlot(i)->set_peoples_manually)
      Plots->GetEteItPlot(i)->GetPeople()->UpdateAutoFlags();
}

// ---- save -----------------------------------------------------------------------------------

void TkvEteItModel::PrepareSave() {
  // Settles what is otherwise worked out late, before the rows are written: people counts, pending
  // arrangements, passage widths and faces. SaveData does not call it.
  UpdatePeopleCounts();
  for (int i = 0; i < Plots->GetCount(); ++i) {
    T_kv_PeopleTable* people = Plots->GetEteItPlot(i)->GetPeople();
    // A table in the middle of an update is left alone and keeps its arrangement pending.
    if (people->ArrangePending && !people->IsUpdating())
      people->Arrange();
  }
  for (int i = 0; i < Links->GetCount(); ++i) {
    TkvEteItOutWidth* passage = TkvEteItOutWidth::Of(Links->GetEteItLink(i));
    if (!passage || !passage->IsValid())
      continue;
    // The results of these calls are not used; they are made for what they settle inside the
    // passage and its two ends.
    passage->GetWidth();
    for (TkvOutWidthFace* end : {&passage->FromEnd(), &passage->ToEnd()}) {
      end->GetFaceIndex();
      end->GetPos();
    }
  }
}

int TkvEteItModel::SavePlots(bool full) {
  Plots->SetTableName(PlotsTable);
  // Numbering comes before any writing, so that the rows go out with their final numbers.
  RenumberIndexedItems(Plots, !full);
  int count = 0;
  if (!full) {
    // A partial save sends deletes, then new rows by COPY, then updates. A full save needs the
    // COPY alone, because MarkAllNew has made each plot a new row. The result is the number of
    // rows written, which SaveData uses to decide about the stamps.
    TDBItemsWriter deletes(Connection());
    deletes.Mode = TDBItemsWriter::wmDelete;
    deletes.DeleteSQL = PlotDelete;
    Plots->EnumDeletedItems(&deletes);
    deletes.Flush();
    count += deletes.Count;
  }
  count += Plots->UploadByCopy(!full, true, nullptr);
  if (!full) {
    TDBItemsWriter updates(Connection());
    updates.Mode = TDBItemsWriter::wmModified;
    updates.UpdateSQL = PlotWrite;
    Plots->EnumItems(&updates);
    updates.Flush();
    count += updates.Count;
  }
  return count;
}

int TkvEteItModel::SaveLinks(bool full) {
  Links->SetTableName(LinksTable);
  int count = Links->UploadByCopy(!full, true, nullptr);
  if (!full) {
    TDBItemsWriter writer(Connection());
    // One writer serves both passes, so Mode has to be switched before each enumeration. Count is
    // read only after Flush has sent what is still waiting.
    writer.Mode = TDBItemsWriter::wmModified;
    writer.UpdateSQL = LinkWrite;
    Links->EnumItems(&writer);
    writer.Mode = TDBItemsWriter::wmDelete;
    writer.DeleteSQL = LinkDelete;
    Links->EnumDeletedItems(&writer);
    writer.Flush();
    count += writer.Count;
  }
  return count;
}

int TkvEteItModel::SavePeople(bool full) {
  // every plot's persons in one binary COPY: a hundred thousand rows are no text to build
  // on this side and none to parse on the server's
  TBinCopyWriter copy(PeopleTable, Connection());
  std::vector<TkvDBItem*> copied;
  for (int i = 0; i < Plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = Plots->GetEteItPlot(i);
    // Persons of other plots are generated from the plot's count and are not stored.
    if (!plot->set_peoples_manually)
      continue;
    T_kv_PeopleTable* people = plot->GetPeople();
    for (int k = 0; k < people->GetCount(); ++k) {
      TkvDBItem* person = people->GetItem(k);
      if (!full && !person->HasState(TkvDBItem::isNew))
        continue;
      copy.Process(person);
      copied.push_back(person);
    }
  }
  int count = copy.Flush();
  // Marked only after the flush, and before the update pass below, so that rows just copied are
  // not sent a second time as modified. Should the transaction fail later, these flags are already
  // wrong, which is one reason why SaveFailed forces the next save to be full.
  for (TkvDBItem* person : copied)
    MarkStored(person);
  if (!full) {
    TDBItemsWriter writer(Connection());
    writer.UpdateSQL = PersonWrite;
    writer.DeleteSQL = PersonDelete;
    for (int i = 0; i < Plots->GetCount(); ++i) {
      T_kv_EteItPlot* plot = Plots->GetEteItPlot(i);
      T_kv_PeopleTable* people = plot->GetPeople();
      // persons of a plot that is no longer individual are made anew from its count
      writer.Mode = plot->set_peoples_manually ? TDBItemsWriter::wmModified : TDBItemsWriter::wmDelete;
      // In delete mode this pass removes the plot's present persons from the server, not only
      // those deleted by the user.
      people->EnumItems(&writer);
      // Set again because an individual plot has just left the writer in modified mode.
      writer.Mode = TDBItemsWriter::wmDelete;
      people->EnumDeletedItems(&writer);
    }
    writer.Flush();
    count += writer.Count;
  }
  return count;
}

// Meant for after the commit only: it also forgets the kept deletes, which a rolled back save
// would still need.
void TkvEteItModel::MarkAllStored() {
  MarkTableStored(Plots);
  MarkTableStored(Links);
  for (int i = 0; i < Plots->GetCount(); ++i)
    MarkTableStored(Plots->GetEteItPlot(i)->GetPeople());
  MarkTableStored(Map->GetMarkers());
}

void TkvEteItModel::SaveData(TkvQuery* query) {
  // nothing of a failed save stays, and the next one rewrites every row
  const auto fail = [this, query](const QString& message) {
    // An error of the rollback is swallowed so that the caller gets the message of the first
    // failure.
    try {
      query->Rollback();
    } catch (...) {
    }
    SaveFailed = true;
    throw Exception(message);
  };
  try {
    bool full = FullSaveNeeded;
    // The request is used up here even if the save fails; from then on SaveFailed carries the need
    // for a full save.
    FullSaveNeeded = false;
    bool afterFailure = false;
    if (SaveFailed) {
      SaveFailed = false;
      // Remembered apart from full because the images are told the difference: after a failure
      // SaveToDB gets false although the save is full.
      afterFailure = true;
      full = true;
    }
    // A new calculation has no stored stamps to compare with, and a save that is already full
    // gains nothing from the query.
    if (!IsNew() && !full) {
      SetProgressText(QStringLiteral("Подготовка к сохранению"));
      full = ServerDataChanged(query);
    }
    // a full save clears the stored rows first: each row goes again with the fields
    // only a new row writes (its calculation, its operator, a picture's bytes)
    if (full)
      MarkAllNew();

    SetProgressText(QStringLiteral("Сохранение параметров"));
    // Only rows that exist on the server need clearing: a new calculation may be saved in full
    // without it.
    const bool clear = full && !IsNew();
    QStringList& sql = query->SQL();
    sql.clear();
    // The transaction begins in the same batch that sets the session and writes the calculation's
    // row, so a failure in any later step rolls the row back too.
    sql.append(Begin);
    sql.append(SessionPrelude(false));
    if (clear) {
      TkvDBFields values;
      values.SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
      values.SetInet(QStringLiteral("oper_ip"), KvCurrentClientIP());
      values.SetUUID(QStringLiteral("id_calc"), ID());
      sql.append(ForCalc(CalcBeforeWrite, ID()));
      sql.append(BuildInsertSQL(QString(), CalcClear, &values));
    }
    TkvDBFields row;
    WriteFields(&row, false);
    sql.append(BuildInsertSQL(QString(), CalcWrite, &row));
    // CalcBeforeWrite runs once in either case: ahead of the clear when rows are cleared,
    // otherwise after the calculation's row is written.
    if (!clear)
      sql.append(ForCalc(CalcBeforeWrite, ID()));
    query->Open();

    RunInMainThread([this] { Map->SaveSettingsToCache(); });
    if (HasDrawing) {
      SetProgressText(QStringLiteral("Сохраняем этажи"));
      Map->SaveFloors(query);
    }
    SetProgressText(QStringLiteral("Сохраняем участки"));
    // The sum of written rows grows with plots, links, people, images and markers; floors and the
    // rescue model do not add to it.
    int written = SavePlots(full);
    SetProgressText(QStringLiteral("Сохраняем связи между участками"));
    written += SaveLinks(full);
    SetProgressText(QStringLiteral("Сохраняем параметры людей"));
    written += SavePeople(full);
    if (HasDrawing) {
      SetProgressText(QStringLiteral("Сохраняем изображения"));
      written += Map->GetImages()->SaveToDB(full && !afterFailure);
      SetProgressText(QStringLiteral("Сохраняем маркеры"));
      written += Map->GetMarkers()->WriteItems(full, !full);
      SetProgressText(QStringLiteral("Сохраняем модель спасения немобильных людей"));
      Rescue->SetConnection(Connection());
      Rescue->SetCalcID(ID());
      Rescue->SaveToBase();
    }

    SetProgressText(QStringLiteral("Завершаем сохранение"));
    sql.clear();
    // With no row written the stamps stay, so other sessions do not take the data for changed.
    if (written > 0)
      sql.append(ForCalc(StampsWrite, ID()));
    sql.append(ForCalc(CalcAfterWrite, ID()));
    query->Open();
    LogSave();
    // Created before the commit, so the version and the data it belongs to are stored together or
    // not at all.
    query->ExecSQL(ForCalc(VersionCreate, ID()));
    query->Commit();
  } catch (const std::exception& e) {
    fail(ExceptionMessage(e));
  } catch (...) {
    fail(UnknownError);
  }
  // Reached only after a successful commit, since fail always throws.
  MarkAllStored();
  // fn_kv_od_u moved the stamps: the next save of this user compares with the new ones
  try {
    // An error here is ignored because the data are already committed. If rows were written, the
    // old stamps then differ from the server's and the next save is a full one.
    ReadStamps(query);
  } catch (...) {
  }
}
