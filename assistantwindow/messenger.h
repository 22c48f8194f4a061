#pragma once

#include <QString>

class QWidget;

// Every question and message the window puts to the technician goes through here, so a test
// can answer them without a nested event loop.
class Messenger {
public:
    virtual ~Messenger() = default;
    virtual void inform(QWidget* parent, const QString& text);
    virtual void warn(QWidget* parent, const QString& text);
    // True for yes.
    virtual bool ask(QWidget* parent, const QString& text);
    // The standard file dialog; empty when cancelled. It does not ask about an existing file:
    // the window does, in its own words.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                 const QString& filter);
};
