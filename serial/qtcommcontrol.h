#pragma once

#include "serial/commcontrol.h"
