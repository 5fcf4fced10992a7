// The answer panel's shop tools with a fake agent server and queued workers.
#include "ShopToolsSupport.h"

#include "testing/ModelDesktop.h"

#include <QMap>
#include <QMutex>

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::ShopRig;

namespace {

// FakeAgent strips the prefix by length, so every address the tools fetch must begin with this
// base.
const QString kBase = QStringLiteral("http://agent.test/robot");

// Answers by path ("/wuliu.jsp"), remembers every address asked for.
class FakeAgent {
public:
    // The returned function captures `this`, so the FakeAgent must outlive every rig and queued
    // job that holds it. The mutex guards it because the fetch may run on a worker thread.
    FetchTextFn fetch() {
        return [this](const QString &url) {
            QMutexLocker lock(&m_mutex);
            urls.append(url);
            // For example `kBase + "/wuliu.jsp?tbid=小店&buyer=张三"` yields `/wuliu.jsp`. A path with
            // no reply set gets an empty QString.
            const QString path = url.mid(kBase.size()).section(QLatin1Char('?'), 0, 0);
            return replies.value(path);
        };
    }
    // Prefix match, so a path matches whatever query string followed it.
    QStringList asked(const QString &path) const {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        for (const QString &url : urls)
            if (url.startsWith(kBase + path))
                out.append(url);
        return out;
    }
    QMap<QString, QString> replies;
    // Tests read this list directly without the lock, but only after the queued work has finished.
    QStringList urls;

private:
    mutable QMutex m_mutex;
};

// `agent` and `aside` are declared before `rig`, so they already exist when `rig` takes their
// fetch function and runner.
class ShopToolsTest : public ::testing::Test {
protected:
    FakeAgent agent;
    testsupport::QueuedAside aside;
    ShopRig rig{kBase, agent.fetch(), aside.runner()};
};

struct TextButtonCase {
    const char *name;
    ShopButton button;
    QString path;
    QString reply;
    bool written;        // false: nothing goes into the input box
    QString text;        // what goes in
    bool authorisation;  // the authorisation page is opened
};

// The fetch does not run until the queued job is finished, and the button stays disabled until
// then, so the second click queues nothing. The reply is trimmed and recorded as `lastInputText`
// even when it is not written. A reply ending in the upper-case `[ERR]` marker opens the
// authorisation page instead of filling the box.
TEST_F(ShopToolsTest, TextButtonsAskAsideAndPutTheTrimmedReplyIntoTheBox) {
    const QList<TextButtonCase> cases = {
        {"parcel", ShopButton::Parcel, QStringLiteral("/wuliu.jsp"), QStringLiteral("  已发出\r\n"), true,
         QStringLiteral("已发出"), false},
        {"address", ShopButton::Address, QStringLiteral("/address.jsp"), QStringLiteral("上海 张三"), true,
         QStringLiteral("上海 张三"), false},
        {"shipping", ShopButton::Shipping, QStringLiteral("/shipinfo.jsp"), QStringLiteral("明天发"), true,
         QStringLiteral("明天发"), false},
        {"no reply empties the box", ShopButton::Address, QStringLiteral("/address.jsp"), QString(), true,
         QString(), false},
        {"error after text", ShopButton::Shipping, QStringLiteral("/shipinfo.jsp"), QStringLiteral("无权 [ERR]"),
         false, QString(), true},
        {"marker in lower case is text", ShopButton::Parcel, QStringLiteral("/wuliu.jsp"),
         QStringLiteral("[err]"), true, QStringLiteral("[err]"), false},
    };
    for (const TextButtonCase &c : cases) {
        // A fresh agent, queue and rig for each case, so addresses and jobs from one case cannot
        // reach the next; the fixture's rig is not used here.
        FakeAgent fake;
        testsupport::QueuedAside queue;
        ShopRig r{kBase, fake.fetch(), queue.runner()};
        r.conversationWith(QStringLiteral("张三"));
        fake.replies[c.path] = c.reply;
        r.tools.click(c.button);
        // Nothing is asked on the panel's thread; the button waits for the reply.
        EXPECT_TRUE(fake.urls.isEmpty()) << c.name;
        EXPECT_FALSE(r.view.isEnabled(c.button)) << c.name;
        r.tools.click(c.button);
        ASSERT_EQ(queue.jobs.size(), 1u) << c.name;
        queue.finishAll();
        EXPECT_TRUE(r.view.isEnabled(c.button)) << c.name;
        // Each text button asks once, with the shop account and the buyer as query values.
        EXPECT_EQ(fake.urls, QStringList{kBase + c.path + QStringLiteral("?tbid=小店&buyer=张三")}) << c.name;
        EXPECT_EQ(r.state.lastInputText, c.reply.trimmed()) << c.name;
        ASSERT_EQ(r.input.writes.size(), c.written ? 1u : 0u) << c.name;
        if (c.written) {
            EXPECT_EQ(r.input.writes[0].text, c.text) << c.name;
            // The reply is placed in the box only: it is not sent, and it replaces any text
            // already there.
            EXPECT_FALSE(r.input.writes[0].send) << c.name;
            EXPECT_FALSE(r.input.writes[0].onlyIfEmpty) << c.name;
        }
        EXPECT_EQ(r.opened, c.authorisation ? QStringList{QStringLiteral("http://auth.test/container?appkey=k1")}
                                            : QStringList())
            << c.name;
    }
}

// The reply arrives after the conversation has moved to another buyer. It is written nowhere, yet
// the button is still enabled again.
TEST_F(ShopToolsTest, AReplyForAConversationLeftMeanwhileIsNotWritten) {
    rig.conversationWith(QStringLiteral("张三"));
    agent.replies[QStringLiteral("/address.jsp")] = QStringLiteral("张三的地址");
    rig.tools.queryAddress();
    rig.conversationWith(QStringLiteral("李四"));
    aside.finishAll();
    EXPECT_TRUE(rig.input.writes.empty());
    EXPECT_TRUE(rig.state.lastInputText.isEmpty());
    EXPECT_TRUE(rig.view.isEnabled(ShopButton::Address));
}

// The tools are destroyed with two jobs still queued. The jobs still fetch (two addresses), but
// their replies must go nowhere; the fixture's agent outlives the rig.
TEST_F(ShopToolsTest, RepliesArrivingAfterTheToolsAreGoneAreDropped) {
    testsupport::QueuedAside queue;
    auto r = std::make_unique<ShopRig>(kBase, agent.fetch(), queue.runner());
    r->conversationWith(QStringLiteral("张三"));
    r->tools.queryParcel();
    r->tools.lookUpBuyerInfo();
    ASSERT_EQ(queue.jobs.size(), 2u);
    r.reset();
    queue.finishAll();  // must not touch what is gone
    EXPECT_EQ(agent.urls.size(), 2);
}

// With no buyer from the conversation, the name is read from the workbench's buyer page and
// trimmed before it is stored and sent.
TEST_F(ShopToolsTest, ButtonsReadTheBuyerFromTheWorkbenchWhenTheyHaveNone) {
    rig.workbenchWith(QStringLiteral(" 王五 "));
    rig.tools.queryParcel();
    aside.finishAll();
    EXPECT_EQ(rig.state.buyerName, QStringLiteral("王五"));
    EXPECT_EQ(agent.asked(QStringLiteral("/wuliu.jsp")),
              QStringList{kBase + QStringLiteral("/wuliu.jsp?tbid=小店&buyer=王五")});
}

struct DecodeCase {
    const char *name;
    QString page;    // the name on the workbench's buyer page
    QString reply;   // of /decode.jsp
    QString buyer;   // the buyer name afterwards
    int decodes;
};

TEST_F(ShopToolsTest, BuyerNamesHoldingPercentAreDecodedOnce) {
    // A name holding `%` is sent to `/decode.jsp` once, and the trimmed reply becomes the buyer. A
    // decoded name that still holds `%` is not decoded again. An empty reply leaves an empty
    // buyer, and the shipping request still goes out with that empty name.
    const QList<DecodeCase> cases = {
        {"plain", QStringLiteral("王五"), QStringLiteral("x"), QStringLiteral("王五"), 0},
        {"encoded", QStringLiteral("%D5%C5%C8%FD"), QStringLiteral(" 张三 "), QStringLiteral("张三"), 1},
        {"decodes to a name with %", QStringLiteral("a%2541"), QStringLiteral("a%41"), QStringLiteral("a%41"), 1},
        {"no answer", QStringLiteral("%D5%C5"), QString(), QString(), 1},
    };
    for (const DecodeCase &c : cases) {
        FakeAgent fake;
        testsupport::QueuedAside queue;
        ShopRig r{kBase, fake.fetch(), queue.runner()};
        fake.replies[QStringLiteral("/decode.jsp")] = c.reply;
        r.workbenchWith(c.page);
        r.tools.queryShipping();
        queue.finishAll();
        EXPECT_EQ(r.state.buyerName, c.buyer) << c.name;
        EXPECT_EQ(fake.asked(QStringLiteral("/decode.jsp")).size(), c.decodes) << c.name;
        // The request goes out with the name as it now stands, even empty.
        EXPECT_EQ(fake.asked(QStringLiteral("/shipinfo.jsp")),
                  QStringList{kBase + QStringLiteral("/shipinfo.jsp?tbid=小店&buyer=") + agentBuyerValue(c.buyer)})
            << c.name;
    }
}

struct InfoCase {
    QString reply;
    QString rating;
    QString note;
};

TEST_F(ShopToolsTest, BuyerInformationFillsRatingAndNote) {
    // The reply is split at its first bar: rating before it, note after it, so `a|b|c` gives `a`
    // and `b|c`. Both parts are trimmed. A reply with no bar clears both fields at the request and
    // fills neither.
    const QList<InfoCase> cases = {
        {QStringLiteral("98.5%|gift"), QStringLiteral("98.5%"), QStringLiteral("gift")},
        {QStringLiteral("a|b|c"), QStringLiteral("a"), QStringLiteral("b|c")},
        {QStringLiteral(" | "), QString(), QString()},
        {QStringLiteral("abc"), QString(), QString()},  // emptied when asked, filled by nothing
    };
    for (const InfoCase &c : cases) {
        FakeAgent fake;
        testsupport::QueuedAside queue;
        ShopRig r{kBase, fake.fetch(), queue.runner()};
        r.conversationWith(QStringLiteral("张三"));
        r.view.rating = QStringLiteral("旧");
        r.view.note = QStringLiteral("旧");
        fake.replies[QStringLiteral("/userinfo.jsp")] = c.reply;
        r.tools.lookUpBuyerInfo();
        queue.finishAll();
        EXPECT_EQ(r.view.rating, c.rating) << c.reply.toStdString();
        EXPECT_EQ(r.view.note, c.note) << c.reply.toStdString();
    }
}

// A second lookup for a buyer with a cached reply makes no request. A cached reply without a bar
// leaves the seller's edits as they are. A cached reply with a bar sets the note again, replacing
// the edit. That makes one request per buyer, two in all.
TEST_F(ShopToolsTest, ACachedReplyIsShownWithoutAskingAgainAndOneWithoutBarChangesNothing) {
    rig.conversationWith(QStringLiteral("李四"));
    agent.replies[QStringLiteral("/userinfo.jsp")] = QStringLiteral("abc");
    rig.tools.lookUpBuyerInfo();
    aside.finishAll();
    rig.view.rating = QStringLiteral("99%");
    rig.view.note = QStringLiteral("seller typed this");
    for (int tick = 0; tick < 3; ++tick)
        rig.tools.lookUpBuyerInfo();
    EXPECT_TRUE(aside.jobs.empty());
    EXPECT_EQ(rig.view.rating, QStringLiteral("99%"));
    EXPECT_EQ(rig.view.note, QStringLiteral("seller typed this"));

    rig.conversationWith(QStringLiteral("张三"));
    agent.replies[QStringLiteral("/userinfo.jsp")] = QStringLiteral("97%|老客户");
    rig.tools.lookUpBuyerInfo();
    aside.finishAll();
    rig.view.note = QStringLiteral("edited");
    rig.tools.lookUpBuyerInfo();
    EXPECT_TRUE(aside.jobs.empty());
    EXPECT_EQ(rig.view.note, QStringLiteral("老客户"));
    EXPECT_EQ(agent.asked(QStringLiteral("/userinfo.jsp")).size(), 2);
}

// At most one lookup per buyer is in flight: five ticks for one buyer queue one job, and a new
// buyer adds a second. Empty replies are not cached, so the next tick asks again.
TEST_F(ShopToolsTest, OneBuyerInformationRequestPerBuyerUntilItsReplyArrives) {
    rig.conversationWith(QStringLiteral("张三"));
    for (int tick = 0; tick < 5; ++tick)
        rig.tools.lookUpBuyerInfo();
    EXPECT_EQ(rig.tools.lookupsInFlight(), 1);
    rig.state.buyerName = QStringLiteral("李四");
    rig.tools.lookUpBuyerInfo();
    rig.tools.lookUpBuyerInfo();
    EXPECT_EQ(aside.jobs.size(), 2u);

    // No reply: nothing cached, and the next tick asks again.
    aside.finishAll();
    EXPECT_EQ(rig.tools.lookupsInFlight(), 0);
    rig.tools.lookUpBuyerInfo();
    EXPECT_EQ(aside.jobs.size(), 1u);
}

// The reply for the previous buyer arrives while another buyer is current. It is cached but not
// shown, and is then shown with no new request once that buyer is current again.
TEST_F(ShopToolsTest, AnAnswerAboutAnotherBuyerIsCachedButNotShown) {
    rig.conversationWith(QStringLiteral("张三"));
    agent.replies[QStringLiteral("/userinfo.jsp")] = QStringLiteral("90%|张三的备注");
    rig.tools.lookUpBuyerInfo();
    rig.state.buyerName = QStringLiteral("李四");
    rig.view.note = QStringLiteral("李四");
    aside.finishAll();
    EXPECT_EQ(rig.view.note, QStringLiteral("李四"));
    rig.state.buyerName = QStringLiteral("张三");
    rig.tools.lookUpBuyerInfo();
    EXPECT_TRUE(aside.jobs.empty());
    EXPECT_EQ(rig.view.note, QStringLiteral("张三的备注"));
}

// Builds a reply that carries a fault kind and, for status faults, the HTTP status.
AgentReply faultyReply(AgentReplyFault fault, long status = 0) {
    AgentReply r = AgentReply::failed(fault, status);
    return r;
}

struct FaultCase {
    const char *name;
    AgentReply reply;   // what the fetch gives
    QString said;       // the seller's message for a text button and a note
};

// Replies that are no answer never reach the input box, the rating or the
// note; the seller is told what happened instead.
TEST_F(ShopToolsTest, RepliesThatAreNoAnswerAreSaidAndWrittenNowhere) {
    // Five fetches in all: three text buttons, one lookup and one note save. Four messages are
    // shown, one per button and one for the note; the lookup says nothing but clears the old
    // rating. A page of HTML is treated as an unreadable reply.
    const QList<FaultCase> cases = {
        {"404 page", faultyReply(AgentReplyFault::Status, 404), QStringLiteral("代理服务器回答错误（状态 404）")},
        {"500 page", faultyReply(AgentReplyFault::Status, 500), QStringLiteral("代理服务器回答错误（状态 500）")},
        {"oversized", faultyReply(AgentReplyFault::TooLong), QStringLiteral("代理服务器的回答太长")},
        {"mojibake", faultyReply(AgentReplyFault::Unreadable), QStringLiteral("代理服务器的回答无法读出")},
        {"web page", AgentReply(QStringLiteral("<html><b>出错</b></html>")), QStringLiteral("代理服务器的回答无法读出")},
    };
    for (const FaultCase &c : cases) {
        QStringList asked;
        testsupport::QueuedAside queue;
        ShopRig r{kBase, [&](const QString &url) { asked << url; return c.reply; }, queue.runner()};
        r.conversationWith(QStringLiteral("张三"));
        for (ShopButton button : {ShopButton::Parcel, ShopButton::Address, ShopButton::Shipping})
            r.tools.click(button);
        r.view.rating = QStringLiteral("旧");
        r.tools.lookUpBuyerInfo();
        r.view.note = QStringLiteral("发顺丰");
        r.tools.saveNote();
        queue.finishAll();
        EXPECT_EQ(asked.size(), 5) << c.name;
        EXPECT_TRUE(r.input.writes.empty()) << c.name;
        EXPECT_EQ(r.messages.lines, QStringList(4, c.said)) << c.name;
        EXPECT_TRUE(r.view.rating.isEmpty()) << c.name;
        // Nothing was cached: the next tick asks again.
        r.tools.lookUpBuyerInfo();
        // A failed lookup caches nothing, so the next lookup queues a request again.
        EXPECT_EQ(queue.jobs.size(), 1u) << c.name;
    }
}

TEST_F(ShopToolsTest, ControlCharactersNeverReachTheBoxOrTheControls) {
    // Control characters are dropped wherever they appear, and the reply is trimmed. Only the
    // escape byte itself goes: the `[1m` after it stays as text, so the box gets `[1m上海 张三`.
    agent.replies[QStringLiteral("/address.jsp")] = QStringLiteral("\x1b[1m上海\x07\b 张三\r\n");
    agent.replies[QStringLiteral("/userinfo.jsp")] = QStringLiteral("99%\x1b|老\x08客户");
    rig.conversationWith(QStringLiteral("张三"));
    rig.tools.queryAddress();
    rig.tools.lookUpBuyerInfo();
    aside.finishAll();
    ASSERT_EQ(rig.input.writes.size(), 1u);
    EXPECT_EQ(rig.input.writes[0].text, QStringLiteral("[1m上海 张三"));
    EXPECT_EQ(rig.view.rating, QStringLiteral("99%"));
    // In the buyer information reply, the escape byte before the bar and the backspace inside the
    // note are removed.
    EXPECT_EQ(rig.view.note, QStringLiteral("老客户"));
}

// A name the agent's code page cannot hold would be sent as another buyer's:
// no request about it is made, and the seller is told why.
TEST_F(ShopToolsTest, ABuyerWhoseNameCannotBeSentIsNeverAskedAbout) {
    // Each name holds a character the agent's code page cannot hold: an emoji, or a right-to-left
    // mark. Parcel, note save, postage change and the trade button each show the same message,
    // four in all; the lookup is silent. No address is fetched and no page is opened.
    for (const QString &buyer : {QStringLiteral("😀张三"), QStringLiteral("张三🍵"), QStringLiteral("\u200F张三")}) {
        FakeAgent fake;
        testsupport::QueuedAside queue;
        ShopRig r{kBase, fake.fetch(), queue.runner()};
        fake.replies[QStringLiteral("/wuliu.jsp")] = QStringLiteral("张三的包裹");
        fake.replies[QStringLiteral("/userinfo.jsp")] = QStringLiteral("99%|张三的备注");
        fake.replies[QStringLiteral("/memo.jsp")] = QStringLiteral("已保存");
        r.conversationWith(buyer);
        r.tools.queryParcel();
        r.tools.lookUpBuyerInfo();
        r.view.note = QStringLiteral("n");
        r.tools.saveNote();
        r.view.postage = QStringLiteral("8");
        r.messages.answer = true;
        r.tools.changePostage();
        r.tools.click(ShopButton::Trade);
        queue.finishAll();
        EXPECT_TRUE(fake.urls.isEmpty()) << buyer.toStdString();
        EXPECT_TRUE(r.input.writes.empty()) << buyer.toStdString();
        // The rating stays empty and the seller's note `n` is kept, so nothing was written from a
        // reply.
        EXPECT_TRUE(r.view.rating.isEmpty() && r.view.note == QStringLiteral("n")) << buyer.toStdString();
        EXPECT_TRUE(r.opened.isEmpty()) << buyer.toStdString();
        const QString said = QStringLiteral("买家名含有代理服务器无法表示的字符，没有查询");
        EXPECT_EQ(r.messages.lines.count(said), 4) << buyer.toStdString();
    }
}

// With no conversation and no workbench there is no buyer, so nothing is queued and the note is
// left as it was.
TEST_F(ShopToolsTest, NoBuyerNoLookup) {
    rig.view.note = QStringLiteral("kept");
    rig.tools.lookUpBuyerInfo();
    EXPECT_TRUE(aside.jobs.empty());
    EXPECT_EQ(rig.view.note, QStringLiteral("kept"));
}

struct StartCase {
    QString postage, flag;
    QString shownPostage;
    int shownFlag;
};

TEST_F(ShopToolsTest, StartShowsTheStoredPostageAndFlag) {
    // An empty postage shows 6. A stored flag name is turned into an index by `noteFlagIndex`, so
    // `黄` gives 2 and `粉红色` gives 5. A name that begins no flag, such as `紫色` or `红色x`, gives 0.
    const QList<StartCase> cases = {
        {QString(), QString(), QStringLiteral("6"), 0},
        {QStringLiteral("12"), QStringLiteral("黄"), QStringLiteral("12"), 2},
        {QStringLiteral("0"), QStringLiteral("粉红色"), QStringLiteral("0"), 5},
        {QStringLiteral("8"), QStringLiteral("紫色"), QStringLiteral("8"), 0},
        {QStringLiteral("8"), QStringLiteral("红色x"), QStringLiteral("8"), 0},
    };
    for (const StartCase &c : cases) {
        ShopRig r{kBase, agent.fetch(), aside.runner()};
        r.settings.write(QStringLiteral("setup"), kPostageKey, c.postage);
        r.settings.write(QStringLiteral("setup"), kFlagKey, c.flag);
        // The flag is preset to -1 so the check below proves that `start` set it.
        r.view.flag = -1;
        r.tools.start();
        EXPECT_EQ(r.view.postage, c.shownPostage) << c.flag.toStdString();
        EXPECT_EQ(r.view.flag, c.shownFlag) << c.flag.toStdString();
    }
}

// An empty postage only asks for one. With a postage, the seller is asked to confirm, and
// declining sends nothing and keeps the stored 6. Confirming disables the button until the trimmed
// reply is shown; the new fee is then stored and shown.
TEST_F(ShopToolsTest, PostageChangeAsksFirstAndSendsOnlyOnOk) {
    rig.conversationWith(QStringLiteral("张三"));
    agent.replies[QStringLiteral("/postage.jsp")] = QStringLiteral(" 修改成功 ");
    rig.settings.write(QStringLiteral("setup"), kPostageKey, QStringLiteral("6"));

    rig.view.postage.clear();
    rig.tools.changePostage();
    EXPECT_EQ(rig.messages.lines, QStringList{QStringLiteral("请输入运费")});

    rig.messages.lines.clear();
    rig.view.postage = QStringLiteral("10");
    rig.messages.answer = false;
    rig.tools.changePostage();
    EXPECT_EQ(rig.messages.lines, QStringList{QStringLiteral("确定修改买家张三的总运费为10元吗？")});
    EXPECT_TRUE(aside.jobs.empty());
    EXPECT_EQ(rig.setting(kPostageKey), QStringLiteral("6"));

    rig.messages.lines.clear();
    rig.messages.answer = true;
    rig.tools.changePostage();
    EXPECT_FALSE(rig.view.isEnabled(ShopButton::Postage));
    aside.finishAll();
    EXPECT_EQ(rig.messages.lines,
              (QStringList{QStringLiteral("确定修改买家张三的总运费为10元吗？"), QStringLiteral("修改成功")}));
    // The fee goes out as a third query value after the shop and the buyer.
    EXPECT_EQ(agent.asked(QStringLiteral("/postage.jsp")),
              QStringList{kBase + QStringLiteral("/postage.jsp?tbid=小店&buyer=张三&fee=10")});
    EXPECT_EQ(rig.setting(kPostageKey), QStringLiteral("10"));
    EXPECT_EQ(rig.tools.postageText(), QStringLiteral("10"));
    EXPECT_TRUE(rig.view.isEnabled(ShopButton::Postage));
}

TEST_F(ShopToolsTest, PostageChangeWithoutBuyerSaysSo) {
    // A single conversation window has no buyer page to read the name from.
    const auto c = rig.chat.conversation(QStringLiteral("张三"), QStringLiteral("小店"));
    // The frame is tracked directly rather than through `conversationWith`, so there is no buyer
    // page and the change stops at the message.
    rig.state.tracked = c.frame;
    rig.view.postage = QStringLiteral("10");
    rig.messages.answer = true;
    rig.tools.changePostage();
    EXPECT_EQ(rig.messages.lines, QStringList{QStringLiteral("无法获取买家账号")});
    EXPECT_TRUE(aside.jobs.empty());
}

// An empty note shows a message, puts the focus on the note box once and queues nothing. A saved
// note stores the flag by its name; the request carries the flag's index. The button stays
// disabled until the reply is shown, so a second click adds no job.
TEST_F(ShopToolsTest, NoteSaveSendsTheFlagIndexAndStoresItsName) {
    rig.conversationWith(QStringLiteral("张三"));
    agent.replies[QStringLiteral("/memo.jsp")] = QStringLiteral("\n备注已保存\n");
    rig.view.note.clear();
    rig.tools.saveNote();
    EXPECT_EQ(rig.messages.lines, QStringList{QStringLiteral("请填写备注信息")});
    EXPECT_EQ(rig.view.noteFocused, 1);
    EXPECT_TRUE(aside.jobs.empty());
    EXPECT_TRUE(rig.setting(kFlagKey).isEmpty());

    rig.messages.lines.clear();
    rig.view.note = QStringLiteral("A&B 发顺丰");
    rig.view.flag = 2;
    rig.tools.saveNote();
    EXPECT_EQ(rig.setting(kFlagKey), QStringLiteral("黄色"));
    EXPECT_FALSE(rig.view.isEnabled(ShopButton::SaveNote));
    rig.tools.saveNote();  // disabled: no second request
    ASSERT_EQ(aside.jobs.size(), 1u);
    aside.finishAll();
    // In the memo `&` is encoded as `%26`, while the space is left as it is.
    EXPECT_EQ(agent.asked(QStringLiteral("/memo.jsp")),
              QStringList{kBase + QStringLiteral("/memo.jsp?tbid=小店&buyer=张三&flag=2&memo=A%26B 发顺丰")});
    // The reply's surrounding newlines are trimmed before it is shown.
    EXPECT_EQ(rig.messages.lines, QStringList{QStringLiteral("备注已保存")});
    EXPECT_TRUE(rig.view.isEnabled(ShopButton::SaveNote));
    // The button came back only after the reply was shown.
    EXPECT_EQ(rig.view.switches.back(), std::make_pair(ShopButton::SaveNote, true));
}

// From a conversation, the sold-items page opens in the browser, with the buyer name
// percent-encoded in the agent's code page. From the workbench, nothing opens in the browser; one
// script runs on the desktop instead, holding that same address.
TEST_F(ShopToolsTest, TradesOpenInTheWorkbenchOrElseInTheBrowser) {
    rig.conversationWith(QStringLiteral("张三"));
    rig.tools.openTrades();
    ASSERT_EQ(rig.opened.size(), 1);
    EXPECT_EQ(rig.opened[0], rig.agent.soldItemsUrl(QStringLiteral("张三")));
    EXPECT_TRUE(rig.opened[0].contains(QStringLiteral("buyerNick=%D5%C5%C8%FD&")));

    rig.opened.clear();
    rig.workbenchWith(QStringLiteral("王五"));
    rig.tools.click(ShopButton::Trade);
    EXPECT_TRUE(rig.opened.isEmpty());
    const auto scripts = rig.chat.desktop.actionsOf(ModelDesktop::Action::RunScript);
    ASSERT_EQ(scripts.size(), 1);
    EXPECT_TRUE(scripts[0].text.contains(rig.agent.soldItemsUrl(QStringLiteral("王五"))));
}

// Clear writes an empty text without sending, replaces whatever was there and fetches nothing.
TEST_F(ShopToolsTest, ClearWritesTheEmptyText) {
    rig.conversationWith(QStringLiteral("张三"));
    rig.tools.click(ShopButton::Clear);
    ASSERT_EQ(rig.input.writes.size(), 1u);
    EXPECT_TRUE(rig.input.writes[0].text.isEmpty());
    EXPECT_FALSE(rig.input.writes[0].send);
    EXPECT_FALSE(rig.input.writes[0].onlyIfEmpty);
    EXPECT_TRUE(agent.urls.isEmpty());
}

// Gives the index of the first flag name that begins with the text. Empty text or a text that
// begins no flag gives 0.
TEST(NoteFlags, FirstFlagBeginningWithTheText) {
    EXPECT_EQ(noteFlagIndex(QString()), 0);
    EXPECT_EQ(noteFlagIndex(QStringLiteral("红")), 1);
    EXPECT_EQ(noteFlagIndex(QStringLiteral("粉")), 5);
    EXPECT_EQ(noteFlagIndex(QStringLiteral("black")), 0);
}

} // namespace
