// sabeli-admin rtf-to-text: what a buyer sees of a rich answer file.
#include "TestSupport.h"

#include "base/CodePage.h"

#include <gtest/gtest.h>

using testsupport::runProgram;

// Each case writes answer.rtf and runs rtf-to-text on it. The test checks the exit code, the exact
// stdout, and that stderr contains the expected message.
TEST(AdminRtf, PrintsThePlainTextOfRichAnswerFiles) {
    testsupport::TempHome home;
    struct Case {
        const char *what;
        QByteArray file;
        QStringList options;
        int exitCode;
        QString out;
        QString err;  // must appear on standard error
    } cases[] = {
        {"a rich edit answer",
         "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\r\n"
         "\\pard\\b\\f0\\fs24 \\'c4\\'fa\\'ba\\'c3\\b0\\par\r\n\\u8364?x\\par\r\n}\r\n",
         {}, 0, QStringLiteral("您好\n€x\n"), QString()},
        {"the knowledge base's form", "{\\rtf1 /!c4/!fa/!ba/!c3\\par}", {"--stored"}, 0, QStringLiteral("您好\n"), QString()},
        {"a file in code page 936", "{\\rtf1 " + sabeli::toAnsi(QStringLiteral("您好")) + "}", {}, 0,
         QStringLiteral("您好\n"), QString()},
        {"unbalanced braces", "{\\rtf1 ab{\\i cd", {}, 1, QStringLiteral("abcd\n"), QStringLiteral("unbalanced braces")},
        {"a truncated escape", "{\\rtf1 ab\\'c", {}, 1, QStringLiteral("ab\n"), QStringLiteral("hexadecimal")},
    };
    for (const Case &c : cases) {
        const QString file = home.file(QStringLiteral("answer.rtf"));
        testsupport::writeAll(file, c.file);
        const auto r = runProgram("sabeli-admin", QStringList{"rtf-to-text", file} + c.options);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.err.toStdString();
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_TRUE(r.err.contains(c.err)) << c.what << ": " << r.err.toStdString();
        // contains() with an empty string is true for any text, so this check is what demands a
        // silent stderr when no error is expected.
        EXPECT_EQ(c.err.isEmpty(), r.err.isEmpty()) << c.what << ": " << r.err.toStdString();
    }

    // An unreadable file gives exit 1. Omitting the file argument gives exit 2.
    auto r = runProgram("sabeli-admin", {"rtf-to-text", home.file(QStringLiteral("missing.rtf"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot read"))) << r.err.toStdString();
    r = runProgram("sabeli-admin", {"rtf-to-text"});
    EXPECT_EQ(r.exitCode, 2);
}
