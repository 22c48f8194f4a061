/*
 * Runs the assistant's measurements one after another and puts their figures into a table.
 * RunAssistant() either fills a table of its own through AddAssistantSections() or measures Watch
 * alone for a length in minutes, then prints the result to stdout.
 */
#include "bench/assistantsections.h"

#include "bench/console.h"
#include "bench/findscenario.h"
#include "bench/sweepscenario.h"
#include "bench/watchscenario.h"
#include "finding/portscan.h"

#include <cstdio>

using namespace Qt::StringLiterals;

void AddAssistantSections(FigureTable& table, const Options& o, const std::string& scratch,
                          const std::string& logDir) {
    say(u"The assistant's Find: one sensor at the rate Find reaches last, byte and usb16 ..."_s);
    const FindFigures find = MeasureFind(o, scratch, logDir);
    // Adding 999'999 before the division rounds up to whole seconds: a count of 1'000'001 gives 2,
    // so "at most" holds.
    say(u"The assistant's sweep of addresses 1 to 247 at four rates on an empty line: "
        u"at most %1 s ..."_s.arg((FullSweepTime().planned.count() + 999'999) / 1'000'000));
    const SweepFigures sweep = MeasureSweep(o, scratch);
    say(u"The assistant's Watch at 1 s with the plot shown: %1 s ..."_s.arg(o.watchSeconds));
    const WatchFigures watch = MeasureWatch(o, scratch, logDir, o.watchSeconds);
    AddFindRows(table, find);
    AddSweepRows(table, sweep);
    AddWatchRows(table, watch);
}

int RunAssistant(const Options& o, const std::string& scratch) {
    // Without a log folder the raw figures go to the scratch folder.
    const std::string logDir = o.logDir.empty() ? scratch : o.logDir;
    FigureTable table;
    if (o.watchSoak) {
        say(u"The assistant's Watch at 1 s with the plot shown: %1 min ..."_s.arg(o.minutes));
        AddWatchRows(table, MeasureWatch(o, scratch, logDir, o.minutes * 60));
    } else {
        AddAssistantSections(table, o, scratch, logDir);
    }
    say(QString());
    std::fputs(table.render().toLocal8Bit().constData(), stdout);
    say(u"\n%1 figure(s) missed their target."_s.arg(table.misses()));
    // Missed targets are only reported in the text; the status stays 0.
    return 0;
}
