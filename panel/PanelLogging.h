#pragma once
#include <QLoggingCategory>

// "sabeli.panel": the answer panel's logic. Quiet but for warnings unless switched on
// (base/Diagnostics.h).
Q_DECLARE_LOGGING_CATEGORY(lcPanel)
