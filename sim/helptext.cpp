/*
 * Holds the simulator's help as one constant string, covering options, registers, timing,
 * collisions and the commands on stdin. Nothing in it is generated from the code, so names, ranges
 * and defaults are repeated by hand and have to be changed in both places. The fault kinds are
 * also spelled in parseFault, the delivery models in deliveryName, the limits of the set command
 * in setCommand, and the 14-byte FIFO level in planFifoDelivery.
 */
#include "sim/helptext.h"

namespace sim {

// A raw string literal keeps line breaks, quotes and backslashes exactly as typed, so the column
// layout here is what the user sees. The text starts right after the opening parenthesis to avoid
// a blank first line, and it ends with a newline. A closing parenthesis directly followed by a
// double quote would end the literal early, so the wording must avoid that pair. The text contains
// percent signs ("63 % of the way"), so it has to be printed as data and not used as a printf
// format.
const char* const kHelpText =
    R"(Usage: kv4627s-sim [options]

Simulates a KV4627S temperature/humidity sensor speaking Modbus RTU. By default it creates a
pseudo-terminal and prints the path of its slave side as the first line on stdout; open that
path as the serial port.

Options:
  --address N       bus address of the sensor, 1..247 (default 1); it also answers 250.
                    Several different ones, e.g. 3,7,12: that many sensors on one line
  --baud N          the rate the sensor serves at from the start (2400, 4800, 9600 or
                    19200; default 9600, as sensors leave the factory); register 4 reads N.
                    One per sensor with several addresses: --address 1,5,6 --baud
                    9600,19200,19200 (one value: all of them)
  --any-rate        answer at whatever rate the port is set to, until a rate is written (not
                    with --baud)
  --garble          a request at a rate the sensor does not serve gets junk instead of silence
                    (see Baud rate below)
  --keep-offsets A  the sensor at address A (or several: 3,7) answers an offset write (0A00,
                    0A02) as taken, echo and all, but keeps the offset it had, so a read-back
                    differs from what was written; the command "set keep-offsets" switches it
  --refuse-own-writes A
                    the sensor at address A (or several: 3,7) answers an offset write (0A00,
                    0A02) at its own address with exception 02 and keeps its offset; at 250 it
                    takes it as any sensor does (one that must be calibrated alone on its line)
  --device PATH     serve on this existing serial device instead of a new pseudo-terminal
  --link PATH       also create a symbolic link PATH to the port (removed on exit)
  --steady          no slow wander (drift) of temperature and humidity, for repeatable replies
  --temp C          raw temperature in degrees Celsius (default 25.00)
  --hum P           raw relative humidity in percent (default 60.00)
  --tau S           time constant in seconds with which "set temp" and "set hum" move the
                    true value toward the new one (default 0: at once); one per sensor with
                    several addresses (--address 3,7 --tau 20,60), one value for all
  --bias-temp B     what the sensor's element reads above the true temperature, in degrees
                    Celsius (-50..50, default 0): the error a calibration corrects; one per
                    sensor with several addresses (--bias-temp 0.3,-0.2), one value for all
  --bias-hum B      the same for relative humidity, in percent (-50..50, default 0)
  --noise-temp SD   gaussian measurement noise, standard deviation in degrees Celsius
  --noise-hum SD    the same for relative humidity, in percent (both default 0)
  --turnaround MS   pause between the end of a request and the reply (default 2 ms); one per
                    sensor with several addresses (--address 3,7 --turnaround 2,30), one value
                    for all
  --no-pacing       write each reply in one go after the turnaround, not at the line's speed
  --delivery MODEL  how a paced reply reaches the reader of the port (default byte):
                      byte   each byte as it arrives, as a bare UART with no FIFO does
                      fifo   a 16550-style UART FIFO: 14 bytes at a time as soon as 14 are in,
                             the rest 4 idle character times after the last byte
                      usb1   a USB serial adapter with a 1 ms latency timer: what arrived
                             within 1 ms of the first byte into its empty buffer, in one chunk
                             (at most 62 bytes, a full packet, go at once)
                      usb16  the same with 16 ms, the default of FTDI-style adapters
  --timestamps      log each "tx" line once the reply has gone, ending in " t=NS": the
                    CLOCK_MONOTONIC time in ns at which its last byte was handed to the
                    port (just before that write)
  --fault KIND      fault applied to every reply (as the fault command, e.g. "late 200")
  --seed N          seed for the random bytes of noise and flood, and for the measurement
                    noise: the same seed gives the same noise in each measuring cycle
  --help            show this text

Registers (function 3): 0 temperature x100, 1 humidity x100 (both calibrated: raw + offset),
2 temperature offset x100, 3 humidity offset x100 (signed), 4 baud rate. At address 250
register 0 reads as the sensor's address. Function 6 writes 0A00 and 0A02 (offsets), 0A04
(baud rate: 2400, 4800, 9600 or 19200) and 0B00 (address, 1..247). Bad register ranges or
values get a Modbus exception reply; other function codes with a known frame length get
exception 01; requests for other addresses and broadcasts get no reply.

Readings: the sensor measures once a second. Each reading is the true value as it stands at
the start of that second, plus the sensor's bias (--bias-temp, --bias-hum), plus the slow
wander unless --steady, plus that second's noise (--noise-temp, --noise-hum; each sensor its
own), plus the offset. The true value starts at
--temp and --hum; "set temp" and "set hum" move it from where it is toward the new value,
covering 63 % of the way in --tau seconds and 99 % in 5 x --tau (each sensor with its own
--tau). For repeatable calibration
runs use --steady with --tau, a small noise and --seed.

