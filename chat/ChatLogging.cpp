/*
 * Defines sabeli.chat, silent below warnings unless switched on.
 */
#include "chat/ChatLogging.h"

Q_LOGGING_CATEGORY(lcChat, "sabeli.chat", QtWarningMsg)
