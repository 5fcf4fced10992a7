#pragma once
// The chat client's names, defined once: the window classes and texts the
// robot walks by, the history page's markers, and the texts the history
// readers report instead of a buyer's words.
//
// Conversation window (top-level "StandardFrame", title "BUYER - ACCOUNT"):
//   SplitterBar > StandardWindow (history pane) > SimpleBrowser >
//     Shell Embedding > Shell DocObject View > Internet Explorer_Server
//   SplitterBar > StandardWindow (input pane) > RichEditComponent
//   Button "发送", Button "关闭"
// Workbench (top-level "StandardWindow", title "ACCOUNT -客服工作台" or
// "SHOP(ACCOUNT)-客服工作台"): three StandardWindow panes; the third (chat
// pane) holds the splitter as above, the buttons "发送", "结束对话", "关闭"
// and the buyer-information browser under its third StandardWindow child.
// System prompt: top-level "#32770" titled "系统提示" > StandardWindow >
//   Button "确定".
#include <QString>

namespace sabeli::chatclient {

// Window classes.
inline const QString kFrameClass = QStringLiteral("StandardFrame");
inline const QString kWindowClass = QStringLiteral("StandardWindow");
inline const QString kSplitterClass = QStringLiteral("SplitterBar");
inline const QString kBrowserClass = QStringLiteral("SimpleBrowser");
inline const QString kEmbeddingClass = QStringLiteral("Shell Embedding");
inline const QString kDocViewClass = QStringLiteral("Shell DocObject View");
inline const QString kServerClass = QStringLiteral("Internet Explorer_Server");
inline const QString kRichEditClass = QStringLiteral("RichEditComponent");
inline const QString kHtmlEditorClass = QStringLiteral("HtmlEditor");
inline const QString kButtonClass = QStringLiteral("Button");
inline const QString kPromptClass = QStringLiteral("#32770");

// Window texts and titles.
inline const QString kSendText = QStringLiteral("发送");
inline const QString kEndText = QStringLiteral("结束对话");
inline const QString kCloseText = QStringLiteral("关闭");
inline const QString kOkText = QStringLiteral("确定");
inline const QString kPromptTitle = QStringLiteral("系统提示");
inline const QString kWorkbenchMark = QStringLiteral("客服工作台");
inline const QString kWorkbenchTitleMark = QStringLiteral("-客服工作台");
// Between the account and the mark in "ACCOUNT -客服工作台".
inline const QString kWorkbenchAccountEnd = QStringLiteral(" -");
inline const QString kTitleSeparator = QStringLiteral(" - ");

// History pages: the screen-shake notice (a line of its own), the sender of
// system messages, and the markup that marks every sender.
inline const QString kShakeNotice = QStringLiteral("对方向您发送了一个振屏");
inline const QString kSystemSender = QStringLiteral("系统消息");
inline const QString kSenderMark = QStringLiteral("SenderName>");
inline const QString kLineBreak = QStringLiteral("\r\n");

// The clipboard format of rich text, and how rich text begins.
inline const QString kRtfFormat = QStringLiteral("Rich Text Format");
inline const QString kRtfMark = QStringLiteral("{\\rtf");
// The knowledge base stores the backslash-apostrophe of rich text's \'hh
// bytes as "/!"; every writer turns it back.
inline const QString kStoredRtfEscape = QStringLiteral("/!");
inline const QString kRtfByteEscape = QStringLiteral("\\'");

} // namespace sabeli::chatclient

namespace sabeli::marker {

// Texts the history readers report in place of the buyer's words, and the
// conversation memo's own values.
inline const QString kFirstSentence = QStringLiteral("收到第一句话");
inline const QString kParcelQuery = QStringLiteral("查件");
inline const QString &kShake = chatclient::kShakeNotice;
inline const QString kPicture = QStringLiteral("收到表情");
inline const QString kSameQuestion = QStringLiteral("SAME_QUESTION");
inline const QString kLearned = QStringLiteral("n~!&*");
inline const QString kNeutral = QStringLiteral("xxx");
inline const QString kNeutralBuyer = QStringLiteral("xxxx");

} // namespace sabeli::marker
