#pragma once

// The target moved to the widget-free side, where the calibration run needs it too.
#include "sensorlink/sensortarget.h"
