#pragma once

struct FrmMain;

// The serial control's communication event: count it, and on a receive event show and
// decode every waiting byte.
void MSComm1_OnComm(FrmMain& f);
