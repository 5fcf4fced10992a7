// rtf-to-text and rtf-rewrite: what a buyer sees of a rich answer, and the
// answer as the question editor saves it.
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
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return sabeli::fromAnsi(bytes);
}

// The one file of a command, read (`--stored`: in the RTF column's form).
struct RtfArgument {
    QString path;
    bool stored = false;
    sabeli::RtfReadResult read;
};

// False after saying why the file could not be read.
bool readRtfArgument(admin::Context &ctx, const QString &command, RtfArgument &a) {
    QStringList args = ctx.args;
    a.stored = admin::takeFlag(args, QStringLiteral("--stored"));
    admin::rejectUnknownOptions(args);
    if (args.size() != 1)
        throw admin::UsageError{QStringLiteral("%1 needs one file").arg(command)};
    a.path = args.first();
    QFile file(a.path);
    if (!file.open(QIODevice::ReadOnly)) {
        ctx.err << "sabeli-admin: cannot read " << args.first() << ": " << file.errorString() << '\n';
        return false;
    }
    QString rtf = decodeFile(file.readAll());
    if (a.stored)
        rtf = sabeli::fromStoredRtf(rtf);
    a.read = sabeli::readRtf(rtf);
    return true;
}

int reportProblems(admin::Context &ctx, const RtfArgument &a) {
    ctx.out.flush();
    for (const QString &problem : a.read.problems)
        ctx.err << "sabeli-admin: " << a.path << ": " << problem << '\n';
    return a.read.problems.isEmpty() ? 0 : 1;
}

int runRtfToText(admin::Context &ctx) {
    RtfArgument a;
    if (!readRtfArgument(ctx, QStringLiteral("rtf-to-text"), a))
        return 1;
    ctx.out << a.read.document.plainText(u"\n") << '\n';
    return reportProblems(ctx, a);
}

int runRtfRewrite(admin::Context &ctx) {
    RtfArgument a;
    if (!readRtfArgument(ctx, QStringLiteral("rtf-rewrite"), a))
        return 1;
    const QString written = sabeli::writeRtf(a.read.document);
    ctx.out << (a.stored ? sabeli::toStoredRtf(written) : written);
    return reportProblems(ctx, a);
}

SABELI_ADMIN_COMMAND(QStringLiteral("rtf-to-text"), QStringLiteral("FILE [--stored]"),
                     QStringLiteral("print the plain text of a rich answer (RTF) as the buyer sees it; "
                                    "--stored reads the knowledge base's RTF column form (\"/!\" for \\')"),
                     runRtfToText);

SABELI_ADMIN_COMMAND(QStringLiteral("rtf-rewrite"), QStringLiteral("FILE [--stored]"),
                     QStringLiteral("print a rich answer (RTF) as the question editor saves it: read, then written "
                                    "again (cells apart, \\uN with code page 936 bytes); --stored reads and writes "
                                    "the knowledge base's RTF column form"),
                     runRtfRewrite);

} // namespace
