#include "codec/hextext.h"
