#pragma once

#include <QByteArray>

class CommControl;
struct FrmMain;

// Before a request is built: bytes that came for an earlier request are thrown away, reads
// take every waiting byte as bytes, and no receive event fires until the new request arms it.
void ResetPortInput(CommControl& port);

// The parameter write and the address tools send only on an open port, showing connected;
// on a closed port (or one whose write fails) they show not connected instead.
void SendIfOpen(FrmMain& f, const QByteArray& bytes);
