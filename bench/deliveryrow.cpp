/*
 * Writes one set of delivery figures as a line of key=value words, and turns such words back into
 * figures. One table ties each key to a member, and both directions loop over it, so a figure
 * added there is printed and read alike. The rate, the delivery name and the pairs are not plain
 * doubles and are handled beside the table.
 */
#include "bench/deliveryrow.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// The member pointer lets one entry serve both ways: PrintRow reads through it and RowFigures
// assigns through it. What is cut by the decimals is lost to the reader: with 3, 99.98765 arrives
// as 99.988.
struct NumberField {
    const char* key;
    double DeliveryFigures::*member;
    int decimals; // as printed, and so as read back
};

// In the order they are printed; counts without decimals.
constexpr NumberField kNumberFields[] = {
    {"polls", &DeliveryFigures::polls, 0},
    {"replies", &DeliveryFigures::repliesSent, 0},
    {"decoded", &DeliveryFigures::decoded, 0},
    {"lost", &DeliveryFigures::lost, 0},
    {"late", &DeliveryFigures::lateFromLine, 0},
    {"rate", &DeliveryFigures::ratePercent, 3},
    {"cpu", &DeliveryFigures::cpuMsPerPoll, 6},
    {"reads", &DeliveryFigures::readsPerReply, 6},
    {"wakeups", &DeliveryFigures::wakeupsPerReply, 6},
    {"paints", &DeliveryFigures::paintsPerPoll, 6},
    {"added", &DeliveryFigures::addedMedianMs, 6},
    {"tickmed", &DeliveryFigures::tickToWriteMedianMs, 6},
    {"replymed", &DeliveryFigures::replyToRowsMedianMs, 6},
    {"readmed", &DeliveryFigures::replyToReadMedianMs, 6},
    {"toolmed", &DeliveryFigures::readToRowsMedianMs, 6},
    {"p99", &DeliveryFigures::tickToWriteP99Ms, 6},
    {"untimed", &DeliveryFigures::untimedReplies, 0},
    {"floorpaints", &DeliveryFigures::floorPaintsPerCycle, 6},
};

// "tool/floor,tool/floor,...", as PrintRow writes the pairs.
std::vector<SlicePair> ParsePairs(const std::string& text) {
    std::vector<SlicePair> pairs;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        // An item without a slash is skipped, so empty text gives no pairs; "1.5/0.25,2/1" gives
        // two.
        const auto slash = item.find('/');
        if (slash == std::string::npos)
            continue;
        pairs.push_back({std::strtod(item.substr(0, slash).c_str(), nullptr),
                         std::strtod(item.substr(slash + 1).c_str(), nullptr)});
    }
    return pairs;
}

} // namespace

void PrintRow(const DeliveryFigures& d) {
    std::printf("row baud=%d delivery=%s", d.baud, d.delivery.c_str());
    for (const NumberField& field : kNumberFields)
        std::printf(" %s=%.*f", field.key, field.decimals, d.*field.member);
    std::printf(" pairs=");
    // Empty before the first pair, so no comma leads the list; without pairs the line ends in a
    // bare "pairs=".
    const char* separator = "";
    for (const SlicePair& pair : d.pairs) {
        std::printf("%s%.6f/%.6f", separator, pair.toolMsPerPoll, pair.floorMsPerCycle);
        separator = ",";
    }
    std::printf("\n");
}

DeliveryFigures RowFigures(const KeyValues& fields) {
    DeliveryFigures d;
    d.baud = static_cast<int>(NumberOf(fields, "baud"));
    d.delivery = TextOf(fields, "delivery");
    for (const NumberField& field : kNumberFields)
        d.*field.member = NumberOf(fields, field.key);
    d.pairs = ParsePairs(TextOf(fields, "pairs"));
    return d;
}
