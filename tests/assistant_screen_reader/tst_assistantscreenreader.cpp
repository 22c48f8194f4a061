// What a screen reader hears of each control of the assistant's window on a Linux desktop: the
// real window on the xcb platform with accessibility on, read over a live AT-SPI bus by
// AT-SPI's own client library (run through tests/screen_reader/run-with-atspi.sh). Every field
// is named by its own caption, and no two fields on a step sound alike.
#include "assistantwindow/assistanttitle.h"
#include "assistantwindow/assistantwindow.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QProcess>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One accessible as the reader printed it.
struct Heard {
    QString role;
    QString name;
    QStringList labels; // "role:name" of each accessible that labels it
    QString parentRole;
};

// The controls a technician works: what a screen reader stops at and must name.
bool IsControl(const QString& role) {
    static const QStringList roles{u"spin button"_s, u"text"_s,        u"combo box"_s,
                                   u"list"_s,        u"table"_s,       u"push button"_s,
                                   u"check box"_s,   u"progress bar"_s};
    return roles.contains(role);
}

// What a reader announces for a control. Qt on Linux names a list by its current entry, so a
// list's caption is the label that labels it.
QString Spoken(const Heard& heard) {
    if (heard.role != u"combo box"_s)
        return heard.name;
    for (const QString& label : heard.labels) {
        if (label.startsWith(u"label:"_s))
            return label.mid(6);
    }
    return {};
}

} // namespace

class TestAssistantScreenReader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void namedByItsCaption_data();
    void namedByItsCaption();
    void noTwoFieldsSoundAlike_data();
    void noTwoFieldsSoundAlike();

private:
    // What the reader hears with the step shown, read once per step.
    QList<Heard> heard(int step, QString* problem);

    QString m_reader; // the AT-SPI client script
    QTemporaryDir m_dir;
    std::unique_ptr<AssistantWindow> m_window;
    QHash<int, QList<Heard>> m_heard;
};

void TestAssistantScreenReader::initTestCase() {
    m_reader = qEnvironmentVariable("KV_ATSPI_READER");
    if (m_reader.isEmpty())
        QSKIP("needs a live accessibility bus: run through run-with-atspi.sh");
    QVERIFY(m_dir.isValid());
    // The settings of this run stay in the temporary folder.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(u"settings"_s));
    QApplication::setOrganizationName(u"kv4627s-test"_s);
    QApplication::setApplicationName(u"kv4627s-assistant"_s);
    // Qt's bridge switches accessibility on once it has reached the bus.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 60000);
    m_window = std::make_unique<AssistantWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestAssistantScreenReader::cleanupTestCase() {
    m_window.reset();
}

QList<Heard> TestAssistantScreenReader::heard(int step, QString* problem) {
    if (m_heard.contains(step))
        return m_heard.value(step);
    m_window->steps()->setCurrentIndex(step);
    QProcess read;
    read.start(u"/usr/bin/python3"_s, {m_reader, AssistantTitle()});
    if (!read.waitForStarted(30000)) {
        *problem = u"reader did not start"_s;
        return {};
    }
    // The window answers the reader's questions from this event loop.
    if (!QTest::qWaitFor([&read] { return read.state() == QProcess::NotRunning; }, 120000)) {
        read.kill();
        read.waitForFinished();
        *problem = u"reader did not finish"_s;
        return {};
    }
    if (read.exitStatus() != QProcess::NormalExit || read.exitCode() != 0) {
        *problem = u"reader failed: "_s + QString::fromUtf8(read.readAllStandardError());
        return {};
    }
    QList<Heard> heard;
    const QStringList lines =
        QString::fromUtf8(read.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 4)
            continue;
        heard.append({fields.at(0), fields.at(1),
                      fields.at(2).isEmpty() ? QStringList() : fields.at(2).split(u'|'),
                      fields.at(3)});
    }
    m_heard.insert(step, heard);
    return heard;
}

