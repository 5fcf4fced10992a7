/*
 * Sets Chinese as the default locale and installs Qt's own Chinese translation from the system's
 * Qt.
 */
#include "widgets/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace sabeli::ui {

QString qtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

std::unique_ptr<QTranslator> installChineseTranslation() {
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    auto translator = std::make_unique<QTranslator>();
    // Looks for a qtbase file for the locale, such as qtbase_zh_CN; the default locale stays set
    // even when none loads.
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), qtTranslationsFolder()))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

} // namespace sabeli::ui
