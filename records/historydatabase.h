#pragma once

#include <QSqlDatabase>
#include <QString>

// The calibration history's SQLite file, through Qt SQL's SQLite driver: opened (made on first
// use, with its folder), brought up to the schema this program knows, in WAL mode so that a
// reader never waits for a run being written, and every change committed as it happens.
class HistoryDatabase {
public:
    enum class Missing { Create, Refuse };

    HistoryDatabase();
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // False with errorText() when the file cannot be made, opened or brought up to date, or
    // was written by a newer program (its schema is left untouched).
    bool open(const QString& path, Missing missing = Missing::Create);
    void close();
    bool isOpen() const;
    QString path() const { return m_path; }
    QString errorText() const { return m_error; }
    QSqlDatabase connection() const;

    // The schema this program writes (PRAGMA user_version).
    static int knownVersion();

    // Loads Qt's SQLite driver without opening a file. A window calls it as it starts, before
    // any serial port is open: under Wine a first load of the driver among the serial port's
    // threads crashed or hung in the loader, right after Find.
    static void loadDriver();

private:
    bool fail(const QString& text);
    // Each returns why it could not, or an empty string; their queries are gone when they
    // return, so that a failure can close the connection.
    QString setUp();
    QString migrate();

    QString m_connection;
    QString m_path;
    QString m_error;
};

// Where the history lives: the file named by KV4627S_HISTORY when set (tests, scripts, a lab
// that keeps it on a share), else history.sqlite in the assistant's data folder.
QString DefaultHistoryPath();
