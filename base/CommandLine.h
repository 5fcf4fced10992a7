#pragma once
// Options of the form "--name=value" shared by the programs.
#include <QString>
#include <QStringList>

#include <optional>

namespace sabeli {

// Takes the first "NAME=value" out of `args` and gives its value; nothing
// when there is none.
std::optional<QString> takeOption(QStringList &args, const QString &name);

} // namespace sabeli
