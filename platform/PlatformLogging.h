#pragma once
#include <QLoggingCategory>

// "sabeli.platform": the window-system layer and the connection to the chat client. Quiet but for warnings unless switched on
// (base/Diagnostics.h).
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
