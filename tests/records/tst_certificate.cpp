// A chamber-load's certificates and its summary, read back as an auditor reads them: the PDF's
// text page by page (poppler's pdftotext), and the summary's CSV.

#include "records/batchsummary.h"
#include "records/batchsummarypdf.h"
#include "records/certificate.h"
#include "records/certificatenumber.h"
#include "tests/records/batchfixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using batchfixture::Load;

namespace {

// The PDF's pages as text, each row of the layout a line.
QStringList PdfPages(const QString& path) {
    QProcess pdftotext;
    // The last argument sends the text to standard output, in the UTF-8 that fromUtf8 reads below.
    // With -layout the cells of a table row stay on one line and in their order, which the
    // expected rows depend on.
    pdftotext.start(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
    // A program that does not start, takes over a minute or ends with an error gives an empty
    // list; the callers then fail on the page count or on the text they miss.
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // one. It is dropped, or pages.size() would be one more than the total printed on the pages.
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.constLast().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// pdftotext breaks lines and spaces where the layout does: compare without white space.
QString Squeezed(QString text) {
    // Expected texts must be written without spaces too: "Lab of" is looked for as "Labof", and
    // neighbouring cells run into each other.
    text.remove(QRegularExpression(u"\\s+"_s));
    return text;
}

} // namespace

class TestCertificate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyPageCarriesTheNumber_data();
    void everyPageCarriesTheNumber();
    void requiredFields_data();
    void requiredFields();
    void asLeftErrorNearZero_data();
    void asLeftErrorNearZero();
    void sensorThatMustBeAlone();
    void numbersAndFileNames();
    void unwritablePath();
    void summaryCsv();
    void summaryPdf();

private:
    QTemporaryDir m_dir;
};

// When this slot fails Qt Test runs none of the others, so a missing pdftotext is reported once,
// by name, and not as many missing fields.
void TestCertificate::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty(),
             "pdftotext (poppler-utils; scripts/deps test) reads the PDFs back");
}

void TestCertificate::everyPageCarriesTheNumber_data() {
    QTest::addColumn<int>("traceMinutes");
    QTest::addColumn<bool>("customer");
    QTest::newRow("a short load") << 150 << true;
    // A day's readings, every minute, and a long lab address: more pages, same header.
    QTest::newRow("a long load, no customer") << 1440 << false;
}

void TestCertificate::everyPageCarriesTheNumber() {
    QFETCH(int, traceMinutes);
    QFETCH(bool, customer);
    BatchRecord batch = Load(3);
    // The trace goes to sensor 0, whose certificate is the one written below.
    batch.sensors[0].temperatureTrace = batchfixture::Approach(20.0, 25.0, 30.0, traceMinutes);
    if (!customer)
        batch.lab.customer.clear();
    batch.lab.address =
        QString(u"Building 4, 12 Meter Road, Suzhou Industrial Park; "_s).repeated(6);
    const QString path = m_dir.filePath(CertificateFileName(batch, 0));
    // The writers return the error text, and an empty string means that the file was written.
    QCOMPARE(WriteCertificate(path, batch, 0, QDate(2026, 12, 19), u"test"_s), QString());
    const QStringList pages = PdfPages(path);
    // Two pages at least, or the loop below would show nothing about the pages after the first.
    QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
    for (int i = 0; i < pages.size(); ++i) {
        const QString page = Squeezed(pages.at(i));
        // The number has to stand at least twice on each page, not merely once in the document.
        QVERIFY2(page.count(u"证书编号：20261218-01-01"_s) >= 2, qPrintable(pages.at(i)));
        // Pages are counted from 1, and the total printed must be the number of pages that
        // pdftotext found.
        QVERIFY2(page.contains(u"第%1页，共%2页"_s.arg(i + 1).arg(pages.size())),
                 qPrintable(pages.at(i)));
    }
    // One comparison for both rows: the customer's heading must be there when there is a customer
    // and be gone when the name is empty.
    QCOMPARE(Squeezed(pages.join(QString())).contains(u"客户Customer"_s), customer);
}

void TestCertificate::requiredFields_data() {
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("ruleText");
    QTest::newRow("guard-banded") << int(DecisionRule::GuardBanded) << u"判定规则：保护带"_s;
    QTest::newRow("simple acceptance")
        << int(DecisionRule::SimpleAcceptance) << u"判定规则：简单接受"_s;
}

