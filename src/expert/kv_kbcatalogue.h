#pragma once
// Every statement the client sends to the knowledge-base schema, and the server
// operations of a question-and-answer run and of the calculators' value store.
// Selects take their owner's id through ReplaceSQLID; the writes' values come as
// literals of their field sets ($VALUES$), so nothing typed by a user is pasted raw.

#include <QString>

class TkvQuery;

namespace kbsql {

// Server tables whose modification stamps the labelled kinds compare.
inline const QString TableVariables = QStringLiteral("sh_knowledge_base.tbl_environment_variables_c");
inline const QString TableFunctions = QStringLiteral("sh_knowledge_base.tbl_environment_functions_c");
inline const QString TableSolutions = QStringLiteral("sh_knowledge_base.tbl_knowledge_c");
inline const QString TableQuestions = QStringLiteral("sh_knowledge_base.tbl_questions_c");

// Reads
inline const QString SelLabels = QStringLiteral("SELECT * FROM sh_knowledge_base.vw_kv_sys_labels;");
inline const QString SelLabelTree = QStringLiteral("SELECT * FROM sh_knowledge_base.vw_kv_label_for_tree_view;");
inline const QString SelReportParts = QStringLiteral("SELECT * FROM sh_knowledge_base.vw_kv_sys_s_report_part_fs;");
inline const QString SelDocuments = QStringLiteral("SELECT * FROM sh_knowledge_base.vw_kv_sys_s_doc;");
inline const QString SelDocParts =
    QStringLiteral("SET var.id_doc='$ITEM_ID$';SELECT * FROM sh_knowledge_base.vw_kv_sys_s_doc_part_id_doc;");
inline const QString SelReportDocParts = QStringLiteral(
    "SET var.id_report_part_fs='$ITEM_ID$';SELECT * FROM sh_knowledge_base.vw_kv_sys_s_doc_part_id_report;");
inline const QString SelVariables =
    QStringLiteral("SET var.p_name_system ='es_calc';SELECT * FROM sh_knowledge_base.vw_kv_ev_c;");
inline const QString SelLabelVariables = QStringLiteral(
    "SET var.p_name_system ='es_calc';SELECT set_config('var.id_label', $ITEM_ID$, FALSE);SELECT * FROM "
    "sh_knowledge_base.vw_kv_ev_c_by_label;");
inline const QString SelVariableLabels =
    QStringLiteral("SET var.id_ev='$ITEM_ID$';SELECT * FROM sh_knowledge_base.vw_kv_sys_label_to_ev;");
inline const QString SelFunctions =
    QStringLiteral("SET var.p_name_system ='es_calc';SELECT * FROM sh_knowledge_base.vw_kv_functions_c;");
inline const QString SelLabelFunctions = QStringLiteral(
    "SET var.p_name_system ='es_calc';SELECT set_config('var.id_label', $ITEM_ID$, FALSE);SELECT * FROM "
    "sh_knowledge_base.vw_kv_func_c_by_label;");
inline const QString SelFunctionLabels =
    QStringLiteral("SET var.id_func='$ITEM_ID$';SELECT * FROM sh_knowledge_base.vw_kv_sys_label_to_func;");
inline const QString SelQuestions =
    QStringLiteral("SET var.p_name_system ='es_calc';SELECT * FROM sh_knowledge_base.vw_kv_questions_c;");
inline const QString SelLabelQuestions = QStringLiteral(
    "SET var.p_name_system ='es_calc';SELECT set_config('var.id_label', $ITEM_ID$, FALSE);SELECT * FROM "
    "sh_knowledge_base.vw_kv_qu_c_by_label;");
inline const QString SelQuestionLabels =
    QStringLiteral("SET var.id_qu='$ITEM_ID$';SELECT * FROM sh_knowledge_base.vw_kv_sys_label_to_qu;");
inline const QString SelSolutions =
    QStringLiteral("SET var.p_name_system ='es_calc';SELECT * FROM sh_knowledge_base.vw_kv_knowledge_c;");
inline const QString SelLabelSolutions = QStringLiteral(
    "SET var.p_name_system ='es_calc';SELECT set_config('var.id_label', $ITEM_ID$, FALSE);SELECT * FROM "
    "sh_knowledge_base.vw_kv_kn_c_by_label;");
inline const QString SelSolutionLabels =
    QStringLiteral("SET var.id_kn='$ITEM_ID$';SELECT * FROM sh_knowledge_base.vw_kv_sys_label_to_kn;");
inline const QString SelTestRuns = QStringLiteral("SELECT * FROM sh_knowledge_base.vw_kv_file_values_c;");
inline const QString SelValues =
    QStringLiteral("SET var.id_calc='$CALC_ID$';SELECT * FROM sh_knowledge_base.vw_kv_values_c;");

// "SELECT * FROM sh_knowledge_base.<function>($VALUES$);"
QString CallValues(const QString& function);
// The table-template forms: the insert answers "AS id"; the delete takes the
// connection's user and address and the row id.
QString InsertAsID(const QString& function, bool blank = false);
QString DeleteByID(const QString& function);

// Question and evaluation statements
inline const QString EvaluateText =
    QStringLiteral("SELECT * FROM sh_knowledge_base.fn_sys_plpgsql_sel_without_error($VALUE$) as result;");
inline const QString FunctionExec = QStringLiteral("SELECT * FROM sh_knowledge_base.fn_function_exec($VALUES$);");
inline const QString NextQuestion = QStringLiteral("SELECT * FROM sh_knowledge_base.fn_get_next_question($VALUES$);");
inline const QString SaveAnswerSQL = QStringLiteral("SELECT * FROM sh_knowledge_base.fn_quest_result_iu($VALUES$);");

// Parameter field names of the question calls ("sytem_name" is the server's spelling).
inline const QString FieldIDCalc = QStringLiteral("id_calc");
inline const QString FieldSystemName = QStringLiteral("sytem_name");
inline const QString FieldShowError = QStringLiteral("show_error");
inline const QString FieldAnswer = QStringLiteral("answer");

inline const QString SystemTest = QStringLiteral("test");
inline const QString NoCalcID = QStringLiteral("Не указан идентификатор расчёта.");
inline const QString NoGUID = QStringLiteral("Строка '%s' не является GUID");
inline const QString DeployedChange = QStringLiteral(
    "Данная сущность уже внедрена, её изменение может привести к ошибкам которые будут видны всем пользователям. "
    "Продолжить сохранение?");

}  // namespace kbsql

