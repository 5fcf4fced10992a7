// rtf-to-text: what a buyer sees of a rich answer.
#include "AdminCommand.h"

#include "base/CodePage.h"
#include "kb/StoredText.h"
#include "rtf/RtfCodec.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// RTF is ASCII when a rich edit control wrote it; a file saved by hand may
// be UTF-8 or code page 936.
QString decodeFile(const QByteArray &bytes) {
    // One stateless decode of the whole file: if any byte sequence is not valid UTF-8, every byte
    // goes through fromAnsi instead, while pure ASCII passes as UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return sabeli::fromAnsi(bytes);
}

int runRtfToText(admin::Context &ctx) {
    QStringList args = ctx.args;
    const bool stored = admin::takeFlag(args, QStringLiteral("--stored"));
    admin::rejectUnknownOptions(args);
    if (args.size() != 1)
        throw admin::UsageError{QStringLiteral("rtf-to-text needs one file")};
    QFile file(args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        ctx.err << "sabeli-admin: cannot read " << args.first() << ": " << file.errorString() << '\n';
        return 1;
    }
    QString rtf = decodeFile(file.readAll());
    // --stored turns the knowledge base column form back into RTF before parsing, e.g. "/!" into
    // \'.
    if (stored)
        rtf = sabeli::fromStoredRtf(rtf);
    const sabeli::RtfReadResult read = sabeli::readRtf(rtf);
    ctx.out << read.document.plainText(u"\n") << '\n';
    // The text is flushed before the problem lines so it comes first when both streams share a
    // terminal.
    ctx.out.flush();
    for (const QString &problem : read.problems)
        ctx.err << "sabeli-admin: " << args.first() << ": " << problem << '\n';
    // Any problem gives exit code 1 even though the text was printed.
    return read.problems.isEmpty() ? 0 : 1;
}

SABELI_ADMIN_COMMAND(QStringLiteral("rtf-to-text"), QStringLiteral("FILE [--stored]"),
                     QStringLiteral("print the plain text of a rich answer (RTF) as the buyer sees it; "
                                    "--stored reads the knowledge base's RTF column form (\"/!\" for \\')"),
                     runRtfToText);

} // namespace
