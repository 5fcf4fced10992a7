/*
 * Wires the shop tools into an answer panel. It builds their controls under the panel's tool
 * parent and creates the tools over the panel's logic, state, driver and settings. It then starts
 * them and hooks the panel's buyer-information lookup and resize to them.
 */
#include "panel/ui/PanelShopTools.h"

#include "panel/ui/AnswerDialog.h"
#include "panel/ui/ShopToolControls.h"

#include <QPushButton>

namespace sabeli::ui {

PanelShopTools::PanelShopTools(AnswerDialog &panel, const AgentClient &agent, MessageSink &messages,
                               IniFile settings, AsideRunner runAside)
    : QObject(&panel), m_settings(std::move(settings)), m_controls(new ShopToolControls(panel.toolParent())) {
    AnswerPanel &logic = panel.panel();
    m_tools = std::make_unique<ShopTools>(ShopTools::Environment{
        &logic.state(), &logic, &logic.driver(), &agent, runAside ? std::move(runAside) : m_aside.runner(),
        &messages, &m_settings, m_controls});
    m_controls->setTools(m_tools.get());
    m_tools->start();
    logic.setBuyerInfoLookup([tools = m_tools.get()] { tools->lookUpBuyerInfo(); });
    panel.setResizeHook([controls = m_controls](const QSize &client) { controls->place(client); });
    // The buttons that work on the conversation's input box leave the
    // focus there; the postage and the note are typed into the panel.
    for (ShopButton b : {ShopButton::Parcel, ShopButton::Address, ShopButton::Shipping, ShopButton::Trade,
                         ShopButton::Clear})
        connect(m_controls->button(b), &QPushButton::clicked, this, [&logic] { logic.returnFocus(); });
}

PanelShopTools::~PanelShopTools() = default;

} // namespace sabeli::ui
