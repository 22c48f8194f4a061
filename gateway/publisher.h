#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The gateway's side of the broker: QoS 1 publishes, each acknowledged by its message id once
// the broker has it. MosquittoPublisher is the real one; the queue's sender sees only this.
class Publisher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Connects, and keeps connecting again after every loss until stop().
    virtual void start() = 0;
    // Disconnects cleanly (the broker then does not send the last will).
    virtual void stop() = 0;
    virtual bool isConnected() const = 0;
    // Hands one QoS 1 message to the client; its message id (> 0), or 0 when refused.
    virtual int publish(const QString& topic, const QByteArray& payload, bool retain) = 0;

signals:
    void connected();
    void disconnected(const QString& reason);
    // The broker acknowledged the message with this id (PUBACK).
    void acknowledged(int messageId);
};
