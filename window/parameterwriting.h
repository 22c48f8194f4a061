#pragma once

struct FrmMain;

// "设置" of value row k + 2 (k 0..5): write that row's parameter to the sensor.
void cmdSet_Click(FrmMain& f, int k);
