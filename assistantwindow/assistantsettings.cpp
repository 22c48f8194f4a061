#include "assistantwindow/assistantsettings.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

int IntOr(const QSettings& s, const QString& key, int fallback) {
    bool ok = false;
    const int v = s.value(key).toInt(&ok);
    return ok ? v : fallback;
}

double DoubleOr(const QSettings& s, const QString& key, double fallback) {
    bool ok = false;
    const double v = s.value(key).toDouble(&ok);
    return ok && v > 0.0 ? v : fallback;
}

} // namespace

AssistantSettings LoadAssistantSettings(const QSettings& s) {
    AssistantSettings v;
    v.port = s.value(u"sensor/port"_s).toString();
    v.baud = IntOr(s, u"sensor/baud"_s, v.baud);
    v.address = IntOr(s, u"sensor/address"_s, v.address);
    v.extraWaitMs = IntOr(s, u"sensor/extraWait"_s, v.extraWaitMs);
    v.intervalMs = IntOr(s, u"watch/interval"_s, v.intervalMs);
    v.spanMinutes = IntOr(s, u"watch/span"_s, v.spanMinutes);
    v.windowSeconds = IntOr(s, u"watch/window"_s, v.windowSeconds);
    v.temperatureSpread = DoubleOr(s, u"watch/temperatureSpread"_s, v.temperatureSpread);
    v.humiditySpread = DoubleOr(s, u"watch/humiditySpread"_s, v.humiditySpread);
    v.temperatureTolerance =
        DoubleOr(s, u"calibrate/temperatureTolerance"_s, v.temperatureTolerance);
    v.humidityTolerance = DoubleOr(s, u"calibrate/humidityTolerance"_s, v.humidityTolerance);
    v.folder = s.value(u"record/folder"_s).toString();
    v.calibrationFile = s.value(u"record/calibrationFile"_s).toString();
    v.step = IntOr(s, u"window/step"_s, v.step);
    return v;
}

void SaveAssistantSettings(QSettings& s, const AssistantSettings& v) {
    s.setValue(u"sensor/port"_s, v.port);
    s.setValue(u"sensor/baud"_s, v.baud);
    s.setValue(u"sensor/address"_s, v.address);
    s.setValue(u"sensor/extraWait"_s, v.extraWaitMs);
    s.setValue(u"watch/interval"_s, v.intervalMs);
    s.setValue(u"watch/span"_s, v.spanMinutes);
    s.setValue(u"watch/window"_s, v.windowSeconds);
    s.setValue(u"watch/temperatureSpread"_s, v.temperatureSpread);
    s.setValue(u"watch/humiditySpread"_s, v.humiditySpread);
    s.setValue(u"calibrate/temperatureTolerance"_s, v.temperatureTolerance);
    s.setValue(u"calibrate/humidityTolerance"_s, v.humidityTolerance);
    s.setValue(u"record/folder"_s, v.folder);
    s.setValue(u"record/calibrationFile"_s, v.calibrationFile);
    s.setValue(u"window/step"_s, v.step);
}
