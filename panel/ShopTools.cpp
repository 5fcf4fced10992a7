#include "panel/ShopTools.h"

#include "base/IniFile.h"
#include "base/Interfaces.h"
#include "chat/ChatWindowDriver.h"

namespace sabeli {

namespace {
const QString kSetup = QStringLiteral("setup");
} // namespace

int noteFlagIndex(const QString &text) {
    if (text.isEmpty())
        return 0;
    for (int i = 0; i < kNoteFlags.size(); ++i)
        if (kNoteFlags[i].startsWith(text))
            return i;
    return 0;
}

ShopTools::ShopTools(Environment env) : m_env(std::move(env)) {}

ShopTools::~ShopTools() = default;

void ShopTools::start() {
    m_postage = m_env.settings->read(kSetup, kPostageKey);
    if (m_postage.isEmpty())
        m_postage = kDefaultPostage;
    m_flag = noteFlagIndex(m_env.settings->read(kSetup, kFlagKey));
    m_env.view->showPostage(m_postage);
    m_env.view->showFlag(m_flag);
}

void ShopTools::fetchBuyerName() {
    PanelState &state = *m_env.state;
    QString name = m_env.driver->getWorkbenchBuyer(state.tracked, state.buyerName).trimmed();
    // Some pages carry the name URL-encoded; the agent server knows the
    // encoding. Its reply stands even when it is empty.
    if (name.contains(QLatin1Char('%'))) {
        const AgentReply decoded = m_env.agent->decodeNick(name);
        name = decoded.fault == AgentReplyFault::None ? decoded.text : QString();
    }
    state.buyerName = name;
}

void ShopTools::lookUpBuyerInfo() {
    const QString buyer = m_env.state->buyerName;
    if (buyer.isEmpty())
        return;
    const auto cached = m_buyerInfo.find(buyer);
    if (cached != m_buyerInfo.end()) {
        applyBuyerInfo(cached->second);
        return;
    }
    m_env.view->showRating(QString());
    m_env.view->showNote(QString());
    if (!agentCanName(buyer))
        return;  // no request could name this buyer exactly
    // The tick asks every second; a slow server must not collect a request
    // per second for the same buyer.
    if (!m_lookups.insert(buyer).second)
        return;
    auto reply = std::make_shared<AgentReply>();
    const std::weak_ptr<bool> alive = m_alive;
    m_env.runAside(
        [reply, agent = *m_env.agent, buyer] { *reply = agent.fetchUserInfo(buyer); },
        [this, alive, reply, buyer] {
            if (alive.expired())
                return;
            m_lookups.erase(buyer);
            // An error page or an unreadable body is no rating and no note.
            if (reply->fault != AgentReplyFault::None)
                return;
            m_buyerInfo[buyer] = reply->text;
            // The seller may have moved on to another buyer meanwhile.
            if (m_env.state->buyerName == buyer)
                applyBuyerInfo(reply->text);
        });
}

void ShopTools::applyBuyerInfo(const QString &reply) {
    const BuyerInfo info = parseBuyerInfo(reply);
    if (!info.filled)
        return;
    m_env.view->showRating(info.rating);
    m_env.view->showNote(info.note);
}

void ShopTools::click(ShopButton button) {
    switch (button) {
    case ShopButton::Parcel:
    case ShopButton::Address:
    case ShopButton::Shipping: requestInputText(button); return;
    case ShopButton::Trade: openTrades(); return;
    case ShopButton::Clear: clearInput(); return;
    case ShopButton::Postage: changePostage(); return;
    case ShopButton::SaveNote: saveNote(); return;
    }
}

void ShopTools::requestInputText(ShopButton button) {
    if (busy(button))
        return;
    PanelState &state = *m_env.state;
    if (state.buyerName.isEmpty())
        fetchBuyerName();
    const QString buyer = state.buyerName;
    const WindowId window = state.tracked;
    runRequest(
        button,
        [button, buyer](const AgentClient &agent) {
            switch (button) {
            case ShopButton::Parcel: return agent.fetchWuliu(buyer);
            case ShopButton::Address: return agent.fetchAddress(buyer);
            default: return agent.fetchShipInfo(buyer);
            }
        },
        [this, buyer, window](const AgentReply &reply) {
            PanelState &state = *m_env.state;
            // A reply about one conversation never goes into another's box.
            const bool sameConversation =
                state.tracked == window && (state.buyerName.isEmpty() || state.buyerName == buyer);
            switch (reply.fault) {
            case AgentReplyFault::None:
            case AgentReplyFault::Error:
            case AgentReplyFault::NoReply:
                break;
            default:
                // Nothing of an error page, an oversized or unreadable body
                // goes into the box; the seller is told why it stays as it is.
                m_env.messages->message(agentReplyFaultText(reply));
                return;
            }
            if (sameConversation)
                state.lastInputText = reply.text;
            QString text;
            if (!m_env.agent->readPanelReply(reply.text, text) || !sameConversation)
                return;
            // Without a reply the box is emptied, and the seller hears why.
            if (reply.fault == AgentReplyFault::NoReply)
                m_env.messages->message(agentReplyFaultText(reply));
            m_env.input->writeInput(text, false, false);
        });
}

void ShopTools::openTrades() {
    if (m_env.state->buyerName.isEmpty())
        fetchBuyerName();
    const QString buyer = m_env.state->buyerName;
    if (!agentCanName(buyer)) {
        m_env.messages->message(agentReplyFaultText(AgentReplyFault::Unsendable));
        return;
    }
    if (!m_env.driver->openInWorkbenchBrowser(m_env.agent->soldItemsUrl(buyer), m_env.state->tracked))
        m_env.agent->openSoldItems(buyer);
}

void ShopTools::clearInput() { m_env.input->writeInput(QString(), false, false); }

void ShopTools::changePostage() {
    if (busy(ShopButton::Postage))
        return;
    takeControlValues();
    if (m_env.state->buyerName.isEmpty())
        fetchBuyerName();
    const QString buyer = m_env.state->buyerName;
    if (buyer.isEmpty()) {
        m_env.messages->message(QStringLiteral("无法获取买家账号"));
        return;
    }
    if (m_postage.isEmpty()) {
        m_env.messages->message(QStringLiteral("请输入运费"));
        return;
    }
    const QString fee = m_postage;
    if (!m_env.messages->confirm(QStringLiteral("确定修改买家") + buyer + QStringLiteral("的总运费为") + fee +
                                 QStringLiteral("元吗？")))
        return;
    runRequest(
        ShopButton::Postage,
        [buyer, fee](const AgentClient &agent) { return agent.changePostage(buyer, fee); },
        [this, fee](const AgentReply &reply) {
            m_env.messages->message(messageText(reply));
            m_env.settings->write(kSetup, kPostageKey, fee);
        });
}

void ShopTools::saveNote() {
    if (busy(ShopButton::SaveNote))
        return;
    takeControlValues();
    if (m_note.isEmpty()) {
        m_env.messages->message(QStringLiteral("请填写备注信息"));
        m_env.view->focusNote();
        return;
    }
    if (m_env.state->buyerName.isEmpty())
        fetchBuyerName();
    const QString buyer = m_env.state->buyerName;
    const int flag = m_flag;
    const QString note = m_note;
    m_env.settings->write(kSetup, kFlagKey, kNoteFlags[flag]);
    runRequest(
        ShopButton::SaveNote,
        [buyer, flag, note](const AgentClient &agent) { return agent.saveMemo(buyer, flag, note); },
        [this](const AgentReply &reply) { m_env.messages->message(messageText(reply)); });
}

void ShopTools::takeControlValues() {
    m_note = m_env.view->noteText();
    m_postage = m_env.view->postageText();
    const int flag = m_env.view->flagIndex();
    m_flag = flag >= 0 && flag < kNoteFlags.size() ? flag : 0;
}

QString ShopTools::messageText(const AgentReply &reply) {
    // The server's own words are shown as they came, "[ERR]" included.
    if (reply.fault == AgentReplyFault::None || reply.fault == AgentReplyFault::Error)
        return reply.text;
    return agentReplyFaultText(reply);
}

void ShopTools::runRequest(ShopButton button, std::function<AgentReply(const AgentClient &)> request,
                           std::function<void(const AgentReply &reply)> done) {
    setBusy(button, true);
    auto reply = std::make_shared<AgentReply>();
    const std::weak_ptr<bool> alive = m_alive;
    // The worker gets its own copy of the client: nothing of the panel is
    // touched off the panel's thread.
    m_env.runAside(
        [reply, agent = *m_env.agent, request = std::move(request)] { *reply = request(agent); },
        [this, alive, button, reply, done = std::move(done)] {
            if (alive.expired())
                return;
            // The button comes back once the reply has been dealt with (a
            // message box included), so that one click gives one request.
            done(*reply);
            if (!alive.expired())
                setBusy(button, false);
        });
}

void ShopTools::setBusy(ShopButton button, bool busy) {
    if (busy)
        m_busy.insert(button);
    else
        m_busy.erase(button);
    m_env.view->setButtonEnabled(button, !busy);
}

} // namespace sabeli
