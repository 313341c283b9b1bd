#pragma once
// Files of a partner contract and the payment dates of its bonus records: the writes of
// the programme's administrator, each checked by the server.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/sysutils.h"

// The new file's id.
QString AddPartnerFile(const QString& contractId, const QString& description, const QString& name,
                       const QByteArray& data);
// Empty data keeps the stored bytes.
void UpdatePartnerFile(const QString& id, const QString& description, const QString& name, const QByteArray& data);
void DeletePartnerFile(const QString& id);
// Written beside the target and renamed over it: a failed download leaves the old file.
void DownloadPartnerFile(const QString& id, const QString& path);
QByteArray ReadPartnerFileData(const QString& id);
void SavePartnerFileData(const QByteArray& bytes, const QString& path);
// One payment date for every record, in the given order, in one transaction: all or none.
void FixPartnerPayments(const QStringList& recordIds, TDateTime cashDate);
// The status name for a grid cell; an unknown code shows its message instead of raising.
QString PartnerStatusCellText(int code);
