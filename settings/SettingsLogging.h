#pragma once
#include <QLoggingCategory>

// "sabeli.settings": the home folder and the program's settings. Quiet but for warnings unless switched on
// (base/Diagnostics.h).
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
