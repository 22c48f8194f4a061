#include "assistant/console.h"

#include <QFile>

namespace {

void Print(FILE* stream, const QString& line) {
    // Through QFile rather than C stdio's formatting, which follows the C locale's numbers. Not
    // in QIODevice::Text: on Windows the C stream itself ends each line with CR LF, and Text
    // made that CR CR LF.
    QFile file;
    if (!file.open(stream, QIODevice::WriteOnly))
        return;
    file.write(line.toUtf8() + '\n');
    file.flush();
}

} // namespace

void PrintOut(const QString& line) {
    Print(stdout, line);
}

void PrintError(const QString& line) {
    Print(stderr, line);
}
