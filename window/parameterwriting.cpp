#include "window/parameterwriting.h"

void cmdSet_Click(FrmMain&, int) {}
