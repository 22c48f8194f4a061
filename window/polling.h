#pragma once

struct FrmMain;

void comDoOnce_Click(FrmMain& f);   // "单次": one poll
void cmdOneM_Click(FrmMain& f);     // "循环": start cyclic polling
void cmdStopOnce_Click(FrmMain& f); // "停止": stop cyclic polling
void Timer2_Timer(FrmMain& f);      // a tick of the poll timer
