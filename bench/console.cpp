/*
 * Prints lines that are flushed at once, and ends the bench with status 1; std::exit runs no
 * destructors of locals, so fail signals the children itself.
 */
#include "bench/console.h"

#include "bench/childprocess.h"

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

void say(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void fail(const QString& text) {
    ChildProcess::killAllFromSignal();
    std::fputs((u"kv-bench: "_s + text + u"\n"_s).toLocal8Bit().constData(), stderr);
    std::exit(1);
}
