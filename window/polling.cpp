#include "window/polling.h"

void comDoOnce_Click(FrmMain&) {}
void cmdOneM_Click(FrmMain&) {}
void cmdStopOnce_Click(FrmMain&) {}
void Timer2_Timer(FrmMain&) {}
