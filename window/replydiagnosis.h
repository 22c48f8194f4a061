#pragma once

#include <QString>

struct FrmMain;

// The received-data box's tooltip: what the last reply is, in the window's language (its
// size, its CRC, whether it answers the last request, a Modbus exception and its meaning).
// receivedText is txtState's text, sentText the last request's sent text, empty when none.
QString ReplyTooltip(const QString& receivedText, const QString& sentText);

// Shows ReplyTooltip over txtState when the operator hovers over it. It is worked out only
// then, from what the window already shows, so polling costs nothing more.
void InstallReplyTooltip(const FrmMain& f);
