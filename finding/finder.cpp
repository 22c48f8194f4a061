/*
 * Searches a list of ports one at a time, sending the probes PortScan chooses over a SensorLink
 * and feeding the verdicts back. Control runs from nextPort to sendNext, then onExchange, which
 * returns to sendNext through the event loop; when the scan has no next probe or the port fails,
 * endPort queues the following port. m_scan and m_link belong to the port at m_portIndex. Queued
 * steps carry the m_generation they were made in, and start and cancel raise it, so a step from an
 * earlier run finds itself stale.
 */
#include "finding/finder.h"

#include "sensorlink/sensorlink.h"

Finder::Finder(QObject* parent) : QObject(parent) {}

Finder::~Finder() = default;

void Finder::start(const QList<PortTarget>& ports, const FindOptions& options) {
    if (m_running)
        return;
    m_ports = ports;
    m_options = options;
    m_results.clear();
    m_portIndex = -1;
    m_running = true;
    ++m_generation;
    m_elapsed.start();
    nextPort();
}

void Finder::cancel() {
    if (!m_running)
        return;
    m_running = false;
    ++m_generation;
    m_scan.reset();
    dropLink(); // closes the port; the exchange under way ends unheard
    // Emitted last, with scan and link already gone, so a slot may call start again from within
    // it.
    emit finished(true);
}

void Finder::nextPort() {
    // Ports that cannot be scanned are passed over in this loop. The condition is tested anew each
    // time because a slot on portProblem may have cancelled the run.
    while (m_running) {
        dropLink();
        m_scan.reset();
        if (++m_portIndex >= m_ports.size()) {
            m_running = false;
            reportProgress();
            emit finished(false);
            return;
        }
        const PortTarget& port = m_ports[m_portIndex];
        if (port.device.isEmpty()) {
            reportProblem(port.name, QStringLiteral("%1: no port behind this name").arg(port.name),
                          LinkProblem::NotFound, QString());
            continue;
        }
        m_scan = std::make_unique<PortScan>(port.name, m_options);
        // With an empty rate list the scan is over before its first probe, and next() below would
        // have nothing to dereference.
        if (m_scan->done())
            continue;
        m_link = std::make_unique<SensorLink>();
        m_link->setExtraWait(m_options.extraWait);
        if (!m_link->open(port.device, m_scan->next()->baud)) {
            reportProblem(port.name, m_link->errorText(), m_link->problem(),
                          m_link->systemDetail());
            continue;
        }
        const QString name = port.name;
        connect(m_link.get(), &SensorLink::frameSent, this,
                [this, name](const QByteArray& bytes) { emit frameSent(name, bytes); });
        connect(m_link.get(), &SensorLink::frameReceived, this,
                [this, name](const QByteArray& bytes) { emit frameReceived(name, bytes); });
        connect(m_link.get(), &SensorLink::finished, this, &Finder::onExchange);
        m_announcedSweep = false;
        sendNext();
        return;
    }
}

void Finder::sendNext() {
    const auto probe = m_scan->next();
    if (!probe) {
        endPort();
        return;
    }
    const QString& name = m_ports[m_portIndex].name;
    // Announced once for each port, at its first sweep probe. With Sweep::Only no address query
    // was asked, so the lack of a clean reply says nothing and is not reported.
    if (probe->kind == Probe::Kind::Sweep && !m_announcedSweep) {
        m_announcedSweep = true;
        if (m_options.sweep != FindOptions::Sweep::Only && m_scan->noCleanReply())
            emit noCleanReply(name);
        emit sweepStarted(name, m_scan->sweepRates());
    }
    if (probe->baud != m_link->baudRate() && !m_link->setBaudRate(probe->baud)) {
        reportProblem(name,
                      QStringLiteral("%1: the port refuses %2 baud").arg(name).arg(probe->baud),
                      LinkProblem::RateRefused, QString::number(probe->baud));
        // A refused rate ends the whole port; the rates after it are not tried.
        endPort();
        return;
    }
    if (!m_link->start(probe->request())) {
        reportProblem(name,
                      m_link->errorText().isEmpty()
                          ? QStringLiteral("%1: the port closed").arg(name)
                          : m_link->errorText(),
                      m_link->problem(), m_link->systemDetail());
        endPort();
    }
}

void Finder::onExchange(const ExchangeResult& result) {
    if (!m_running || !m_scan)
        return;
    // Sensors known before this answer. Those the answer adds stand from this index on, and just
    // these are reported.
    const int before = static_cast<int>(m_scan->found().size());
    m_scan->answer(result.verdict);
    const QList<FoundSensor> sensors = m_scan->found();
    for (int i = before; i < sensors.size(); ++i) {
        m_results.append(sensors[i]);
        emit found(sensors[i]);
    }
    if (m_scan->lineLost()) {
        // The link still exists here, so its error texts can be read; it is dropped when the
        // queued nextPort runs.
        reportProblem(m_ports[m_portIndex].name, m_link->errorText(), m_link->problem(),
                      m_link->systemDetail());
        endPort();
        return;
    }
    reportProgress();
    // The next probe from the event loop, so that a long scan never deepens the stack and a
    // cancel in between is heard.
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation] {
            if (m_running && m_scan && generation == m_generation)
                sendNext();
        },
        Qt::QueuedConnection);
}

void Finder::endPort() {
    if (m_scan) {
        const qsizetype count = m_scan->found().size();
        if (count > 1)
            emit severalSensors(m_ports[m_portIndex].name, static_cast<int>(count));
    }
    // Without a scan, a late result is ignored by onExchange. The next port is queued rather than
    // called, as sendNext may be running inside nextPort and a row of failing ports would
    // otherwise nest ever deeper.
    m_scan.reset();
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation] {
            if (generation == m_generation)
                nextPort();
        },
        Qt::QueuedConnection);
}

void Finder::dropLink() {
    if (!m_link)
        return;
    // The link may be the sender of the signal being handled: closed now, deleted later.
    m_link->disconnect(this);
    // Closed after the disconnect, so nothing the link emits while closing reaches the finder.
    m_link->close();
    m_link.release()->deleteLater();
}

void Finder::reportProgress() {
    const qint64 elapsed = m_elapsed.elapsed();
    qint64 remaining = m_scan ? m_scan->remainingTime().count() : 0;
    // Ports not yet begun: their address queries at least.
    for (int i = m_portIndex + 1; i < m_ports.size(); ++i)
        remaining += PortScan(m_ports[i].name, m_options).remainingTime().count();
    // After 3000 ms with 9000 ms still to come the fraction is 3000 / 12000 = 0.25. It can fall
    // back when a sweep is decided, since the remaining time grows then.
    const double fraction = elapsed + remaining > 0 ? static_cast<double>(elapsed) /
                                                          static_cast<double>(elapsed + remaining)
                                                    : 1.0;
    emit progress(m_running ? fraction : 1.0, elapsed, m_running ? remaining : 0);
}

void Finder::reportProblem(const QString& port, const QString& message, LinkProblem problem,
                           const QString& detail) {
    // Stored before the signal, so that a slot on portProblem reads the cause of this very
    // problem.
    m_lastProblem = problem;
    m_lastProblemDetail = detail;
    emit portProblem(port, message);
}
