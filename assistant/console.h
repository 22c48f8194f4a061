#pragma once

#include <QString>

// One line to standard output or standard error, written and flushed at once, as UTF-8.
void PrintOut(const QString& line);
void PrintError(const QString& line);
