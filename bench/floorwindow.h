#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;

// A bare Qt window that makes, every cycle, the widget updates one poll and its reply make in
// the tool: the busy and connected lamps, the two counters, the sent and received text boxes.
// No port, no decoding: the floor under the tool's own figures.
enum class FloorWidgets {
    // As the serial path's targets were set against: style-sheet lamps, plain text boxes.
    AsTheyStood,
    // As the window builds them now: lamps that fill their own ground, the window's byte boxes.
    LikeTheWindow,
};

class FloorWindow {
public:
    explicit FloorWindow(FloorWidgets widgets);

    // Shows the window and starts the cycle. onCycle, if given, runs at the start of each
    // cycle, before its updates, with the cycle's number counted from 1.
    void start(int intervalMs, std::function<void(int cycle)> onCycle = {});

private:
    void cycle();

    QWidget m_window;
    QLabel* m_busy = nullptr;
    QLabel* m_connected = nullptr;
    QLabel* m_polls = nullptr;
    QLabel* m_events = nullptr;
    QPlainTextEdit* m_sent = nullptr;
    QPlainTextEdit* m_received = nullptr;
    std::function<void(int)> m_onCycle;
    int m_cycles = 0;
};
