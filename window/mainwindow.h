#pragma once

#include "window/frmmain.h"

#include <QPoint>
#include <QWidget>

class CommControl;

// Design geometry is in twips; 15 twips make one device-independent pixel.
constexpr int TwipsToPixels(int twips) {
    return twips >= 0 ? (twips * 2 + 15) / 30 : -((-twips * 2 + 15) / 30);
}

// A straight line of the design, drawn 1 pixel wide between two points given in the
// parent's coordinates.
class DesignLine : public QWidget {
    Q_OBJECT
public:
    DesignLine(QPoint from, QPoint to, QWidget* parent);
    QPoint from() const { return m_from; }
    QPoint to() const { return m_to; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_from;
    QPoint m_to;
};

// The tool's one window, frmMain: builds every control of the design, fills in the FrmMain
// that the handlers work on and routes each control's event to its handler.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The serial control stays owned by the caller and must outlive the window.
    explicit MainWindow(CommControl& port, QWidget* parent = nullptr);
    ~MainWindow() override;

    FrmMain& form() { return m_form; }
    const FrmMain& form() const { return m_form; }

    // Start-up: run once after construction and before the first show().
    void load();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildSerialFrame();
    void buildModbusFrame();
    void buildAddressFrame();
    void buildQueryFrame();
    void nameFieldsForScreenReaders();
    void setTabOrder();
    void connectEvents();

    FrmMain m_form;
    bool m_centred = false;
};
