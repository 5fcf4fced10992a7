#pragma once
#include <QLoggingCategory>

// "sabeli.agent": HTTP requests to the agent and the pages fetched. Quiet but for warnings unless switched on
// (base/Diagnostics.h).
Q_DECLARE_LOGGING_CATEGORY(lcAgent)
