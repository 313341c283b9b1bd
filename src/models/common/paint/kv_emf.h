#pragma once
// Enhanced metafiles (EMF) written with libuemf: the header, the records, the end record,
// saved through QSaveFile so that a failed write leaves the old file as it was.

#include <QByteArray>
#include <QImage>
#include <QString>

// The picture as one 24-bit StretchDIBits record at 96 pixels per inch.
QByteArray kv_emf_picture(const QImage& picture);

// Writes kv_emf_picture(picture) to the file; false with the reason in error on failure.
bool kv_emf_save_picture(const QString& path, const QImage& picture, QString* error = nullptr);
