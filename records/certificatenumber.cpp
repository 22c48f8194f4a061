/*
 * Joins batch number and place, padding to two digits: 7 gives "07", 100 stays "100". The index
 * must lie inside batch.sensors.
 */
#include "records/certificatenumber.h"

using namespace Qt::StringLiterals;

QString CertificateNumber(const QString& batchNumber, int position) {
    return u"%1-%2"_s.arg(batchNumber).arg(position, 2, 10, QLatin1Char('0'));
}

QString CertificateNumberOf(const BatchRecord& batch, int index) {
    const QString given = batch.sensors.at(index).certificateNumber;
    return given.isEmpty() ? CertificateNumber(batch.batchNumber, index + 1) : given;
}