// Run once for each decision rule; ruleText is the one expected field that differs between the
// two. Sensor 2 is T-03, which has both quantities and passes.
void TestCertificate::requiredFields() {
    QFETCH(int, rule);
    QFETCH(QString, ruleText);
    BatchRecord batch = Load(3);
    batch.rule = DecisionRule(rule);
    const QString path = m_dir.filePath(u"fields.pdf"_s);
    QCOMPARE(WriteCertificate(path, batch, 2, QDate(2026, 12, 19), u"test"_s), QString());
    const QString text = Squeezed(PdfPages(path).join(QString()));
    const BatchQuantity& t = *batch.sensors.at(2).temperature;
    const BatchQuantity& h = *batch.sensors.at(2).humidity;
    // The uncertainties come from the record, so this checks how they are printed and not how they
    // are worked out. The rest is typed in: 25.1225.00+0.12 is as found 25.12, reference 25.00 and
    // error +0.12 side by side, followed by U and the tolerance. The offset goes from 0.10 to 0.10
    // − 0.12 = −0.02, once as meant and once as read back.
    const QStringList wanted{
        // The lab and the customer.
        u"实验室Labof"_s, u"12MeterRoad,Suzhou"_s, u"客户Customer"_s,
        // The item and the method.
        u"标签T-03"_s, u"型号KV4627S"_s, u"Modbus地址5"_s, u"/dev/ttyUSB0,9600"_s, u"比较法"_s,
        u"功能码06写入传感器自身的地址"_s, u"稳定判据"_s,
        // The dates and the room.
        u"校准日期2026-12-1809:00–2026-12-1811:30"_s, u"签发日期2026-12-19"_s, u"室内温度21.50°C"_s,
        u"室内湿度45.00%RH"_s, u"手动输入"_s,
        // The reference, traceable.
        u"Chilled-mirrorhygrometer"_s, u"序列号SN4711"_s, u"校准证书编号CNAS-2026-0815"_s,
        u"校准有效期至2027-06-30"_s, u"±0.10°C,±0.80%RH"_s, u"溯源"_s,
        // As found and as left with U and its parts, per quantity.
        u"温度(°C)校准前25.1225.00+0.12%1"_s.arg(t.asFoundUncertainty->expanded, 0, 'f', 3) +
            u"0.20"_s,
        u"校准后25.0225.00+0.02%1"_s.arg(t.asLeftUncertainty->expanded, 0, 'f', 3) + u"0.20合格"_s,
        u"湿度(%RH)校准前50.6050.00+0.60%1"_s.arg(h.asFoundUncertainty->expanded, 0, 'f', 3) +
            u"1.50"_s,
        u"校准后49.7050.00-0.30%1"_s.arg(h.asLeftUncertainty->expanded, 0, 'f', 3) + u"1.50合格"_s,
        u"温度(°C)校准前%1"_s.arg(t.asFoundUncertainty->reference, 0, 'f', 4),
        u"%1%2"_s.arg(t.asLeftUncertainty->uniformity, 0, 'f', 4)
            .arg(t.asLeftUncertainty->expanded, 0, 'f', 3),
        u"k=2"_s,
        // The offsets written and read back.
        u"温度(°C)0.10-0.02-0.02已写入并读回一致"_s,
        // The decision rule and the verdict.
        ruleText, u"结论：合格"_s,
        // The settling with its windows.
        u"稳定过程"_s, u"校准前窗口"_s, u"校准后窗口"_s,
        // Who calibrated and who approved.
        u"校准人LiWei签名"_s, u"批准人ZhangMin签名"_s};
    // A failure prints the missing field first and then the whole text, to show what stands there
    // instead.
    for (const QString& field : wanted)
        QVERIFY2(text.contains(field), qPrintable(field + u"\n\n"_s + text));
}

void TestCertificate::asLeftErrorNearZero_data() {
    QTest::addColumn<double>("asLeft");
    QTest::addColumn<QString>("row");
    // A sensor that reads 24.01 steadily against a reference of 24.01: the mean of seven such
    // readings lies a hair under 24.01 in binary.
    double sum = 0.0;
    for (int i = 0; i < 7; ++i)
        sum += 24.01;
    // The error is a tiny negative number here, which plain formatting would print as -0.00; the
    // certificate must show +0.00.
    QTest::newRow("as left at the reference") << sum / 7.0 << u"校准后24.0124.01+0.00"_s;
    // 24.006 is printed as 24.01, and its error of −0.004 rounds to zero, so again no minus sign
    // may be left.
    QTest::newRow("under by less than half a hundredth") << 24.006 << u"校准后24.0124.01+0.00"_s;
    // An error that is still there after rounding keeps its sign.
    QTest::newRow("a hundredth under") << 24.00 << u"校准后24.0024.01-0.01"_s;
}

