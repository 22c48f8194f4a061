/*
 * Reads a fault from command words, prints it back, and applies it to a reply about to go out.
 * parseFault builds the Fault with its kind and, where the kind takes one, its number; describe
 * turns it back into the same words. applyFault then alters the reply bytes, moves the start time,
 * or returns false with a note when nothing is to be sent. It keeps no state of its own, and the
 * random generator belongs to the caller.
 */
#include "sim/fault.h"

#include "sim/words.h"

#include <algorithm>

namespace sim {

// Prints the form parseFault accepts: "late 200" is stored as Late with amount 200 and comes back
// as "late 200". Kinds without a number leave amount out.
std::string Fault::describe() const {
    switch (kind) {
    case None:
        return "none";
    case Silent:
        return "silent";
    case Late:
        return "late " + std::to_string(amount);
    case BadCrc:
        return "bad-crc";
    case Noise:
        return "noise " + std::to_string(amount);
    case Echo:
        return "echo";
    case Truncate:
        return "truncate " + std::to_string(amount);
    case Exception:
        return "exception " + std::to_string(amount);
    }
    return "none";
}

// Sets error only on failure. An empty word list is reported as an unknown fault with an empty
// name.
std::optional<Fault> parseFault(const std::vector<std::string>& words, std::string& error) {
    Fault fault;
    const std::string kind = words.empty() ? std::string() : words[0];
    // Doubles as a flag: 0 means the kind takes no number, anything else is the largest number
    // allowed.
    long limit = 0;
    if (kind == "none")
        fault.kind = Fault::None;
    else if (kind == "silent")
        fault.kind = Fault::Silent;
    else if (kind == "bad-crc")
        fault.kind = Fault::BadCrc;
    else if (kind == "echo")
        fault.kind = Fault::Echo;
    else if (kind == "late") {
        fault.kind = Fault::Late;
        limit = 600000;
    } else if (kind == "noise") {
        fault.kind = Fault::Noise;
        limit = 4096;
    } else if (kind == "truncate") {
        fault.kind = Fault::Truncate;
        limit = 4096;
    } else if (kind == "exception") {
        fault.kind = Fault::Exception;
        limit = 255;
    } else {
        error = "unknown fault '" + kind +
                "' (none, silent, late MS, bad-crc, noise N, echo, truncate N, exception N)";
        return std::nullopt;
    }
    const std::size_t wanted = limit > 0 ? 2 : 1;
    // The count is tested first, so words[1] is read only when it exists. "late" alone and "echo
    // 5" both fail here, each with its own message.
    if (words.size() != wanted || (limit > 0 && !parseLong(words[1], 0, limit, fault.amount))) {
        error = limit > 0 ? "fault " + kind + " needs a number from 0 to " + std::to_string(limit)
                          : "fault " + kind + " takes no number";
        return std::nullopt;
    }
    return fault;
}

// Expects a complete reply: bad-crc needs at least two bytes, and exception needs one byte of
// reply and two of request, otherwise at() throws.
bool applyFault(const Fault& fault, const Bytes& request, std::int64_t arrival,
                std::mt19937& random, Bytes& reply, std::int64_t& start, std::string& note) {
    switch (fault.kind) {
    case Fault::None:
        break;
    case Fault::Silent:
        note = "-- fault silent: no reply";
        return false;
    case Fault::Late:
        // Counts from the arrival of the request and replaces the start passed in, so the
        // turnaround is not added: 200 gives arrival plus 200,000,000 ns.
        start = arrival + fault.amount * 1'000'000;
        break;
    case Fault::BadCrc:
        // XOR with 0xFF flips every bit, so CRC bytes 79 84 become 86 7B and can't match by
        // chance.
        reply.at(reply.size() - 1) ^= 0xFF;
        reply.at(reply.size() - 2) ^= 0xFF;
        break;
    case Fault::Noise: {
        Bytes noisy(static_cast<std::size_t>(fault.amount));
        for (auto& b : noisy)
            b = static_cast<std::uint8_t>(random() & 0xFF);
        reply.insert(reply.begin(), noisy.begin(), noisy.end());
        break;
    }
    case Fault::Echo:
        reply = request;
        break;
    case Fault::Truncate:
        // The smaller size is used because resize would otherwise pad a short reply with zeros: a
        // 7-byte reply under "truncate 10" stays at 7 bytes.
        reply.resize(std::min(reply.size(), static_cast<std::size_t>(fault.amount)));
        break;
    // The high bit marks the function code as an exception: function 03 with amount 2 gives the
    // address, 83, 02 and then a fresh CRC. The address is read from the old reply before the
    // assignment replaces it.
    case Fault::Exception:
        // A device that is no KV4627S: it answers every request, from its own address, with
        // this exception code.
        reply = {reply.at(0), static_cast<std::uint8_t>(request.at(1) | 0x80),
                 static_cast<std::uint8_t>(fault.amount)};
        appendCrc(reply);
        break;
    }
    // "truncate 0" ends up here: a reply with no bytes left counts as no reply, and the note gives
    // the log its reason.
    if (reply.empty()) {
        note = "-- fault truncate 0: no reply";
        return false;
    }
    return true;
}

} // namespace sim
