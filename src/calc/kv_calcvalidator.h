#pragma once
// The base of every model's data checks before a save or a start. A validator knows the
// calculation it checks, the error list it writes to, the section text and item-name
// format of its messages and the go-to event that leads from a message to the error.
//
// Validators nest: one made with another validator as owner becomes its child, and
// validating the top one validates the whole tree into the same list. Children are
// owned (freed) by their QObject owner, not by the tree: the tree only orders them.
// Calculation and error list are usually left unset on the tree and passed to Validate
// for one run.

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

#include "core/kv_errorlist.h"

class TkvCalculation;
class TkvDBItem;
class TkvTable;

class TkvCalcValidator : public QObject {
  Q_OBJECT
public:
  // Level of the name checks: blocks saving and starting.
  static constexpr int NameErrorLevel = 4;

  explicit TkvCalcValidator(QObject* owner = nullptr);
  ~TkvCalcValidator() override;

  // ---- overridable operations ----
  // Raise when the calculation or the error list is missing.
  virtual void CheckCalculation();
  virtual void CheckErrors();
  // ItemFormat with the name when both are non-empty, else the name.
  virtual QString FormatItemName(const QString& name) const;

  // ---- binding ----
  // Null once the calculation was freed.
  TkvCalculation* Calculation() const { return FCalculation.data(); }
  void SetCalculation(TkvCalculation* calculation) { FCalculation = calculation; }
  TkvErrorList* Errors() const { return FErrors; }
  void SetErrors(TkvErrorList* errors) { FErrors = errors; }
  const QString& SectionText() const { return FSectionText; }
  void SetSectionText(const QString& text) { FSectionText = text; }
  // One "%s" for the item's name.
  const QString& ItemFormat() const { return FItemFormat; }
  void SetItemFormat(const QString& format) { FItemFormat = format; }
  // Unassigned: messages get the error list's own go-to event.
  const TkvErrorGoToEvent& OnGoTo() const { return FOnGoTo; }
  void SetOnGoTo(const TkvErrorGoToEvent& event) { FOnGoTo = event; }

  // ---- tree ----
  TkvCalcValidator* Parent() const { return FParent; }
  // Moves this validator under another one (appended last); null takes it out of the
  // tree. Nothing for this validator itself, the present parent or one of its own
  // descendants (a cycle would validate for ever).
  void SetParent(TkvCalcValidator* parent);
  void AddChild(TkvCalcValidator* child);
  // Nothing unless the child is one of this validator's.
  void RemoveChild(TkvCalcValidator* child);
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  TkvCalcValidator* Child(int index) const { return FChildren.at(static_cast<size_t>(index)); }
  bool IsAncestorOf(const TkvCalcValidator* validator) const;

  // ---- checking ----
  // Binds the given (non-null) targets for this run, runs DoValidate and then every
  // child with the same targets; the previous targets come back also when a check
  // raises. A raising check ends the run of the tree.
  void Validate(TkvCalculation* calculation = nullptr, TkvErrorList* errors = nullptr);

  // A message about the whole group (SectionText, no owner object).
  void AddError(int level, const QString& text);
  // A message about one object, under FormatItemName(name).
  void AddNamedItemError(int level, void* object, const QString& text, const QString& name);
  // The row is the message's owner object (as TkvDBItem*); its name, else its display name.
  void AddItemError(int level, TkvDBItem* item, const QString& text);

  // ValidateItem for every row, re-reading the count before each step (a check may add
  // or delete rows); the count at the end. 0 for no table.
  int ValidateItems(TkvTable* table);
  // Missing names ("Не указано имя объекта") and names repeated ignoring case, one message
  // for each row of every pair of equal names.
  void CheckNames(TkvTable* table, bool requireName, bool requireUnique);

protected:
  // The model's checks; empty here.
  virtual void DoValidate() {}
  virtual void ValidateItem(TkvDBItem* item) {}

private:
  const TkvErrorGoToEvent& GoToEvent() const;

  QPointer<TkvCalculation> FCalculation;
  TkvErrorList* FErrors = nullptr;
  QString FSectionText;
  QString FItemFormat;
  TkvErrorGoToEvent FOnGoTo;
  TkvCalcValidator* FParent = nullptr;
  std::vector<TkvCalcValidator*> FChildren;
};