// Runs the environment functions of a run; the rows ("id", "is_alg_in", "errocode")
// stay in the query. Parameter order: calculation, system, user, show errors.
void ExecKnowledgeFunctions(TkvQuery* query, const QString& systemName, const QString& calcId, bool showError);
// The server's evaluation of a text. An empty text is true at once; a failure leaves
// the text and gives its message in errorText.
bool EvaluateSQLText(QString& text, QString& errorText);

// Statement texts. Ids must be GUIDs (raise otherwise); the value of SetValueSQL and the
// system name go in as literals, so a quote, backslash, $$ or line break arrives whole.
QString ExpertiseSQL(const QString& systemName, const QString& calcId, bool flag);
QString SetValueSQL(const QString& valueId, const QString& value);
QString DeleteValueSQL(const QString& valueId);
// Raises "Не указан идентификатор расчёта." for an empty calcId.
QString KnowledgeConfigSQL(const QString& calcId, const QString& tid, const QString& systemName);
// Stores the configuration and reads one value in one exchange; result is left alone
// when the server has no row.
void ReadKnowledgeValue(const QString& calcId, const QString& tid, const QString& systemName, QString& result,
                        const QString& valueId);
// Asks before an entity already in use is changed; true for yes.
bool ConfirmDeployedChange();
