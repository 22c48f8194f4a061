#pragma once

#include "finding/portscan.h"
#include "sensorlink/porttarget.h"
#include "sensorlink/sensorlink.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class SensorLink;

// Find over real ports, one port after the other, one probe at a time: PortScan's decisions
// carried out over a SensorLink. Progress, every frame and every sensor are reported as they
// happen; Cancel ends the probe under way at once.
class Finder : public QObject {
    Q_OBJECT

public:
    explicit Finder(QObject* parent = nullptr);
    ~Finder() override;

    void start(const QList<PortTarget>& ports, const FindOptions& options = {});
    // Ends the scan at once: finished(true) is emitted before this returns.
    void cancel();
    bool running() const { return m_running; }
    // The cause of the last portProblem, and the system's words or the refused rate, for a
    // text in another language than the message's English.
    LinkProblem lastProblem() const { return m_lastProblem; }
    QString lastProblemDetail() const { return m_lastProblemDetail; }

    QList<FoundSensor> results() const { return m_results; }

signals:
    // fraction 0..1; elapsed and the remaining estimate in milliseconds.
    void progress(double fraction, qint64 elapsedMs, qint64 remainingMs);
    void found(const FoundSensor& sensor);
    // No rate answered the address query cleanly on this port (a sweep follows if asked for).
    void noCleanReply(const QString& port);
    // The sweep of addresses begins, at these rates in this order: every rate when no clean
    // reply came (or the sweep alone was asked for), else the rates that gave garbled bytes.
    void sweepStarted(const QString& port, const QList<int>& rates);
    // More than one sensor answered on this port: a write to 250 would reach them all.
    void severalSensors(const QString& port, int count);
    // The port could not be opened, or vanished during the scan; the scan goes on elsewhere.
    void portProblem(const QString& port, const QString& message);
    void frameSent(const QString& port, const QByteArray& bytes);
    void frameReceived(const QString& port, const QByteArray& bytes);
    void finished(bool cancelled);

private:
    void reportProblem(const QString& port, const QString& message, LinkProblem problem,
                       const QString& detail);
    void nextPort();
    void sendNext();
    void onExchange(const ExchangeResult& result);
    void endPort();
    void reportProgress();
    void dropLink();

    std::unique_ptr<SensorLink> m_link;
    QList<PortTarget> m_ports;
    FindOptions m_options;
    int m_portIndex = -1;
    std::unique_ptr<PortScan> m_scan;
    QList<FoundSensor> m_results;
    QElapsedTimer m_elapsed;
    bool m_running = false;
    bool m_announcedSweep = false;
    int m_generation = 0; // queued steps of an earlier run are dropped
    LinkProblem m_lastProblem = LinkProblem::None;
    QString m_lastProblemDetail;
};
