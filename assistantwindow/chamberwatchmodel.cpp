/*
 * Presents the chamber watch as a checkable table. refresh() copies the session's rows into
 * m_rows, and data() answers from that copy alone, so a view never sees a round half taken over.
 * Ticks are kept by address in m_picked, apart from the rows, and so outlast each new round of the
 * same sensors. A click on a box goes through setData() to setPicked(), which announces the change
 * with pickedChanged(); a listener then reads picked().
 */
#include "assistantwindow/chamberwatchmodel.h"

#include "assistantwindow/countdowntext.h"
#include "assistantwindow/readingtext.h"
#include "calibrating/chamberwatchsession.h"

#include <QBrush>
#include <QColor>

using namespace Qt::StringLiterals;

// The watch is borrowed, not owned, and must be alive whenever refresh() runs. The table stays
// empty until the first refresh().
ChamberWatchModel::ChamberWatchModel(const ChamberWatchSession* watch, QObject* parent)
    : QAbstractTableModel(parent), m_watch(watch) {}

void ChamberWatchModel::refresh() {
    const QList<ChamberRow> rows = m_watch->rows();
    // The same load means the same addresses in the same order: 1, 2, 3 followed by 1, 3, 2 counts
    // as a new one. Comparing sizes first keeps m_rows.at(i) in range.
    bool sameSensors = rows.size() == m_rows.size();
    for (int i = 0; sameSensors && i < rows.size(); ++i)
        sameSensors = rows.at(i).address == m_rows.at(i).address;
    if (!sameSensors) {
        // A reset costs the view its selection, so it is kept for a changed load and not done each
        // round.
        beginResetModel();
        m_rows = rows;
        // A new load shows its first few sensors until the technician picks others.
        m_picked.clear();
        // A load of two sensors ticks both. The type is spelled out because size() and 3 differ in
        // type and std::min could not deduce one.
        for (int i = 0; i < std::min<qsizetype>(rows.size(), 3); ++i)
            m_picked.insert(rows.at(i).address);
        endResetModel();
        // Sent after the reset ends, so that a listener calling picked() gets the new rows and
        // ticks.
        emit pickedChanged();
        return;
    }
    m_rows = rows;
    // Without rows the last index would be row -1, which is no valid range to announce.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

// Walks the rows rather than the set, because a QSet has no fixed order; the result follows the
// table and leaves out addresses that have no row.
QList<std::uint8_t> ChamberWatchModel::picked() const {
    QList<std::uint8_t> out;
    for (const ChamberRow& row : m_rows) {
        if (m_picked.contains(row.address))
            out << row.address;
    }
    return out;
}

void ChamberWatchModel::setPicked(std::uint8_t address, bool picked) {
    // Setting the state it already has sends no signal, which stops a listener that writes the
    // tick back from looping.
    if (picked == m_picked.contains(address))
        return;
    if (picked)
        m_picked.insert(address);
    else
        m_picked.remove(address);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).address == address)
            emit dataChanged(index(i, Tag), index(i, Tag), {Qt::CheckStateRole});
    }
    emit pickedChanged();
}

std::uint8_t ChamberWatchModel::addressAt(int row) const {
    // Gives 0 for a row outside the table, including the -1 of no current row.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).address : 0;
}

int ChamberWatchModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ChamberWatchModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ChamberWatchModel::text(const ChamberRow& row, int column) const {
    // A spread or a trend needs at least two values; from one value the spread would be 0 and look
    // like perfect stability.
    const bool t = row.temperature.statistics.count > 1;
    const bool h = row.humidity.statistics.count > 1;
    switch (column) {
    case Tag:
        return row.tag;
    case Address:
        return QString::number(row.address);
    case Temperature:
        return row.reading ? HundredthsText(row.reading->temperature) : u"--"_s;
    case Humidity:
        return row.reading ? HundredthsText(row.reading->humidity) : u"--"_s;
    case TemperatureSpread:
        return t ? ReadingText(row.temperature.statistics.spread) : u"--"_s;
    case HumiditySpread:
        return h ? ReadingText(row.humidity.statistics.spread) : u"--"_s;
    case TemperatureTrend:
        return t ? TrendText(row.temperature.trend, 3) : u"--"_s;
    case HumidityTrend:
        return h ? TrendText(row.humidity.trend, 3) : u"--"_s;
    // The halves are judged separately, so a good temperature fit beside a poor humidity one still
    // shows its value, followed by " / --".
    case Predicted: {
        const QString temperature = row.temperaturePrediction.good()
                                        ? ReadingText(row.temperaturePrediction.finalValue)
                                        : u"--"_s;
        const QString humidity = row.humidityPrediction.good()
                                     ? ReadingText(row.humidityPrediction.finalValue)
                                     : u"--"_s;
        return u"%1 / %2"_s.arg(temperature, humidity);
    }
    // Silence is tested before stability, so a sensor that stopped answering is not shown as
    // stable. Otherwise the lower bound is shown, with the expected time added when there is one:
    // 61 500 ms reads "1:02".
    case State:
        if (!row.answering)
            return tr("无应答");
        if (row.stable)
            return tr("稳定");
        if (row.msExpected)
            return tr("至少还需 %1，预计 %2")
                .arg(CountdownText(row.msAtLeast), CountdownText(*row.msExpected));
        return tr("至少还需 %1").arg(CountdownText(row.msAtLeast));
    default:
        return {};
    }
}

QVariant ChamberWatchModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ChamberRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return text(row, index.column());
    case Qt::CheckStateRole:
        // Other columns return an empty variant, which draws no box; Qt::Unchecked would draw an
        // empty one.
        if (index.column() == Tag)
            return m_picked.contains(row.address) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == Tag || index.column() == State
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Same precedence as in text(): a silent row is red even if it is also marked stable.
    case Qt::ForegroundRole:
        if (index.column() == State && !row.answering)
            return QBrush(QColor(0xC0, 0x30, 0x30));
        if (index.column() == State && row.stable)
            return QBrush(QColor(0x2E, 0x8B, 0x3E));
        return {};
    case Qt::ToolTipRole:
        if (index.column() == Tag)
            return tr("勾选的传感器显示在图中");
        if (index.column() == State && row.msExpected)
            return tr("至少：读数从现在起不再变化时；预计：按稳定过程的拟合");
        return {};
    default:
        return {};
    }
}

// Accepts nothing but the tag's tick. setPicked() sends dataChanged() itself, so it is not
// repeated here.
bool ChamberWatchModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != Tag || role != Qt::CheckStateRole)
        return false;
    setPicked(addressAt(index.row()), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ChamberWatchModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Without this flag the box would be drawn but a click would not change it.
    if (index.column() == Tag)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ChamberWatchModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Tag:
        return tr("标签");
    case Address:
        return tr("地址");
    case Temperature:
        return tr("温度 °C");
    case TemperatureSpread:
        return tr("温度极差");
    case TemperatureTrend:
        return tr("温度趋势");
    case Humidity:
        return tr("湿度 %RH");
    case HumiditySpread:
        return tr("湿度极差");
    case HumidityTrend:
        return tr("湿度趋势");
    case Predicted:
        return tr("预计稳定值 °C / %RH");
    case State:
        return tr("状态");
    default:
        return {};
    }
}
