/*
 * Chooses the timing model for a paced reply and translates between models and their command
 * words. planDelivery passes count, start and character time on to one of three planners; the two
 * USB models share a planner and differ only in the latency, given in nanoseconds. parseDelivery
 * finds a word by comparing it with what deliveryName returns, so each spelling stands in one
 * place.
 */
#include "sim/delivery.h"

namespace sim {

std::vector<Chunk> planDelivery(Delivery delivery, std::size_t count, std::int64_t start,
                                std::int64_t characterNs) {
    switch (delivery) {
    case Delivery::Byte:
        return planByteDelivery(count, start, characterNs);
    case Delivery::Fifo:
        return planFifoDelivery(count, start, characterNs);
    case Delivery::Usb1:
        return planUsbDelivery(count, start, characterNs, 1'000'000);
    case Delivery::Usb16:
        return planUsbDelivery(count, start, characterNs, 16'000'000);
    }
    // Reached only by a value outside the enumerators; it is then treated as byte delivery.
    return planByteDelivery(count, start, characterNs);
}

std::optional<Delivery> parseDelivery(const std::string& name) {
    // A new model must be added to this list as well as to both switches, or its name will not
    // parse.
    for (const Delivery d : {Delivery::Byte, Delivery::Fifo, Delivery::Usb1, Delivery::Usb16}) {
        if (name == deliveryName(d))
            return d;
    }
    return std::nullopt;
}

std::string deliveryName(Delivery delivery) {
    switch (delivery) {
    case Delivery::Byte:
        return "byte";
    case Delivery::Fifo:
        return "fifo";
    case Delivery::Usb1:
        return "usb1";
    case Delivery::Usb16:
        return "usb16";
    }
    return "byte";
}

} // namespace sim
