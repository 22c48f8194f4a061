#pragma once

struct FrmMain;
struct RequestFrame;

// The two orders in which a request goes out; the port sees the same steps in both.
enum class SendOrder {
    // The poll: the caller has found the port open (or unreadable); the request goes on the
    // line before the window changes, and the caller shows it afterwards.
    LineFirst,
    // The parameter write and the address tools: the received bytes are cleared and the
    // request is shown first, then written only if the port is open, with the lamp showing
    // connected, or not connected on a closed port or a failed write.
    WindowFirst,
};

// Every request goes out here: its reply mode set, the input reset (bytes that came for an
// earlier request are thrown away, reads take every waiting byte as bytes, no receive event
// until the request arms one), its sent text kept, the receive threshold armed for its reply,
// its bytes written, and the exchange recorded once they are on the line.
void SendRequest(FrmMain& f, const RequestFrame& request, SendOrder order);
