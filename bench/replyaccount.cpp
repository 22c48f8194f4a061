#include "bench/replyaccount.h"

#include <algorithm>
#include <limits>

namespace {

// Whether the window finished with a reply between this request and the next.
bool RowsUpdatedWithin(const std::vector<std::int64_t>& rowsUpdated, std::int64_t from,
                       std::int64_t to) {
    const auto it = std::upper_bound(rowsUpdated.begin(), rowsUpdated.end(), from);
    return it != rowsUpdated.end() && *it < to;
}

} // namespace

ReplyAccount AccountReplies(const std::vector<std::int64_t>& requests,
                            const std::vector<std::int64_t>& replies,
                            const std::vector<std::int64_t>& rowsUpdated) {
    ReplyAccount account;
    const std::size_t polls = requests.size();
    const auto nextRequest = [&](std::size_t k) {
        return k + 1 < polls ? requests[k + 1] : std::numeric_limits<std::int64_t>::max();
    };
    // The sensor answers every request once and in order, so the k-th reply is the k-th poll's.
    account.paired = replies.size() == polls;
    const auto late = [&](std::size_t k) {
        return account.paired && k + 1 < polls && replies[k] > nextRequest(k) - kReplyGraceNs;
    };
    for (std::size_t k = 0; k < polls; ++k) {
        if (late(k))
            ++account.lateFromLine;
        if (RowsUpdatedWithin(rowsUpdated, requests[k], nextRequest(k)))
            continue;
        const bool linesFault = late(k) || (k > 0 && late(k - 1));
        if (!linesFault)
            ++account.lost;
    }
    return account;
}

bool EventsFitReplies(std::int64_t events, std::size_t decoded, std::size_t lateFromLine) {
    const std::int64_t extra = events - static_cast<std::int64_t>(decoded);
    return extra >= 0 && extra <= static_cast<std::int64_t>(lateFromLine);
}
