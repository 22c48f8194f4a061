/*
 * Writes a calibration batch as CSV, one row per sensor and calibrated quantity.
 * WriteBatchSummaryCsv() joins the header with the rows; both have 20 columns in the same order,
 * so a column added to one must be added to the other and to the padding for sensors without
 * results.
 */
#include "records/batchsummary.h"

#include "records/certificatenumber.h"
#include "records/csvtext.h"
#include "records/historywords.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// A missing value becomes an empty field, not a zero that could pass for a result.
QString OptionalNumber(const std::optional<double>& v) {
    return v ? CsvNumber(*v) : QString();
}

} // namespace

QString BatchSummaryUncertainty(const std::optional<UncertaintyBudget>& budget) {
    // Always three decimals and a point, whatever the locale: 0.1234 gives 0.123.
    return budget ? QString::number(budget->expanded, 'f', 3) : QString();
}

QString BatchSummaryCsvHeader() {
    return u"batch,certificate,tag,address,model,state,state detail,quantity,reference,"
           "tolerance,as found,as found U,offset before,offset meant,write,offset now,as left,"
           "as left U,verdict,decision rule"_s;
}

QStringList BatchSummaryCsvLines(const BatchRecord& batch) {
    QStringList lines;
    for (int i = 0; i < batch.sensors.size(); ++i) {
        const BatchSensor& s = batch.sensors.at(i);
        // The 7 leading columns, shared by all of the sensor's rows. Free text goes through
        // CsvField(); the HistoryWords texts go in as they are, so they must not contain commas.
        const QStringList sensor{CsvField(batch.batchNumber),
                                 CsvField(CertificateNumberOf(batch, i)),
                                 CsvField(s.tag),
                                 QString::number(s.address),
                                 CsvField(s.model),
                                 HistoryWords::state(s.state),
                                 CsvField(s.stateDetail)};
        bool any = false;
        for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
            const auto& b = s.quantity(q);
            if (!b)
                continue;
            any = true;
            const CalibratedQuantity& c = b->calibrated;
            lines << (sensor +
                      QStringList{
                          HistoryWords::quantity(q), CsvNumber(c.reference), CsvNumber(c.tolerance),
                          CsvNumber(c.asFound), BatchSummaryUncertainty(b->asFoundUncertainty),
                          CsvNumber(c.offsetBefore), CsvNumber(c.offsetMeant),
                          HistoryWords::fate(c.fate), OptionalNumber(c.offsetNow),
                          OptionalNumber(c.asLeft), BatchSummaryUncertainty(b->asLeftUncertainty),
                          c.verdict ? HistoryWords::verdict(*c.verdict) : QString(),
                          HistoryWords::rule(batch.rule)})
                         .join(u',');
        }
        // A sensor with no calibrated quantity still gets a row: 7 columns, 12 empty ones from
        // quantity to verdict, and the rule, 20 in all.
        if (!any)
            lines << (sensor + QStringList(12, QString()) +
                      QStringList{HistoryWords::rule(batch.rule)})
                         .join(u',');
    }
    return lines;
}

QString WriteBatchSummaryCsv(const QString& path, const BatchRecord& batch) {
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure leaves
    // an earlier file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return file.errorString();
    const QString text =
        (QStringList{BatchSummaryCsvHeader()} + BatchSummaryCsvLines(batch)).join(u'\n') + u'\n';
    file.write(text.toUtf8());
    // A failed write() also makes commit() fail, so this one check covers both. An empty return
    // means success.
    if (!file.commit())
        return file.errorString();
    return {};
}
