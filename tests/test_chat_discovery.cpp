// Window discovery: titles, the workbench's account and buyer, the input
// box readers and the script handed to the buyer-information browser.
#include "ChatModelSupport.h"

#include "TestSupport.h"
#include "base/IniFile.h"

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::ChatModel;

namespace {

// The account is what the parentheses hold or, without them, the trimmed text before the mark.
// Every row whose computed length is zero or less gives an empty account.
TEST(ChatTitles, WorkbenchAccount) {
    struct Case {
        QString title, account;
    } cases[] = {
        {QStringLiteral("小店(店主:小二)-客服工作台"), QStringLiteral("店主:小二")},
        {QStringLiteral("店主 -客服工作台"), QStringLiteral("店主")},
        {QStringLiteral("a)b(c-客服工作台"), QString()},  // ")" before "(": negative length
        {QStringLiteral("-客服工作台"), QString()},        // mark at 1: length -1
        {QStringLiteral("客服工作台"), QString()},         // mark at 0: length -2
        {QStringLiteral("xy客服工作台"), QString()},       // length 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChatWindowDriver::workbenchAccount(c.title), c.account) << c.title.toStdString();
}

TEST(ChatTitles, ConversationSplit) {
    // Without a spaced separator there is no split. With two separators, the split is at the first
    // one and the rest stays in the account.
    EXPECT_FALSE(ChatWindowDriver::splitConversationTitle(QStringLiteral("买家-店")));
    const auto split = ChatWindowDriver::splitConversationTitle(QStringLiteral("a - b - c"));
    ASSERT_TRUE(split);
    EXPECT_EQ(split->buyer, QStringLiteral("a"));
    EXPECT_EQ(split->account, QStringLiteral("b - c"));
}

TEST(WorkbenchBuyer, RulesOnTheInformationPage) {
    // Thirty characters of padding put the matches past the start of the page; the "too early"
    // rows show that a match at the very start is ignored.
    const QString pad30 = QString(30, QLatin1Char('.'));
    struct Case {
        const char *name;
        QString html;
        // The buyer handed in. A row with no usable match returns it unchanged, while the "title=
        // only after the marker" row shows that a matched rule yielding no name returns empty
        // instead.
        QString before;
        QString buyer;
    } cases[] = {
        {"shop link", pad30 + QStringLiteral("<a title=张三的店铺>"), {}, QStringLiteral("张三")},
        {"items before shop", pad30 + QStringLiteral("title=李四出售的宝贝 title=王五的店铺"), {},
         QStringLiteral("李四")},
        {"marker too early: nothing, no later rule", QStringLiteral("title=张三的店铺 nick=李四&"),
         QStringLiteral("旧"), QStringLiteral("旧")},
        {"title= only after the marker", pad30 + QStringLiteral("的收藏 title=x"), QStringLiteral("旧"),
         QString()},
        {"tab handler", QStringLiteral("infotabchanged(\"infos\",\"张三')"), {},
         QStringLiteral("张三")},
        {"nick parameter", QStringLiteral("<a href=\"x?nick=赵六&id=1\">"), {}, QStringLiteral("赵六")},
        {"second name card", QStringLiteral("<a nameCard.htm>甲</a><a nameCard.htm>乙</a>"), {},
         QStringLiteral("乙")},
        {"member falls back to uid", QString(40, QLatin1Char('.')) +
             QStringLiteral("<a nameCard.htm>会员</a><input value=cntaobao钱七 name=uid>"),
         {}, QStringLiteral("钱七")},
        {"uid too early", QStringLiteral("cntaobao钱七\" name=uid"), QStringLiteral("会员"),
         QStringLiteral("会员")},
        {"nothing", QStringLiteral("<p>空</p>"), QStringLiteral("旧"), QStringLiteral("旧")},
    };
    // With two name-card links, the second link's text is taken. The member row shows that when
    // that text is 会员, the uid input's value after its prefix is used.
    for (const Case &c : cases) {
        const QString buyer = ChatWindowDriver::buyerFromInfoPage(c.html, c.before);
        EXPECT_EQ(buyer, c.buyer) << c.name;
    }
}

TEST(WorkbenchBuyer, ReadsVisiblePageAndRecordsItInSettings) {
    testsupport::TempHome home;
    IniFile ini(home.file(QStringLiteral("sys.ini")));
    ChatModel m;
    m.driver.setSettings(&ini);
    auto w = m.workbench(QStringLiteral("店主"), QString(), QString(), QString());
    // The page is set on the visible information browser; the name read is also written to the
    // settings file under section setup, key test.
    m.desktop.setHistory(w.infoBrowser, QString(), sabeli::chatlayout::buyerInfoHtml(QStringLiteral("买家丙")));
    const QString buyer = m.driver.getWorkbenchBuyer(w.top, QString());
    EXPECT_EQ(buyer, QStringLiteral("买家丙"));
    EXPECT_TRUE(ini.read(QStringLiteral("setup"), QStringLiteral("test")).contains(QStringLiteral("买家丙")));
}

TEST(WorkbenchBuyer, WalkWithoutVisibleBrowserStopsAfter101Tests) {
    // With n hidden browsers the walk cycles through n windows and "none";
    // after 101 tests the window reached is used untested.
    struct Case {
        int hidden;
        int used;  // index of the browser whose page is read, -1: none
    } cases[] = {{1, -1}, {2, -1}, {3, 1}, {4, 1}, {6, 3}};
    for (const Case &c : cases) {
        ChatModel m;
        auto w = m.workbench(QStringLiteral("店主"), QString(), QString(), QString());
        WindowTree &t = m.desktop.tree();
        // Two parents up from the information browser is the embedding, and two more up is the
        // holder of the browsers. Its children are cleared so that only the hidden browsers below
        // remain.
        const WindowId embedding = t.find(t.find(w.infoBrowser)->parent)->parent;
        const WindowId holder = t.find(t.find(embedding)->parent)->parent;  // U2
        for (WindowId child : t.find(holder)->children)
            t.destroy(child);
        for (int i = 0; i < c.hidden; ++i) {
            // Each hidden browser gets the same chain of child window classes as a real one, and a
            // page whose nick names its index.
            const WindowId b = t.create(holder, QStringLiteral("SimpleBrowser"));
            t.setVisible(b, false);
            const WindowId e = t.create(b, QStringLiteral("Shell Embedding"));
            const WindowId v = t.create(e, QStringLiteral("Shell DocObject View"));
            const WindowId s = t.create(v, QStringLiteral("Internet Explorer_Server"));
            m.desktop.setHistory(s, QString(), QStringLiteral("nick=b%1&").arg(i));
        }
        // "-" is handed in as the earlier buyer and comes back when no page is read; with 3 hidden
        // browsers, the name of browser 1 is read.
        const QString buyer = m.driver.getWorkbenchBuyer(w.top, QStringLiteral("-"));
        EXPECT_EQ(buyer, c.used < 0 ? QStringLiteral("-") : QStringLiteral("b%1").arg(c.used)) << c.hidden;
    }
}

TEST(WorkbenchBrowser, AddressStaysInsideTheStringLiteral) {
    struct Case {
        QString address, script;
    } cases[] = {
        {QStringLiteral("http://x/?nick=张三"), QStringLiteral("window.open('http://x/?nick=张三');")},
        {QStringLiteral("http://x/?n=a');alert(1);//"),
         QStringLiteral("window.open('http://x/?n=a\\');alert(1);//');")},
        {QStringLiteral("a\\'b"), QStringLiteral("window.open('a\\\\\\'b');")},
        {QStringLiteral("a\nb\r\u2028</script>"),
         QStringLiteral("window.open('a\\nb\\r\\u2028\\x3C/script>');")},
    };
    // The address goes inside single quotes. Quotes and backslashes are escaped, line breaks and
    // U+2028 are written as escapes, and "<" becomes \x3C so "</script>" cannot close a script
    // block.
    for (const Case &c : cases) {
        ChatModel m;
        auto w = m.workbench(QStringLiteral("店主"), QString(), QString(), QString());
        m.desktop.setHistory(w.infoBrowser, QString(), QStringLiteral("<p>"));
        // Exactly one script is run, in the information browser; the model records its text
        // followed by "|javascript".
        EXPECT_TRUE(m.driver.openInWorkbenchBrowser(c.address, w.top));
        auto scripts = m.desktop.actionsOf(ModelDesktop::Action::RunScript);
        ASSERT_EQ(scripts.size(), 1);
        EXPECT_EQ(scripts[0].window, w.infoBrowser);
        EXPECT_EQ(scripts[0].text, c.script + QStringLiteral("|javascript"));
    }
}

TEST(WorkbenchBrowser, NoDocumentGivesFalse) {
    ChatModel m;
    auto w = m.workbench(QStringLiteral("店主"), QString(), QString(), QString());
    m.desktop.setDocument(w.infoBrowser, HistoryDocument{DocumentStatus::NoDocument, {}, {}});
    EXPECT_FALSE(m.driver.openInWorkbenchBrowser(QStringLiteral("http://x"), w.top));
    EXPECT_TRUE(m.desktop.actionsOf(ModelDesktop::Action::RunScript).isEmpty());
}

TEST(InputText, ReadsServedWindowsOnly) {
    ChatModel m;
    m.serve(QStringLiteral("店"), 0);
    auto served = m.conversation(QStringLiteral("甲"), QStringLiteral("店"));
    auto unserved = m.conversation(QStringLiteral("乙"), QStringLiteral("别店"));
    auto html = m.conversation(QStringLiteral("丙"), QStringLiteral("店"));
    // An HtmlEditor child in the input pane makes this window read as nothing, even though its
    // account is served.
    m.desktop.tree().create(html.inputPane, QStringLiteral("HtmlEditor"));
    for (auto *w : {&served, &unserved, &html})
        m.desktop.tree().setText(w->input, QStringLiteral("  正在输入\r\n"));
    // The served input is 20000 characters long and comes back cut to its first 10239.
    m.desktop.tree().setText(served.input, QString(20000, QLatin1Char('a')));

    struct Case {
        WindowId window;
        QString expected;
    } cases[] = {
        {served.frame, QString(10239, QLatin1Char('a'))},
        {unserved.frame, QStringLiteral("unchanged")},
        {html.frame, QStringLiteral("unchanged")},
        {0xdead, QStringLiteral("unchanged")},
    };
    // A window that yields no text gives nullopt, shown through value_or as "unchanged"; so does
    // an arbitrary id.
    for (const Case &c : cases) {
        const QString text = m.driver.getInputText(c.window).value_or(QStringLiteral("unchanged"));
        EXPECT_EQ(text, c.expected);
    }
}

TEST(InputText, WorkbenchNeedsDashTitleAndSameAccount) {
    ChatModel m;
    m.serve(QStringLiteral("店主"), 0);
    auto w = m.workbench(QStringLiteral("店主"), QStringLiteral("小店"), QString(), QString());
    m.desktop.tree().setText(w.input, QStringLiteral(" 你好 "));
    // A different account gives nothing; the matching one gives the input text with its spaces
    // trimmed.
    QString text = m.driver.getWorkbenchInputText(QStringLiteral("别人"), w.top).value_or(QString());
    EXPECT_TRUE(text.isEmpty());
    text = m.driver.getWorkbenchInputText(QStringLiteral("店主"), w.top).value_or(text);
    EXPECT_EQ(text, QStringLiteral("你好"));
}

} // namespace
