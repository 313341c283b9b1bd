#pragma once
// The standard properties graphic objects put into a property set: text and number
// properties over accessor callbacks, vertex coordinates of one point, and choice
// properties whose value is one record of a static choice table (colours, line weights,
// print styles, yes/no, text alignment and layout).
//
// Properties that read an object hold it weakly: once it is freed while its set is still
// shown they read empty and write nothing (IsDetached). Callback properties are given
// the same guard by their creator.

#include "graphics/engine/kv_propmodel.h"
#include "graphics/engine/kv_weakref.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TkvGraphicObject;
class TkvPoint;

// --- Choice records

// One choice. A table is an array closed by a record with an empty caption.
struct TkvPropRec {
  QString Caption;     // shown and matched; captions are unique within a table
  TkvPropValue Value;  // compared bytewise over all 8 bytes
  qint32 Tag = 0;      // zero in the engine's tables
};

// An owned table (from ConcatTables).
using TkvPropTable = std::unique_ptr<TkvPropRec[]>;

// The engine's tables (static, closed).
const TkvPropRec* KvgBoolRecords();               // false "Нет", true "Да"
const TkvPropRec* KvgColorRecords();              // 14 colours, red in the low byte
const TkvPropRec* KvgPrintStyleRecords();         // 0 "По цвету", -1 "Не печатать"
const TkvPropRec* KvgLineWeightRecords();         // 24 weights in millimetres, singles
const TkvPropRec* KvgTextAlignmentRecords();      // 0 .. 2
const TkvPropRec* KvgTextLayoutRecords();         // 0 .. 3, single-line text
const TkvPropRec* KvgTextLayoutMultiRecords();    // 1 .. 3, multi-line text

// Table helpers; every table may be null.
int RecCount(const TkvPropRec* table);
// When no record has the value: 0 with firstByDefault, else -1.
int IndexOfValue(const TkvPropRec* table, const TkvPropValue& value, bool firstByDefault);
const TkvPropRec* FindRecByValue(const TkvPropRec* table, const TkvPropValue& value, bool firstByDefault);
// Letter case ignored.
const TkvPropRec* FindRecByCaption(const TkvPropRec* table, const QString& caption, bool firstByDefault);
QString CaptionOfValue(const TkvPropRec* table, const TkvPropValue& value, bool firstByDefault);
// Appends every caption in order; nothing for a null table or list.
void FillStrings(const TkvPropRec* table, QStringList* list);
// The prefix records, then the table's, then the closing record; null when both are empty.
TkvPropTable ConcatTables(const TkvPropRec* table, const TkvPropRec* prefix, int prefixCount);

// --- Accessor callbacks, bound to the edited object by the creator

using TkvStringGetter = std::function<QString()>;
using TkvStringSetter = std::function<void(const QString&)>;
using TkvFloatGetter = std::function<float()>;
using TkvFloatSetter = std::function<void(float)>;
using TkvDoubleGetter = std::function<double()>;
using TkvDoubleSetter = std::function<void(double)>;
using TkvBoolGetter = std::function<bool()>;
using TkvBoolSetter = std::function<void(bool)>;

// The object behind a property's callbacks: once it is freed the property is detached.
// Without an object given the callbacks are trusted.
class TkvPropGuard {
public:
  TkvPropGuard() = default;
  TkvPropGuard(TkvGraphicObject* object);  // NOLINT: passed where the object is
  bool IsGone() const { return FGuarded && !FObject; }

private:
  TkvWeakRef<TkvGraphicObject> FObject;
  bool FGuarded = false;
};

// --- Text and number properties

class TkvStringProperty : public TkvProperty {
  KVG_DECLARE_PROP_CLASS(TkvStringProperty)
public:
  TkvStringProperty(IkvPropOwner* owner, TkvStringSetter setter, TkvStringGetter getter, const KVG_PROP* info,
                    TkvPropGuard guard = {});

  const KVG_PROP* GetPropInfo() const override { return FInfo; }
  bool IsDetached() const override { return FGuard.IsGone(); }
  // The getter's text; empty without getter.
  QString GetValueText() const override;
  // Only with a setter and a text that differs from the current one.
  void SetValueText(const QString& text) override;

private:
  const KVG_PROP* FInfo;
  TkvStringGetter FGetter;
  TkvStringSetter FSetter;
  TkvPropGuard FGuard;
};

// Number texts are rounded half away from zero to 10^Digits (-4: four decimals) and
// written in the engine's number format; the stored value is not rounded.
class TkvFloatProperty : public TkvProperty {
  KVG_DECLARE_PROP_CLASS(TkvFloatProperty)
public:
  TkvFloatProperty(IkvPropOwner* owner, TkvFloatSetter setter, TkvFloatGetter getter, const KVG_PROP* info,
                   TkvPropGuard guard = {});

