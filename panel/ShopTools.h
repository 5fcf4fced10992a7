#pragma once
// The answer panel's shop tools: the buttons and fields that work on the
// seller's shop through the agent server. They share the panel's state and
// write into the conversation's input box through the panel's writer.
//
// No request to the agent server holds up the panel: each runs aside and its
// reply is applied afterwards on the panel's thread, with the button that
// sent it disabled until then. The one exception is the decoding of a buyer
// name that holds "%", which the tools need before they can ask anything.
#include "agent/AgentClient.h"
#include "app/AsideThreads.h"
#include "panel/PanelState.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>

namespace sabeli {

class ChatWindowDriver;
class IniFile;
class MessageSink;

enum class ShopButton { Parcel, Address, Shipping, Trade, Clear, Postage, SaveNote };
inline constexpr int kShopButtonCount = 7;

// The note flags in the order the agent server numbers them.
inline const QStringList kNoteFlags = {QStringLiteral("灰色"), QStringLiteral("红色"),
                                       QStringLiteral("黄色"), QStringLiteral("绿色"),
                                       QStringLiteral("蓝色"), QStringLiteral("粉红色")};
// The postage shown when the settings hold none.
inline const QString kDefaultPostage = QStringLiteral("6");

// Settings of section `setup` that belong to the shop tools.
inline const QString kPostageKey = QStringLiteral("postage");
inline const QString kFlagKey = QStringLiteral("flag");

// The index of the first flag that begins with `text`; 0 ("灰色") for an
// empty text or one that begins none.
int noteFlagIndex(const QString &text);

// What the shop tools' controls show, and what the seller typed into them.
class ShopToolsView {
public:
    virtual ~ShopToolsView() = default;
    virtual void showRating(const QString &text) = 0;
    virtual void showNote(const QString &text) = 0;
    virtual void showPostage(const QString &text) = 0;
    virtual void showFlag(int index) = 0;
    virtual void setButtonEnabled(ShopButton button, bool enabled) = 0;
    virtual void focusNote() = 0;
    virtual QString noteText() const = 0;
    virtual QString postageText() const = 0;
    virtual int flagIndex() const = 0;
};

class ShopTools {
public:
    struct Environment {
        PanelState *state = nullptr;
        PanelInput *input = nullptr;
        ChatWindowDriver *driver = nullptr;  // the panel's own driver
        const AgentClient *agent = nullptr;  // its opener is the default browser
        AsideRunner runAside;
        MessageSink *messages = nullptr;
        const IniFile *settings = nullptr;
        ShopToolsView *view = nullptr;
    };

    explicit ShopTools(Environment env);
    ~ShopTools();
    ShopTools(const ShopTools &) = delete;
    ShopTools &operator=(const ShopTools &) = delete;

    // Reads `postage` and `flag` and shows them; once, when the panel starts.
    void start();

    // Fills the buyer name from the workbench's buyer page, decoding a name
    // that holds "%" through the agent server.
    void fetchBuyerName();
    // Shows the buyer's rating and note, from the cache or from a request
    // run aside; the panel's tick runs it whenever it knows the buyer.
    void lookUpBuyerInfo();

    // The button actions.
    void click(ShopButton button);
    void queryParcel() { requestInputText(ShopButton::Parcel); }
    void queryAddress() { requestInputText(ShopButton::Address); }
    void queryShipping() { requestInputText(ShopButton::Shipping); }
    void openTrades();
    void clearInput();
    void changePostage();
    void saveNote();

    // The members that mirror the controls.
    const QString &noteText() const { return m_note; }
    const QString &postageText() const { return m_postage; }
    int noteFlag() const { return m_flag; }

    // A request of this button is under way.
    bool busy(ShopButton button) const { return m_busy.count(button) != 0; }
    // Buyer-information requests under way.
    int lookupsInFlight() const { return int(m_lookups.size()); }

private:
    void takeControlValues();
    void requestInputText(ShopButton button);
    void applyBuyerInfo(const QString &reply);
    // Runs `request` aside with `button` disabled, then `done` with its reply
    // unless the tools are gone by then.
    void runRequest(ShopButton button, std::function<AgentReply(const AgentClient &)> request,
                    std::function<void(const AgentReply &reply)> done);
    // A reply for a message box: its text, or what went wrong.
    static QString messageText(const AgentReply &reply);
    void setBusy(ShopButton button, bool busy);

    Environment m_env;
    std::map<QString, QString> m_buyerInfo;  // last non-empty reply per buyer, for the whole run
    std::set<QString> m_lookups;             // buyers whose information is being asked for
    std::set<ShopButton> m_busy;
    QString m_note;
    QString m_postage = kDefaultPostage;
    int m_flag = 0;
    // Replies that arrive after the tools are gone are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace sabeli
