#include "codec/reply.h"
