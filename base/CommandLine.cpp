/*
 * Takes the first argument starting with NAME= out of the list, so later parsing never sees it,
 * and returns the rest.
 */
#include "base/CommandLine.h"

namespace sabeli {

std::optional<QString> takeOption(QStringList &args, const QString &name) {
    const QString prefix = name + QLatin1Char('=');
    for (qsizetype i = 0; i < args.size(); ++i)
        if (args[i].startsWith(prefix))
            return args.takeAt(i).mid(prefix.size());
    return std::nullopt;
}

} // namespace sabeli