void TestAssistantScreenReader::namedByItsCaption_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("spoken");  // what a screen reader announces
    QTest::addColumn<QString>("caption"); // the label beside it on screen, empty for none

    auto row = [](int step, const QString& role, const QString& spoken, const QString& caption) {
        QTest::newRow(qPrintable(u"step %1: %2 %3"_s.arg(step).arg(role, spoken)))
            << step << role << spoken << caption;
    };
    // The sensor bar, above every step.
    row(0, u"combo box"_s, u"串口"_s, u"串口"_s);
    row(0, u"text"_s, u"串口"_s, QString()); // the port list's own text box
    row(0, u"combo box"_s, u"波特率"_s, u"波特率"_s);
    row(0, u"spin button"_s, u"地址"_s, u"地址"_s);
    row(0, u"spin button"_s, u"额外等待"_s, u"额外等待"_s);
    // 查找传感器
    row(0, u"list"_s, u"要查找的串口"_s, QString());
    row(0, u"progress bar"_s, u"查找进度"_s, QString());
    row(0, u"table"_s, u"找到的传感器"_s, QString());
    // 观察
    row(1, u"spin button"_s, u"间隔"_s, u"间隔"_s);
    row(1, u"combo box"_s, u"显示"_s, u"显示"_s);
    row(1, u"spin button"_s, u"窗口"_s, u"窗口"_s);
    row(1, u"spin button"_s, u"温度容差"_s, u"温度容差"_s);
    row(1, u"spin button"_s, u"湿度容差"_s, u"湿度容差"_s);
    row(1, u"table"_s, u"稳定窗口内的统计"_s, QString());
    // 校准
    row(2, u"text"_s, u"温度参考值 (°C)"_s, u"温度参考值 (°C)"_s);
    row(2, u"text"_s, u"湿度参考值 (%RH)"_s, u"湿度参考值 (%RH)"_s);
    row(2, u"spin button"_s, u"温度容差"_s, u"容差 ±"_s);
    row(2, u"spin button"_s, u"湿度容差"_s, u"容差 ±"_s);
    row(2, u"text"_s, u"第二点温度参考值 (°C)"_s, u"温度参考值 (°C)"_s);
    row(2, u"text"_s, u"第二点湿度参考值 (%RH)"_s, u"湿度参考值 (%RH)"_s);
    row(2, u"text"_s, u"校准步骤"_s, QString());
    row(2, u"table"_s, u"校准结果"_s, QString());
    // 记录
    row(3, u"text"_s, u"校准记录文件"_s, u"文件"_s);
    row(3, u"push button"_s, u"选择校准记录文件…"_s, QString());
    // 批量校准
    row(4, u"table"_s, u"装载的传感器"_s, QString());
    row(4, u"push button"_s, u"载入查找结果"_s, QString());
    row(4, u"spin button"_s, u"间隔"_s, u"间隔"_s);
    row(4, u"spin button"_s, u"窗口"_s, u"窗口"_s);
    row(4, u"spin button"_s, u"温度容差"_s, u"温度容差"_s);
    row(4, u"spin button"_s, u"湿度容差"_s, u"湿度容差"_s);
    row(4, u"push button"_s, u"开始全部观察"_s, QString());
    row(4, u"table"_s, u"全部传感器的观察"_s, QString());
    row(4, u"combo box"_s, u"已记住的"_s, u"已记住的"_s);
    row(4, u"text"_s, u"名称"_s, u"名称"_s);
    row(4, u"text"_s, u"编号"_s, u"编号"_s);
    row(4, u"text"_s, u"证书编号"_s, u"证书编号"_s);
    row(4, u"spin button"_s, u"温度扩展不确定度 (k=2)"_s, u"温度扩展不确定度 (k=2)"_s);
    row(4, u"spin button"_s, u"湿度扩展不确定度 (k=2)"_s, u"湿度扩展不确定度 (k=2)"_s);
    row(4, u"text"_s, u"箱内参考温度"_s, u"箱内参考温度"_s);
    row(4, u"text"_s, u"箱内参考湿度"_s, u"箱内参考湿度"_s);
    row(4, u"combo box"_s, u"室内条件取自"_s, u"室内条件取自"_s);
    row(4, u"spin button"_s, u"室温"_s, u"室温"_s);
    row(4, u"spin button"_s, u"室内湿度"_s, u"室内湿度"_s);
    row(4, u"spin button"_s, u"箱内均匀度 ±温度"_s, u"箱内均匀度 ±温度"_s);
    row(4, u"spin button"_s, u"箱内均匀度 ±湿度"_s, u"箱内均匀度 ±湿度"_s);
    row(4, u"combo box"_s, u"判定规则"_s, u"判定规则"_s);
    row(4, u"spin button"_s, u"验收温度容差 ±"_s, u"验收温度容差 ±"_s);
    row(4, u"spin button"_s, u"验收湿度容差 ±"_s, u"验收湿度容差 ±"_s);
    row(4, u"push button"_s, u"稳定后全部校准"_s, QString());
    row(4, u"push button"_s, u"立即全部校准"_s, QString());
    row(4, u"push button"_s, u"取消校准"_s, QString());
    row(4, u"text"_s, u"批量校准步骤"_s, QString());
    // 历史, and the lab's details beside it
    row(5, u"text"_s, u"按标签筛选"_s, u"按标签筛选"_s);
    row(5, u"push button"_s, u"刷新"_s, QString());
    row(5, u"push button"_s, u"导出 CSV…"_s, QString());
    row(5, u"table"_s, u"校准过的传感器"_s, QString());
    row(5, u"table"_s, u"所选传感器的校准"_s, QString());
    row(5, u"text"_s, u"实验室名称"_s, u"实验室名称"_s);
    row(5, u"text"_s, u"实验室地址"_s, u"实验室地址"_s);
    row(5, u"text"_s, u"客户"_s, u"客户"_s);
    row(5, u"text"_s, u"校准人"_s, u"校准人"_s);
    row(5, u"text"_s, u"批准人"_s, u"批准人"_s);
    row(5, u"spin button"_s, u"校准周期"_s, u"校准周期"_s);
}

