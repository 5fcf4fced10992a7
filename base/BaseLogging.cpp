/*
 * Defines the "sabeli.base" logging category, showing warnings and above unless switched on.
 */
#include "base/BaseLogging.h"

Q_LOGGING_CATEGORY(lcBase, "sabeli.base", QtWarningMsg)
