#pragma once
#include <QLoggingCategory>

// "sabeli.chat": the chat client's windows: found, attached, lost. Quiet but for warnings unless switched on
// (base/Diagnostics.h).
Q_DECLARE_LOGGING_CATEGORY(lcChat)
