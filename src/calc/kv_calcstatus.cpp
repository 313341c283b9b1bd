/*
 * Turns a calculation's status code into the text shown for its file type, and looks up the
 * descriptions of calculation events in a server table. Status texts are constant arrays: the file
 * type picks an array, which is then scanned for the code. Event types come from a single shared
 * table that is created on request, bound to the application's connection and opened by the first
 * lookup. Both lookups let the caller choose between a quiet result and an exception for an
 * unknown code.
 */
#include "calc/kv_calcstatus.h"

#include "core/kv_application.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_tablesql.h"
#include "platform/sysutils.h"

namespace kv_calcstatus_impl {

// The row with code -1 ends the array. The scan in GetCalcStatusText has no other bound, so new
// rows must go before it and an array without it would be read past its end.
const TkvCalcStatus StatusesFire[] = {
    {1, u"Поставлен на исполнение"},
    {2, u"Приостановлен"},
    {3, u"Завершён по достижению критических ОФП во всех помещениях"},
    {4, u"Ошибка в исходных данных расчёта"},
    {5, u"Завершён по достижению максимального времени пожара"},
    {6, u"Не устранимая ошибка в ходе выполнения расчёта"},
    {7, u"Идёт расчёт"},
    {-1, u""},
};

// Code 2 has no row here, so a suspended status counts as unknown for these file types.
const TkvCalcStatus StatusesNetwork[] = {
    {1, u"Поставлен на исполнение"},
    {3, u"Успешно завершён"},
    {4, u"Ошибка в исходных данных расчёта"},
    {5, u"Завершён по достижению максимального времени расчёта"},
    {6, u"Не устранимая ошибка в ходе выполнения расчёта"},
    {7, u"Идёт расчёт"},
    {-1, u""},
};

const TkvCalcStatus StatusesFlow[] = {
    {1, u"Поставлен на исполнение"},
    {3, u"Успешно завершён"},
    {4, u"Ошибка в исходных данных расчёта"},
    {5, u"За время расчета эвакуация не завершилась"},
    {6, u"Не устранимая ошибка в ходе выполнения расчёта"},
    {7, u"Идёт расчёт"},
    {-1, u""},
};

const TkvCalcStatus StatusesRisk[] = {
    {0, u"Нет данных"},
    {1, u"Поставлен на исполнение"},
    {2, u"Приостановлен"},
    {3, u"Успешно завершён"},
    {4, u"Ошибка в исходных данных расчёта"},
    {5, u"Завершён по достижению максимального времени расчёта"},
    {6, u"Не устранимая ошибка в ходе выполнения расчёта"},
    {7, u"Идёт расчёт"},
    {-1, u""},
};

const TkvCalcStatus StatusesExpert[] = {
    {0, u"Нет данных"},
    {1, u"Поставлен на исполнение"},
    {2, u"Приостановлен"},
    {3, u"Успешно завершён"},
    {4, u"Экспертиза проведена не полностью, обнаружены ошибки"},
    {5, u"Завершён по достижению максимального времени расчёта"},
    {6, u"Неустранимая ошибка в ходе выполнения экспертизы"},
    {7, u"Идёт расчёт"},
    {-1, u""},
};

// Null means that the file type has no texts, which lets the caller report that case separately
// from a status missing in a known array.
const TkvCalcStatus* TableFor(int fileType) {
  switch (fileType) {
    case 1: case 2: case 3: case 15: return StatusesFire;
    case 4: case 5: case 6: return StatusesNetwork;
    case 8: return StatusesFlow;
    case 7: case 16: return StatusesRisk;
    case 9: case 10: case 11: case 14: return StatusesExpert;
    default: return nullptr;
  }
}

const QString SelectEventTypes = QStringLiteral("SELECT * FROM sh_computing.tbl_sys_calc_event_types ORDER BY id;");
const QString UnknownEvent =
    QStringLiteral("Неизвестное событие (%d). Сообщите в службу технической поддержки Vizedav.");

TkvCalcEventTypes* TheEventTypes = nullptr;

}  // namespace kv_calcstatus_impl

QString GetCalcStatusText(int fileType, int status, bool raiseWhenUnknown) {
  // This test comes before the file type is looked at, so status 0 gives an empty text even for an
  // unknown type with raiseWhenUnknown set.
  if (status <= 0)
    return QString();
  const TkvCalcStatus* table = kv_calcstatus_impl::TableFor(fileType);
  if (!table) {
    if (raiseWhenUnknown)
      throw Exception(Format(QStringLiteral("Для файла типа '%d' не определены описания статусов"), {fileType}));
    return QString();
  }
  // For file type 8 and status 5 the scan passes codes 1, 3 and 4 and returns the text of 5. For
  // status 2 it reaches -1 and falls through to the unknown case.
  for (; table->Code != -1; ++table)
    if (table->Code == status)
      return QString::fromUtf16(table->Text);
  if (raiseWhenUnknown)
    throw Exception(Format(QStringLiteral("Для файла типа '%d' не определён статус '%d'"), {fileType, status}));
  return QString();
}

void TkvCalcEventType::LoadFromDataSet(TkvDataSet* dataSet) {
  const kvInt id = dataSet->GetInt(QStringLiteral("id"));
  // A NULL id is stored as 0, since FId cannot hold a null.
  FId = id.IsNull() ? 0 : id.Value();
  FName = dataSet->GetString(QStringLiteral("name"));
  FDescription = dataSet->GetString(QStringLiteral("description"));
}

TkvCalcEventTypes::TkvCalcEventTypes(QObject* owner)
    : TkvTable(owner, DefaultOptions, &kvMakeDBItem<TkvCalcEventType>) {
  // The query is set here because FindByID opens the table by itself and needs it by then.
  GetSQL()->SetSelect(kv_calcstatus_impl::SelectEventTypes);
}

TkvCalcEventTypes::~TkvCalcEventTypes() {
  // The application object owns the shared table and may delete it. Clearing the pointer makes the
  // next GetCalcEventTypes build a new table instead of returning a dangling one; the comparison
  // keeps other instances from clearing it.
  if (kv_calcstatus_impl::TheEventTypes == this)
    kv_calcstatus_impl::TheEventTypes = nullptr;
}

TkvCalcEventType* TkvCalcEventTypes::FindByID(int id) {
  if (!IsActive())
    Open(false);
  for (int i = 0; i < GetCount(); ++i) {
    // The static cast relies on the item factory passed in the constructor, which makes
    // TkvCalcEventType items.
    auto* type = static_cast<TkvCalcEventType*>(GetItem(i));
    if (type->Id() == id)
      return type;
  }
  return nullptr;
}

QString TkvCalcEventTypes::GetName(int id, bool formatUnknown, bool raiseUnknown) {
  // A known event yields its description, not its name column.
  if (TkvCalcEventType* type = FindByID(id))
    return type->Description();
  const QString message = Format(kv_calcstatus_impl::UnknownEvent, {id});
  // Raising takes precedence over formatUnknown, which matters only when no exception is wanted.
  if (raiseUnknown)
    throw Exception(message);
  return formatUnknown ? message : QString();
}

TkvCalcEventTypes* GetCalcEventTypes() {
  using kv_calcstatus_impl::TheEventTypes;
  if (!TheEventTypes) {
    TkvApplication* app = KvApplication();
    TheEventTypes = new TkvCalcEventTypes(app);
    TheEventTypes->SetConnection(app->Connection());
  }
  return TheEventTypes;
}
