#pragma once
#include <QLoggingCategory>

// "sabeli.kb": the knowledge base: opening, statements that fail, rows that cannot be read. Quiet but for warnings unless switched on
// (base/Diagnostics.h).
Q_DECLARE_LOGGING_CATEGORY(lcKb)
