#pragma once
#include <QLoggingCategory>

// "sabeli.text": the dictionary and the cutter. Quiet but for warnings unless switched on
// (base/Diagnostics.h).
Q_DECLARE_LOGGING_CATEGORY(lcText)
