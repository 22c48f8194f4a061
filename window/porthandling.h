#pragma once

struct FrmMain;

// Start-up (the window's Load), run once after the window is built and before it is shown.
void Form_Load(FrmMain& f);

// An entry of the port list picked by the operator, or selected by code.
void Combo1_Click(FrmMain& f);

// An entry of the baud-rate list picked by the operator, or selected by code.
void Combo2_Click(FrmMain& f);

// "打开串口"
void cmdCom_Click(FrmMain& f);

// "关闭串口"
void Command1_Click(FrmMain& f);