  virtual float GetFloat() const;
  virtual void SetFloat(float value);
  int GetDigits() const { return FDigits; }
  void SetDigits(int digits) { FDigits = digits; }

  const KVG_PROP* GetPropInfo() const override { return FInfo; }
  bool IsDetached() const override { return FGuard.IsGone(); }
  // The shortest text that reads back as the same single: "0.3".
  QString GetValueText() const override;
  // A text that is not a number raises EConvertError and writes nothing.
  void SetValueText(const QString& text) override;

private:
  const KVG_PROP* FInfo;
  TkvFloatGetter FGetter;
  TkvFloatSetter FSetter;
  int FDigits = -4;
  TkvPropGuard FGuard;
};

class TkvDoubleProperty : public TkvProperty {
  KVG_DECLARE_PROP_CLASS(TkvDoubleProperty)
public:
  // No record and no callbacks: the vertex classes read their point.
  explicit TkvDoubleProperty(IkvPropOwner* owner);
  TkvDoubleProperty(IkvPropOwner* owner, TkvDoubleSetter setter, TkvDoubleGetter getter, const KVG_PROP* info,
                    TkvPropGuard guard = {});

  virtual double GetDouble() const;
  virtual void SetDouble(double value);
  int GetDigits() const { return FDigits; }
  void SetDigits(int digits) { FDigits = digits; }

  const KVG_PROP* GetPropInfo() const override { return FInfo; }
  bool IsDetached() const override { return FGuard.IsGone(); }
  QString GetValueText() const override;
  void SetValueText(const QString& text) override;

protected:
  const KVG_PROP* FInfo = nullptr;

private:
  TkvDoubleGetter FGetter;
  TkvDoubleSetter FSetter;
  int FDigits = -4;
  TkvPropGuard FGuard;
};

// --- Vertex coordinates of one point (held weakly)

class TkvCustomVertexProperty : public TkvDoubleProperty {
  KVG_DECLARE_PROP_CLASS(TkvCustomVertexProperty)
public:
  TkvCustomVertexProperty(IkvPropOwner* owner, TkvPoint* point);

  TkvPoint* GetPoint() const;
  bool IsDetached() const override;

private:
  TkvWeakRef<TkvPoint> FPoint;
  bool FHadPoint;
};

class TkvVertexPropertyX : public TkvCustomVertexProperty {
  KVG_DECLARE_PROP_CLASS(TkvVertexPropertyX)
public:
  using TkvCustomVertexProperty::TkvCustomVertexProperty;
  double GetDouble() const override;
  void SetDouble(double value) override;
};

class TkvVertexPropertyY : public TkvCustomVertexProperty {
  KVG_DECLARE_PROP_CLASS(TkvVertexPropertyY)
public:
  using TkvCustomVertexProperty::TkvCustomVertexProperty;
  double GetDouble() const override;
  void SetDouble(double value) override;
};

class TkvVertexPropertyZ : public TkvCustomVertexProperty {
  KVG_DECLARE_PROP_CLASS(TkvVertexPropertyZ)
public:
  using TkvCustomVertexProperty::TkvCustomVertexProperty;
  double GetDouble() const override;
  void SetDouble(double value) override;
};

class TkvPositionPropertyX : public TkvVertexPropertyX {
  KVG_DECLARE_PROP_CLASS(TkvPositionPropertyX)
public:
  using TkvVertexPropertyX::TkvVertexPropertyX;
  const KVG_PROP* GetPropInfo() const override;  // "posx"
};

class TkvPositionPropertyY : public TkvVertexPropertyY {
  KVG_DECLARE_PROP_CLASS(TkvPositionPropertyY)
public:
  using TkvVertexPropertyY::TkvVertexPropertyY;
  const KVG_PROP* GetPropInfo() const override;  // "posy"
};

class TkvPositionPropertyZ : public TkvVertexPropertyZ {
  KVG_DECLARE_PROP_CLASS(TkvPositionPropertyZ)
public:
  using TkvVertexPropertyZ::TkvVertexPropertyZ;
  const KVG_PROP* GetPropInfo() const override;  // "posz"
};

// The rotation kept in the Z of a transformation point.
class TkvPropertyRotation : public TkvVertexPropertyZ {
  KVG_DECLARE_PROP_CLASS(TkvPropertyRotation)
public:
  using TkvVertexPropertyZ::TkvVertexPropertyZ;
  const KVG_PROP* GetPropInfo() const override;  // "rotation"
};

// One coordinate chosen by Component: 0 X, 1 Y, 2 Z; another reads 0 and writes nothing.
class TkvPropertyVertexComponent : public TkvCustomVertexProperty {
  KVG_DECLARE_PROP_CLASS(TkvPropertyVertexComponent)
public:
  TkvPropertyVertexComponent(IkvPropOwner* owner, const KVG_PROP* info, int component, TkvPoint* point);
  int GetComponent() const { return FComponent; }
  double GetDouble() const override;
  void SetDouble(double value) override;

private:
  int FComponent;
};

