#include "window/addresstools.h"

void cmdReadAdd_Click(FrmMain&) {}
void cmdChangeID_Click(FrmMain&) {}
