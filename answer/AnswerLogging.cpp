/*
 * Defines the "sabeli.answer" logging category, showing only warnings and above by default.
 */
#include "answer/AnswerLogging.h"

Q_LOGGING_CATEGORY(lcAnswer, "sabeli.answer", QtWarningMsg)