// Each control is heard once on its step, under its own name, and labelled by the caption
// beside it.
void TestAssistantScreenReader::namedByItsCaption() {
    QFETCH(int, step);
    QFETCH(QString, role);
    QFETCH(QString, spoken);
    QFETCH(QString, caption);
    QString problem;
    const QList<Heard> all = heard(step, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QList<Heard> matches;
    for (const Heard& h : all) {
        if (h.role == role && Spoken(h) == spoken)
            matches << h;
    }
    QString seen;
    for (const Heard& h : all) {
        if (h.role == role)
            seen += u"\n  "_s + h.name + u" / "_s + h.labels.join(u", "_s);
    }
    QVERIFY2(matches.size() == 1, qPrintable(u"%1 heard as %2 %3 times; heard:%4"_s.arg(
                                      spoken, role, QString::number(matches.size()), seen)));
    if (!caption.isEmpty())
        QVERIFY2(matches.first().labels.contains(u"label:"_s + caption),
                 qPrintable(matches.first().labels.join(u", "_s)));
}

void TestAssistantScreenReader::noTwoFieldsSoundAlike_data() {
    QTest::addColumn<int>("step");
    QTest::newRow("查找传感器") << 0;
    QTest::newRow("观察") << 1;
    QTest::newRow("校准") << 2;
    QTest::newRow("记录") << 3;
    QTest::newRow("批量校准") << 4;
    QTest::newRow("历史") << 5;
}

// Whatever step is shown, every field, list and button a screen reader stops at has a name,
// and no two of them sound alike.
void TestAssistantScreenReader::noTwoFieldsSoundAlike() {
    QFETCH(int, step);
    QString problem;
    const QList<Heard> all = heard(step, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QHash<QString, QString> byName; // spoken name → role of the first control heard so
    QStringList faults;
    int controls = 0;
    for (const Heard& h : all) {
        // The text box inside the port list is the list's own: one field, one caption.
        if (!IsControl(h.role) || h.parentRole == u"combo box"_s)
            continue;
        ++controls;
        const QString spoken = Spoken(h);
        if (spoken.isEmpty())
            faults << u"a %1 without a name"_s.arg(h.role);
        else if (byName.contains(spoken))
            faults << u"a %1 and a %2 both heard as %3"_s.arg(byName.value(spoken), h.role, spoken);
        else
            byName.insert(spoken, h.role);
    }
    QVERIFY2(controls > 5, qPrintable(QString::number(controls)));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

QTEST_MAIN(TestAssistantScreenReader)
#include "tst_assistantscreenreader.moc"
