#pragma once
// Pens and brushes of graphic objects, and the action that walks an object subtree.
// Colours are laid out as colour references: red in the lowest byte, blue in the third.
// Transparency is kept apart as an alpha byte, 255 = opaque.

#include "core/kv_xmlpool.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>

class TkvGraphicObject;

// --- TkvColorObj

class TkvColorObj {
public:
  // owner: the object told of every change; not owned, may be null.
  explicit TkvColorObj(TkvGraphicObject* owner = nullptr) : FOwner(owner) {}
  TkvColorObj(const TkvColorObj&) = delete;
  TkvColorObj& operator=(const TkvColorObj&) = delete;
  virtual ~TkvColorObj() = default;

  // Every drawn object has its own pen and most a brush: cut from the thread's blocks of
  // small objects, as the objects are.
  static void* operator new(size_t size) { return KvXMLPool::AllocateAligned(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::FreeAligned(p, size); }

  virtual QString ClassName() const { return QStringLiteral("TkvColorObj"); }

  TkvGraphicObject* GetOwner() const { return FOwner; }
  quint32 GetColor() const { return FColor; }
  void SetColor(quint32 color);
  quint8 GetAlpha() const { return FAlpha; }
  void SetAlpha(quint8 alpha);
  bool HasAlpha() const { return FAlpha != 255; }
  // Objects that honour it draw their outline or fill only while it is set.
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool enabled);

  virtual void Changed();
  // Copies colour, alpha and the enabled flag from any colour object (a pen into a
  // brush and the reverse); null does nothing.
  virtual void Assign(const TkvColorObj* source);
  // Every value Assign would copy is already the same.
  virtual bool SameAs(const TkvColorObj& other) const;

private:
  TkvGraphicObject* FOwner;
  quint32 FColor = 0;
  quint8 FAlpha = 255;
  bool FEnabled = true;
};

// --- TkvPen

class TkvPen : public TkvColorObj {
public:
  explicit TkvPen(TkvGraphicObject* owner = nullptr) : TkvColorObj(owner) {}

  QString ClassName() const override { return QStringLiteral("TkvPen"); }

  // Line width in pixels.
  double GetWidth() const { return FWidth; }
  void SetWidth(double width);

  // The source must be a pen; anything else (null too) raises and copies nothing.
  void Assign(const TkvColorObj* source) override;
  bool SameAs(const TkvColorObj& other) const override;

private:
  double FWidth = 1.0;
};

// --- TkvBrush

class TkvBrush : public TkvColorObj {
public:
  explicit TkvBrush(TkvGraphicObject* owner = nullptr) : TkvColorObj(owner) {}

  QString ClassName() const override { return QStringLiteral("TkvBrush"); }
};

// --- TkvgAction

// Runs an operation on each object of a subtree, parents before their children. The
// layer actions of the editors derive from it and read GetCurrent.
class TkvgAction : public QObject {
public:
  using TCanExecuteEvent = std::function<void(TkvgAction* sender, bool& canExecute)>;
  using TExecuteEvent = std::function<void(TkvgAction* sender)>;

  explicit TkvgAction(QObject* owner = nullptr) : QObject(owner) {}

  // The object being processed; null between runs.
  TkvGraphicObject* GetCurrent() const { return FCurrent; }
  bool GetRecursive() const { return FRecursive; }
  // Cleared by a handler: the children of the object being executed are skipped.
  void SetRecursive(bool recursive) { FRecursive = recursive; }
  bool GetStopped() const { return FStopped; }
  // Set by a handler: the whole run ends.
  void SetStopped(bool stopped) { FStopped = stopped; }

  void SetOnCanExecute(const TCanExecuteEvent& event) { FOnCanExecute = event; }
  void SetOnExecute(const TExecuteEvent& event) { FOnExecute = event; }

  bool CanExecute();
  // One visit of the object and its subtree: true when it or any visited descendant ran.
  bool ExecuteOn(TkvGraphicObject* object);
  // Starts a new run.
  bool Execute(TkvGraphicObject* object, bool recursive);

protected:
  virtual void DoCanExecute(bool& canExecute);
  virtual bool DoExecute();

private:
  TkvGraphicObject* FCurrent = nullptr;
  bool FRecursive = true;
  bool FStopped = false;
  TCanExecuteEvent FOnCanExecute;
  TExecuteEvent FOnExecute;
};
