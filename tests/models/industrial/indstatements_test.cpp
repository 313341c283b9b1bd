// The industrial-risk model's statements once their holes are filled: the texts the
// server gets byte for byte, ids that are no GUIDs refused before any text is made, the
// client address as one literal, and the declared argument lists in their order.

#include "models/industrial/kv_indstatements.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/kv_application.h"
#include "core/kv_exception.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_dbfields.h"

namespace indstatements_test {

// Stands for a calculation's or a row's id, and U below for the user's; being different, they show
// when two arguments change places.
const QString G = QStringLiteral("0b4c8b3e-1f5a-4c1e-9d57-2a3c4d5e6f70");
const QString U = QStringLiteral("9e8d7c6b-5a49-4837-a625-1403f2e1d0c9");
const QString Ia = QStringLiteral("sh_computing_industrial_accident.");

// A value that tells the column's position, of the column's own type.
void SetOrdinal(TkvDBFields& fields, const TkvFieldDef& def, int i) {
  // Together with OrdinalLiteral this shows where a column ended up. For i = 5 a double is 5.5, a
  // text is c5 and an id ends in twelve digits, 000000000005. A boolean tells only odd from even,
  // so two booleans of the same parity could change places unseen.
  const QString name = QString::fromUtf16(def.Name);
  switch (def.TypeCode) {
    case kvftBoolean: fields.SetBoolean(name, i % 2 == 1); break;
    case kvftSmallInt: fields.SetSmallInt(name, kvInt(i)); break;
    case kvftInteger: fields.SetInteger(name, kvInt(i)); break;
    case kvftDouble: fields.SetDouble(name, kvDouble(i + 0.5)); break;
    case kvftText: fields.SetText(name, QStringLiteral("c%1").arg(i)); break;
    case kvftUUID:
      fields.SetUUID(name, QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
      break;
    case kvftInet: fields.SetInet(name, QStringLiteral("10.0.0.%1").arg(i)); break;
    // A column type added to the declared lists must be given a value here and a literal below, or
    // the test fails at this point.
    default: ADD_FAILURE() << "type " << int(def.TypeCode); break;
  }
}

// The literal expected for what SetOrdinal stored, so the two must be changed together. Small
// integers carry a cast to smallint, plain integers do not.
QString OrdinalLiteral(const TkvFieldDef& def, int i) {
  switch (def.TypeCode) {
    case kvftBoolean: return i % 2 == 1 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case kvftSmallInt: return QString::number(i) + QStringLiteral("::smallint");
    case kvftInteger: return QString::number(i);
    case kvftDouble: return QString::number(i) + QStringLiteral(".5");
    case kvftText: return QStringLiteral("'c%1'").arg(i);
    case kvftUUID: return QStringLiteral("'00000000-0000-4000-8000-%1'").arg(i, 12, 10, QLatin1Char('0'));
    case kvftInet: return QStringLiteral("'10.0.0.%1'").arg(i);
    default: return QString();
  }
}

// An empty result means that nothing was thrown, which lets callers test for refusal by the
// message alone. Only Exception is caught; anything else goes on to the test framework.
QString Message(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

TEST(IndStatementsTest, FilledTextsReachTheServerByteForByte) {
  // No list is declared here, so the values come out in the order they are set.
  TkvDBFields fields;
  fields.SetUUID(QStringLiteral("oper_id_user"), U);
  fields.SetDouble(QStringLiteral("x"), kvDouble(1.5));
  // The quote is doubled inside an E'' literal, while the user's id above needs no E.
  fields.SetText(QStringLiteral("name"), QStringLiteral("O'x"));
  // A null double is written as NULL and keeps its place among the arguments.
  fields.SetDouble(QStringLiteral("y"), kvDouble());
  const QString values = QStringLiteral("'%1',1.5,E'O''x',NULL").arg(U);
  // a value that reads like a hole stays a value
  TkvDBFields holes;
  // The holes have to be filled in one pass. If the text were searched again after filling, these
  // marks inside the value would be replaced or taken as a format.
  holes.SetText(QStringLiteral("name"), QStringLiteral("%s $VALUES$ $TABLE$ %%"));

  // The texts are made while the table is built, before the loop. Whether a statement ends with a
  // semicolon or has a blank after SET belongs to the template and is compared as it stands. The
  // COPY text still has $NAMES$, because filling the id touches no other hole.
  const struct {
    const char* what;
    QString made;
    QString expected;
  } cases[] = {
      {"a calculation read with a blank after SET", iasql::FillID(iasql::CalcCsS, G),
       "SET var.id_calc='" + G + "'; SELECT * FROM " + Ia + "vw_calc_cs_c;"},
      {"a read by filter", iasql::FillID(iasql::EquipmentS, G),
       "SELECT * FROM " + Ia + "vw_equipment_c WHERE id_calc='" + G + "';"},
      {"a read with $CALC_ID$", iasql::FillID(iasql::FireRiskS, G),
       "SET var.id_calc='" + G + "'; SELECT * FROM " + Ia + "vw_fire_risk_c;"},
      {"the COPY keeps its names hole", iasql::FillID(iasql::DamageProbabilityCopy, G),
       "SET var.id_calc='" + G + "'; COPY (SELECT $NAMES$ FROM " + Ia +
           "vw_kv_sys_damage_probability) TO STDOUT BINARY"},
      {"the literature catalogue without a blank after its first SET", iasql::FillID(iasql::LiteratureS, U),
       "SET var.oper_id_user='" + U + "';SET var.oper_key_ff='FF_REFERENCE'; SELECT * FROM " + Ia +
           "vw_literature_c ORDER BY reference;"},
      {"the measures catalogue names its columns", iasql::FillID(iasql::ActivityS, U),
       "SET var.oper_id_user='" + U + "'; SET var.oper_key_ff='FF_REFERENCE'; SELECT id, id_parent, label, "
           "required, write FROM " + Ia + "vw_activity ORDER BY label;"},
      {"the surfaces catalogue", iasql::FillID(iasql::UnderlayerS, U),
       "SET var.oper_id_user='" + U + "'; SET var.oper_key_ff='FF_REFERENCE'; SELECT * FROM " + Ia +
           "vw_underlayer_c ORDER BY name;"},
      {"a measure's delete without a semicolon", iasql::FillDelete(iasql::ActivityD, U, QStringLiteral("10.0.0.7"), G),
       "SELECT " + Ia + "fn_activity_d('" + U + "','10.0.0.7','" + G + "')"},
      {"a surface's delete", iasql::FillDelete(iasql::UnderlayerD, U, QStringLiteral("10.0.0.7"), G),
       "SELECT " + Ia + "fnw_underlayer_d('" + U + "','10.0.0.7','" + G + "');"},
      {"an address with a quote stays one literal",
       iasql::FillDelete(iasql::LiteratureD, U, QStringLiteral("1.2.3.4'); DROP TABLE t; --"), G),
       "SELECT " + Ia + "fn_literature_d('" + U + "',E'1.2.3.4''); DROP TABLE t; --','" + G + "');"},
      {"the fire-risk write without a semicolon", iasql::FillValues(iasql::FireRiskIU, &fields),
       "SELECT " + Ia + "fnw_fire_risk_iu(" + values + ")"},
      {"a surface's insert", iasql::FillValues(iasql::UnderlayerI, &fields),
       "SELECT * FROM " + Ia + "fnw_underlayer_i(" + values + ") AS id;"},
      {"a value like a hole", iasql::FillValues(iasql::LiteratureI, &holes),
       "SELECT " + Ia + "fn_literature_i('%s $VALUES$ $TABLE$ %%') AS id;"},
      {"a measure's update", iasql::FillValues(iasql::ActivityU, &fields),
       "SELECT " + Ia + "fn_rl_activity_u(" + values + ") AS id;"},
      {"the calculation's measures", iasql::FillValues(iasql::CalcActivitiesIU, &fields),
       "SELECT " + Ia + "fnw_calc_activites_iu(" + values + ");"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.made, c.expected);
  }
}

// Nothing but a GUID (or no id) enters a text as an id: an id from a damaged file or a
// forged row must not become SQL.
TEST(IndStatementsTest, IdsThatAreNoGUIDsAreRefusedBeforeAnyTextIsMade) {
  // Besides plain SQL and a number these are near misses: a GUID in braces, one with a blank after
  // it, and 35 good characters followed by a quote, which has the right length and fails only on
  // its last character.
  const QString bad[] = {
      QStringLiteral("x'; DROP TABLE t; --"),
      QStringLiteral("42"),
      "{" + G + "}",
      G + " ",
      G.left(35) + QStringLiteral("'"),
  };
  for (const QString& id : bad) {
    SCOPED_TRACE(id.toStdString());
    // Lambdas delay each call, so that Message can catch what it throws. Both kinds of id hole are
    // tried, and both ids of a delete, each with the other arguments valid.
    const struct {
      const char* what;
      std::function<void()> fn;
    } calls[] = {
        {"calculation id", [&] { iasql::FillID(iasql::SituationsS, id); }},
        {"calculation id of $CALC_ID$", [&] { iasql::FillID(iasql::CalcImgsS, id); }},
        {"user id of a delete", [&] { iasql::FillDelete(iasql::UnderlayerD, id, QStringLiteral("10.0.0.7"), G); }},
        {"row id of a delete", [&] { iasql::FillDelete(iasql::ActivityD, U, QStringLiteral("10.0.0.7"), id); }},
    };
    for (const auto& call : calls) {
      SCOPED_TRACE(call.what);
      const QString message = Message(call.fn);
      EXPECT_FALSE(message.isEmpty()) << "taken";
      // The refusal names the id, which also shows that it was the bad id and no other argument
      // that stopped the call.
      EXPECT_TRUE(message.contains(id)) << message.toStdString();
    }
  }
  // no id is a value of its own: the empty literal
  EXPECT_EQ(iasql::FillID(iasql::CalcLiteratureS, QString()),
            "SET var.id_calc=''; SELECT * FROM " + Ia + "vw_calc_literature_c;");
}

// A catalogue read names the user logged in when it is made, not an earlier one.
TEST(IndStatementsTest, CatalogueReadsNameTheUserOfTheMoment) {
  TkvApplication* app = KvApplication();
  // The application object is shared by the whole test program, so the user is put back at the
  // end. The checks are EXPECT and not ASSERT, and a failed one does not skip that.
  const QString before = app->UserId();
  app->SetUserId(U);
  // The short form takes the user from the application and otherwise gives the same text as
  // FillID.
  EXPECT_EQ(iasql::CatalogueSelect(iasql::UnderlayerS), iasql::FillID(iasql::UnderlayerS, U));
  // A second user in the same run shows that the id is read at each call and not kept from the
  // first.
  app->SetUserId(G);
  EXPECT_TRUE(iasql::CatalogueSelect(iasql::ActivityS).startsWith("SET var.oper_id_user='" + G + "';"));
  // The delete without a user takes the one logged in, here G, and U is the id of the row. The
  // comparison stops before the client address, which this test does not set.
  EXPECT_TRUE(iasql::FillDelete(iasql::LiteratureD, U).startsWith("SELECT " + Ia + "fn_literature_d('" + G + "','"));
  app->SetUserId(before);
}

// A declared list gives its count of literals in its order whatever order the writer
// sets them in, and stops a required column never set.
TEST(IndStatementsTest, DeclaredListsKeepTheirCountOrderAndRequiredColumns) {
  const struct {
    const char* what;
    // A declared list carries no length, so ArgCount has to find it; the count beside it is what
    // the server function is known to take here.
    const TkvFieldDef* defs;
    int count;
    const char16_t* first;
    const char16_t* last;
    // In declared order, as the first name is also the one expected in the error at the end.
    std::vector<const char16_t*> required;
  } lists[] = {
      {"equipment", iasql::EquipmentArgs, 53, u"oper_id_user", u"custom_jet_formula",
       {u"id", u"id_object", u"banking_drainage_diameter", u"banking_height", u"with_safeguard", u"slave",
        u"custom_jet_formula"}},
      {"liquefied gas", iasql::LiquefiedGasArgs, 30, u"oper_id_user", u"is_oil_product",
       {u"oper_id_user", u"oper_ip", u"name", u"combustible_class"}},
      {"situation", iasql::SituationArgs, 27, u"oper_id_user", u"secondary_accident_mass",
       {u"oper_id_user", u"id", u"is_on", u"multiplier", u"safe_radius_heat_wave_no_wind",
        u"secondary_accident_mass"}},
      {"site-plan object", iasql::SiteObjectArgs, 45, u"id", u"accident_risk_value_ovr",
       {u"id", u"id_calc", u"oper_id_user", u"object_type", u"flash_on", u"heat_wave_on", u"pressure_on",
        u"splinters_on", u"flame_on", u"horizontal_jet_on", u"vertical_jet_on", u"mobile",
        u"disposition_probability", u"gas_contents", u"liquid_contents", u"two_phase_consumption",
        u"two_phase_mass"}},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(l.what);
    EXPECT_EQ(iasql::ArgCount(l.defs), l.count);
    TkvDBFields fields;
    fields.DefineFields(l.defs);
    // An ASSERT, because the indexing below relies on the count.
    ASSERT_EQ(fields.Count(), l.count);
    EXPECT_EQ(fields[0]->Name(), QString::fromUtf16(l.first));
    EXPECT_EQ(fields[l.count - 1]->Name(), QString::fromUtf16(l.last));
    QStringList required;
    for (int i = 0; i < fields.Count(); ++i)
      if (fields[i]->Required) required << fields[i]->Name();
    QStringList expected;
    for (const char16_t* name : l.required) expected << QString::fromUtf16(name);
    // Compares the whole set in order, so a column newly marked as required fails here just as one
    // that lost its mark.
    EXPECT_EQ(required, expected);

    // every column set from the last to the first, each to a value of its position
    for (int i = l.count - 1; i >= 0; --i) SetOrdinal(fields, l.defs[i], i);
    QStringList literals;
    for (int i = 0; i < l.count; ++i) literals << OrdinalLiteral(l.defs[i], i);
    // The text must follow the declaration, with each literal naming the position it belongs to.
    EXPECT_EQ(fields.GetValuesText(), literals.join(QLatin1Char(',')));

    // a required column left unset stops the list with its name
    fields.DefineFields(l.defs);
    // Defining the list again has dropped the values set above; otherwise nothing would be missing
    // and no exception would come.
    try {
      fields.GetValuesText();
      ADD_FAILURE() << "written without its required columns";
    } catch (const Exception& e) {
      // The first required column in declared order is the one reported. For the equipment that is
      // id and not oper_id_user, which stands first in the list but is not required there.
      EXPECT_EQ(e.Message(), Format(kvsRequiredFieldEmpty, {QString::fromUtf16(l.required.front())}));
    }
  }
}

}  // namespace indstatements_test