void TestCertificate::asLeftErrorNearZero() {
    QFETCH(double, asLeft);
    QFETCH(QString, row);
    BatchRecord batch = Load(3);
    // A reference into the batch: setting the two values through it changes what WriteCertificate
    // prints. Tolerance and verdict stay as Load made them, since the test looks at the as-left
    // row alone.
    CalibratedQuantity& c = batch.sensors[0].temperature->calibrated;
    c.reference = 24.01;
    c.asLeft = asLeft;
    const QString path = m_dir.filePath(u"near zero.pdf"_s);
    QCOMPARE(WriteCertificate(path, batch, 0, QDate(2026, 12, 19), u"test"_s), QString());
    const QString text = Squeezed(PdfPages(path).join(QString()));
    QVERIFY2(text.contains(row), qPrintable(text));
}

// Sensor 1 refused the write at its own address. Its certificate must say why it was not
// calibrated and that the read-back failed, and must not carry the line for a pass.
void TestCertificate::sensorThatMustBeAlone() {
    const BatchRecord batch = Load(3);
    const QString path = m_dir.filePath(u"alone.pdf"_s);
    QCOMPARE(WriteCertificate(path, batch, 1, QDate(2026, 12, 19), u"test"_s), QString());
    const QString text = Squeezed(PdfPages(path).join(QString()));
    QVERIFY2(text.contains(u"未校准：传感器不接受在其自身地址上的写入，须单独接在线路上校准"
                           "(exception2)"_s),
             qPrintable(text));
    QVERIFY(text.contains(u"已写入，读回失败"_s));
    QVERIFY(!text.contains(u"结论：合格"_s));
}

void TestCertificate::numbersAndFileNames() {
    BatchRecord batch = Load(1);
    // Load(1) gives its sensors no certificate numbers, so the number is the batch's plus the
    // sensor's place counted from 1: index 2 gives 03.
    QCOMPARE(CertificateNumberOf(batch, 0), u"20261218-01-01"_s);
    QCOMPARE(CertificateNumberOf(batch, 2), u"20261218-01-03"_s);
    batch.sensors[2].certificateNumber = u"LAB-7"_s;
    // A number that the sensor already has goes before the one made from its place.
    QCOMPARE(CertificateNumberOf(batch, 2), u"LAB-7"_s);
    // The comma and the space of "T-02, spare" become a single underscore.
    QCOMPARE(CertificateFileName(batch, 1), u"20261218-01-02 T-02_spare.pdf"_s);
    batch.sensors[0].tag = u"../湿度 1"_s;
    // The slash is replaced, so a tag cannot lead out of the folder; dots and Chinese characters
    // stay.
    QCOMPARE(CertificateFileName(batch, 0), u"20261218-01-01 .._湿度_1.pdf"_s);
    batch.sensors[0].tag.clear();
    // Without a tag the space after the number goes too.
    QCOMPARE(CertificateFileName(batch, 0), u"20261218-01-01.pdf"_s);
}

void TestCertificate::unwritablePath() {
    const QString path = m_dir.filePath(u"no such folder/c.pdf"_s);
    // The writers do not make the missing folder: they return an error text, and the test asks for
    // no particular wording.
    QVERIFY(!WriteCertificate(path, Load(3), 0, QDate(2026, 12, 19), u"test"_s).isEmpty());
    QVERIFY(!WriteBatchSummaryPdf(path, Load(3), QDate(2026, 12, 19), u"test"_s).isEmpty());
    QVERIFY(!WriteBatchSummaryCsv(path, Load(3)).isEmpty());
    // This path can be written, so the error must come from the index. Index 3 is one past the
    // last of three sensors, and the message counts from 1.
    QCOMPARE(WriteCertificate(m_dir.filePath(u"c.pdf"_s), Load(3), 3, QDate(), u"test"_s),
             u"no sensor 4 in the batch"_s);
}

