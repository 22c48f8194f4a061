#pragma once

class QByteArray;
struct FrmMain;
struct RequestFrame;

// Every request goes out in these two steps, in this order; each caller puts its own window
// steps around them.
//
// The port readied for the request's reply: its reply mode set, the input reset (bytes that
// came for an earlier request are thrown away, reads take every waiting byte as bytes, no
// receive event until the request arms one), its sent text kept, and the receive threshold
// armed for its reply.
void ReadyPortForReply(FrmMain& f, const RequestFrame& request);

// The request's bytes written, and whether they reached the line recorded for the received
// box's diagnosis. False when the port refused them.
bool WriteRequest(FrmMain& f, const QByteArray& bytes);

// The parameter write and the address tools: the request is shown whether or not the port is
// open and written only if it is, with the lamp showing connected, or not connected on a
// closed port or a failed write; the received box is emptied for its reply.
void SendShownRequest(FrmMain& f, const RequestFrame& request);
