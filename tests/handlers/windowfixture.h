#pragma once

#include "tests/support/fakecommcontrol.h"
#include "tests/support/messagerecorder.h"
#include "window/frmmain.h"
#include "window/mainwindow.h"

#include <QTest>

// The real window over a fake serial control, with every message box recorded instead of
// shown.
class WindowFixture : public MessageRecorder {
public:
    FakeCommControl port;
    MainWindow window{port};
    FrmMain& f = window.form();

    WindowFixture() { recordMessagesOf(f); }

    // Start-up with port 1 free, then a clean operation log.
    void loadWithPortOpen() {
        window.load();
        port.log.clear();
    }

    // The same, on a window shown and exposed first, for what only a window on screen gives:
    // a tooltip, an accessibility bus.
    [[nodiscard]] bool showWithPortOpen() {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        loadWithPortOpen();
        return true;
    }

    QString frontImage() const { return FrontImageName(f); }
};
