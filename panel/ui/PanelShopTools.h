#pragma once
// The shop tools on a running answer panel: their controls on the panel's
// window, laid out with it, the buyer-information lookup on the panel's
// tick, and the worker threads of their requests. Owned by the panel's
// window; the requests still under way when it goes are ended unanswered.
#include "app/AsideThreads.h"
#include "base/IniFile.h"
#include "panel/ShopTools.h"

#include <QObject>

#include <memory>

namespace sabeli::ui {

class AnswerDialog;
class ShopToolControls;

class PanelShopTools : public QObject {
public:
    // `runAside`: none runs the requests on worker threads of these tools.
    PanelShopTools(AnswerDialog &panel, const AgentClient &agent, MessageSink &messages, IniFile settings,
                   AsideRunner runAside = {});
    ~PanelShopTools() override;

    ShopTools &tools() { return *m_tools; }
    ShopToolControls &controls() { return *m_controls; }

private:
    // First: the threads are waited for after the tools are gone.
    AsideThreads m_aside;
    IniFile m_settings;
    ShopToolControls *m_controls;
    std::unique_ptr<ShopTools> m_tools;
};

} // namespace sabeli::ui
