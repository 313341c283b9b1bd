/*
 * Keeps people numbered and named by their place in a table, and plots whose number and name
 * follow each other. InitNew hands a new item to its table: a person gets its place and an
 * automatic name, a plot gets the next free number and the default name for it. A name set outside
 * loading ends a person's automatic naming, and Renumber then leaves that name alone. Plot number
 * and name state are worked out on demand, so const getters may store them. Plot setters skip the
 * uniqueness checks while loading.
 */
#include "models/evacuation/rescue/kv_etepeople.h"

#include "core/kv_classfactory.h"
#include "platform/sysutils.h"

const char* const KvEtePlotNumberExists = "Участок с номером %d уже существует.";
const char* const KvEtePlotNameExists = "Участок с именем '%s' уже существует.";
const char* const KvEtePlotWrongItemClass = "Элемент должен наследоваться от ";

namespace kv_etepeople_impl {

constexpr uint32_t MemoryTableOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

// The text as a decimal integer.
bool ReadDecimal(const QString& text, int& value) {
  // Text such as "12a", or a number too large for int, gives false and leaves value as the caller
  // had it.
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  if (ok) value = v;
  return ok;
}

}  // namespace kv_etepeople_impl

// ---------------------------------------------------------------- TkvPeople

TkvPeople::TkvPeople(TCollection* collection) : TkvDBItem(collection) {
  SetState(isAutoID, true);
}

TkvPeople* CheckIsPeople(TCollectionItem* object) {
  return CheckObjectClass<TkvPeople>(object);
}

TkvPeopleTable* TkvPeople::GetPeopleTable() const {
  return dynamic_cast<TkvPeopleTable*>(GetTable());
}

void TkvPeople::InitNew() {
  TkvDBItem::InitNew();
  if (TkvPeopleTable* table = GetPeopleTable())
    table->InitItem(this);
}

void TkvPeople::SetName(const QString& name) {
  if (name == FName)
    return;
  FName = name;
  // A loaded name keeps the automatic flag as it is and reports no change.
  if (IsLoading())
    return;
  FAutoName = false;
  DoChanged();
}

void TkvPeople::DoAssign(TkvDBItem* source) {
  TkvPeople* other = CheckIsPeople(source);
  // The flag has to be copied after the name, because SetName switches it off outside loading.
  SetName(other->FName);
  FAutoName = other->FAutoName;
  FNumber = other->FNumber;
}

// ---------------------------------------------------------------- TkvPeopleTable

TkvPeopleTable::TkvPeopleTable(QObject* owner) : TkvPeopleTable(owner, &kvMakeDBItem<TkvPeople>) {}

TkvPeopleTable::TkvPeopleTable(QObject* owner, TkvDBItemClass itemClass)
    : TkvTable(owner, kv_etepeople_impl::MemoryTableOptions, itemClass) {}

TkvPeople* TkvPeopleTable::GetPeople(int index) const {
  return CheckIsPeople(GetItem(index));
}

void TkvPeopleTable::MakeName(TkvPeople* person, QString& name) const {
  name.clear();
  if (!FNamePrefix.isEmpty())
    name = FNamePrefix + u' ';
  if (!FGroupName.isEmpty())
    name += FGroupName + u' ';
  // Numbers count from 0 and names from 1: number 2 with prefix "P" and group "G" gives "P G 3",
  // and with neither just "3".
  name += QString::number(person->FNumber + 1);
}

void TkvPeopleTable::InitItem(TkvPeople* person) {
  // Relies on the person already being in the table: the third one finds a count of 3 and gets
  // number 2. The name is written straight to the field, since SetName would mark it as typed by
  // the user.
  person->FNumber = GetCount() - 1;
  MakeName(person, person->FName);
  person->FAutoName = true;
}

void TkvPeopleTable::SetGroupName(const QString& name) {
  if (name == FGroupName)
    return;
  FGroupName = name;
  Renumber(0, nullptr);
}

