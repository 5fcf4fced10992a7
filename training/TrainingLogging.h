#pragma once
#include <QLoggingCategory>

// "sabeli.training": the training workspace's logic. Quiet but for warnings unless switched on
// (base/Diagnostics.h).
Q_DECLARE_LOGGING_CATEGORY(lcTraining)
