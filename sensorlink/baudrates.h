#pragma once

#include <QList>

// The rates a KV4627S can be set to, slowest first.
inline const QList<int> kSensorBaudRates = {2400, 4800, 9600, 19200};

// The rate sensors leave the factory with, and the one most never change from.
inline constexpr int kFactoryBaudRate = 9600;
