#pragma once

class QComboBox;

// Makes a designed list field show what the operator needs in its 57 pixels: a thin frame,
// a slim drop-down button and almost no inner margin, so "COM12", "19200" and "无校验" fit;
// each selected text shown from its first character, whether the operator or the program
// selected it; and a drop-down as wide as its widest entry, even when that is wider than
// the field. Call once the combo box has its parent and its entries.
void FitListField(QComboBox* combo);
