#pragma once

#include <cstdint>
#include <vector>

// Which polls' replies the tool failed to show, and which the line itself delivered too late
// for any master to show.
//
// On a loaded machine the simulated sensor is now and then scheduled tens of milliseconds
// late, so a reply's last byte leaves after the next request is already on the wire. The
// window then starts the next poll (emptying the receive buffer) before that reply is whole,
// exactly as it must on a real bus; such a poll, and the one after it whose buffer the late
// bytes fall into, are the line's doing. Only a reply that was whole in time and never
// reached the rows is the tool's loss.
struct ReplyAccount {
    std::size_t lost = 0;         // answered in time, rows never updated: the tool's
    std::size_t lateFromLine = 0; // the reply's last byte too late for the next request
    bool paired = false;          // each request had exactly one reply, so polls were judged
};

// A reply counts as in time when its last byte left at least this long before the next
// request was written: the tool's latency target, its share of the gap.
inline constexpr std::int64_t kReplyGraceNs = 1'000'000;

// requests: when each poll's request was handed to the port; replies: when each reply's last
// byte was handed to the line; rowsUpdated: when the window finished with a whole reply; all
// CLOCK_MONOTONIC ns, sorted. When the counts of requests and replies differ the replies
// cannot be paired with their polls, and every poll without its rows counts as lost.
ReplyAccount AccountReplies(const std::vector<std::int64_t>& requests,
                            const std::vector<std::int64_t>& replies,
                            const std::vector<std::int64_t>& rowsUpdated);

// Whether a run's receive events fit the replies the window showed: one event per reply, and
// at most one more for each reply the line delivered too late, whose bytes arrive apart from
// the rest or in the next poll's buffer. Never fewer events than replies shown.
bool EventsFitReplies(std::int64_t events, std::size_t decoded, std::size_t lateFromLine);
