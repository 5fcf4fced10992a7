#pragma once
#include <QLoggingCategory>

// "sabeli.answer": the full-text index (opened, built, searched) and the engines. Quiet but for warnings unless switched on
// (base/Diagnostics.h).
Q_DECLARE_LOGGING_CATEGORY(lcAnswer)
