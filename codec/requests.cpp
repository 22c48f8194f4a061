#include "codec/requests.h"
