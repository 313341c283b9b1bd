#pragma once
// Tables of the public-building fire-risk calculator (its keys are in
// kv_esfrcalculatorconsts.h). Every table ends with a row whose text is empty.

#include <QString>

namespace kvfr {

struct TkvFRFunctionalClass {
  const char16_t* Code;
  const char16_t* Description;
};

struct TkvFRBuildingType {
  const char16_t* Name;
  double FireFrequency;  // fires a year
  int Category;          // row of EvacuationStartTimes
};

struct TkvFRObjectKind {
  const char16_t* Name;
  int Category;
};

struct TkvFREvacuationStart {
  int Category;
  double TypesIToII;     // minutes, warning systems of types I and II
  double TypesIIIToV;    // minutes, types III to V
  const char16_t* Description;
};

extern const TkvFRFunctionalClass FunctionalClasses[];
extern const TkvFRBuildingType PublicBuildingTypes[];
extern const TkvFRObjectKind PublicObjectKinds[];
extern const TkvFREvacuationStart EvacuationStartTimes[];

// Captions of the rows that carry no data.
inline constexpr char16_t NotDefinedText[] = u"Не определено";
inline constexpr char16_t OtherKindText[] = u"Другое";

}  // namespace kvfr
