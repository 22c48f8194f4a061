/*
 * Keeps probe tags and reference instruments in two tables of the history database and reads them
 * back. The remember methods insert a row or update the one with the same key, so a key holds only
 * its latest values. Each method runs its own query and on failure puts the driver's message in
 * m_error. Success does not clear that message, and the reading methods return the same empty
 * result for a failure as for no rows, so errorText() belongs to the last failure, not necessarily
 * the last call.
 */
#include "records/rememberedsetup.h"

#include "records/csvtext.h"
#include "records/historydatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// Qt SQL writes a null QString as NULL; these columns hold text, empty or not.
QString NotNull(const QString& text) {
    // A NULL in a key column would also match no earlier row in ON CONFLICT, as SQL treats NULLs
    // as distinct there.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

RememberedSetup::RememberedSetup(HistoryDatabase& database) : m_database(database) {}

bool RememberedSetup::rememberTag(const RememberedTag& t) {
    QSqlQuery q(m_database.connection());
    // ON CONFLICT needs a unique key on line and address; excluded is the row that could not be
    // inserted. Tagging COM3 address 5 as A and later as B leaves one row, with B.
    q.prepare(uR"(INSERT INTO tags (line, address, tag, remembered) VALUES (:line, :address,
        :tag, :now) ON CONFLICT (line, address) DO UPDATE SET tag = excluded.tag,
        remembered = excluded.remembered)"_s);
    q.bindValue(u":line"_s, NotNull(t.line));
    q.bindValue(u":address"_s, t.address);
    q.bindValue(u":tag"_s, NotNull(t.tag));
    q.bindValue(u":now"_s, IsoTimeWithOffset(QDateTime::currentDateTime()));
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

std::optional<QString> RememberedSetup::tag(const QString& line, int address) {
    QSqlQuery q(m_database.connection());
    q.prepare(u"SELECT tag FROM tags WHERE line = :line AND address = :address"_s);
    q.bindValue(u":line"_s, line);
    q.bindValue(u":address"_s, address);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return std::nullopt;
    }
    // No row means nothing was remembered, which differs from a remembered empty tag: that comes
    // back as an empty string.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

QList<RememberedTag> RememberedSetup::tags(const QString& line) {
    QList<RememberedTag> tags;
    QSqlQuery q(m_database.connection());
    q.prepare(u"SELECT address, tag FROM tags WHERE line = :line ORDER BY address"_s);
    q.bindValue(u":line"_s, line);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return tags;
    }
    while (q.next())
        tags << RememberedTag{line, q.value(0).toInt(), q.value(1).toString()};
    return tags;
}

bool RememberedSetup::rememberReference(const ReferenceInstrument& r) {
    QSqlQuery q(m_database.connection());
    // The update keeps the row and its rowid, so only the new remembered value moves an instrument
    // to the front of references().
    q.prepare(uR"(INSERT INTO reference_instruments (name, serial, certificate, due,
        temperature_u, humidity_u, remembered) VALUES (:name, :serial, :certificate, :due,
        :t, :h, :now) ON CONFLICT (name, serial) DO UPDATE SET certificate = excluded.certificate,
        due = excluded.due, temperature_u = excluded.temperature_u,
        humidity_u = excluded.humidity_u, remembered = excluded.remembered)"_s);
    q.bindValue(u":name"_s, NotNull(r.name));
    q.bindValue(u":serial"_s, NotNull(r.serial));
    q.bindValue(u":certificate"_s, r.certificate);
    q.bindValue(u":due"_s, r.due.toString(Qt::ISODate));
    q.bindValue(u":t"_s, r.temperatureUncertainty);
    q.bindValue(u":h"_s, r.humidityUncertainty);
    // Milliseconds since the epoch sort the most recent first whatever the offset.
    q.bindValue(u":now"_s, QDateTime::currentMSecsSinceEpoch());
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

QList<ReferenceInstrument> RememberedSetup::references() {
    QList<ReferenceInstrument> references;
    QSqlQuery q(m_database.connection());
    // The rowid settles the order of instruments remembered in the same millisecond.
    if (!q.exec(uR"(SELECT name, serial, certificate, due, temperature_u, humidity_u
        FROM reference_instruments ORDER BY remembered DESC, rowid DESC)"_s)) {
        m_error = q.lastError().text();
        return references;
    }
    while (q.next()) {
        ReferenceInstrument r;
        // The indexes follow the column order of the SELECT above and must change with it.
        r.name = q.value(0).toString();
        r.serial = q.value(1).toString();
        r.certificate = q.value(2).toString();
        // Text that is not an ISO date gives an invalid QDate, not an error.
        r.due = QDate::fromString(q.value(3).toString(), Qt::ISODate);
        r.temperatureUncertainty = q.value(4).toDouble();
        r.humidityUncertainty = q.value(5).toDouble();
        references << r;
    }
    return references;
}
