#pragma once
#include <QLoggingCategory>

// "sabeli.base": the code page boundary, the settings files, SQLite and the
// diagnostic switch itself. Quiet but for warnings unless switched on
// (base/Diagnostics.h).
Q_DECLARE_LOGGING_CATEGORY(lcBase)
