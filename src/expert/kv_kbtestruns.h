#pragma once
// Test runs of the knowledge base: a named record under whose id the server keeps the
// values and answers of a run with the system name "test", with its values (whose load
// also fetches the run's next question), its expertise and its function results.

#include <QString>

#include <memory>

#include "db/kv_dbitem.h"
#include "db/kv_table.h"

class T_kv_ExpertSolution;
class T_kv_ExpertSolutionResultTable;
class T_kv_KBQuestion;
class T_kv_TestExpert;
class TkvFunctionResultTable;
class TTEValuesTable;

class T_kv_Value : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString DataType;
  QString Name;
  QString Value;
  QString VariableID;
  QString GetValue() const { return Value; }
  QString GetCalcID() const;
  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Name; }
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, id (stored rows), id_calc, id_variable, value
  void WriteFields(TkvDBFields* fields) override;
};

class T_kv_ValuesTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_ValuesTable(QObject* owner = nullptr);
  QString CalcID;
  T_kv_Value* ValueAt(int index) const { return static_cast<T_kv_Value*>(GetItem(index)); }
};

class TTEValuesTable : public T_kv_ValuesTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TTEValuesTable(QObject* owner = nullptr);
  T_kv_TestExpert* TestExpert = nullptr;

protected:
  // The values, then the run's next question on the same query; a failing fetch keeps
  // the values and leaves its message in the question.
  void LoadFromQuery(TkvQuery* query) override;
};

class T_kv_ExpertSolutionResult : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString SolutionID;
  QString ResultData;
  QString GetDisplayName() const override { return ResultData; }
  T_kv_ExpertSolution* GetSolution() const;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
};

class T_kv_ExpertSolutionResultTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_ExpertSolutionResultTable(QObject* owner = nullptr);
  T_kv_TestExpert* TestExpert = nullptr;
  T_kv_ExpertSolutionResult* Result(int index) const { return static_cast<T_kv_ExpertSolutionResult*>(GetItem(index)); }

protected:
  // The run's functions first (their results replace the run's), then the expertise.
  void LoadFromQuery(TkvQuery* query) override;
};

class T_kv_TestExpert : public TkvDBItem {
public:
  explicit T_kv_TestExpert(TCollection* collection = nullptr);
  ~T_kv_TestExpert() override;
  QString Name;
  QString Description;
  T_kv_ExpertSolutionResultTable* Results() const { return FResults.get(); }
  TkvFunctionResultTable* FunctionResults() const { return FFunctionResults.get(); }
  TTEValuesTable* Values() const { return FValues.get(); }
  T_kv_KBQuestion* CurrentQuestion() const { return FQuestion.get(); }

  void LoadFunctionResults(TkvQuery* query);
  // Sends the answer to the current question and reloads results and values (which
  // runs the functions, recomputes the expertise and fetches the next question).
  void SaveAnswer(const QString& answer);

  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Name; }
  void DoAssign(TkvDBItem* source) override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, id (stored rows), description, name
  void WriteFields(TkvDBFields* fields) override;

private:
  std::unique_ptr<T_kv_ExpertSolutionResultTable> FResults;
  std::unique_ptr<TkvFunctionResultTable> FFunctionResults;
  std::unique_ptr<TTEValuesTable> FValues;
  std::unique_ptr<T_kv_KBQuestion> FQuestion;
};

class T_kv_TestExpertTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_TestExpertTable(QObject* owner = nullptr);
  T_kv_TestExpert* Run(int index) const { return static_cast<T_kv_TestExpert*>(GetItem(index)); }

protected:
  // The variables and expert solutions first.
  void LoadFromQuery(TkvQuery* query) override;
};
