#include "codec/numbers.h"
