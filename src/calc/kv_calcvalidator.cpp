/*
 * Runs a tree of data checks against one calculation and turns their findings into error list
 * messages. Validate swaps in the targets of the run, calls DoValidate and then recurses into the
 * children with those targets, while a guard on the stack puts the old ones back. Checks report
 * through AddError, AddNamedItemError or AddItemError, which need an error list by then. Parent
 * and child links are raw pointers that SetParent and the destructor keep in step on both sides.
 */
#include "calc/kv_calcvalidator.h"

#include <QHash>

#include <algorithm>

#include "calc/kv_calculation.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"

namespace kv_calcvalidator_impl {

const QString NoCalculation = QStringLiteral("Валидатор данных не связан с расчётом.");
const QString NoErrorList = QStringLiteral("Валидатор данных не связан со списком ошибок.");
const QString NoName = QStringLiteral("Не указано имя объекта");
const QString DuplicateName = QStringLiteral("Дублирующееся имя объекта '%s'");

// Puts back the targets a run replaced, also when a check raises.
class TargetGuard {
public:
  // The references alias the validator's own fields and the old values are copied here, so the
  // guard has to be built before new targets are assigned.
  TargetGuard(QPointer<TkvCalculation>& calculation, TkvErrorList*& errors, bool restoreCalculation,
              bool restoreErrors)
      : FCalculation(calculation),
        FErrors(errors),
        FOldCalculation(calculation),
        FOldErrors(errors),
        FRestoreCalculation(restoreCalculation),
        FRestoreErrors(restoreErrors) {}
  ~TargetGuard() {
    // A target that was not passed is left alone: if a check calls SetErrors in a run given only a
    // calculation, its change stays.
    if (FRestoreCalculation)
      FCalculation = FOldCalculation;
    if (FRestoreErrors)
      FErrors = FOldErrors;
  }
  TargetGuard(const TargetGuard&) = delete;
  TargetGuard& operator=(const TargetGuard&) = delete;

private:
  QPointer<TkvCalculation>& FCalculation;
  TkvErrorList*& FErrors;
  // Guarded, so a calculation freed during the run comes back as null; the raw list pointer beside
  // it has no such cover.
  QPointer<TkvCalculation> FOldCalculation;
  TkvErrorList* FOldErrors;
  bool FRestoreCalculation;
  bool FRestoreErrors;
};

}  // namespace kv_calcvalidator_impl

TkvCalcValidator::TkvCalcValidator(QObject* owner) : QObject(owner) {
  if (auto* parent = qobject_cast<TkvCalcValidator*>(owner))
    SetParent(parent);
}

TkvCalcValidator::~TkvCalcValidator() {
  // The parent's list holds raw pointers, so this entry must go before the object does. If the
  // parent was destroyed first, FParent is already null and the call returns at once.
  SetParent(nullptr);
  // The children stay alive (their owner frees them), only outside the tree.
  for (TkvCalcValidator* child : FChildren)
    child->FParent = nullptr;
  FChildren.clear();
}

void TkvCalcValidator::CheckCalculation() {
  if (!FCalculation)
    throw Exception(kv_calcvalidator_impl::NoCalculation);
}

void TkvCalcValidator::CheckErrors() {
  if (!FErrors)
    throw Exception(kv_calcvalidator_impl::NoErrorList);
}

QString TkvCalcValidator::FormatItemName(const QString& name) const {
  if (name.isEmpty() || FItemFormat.isEmpty())
    return name;
  return Format(FItemFormat, {name});
}

bool TkvCalcValidator::IsAncestorOf(const TkvCalcValidator* validator) const {
  // Starts at the validator's parent, so a validator is not its own ancestor; SetParent tests that
  // case separately.
  for (const TkvCalcValidator* v = validator ? validator->FParent : nullptr; v; v = v->FParent)
    if (v == this)
      return true;
  return false;
}

void TkvCalcValidator::SetParent(TkvCalcValidator* parent) {
  // Refused before anything is unlinked, so a rejected move leaves the tree as it was. With A
  // above B, A->SetParent(B) stops here.
  if (parent == this || parent == FParent || (parent && IsAncestorOf(parent)))
    return;
  if (FParent) {
    auto& siblings = FParent->FChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    FParent = nullptr;
  }
  if (parent) {
    parent->FChildren.push_back(this);
    FParent = parent;
  }
}

void TkvCalcValidator::AddChild(TkvCalcValidator* child) {
  if (child)
    child->SetParent(this);
}