Replies are paced like an RS-485 line: 10 bits per byte at the baud rate the port is set to
(read from the terminal settings for every request; 9600 when unknown).

Baud rate: each sensor serves at one rate, 9600 unless --baud says otherwise; with --any-rate
it answers at whatever rate the port is set to until a rate is written to 0A04. A written
rate takes effect as on a real sensor: the reply to the write still goes out at the old rate,
and from then on the sensor serves at the new rate only, so the tool must switch its port to
the new rate. With --device the device itself is switched after the reply. A request that
comes at another rate gets no reply (on a real line it arrives as framing errors). With
--garble it gets instead what the port's UART would make of the sensor's reply sent at the
sensor's rate: every bit sampled at the port's rate, so a few bytes of junk of another length
whose CRC fails, the same every time; the sensor itself takes nothing from such a request (a
write changes nothing).

Several sensors: each answers requests to its own address and takes broadcasts. The address
query at 250 and a write to 250 reach all of them, and each answers after its own turnaround.
Replies that would be on the wire at the same time collide: as on a wired bus, where a low bit
from any driver wins, the port gets the bitwise AND of them as one frame whose CRC fails (with
one sensor it stays the clean reply). With turnarounds far enough apart (--turnaround 2,30 at
9600) the replies come one after the other, each clean. A write to 250 is taken by every
sensor. A fault acts on each reply that goes out on the line.

Commands on stdin, one per line, each acknowledged with a line "ok ..." (or "error ...")
on stdout:
  fault none|silent|late MS|bad-crc|noise N|echo|truncate N|exception N
                    silent: no reply; late: reply MS after the request; bad-crc: both CRC
                    bytes inverted; noise: N random bytes before the reply; echo: the
                    request comes back instead of the reply; truncate: only the first N
                    bytes of the reply; exception: a Modbus exception reply with code N
                    (1..255) instead, as a device that is no KV4627S gives
  vanish            close the port (as if the cable were pulled) and remove the link; the
                    simulator keeps running for further commands until quit or a signal
  return            the vanished device comes back on the same link (as if the cable were
                    plugged in again): a new pseudo-terminal, or the device reopened; the link
                    points at it again; answers "ok return PATH". The sensor keeps its
                    address, offsets and baud rate
  delivery MODEL    switch the delivery model (byte, fifo, usb1, usb16) for the next replies
  flood BYTES       write that many random bytes at once, without pacing
  send HEX...       write these bytes now, e.g. "send 01 03 02 00 01 79 84"
  set temp C | set hum P | set address N | set keep-offsets on|off
                    with several sensors temp, hum and keep-offsets set all of them, and
                    address needs "at A"; "set temp C at A" sets only the sensor at address
                    A; keep-offsets on: offset writes are confirmed but not taken (as
                    --keep-offsets)
  status            print the address and registers 0..4 of each sensor in turn ("status at
                    A": that sensor only), each followed by "bias-temp B", "bias-hum B" and
                    "tau S" where they are not 0
  quit              exit

Log: every received burst ("rx 01 03 ...") and every reply ("tx ...") goes to stderr.
SIGTERM and SIGINT end the simulator cleanly.
)";

} // namespace sim
