/*
 * Five empty functions that each take an FrmMain and do nothing.
 */
#include "serial/porthandling.h"

void Form_Load(FrmMain&) {}
void Combo1_Click(FrmMain&) {}
void Combo2_Click(FrmMain&) {}
void cmdCom_Click(FrmMain&) {}
void Command1_Click(FrmMain&) {}
