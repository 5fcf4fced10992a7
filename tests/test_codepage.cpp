#include "base/CodePage.h"

#include <gtest/gtest.h>

using namespace sabeli;

TEST(CodePage, RoundTripsWhatGbkHolds) {
    const QString text = QStringLiteral("你好, shop! 包邮吗？€ 123");
    const QByteArray bytes = toAnsi(text);
    EXPECT_EQ(bytes.left(4), QByteArray("\xC4\xE3\xBA\xC3"));
    EXPECT_EQ(fromAnsi(bytes), text);
    EXPECT_TRUE(fitsAnsi(text));
}

TEST(CodePage, DropsWhatGbkCannotHold) {
    // An emoji (a surrogate pair) and a Korean syllable are not in code page 936.
    const QString text = QStringLiteral("好😀a\uD55Cb");
    EXPECT_EQ(fromAnsi(toAnsi(text)), QStringLiteral("好ab"));
    EXPECT_FALSE(fitsAnsi(text));
    QByteArray partial;
    EXPECT_FALSE(toAnsiStrict(text, partial));
    EXPECT_EQ(fromAnsi(partial), QStringLiteral("好"));
    EXPECT_EQ(reduceToAnsi(text), QStringLiteral("好ab"));
}

TEST(CodePage, DecodingDropsBrokenBytesAndKeepsTheRest) {
    // A lead byte followed by an ASCII byte, and a lead byte cut off at the end.
    EXPECT_EQ(fromAnsi(QByteArray("a\x81 b\xC4")), QStringLiteral("a b"));
    EXPECT_EQ(fromAnsi(QByteArray()), QString());
}

TEST(CodePage, LongTextCrossesTheConversionBuffer) {
    const QString text = QString(5000, QChar(0x597D)) + QLatin1Char('x');
    EXPECT_EQ(toAnsi(text).size(), 10001);
    EXPECT_EQ(fromAnsi(toAnsi(text)), text);
}
