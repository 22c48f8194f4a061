#pragma once

struct FrmMain;

void cmdReadAdd_Click(FrmMain& f);  // "读地址"
void cmdChangeID_Click(FrmMain& f); // "执行" (hidden)
