#include "platform/GlobalKeys.h"

#include "platform/X11GlobalKeys.h"

namespace sabeli {

namespace {

class InertGlobalKeys final : public GlobalKeys {
public:
    explicit InertGlobalKeys(QString reason) : m_reason(std::move(reason)) {}
    bool available() const override { return false; }
    QString unavailableReason() const override { return m_reason; }

private:
    QString m_reason;
};

} // namespace

std::unique_ptr<GlobalKeys> openGlobalKeys(const QString &display) {
    auto x11 = std::make_unique<X11GlobalKeys>(display);
    if (x11->connected())
        return x11;
    return std::make_unique<InertGlobalKeys>(x11->unavailableReason());
}

} // namespace sabeli
