#pragma once
// The list every check of user input reports into: entries with a level, where the
// problem is (section), what it is (text), the control to focus and an optional
// go-to event. Error dialogs and views show, sort and navigate it; callers decide
// from MaxLevel whether an operation may go on.

#include "platform/collection.h"
#include "platform/kv_weakref.h"
#include "platform/sysutils.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

// Brings a control into view and gives it the focus. Core has no widgets: the UI
// layer installs the real one; without it focusing does nothing.
using TFocusControlHook = void (*)(QObject* control);
void SetFocusControlHook(TFocusControlHook hook);
TFocusControlHook FocusControlHook();

// Called with the entry's owner object, which may be any object (hence void*).
using TkvErrorGoToEvent = std::function<void(void* ownerObject)>;

// Grids showing a list hold weak references to its entries: a recheck clears and refills
// the list while they are on screen.
class TkvError : public TCollectionItem, public TkvWeakTarget {
public:
  enum { DefaultLevel = 2 };

  explicit TkvError(TCollection* collection = nullptr) : TCollectionItem(collection) {}

  int Level() const { return FLevel; }
  void SetLevel(int level) { FLevel = level; }
  const QString& Text() const { return FText; }
  void SetText(const QString& text) { FText = text; }
  const QString& SecondText() const { return FSecondText; }
  void SetSecondText(const QString& text) { FSecondText = text; }
  // None once the control was freed.
  QObject* Control() const { return FControl.data(); }
  void SetControl(QObject* control) { FControl = control; }
  void* OwnerObject() const { return FOwnerObject; }
  void SetOwnerObject(void* owner) { FOwnerObject = owner; }
  const QString& SectionText() const { return FSectionText; }
  void SetSectionText(const QString& text) { FSectionText = text; }
  const TkvErrorGoToEvent& OnGoTo() const { return FOnGoTo; }
  void SetOnGoTo(const TkvErrorGoToEvent& event) { FOnGoTo = event; }

  QString GetDisplayName() const override { return FText; }

  // Focuses the control (when there is one), then runs the go-to event with the owner
  // object; true when the event ran.
  bool GoToControl();

private:
  int FLevel = DefaultLevel;
  QString FText;
  QString FSecondText;
  QPointer<QObject> FControl;
  void* FOwnerObject = nullptr;
  QString FSectionText;
  TkvErrorGoToEvent FOnGoTo;
};

class TkvErrorList : public TTypedCollection<TkvError> {
public:
  TkvErrorList() = default;

  // Copied into entries added by AddError and AddSectionError (the event by AddError
  // only); set them before adding a group of entries.
  void* OwnerObject() const { return FOwnerObject; }
  void SetOwnerObject(void* owner) { FOwnerObject = owner; }
  const QString& SectionText() const { return FSectionText; }
  void SetSectionText(const QString& text) { FSectionText = text; }
  const TkvErrorGoToEvent& OnGoTo() const { return FOnGoTo; }
  void SetOnGoTo(const TkvErrorGoToEvent& event) { FOnGoTo = event; }

  TkvError* AddError(const QString& text, int level, QObject* control = nullptr);
  TkvError* AddErrorFmt(int level, QObject* control, const QString& format, std::initializer_list<TVarRec> args);
  TkvError* AddErrorFmt(int level, QObject* control, const QString& format, const QString& arg1, const QString& arg2);
  TkvError* AddSectionError(const QString& section, const QString& text, QObject* control, int level);
  TkvError* AddObjectError(void* owner, const QString& section, const QString& text, const TkvErrorGoToEvent& goTo);
  TkvError* AddObjectMessage(int level, void* owner, const QString& text, const TkvErrorGoToEvent& goTo,
                             const QString& section);
  TkvError* AddObjectRemark(void* owner, const QString& section, const QString& text,
                            const TkvErrorGoToEvent& goTo);

  // Highest level of all entries; 0 for an empty list.
  int MaxLevel() const;
  // Level descending, then section and text in the user's locale, case-sensitive.
  // Not stable.
  void Sort();
  // Appends "section: text" (or the bare text) per entry, in list order.
  void ToStrings(QStringList& lines) const;

private:
  TkvError* NewEntry(int level, const QString& text, QObject* control, void* owner, const QString& section,
                     const TkvErrorGoToEvent& goTo);

  void* FOwnerObject = nullptr;
  QString FSectionText;
  TkvErrorGoToEvent FOnGoTo;
};
