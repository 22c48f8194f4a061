/*
 * Turns the command line into an Options value and decides whether the simulator may start.
 * parseOptions() walks the arguments from left to right, storing values as they are accepted, and
 * stops at the first bad one with a message and status 2. The list parsers split at commas and
 * replace their target only when every part is valid. Checks that compare lists with the sensor
 * addresses wait for checkPerSensor() at the end, so the order of options does not matter to them.
 * An empty result means that startup goes on.
 */
#include "sim/options.h"

#include "sim/helptext.h"
#include "sim/words.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace sim {

namespace {

int usageError(const std::string& message) {
    std::fprintf(stderr, "kv4627s-sim: %s\nTry --help.\n", message.c_str());
    return 2;
}

// Empty parts are kept, so "3,,7" gives "3", "" and "7", and an empty text gives one empty part.
// The result therefore has at least one element, and judging an empty one is left to the number
// parsers.
std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        // Without a further comma, comma is npos and comma - from is still a huge count, which
        // substr() cuts off at the end of the text.
        parts.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos)
            return parts;
        from = comma + 1;
    }
}

// Addresses run from 1 to 247 and may not repeat: "3,7,3" fails at the second 3 and leaves
// addresses as it was. On success the whole list is replaced, so the default sensor 1 goes when
// --address is given.
bool parseAddresses(const std::string& text, std::vector<std::uint8_t>& addresses) {
    std::vector<std::uint8_t> parsed;
    for (const std::string& part : splitCommas(text)) {
        long address = 0;
        if (!parseLong(part, 1, 247, address) ||
            std::find(parsed.begin(), parsed.end(), address) != parsed.end())
            return false;
        parsed.push_back(static_cast<std::uint8_t>(address));
    }
    addresses = std::move(parsed);
    return true;
}

// Repeats are allowed here, unlike in parseAddresses(), because position matters:
// "9600,9600,19200" gives the third sensor its own rate.
bool parseBauds(const std::string& text, std::vector<int>& bauds) {
    std::vector<int> parsed;
    for (const std::string& part : splitCommas(text)) {
        long baud = 0;
        // The range check alone would let 7200 through, so the four rates are compared one by one.
        if (!parseLong(part, 2400, 19200, baud) ||
            (baud != 2400 && baud != 4800 && baud != 9600 && baud != 19200))
            return false;
        parsed.push_back(static_cast<int>(baud));
    }
    bauds = std::move(parsed);
    return true;
}

// One number, or one per sensor separated by commas, each within [min, max].
bool parseNumbers(const std::string& text, double min, double max, std::vector<double>& numbers) {
    std::vector<double> parsed;
    for (const std::string& part : splitCommas(text)) {
        double number = 0;
        if (!parseDouble(part, min, max, number))
            return false;
        parsed.push_back(number);
    }
    numbers = std::move(parsed);
    return true;
}

// Options that name sensors or give one value per sensor are checked once all are read, as
// --address may come after them.
std::optional<int> checkPerSensor(const Options& options) {
    const std::size_t sensors = options.addresses.size();
    // An empty list or a single rate fits any number of sensors; only a longer list must match, so
    // two rates for three addresses are refused.
    if (options.bauds.size() > 1 && options.bauds.size() != sensors)
        return usageError("--baud gives " + std::to_string(options.bauds.size()) + " rates for " +
                          std::to_string(sensors) +
                          " sensors: give one for all, or one per address");
    // These lists follow the same rule as the rates; a new per-sensor option with a list of
    // doubles needs a row here to have its length checked.
    const std::pair<const char*, const std::vector<double>*> lists[] = {
        {"--turnaround", &options.turnaroundMs},
        {"--bias-temp", &options.biasTemperature},
        {"--bias-hum", &options.biasHumidity},
        {"--tau", &options.tauSeconds}};
    for (const auto& [name, list] : lists)
        if (list->size() > 1 && list->size() != sensors)
            return usageError(std::string(name) + " gives " + std::to_string(list->size()) +
                              " values for " + std::to_string(sensors) +
                              " sensors: give one for all, or one per address");
    // The list of rates starts empty, so a filled one shows that --baud was given, whichever of
    // the two options came first.
    if (options.anyRate && !options.bauds.empty())
        return usageError("--any-rate and --baud exclude each other");
    // Each address listed must have a sensor: --address 3,7 with --keep-offsets 5 is refused.
    for (const std::uint8_t address : options.keepOffsets)
        if (std::find(options.addresses.begin(), options.addresses.end(), address) ==
            options.addresses.end())
            return usageError("--keep-offsets names address " + std::to_string(address) +
                              ", where no sensor is (see --address)");
    for (const std::uint8_t address : options.refuseOwnWrites)
        if (std::find(options.addresses.begin(), options.addresses.end(), address) ==
            options.addresses.end())
            return usageError("--refuse-own-writes names address " + std::to_string(address) +
                              ", where no sensor is (see --address)");
    return std::nullopt;
}

} // namespace