// --- Choice properties

// Chosen from a list: editor key "select".
class TkvCustomPropertySelect : public TkvProperty {
  KVG_DECLARE_PROP_CLASS(TkvCustomPropertySelect)
public:
  explicit TkvCustomPropertySelect(IkvPropOwner* owner) : TkvProperty(owner) {}
  QString GetEditorKey() const override;
};

// The value is one record of a choice table. FillValueList lists the table's captions;
// the entry at an index of that list is the record with that caption (RecordAt).
class TkvPropertySelectRec : public TkvCustomPropertySelect {
  KVG_DECLARE_PROP_CLASS(TkvPropertySelectRec)
public:
  explicit TkvPropertySelectRec(IkvPropOwner* owner) : TkvCustomPropertySelect(owner) {}

  // The current table (closed); it may change with the value (the colour's "Другой").
  virtual const TkvPropRec* GetRecords() const = 0;
  // The record of the list entry at index in the current table; null when there is none.
  const TkvPropRec* RecordAt(const QStringList& list, int index) const;

  // A value not in the table shows the first record's caption.
  QString GetValueText() const override;
  // An unknown caption selects the first record.
  void SetValueText(const QString& text) override;
  // index -1 when the value is not in the table.
  void FillValueList(QStringList* list, int& index) override;
  void SelectIndex(const QStringList& list, int index) override;
};

class TkvPropertySelectBool : public TkvPropertySelectRec {
  KVG_DECLARE_PROP_CLASS(TkvPropertySelectBool)
public:
  TkvPropertySelectBool(IkvPropOwner* owner, TkvBoolSetter setter, TkvBoolGetter getter, const KVG_PROP* info,
                        TkvPropGuard guard = {});

  virtual bool GetItemValue() const;
  virtual void SetItemValue(bool value);

  const KVG_PROP* GetPropInfo() const override { return FInfo; }
  bool IsDetached() const override { return FGuard.IsGone(); }
  const TkvPropRec* GetRecords() const override { return KvgBoolRecords(); }
  void GetValue(TkvPropValue& value) const override;
  // Only a value of the table.
  void SetValue(const TkvPropValue& value) override;

private:
  const KVG_PROP* FInfo;
  TkvBoolGetter FGetter;
  TkvBoolSetter FSetter;
  TkvPropGuard FGuard;
};

// Properties of the object's appearance; they hold the object weakly.
class TkvGraphicPropertySelect : public TkvPropertySelectRec {
public:
  TkvGraphicPropertySelect(IkvPropOwner* owner, TkvGraphicObject* graphic);
  TkvGraphicObject* GetGraphic() const;
  bool IsDetached() const override;

private:
  TkvWeakRef<TkvGraphicObject> FGraphic;
  bool FHadGraphic;
};

class TkvPropertyColor : public TkvGraphicPropertySelect {
  KVG_DECLARE_PROP_CLASS(TkvPropertyColor)
public:
  TkvPropertyColor(IkvPropOwner* owner, TkvGraphicObject* graphic);
  ~TkvPropertyColor() override;

  // The object's colour; 0x1FFFFFFF without object.
  virtual quint32 GetItemValue() const;
  virtual void SetItemValue(quint32 color);

  const KVG_PROP* GetPropInfo() const override;  // "color"
  // The colour table, or "Другой" with the current colour followed by it.
  const TkvPropRec* GetRecords() const override;
  void GetValue(TkvPropValue& value) const override;
  // Any colour.
  void SetValue(const TkvPropValue& value) override;

private:
  mutable TkvPropTable FExtraRecords;
};

class TkvPropertyLineWeight : public TkvGraphicPropertySelect {
  KVG_DECLARE_PROP_CLASS(TkvPropertyLineWeight)
public:
  TkvPropertyLineWeight(IkvPropOwner* owner, TkvGraphicObject* graphic);

  virtual float GetItemValue() const;
  // A weight below 0 is ignored.
  virtual void SetItemValue(float weight);

  const KVG_PROP* GetPropInfo() const override;  // "lweight"
  const TkvPropRec* GetRecords() const override { return KvgLineWeightRecords(); }
  void GetValue(TkvPropValue& value) const override;
  void SetValue(const TkvPropValue& value) override;
};

class TkvPropertyPrintStyle : public TkvGraphicPropertySelect {
  KVG_DECLARE_PROP_CLASS(TkvPropertyPrintStyle)
public:
  TkvPropertyPrintStyle(IkvPropOwner* owner, TkvGraphicObject* graphic);

  virtual qint32 GetItemValue() const;
  virtual void SetItemValue(qint32 style);

  const KVG_PROP* GetPropInfo() const override;  // "print_style"
  const TkvPropRec* GetRecords() const override { return KvgPrintStyleRecords(); }
  void GetValue(TkvPropValue& value) const override;
  void SetValue(const TkvPropValue& value) override;
};
