#pragma once

#include "calibration/batchrecord.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

class BatchCalibration;
class ChamberLoadTable;
class ChamberPlot;
class ChamberRecords;
class ChamberReferenceForm;
class ChamberResults;
class ChamberWatchModel;
class ChamberWatchSession;
class FindPage;
struct ChamberSettings;
class Messenger;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class SensorLink;
struct BatchRefusal;
struct BatchRequest;

// Step 5, 批量校准: a chamber-load on one line. The sensors the last Find saw are ticked and
// tagged, watched all together round by round, compared against one reference and calibrated
// in one settling, each at its own address; the results per sensor, the sensors that must be
// calibrated alone (handed to step 3), every step kept in the history and the certificates
// written at the end.
class ChamberPage : public QWidget {
    Q_OBJECT

public:
    // recordFolder: where the Record step keeps its files; each batch gets a folder in it.
    ChamberPage(SensorLink* link, const FindPage* find, Messenger* messenger,
                std::function<QString()> recordFolder, QWidget* parent = nullptr);
    ~ChamberPage() override;

    // The sensors the last Find saw on one line into the load, with their remembered tags.
    void loadFromFind();
    bool startWatch();
    void stopWatch();
    // "稳定后全部校准" (armed) or "立即全部校准"; false when refused (the reason is shown).
    bool calibrateAll(bool whenStable);
    void cancel();
    // Who and where, for the certificates.
    void setLab(const CalibrationLab& lab) { m_lab = lab; }
    // The step's own settings, as the technician left them.
    void applySettings(const ChamberSettings& settings);
    ChamberSettings settings() const;
    bool watching() const;
    // The port of the load (as the technician names it), empty before one is loaded.
    QString port() const { return m_port; }
    // A write may be on the line.
    bool writing() const;

    ChamberWatchSession* session() const { return m_watch; }
    BatchCalibration* batch() const { return m_batch; }
    ChamberLoadTable* loadTable() const { return m_load; }
    QPushButton* loadButton() const { return m_loadButton; }
    QLabel* lineLabel() const { return m_line; }
    QSpinBox* intervalField() const { return m_interval; }
    QSpinBox* windowField() const { return m_window; }
    QDoubleSpinBox* temperatureSpreadField() const { return m_temperatureSpread; }
    QDoubleSpinBox* humiditySpreadField() const { return m_humiditySpread; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* stopButton() const { return m_stop; }
    QTableView* watchTable() const { return m_table; }
    ChamberWatchModel* watchModel() const { return m_model; }
    ChamberPlot* plot() const { return m_plot; }
    QLabel* roundLabel() const { return m_round; }
    ChamberReferenceForm* referenceForm() const { return m_reference; }
    QDoubleSpinBox* temperatureToleranceField() const { return m_temperatureTolerance; }
    QDoubleSpinBox* humidityToleranceField() const { return m_humidityTolerance; }
    QPushButton* whenStableButton() const { return m_whenStable; }
    QPushButton* nowButton() const { return m_now; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* stateLabel() const { return m_state; }
    QPlainTextEdit* steps() const { return m_steps; }
    ChamberResults* results() const { return m_results; }
    QListWidget* aloneList() const { return m_alone; }
    QPushButton* aloneButton() const { return m_aloneButton; }
    QLabel* filesLabel() const { return m_files; }
    // The step log and the results, one tab each.
    QTabWidget* outcomeTabs() const { return m_outcome; }

signals:
    // The chamber-load is about to poll the line: the single-sensor watch must let go of it.
    void aboutToWatch();
    // The technician takes a sensor that must be alone on the line into the single-sensor
    // path.
    void aloneWanted(const QString& port, int baud, int address);

private:
    std::optional<BatchRequest> request(QString* problem);
    void fitTable();
    void onRound();
    void onLost(const QString& message);
    void onRecordChanged(const BatchRecord& record);
    void onEnded(const BatchRecord& record);
    void onAloneChosen();
    void showState();
    void say(const QString& line);
    QString tagOf(std::uint8_t address) const;
    QString refusalText(const BatchRefusal& refusal) const;

    SensorLink* m_link;
    const FindPage* m_find;
    Messenger* m_messenger;
    std::function<QString()> m_recordFolder;
    std::unique_ptr<ChamberRecords> m_records;
    ChamberWatchSession* m_watch;
    BatchCalibration* m_batch;
    CalibrationLab m_lab;
    QString m_port;
    int m_baud = 0;
    QString m_batchNumber;
    bool m_historySaid = false;

    ChamberLoadTable* m_load;
    QPushButton* m_loadButton;
    QLabel* m_line;
    QSpinBox* m_interval;
    QSpinBox* m_window;
    QDoubleSpinBox* m_temperatureSpread;
    QDoubleSpinBox* m_humiditySpread;
    QPushButton* m_start;
    QPushButton* m_stop;
    ChamberWatchModel* m_model;
    QTableView* m_table;
    ChamberPlot* m_plot;
    QLabel* m_round;
    ChamberReferenceForm* m_reference;
    QDoubleSpinBox* m_temperatureTolerance;
    QDoubleSpinBox* m_humidityTolerance;
    QPushButton* m_whenStable;
    QPushButton* m_now;
    QPushButton* m_cancel;
    QLabel* m_state;
    QPlainTextEdit* m_steps;
    ChamberResults* m_results;
    QListWidget* m_alone;
    QPushButton* m_aloneButton;
    QLabel* m_files;
    QTabWidget* m_outcome;
};