std::optional<int> parseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop goes on
        // behind it. At the end of the list it returns false and leaves out alone. The value is
        // not examined, so one starting with a dash is taken too, as --bias-temp -0.2 needs.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string text;
        // Help ends parsing at once, so later arguments are not looked at, while a bad option
        // before it has already returned 2.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelpText, stdout);
            return 0;
        } else if (arg == "--steady") {
            options.steady = true;
        } else if (arg == "--garble") {
            options.garble = true;
        } else if (arg == "--timestamps") {
            options.timestamps = true;
        } else if (arg == "--no-pacing") {
            options.pacing = false;
        } else if (arg == "--delivery") {
            // A missing value and an unknown word both end up as nullopt and share one message.
            const std::optional<Delivery> delivery =
                value(text) ? parseDelivery(text) : std::nullopt;
            if (!delivery)
                return usageError("--delivery needs byte, fifo, usb1 or usb16");
            options.delivery = *delivery;
        } else if (arg == "--address") {
            if (!value(text) || !parseAddresses(text, options.addresses))
                return usageError("--address needs a number from 1 to 247, or several different "
                                  "ones separated by commas (3,7,12)");
        } else if (arg == "--baud") {
            if (!value(text) || !parseBauds(text, options.bauds))
                return usageError("--baud needs 2400, 4800, 9600 or 19200, or one of them per "
                                  "sensor separated by commas (9600,19200)");
        } else if (arg == "--any-rate") {
            options.anyRate = true;
        } else if (arg == "--keep-offsets") {
            if (!value(text) || !parseAddresses(text, options.keepOffsets))
                return usageError("--keep-offsets needs the address of a sensor, or several "
                                  "different ones separated by commas (3,7)");
        } else if (arg == "--refuse-own-writes") {
            if (!value(text) || !parseAddresses(text, options.refuseOwnWrites))
                return usageError("--refuse-own-writes needs the address of a sensor, or several "
                                  "different ones separated by commas (3,7)");
        } else if (arg == "--device") {
            // An empty path is refused because Line::open() takes it as a request for a new
            // pseudo-terminal.
            if (!value(options.device) || options.device.empty())
                return usageError("--device needs a path");
        } else if (arg == "--link") {
            if (!value(options.link) || options.link.empty())
                return usageError("--link needs a path");
        } else if (arg == "--temp") {
            if (!value(text) || !parseDouble(text, -100, 200, options.temperature))
                return usageError("--temp needs degrees Celsius from -100 to 200");
        } else if (arg == "--hum") {
            if (!value(text) || !parseDouble(text, 0, 100, options.humidity))
                return usageError("--hum needs a relative humidity from 0 to 100");
        } else if (arg == "--tau") {
            if (!value(text) || !parseNumbers(text, 0, 86400, options.tauSeconds))
                return usageError("--tau needs seconds from 0 to 86400, or one value per sensor "
                                  "separated by commas (20,60)");
        } else if (arg == "--bias-temp" || arg == "--bias-hum") {
            const bool temp = arg == "--bias-temp";
            // arg still refers to the option's name although value() has moved i, so the message
            // can begin with it.
            if (!value(text) ||
                !parseNumbers(text, -50, 50, temp ? options.biasTemperature : options.biasHumidity))
                return usageError(arg + " needs " +
                                  (temp ? "degrees Celsius" : "percent humidity") +
                                  " from -50 to 50, or one value per sensor separated by commas "
                                  "(0.3,-0.2)");
        } else if (arg == "--noise-temp") {
            if (!value(text) || !parseDouble(text, 0, 10, options.noiseTemperature))
                return usageError(
                    "--noise-temp needs a standard deviation in degrees Celsius, 0 to 10");
        } else if (arg == "--noise-hum") {
            if (!value(text) || !parseDouble(text, 0, 20, options.noiseHumidity))
                return usageError(
                    "--noise-hum needs a standard deviation in percent humidity, 0 to 20");
        } else if (arg == "--turnaround") {
            if (!value(text) || !parseNumbers(text, 0, 10000, options.turnaroundMs))
                return usageError("--turnaround needs milliseconds from 0 to 10000, or one "
                                  "value per sensor separated by commas (2,30)");
        } else if (arg == "--seed") {
            long seed = 0;
            if (!value(text) || !parseLong(text, 0, 4294967295L, seed))
                return usageError("--seed needs a number from 0 to 4294967295");
            options.seed = static_cast<unsigned long>(seed);
        } else if (arg == "--fault") {
            if (!value(text))
                return usageError(
                    "--fault needs a kind, e.g. --fault bad-crc or --fault \"late 200\"");
            // Lets a fault be written without quotes: late=200 and late:200 both become the text
            // "late 200".
            std::replace(text.begin(), text.end(), '=', ' ');
            std::replace(text.begin(), text.end(), ':', ' ');
            std::string error;
            const std::optional<Fault> fault = parseFault(splitWords(text), error);
            if (!fault)
                return usageError(error);
            options.fault = *fault;
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    // By now a repeated option has replaced its earlier value, so the lists are checked against
    // the last --address only.
    return checkPerSensor(options);
}

} // namespace sim
