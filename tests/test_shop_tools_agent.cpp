// The shop tools against the agent stand-in over loopback, their requests
// on worker threads as in the program.
#include "AgentSimProcess.h"
#include "ShopToolsSupport.h"

#include "agent/HttpFetch.h"
#include "app/AsideThreads.h"

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::AgentSimProcess;
using testsupport::processUntil;
using testsupport::ShopRig;

namespace {

// Replies echo what the server received, so that the tests see the request
// as it arrived.
QString agentData() {
    // Sections are chosen by path and, where one is given, by the buyer query value. Each
    // buyer-specific section sits above the catch-all section for its path, and {q:name} is
    // replaced by that query value, so a reply such as 包裹 张三 已发出 shows which buyer reached the
    // server. The @ lines shape the reply, and the page test below picks each one by its buyer
    // name.
    return QStringLiteral(
        "[/run.txt]\nrunning\n"
        "[/wuliu.jsp buyer=无权]\n[ERR] 请重新授权\n"
        "[/wuliu.jsp]\n包裹 {q:buyer} 已发出\n"
        "[/address.jsp buyer=页面]\n@status 404\n页面不存在\n"
        "[/address.jsp buyer=内部]\n@status 500\n内部错误，请联系管理员\n"
        "[/address.jsp buyer=统一码]\n@charset utf-8\n您的包裹已发出\n"
        "[/address.jsp buyer=未声明]\n@charset none\n地址 上海\n"
        "[/address.jsp buyer=巨大]\n@repeat 40000\n很长的回答\n"
        "[/address.jsp]\n地址 {q:buyer}\n"
        "[/shipinfo.jsp]\n发货 {q:buyer}\n"
        "[/userinfo.jsp buyer=李四]\nabc\n"
        "[/userinfo.jsp]\n99.1%|{q:buyer}老客户\n"
        "[/decode.jsp]\n{q:nick}\n"
        "[/memo.jsp]\nmemo={q:memo};flag={q:flag};buyer={q:buyer}\n"
        "[/postage.jsp]\nfee={q:fee};buyer={q:buyer}\n");
}

// Members are built in declaration order, so sim and aside exist before rig takes sim.base() and
// aside.runner(), and rig is destroyed first. SetUp opens a conversation with 张三, the buyer every
// test uses unless it sets another.
class ShopToolsAgent : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.running());
        rig.conversationWith(QStringLiteral("张三"));
    }
    // Tests pump events until nothing handed to the worker threads is outstanding, rather than
    // sleeping.
    bool idle() const { return aside.pending() == 0; }

    AgentSimProcess sim{agentData()};
    AsideThreads aside;
    ShopRig rig{sim.base(), fetchAgentText, aside.runner()};
};

struct ButtonCase {
    ShopButton button;
    QString text;
};

TEST_F(ShopToolsAgent, EachTextButtonPutsItsReplyIntoTheInputBox) {
    const QList<ButtonCase> cases = {
        {ShopButton::Parcel, QStringLiteral("包裹 张三 已发出")},
        {ShopButton::Address, QStringLiteral("地址 张三")},
        {ShopButton::Shipping, QStringLiteral("发货 张三")},
    };
    // Writes are cleared for each case, so the size check counts only this button's reply. The
    // button is disabled as soon as its request starts and enabled again after the reply. With
    // send and onlyIfEmpty both false, the reply replaces the box's text without being sent.
    for (const ButtonCase &c : cases) {
        rig.input.writes.clear();
        rig.tools.click(c.button);
        EXPECT_FALSE(rig.view.isEnabled(c.button));
        ASSERT_TRUE(processUntil([&] { return idle(); }));
        ASSERT_EQ(rig.input.writes.size(), 1u) << c.text.toStdString();
        EXPECT_EQ(rig.input.writes[0].text, c.text);
        EXPECT_FALSE(rig.input.writes[0].send);
        EXPECT_FALSE(rig.input.writes[0].onlyIfEmpty);
        EXPECT_EQ(rig.state.lastInputText, c.text);
        EXPECT_TRUE(rig.view.isEnabled(c.button));
    }
    EXPECT_TRUE(rig.opened.isEmpty());
}

// The first query fails through the 无权 section. The mode err control then makes every reply an
// error, so the address and shipping queries for 张三 fail too, and each of the three opens the same
// page once.
TEST_F(ShopToolsAgent, AnErrorReplyOpensTheAuthorisationPageAndWritesNothing) {
    rig.state.buyerName = QStringLiteral("无权");
    rig.tools.queryParcel();
    ASSERT_TRUE(processUntil([&] { return idle(); }));
    ASSERT_EQ(sim.control(QStringLiteral("mode err")), QStringLiteral("ok"));
    rig.state.buyerName = QStringLiteral("张三");
    rig.tools.queryAddress();
    rig.tools.queryShipping();
    ASSERT_TRUE(processUntil([&] { return idle(); }));
    EXPECT_TRUE(rig.input.writes.empty());
    EXPECT_EQ(rig.opened, QStringList(3, QStringLiteral("http://auth.test/container?appkey=k1")));
}

