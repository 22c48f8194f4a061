#pragma once

#include <QString>

struct Exchange;
struct FrmMain;

// What the reply in the received-data box is, in the window's language: its size, its CRC,
// whether it answers the request it followed, a Modbus exception and its meaning. Judged from
// the frames exchanged, never from the box's text. replyShown: the box shows the exchange's
// reply; a box emptied for a request says whether that request still awaits its reply.
QString ReplyDiagnosis(const Exchange& exchange, bool replyShown);

// The diagnosis of the reply the window shows now.
QString ReplyDiagnosis(const FrmMain& f);