void TkvPeopleTable::Renumber(int from, TkvPeople* except) {
  BeginUpdate();
  try {
    int number = from;
    for (int i = from < 0 ? 0 : from; i < GetCount(); ++i) {
      TkvPeople* person = GetPeople(i);
      // The skipped person uses up no number: with B skipped in A, B, C, person C gets 1. A typed
      // name survives, but its owner's number still moves.
      if (person == except)
        continue;
      bool changed = person->FNumber != number;
      person->FNumber = number++;
      if (person->FAutoName) {
        QString name;
        MakeName(person, name);
        if (name != person->FName) {
          person->FName = name;
          changed = true;
        }
      }
      if (changed)
        person->DoChanged();
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---------------------------------------------------------------- TkvEtePlot

TkvEtePlot::TkvEtePlot(TCollection* collection) : TkvDBGItem(collection) {
  SetState(isAutoID, true);
}

TkvEtePlot::~TkvEtePlot() = default;

TkvEtePlotTable* TkvEtePlot::GetPlotTable() const {
  return dynamic_cast<TkvEtePlotTable*>(GetTable());
}

void TkvEtePlot::GetDefaultName(int n, QString& out) const {
  if (n >= 1)
    out = QString::number(n);
}

QString TkvEtePlot::DefaultName(int n) const {
  QString name;
  GetDefaultName(n, name);
  return name;
}

void TkvEtePlot::InitNew() {
  TkvDBGItem::InitNew();
  // A number that is already set is kept; without a table it stays negative, and the plot is left
  // with no default name.
  if (FNumber < 0) {
    if (TkvEtePlotTable* table = GetPlotTable())
      table->AssignNumber(this);
  }
  if (FNumber <= 0) {
    FNameState = nsOwnName;
    return;
  }
  GetDefaultName(FNumber, FName);
  FNameState = nsDefaultName;
}

int TkvEtePlot::GetNumber() const {
  // The result is stored although the method is const: name "12" gives 12 and "Hall" gives 0, and
  // the name is not parsed again afterwards. With an empty name the number stays -1, so a later
  // name can still supply it.
  if (FNumber < 0 && !FName.isEmpty()) {
    int value = 0;
    FNumber = kv_etepeople_impl::ReadDecimal(FName, value) ? value : 0;
  }
  return FNumber;
}

void TkvEtePlot::SetNumber(int n) {
  if (n == FNumber)
    return;
  if (IsLoading()) {
    FNameState = nsUnknown;
    FNumber = n;
    return;
  }
  if (TkvEtePlotTable* table = GetPlotTable()) {
    if (TkvEtePlot* other = table->FindByNumber(n); other && other != this)
      throw Exception(Format(QString::fromUtf8(KvEtePlotNumberExists), {n}));
  }
  // Has to run before FNumber changes, because IsDefaultName compares the name with the default
  // for the current number.
  if (IsDefaultName())
    GetDefaultName(n, FName);
  FNumber = n;
  DoChanged();
}

void TkvEtePlot::SetName(const QString& name) {
  if (name == FName)
    return;
  if (IsLoading()) {
    FNameState = nsUnknown;
  } else {
    // the plot's own name counts too: "Hall" cannot become "HALL"
    if (TkvEtePlotTable* table = GetPlotTable(); table && table->FindByName(name))
      throw Exception(Format(QString::fromUtf8(KvEtePlotNameExists), {name}));
    FNameState = nsUnknown;
    int value = 0;
    if (kv_etepeople_impl::ReadDecimal(name, value)) {
      // The whole text must match the default, not just its value: here "7" is the default name
      // for 7, while "007" parses to 7 but counts as the user's own name and leaves the number
      // alone.
      if (DefaultName(value).compare(name, Qt::CaseInsensitive) == 0) {
        FNumber = value;
        FNameState = nsDefaultName;
      } else {
        FNameState = nsOwnName;
      }
    }
  }
  FName = name;
  DoChanged();
}

bool TkvEtePlot::IsDefaultName() const {
  if (FNameState == nsUnknown)
    FNameState = FName.compare(DefaultName(GetNumber()), Qt::CaseInsensitive) == 0 ? nsDefaultName : nsOwnName;
  return FNameState == nsDefaultName;
}

void TkvEtePlot::SetType(const kvInt& value) {
  if (value == FType)
    return;
  FType = value;
  DoChanged();
}

// ---------------------------------------------------------------- TkvEtePlotTable

TkvEtePlotTable::TkvEtePlotTable(QObject* owner) : TkvEtePlotTable(owner, &kvMakeDBItem<TkvEtePlot>) {}

TkvEtePlotTable::TkvEtePlotTable(QObject* owner, TkvDBItemClass itemClass)
    : TkvTable(owner, kv_etepeople_impl::MemoryTableOptions, itemClass) {}

void TkvEtePlotTable::CheckItemClass() {
  if (FItemClassChecked == 1)
    return;
  // a row of the class, made aside, tells what the class is
  std::unique_ptr<TkvDBItem> probe(ItemClass()(nullptr));
  // A pass is remembered for good; after a failure the next call probes and throws again. The
  // methods that call this first can then use GetPlot's cast result without a null check.
  FItemClassChecked = dynamic_cast<TkvEtePlot*>(probe.get()) ? 1 : 0;
  if (!FItemClassChecked)
    throw Exception(QString::fromUtf8(KvEtePlotWrongItemClass) + ClassNameOf(probe.get()));
}

void TkvEtePlotTable::AssignNumber(TkvEtePlot* plot) {
  CheckItemClass();
  // A negative maximum means the table has not been scanned yet. With other plots numbered 1, 2
  // and 5, the first call gives 6 and the next one 7 without a scan.
  if (FMaxNumber < 0) {
    FMaxNumber = 0;
    for (int i = 0; i < GetCount(); ++i) {
      TkvEtePlot* other = GetPlot(i);
      if (other != plot && other->GetNumber() > FMaxNumber)
        FMaxNumber = other->GetNumber();
    }
  }
  plot->FNumber = ++FMaxNumber;
}

void TkvEtePlotTable::ReturnNumber(int number) {
  // The plot must have left the table or given up its number before this call, otherwise
  // FindByNumber still finds it. With a maximum of 6, returning 6 makes 6 the next number again,
  // while returning 4 changes nothing.
  if (number > 0 && number == FMaxNumber && !FindByNumber(number)) --FMaxNumber;
}

TkvEtePlot* TkvEtePlotTable::FindByNumber(int n) {
  CheckItemClass();
  for (int i = 0; i < GetCount(); ++i) {
    if (GetPlot(i)->GetNumber() == n)
      return GetPlot(i);
  }
  return nullptr;
}