void TkvCalcValidator::RemoveChild(TkvCalcValidator* child) {
  if (child && child->FParent == this)
    child->SetParent(nullptr);
}

void TkvCalcValidator::Validate(TkvCalculation* calculation, TkvErrorList* errors) {
  kv_calcvalidator_impl::TargetGuard guard(FCalculation, FErrors, calculation != nullptr, errors != nullptr);
  if (calculation)
    FCalculation = calculation;
  if (errors)
    FErrors = errors;
  // Tested after the swap, so a calculation bound earlier satisfies a call without one. The error
  // list is tested only when a message is added.
  CheckCalculation();
  DoValidate();
  // A check may free or move a child: walk a copy and skip those gone from the tree.
  std::vector<QPointer<TkvCalcValidator>> children(FChildren.begin(), FChildren.end());
  for (const QPointer<TkvCalcValidator>& child : children)
    if (child && child->FParent == this)
      child->Validate(FCalculation.data(), FErrors);
}

const TkvErrorGoToEvent& TkvCalcValidator::GoToEvent() const {
  // Reads FErrors without a test, so callers run CheckErrors first.
  return FOnGoTo ? FOnGoTo : FErrors->OnGoTo();
}

void TkvCalcValidator::AddError(int level, const QString& text) {
  CheckErrors();
  FErrors->AddObjectMessage(level, nullptr, text, GoToEvent(), FSectionText);
}

void TkvCalcValidator::AddNamedItemError(int level, void* object, const QString& text, const QString& name) {
  CheckErrors();
  FErrors->AddObjectMessage(level, object, text, GoToEvent(), FormatItemName(name));
}

void TkvCalcValidator::AddItemError(int level, TkvDBItem* item, const QString& text) {
  QString name;
  if (item) {
    name = item->GetName();
    if (name.isEmpty())
      name = item->GetDisplayName();
  }
  AddNamedItemError(level, item, text, name);
}

int TkvCalcValidator::ValidateItems(TkvTable* table) {
  if (!table)
    return 0;
  for (int i = 0; i < table->GetCount(); ++i)
    ValidateItem(table->GetItem(i));
  return table->GetCount();
}

void TkvCalcValidator::CheckNames(TkvTable* table, bool requireName, bool requireUnique) {
  if (!table)
    return;
  // The rows are read once; reporting does not change the table. Equal names are
  // grouped by their case-folded form, so a large table costs one pass plus its pairs,
  // reported in the order of the plain pairwise walk (i ascending, then each later j).
  const int count = table->GetCount();
  std::vector<TkvDBItem*> items(static_cast<size_t>(count));
  std::vector<QString> names(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    items[i] = table->GetItem(i);
    names[i] = items[i]->GetName();
  }
  std::vector<const std::vector<int>*> groupOf(static_cast<size_t>(count), nullptr);
  std::vector<size_t> placeInGroup(static_cast<size_t>(count), 0);
  QHash<QString, std::vector<int>> groups;
  if (requireUnique) {
    for (int i = 0; i < count; ++i) {
      // Without requireName, empty names are grouped like others, so two unnamed rows count as
      // duplicates.
      if (requireName && names[i].isEmpty())
        continue;
      std::vector<int>& group = groups[names[i].toCaseFolded()];
      // Rows enter in index order, so the entries behind this place are exactly the later rows
      // with an equal name.
      placeInGroup[i] = group.size();
      group.push_back(i);
    }
    // Pointers only once the hash stops growing.
    for (int i = 0; i < count; ++i)
      if (!(requireName && names[i].isEmpty()))
        groupOf[i] = &groups[names[i].toCaseFolded()];
  }
  for (int i = 0; i < count; ++i) {
    if (requireName && names[i].isEmpty()) {
      AddItemError(NameErrorLevel, items[i], kv_calcvalidator_impl::NoName);
      continue;
    }
    if (!requireUnique)
      continue;
    const std::vector<int>& group = *groupOf[i];
    if (group.size() < 2)
      continue;
    const QString message = Format(kv_calcvalidator_impl::DuplicateName, {names[i]});
    // Equal names in rows 0, 2 and 5 give the pairs (0,2), (0,5) and (2,5), so six messages, each
    // with the spelling of the pair's earlier row.
    for (size_t k = placeInGroup[i] + 1; k < group.size(); ++k) {
      AddItemError(NameErrorLevel, items[i], message);
      AddItemError(NameErrorLevel, items[group[k]], message);
    }
  }
}
