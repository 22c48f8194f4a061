/*
 * Defines MSComm1_OnComm as an empty handler, so calling it changes nothing.
 */
#include "serial/receiveevent.h"

void MSComm1_OnComm(FrmMain&) {}
