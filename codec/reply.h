#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

struct DecodedReply {
    QString ReceivedText;
    QList<std::pair<int, QString>> RowTexts; // (row 0..4, text) in register order
    std::optional<QString> AddressText;      // for txtSetID(0) and txtStationID
};

// Reads whatever arrived under the mode of the last request; address, function code and CRC
// are deliberately not checked. startText is txtStartID's text at the time of decoding.
// Register data shorter than three bytes has no byte count and writes no row.
DecodedReply DecodeReply(const QByteArray& reply, std::int16_t replyMode, const QString& startText);
