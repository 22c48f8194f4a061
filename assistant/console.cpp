#include "assistant/console.h"

#include <QFile>

namespace {

void Print(FILE* stream, const QString& line) {
    // Through QFile rather than C stdio's formatting, which follows the C locale's numbers.
    QFile file;
    if (!file.open(stream, QIODevice::WriteOnly | QIODevice::Text))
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
