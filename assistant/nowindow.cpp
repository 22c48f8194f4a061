#include "assistant/nowindow.h"

#include "assistant/commandline.h"

#include <QFile>

int RunWithoutCommand(int, char*[]) {
    QFile err;
    if (err.open(stderr, QIODevice::WriteOnly | QIODevice::Text))
        err.write(UsageText().toUtf8());
    return 2;
}
