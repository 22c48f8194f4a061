#include "window/porthandling.h"

#include "codec/numbers.h"
#include "serial/commcontrol.h"
#include "window/frmmain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The line format is fixed: only the baud rate varies.
QString SettingsText(const FrmMain& f) {
    return QString::number(f.CommRate) + u",N,8,1"_s;
}

// Start-up looks for its defaults among the first 24 entries only; both lists hold them near
// the top (9600 third, COM1 first), so the limit never hides one.
int FindEntry(const QComboBox* list, const QString& text) {
    const int last = std::min(list->count(), 24);
    for (int i = 0; i < last; ++i) {
        if (list->itemText(i) == text)
            return i;
    }
    return -1;
}

bool ReadsOpen(const CommControl& port) {
    return port.portOpen().value_or(false);
}

} // namespace

void Form_Load(FrmMain& f) {
    CommControl& port = *f.MSComm1;

    f.txtStationID->setText(u"1"_s);
    f.txtDataLength->setText(u"5"_s);

    f.Combo2->clear();
    f.Combo2->addItems({u"2400"_s, u"4800"_s, u"9600"_s, u"19200"_s});

    f.CommNum = 1;
    f.CommRate = 9600;

    // Selecting from code runs the list's click handler at once, before start-up goes on.
    if (const int entry = FindEntry(f.Combo2, u"9600"_s); entry >= 0) {
        f.Combo2->setCurrentIndex(entry);
        Combo2_Click(f);
    }

    // No failure path here: a step the port refuses is skipped, and the first poll reports
    // a port that did not open.
    port.setCommPort(1);
    port.setInputMode(1);
    port.setInputLen(0);
    port.setInBufferCount(0);
    port.setOutBufferCount(0);
    port.setSThreshold(0);
    port.setRThreshold(1);
    port.setInputMode(1);
    port.setSettings(SettingsText(f));

    if (const int entry = FindEntry(f.Combo1, u"COM"_s + QString::number(f.CommNum)); entry >= 0) {
        f.Combo1->setCurrentIndex(entry);
        Combo1_Click(f);
    }

    f.LinkReady = true;
}

void Combo1_Click(FrmMain& f) {
    CommControl& port = *f.MSComm1;

    if (ReadsOpen(port))
        port.setPortOpen(false);

    const int index = f.Combo1->currentIndex();
    if (index == -1) {
        ShowMessage(f, u"请选择端口"_s);
        return;
    }

    // The position in the list, not the entry's text, names the port.
    port.setCommPort(index + 1);
    if (const auto inEffect = port.commPort())
        f.CommNum = static_cast<std::int16_t>(*inEffect);
    port.setSettings(SettingsText(f));

    if (ReadsOpen(port))
        return;
    port.setPortOpen(true); // a port that cannot be opened stays closed, silently
    port.setRThreshold(1);
    port.setInputMode(1);

    f.LinkReady = true;
}

void Combo2_Click(FrmMain& f) {
    CommControl& port = *f.MSComm1;

    const QString entry = f.Combo2->itemText(f.Combo2->currentIndex());
    if (const auto number = TextToNumber(entry)) {
        if (const auto rate = IntegerValue(*number))
            f.CommRate = *rate;
    }

    if (ReadsOpen(port)) {
        // The line speed can only change while the port is closed: reopen at the new rate.
        port.setPortOpen(false);
        port.setSettings(SettingsText(f));
        port.setPortOpen(true);
    } else {
        port.setSettings(SettingsText(f));
    }
}

void cmdCom_Click(FrmMain& f) {
    CommControl& port = *f.MSComm1;

    bool ok = false;
    if (const auto open = port.portOpen()) {
        if (!*open) {
            ok = port.setSettings(SettingsText(f));
            f.imgConnected->raise();
        } else {
            f.imgConnected->raise();
            ok = port.setPortOpen(false);
        }
    }
    if (ok)
        ok = port.setPortOpen(true);

    if (!ok) {
        f.imgNotConnected->raise();
        ShowMessage(f, u"串口已打开或被占用！"_s, MessageKind::OpenFailed);
    }
}

void Command1_Click(FrmMain& f) {
    f.imgNotConnected->raise();
    if (ReadsOpen(*f.MSComm1))
        f.MSComm1->setPortOpen(false);
}
