#pragma once
#include <QLoggingCategory>

// "sabeli.app": the robot's start-up and its monitoring loop. Quiet but for warnings unless switched on
// (base/Diagnostics.h).
Q_DECLARE_LOGGING_CATEGORY(lcApp)
