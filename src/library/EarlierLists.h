#pragma once

#include "foundation/EarlierList.h"

#include <QHash>
#include <QString>

// The library's lists that earlier versions kept as one data value each in their settings file:
// each list's key with the member that keys its records, what the user calls it and the members
// its record decoders require, with their forms (UserDefaults::setEarlierLists).
namespace EarlierLists {
QHash<QString, EarlierList> all();
}
