#pragma once
// The program speaks Chinese: Qt's own texts (standard buttons, the colour
// and file dialogs, context menus of edit boxes) come from the Chinese
// translation that the system's Qt ships.
#include <QString>
#include <QTranslator>

#include <memory>

namespace sabeli::ui {

// Where the system's Qt keeps its translations.
QString qtTranslationsFolder();

// Installs the Chinese translation of Qt's own texts for the application
// and makes Chinese the default locale; none when the translation is not
// installed. The translation stays in force while the object lives.
std::unique_ptr<QTranslator> installChineseTranslation();

} // namespace sabeli::ui
