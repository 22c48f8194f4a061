#pragma once

#include "sensorlink/sensorlink.h"

#include <QCoreApplication>
#include <QString>

// Why a port or a file could not be used, in the window's language. The operating system's
// own words (English on most systems) follow in parentheses only where no known cause says
// more.
class ProblemText {
    Q_DECLARE_TR_FUNCTIONS(ProblemText)

public:
    // The detail of a refused rate is the rate.
    static QString forPort(const QString& port, LinkProblem problem, const QString& detail);
    static QString forFile(const QString& path, const QString& detail);
};
