/*
 * Drives the window one named step at a time and checks what the window and the fake port made of
 * it. Run picks a branch by the step's text; the branch sets fields or port state, clicks a button
 * or feeds bytes in, then compares the result. The fixture belongs to the caller, so a step starts
 * from what earlier ones left, such as a closed port.
 */
#pragma once

// Steps of an operator's session with the real window over a fake serial control, for tests
// that look at what the window makes of a whole exchange.
#include "codec/hextext.h"
#include "tests/handlers/windowfixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace session {

using namespace Qt::StringLiterals;

inline const QString kStationMessage = u"你输入的设备地址格式有误!"_s;
inline const QString kClosedMessage = u"打开串口出错，请确定串口是否已被占用"_s;

// One step of an operator's session; a step that goes wrong fails the test.
inline void Run(WindowFixture& w, const QString& step) {
    // Baselines, since the fixture carries writes and messages over from earlier steps; the checks
    // compare growth, not totals.
    const qsizetype written = w.port.written.size();
    const qsizetype messages = w.messages.size();
    const auto click = [](QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); };
    if (step == u"poll"_s) {
        w.f.txtDataLength->setText(u"1"_s);
        click(w.f.comDoOnce);
        QCOMPARE(w.port.written.size(), written + 1);
    } else if (step == u"address query"_s) {
        click(w.f.cmdReadAdd);
        QCOMPARE(w.port.written.size(), written + 1);
    } else if (step.startsWith(u"reply "_s)) {
        const QByteArray reply = QByteArray::fromHex(step.mid(6).toLatin1());
        QVERIFY(w.port.receive(reply));
        QTRY_COMPARE(w.f.txtState->toPlainText(), FormatReceivedText(reply));
    } else if (step == u"poll stopped by an input check"_s) {
        const QString station = w.f.txtStationID->text();
        w.f.txtStationID->setText(u"x"_s);
        click(w.f.comDoOnce);
        // Put back before the checks, which may return early, so that a later poll finds its old
        // address again.
        w.f.txtStationID->setText(station);
        QCOMPARE(w.messages.size(), messages + 1);
        QCOMPARE(w.messages.last().text, kStationMessage);
    } else if (step == u"poll on a closed port"_s) {
        w.port.open = false;
        click(w.f.comDoOnce);
        QCOMPARE(w.messages.size(), messages + 1);
        QCOMPARE(w.messages.last().text, kClosedMessage);
    } else if (step == u"write on a closed port"_s) {
        w.port.open = false;
        w.f.txtValue[2]->setText(u"1.23"_s);
        click(w.f.cmdSet[0]);
        // 1.23 goes out in hundredths: 123 is 7B. The command box shows the frame although the
        // closing check expects no write.
        QCOMPARE(w.f.txtCommand->toPlainText(), u"FA 06 0A 00 00 7B DF BA "_s);
    } else if (step == u"address query on a closed port"_s) {
        w.port.open = false;
        click(w.f.cmdReadAdd);
        QCOMPARE(w.f.txtCommand->toPlainText(), u"FA 03 00 00 00 01 91 81 "_s);
    } else if (step == u"poll whose write fails"_s) {
        w.port.failNext(u"Output"_s);
        click(w.f.comDoOnce);
        // The count 00 01 needs a data length of 1, as the poll step sets it; start-up leaves 5
        // there.
        QCOMPARE(w.port.log.last(), u"Output=01 03 00 00 00 01 84 0A 00 (failed)"_s);
    } else if (step == u"write whose write fails"_s) {
        w.port.failNext(u"Output"_s);
        w.f.txtValue[2]->setText(u"1.23"_s);
        click(w.f.cmdSet[0]);
        QCOMPARE(w.port.log.last(), u"Output=FA 06 0A 00 00 7B DF BA (failed)"_s);
    } else if (step == u"poll kept silent by the count check"_s) {
        click(w.f.comDoOnce);
        QCOMPARE(w.messages.size(), messages);
    } else {
        QFAIL(qPrintable(u"unknown step: "_s + step));
    }
    // The bool converts to 1 or 0: one write for a poll or an address query, none for the other
    // steps, failed writes included.
    QCOMPARE(w.port.written.size() - written, qsizetype(step == u"poll"_s || step == u"address query"_s));
}

} // namespace session
