#include "assistantwindow/steadytabs.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A window laid out as the assistant's: the tabs in a layout, one page with a reading on it.
struct Window {
    QWidget top;
    QTabWidget* tabs = new QTabWidget;
    QLabel* reading = new QLabel(u"25.81 °C"_s);

    Window() {
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(reading);
        pageLayout->addStretch(1);
        tabs->addTab(page, u"观察"_s);
        new SteadyTabs(tabs);
        auto* layout = new QVBoxLayout(&top);
        layout->addWidget(tabs);
        top.resize(300, 200);
    }
};

} // namespace

class TestSteadyTabs : public QObject {
    Q_OBJECT

private slots:
    void newReadingLeavesTabBarUnpainted();
    void growingPageIsStillLaidOut();
};

// A reading of the same width relays the page, which is all it needs: the tab bar, far from
// it, is not drawn again.
void TestSteadyTabs::newReadingLeavesTabBarUnpainted() {
    Window window;
    window.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.top));
    QTest::qWait(100);
    PaintCount bar;
    PaintCount reading;
    window.tabs->tabBar()->installEventFilter(&bar);
    window.reading->installEventFilter(&reading);
    for (const QString& text : {u"52.81 °C"_s, u"25.18 °C"_s, u"81.25 °C"_s}) {
        const int before = reading.paints;
        window.reading->setText(text);
        QTRY_VERIFY(reading.paints > before);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(bar.paints, 0);
}

// A page that needs more room still gets it: the request reaches the window, which grows.
void TestSteadyTabs::growingPageIsStillLaidOut() {
    Window window;
    window.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.top));
    window.reading->setText(QString(120, u'8'));
    const int wanted = window.reading->sizeHint().width();
    QVERIFY(wanted > window.top.width());
    QTRY_VERIFY(window.reading->width() >= wanted);
}

QTEST_MAIN(TestSteadyTabs)
#include "tst_steadytabs.moc"
