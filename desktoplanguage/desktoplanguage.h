#pragma once

#include <QLocale>

class QTranslator;

// Qt's own texts (the standard buttons, the text boxes' edit menus) in the desktop's language,
// so a message box's button reads 确定 on a Chinese desktop, as the system's own boxes do. The
// window's own texts are the same in every locale. Returns the translator it installed on the
// application (which owns it), or nullptr when Qt has no translation for the locale.
QTranslator* InstallQtTranslations(const QLocale& locale = QLocale::system());
