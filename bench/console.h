#pragma once

#include <QString>

// The bench's own lines on stdout, and its end on a failure (children ended first).
void say(const QString& text);
[[noreturn]] void fail(const QString& text);
