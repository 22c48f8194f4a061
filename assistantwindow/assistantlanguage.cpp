#include "assistantwindow/assistantlanguage.h"

#include "desktoplanguage/desktoplanguage.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

using namespace Qt::StringLiterals;

bool InstallAssistantTranslations(const QLocale& locale) {
    InstallQtTranslations(locale);
    if (locale.language() != QLocale::English)
        return false;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(u":/i18n/kv4627s-assistant_en.qm"_s))
        return false;
    QCoreApplication::installTranslator(translator.release());
    return true;
}
