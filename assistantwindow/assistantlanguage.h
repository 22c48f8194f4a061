#pragma once

#include <QLocale>

// The assistant's own texts in English on an English desktop (any other desktop keeps the
// simplified Chinese they are written in), and Qt's own texts in the desktop's language.
// Returns whether the English translation was installed.
bool InstallAssistantTranslations(const QLocale& locale = QLocale::system());
