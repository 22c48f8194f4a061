#pragma once

#include <QObject>
#include <QSize>

class QTabWidget;

// Keeps a tab widget from repainting itself whole when a page only relaid its own contents.
// A tab widget answers every layout request from its pages by placing its tab bar and pages
// again and repainting everything; a page whose readings change each second asks for one
// each second. Where the tab widget's own size hints are the same as before, nothing it
// places would move, and the request goes no further: the page has already laid itself out.
class SteadyTabs : public QObject {
    Q_OBJECT

public:
    explicit SteadyTabs(QTabWidget* tabs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabWidget* m_tabs;
    QSize m_sizeHint;
    QSize m_minimumSizeHint;
};
