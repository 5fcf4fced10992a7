#include "panel/ui/PanelShopTools.h"

#include "panel/ui/CAnswerDlg.h"
#include "panel/ui/ShopToolControls.h"

namespace sabeli::ui {

PanelShopTools::PanelShopTools(CAnswerDlg &panel, const AgentClient &agent, MessageSink &messages,
                               IniFile settings, AsideRunner runAside)
    : QObject(&panel), m_settings(std::move(settings)), m_controls(new ShopToolControls(panel.toolParent())) {
    AnswerPanel &logic = panel.panel();
    m_tools = std::make_unique<ShopTools>(ShopTools::Environment{
        &logic.state(), &logic, &logic.driver(), &agent, runAside ? std::move(runAside) : m_aside.runner(),
        &messages, &m_settings, m_controls});
    m_controls->setTools(m_tools.get());
    m_tools->start();
    logic.setBuyerInfoLookup([tools = m_tools.get()] { tools->LookUpBuyerInfo(); });
    panel.setResizeHook([controls = m_controls](const QSize &client) { controls->place(client); });
}

PanelShopTools::~PanelShopTools() = default;

} // namespace sabeli::ui
