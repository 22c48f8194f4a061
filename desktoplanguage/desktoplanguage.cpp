/*
 * Tries Qt's translation catalogues for a locale one after the other and installs the first that
 * loads on the running application.
 */
#include "desktoplanguage/desktoplanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

using namespace Qt::StringLiterals;

QTranslator* InstallQtTranslations(const QLocale& locale) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // A Debian install has qtbase_<language>.qm; a Windows deployment bundles Qt's catalogues
    // into qt_<language>.qm.
    for (const QString& catalogue : {u"qtbase"_s, u"qt"_s}) {
        // The unique_ptr deletes a translator that loaded nothing; release() hands the installed
        // one to its parent, the application.
        auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
        if (translator->load(locale, catalogue, u"_"_s, folder)) {
            QCoreApplication::installTranslator(translator.get());
            return translator.release();
        }
    }
    return nullptr;
}