struct PageCase {
    QString buyer;
    QString written;  // what goes into the input box; empty: nothing does
    QString said;     // what the seller is told; empty: nothing
};

TEST_F(ShopToolsAgent, ErrorPagesForeignSetsAndOversizedBodiesReachNoInputBoxAsSuch) {
    const QList<PageCase> cases = {
        {QStringLiteral("页面"), QString(), QStringLiteral("代理服务器回答错误（状态 404）")},
        {QStringLiteral("内部"), QString(), QStringLiteral("代理服务器回答错误（状态 500）")},
        {QStringLiteral("统一码"), QStringLiteral("您的包裹已发出"), QString()},
        {QStringLiteral("未声明"), QStringLiteral("地址 上海"), QString()},
        {QStringLiteral("巨大"), QString(), QStringLiteral("代理服务器的回答太长")},
    };
    // Each case sends one address query. The 404 and 500 replies become a message naming the
    // status, the utf-8 and undeclared charsets both reach the box as readable text, and the body
    // repeated 40000 times is refused as too long. Whatever the outcome, the Address button ends
    // enabled.
    for (const PageCase &c : cases) {
        rig.input.writes.clear();
        rig.messages.lines.clear();
        rig.state.buyerName = c.buyer;
        rig.tools.queryAddress();
        ASSERT_TRUE(processUntil([&] { return idle(); }));
        if (c.written.isEmpty()) {
            EXPECT_TRUE(rig.input.writes.empty()) << c.buyer.toStdString();
        } else {
            ASSERT_EQ(rig.input.writes.size(), 1u) << c.buyer.toStdString();
            EXPECT_EQ(rig.input.writes[0].text, c.written);
        }
        EXPECT_EQ(rig.messages.lines, c.said.isEmpty() ? QStringList() : QStringList{c.said}) << c.buyer.toStdString();
        EXPECT_TRUE(rig.view.isEnabled(ShopButton::Address));
    }
}

TEST_F(ShopToolsAgent, LookAlikeNamesGetNothingOfAnotherBuyer) {
    // Each name holds 张三 with an emoji before or after it, or with a right-to-left mark in front.
    // The zero request counts below show that the tools stop before any request for all of these
    // names; the note stays empty, and the three calls give exactly two messages per name.
    for (const QString &buyer : {QStringLiteral("😀张三"), QStringLiteral("张三🍵"), QStringLiteral("\u200F张三")}) {
        rig.input.writes.clear();
        rig.messages.lines.clear();
        rig.conversationWith(buyer);
        rig.tools.queryParcel();
        rig.tools.queryAddress();
        rig.tools.lookUpBuyerInfo();
        ASSERT_TRUE(processUntil([&] { return idle(); }));
        EXPECT_TRUE(rig.input.writes.empty()) << buyer.toStdString();
        EXPECT_TRUE(rig.view.note.isEmpty()) << buyer.toStdString();
        EXPECT_EQ(rig.messages.lines.size(), 2) << buyer.toStdString();
    }
    EXPECT_EQ(sim.requestCount(QStringLiteral("/wuliu.jsp")), 0);
    EXPECT_EQ(sim.requestCount(QStringLiteral("/address.jsp")), 0);
    EXPECT_EQ(sim.requestCount(QStringLiteral("/userinfo.jsp")), 0);
}

TEST_F(ShopToolsAgent, AServerThatIsDownEmptiesTheInputBox) {
    // With the server down, the box gets one write of empty text, so no earlier reply stays there,
    // and no authorisation page is opened.
    ASSERT_EQ(sim.control(QStringLiteral("mode down")), QStringLiteral("ok"));
    rig.tools.queryAddress();
    ASSERT_TRUE(processUntil([&] { return idle(); }));
    ASSERT_EQ(rig.input.writes.size(), 1u);
    EXPECT_TRUE(rig.input.writes[0].text.isEmpty());
    EXPECT_TRUE(rig.opened.isEmpty());
}

