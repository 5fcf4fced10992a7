/*
 * Defines the settings logging category, which shows only warnings and above by default.
 */
#include "settings/SettingsLogging.h"

Q_LOGGING_CATEGORY(lcSettings, "sabeli.settings", QtWarningMsg)
