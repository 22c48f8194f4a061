#include "assistantwindow/assistantsettings.h"

#include "records/historywords.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

// A value that is missing or unreadable keeps the default.
void Read(const QSettings& s, const QString& key, QString& value) {
    value = s.value(key).toString();
}

void Read(const QSettings& s, const QString& key, int& value) {
    bool ok = false;
    const int v = s.value(key).toInt(&ok);
    if (ok)
        value = v;
}

// Spreads and tolerances: only a value above 0 is one.
void Read(const QSettings& s, const QString& key, double& value) {
    bool ok = false;
    const double v = s.value(key).toDouble(&ok);
    if (ok && v > 0.0)
        value = v;
}

// Each setting's key beside its field, once, so that saving and loading cannot drift apart.
template <typename Settings, typename Visit> void ForEachSetting(Settings& v, Visit visit) {
    visit(u"sensor/port"_s, v.port);
    visit(u"sensor/baud"_s, v.baud);
    visit(u"sensor/address"_s, v.address);
    visit(u"sensor/extraWait"_s, v.extraWaitMs);
    visit(u"watch/interval"_s, v.intervalMs);
    visit(u"watch/span"_s, v.spanMinutes);
    visit(u"watch/window"_s, v.windowSeconds);
    visit(u"watch/temperatureSpread"_s, v.temperatureSpread);
    visit(u"watch/humiditySpread"_s, v.humiditySpread);
    visit(u"calibrate/temperatureTolerance"_s, v.temperatureTolerance);
    visit(u"calibrate/humidityTolerance"_s, v.humidityTolerance);
    visit(u"record/folder"_s, v.folder);
    visit(u"record/calibrationFile"_s, v.calibrationFile);
    visit(u"window/step"_s, v.step);
}

} // namespace

AssistantSettings LoadAssistantSettings(const QSettings& s) {
    AssistantSettings v;
    ForEachSetting(v, [&s](const QString& key, auto& value) { Read(s, key, value); });
    return v;
}

void SaveAssistantSettings(QSettings& s, const AssistantSettings& v) {
    ForEachSetting(v, [&s](const QString& key, const auto& value) { s.setValue(key, value); });
}

namespace {

// A chamber's uniformity may be 0 (not stated): any number at or above 0.
struct Uniformity {
    double& value;
};

void Read(const QSettings& s, const QString& key, Uniformity value) {
    bool ok = false;
    const double v = s.value(key).toDouble(&ok);
    if (ok && v >= 0.0)
        value.value = v;
}

void Read(const QSettings& s, const QString& key, DecisionRule& value) {
    const QString word = s.value(key).toString();
    // The history's words; one it does not know keeps the default.
    if (HistoryWords::rule(HistoryWords::rule(word)) == word)
        value = HistoryWords::rule(word);
}

void Write(QSettings& s, const QString& key, Uniformity value) {
    s.setValue(key, value.value);
}

void Write(QSettings& s, const QString& key, DecisionRule value) {
    s.setValue(key, HistoryWords::rule(value));
}

template <typename T> void Write(QSettings& s, const QString& key, const T& value) {
    s.setValue(key, value);
}

template <typename Settings, typename Visit> void ForEachChamberSetting(Settings& v, Visit visit) {
    visit(u"chamber/interval"_s, v.intervalMs);
    visit(u"chamber/window"_s, v.windowSeconds);
    visit(u"chamber/temperatureSpread"_s, v.temperatureSpread);
    visit(u"chamber/humiditySpread"_s, v.humiditySpread);
    visit(u"chamber/temperatureTolerance"_s, v.temperatureTolerance);
    visit(u"chamber/humidityTolerance"_s, v.humidityTolerance);
    visit(u"chamber/uniformityTemperature"_s, Uniformity{v.uniformityTemperature});
    visit(u"chamber/uniformityHumidity"_s, Uniformity{v.uniformityHumidity});
    visit(u"chamber/rule"_s, v.rule);
    visit(u"chamber/roomSensor"_s, v.roomSensor);
}

} // namespace

ChamberSettings LoadChamberSettings(const QSettings& s, const AssistantSettings& single) {
    ChamberSettings v;
    v.windowSeconds = single.windowSeconds;
    v.temperatureSpread = single.temperatureSpread;
    v.humiditySpread = single.humiditySpread;
    v.temperatureTolerance = single.temperatureTolerance;
    v.humidityTolerance = single.humidityTolerance;
    ForEachChamberSetting(v, [&s](const QString& key, auto&& value) { Read(s, key, value); });
    // A sensor's address is 1..247; anything else reads the room as entered.
    if (v.roomSensor < 0 || v.roomSensor > 247)
        v.roomSensor = 0;
    return v;
}

void SaveChamberSettings(QSettings& s, const ChamberSettings& v) {
    ChamberSettings copy = v;
    ForEachChamberSetting(copy, [&s](const QString& key, auto&& value) { Write(s, key, value); });
}

namespace {

constexpr int kLongestIntervalMonths = 120;

template <typename Details, typename Visit> void ForEachLabSetting(Details& v, Visit visit) {
    visit(u"lab/name"_s, v.lab.name);
    visit(u"lab/address"_s, v.lab.address);
    visit(u"lab/customer"_s, v.lab.customer);
    visit(u"lab/calibratedBy"_s, v.lab.calibratedBy);
    visit(u"lab/approvedBy"_s, v.lab.approvedBy);
    visit(u"lab/intervalMonths"_s, v.intervalMonths);
}

} // namespace

LabDetails LoadLabDetails(const QSettings& s) {
    LabDetails v;
    ForEachLabSetting(v, [&s](const QString& key, auto& value) { Read(s, key, value); });
    // An interval edited by hand into nonsense would make every sensor overdue, or none.
    if (v.intervalMonths < 1 || v.intervalMonths > kLongestIntervalMonths)
        v.intervalMonths = LabDetails().intervalMonths;
    return v;
}

void SaveLabDetails(QSettings& s, const LabDetails& v) {
    ForEachLabSetting(v, [&s](const QString& key, const auto& value) { s.setValue(key, value); });
}

CalibrationLab LabSettings() {
    return LoadLabDetails(QSettings()).lab;
}

int CalibrationIntervalMonths() {
    return LoadLabDetails(QSettings()).intervalMonths;
}
