#pragma once
// Keys and tables of the two fire-risk calculators (industrial objects, public
// buildings): the knowledge-base variable ids their numbers are stored under, the state
// keys of their inputs texts, the clearing lists and the industrial tables. The public
// building tables live in their own unit.

#include <QString>
#include <QStringList>

namespace kvfr {

// ---- variable ids shared by both calculators
inline constexpr char16_t IdIndividualRisk[] = u"723fb44b-fbe6-4e23-8be6-1c6d1f037387";
inline constexpr char16_t IdPresenceProbability[] = u"510b652b-fda2-4b90-bd50-bc0272dce7c0";
inline constexpr char16_t IdEvacuationProbability[] = u"e0e67308-42b5-4441-a313-c6c46f58fc9c";
inline constexpr char16_t IdEvacuationStart[] = u"132f90e6-dff0-4119-8e9f-6322d6d79a76";
inline constexpr char16_t IdTimeBlockPath[] = u"10a5fd11-5055-425f-89ca-6f116a917916";
inline constexpr char16_t IdPotentialRisk[] = u"41b9c557-01a0-46bd-b668-0657ddc4de1b";
inline constexpr char16_t IdEvacuationTime[] = u"52f6f956-820e-4142-9ca0-93fc70d798f7";
inline constexpr char16_t IdObjectType[] = u"1e2e31c8-0874-4c41-b473-aafe0035c0f2";
inline constexpr char16_t IdFireFrequency[] = u"316018fa-b8a9-4d00-b4c8-ccf35c23b5b8";

// ---- public buildings only
inline constexpr char16_t IdSocialClass[] = u"b088f396-e61a-468c-be2b-9a67e3f358d6";
inline constexpr char16_t IdSocialDislocation[] = u"531a22ef-d1b7-4278-9a7f-6455937c37a7";
inline constexpr char16_t IdSocialPrimaryMeans[] = u"98e7a056-685a-43bf-af43-5443511e230d";
inline constexpr char16_t IdSocialEscapeRoutes[] = u"9c758ea4-15a7-43c7-96e3-9481263ff838";
inline constexpr char16_t IdSocialScenarioCount[] = u"9542512f-0e67-4631-8f6f-1ef2c53fc1df";
inline constexpr char16_t IdSocialScenarioList[] = u"b8281ce8-344f-4dff-b743-b0690da2f6a7";
inline constexpr char16_t IdSocialRescueProbability[] = u"beec1014-7bb2-4306-bdf4-87783e2d9b41";
inline constexpr char16_t IdSocialHoursPerDay[] = u"c8eb105f-4721-41fa-bda7-4519dd7b98a9";
inline constexpr char16_t IdSocialCrowdTime[] = u"d5f7511b-3ce8-43be-aef8-1a88821af3d9";
inline constexpr char16_t IdSocialInputs[] = u"c065fb14-fe6d-4ed6-ad77-1d654a8f7f52";
inline constexpr char16_t IdSocialAUPCoof[] = u"e1f6aaae-75ee-4ef2-975f-c6d812b76e7f";
inline constexpr char16_t IdSocialPDZCoof[] = u"0a6895ea-8a2d-4f97-b914-49ebcd8a1c39";
inline constexpr char16_t IdSocialSOUECoof[] = u"83e9c51f-b139-432c-b026-b3a661db407b";
inline constexpr char16_t IdSocialSPSCoof[] = u"f0542c64-2b5a-4e9b-97e1-f144e12cfa1a";
inline constexpr char16_t IdSocialRoomArea[] = u"3bd82c7e-f6b1-4406-9361-31a9ba4e7e50";
inline constexpr char16_t IdSocialSOUEType[] = u"0e3810bd-60cf-4cb1-aaa6-310d96d6e3c2";
inline constexpr char16_t IdSocialAUPState[] = u"0b580477-443c-4ec8-a17c-f40e727cf989";
inline constexpr char16_t IdSocialPDZState[] = u"c7f4e5d7-e854-4a8f-a63c-8de7af7a7e7d";
inline constexpr char16_t IdSocialSOUEState[] = u"9c5984c0-a463-4dc9-aa03-61bf9a0c2667";
inline constexpr char16_t IdSocialSPSState[] = u"3db84ca3-b558-4752-a299-059a1609687f";
inline constexpr char16_t IdSocialKpz[] = u"fbb8aceb-7ab1-4aec-9bca-79d8c665d7f2";

// ---- industrial objects only
inline constexpr char16_t IdIndOutputProbability[] = u"548285e6-fc83-438f-8af3-b8a9fe6f61a7";
inline constexpr char16_t IdIndDamageProbability[] = u"270d6cf7-13e7-4cc0-b544-851e5c53b742";
inline constexpr char16_t IdIndRouteProbability[] = u"174cfff8-2acd-4d1c-a472-ba4d09eb3e8c";
inline constexpr char16_t IdIndProtectionFactor[] = u"4c5c16e5-dc54-4f22-ba78-4688f40968ac";
inline constexpr char16_t IdIndAUPTCoof[] = u"8e2a5685-c0ce-42f1-bcea-5b9935c76d1a";
inline constexpr char16_t IdIndPDZCoof[] = u"5d7e7565-4f28-4cde-8ca2-aec5a935680d";
inline constexpr char16_t IdIndSOUECoof[] = u"205ef13a-1a20-4029-ae0c-b8a332809e54";
inline constexpr char16_t IdIndSPSCoof[] = u"25533603-f63d-486a-9ffa-f2e65e025237";
inline constexpr char16_t IdIndAUPTKind[] = u"04d9d028-2a22-4af0-ae53-5dbe146f366d";
inline constexpr char16_t IdIndSOUEInertTime[] = u"72036c44-fb09-4502-9394-064dc33ad8cb";
inline constexpr char16_t IdIndSOUEStartTime[] = u"4a22143a-794b-4b09-8a80-328457709242";
inline constexpr char16_t IdIndHoursPerYear[] = u"751a3c37-fd16-4314-aaf9-9738e720b3c4";
inline constexpr char16_t IdIndInputs[] = u"03df172b-d37d-4847-ad0f-e6b08e570572";
inline constexpr char16_t IdIndHoursPerDay[] = u"56b55c12-2448-464f-9cbc-b17db455d5c3";
inline constexpr char16_t IdIndHoursPerShift[] = u"33a345dc-0df1-4eed-a6d4-c9679d20d54c";
inline constexpr char16_t IdIndDaysPerYear[] = u"a99999d4-1a72-4cb9-acd3-6f02cc3198d4";
inline constexpr char16_t IdIndShiftsPerYear[] = u"ff2146c0-ec70-4ff6-9ba4-91b920395ac8";
inline constexpr char16_t IdIndArea[] = u"f6c10f1c-f337-449f-8cb7-305700ae3375";
inline constexpr char16_t IdIndHasOutputs[] = u"e7bd794c-5ef2-4100-97d4-05171ab30e51";

// ---- state keys (only inside the inputs texts)
inline constexpr char16_t KeyHasAUPT[] = u"ВКЛ_АУПТ";
inline constexpr char16_t KeyHasSPS[] = u"ВКЛ_СПС";
inline constexpr char16_t KeyHasSOUE[] = u"ВКЛ_СОУЭ";
inline constexpr char16_t KeyHasPDZ[] = u"ВКЛ_ПДЗ";
inline constexpr char16_t KeyAUPTType[] = u"ТИП_АУПТ";
inline constexpr char16_t KeyDislocation[] = u"ВКЛ_ТПБ";
inline constexpr char16_t KeyPrimaryMeans[] = u"ВКЛ_ПСПТ";
inline constexpr char16_t KeyEmergencyExits[] = u"ВКЛ_ТУАВ";
inline constexpr char16_t KeyEscapeRoutes[] = u"ВКЛ_ТПЭ";
inline constexpr char16_t KeyObjectKind[] = u"ВИД_ОБЪЕКТА";
inline constexpr char16_t KeyStartFromFireRoom[] = u"ВКЛ_УВНЭИПП";
inline constexpr char16_t KeyCalculatePe[] = u"ВКЛ_РВЭ";
inline constexpr char16_t KeyCalculateFrequency[] = u"ВКЛ_РЧВП";
inline constexpr char16_t KeyTimeMode[] = u"Режим_времени";

// The clearing lists, in their stored order, each ended by an empty text.
extern const char16_t* const SocialVariableIds[];
extern const char16_t* const IndustrialVariableIds[];
// The texts of a list ended by an empty text (or null).
QStringList FillStringList(const char16_t* const* ids);

// ---- industrial tables (each ended by a row with an empty text)
struct TkvFRPurposeRow {
  const char16_t* Text;
  double A;  // Qп = A·F^B
  double B;
};
struct TkvFRValueRow {
  const char16_t* Text;
  double Value;
};
extern const TkvFRPurposeRow IndustrialPurposes[];  // for F > 1000 m²
extern const TkvFRValueRow IndustrialWorkshops[];   // λ per m² and year, F ≤ 1000 m²
extern const TkvFRValueRow AUPTTypes[];             // default effectiveness per kind 1..3
extern const TkvFRValueRow FireObjects[];           // default evacuation start, min

inline constexpr float HoursPerYearMax = 8766.0f;
extern const double DaysPerYearMax;  // 8766 / 24
inline constexpr double HoursPerShiftMax = 40.0;
inline constexpr double HoursPerDayMax = 24.0;
inline constexpr double LargeAreaLimit = 1000.0;
inline constexpr double RouteFactor = 0.8;
inline constexpr double DefaultRouteProbability = 0.999;
inline constexpr double RouteFailureProbability = 0.001;

}  // namespace kvfr