void TestCertificate::summaryCsv() {
    BatchRecord batch = Load(3);
    // The third sensor becomes one that did not answer. It must still have its row, with the cells
    // from quantity to verdict empty.
    batch.sensors[2].temperature.reset();
    batch.sensors[2].humidity.reset();
    batch.sensors[2].state = BatchSensorState::NoReply;
    batch.sensors[2].stateDetail = u"no reply"_s;
    const QString path = m_dir.filePath(u"summary.csv"_s);
    QCOMPARE(WriteBatchSummaryCsv(path, batch), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file ends in a line break, so the split gives an empty last piece, matched by the
    // QString() at the end of the expected list.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    const QString u1 =
        QString::number(batch.sensors[0].temperature->asFoundUncertainty->expanded, 'f', 3);
    const QString u2 =
        QString::number(batch.sensors[0].temperature->asLeftUncertainty->expanded, 'f', 3);
    const QString h1 =
        QString::number(batch.sensors[1].humidity->asFoundUncertainty->expanded, 'f', 3);
    // The offset meant is the offset before less the as-found error: 0.10 − 0.31 = −0.21 for T-01,
    // and 0.10 + 0.20 = 0.30 for T-02, which read low. After a failed read-back the offset now,
    // the as-left value with its U and the verdict are empty. The decision rule stands in every
    // row, even that of the silent sensor.
    QCOMPARE(
        lines,
        (QStringList{
            u"batch,certificate,tag,address,model,state,state detail,quantity,reference,"
            "tolerance,as found,as found U,offset before,offset meant,write,offset now,"
            "as left,as left U,verdict,decision rule"_s,
            u"20261218-01,20261218-01-01,T-01,3,KV4627S,calibrated,,temperature,25.00,0.20,"
            "25.31,%1,0.10,-0.21,verified,-0.21,25.02,%2,pass,guard-banded"_s.arg(u1, u2),
            u"20261218-01,20261218-01-01,T-01,3,KV4627S,calibrated,,humidity,50.00,1.50,"
            "51.20,%1,-0.50,-1.70,verified,-1.70,49.70,%2,pass,guard-banded"_s.arg(
                QString::number(batch.sensors[0].humidity->asFoundUncertainty->expanded, 'f', 3),
                QString::number(batch.sensors[0].humidity->asLeftUncertainty->expanded, 'f', 3)),
            u"20261218-01,20261218-01-02,\"T-02, spare\",4,KV4627S,must be alone,"
            "exception 2,temperature,25.00,0.20,24.80,%1,0.10,0.30,read-back failed,,,,,"
            "guard-banded"_s.arg(QString::number(
                batch.sensors[1].temperature->asFoundUncertainty->expanded, 'f', 3)),
            u"20261218-01,20261218-01-02,\"T-02, spare\",4,KV4627S,must be alone,"
            "exception 2,humidity,50.00,1.50,49.10,%1,-0.50,0.40,read-back failed,,,,,"
            "guard-banded"_s.arg(h1),
            u"20261218-01,20261218-01-03,T-03,5,KV4627S,no reply,no reply,,,,,,,,,,,,,"
            "guard-banded"_s,
            QString()}));
}

void TestCertificate::summaryPdf() {
    BatchRecord batch = Load(3);
    // Forty rows of sensors: the table runs over onto a second page.
    while (batch.sensors.size() < 40)
        batch.sensors << batch.sensors.at(batch.sensors.size() % 3);
    const QString path = m_dir.filePath(u"summary.pdf"_s);
    QCOMPARE(WriteBatchSummaryPdf(path, batch, QDate(2026, 12, 19), u"test"_s), QString());
    const QStringList pages = PdfPages(path);
    QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
    for (int i = 0; i < pages.size(); ++i) {
        const QString page = Squeezed(pages.at(i));
        QVERIFY2(page.count(u"批次：20261218-01"_s) >= 2, qPrintable(pages.at(i)));
        QVERIFY(page.contains(u"第%1页，共%2页"_s.arg(i + 1).arg(pages.size())));
    }
    const QString all = Squeezed(pages.join(QString()));
    // The added sensors are copies of the first three but are numbered by their place, so the
    // fortieth ends in 40.
    QVERIFY(all.contains(u"20261218-01-40"_s));
    // One row run together: certificate number, tag, address 4, quantity and the as-found value
    // 24.80.
    QVERIFY(all.contains(u"20261218-01-02T-02,spare4温度24.80"_s));
    QVERIFY(all.contains(u"须单独校准"_s));
}

QTEST_MAIN(TestCertificate)
#include "tst_certificate.moc"
