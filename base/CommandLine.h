#pragma once
// Options of the form "--name=value" shared by the programs.
#include <QString>
#include <QStringList>

namespace sabeli {

// Takes the first "NAME=value" out of `args`; false when there is none.
bool takeOption(QStringList &args, const QString &name, QString &value);

} // namespace sabeli