// Empty postage only asks for a fee, and 12 declined only shows the question. Neither queues work,
// so idle holds at once and there is no request and no stored setting. Once confirmed, the
// question shows again, then the server's echo fee=12;buyer=张三, and 12 is stored.
TEST_F(ShopToolsAgent, PostageIsSentOnlyWhenGivenAndConfirmed) {
    rig.view.postage.clear();
    rig.messages.answer = true;
    rig.tools.changePostage();
    rig.view.postage = QStringLiteral("12");
    rig.messages.answer = false;
    rig.tools.changePostage();
    EXPECT_TRUE(idle());
    EXPECT_EQ(sim.requestCount(QStringLiteral("/postage.jsp")), 0);
    EXPECT_TRUE(rig.setting(kPostageKey).isEmpty());

    rig.messages.answer = true;
    rig.tools.changePostage();
    ASSERT_TRUE(processUntil([&] { return idle(); }));
    EXPECT_EQ(rig.messages.lines,
              (QStringList{QStringLiteral("请输入运费"), QStringLiteral("确定修改买家张三的总运费为12元吗？"),
                           QStringLiteral("确定修改买家张三的总运费为12元吗？"), QStringLiteral("fee=12;buyer=张三")}));
    EXPECT_EQ(sim.requestCount(QStringLiteral("/postage.jsp")), 1);
    EXPECT_EQ(rig.setting(kPostageKey), QStringLiteral("12"));
}

TEST_F(ShopToolsAgent, TheYellowFlagIsSentAsTwoAndStored) {
    // The note's & and # come back whole in the echo, so the memo stays within its own query value
    // instead of splitting it. Yellow is sent as flag 2, while the setting keeps the colour name.
    rig.view.note = QStringLiteral("A&B #1 发顺丰");
    rig.view.flag = noteFlagIndex(QStringLiteral("黄色"));
    rig.tools.saveNote();
    EXPECT_FALSE(rig.view.isEnabled(ShopButton::SaveNote));
    ASSERT_TRUE(processUntil([&] { return idle(); }));
    EXPECT_EQ(rig.messages.lines, QStringList{QStringLiteral("memo=A&B #1 发顺丰;flag=2;buyer=张三")});
    EXPECT_EQ(rig.setting(kFlagKey), QStringLiteral("黄色"));
    EXPECT_TRUE(rig.view.isEnabled(ShopButton::SaveNote));
}

TEST_F(ShopToolsAgent, ASlowServerGetsOneBuyerInformationRequestPerBuyer) {
    // The reply takes 1.5 seconds, so lookUpBuyerInfo runs on every pump until the rating appears,
    // more than three times, yet the server sees one request. After the reply, 99.1%|张三老客户 is
    // split at the bar into rating and note, and three further calls stay idle.
    ASSERT_EQ(sim.control(QStringLiteral("delay 1500")), QStringLiteral("ok"));
    // The panel's tick, once a second in the program, faster here.
    int ticks = 0;
    ASSERT_TRUE(processUntil([&] {
        rig.tools.lookUpBuyerInfo();
        ++ticks;
        return !rig.view.rating.isEmpty();
    }));
    EXPECT_GT(ticks, 3);
    EXPECT_EQ(rig.view.rating, QStringLiteral("99.1%"));
    EXPECT_EQ(rig.view.note, QStringLiteral("张三老客户"));
    for (int tick = 0; tick < 3; ++tick)
        rig.tools.lookUpBuyerInfo();
    EXPECT_TRUE(idle());
    EXPECT_EQ(sim.requestCount(QStringLiteral("/userinfo.jsp")), 1);
}

TEST_F(ShopToolsAgent, ACachedReplyWithoutBarLeavesTheControlsAsTheyWere) {
    // 李四's reply abc has no bar. The second lookup is answered without a request, as idle and the
    // count of one show, and it leaves the hand-edited rating and note untouched.
    rig.state.buyerName = QStringLiteral("李四");
    rig.tools.lookUpBuyerInfo();
    ASSERT_TRUE(processUntil([&] { return idle(); }));
    rig.view.rating = QStringLiteral("98%");
    rig.view.note = QStringLiteral("手写的备注");
    rig.tools.lookUpBuyerInfo();
    EXPECT_TRUE(idle());
    EXPECT_EQ(rig.view.rating, QStringLiteral("98%"));
    EXPECT_EQ(rig.view.note, QStringLiteral("手写的备注"));
    EXPECT_EQ(sim.requestCount(QStringLiteral("/userinfo.jsp")), 1);
}

TEST_F(ShopToolsAgent, APercentBuyerNameIsDecodedOnceByTheServer) {
    // "%2541" decodes to "%41"; a second decoding would give "A".
    rig.workbenchWith(QStringLiteral("%D5%C5%C8%FD%2541"));
    rig.tools.queryParcel();
    ASSERT_TRUE(processUntil([&] { return idle(); }));
    // The name comes from the echo of /decode.jsp. Getting 张三%41 rather than 张三A shows that
    // nothing decoded the echo a second time before /wuliu.jsp was queried.
    EXPECT_EQ(rig.state.buyerName, QStringLiteral("张三%41"));
    EXPECT_EQ(sim.requestCount(QStringLiteral("/decode.jsp")), 1);
    EXPECT_EQ(sim.requestCount(QStringLiteral("/wuliu.jsp")), 1);
    EXPECT_EQ(rig.input.writes.size(), 1u);
}

} // namespace
