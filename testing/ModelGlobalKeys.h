#pragma once
// System-wide keys for tests: the test presses them.
#include "platform/GlobalKeys.h"

namespace sabeli {

class ModelGlobalKeys : public GlobalKeys {
public:
    bool available() const override { return m_reason.isEmpty(); }
    QString unavailableReason() const override { return m_reason; }

    // Not available, for this reason (empty: available again).
    void setUnavailable(const QString &reason) { m_reason = reason; }
    void pressHotKey(int index) { emit hotKey(index); }
    void pressArrow(int virtualKey) { emit arrowKey(virtualKey); }

private:
    QString m_reason;
};

} // namespace sabeli
