// sabeli-dictgen: builds the word dictionary dict.db from jieba's dict.txt.
#include "base/Diagnostics.h"
#include "text/DictionaryBuilder.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    sabeli::switchOnDiagnostics();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    // Exactly two arguments are required; a first argument starting with "-" (such as --help) gets
    // the usage rather than being read as a file name.
    if (args.size() != 2 || args[0].startsWith(QLatin1Char('-'))) {
        err << "usage: sabeli-dictgen DICT.TXT DICT.DB\n"
               "  builds the word dictionary DICT.DB from a word list of \"word frequency tag\" lines\n"
               "  (for example /usr/lib/python3/dist-packages/jieba/dict.txt)\n";
        return 2;
    }
    const sabeli::DictionaryBuildResult r = sabeli::buildDictionary(args[0], args[1]);
    if (!r.ok) {
        // Exit codes are 1 for a failed build, 2 for wrong usage, and 0 once the word count is
        // printed.
        err << "sabeli-dictgen: " << r.error << '\n';
        return 1;
    }
    out << "wrote " << r.words << " words to " << args[1] << '\n';
    return 0;
}
