#include "serial/qtcommcontrol.h"
