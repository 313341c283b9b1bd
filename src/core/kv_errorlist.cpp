/*
 * Builds, orders and prints the entries that input checks report, and leads the user from an entry
 * to its source. All the adding methods end in NewEntry and differ in what they take from the
 * list's own defaults and what from their arguments. Navigation uses a control, through a hook
 * shared by the whole program, and a go-to event; an entry may have either, both or neither.
 */
#include "core/kv_errorlist.h"

#include "core/kv_sort.h"

#include <QCollator>
#include <QLocale>

namespace kv_errorlist_impl {

TFocusControlHook gFocusControlHook = nullptr;

int CompareEntries(void* context, TCollectionItem* a, TCollectionItem* b) {
  const auto* collator = static_cast<const QCollator*>(context);
  const auto* ea = static_cast<const TkvError*>(a);
  const auto* eb = static_cast<const TkvError*>(b);
  // A negative result puts a first, so the reversed signs place level 4 before level 2. Section
  // and then text decide only between equal levels.
  if (ea->Level() != eb->Level()) return ea->Level() > eb->Level() ? -1 : 1;
  const int bySection = collator->compare(ea->SectionText(), eb->SectionText());
  if (bySection != 0) return bySection;
  return collator->compare(ea->Text(), eb->Text());
}

}  // namespace kv_errorlist_impl

void SetFocusControlHook(TFocusControlHook hook) { kv_errorlist_impl::gFocusControlHook = hook; }

TFocusControlHook FocusControlHook() { return kv_errorlist_impl::gFocusControlHook; }

bool TkvError::GoToControl() {
  QObject* control = Control();
  if (control && kv_errorlist_impl::gFocusControlHook) {
    try {
      kv_errorlist_impl::gFocusControlHook(control);
    } catch (...) {
      // Focusing is a courtesy: a failure must not stop the navigation.
    }
  }
  // The result tells only whether the event ran: an entry with just a control may have been
  // focused and still gives false.
  if (!FOnGoTo) return false;
  FOnGoTo(FOwnerObject);
  return true;
}

// The one place where entries are filled. The second text stays empty for the caller to set on the
// returned entry.
TkvError* TkvErrorList::NewEntry(int level, const QString& text, QObject* control, void* owner,
                                 const QString& section, const TkvErrorGoToEvent& goTo) {
  TkvError* entry = Add();
  entry->SetLevel(level);
  entry->SetText(text);
  entry->SetControl(control);
  entry->SetOwnerObject(owner);
  entry->SetSectionText(section);
  entry->SetOnGoTo(goTo);
  return entry;
}

TkvError* TkvErrorList::AddError(const QString& text, int level, QObject* control) {
  // The defaults are copied at this moment; changing them on the list later leaves existing
  // entries as they are.
  return NewEntry(level, text, control, FOwnerObject, FSectionText, FOnGoTo);
}

TkvError* TkvErrorList::AddErrorFmt(int level, QObject* control, const QString& format,
                                    std::initializer_list<TVarRec> args) {
  return AddError(Format(format, args), level, control);
}

TkvError* TkvErrorList::AddErrorFmt(int level, QObject* control, const QString& format, const QString& arg1,
                                    const QString& arg2) {
  return AddError(Format(format, {arg1, arg2}), level, control);
}

TkvError* TkvErrorList::AddSectionError(const QString& section, const QString& text, QObject* control, int level) {
  // The list's event is left out on purpose of the empty argument: only the control can be reached
  // from such an entry.
  return NewEntry(level, text, control, FOwnerObject, section, {});
}

TkvError* TkvErrorList::AddObjectError(void* owner, const QString& section, const QString& text,
                                       const TkvErrorGoToEvent& goTo) {
  // Level 4, as TValidatorValue::AddError uses. There is no control, so navigation relies on goTo
  // alone.
  return NewEntry(4, text, nullptr, owner, section, goTo);
}

TkvError* TkvErrorList::AddObjectMessage(int level, void* owner, const QString& text, const TkvErrorGoToEvent& goTo,
                                         const QString& section) {
  return NewEntry(level, text, nullptr, owner, section, goTo);
}

TkvError* TkvErrorList::AddObjectRemark(void* owner, const QString& section, const QString& text,
                                        const TkvErrorGoToEvent& goTo) {
  return NewEntry(2, text, nullptr, owner, section, goTo);
}

int TkvErrorList::MaxLevel() const {
  // Starting at 0 means that entries with a negative level do not show in the result.
  int result = 0;
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->Level() > result) result = GetItem(i)->Level();
  return result;
}

void TkvErrorList::Sort() {
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseSensitive);
  // The comparer receives the collator as its untyped context and casts it back, so both must
  // agree on the type.
  SortCollection(this, kv_errorlist_impl::CompareEntries, &collator);
}

void TkvErrorList::ToStrings(QStringList& lines) const {
  lines.reserve(lines.size() + Count());
  for (int i = 0; i < Count(); ++i) {
    const TkvError* entry = GetItem(i);
    // Section "Order" with text "No date" gives "Order: No date"; without a section there is no
    // leading colon.
    lines.append(entry->SectionText().isEmpty() ? entry->Text()
                                                : entry->SectionText() + QStringLiteral(": ") + entry->Text());
  }
}
