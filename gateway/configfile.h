#pragma once

#include "gateway/gatewayconfig.h"

#include <QString>

// The configuration file from disk: read, parsed, and refused when it holds a password or a
// client key's path and others may read it. The error names the file.
ConfigResult LoadGatewayConfig(const QString& path);
