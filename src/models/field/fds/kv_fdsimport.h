#pragma once
// The solver's device file uploaded as the FDS calculation's results: the hazard values
// per section and second into the calculation's data table, the critical times into its
// results table and the status 3, in one transaction on the model's connection. Main
// thread.

#include <QString>

class TkvPolModel;

// "schema"."table" for a name of two plain identifiers (letters, digits, "_"; folded to
// lower case as the server folds them unquoted); any other text raises.
QString KvFdsQuotedTableName(const QString& name);

// False, with nothing sent, when the file holds no value to upload; true after the commit
// (then notification 9). A bad table name or a header error raises before anything is
// sent; a failed upload is rolled back and its message raised again.
bool KvFdsImportResults(TkvPolModel* model, const QString& dataName, const QString& calcDataResTable,
                        const QString& fileName);

// fn_sys_calcs_set_status of the model's schema with the calculation, the status and the
// client's address, on the model's connection.
void KvFdsSetServerStatus(TkvPolModel* model, int status);
