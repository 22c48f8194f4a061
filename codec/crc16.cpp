#include "codec/crc16.h"
