#include "serial/portnames.h"
