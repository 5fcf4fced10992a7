#include "base/CommandLine.h"

namespace sabeli {

bool takeOption(QStringList &args, const QString &name, QString &value) {
    const QString prefix = name + QLatin1Char('=');
    for (qsizetype i = 0; i < args.size(); ++i)
        if (args[i].startsWith(prefix)) {
            value = args[i].mid(prefix.size());
            args.removeAt(i);
            return true;
        }
    return false;
}

} // namespace sabeli
