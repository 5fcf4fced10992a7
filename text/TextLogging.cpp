/*
 * Defines the text logging category, which shows only warnings and above by default.
 */
#include "text/TextLogging.h"

Q_LOGGING_CATEGORY(lcText, "sabeli.text", QtWarningMsg)
